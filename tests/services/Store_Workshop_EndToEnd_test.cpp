// The store's workshop items through the real runner and the stand-in client library: installed
// folders opened to the game's writes (before the event, a legacy item's folder once), requests
// and their events, queries, the update progress, download destinations kept in the save area,
// and 64-bit ids in the log lines.
#include <gtest/gtest.h>

#include <filesystem>

#include "Store_Support.h"

using namespace e2e;
using store_test::StoreGame;

namespace {

// The match is plain and case-sensitive and may start anywhere in a line, so expected parts that
// end in a newline also pin where the log line stops.
bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Writes "written" into path with the text-file built-ins.
std::string WriteFile(const std::string& path) {
    // Only builds script text; nothing is written until the runner executes it. The file handle
    // lives in global.$f, so a test using this has to declare the variable f in its Steps call.
    return Set("global.$f", Call("file_text_open_write", {Text(path)})) +
           Do("file_text_write_string", {Var("global.$f"), Text("written")}) +
           Do("file_text_close", {Var("global.$f")});
}

// An item installed while the game runs: its folder is writable inside its own event. A legacy
// subscribed item's file names its folder, which is opened once however often it is asked for.
TEST(StoreWorkshop, InstalledFoldersAreOpenedBeforeTheirEventAndOnce) {
    StoreGame g;
    // Outside the game's folder, which maps into the save area.
    const runner_test::TempDir outside;
    const std::string& items = outside.Path();
    // Both folders exist before the run. The legacy item is described by the path of a file,
    // legacy/old.bin, while the log line expected below names the parent folder.
    std::filesystem::create_directories(items + "/42");
    std::filesystem::create_directories(items + "/legacy");
    // Item 7 is subscribed from the start, whereas item 42 only arrives through an event. The
    // second event repeats id 42 in the same pump but carries app_id 9, which is not the 480 this
    // game runs as.
    g.Fixture(R"({"subscribed": [7], "items": {"7": {"state": 2, "folder": ")" + items +
              R"(/legacy/old.bin", "size": 9},
      "42": {"state": 4, "folder": ")" +
              items + R"(/42"}},
      "events": [{"pump": 1, "callback": 3405, "id": 42}, {"pump": 1, "callback": 3405, "id": 42, "app_id": 9}]})");
    // Item 8 is not in the fixture, so its query is the failing case. It goes into the map that
    // item 7 has just filled, which lets the final ds_map_size show whether old entries survive a
    // failure.
    const std::string create =
        Set("global.$m", Call("ds_map_create")) +
        Show(Call("steam_ugc_get_item_install_info", {Call("int64", {Num(7)}), Var("global.$m")})) +
        Show(Call("ds_map_find_value", {Var("global.$m"), Text("legacy_item")})) +
        Show(Call("ds_map_find_value", {Var("global.$m"), Text("size_on_disk")})) +
        Show(Call("steam_ugc_get_item_install_info", {Call("int64", {Num(8)}), Var("global.$m")})) +
        Show(Call("ds_map_size", {Var("global.$m")}));
    // The write into folder 42 is passed separately from the create script, because the folder is
    // expected to open only when the install event arrives.
    const runner_test::GameRun r =
        g.Steps(create, {}, 3, 480, "variable global f\nvariable global m\n", WriteFile(items + "/42/from_event.txt"));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Item 7 answers 1, with legacy_item 1 and size 9; item 8 answers 0 and leaves the map with 0
    // entries.
    EXPECT_EQ(r.out, "1\n1\n9\n0\n0\n");
    // Reads the real path outside the game's folder, so a write redirected into the save area
    // would fail here.
    EXPECT_EQ(runner_test::ReadText(items + "/42/from_event.txt"), "written");
    const std::string log = g.folder.RunnerLog();
    // The item is subscribed at start and then asked for by the script, yet the line may appear
    // once only.
    EXPECT_EQ(CountOf(log, "Adding Workshop Item to whitelist: " + items + "/legacy\n"), 1) << log;
    EXPECT_TRUE(Has(log, "Found 1 subscribed items\n")) << log;
    // The id is printed in hexadecimal here: 42 is 2a.
    EXPECT_EQ(CountOf(log, "SteamUGC - an item was installed (2a)\n"), 1) << "another game's item is not ours";
    EXPECT_EQ(store_test::PythonEvents(g),
              std::vector<std::string>{R"({"event_type": "ugc_item_installed", "published_file_id": 42})"});
}

// Ids print by their type: the whole 64-bit id in decimal, or the low 32 bits in hexadecimal.
TEST(StoreWorkshop, LogLinesPrintWholeIds) {
    StoreGame g;
    // These ids are chosen to break narrower types. The user id is above 2 to the power 53, where
    // a double loses digits; 18446744073709551615 is the largest unsigned 64-bit value, written as
    // a string; 4886718345 needs 33 bits.
    g.Fixture(R"({"steam_id": 76561198012345678, "events": [{"pump": 1, "callback": 1321, "id": 81985529216486895},
      {"pump": 1, "callback": 1321, "id": "18446744073709551615"},
      {"pump": 1, "callback": 1322, "id": 4886718345}, {"pump": 1, "callback": 3405, "id": 4886718345}]})");
    const runner_test::GameRun r = g.Steps("", {}, 3);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string log = g.folder.RunnerLog();
    EXPECT_TRUE(Has(log, "Logged in steam user id 76561198012345678\n")) << log;
    EXPECT_TRUE(Has(log, "Steam UGC - an item was subscribed (81985529216486895)\n")) << log;
    EXPECT_TRUE(Has(log, "Steam UGC - an item was subscribed (18446744073709551615)\n")) << log;
    EXPECT_TRUE(Has(log, "Steam UGC - an item was unsubscribed (4886718345)\n")) << log;
    // 4886718345 is 123456789 in hexadecimal; keeping the low 32 bits drops the leading 1 and
    // leaves 23456789.
    EXPECT_TRUE(Has(log, "SteamUGC - an item was installed (23456789)\n")) << log;
    const std::vector<std::string> events = store_test::PythonEvents(g);
    // The event data carries ids as signed 64-bit values, so the largest unsigned id reaches the
    // game as -1 although the log prints it in full. The installed event still has the whole id
    // that its log line cut short.
    EXPECT_EQ(events, (std::vector<std::string>{
                          R"({"event_type": "ugc_item_subscribed", "published_file_id": 81985529216486895})",
                          R"({"event_type": "ugc_item_subscribed", "published_file_id": -1})",
                          R"({"event_type": "ugc_item_unsubscribed", "published_file_id": 4886718345})",
                          R"({"event_type": "ugc_item_installed", "published_file_id": 4886718345})"}));
}

// A destination is a name inside the save area: an absolute name or one climbing out with ".."
// is refused with a line and -1, and nothing is asked of the store.
TEST(StoreWorkshop, DownloadsStayInTheSaveArea) {
    StoreGame g;
    g.Fixture(R"({"download_name": "remote.bin"})");
    std::string create;
    // The third name begins inside the save area but climbs two levels after going down one, so
    // looking only at the start of a name would miss it. The fourth uses backslashes as
    // separators.
    for (const char* bad : {"../escape.bin", "/tmp/abs.bin", "sub/../../up.bin", "..\\\\win.bin"})
        create += Show(Call("steam_ugc_download", {Call("int64", {Num(5)}), Text(bad)}));
    // The accepted request comes last, so its answer is the fifth printed line, used again below
    // as lines[4].
    create += Show(Call("steam_ugc_download", {Call("int64", {Num(6)}), Text("sub/item.bin")}));
    const runner_test::GameRun r = g.Steps(create, {}, 3);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    // This has to stop the test on failure, since the range of four and lines[4] below index into
    // the vector.
    ASSERT_EQ(lines.size(), 5u) << r.out;
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 4),
              (std::vector<std::string>{"-1", "-1", "-1", "-1"}));
    const std::string calls = g.Log();
    // Five calls were made by the script but only one may reach the library.
    EXPECT_EQ(CountOf(calls, "UGCDownloadToLocation"), 1) << calls;
    // The library receives the full path. No separator is added here because SaveArea() already
    // ends with one.
    EXPECT_TRUE(Has(calls, "UGCDownloadToLocation 6 " + g.SaveArea() + "sub/item.bin 0\n")) << calls;
    const std::string log = g.folder.RunnerLog();
    EXPECT_EQ(CountOf(log, "steam_ugc_download: refusing destination"), 4) << log;
    EXPECT_TRUE(Has(log, "steam_ugc_download: refusing destination \"../escape.bin\" outside the save area\n")) << log;
    // The game gets back the name it asked for, not the full path. The event's id is compared with
    // the number the call returned, which is how a game matches an answer to its request.
    EXPECT_EQ(
        store_test::PythonEvents(g),
        std::vector<std::string>{R"({"dest_filename": "sub/item.bin", "event_type": "ugc_download", "id": )" +
                                 lines[4] + R"(, "original_filename": "remote.bin", "result": 1, "ugc_handle": 6})"});
}

// Requests answer with their events; a query lists the results the store can give, none when
// there are none; the progress names status 7 "unknown"; a negative list id touches nothing.
TEST(StoreWorkshop, RequestsQueriesAndImmediateAnswers) {
    StoreGame g;
    // Three results are announced but index 1 cannot be fetched, and one of the two CreateItem
    // calls made below is set to fail.
    g.Fixture(R"({"query_results": 3, "query_missing": [1], "update_status": 7, "subscribed": [11, 12],
      "fail": {"CreateItem": 1}})");
    // The list starts with a 99 in it, so a size of 2 afterwards proves that it is emptied before
    // the two subscribed ids go in. The last call passes a text where an array of tags belongs.
    const std::string create =
        Set("global.$m", Call("ds_map_create")) + Set("global.$l", Call("ds_list_create")) +
        Do("ds_list_add", {Var("global.$l"), Num(99)}) + Show(Call("steam_ugc_get_subscribed_items", {Num(-1)})) +
        Show(Call("steam_ugc_get_subscribed_items", {Var("global.$l")})) +
        Show(Call("ds_list_size", {Var("global.$l")})) + Show(Call("steam_ugc_num_subscribed_items")) +
        Show(Call("steam_ugc_get_item_update_progress", {Call("int64", {Num(1)}), Var("global.$m")})) +
        Show(Call("ds_map_find_value", {Var("global.$m"), Text("status_string")})) +
        Show(Call("ds_map_find_value", {Var("global.$m"), Text("bytes_total")})) +
        Set("global.$q",
            Call("steam_ugc_create_query_user_ex", {Num(1), Num(2), Num(3), Num(4), Num(5), Num(6), Num(7)})) +
        Show(Call("is_int64", {Var("global.$q")})) + Show(Var("global.$q")) +
        Show(Call("steam_ugc_query_add_required_tag", {Var("global.$q"), Text("maps")})) +
        Do("steam_ugc_send_query", {Var("global.$q")}) + Do("steam_ugc_create_item", {Num(480), Num(0)}) +
        Do("steam_ugc_create_item", {Num(480), Num(0)}) + Do("steam_ugc_subscribe_item", {Call("int64", {Num(3)})}) +
        Do("steam_ugc_request_item_details", {Call("int64", {Num(3)}), Num(60)}) +
        Show(Call("steam_ugc_set_item_tags", {Call("int64", {Num(1)}), Text("not an array")}));
    const runner_test::GameRun r =
        g.Steps(create, {}, 3, 480, "variable global m\nvariable global l\nvariable global q\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // In order: 0 for list id -1; 2 ids, list size 2 and 2 subscribed; progress 1, "unknown" and
    // 20 bytes in total; 1 for is_int64 and the handle itself; 1 for the added tag; 0 for tags
    // that are not an array.
    EXPECT_EQ(r.out, "0\n2\n2\n2\n1\nunknown\n20\n1\n7000000004\n1\n0\n");
    const std::string calls = g.Log();
    EXPECT_EQ(CountOf(calls, "GetSubscribedItems"), 2) << "once at start, once for the list";
    // The script passed 1 to 7 in order, and the library takes the account first and the page
    // last, giving 5 1 2 3 6 7 4. Distinct values make any swapped pair visible.
    EXPECT_TRUE(Has(calls, "CreateQueryUserUGCRequest 5 1 2 3 6 7 4\n")) << calls;
    // The handle the script printed is also released, so a sent query does not stay open in the
    // library.
    EXPECT_TRUE(Has(calls, "ReleaseQueryUGCRequest 7000000004\n")) << calls;
    const std::string events = g.EventsText();
    const std::vector<std::string> parsed = store_test::PythonEvents(g);
    // Five requests were sent but four events are expected, because the failed CreateItem raises
    // none. The indexes below depend on this count.
    ASSERT_EQ(parsed.size(), 4u) << events;
    EXPECT_TRUE(Has(parsed[0], R"("event_type": "ugc_query")")) << parsed[0];
    EXPECT_TRUE(Has(parsed[0], R"("num_results": 3)")) << parsed[0];
    EXPECT_TRUE(Has(parsed[0], R"("ugc_query_handle": 7000000004)")) << parsed[0];
    EXPECT_EQ(CountOf(parsed[0], R"("title": "Item )"), 2) << "the result the store cannot give is left out";
    // 4000000000 does not fit a signed 32-bit integer, so the vote count has to be carried as
    // unsigned or wider.
    EXPECT_TRUE(Has(parsed[0], R"("votes_up": 4000000000)")) << parsed[0];
    EXPECT_TRUE(Has(parsed[1], R"("event_type": "ugc_create_item", "id": )")) << parsed[1];
    // The text is matched in two parts because the request id between them is not fixed by the
    // test. The item id 5000000000 is beyond 32 bits.
    EXPECT_TRUE(Has(parsed[1], R"("legal_agreement_required": 1, "published_file_id": 5000000000, "result": 1})"))
        << parsed[1];
    EXPECT_TRUE(Has(parsed[2], R"("event_type": "ugc_subscribe_item")")) << parsed[2];
    EXPECT_TRUE(Has(parsed[3], R"("cached_data": 1)")) << parsed[3];
    EXPECT_TRUE(Has(parsed[3], R"("title": "Item 3")")) << parsed[3];
}

// An empty query still raises its event, but the results_list key is absent altogether instead of
// holding an empty list, so a game has to check num_results first.
TEST(StoreWorkshop, AQueryWithoutResultsHasNoList) {
    StoreGame g;
    g.Fixture(R"({"query_results": 0})");
    const runner_test::GameRun r =
        g.Steps(Do("steam_ugc_send_query", {Call("steam_ugc_create_query_all", {Num(0), Num(0), Num(1)})}), {}, 3);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> parsed = store_test::PythonEvents(g);
    ASSERT_EQ(parsed.size(), 1u) << g.EventsText();
    EXPECT_FALSE(Has(parsed[0], "results_list")) << parsed[0];
    // Result 1 marks this as a query that worked and found nothing; the failed query in the
    // short-record test reports result 0.
    EXPECT_TRUE(Has(parsed[0], R"("num_results": 0, "result": 1)")) << parsed[0];
}

}  // namespace

namespace {

// What the library hands back is read within its bounds: a record shorter than its kind counts
// as an input/output failure, a folder text without an end is read within its room, and counts
// are taken within what was asked.
TEST(StoreBadInput, ShortRecordsUnendedTextsAndCountsPastWhatWasAsked) {
    StoreGame g;
    const runner_test::TempDir outside;
    // Each entry misreports something: two records are cut to 4 and 1 bytes, the library claims
    // 1000 subscribed items where two exist, item 11's folder has no terminator, and the
    // leaderboard holds -5 entries.
    g.Fixture(R"({"short": {"1106": 4, "3401": 1}, "subscribed": [11, 12], "subscribed_answer": 1000,
      "items": {"11": {"folder": ")" +
              outside.Path() + R"(", "unended": true}},
      "leaderboards": {"lb": {"entry_count": -5}}})");
    const std::string create =
        Set("global.$m", Call("ds_map_create")) + Set("global.$l", Call("ds_list_create")) +
        Do("steam_create_leaderboard", {Text("lb"), Num(0), Num(0)}) +
        Show(Call("steam_ugc_get_subscribed_items", {Var("global.$l")})) +
        Show(Call("steam_ugc_get_item_install_info", {Call("int64", {Num(11)}), Var("global.$m")})) +
        Show(Call("string_length", {Call("ds_map_find_value", {Var("global.$m"), Text("folder")})})) +
        Do("steam_ugc_send_query", {Call("steam_ugc_create_query_all", {Num(0), Num(0), Num(1)})});
    // Run in step 2, so the leaderboard requested by the create script is asked for before its
    // scores are.
    const std::string later =
        Do("steam_upload_score", {Text("lb"), Num(3)}) + Do("steam_download_scores", {Text("lb"), Num(1), Num(3)});
    const runner_test::GameRun r = g.Steps(create, {{2, later}}, 5, 480, "variable global m\nvariable global l\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The list takes 2 ids despite the claimed 1000, the install info succeeds with 1, and the
    // unended folder text stops at 512 characters.
    EXPECT_EQ(r.out, "2\n1\n512\n");
    const std::string log = g.folder.RunnerLog();
    // Nothing is taken from the short record, which is why the score is 0 and the name is empty.
    EXPECT_TRUE(Has(log, "IO Error uploading score 0 to \"\"\n")) << log;
    // A count of -5 is treated as 0, not as a large unsigned number.
    EXPECT_TRUE(Has(log, "got scores for lb:lb 0 entries\n")) << log;
    const std::vector<std::string> parsed = store_test::PythonEvents(g);
    ASSERT_EQ(parsed.size(), 3u) << g.EventsText();
    EXPECT_TRUE(Has(parsed[0], R"("event_type": "ugc_query")")) << parsed[0];
    EXPECT_TRUE(Has(parsed[0], R"("num_results": 0, "result": 0)")) << parsed[0];
    // The upload and download events are joined so that the test does not depend on which of them
    // comes first.
    const std::string rest = parsed[1] + "\n" + parsed[2];
    EXPECT_TRUE(Has(rest, R"("post_id": 1, "score": 0, "success": 0, "updated": 0)")) << rest;
    EXPECT_TRUE(Has(rest, R"("entries": [], "event_type": "leaderboard_download")")) << rest;
}

}  // namespace

namespace {

// An item update: its content folder and preview found on the save side first, then beside the
// game; the tags are the texts of the array's first row; the update info fills the map.
TEST(StoreWorkshop, ItemUpdatesFindTheirFilesAndTakeTheTextTags) {
    StoreGame g;
    // 24 is 16 + 8, two state bits at once, and the script expects both needs_update and
    // is_downloading to read 1.
    g.Fixture(R"({"items": {"3": {"state": 24, "downloaded": 5, "total": 50}}})");
    std::filesystem::create_directories(g.folder.GameDir() + "/content");
    // "mine" exists only in the save area and "content" only beside the game, so each lookup place
    // is proved separately; "nowhere" is in neither.
    std::filesystem::create_directories(g.SaveArea() + "mine");
    runner_test::WriteText(g.folder.GameDir() + "/preview.png", "p");
    // Emits the instructions for one array store: the index is pushed first, then the value, and
    // the pop writes it into global.$tags. The value must itself be instruction text, such as Text
    // or Num returns.
    auto element = [](int i, const std::string& value) {
        return "    push.i " + std::to_string(i) + "\n" + value + "    pop.v.v global.$tags[]\n";
    };
    const std::string u = Call("int64", {Num(77)});
    const std::string create =
        element(0, Text("maps")) + element(1, Num(5)) + element(2, Text("coop")) +
        Set("global.$m", Call("ds_map_create")) + Show(Call("steam_ugc_set_item_content", {u, Text("content")})) +
        Show(Call("steam_ugc_set_item_content", {u, Text("mine")})) +
        Show(Call("steam_ugc_set_item_content", {u, Text("nowhere")})) +
        Show(Call("steam_ugc_set_item_preview", {u, Text("preview.png")})) +
        Show(Call("steam_ugc_set_item_preview", {u, Text("none.png")})) +
        Show(Call("steam_ugc_set_item_tags", {u, Var("global.$tags")})) +
        Show(Call("steam_ugc_set_item_title", {u, Text("Title")})) +
        Show(Call("steam_ugc_get_item_update_info", {Call("int64", {Num(3)}), Var("global.$m")})) +
        Show(Call("ds_map_find_value", {Var("global.$m"), Text("needs_update")})) +
        Show(Call("ds_map_find_value", {Var("global.$m"), Text("is_downloading")})) +
        Show(Call("ds_map_find_value", {Var("global.$m"), Text("bytes_total")})) +
        Show(Call("steam_ugc_get_item_update_info", {Call("int64", {Num(4)}), Var("global.$m")})) +
        Show(Call("ds_map_size", {Var("global.$m")})) +
        Show(Call("steam_ugc_start_item_update", {Num(480), Call("int64", {Num(3)})}));
    const runner_test::GameRun r = g.Steps(create, {}, 1, 480, "variable global tags\nvariable global m\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Content 1, 1, 0; preview 1, 0; tags 1; title 1; item 3's info 1 with needs_update 1,
    // is_downloading 1 and 50 bytes; then 0 for the unknown item 4, with the map emptied to 0;
    // last the update handle, which exceeds 32 bits.
    EXPECT_EQ(r.out, "1\n1\n0\n1\n0\n1\n1\n1\n1\n1\n50\n0\n0\n9000000003\n");
    const std::string calls = g.Log();
    EXPECT_TRUE(Has(calls, "SetItemContent 77 " + g.folder.GameDir() + "/content\n")) << calls;
    EXPECT_TRUE(Has(calls, "SetItemContent 77 " + g.SaveArea() + "mine\n")) << calls;
    EXPECT_TRUE(Has(calls, "SetItemPreview 77 " + g.folder.GameDir() + "/preview.png\n")) << calls;
    // The array had three elements, but the number 5 is skipped and the count sent is 2, not 3.
    EXPECT_TRUE(Has(calls, "SetItemTags 77 2 maps coop\n")) << calls;
    const std::string log = g.folder.RunnerLog();
    // Matching both lines as one text also requires the result to follow directly after the folder
    // that was found.
    EXPECT_TRUE(Has(log, "Found content directory: " + g.folder.GameDir() + "/content\nSetItemContent result=1\n"))
        << log;
    EXPECT_TRUE(Has(log, "ERROR:failed to find content directory nowhere\n")) << log;
    EXPECT_TRUE(Has(log, "ERROR:failed to find preview file none.png\n")) << log;
}

}  // namespace
