// The store's stats, achievements and leaderboards through the real runner and the stand-in
// client library: requests queued before a leaderboard is known and sent newest first, a
// leaderboard that is not found, downloaded entries read back by Python (json, base64) with
// their escapes and caps, uploads with buffer details, post ids, and the deferred stats store.
#include <gtest/gtest.h>

#include "Store_Support.h"

using namespace e2e;
using store_test::StoreGame;

namespace {

// The library tests define the same function. Both stand in unnamed namespaces, so the two do not
// clash when linked together.
bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(StoreLeaderboards, QueuedRequestsGoNewestFirstAndAMissingBoardAnswersFailure) {
    StoreGame g;
    // In the raw string the escapes reach the JSON reader untouched. The names hold a quote, a
    // backslash, a control character and a tab, each of which must be escaped again in the entries
    // text. The details include a negative number and the largest 32-bit one, and user 12 has
    // none, which Python shows as null.
    g.Fixture(R"({"personas": {"11": "Quote\"Back\\Slash", "12": "Ctl\u0001Tab\tName", "13": "Ann"},
      "leaderboards": {"lb": {"entries": [
        {"user": 11, "score": 500, "rank": 1, "details": [1, 2, -3]},
        {"user": 12, "score": 400, "rank": 2},
        {"user": 13, "score": 300, "rank": 3, "details": [2147483647]}]}}})");
    // All five requests are made in the create event, before either board has been looked up, so
    // each has to wait in a queue.
    const std::string create = Show(Call("steam_upload_score", {Text("lb"), Num(10)})) +
                               Show(Call("steam_upload_score", {Text("lb"), Num(20)})) +
                               Show(Call("steam_download_scores", {Text("lb"), Num(1), Num(10)})) +
                               Show(Call("steam_upload_score", {Text("missing"), Num(5)})) +
                               Show(Call("steam_download_scores", {Text("missing"), Num(1), Num(10)}));
    // No step adds code of its own. The four steps only give the answers time to arrive.
    const runner_test::GameRun r = g.Steps(create, {}, 4);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Post ids count from 1 over every upload; request ids come from the shared counter.
    EXPECT_EQ(Lines(r.out)[0], "1");
    EXPECT_EQ(Lines(r.out)[1], "2");
    EXPECT_EQ(Lines(r.out)[3], "3");
    // Read from the output instead of written as fixed numbers, because the shared counter may
    // stand anywhere. The same ids must come back in the log and in the events.
    const std::string download = Lines(r.out)[2], missing = Lines(r.out)[4];
    const std::string log = g.folder.RunnerLog();
    // One queue order covers both kinds of request: the download, asked last, goes first, then the
    // score 20, then 10.
    EXPECT_TRUE(Has(log, "found leaderboard: lb\nSending queued LB get: lb, " + download +
                             ", 0, 1, 10 \nSending queued LB post: lb, 20 \nSending queued LB post: lb, 10 \n"))
        << log;
    EXPECT_TRUE(Has(log, "Failed to find leaderboard \"missing\"\n")) << log;
    EXPECT_TRUE(Has(log, "got scores for lb:lb 3 entries\n")) << log;
    EXPECT_TRUE(Has(log, "uploaded score 20 to lb lb - score was updated\n")) << log;
    EXPECT_EQ(CountOf(g.Log(), "UploadLeaderboardScore"), 2) << "the upload to the missing board is dropped";
    const std::vector<std::string> events = store_test::PythonEvents(g);
    // The keys are in sorted order because Python prints them so. A failed download has the number
    // 0 as its lb_name and a status of -1, and the dropped upload gives no event at all.
    const std::vector<std::string> expected = {
        R"({"entries": 0, "event_type": "leaderboard_download", "id": )" + missing +
            R"(, "lb_name": 0, "num_entries": 0, "status": -1})",
        R"({"entries": [["Quote\"Back\\Slash", 500, 1, [1, 2, -3]], ["Ctl\u0001Tab\tName", 400, 2, null], )"
        R"(["Ann", 300, 3, [2147483647]]], "event_type": "leaderboard_download", "id": )" +
            download + R"(, "lb_name": "lb", "num_entries": 3, "status": 0})",
        R"({"event_type": "leaderboard_upload", "lb_name": "lb", "post_id": 2, "score": 20, "success": 1, "updated": 1})",
        R"({"event_type": "leaderboard_upload", "lb_name": "lb", "post_id": 1, "score": 10, "success": 1, "updated": 1})",
    };
    EXPECT_EQ(events, expected) << r.out;
}

// Counts past the caps: 150 entries give 100, 70 details give 64; a board without entries gives
// the opening directly followed by the end.
TEST(StoreLeaderboards, DownloadsKeepAtMost100EntriesOf64DetailsAndAnEmptyListStaysWhole) {
    StoreGame g;
    std::string details;
    // The values are 0, 1000, up to 69000. All differ, so the place where the list is cut can be
    // read from the last one kept.
    for (int i = 0; i < 70; ++i) details += (i ? ", " : "") + std::to_string(i * 1000);
    g.Fixture(R"({"personas": {"5": "Bo"}, "leaderboards": {"big": {"entry_count": 150, "entries": [
        {"user": 5, "score": 1, "rank": 1, "details": [)" +
              details + R"(]}]}, "empty": {}}})");
    const std::string create = Do("steam_download_scores", {Text("big"), Num(1), Num(150)}) +
                               Do("steam_download_friends_scores", {Text("empty")});
    const runner_test::GameRun r = g.Steps(create, {}, 4);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Checked in the raw file, before Python reads it. The entries are JSON text inside a JSON
    // string, so line breaks and quotes appear here as escapes.
    EXPECT_TRUE(Has(g.EventsText(), R"("entries": "{\n\"entries\": [\n]}")")) << g.EventsText();
    const std::vector<std::string> events = store_test::PythonEvents(g);
    // An ASSERT, because the lines below index both events and must not run when one is absent.
    ASSERT_EQ(events.size(), 2u) << r.out;
    // Cuts before ", 64000", which leaves 0 to 63000, exactly 64 values. The fixture lists a
    // single entry, so the expected list is this row 100 times.
    std::string row = R"(["Bo", 1, 1, [)" + details.substr(0, details.find(", 64000")) + "]]";
    std::string rows;
    for (int i = 0; i < 100; ++i) rows += (i ? ", " : "") + row;
    EXPECT_TRUE(Has(events[0], R"("entries": [)" + rows + "]")) << events[0].substr(0, 400);
    // The count given to the game is the capped one, not the 150 entries of the board.
    EXPECT_TRUE(Has(events[0], R"("num_entries": 100)"));
    EXPECT_TRUE(Has(events[1], R"("entries": [], "event_type": "leaderboard_download")")) << events[1];
    EXPECT_TRUE(Has(g.Log(), "DownloadLeaderboardEntries 2 2 0 0\n")) << "friends: kind 2 from 0 to 0";
}

// A buffer's written bytes become the details: 300 bytes are cut to 256 (64 values), 5 bytes give
// two values, the second padded with zeros; a missing buffer sends none.
TEST(StoreLeaderboards, BufferDetailsAreCutTo256BytesAndPadded) {
    StoreGame g;
    g.Fixture(R"({"leaderboards": {"lb": {}}})");
    std::string fill;
    // The buffers are created with sizes of 16 and 8, but 300 bytes go into the first, so it has
    // to grow. They are kept in globals because the uploads run in a later event.
    const std::string create = Set("global.$big", Call("buffer_create", {Num(16), Num(1), Num(1)})) +
                               LocalLoop(0, 300, Do("buffer_write", {Var("global.$big"), Num(1), Num(7)}), "fill") +
                               Set("global.$small", Call("buffer_create", {Num(8), Num(1), Num(1)})) +
                               Do("buffer_write", {Var("global.$small"), Num(1), Num(1)}) +
                               Do("buffer_write", {Var("global.$small"), Num(1), Num(2)}) +
                               Do("buffer_write", {Var("global.$small"), Num(1), Num(3)}) +
                               Do("buffer_write", {Var("global.$small"), Num(1), Num(4)}) +
                               Do("buffer_write", {Var("global.$small"), Num(1), Num(5)}) +
                               Do("steam_create_leaderboard", {Text("lb"), Num(1), Num(0)});
    const std::string later = Show(Call("steam_upload_score_buffer", {Text("lb"), Num(1), Var("global.$big")})) +
                              Show(Call("steam_upload_score_buffer", {Text("lb"), Num(2), Var("global.$small")})) +
                              Show(Call("steam_upload_score_buffer", {Text("lb"), Num(3), Num(99)}));
    // The last argument declares the two extra globals. Steps itself declares only those it uses.
    const runner_test::GameRun r =
        g.Steps(create, {{2, later}}, 4, 480, "variable global big\nvariable global small\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The upload with the missing buffer gets its post id like the others.
    EXPECT_TRUE(Has(r.out, "1\n2\n3\n")) << r.out;
    const std::string log = g.folder.RunnerLog();
    EXPECT_TRUE(
        Has(log, "steam_upload_score_buffer: requested upload of 300 bytes was truncated to max of 256 bytes\n"))
        << log;
    EXPECT_TRUE(Has(log, "buffer index 99 does not exist - no data will be uploaded\n")) << log;
    std::string sevens;
    // Four bytes of 7 read as one 32-bit integer give 0x07070707, which is 117901063. The 256
    // bytes kept make 64 of them.
    for (int i = 0; i < 64; ++i) sevens += " 117901063";
    const std::string calls = g.Log();
    EXPECT_TRUE(Has(calls, "FindOrCreateLeaderboard lb 1 0\n")) << calls;
    EXPECT_TRUE(Has(calls, "UploadLeaderboardScore 1 1 1 64" + sevens + "\n")) << calls;
    // The bytes 1, 2, 3, 4 read with the lowest first give 0x04030201, or 67305985. The fifth byte
    // and three zeros give 5.
    EXPECT_TRUE(Has(calls, "UploadLeaderboardScore 1 1 2 2 67305985 5\n")) << calls;
    // The score 3 is still sent, with a detail count of 0.
    EXPECT_TRUE(Has(calls, "UploadLeaderboardScore 1 1 3 0\n")) << calls;
}

// The refusal comes at the call itself, so a plain Run without steps is enough. Creating a board
// answers 0, while the other two answer -1 in place of an id.
TEST(StoreLeaderboards, NotLoggedOnRefusesEachRequest) {
    StoreGame g;
    g.Fixture(R"({"logged_on": false})");
    const runner_test::GameRun r = g.Run(Show(Call("steam_create_leaderboard", {Text("lb"), Num(1), Num(0)})) +
                                         Show(Call("steam_upload_score", {Text("lb"), Num(1)})) +
                                         Show(Call("steam_download_scores", {Text("lb"), Num(1), Num(2)})));
    EXPECT_EQ(r.out, "0\n-1\n-1\n");
    const std::string log = g.folder.RunnerLog();
    EXPECT_TRUE(Has(log,
                    "Create leaderboard failed: must be logged on\nUpload score failed: must be logged on\n"
                    "Download scores failed: must be logged on\n"))
        << log;
}

// Stats answer 0 until the store reported them; a change makes a store pending, which the step
// sends and, when the store refuses it, sends again the next step.
TEST(StoreStats, ChangesAreStoredOnceReceivedAndRetriedAfterARefusal) {
    StoreGame g;
    g.Fixture(R"({"fail": {"StoreStats": 1}, "stats": {"kills": 4}, "achievements": {"won": true}})");
    // Asked before the stats have arrived: "kills" reads 0 although the fixture holds 4, and
    // setting the achievement is refused with 0.
    const std::string create = Show(Call("steam_stats_ready")) + Show(Call("steam_set_achievement", {Text("a")})) +
                               Show(Call("steam_get_stat_int", {Text("kills")}));
    const std::string later =
        Show(Call("steam_stats_ready")) + Show(Call("steam_set_achievement", {Text("a")})) +
        Show(Call("steam_get_achievement", {Text("won")})) + Show(Call("steam_get_achievement", {Text("nothing")})) +
        Show(Call("steam_set_stat_float", {Text("f"), Real(2.75)})) + Show(Call("steam_get_stat_float", {Text("f")})) +
        Show(Call("steam_get_stat_int", {Text("kills")})) + Show(Call("steam_reset_all_stats")) +
        Show(Call("steam_reset_all_stats_achievements"));
    const runner_test::GameRun r = g.Steps(create, {{2, later}}, 6);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The first three lines come from the create event, the other nine from step 2. The 2.75 reads
    // back as 2, so the fraction is cut, not rounded. Both resets answer 0 although they reach the
    // library.
    EXPECT_EQ(r.out, "0\n0\n0\n1\n1\n1\n0\n1\n2\n4\n0\n0\n");
    const std::string log = g.folder.RunnerLog();
    EXPECT_TRUE(Has(log, "Received stats and achievements from Steam\n")) << log;
    // One refused store and one accepted. The changes of step 2 share a single store, and a third
    // call would mean that the pending mark outlived the success.
    EXPECT_EQ(CountOf(log, "StoreStats called\n"), 2) << log;
    EXPECT_TRUE(Has(log, "StoreStats - success\n")) << log;
    EXPECT_TRUE(Has(g.Log(), "SetStatFloat f 2\n")) << g.Log();
    EXPECT_TRUE(Has(g.Log(), "ResetAllStats 0\nResetAllStats 1\n"));
}

}  // namespace
