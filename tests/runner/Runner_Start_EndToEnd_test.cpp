// Start-up of the real executable: the start-up sequence and its log, the headless exit and
// its exit code, the options file beside the game, the game file beside the executable, the
// command-line help, and the demo game of the README.
#include <gtest/gtest.h>

#include "GameDesc.h"
#include "support/GameCode.h"
#include "support/RunnerLaunch.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <functional>

using namespace e2e;
using namespace runner_test;

TEST(Runner_Start_EndToEnd, ValidGameStartsAndHeadlessRunEndsWithZero) {
    GameFolder g;
    CGameBuilder b = SmallGame();
    // The start-up log below names the chunks in the order of a real game file.
    b.tableOrder = true;
    g.Write(b);
    RunResult r = g.Run();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "") << "a headless run writes nothing on standard output";
    EXPECT_EQ(r.err, "");
    const std::string dlog = g.RunnerLog();
    // The start-up in its order.
    const char* expected[] = {
        "RunnerLoadGame: ", "IFF wad found\n", "Get Resolution\n", "Get Header Information\n", "InitZTLFunctions\n",
        // The high-score table is read from the save area, which names itself when first used.
        "HighScore..SavePrePend = ",
        ("Game..Math..Graphic..Action..File..Resource..Interaction..3D..Particle..Misc.."
         "DS..Sound..Physics..Gamepad.."),
        // The gamepad records say where their values are as they are made.
        "GAMEPAD: 4 axis values (last) at 0x", "Buffers..Networking..Shaders..Vostrel..InitPushFunctions...",
        // The service family loads the achievement cache from the save area, which names it.
        "Fini\n", "Create Window\n",
        "Init Graphics\n", "Do The Work\n", "LoadGameData()\n", "initialise everything!\n", "Process Chunk: GEN8",
        "Process Chunk: OPTN", "Process Chunk: STRG", "PrepareGame()\n", "Code_Constant_Prepare() \n",
        "Finished PrepareGame() \n", "Run_Start\n", "StartGame()\n",
        "Headless run: the first room creation code has run, ending with exit code 0\n"};
    size_t at = 0;
    for (const char* line : expected) {
        size_t found = dlog.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing in order: " << line << "\n" << dlog;
        at = found;
    }
    EXPECT_NE(dlog.find("ID_STRG\n"), std::string::npos);
    EXPECT_EQ(dlog.find("Entering main loop"), std::string::npos) << "the headless run ended before play";
    EXPECT_TRUE(g.TempFolderGone()) << "the shutdown removes the temporary folder";
}

// A run whose debugger server cannot listen (another program holds its port) has nothing to wait
// for: headless, it starts its first room and ends as any headless run. (A run whose server
// listens waits for its debugger, headless too: tests/net/Debug_Link_EndToEnd_test.cpp.)
TEST(Runner_Start_EndToEnd, DebuggerServerThatCannotListenDoesNotWait) {
    const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(holder, 1), 0);
    ASSERT_EQ(::getsockname(holder, reinterpret_cast<sockaddr*>(&a), &len), 0);
    GameFolder g;
    CGameBuilder b = SmallGame();
    b.header.debuggerDisabled = 0;
    b.header.debuggerPort = ntohs(a.sin_port);
    g.Write(b);
    RunResult r = g.Run();
    ::close(holder);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string log = g.Output();
    EXPECT_NE(log.find("Start debug server\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Failed to create debug server\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Waiting for debugger"), std::string::npos) << log;
    EXPECT_NE(g.RunnerLog().find("Headless run: the first room creation code has run"), std::string::npos);
}

TEST(Runner_Start_EndToEnd, NoDisplayFailsWithNonZeroExit) {
    GameFolder g;
    CGameBuilder b = SmallGame();
    g.Write(b);
    RunResult r = g.Start({{}, {"SDL_VIDEODRIVER=no-such-driver"}, {}, true});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("No display"), std::string::npos) << r.err;
    EXPECT_EQ(CountOf(r.err, "\n"), 1);
    EXPECT_TRUE(g.TempFolderGone());
}

TEST(Runner_Start_EndToEnd, OptionsIniBesideTheGameIsRead) {
    GameFolder g;
    CGameBuilder b = SmallGame();
    g.Write(b);
    WriteText(g.Path("options.ini"), "[DEFAULT]\ndebugIP=10.0.0.7:6510\n[Windows]\nSleepMargin=2\n");
    RunResult r = g.Run();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string dlog = g.RunnerLog();
    EXPECT_NE(dlog.find("Checking if INIFile " + g.Path("options.ini") + " Exists\n"), std::string::npos) << dlog;
    EXPECT_NE(dlog.find("debugIP=10.0.0.7 Port=6510\n"), std::string::npos) << dlog;
}

TEST(Runner_Start_EndToEnd, WithoutOptionsIniTheLogSaysSo) {
    GameFolder g;
    CGameBuilder b = SmallGame();
    g.Write(b);
    RunResult r = g.Run();
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(g.RunnerLog().find("!!!!No INI File " + g.Path("options.ini") + "\n"), std::string::npos);
}

TEST(Runner_Start_EndToEnd, DataWinBesideTheExecutableIsFound) {
    GameFolder g;
    // A copy of the runner in its own folder, with a game file beside it.
    std::filesystem::create_directories(g.Path("bin"));
    std::filesystem::create_directories(g.Path("work"));
    const std::string exe = g.Path("bin/korvane-runner");
    std::filesystem::copy_file(KORVANE_RUNNER_PATH, exe);
    CGameBuilder b = SmallGame();
    WriteBytes(g.Path("bin/data.win"), BuildBytes(b));
    RunResult r = RunRunner(g.Path("work"), {"-headless", "-debugoutput", g.DebugLog()}, g.Environment(), exe);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(g.RunnerLog().find("RunnerLoadGame: " + g.Path("bin/data.win") + "\n"), std::string::npos);

    // -game wins over data.win beside the executable.
    g.Write(b);
    std::filesystem::remove(g.DebugLog());
    r = RunRunner(g.Path("work"), {"-game", g.Game(), "-headless", "-debugoutput", g.DebugLog()}, g.Environment(), exe);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(g.RunnerLog().find("RunnerLoadGame: " + g.Game() + "\n"), std::string::npos);
}

// working_directory is the game file's folder with its trailing separator, also when -game
// names the file relative to the folder the runner starts in.
TEST(Runner_Start_EndToEnd, WorkingDirectoryIsTheGameFilesFolder) {
    GameFolder g(RoomCodeGame("Pwd", Show(Var("builtin.$working_directory"))));
    const GameRun r = g.Play({{}, {}, {}, true});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, g.GameDir() + "/\n");
    std::filesystem::remove(g.OutputLog());
    const RunResult relative =
        RunRunner(g.GameDir(), {"-game", "data.win", "-headless", "-output", g.OutputLog()}, g.Environment());
    EXPECT_EQ(relative.exitCode, 0) << relative.err;
    EXPECT_EQ(g.Output(), g.GameDir() + "/\n");
}

TEST(Runner_Start_EndToEnd, HelpAndNoGameFile) {
    GameFolder g;
    RunResult help = RunRunner(g.Root(), {"-help"}, g.Environment());
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("Korvane Runner"), std::string::npos);
    EXPECT_NE(help.out.find("usage: korvane-runner"), std::string::npos);
    RunResult none = RunRunner(g.Root(), {}, g.Environment());
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_NE(none.out.find("usage: korvane-runner"), std::string::npos);
    EXPECT_NE(none.err.find("no game file"), std::string::npos);
}

// -version prints the program's name and version and nothing else, and starts no game.
TEST(Runner_Start_EndToEnd, VersionIsPrintedAlone) {
    GameFolder g;
    for (const char* flag : {"--version", "-version"}) {
        SCOPED_TRACE(flag);
        RunResult r = RunRunner(g.Root(), {flag}, g.Environment());
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_TRUE(r.out.rfind("korvane-runner ", 0) == 0 && r.out.find('\n') == r.out.size() - 1) << r.out;
        EXPECT_EQ(r.err, "");
    }
}

// A file manager passes the game file as the only argument: the runner runs it as -game does.
// Among other arguments a bare word is still no option.
TEST(Runner_Start_EndToEnd, GameFileAsTheOnlyArgumentRuns) {
    GameFolder g("format 16\nname \"Lone\"\ncode\n" + Entry("room_code", Say("the lone game ran") + Do("game_end")) +
                 "end\nrooms\nroom first creation=room_code\nend\nroom_order first\n");
    std::vector<std::string> env = g.Environment();
    env.push_back("SDL_VIDEODRIVER=offscreen");
    RunResult r = RunRunner(g.Root(), {g.Game()}, env);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("the lone game ran\n"), std::string::npos) << r.out;

    // Relative to the working folder, as a desktop entry's %f may be.
    r = RunRunner(g.GameDir(), {"data.win"}, env);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("the lone game ran\n"), std::string::npos) << r.out;

    r = RunRunner(g.Root(), {g.Game(), "-noaudio"}, env);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(g.Game() + " is not an option"), std::string::npos) << r.err;
}

// The demo game of the README: its description builds, and a headless run prints the start-up
// lines of its objects and first room in order. A headless run ends right after the first room
// creation code: no room start, room end or game end event runs after it.
TEST(Runner_Start_EndToEnd, DemoGameBuildsAndPrintsItsStartUp) {
    GameFolder g(ReadText(std::string(KORVANE_SOURCE_DIR) + "/examples/demo/game.txt"));
    RunResult r = g.Run();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(g.RunnerLog().find("Process Chunk: STRG"), std::string::npos);
    EXPECT_EQ(g.Output(),
              "counter: created\ndancer: wave with a ship in its hand\nHello from the Korvane demo\n"
              "first room: creation code\n"
              "sprites: petals and a leaf merged, frames: 3\n");
}

// How a headless run ends: its exit code follows the errors the runner reported (not what a game
// stored in error_occurred), and a name of the code that cannot be bound at load is a fatal error
// report with exit code 1.
TEST(Runner_Start_EndToEnd, ExitCodeFollowsReportedErrorsNotErrorOccurred) {
    struct Case {
        const char* name;
        std::string body;
        int exitCode;
    };
    const std::string setHalf = "    push.d 0.5\n    conv.d.v\n" + Store("self.$error_occurred");
    const Case cases[] = {
        {"error_occurred set by the game", setHalf + Show(Var("self.$error_occurred")), 0},
        {"a reported error the game then clears",
         Do("ds_list_size", {Num(7)}) + Set("self.$error_occurred", Num(0)) + Show(Var("self.$error_occurred")), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameRun r = RunHeadless(RoomCodeGame("ExitCodes", c.body));
        EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
        EXPECT_EQ(r.out.find("ERROR!!!") != std::string::npos, c.exitCode != 0) << r.out;
    }
}

TEST(Runner_Start_EndToEnd, UnboundNamesAreFatalLoadErrorsReportedWhole) {
    // Names longer than any fixed message buffer must reach both the report and the one-line
    // message whole.
    const std::string longName = "no_such_" + std::string(1500, 'x') + "_end";
    struct Case {
        const char* kind;
        std::string body;
    };
    const Case cases[] = {
        {"function", Do(longName)},
        {"variable", Var("self.$" + longName) + "    popz.v\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // The builder refuses such names unless its checks are off.
        GameRun r = RunHeadless("checks off\n" + RoomCodeGame("ExitCodes", Say("the game ran") + c.body));
        EXPECT_EQ(r.exitCode, 1) << r.err;
        const std::string unable = std::string("Unable to find ") + c.kind + " " + longName;
        // The fatal report on the user console, in the report's form.
        EXPECT_EQ(r.out, "ERROR!!! :: Error on load\n" + unable + "\n\n");
        // The start-up failure's one line on standard error, not cut.
        const size_t line = r.err.find("korvane-runner: ");
        ASSERT_NE(line, std::string::npos) << r.err;
        const std::string oneLine = r.err.substr(line, r.err.find('\n', line) - line);
        EXPECT_NE(oneLine.find(unable), std::string::npos) << oneLine;
    }
}
