// What the runner says about its command line: one line on standard error for each option it
// does not know, each word that is no option and each output file it cannot write, while the
// game runs on; and under -headless, an error report reaches standard error when no -output file
// takes it.
#include <gtest/gtest.h>

#include "E2E_Support.h"

using runner_test::ReadText;
using runner_test::RunResult;
using runner_test::TempDir;

namespace {

// A game file whose first room's creation code runs `body` (a headless run ends right after).
void WriteGame(const TempDir& dir, const std::string& body) {
    CGameBuilder b;
    std::string error;
    ASSERT_TRUE(GameDesc_Parse("format 16\nname \"Cli\"\ncode\n" + e2e::Entry("room_code", body) +
                                   "end\nrooms\nroom first creation=room_code\nend\nroom_order first\n",
                               b, &error))
        << error;
    runner_test::WriteBytes(dir / "data.win", runner_test::BuildBytes(b));
    std::filesystem::create_directories(dir / "tmp");
}

RunResult RunHeadlessGame(const TempDir& dir, std::vector<std::string> args) {
    args.insert(args.begin(), {"-game", dir / "data.win", "-headless"});
    return runner_test::RunRunner(dir.Path(), args, {"XDG_DATA_HOME=" + (dir / "xdg"), "TMPDIR=" + (dir / "tmp")});
}

}  // namespace

TEST(RunnerCliMessages, EachProblemGetsOneLineAndTheGameRunsOn) {
    struct Case {
        const char* what;
        std::vector<std::string> args;  // after -game, -headless
        std::string line;               // the one line on standard error
    };
    TempDir dir;
    WriteGame(dir, e2e::Say("ran"));
    std::filesystem::create_directories(dir / "folder");
    const Case cases[] = {
        {"an unknown option", {"-fullscreen", "-debugoutput", dir / "debug.log"},
         "korvane-runner: unknown option -fullscreen (ignored; -help lists the options)\n"},
        {"a game file without -game", {dir / "data.win", "-debugoutput", dir / "debug.log"},
         "korvane-runner: " + (dir / "data.win") + " is not an option (ignored; give the game file with -game FILE)\n"},
        {"an output file in a missing folder", {"-output", dir / "missing/out.log", "-debugoutput", dir / "debug.log"},
         "korvane-runner: -output " + (dir / "missing/out.log") + " cannot be written (its folder " + (dir / "missing") +
             " does not exist); its lines are lost\n"},
        {"a folder as the output file", {"-output", dir / "folder", "-debugoutput", dir / "debug.log"},
         "korvane-runner: -output " + (dir / "folder") + " cannot be written (it is a folder); its lines are lost\n"},
        {"a folder as the runner log", {"-debugoutput", dir / "folder"},
         "korvane-runner: -debugoutput " + (dir / "folder") + " cannot be written (it is a folder); its lines are lost\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(dir / "debug.log");
        RunResult r = RunHeadlessGame(dir, c.args);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.err, c.line);
        if (c.args.back() == dir / "debug.log") {
            EXPECT_NE(ReadText(dir / "debug.log").find("Headless run: the first room creation code has run"),
                      std::string::npos)
                << "the game ran on";
        }
    }
}

TEST(RunnerCliMessages, HeadlessErrorReportGoesToStandardErrorWithoutAnOutputFile) {
    TempDir dir;
    WriteGame(dir, e2e::Do("ds_list_size", {e2e::Num(7)}) + e2e::Say("after the error"));
    RunResult alone = RunHeadlessGame(dir, {});
    EXPECT_EQ(alone.exitCode, 1);
    EXPECT_EQ(alone.err.rfind("ERROR!!! :: ####", 0), 0u) << alone.err;
    EXPECT_NE(alone.err.find("Data structure with index does not exist."), std::string::npos) << alone.err;
    EXPECT_EQ(alone.out, "") << "headless: nothing on standard output";

    RunResult logged = RunHeadlessGame(dir, {"-output", dir / "out.log"});
    EXPECT_EQ(logged.exitCode, 1);
    EXPECT_EQ(logged.err, "") << "the report went to the -output file";
    const std::string out = ReadText(dir / "out.log");
    EXPECT_EQ(out.rfind("ERROR!!! :: ####", 0), 0u) << out;
    EXPECT_NE(out.find("after the error\n"), std::string::npos) << "a non-fatal error: the code went on";
}

// A fatal report ends a windowed game after its step, and the run with it: exit code 1, and the
// report on standard error as well as in the -output file, so that a script that started the
// game tells it from a clean end. A report that is not fatal leaves a windowed run's exit code
// alone.
TEST(RunnerCliMessages, WindowedRunEndedByAFatalReportExitsWithOneAndShowsTheReportOnStandardError) {
    struct Case {
        const char* what;
        std::string header;  // after the name line
        std::string room;    // the room line's settings
        std::string code;    // the room's creation code
        int exitCode;
        const char* message;  // in the report on standard error; none when empty
    };
    const Case cases[] = {
        {"game_save in a room with a physics world", "", " physics",
         e2e::Do("game_save", {e2e::Text("room.sav")}) + e2e::Say("after the save"), 1,
         "ERROR: game_save unavailable for rooms using physics"},
        {"every error made fatal", "option errors_fatal on\n", "",
         e2e::Do("ds_list_size", {e2e::Num(7)}) + e2e::Say("after the error"), 1,
         "Data structure with index does not exist."},
        {"an error that is not fatal", "", "",
         e2e::Do("ds_list_size", {e2e::Num(7)}) + e2e::Say("after the error") + e2e::Do("game_end"), 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        runner_test::GameFolder folder;
        ASSERT_TRUE(folder.Describe("format 16\nname \"Fatal\"\n" + c.header + "code\n" +
                                    e2e::Entry("room_code", c.code) + "end\nrooms\nroom first creation=room_code" +
                                    c.room + "\nend\nroom_order first\n"));
        const runner_test::GameRun r = folder.Play({{}, {}, {}, false});
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_NE(r.out.find("ERROR!!! :: "), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("after "), std::string::npos) << "the code ran on to the end of its step\n" << r.out;
        if (c.message[0] != '\0') {
            const size_t report = r.err.find("ERROR!!! :: ####");
            ASSERT_NE(report, std::string::npos) << r.err;
            EXPECT_NE(r.err.find(c.message, report), std::string::npos) << r.err;
        } else {
            EXPECT_EQ(r.err.find("ERROR!!!"), std::string::npos) << r.err;
        }
    }
}
