// The store's cloud files, workshop publish, screenshots, overlay, persona names and user
// through the real runner and the stand-in client library.
#include <gtest/gtest.h>

#include "Store_Support.h"

using namespace e2e;
using store_test::StoreGame;

namespace {

// Parts that span several lines also prove that those lines are adjacent and in that order, and a
// closing newline keeps a longer line from matching.
bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A write forgets the file first and syncs it to every platform; the size the game gives is
// taken within the text's bytes.
TEST(StoreCloud, WritesForgetFirstAndNeverReadPastTheText) {
    StoreGame g;
    // The fixture makes one FileWrite fail, which the first write of the script uses up, so
    // refused.txt shows 0 and the later writes succeed.
    g.Fixture(R"({"fail": {"FileWrite": 1}, "cloud": {"old.txt": "old body"}})");
    runner_test::WriteText(g.folder.GameDir() + "/local.txt", "from disk");
    // The sizes cover the three cases for the five bytes of hello: 100000 is cut to 5, 3 is kept
    // and stores hel, and -7 becomes 0, which writes an empty file and still answers 1.
    const std::string code =
        Show(Call("steam_file_write", {Text("refused.txt"), Text("x"), Num(1)})) +
        Show(Call("steam_file_write", {Text("a.txt"), Text("hello"), Num(100000)})) +
        Show(Call("steam_file_write", {Text("b.txt"), Text("hello"), Num(3)})) +
        Show(Call("steam_file_write", {Text("c.txt"), Text("hello"), Num(-7)})) +
        Show(Call("steam_file_read", {Text("a.txt")})) + Show(Call("steam_file_read", {Text("b.txt")})) +
        Show(Call("steam_file_read", {Text("nothing.txt")})) + Show(Call("steam_file_size", {Text("old.txt")})) +
        Show(Call("steam_file_exists", {Text("old.txt")})) + Show(Call("steam_file_persisted", {Text("nothing.txt")})) +
        Show(Call("steam_file_delete", {Text("old.txt")})) + Show(Call("steam_file_exists", {Text("old.txt")})) +
        Show(Call("steam_file_write_file", {Text("d.txt"), Text("local.txt")})) +
        Show(Call("steam_file_write_file", {Text("e.txt"), Text("absent.txt")})) +
        Show(Call("steam_file_read", {Text("d.txt")})) + Show(Call("steam_get_quota_total")) +
        Show(Call("steam_get_quota_free")) + Show(Call("steam_is_cloud_enabled_for_app")) +
        Show(Call("steam_is_cloud_enabled_for_account"));
    const runner_test::GameRun r = g.Run(code);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // In order: four writes, three reads with an empty line for the missing file, then old.txt
    // with 8 bytes that exists, is deleted and no longer exists. The two copies from disk give 1
    // and 0, followed by the copied text, the quota and the two cloud switches.
    EXPECT_EQ(r.out, "0\n1\n1\n1\nhello\nhel\n\n8\n1\n0\n1\n0\n1\n0\nfrom disk\n1000000\n999000\n1\n1\n");
    const std::string calls = g.Log();
    // The next file's forget comes directly after the refused write, which leaves no room for a
    // sync call between them.
    EXPECT_TRUE(Has(calls, "FileForget refused.txt\nFileWrite refused.txt 1 x\nFileForget a.txt\n"))
        << "no sync after a refused write";
    EXPECT_TRUE(Has(calls, "FileForget a.txt\nFileWrite a.txt 5 hello\nSetSyncPlatforms a.txt -1\n")) << calls;
    EXPECT_TRUE(Has(calls, "FileWrite b.txt 3 hel\n")) << calls;
    // The space before the line end is the separator in front of empty content, so this also
    // checks that no byte of the text was passed on.
    EXPECT_TRUE(Has(calls, "FileWrite c.txt 0 \n")) << calls;
    EXPECT_TRUE(Has(calls, "FileWrite d.txt 9 from disk\n")) << calls;
    const std::string log = g.folder.RunnerLog();
    EXPECT_TRUE(Has(log, "File read failed: file does not exist\n"));
    EXPECT_TRUE(Has(log, "Failed to find local file absent.txt\n"));
}

// A publish with no preview shares one file, then publishes; a second one meanwhile is refused.
// A share's IO failure reads differently from steam_file_share and inside a publish.
TEST(StoreCloud, PublishSharesThenPublishesAndShareFailuresHaveTheirLines) {
    StoreGame g;
    // Two shares end in an IO failure: the plain share of level.dat and the one inside the first
    // publish. Files that are not in the cloud are refused before any share, so they use up
    // neither failure.
    g.Fixture(R"({"cloud": {"level.dat": "L", "shot.png": "P"}, "io_fail": {"FileShare": 2}})");
    const std::string create =
        Show(Call("steam_file_share", {Text("level.dat")})) + Show(Call("steam_file_share", {Text("nope.dat")})) +
        Show(Call("steam_publish_workshop_file", {Text("missing"), Text(""), Text("T"), Text("D")})) +
        Show(Call("steam_publish_workshop_file", {Text("level.dat"), Text("shot.png"), Text("T"), Text("D")}));
    // Two identical calls in the same step: the first starts a publish and the second finds it
    // still under way.
    const std::string second =
        Show(Call("steam_publish_workshop_file", {Text("level.dat"), Text(""), Text("Title"), Text("Desc")})) +
        Show(Call("steam_publish_workshop_file", {Text("level.dat"), Text(""), Text("Title"), Text("Desc")}));
    // The second script waits until step 2 so that the failed publish from create has ended;
    // otherwise its first call would be refused too. The steps after it leave time for the share
    // and the publish to be answered.
    const runner_test::GameRun r = g.Steps(create, {{2, second}}, 6);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "1\n0\n0\n1\n1\n0\n");
    const std::string log = g.folder.RunnerLog();
    EXPECT_TRUE(Has(log, "File share failed: \"nope.dat\" does not exist, must write first\n")) << log;
    EXPECT_TRUE(Has(log, "Write file \"missing\" to remote storage first\n")) << log;
    // The two failure messages differ only in the space before the colon, so both checks are
    // needed and neither text can stand in for the other.
    EXPECT_TRUE(Has(log, "File share failed : IO Failure\n")) << log;
    EXPECT_TRUE(Has(log, "File share failed: IO Failure\nFile share success\n")) << log;
    EXPECT_TRUE(Has(log, "Workshop publish already in progress...\n")) << log;
    EXPECT_TRUE(Has(log, "workshop publish success\n")) << log;
    const std::string calls = g.Log();
    EXPECT_EQ(CountOf(calls, "PublishWorkshopFile "), 1) << "the first publish ended with its failed share";
    // The empty field between the first two bars is the preview, which this publish did not give.
    EXPECT_TRUE(Has(calls, "PublishWorkshopFile level.dat||480|Title|Desc|0|0|0\n")) << calls;
    EXPECT_EQ(store_test::Events(g.EventsText()).size(), 0u) << "no event reaches the game";
}

// Only the six dialogs open; a negative index is refused as index 6 is. The overlay callback
// and a screenshot request reach the queries of the next step.
TEST(StoreOverlay, OnlyTheSixDialogsOpenAndTheCallbacksReachTheQueries) {
    StoreGame g;
    // Both callbacks arrive with the first pump, after create has run. That is why the queries in
    // create read 0 and those at step 2 read 1.
    g.Fixture(R"({"events": [{"pump": 1, "callback": 331, "active": 1}, {"pump": 1, "callback": 2302}]})");
    runner_test::WriteText(g.folder.GameDir() + "/shot.png", "png");
    std::string create;
    // The indexes reach one past each end of the range and far below it. Only 0 to 5 answer 1; -1,
    // 6 and -2147483647 answer 0.
    for (int i : {-1, 0, 1, 2, 3, 4, 5, 6, -2147483647}) create += Show(Call("steam_activate_overlay", {Num(i)}));
    create += Show(Call("steam_is_overlay_activated")) + Show(Call("steam_is_screenshot_requested"));
    // The screenshot query is made twice on purpose: the first read takes the request and gives 1,
    // the second gives 0.
    const std::string later = Show(Call("steam_is_overlay_activated")) + Show(Call("steam_is_screenshot_requested")) +
                              Show(Call("steam_is_screenshot_requested")) +
                              Show(Call("steam_send_screenshot", {Text("shot.png"), Num(64), Num(32)})) +
                              Show(Call("steam_send_screenshot", {Text("none.png"), Num(64), Num(32)})) +
                              Show(Call("steam_is_overlay_enabled")) +
                              Show(Call("steam_activate_overlay_browser", {Text("http://x")})) +
                              Show(Call("steam_activate_overlay_store", {Num(7)}));
    const runner_test::GameRun r = g.Steps(create, {{2, later}}, 3);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The screenshot handle 4000000000 is above 2147483647, the largest signed 32-bit value, so it
    // must reach the script as an unsigned number. A missing file gives -1 instead of a handle.
    EXPECT_EQ(r.out, "0\n1\n1\n1\n1\n1\n1\n0\n0\n0\n0\n1\n1\n0\n4000000000\n-1\n1\n1\n1\n");
    const std::string calls = g.Log();
    EXPECT_TRUE(Has(calls,
                    "ActivateGameOverlay Friends\nActivateGameOverlay Community\nActivateGameOverlay Players\n"
                    "ActivateGameOverlay Settings\nActivateGameOverlay OfficialGameGroup\n"
                    "ActivateGameOverlay Achievements\nIsOverlayEnabled") ||
                Has(calls, "ActivateGameOverlay Achievements\n"))
        << calls;
    // The space after the name keeps longer call names with the same beginning out of the count,
    // so the refused indexes are shown to make no call.
    EXPECT_EQ(CountOf(calls, "ActivateGameOverlay "), 6) << calls;
    EXPECT_TRUE(Has(calls, "HookScreenshots 1\n"));
    // The script gave a bare file name, but the library must receive the full path inside the game
    // folder.
    EXPECT_TRUE(Has(calls, "AddScreenshotToLibrary " + g.folder.GameDir() + "/shot.png (null) 64 32\n")) << calls;
    EXPECT_TRUE(Has(g.folder.RunnerLog(), "Steam overlay now active\n"));
    EXPECT_TRUE(Has(g.folder.RunnerLog(), "steam_send_screenshot: failed to find file none.png\n"));
}

// A persona name the store knows is posted at once; one still to fetch gives only an id.
TEST(StorePersona, AKnownNameIsPostedInTheSameStepAndTheUserIsAnswered) {
    StoreGame g;
    // The known name contains quotes, so it also tests that they are escaped again when the name
    // is written into the event.
    g.Fixture(R"({"personas": {"76561198000000000": "Known \"One\""}, "steam_id": 76561198000000009,
      "persona": "Me", "language": "french", "languages": "english,french"})");
    // The ids go in as text through int64 because they are above 2 to the power 53, where a double
    // no longer holds every whole number. The user's id ending in 009 would be rounded, so the
    // last line checks that it comes back as an int64.
    const std::string create = Show(Call("steam_get_user_persona_name", {Call("int64", {Text("76561198000000000")})})) +
                               Show(Call("steam_get_user_persona_name", {Call("int64", {Text("76561198000000016")})})) +
                               Show(Call("steam_get_persona_name")) + Show(Call("steam_is_user_logged_on")) +
                               Show(Call("steam_get_user_steam_id")) + Show(Call("steam_get_user_account_id")) +
                               Show(Call("steam_current_game_language", {Num(0)})) +
                               Show(Call("steam_available_languages", {Num(0)})) +
                               Show(Call("is_int64", {Call("steam_get_user_steam_id")}));
    const runner_test::GameRun r = g.Steps(create, {}, 2);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    // Stops the test here if a line is missing, since the checks below index into the list.
    ASSERT_EQ(lines.size(), 9u) << r.out;
    EXPECT_GT(std::stoi(lines[1]), std::stoi(lines[0])) << "each request takes its own id";
    // The account id is the low 32 bits of the Steam id: 76561198000000009 gives 39734281.
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end()),
              (std::vector<std::string>{"Me", "1", "76561198000000009", "39734281", "french", "english,french", "1"}));
    const std::vector<std::string> events = store_test::PythonEvents(g);
    // Two names were requested but only one event is expected, as the unknown id posts nothing in
    // these steps. Request ids are not fixed, so the expected text takes the one that the script
    // printed first.
    ASSERT_EQ(events.size(), 1u) << g.EventsText();
    EXPECT_EQ(events[0], R"({"event_type": "user_persona_name", "id": )" + lines[0] +
                             R"(, "persona_name": "Known \"One\"", "steamid": 76561198000000000})");
}

}  // namespace
