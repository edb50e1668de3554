// The start-up sequence in process: exit codes, the headless exit point, prepare failures and
// the game switch.
#include <gtest/gtest.h>

#include "support/GameCode.h"
#include "support/RunnerLaunch.h"
#include "foundation/TempDirectory.h"
#include "foundation/MemoryManager.h"
#include "runner/Runner_Globals.h"
#include "runner/Runner_Main.h"
#include "runner/Runner_Startup.h"
#include "vm/Code_Error.h"

#include <cstdlib>

#include <unistd.h>

using namespace runner_test;

TEST(Startup, ErrorsReportedUnderHeadlessMakeTheExitCodeNonZero) {
    Runner_ResetExitCode();
    g_bHeadless = false;
    Runner_NoteErrorReported();
    EXPECT_EQ(Runner_ExitCode(), 0) << "a windowed run whose errors were shown ends normally";
    g_bHeadless = true;
    Runner_NoteErrorReported();
    EXPECT_EQ(Runner_ExitCode(), 1);
    Runner_SetExitCode(3);
    EXPECT_EQ(Runner_ExitCode(), 1) << "the first fault decides";
    Runner_ResetExitCode();
    g_bHeadless = false;
}

TEST(Startup, SwitchBuildsTheArgumentVectorDirectly) {
    std::vector<std::string> commandLine = {"/opt/runner", "-game", "/games/a.win", "-headless"};
    // Quotes and blanks in the paths must reach the next run unchanged.
    g_RunnerEntry.switchGamePath = "/games/b \"quoted\" name.win";
    g_RunnerEntry.switchReturnPath = "/games/a.win";
    g_RunnerEntry.restart = false;
    Runner_SwitchGame(commandLine);
    EXPECT_TRUE(g_RunnerEntry.restart);
    EXPECT_TRUE(g_RunnerEntry.launchedWithReturn);
    EXPECT_EQ(commandLine, (std::vector<std::string>{"/opt/runner", "-game", "/games/b \"quoted\" name.win", "-exit",
                                                     "/games/a.win"}));
    EXPECT_TRUE(g_RunnerEntry.switchGamePath.empty());

    // When that game ends, the return game runs with only its own path.
    g_RunnerEntry.restart = false;
    g_RunnerOptions.returnGame = "/games/a.win";
    Runner_SwitchGame(commandLine);
    EXPECT_TRUE(g_RunnerEntry.restart);
    EXPECT_FALSE(g_RunnerEntry.launchedWithReturn);
    EXPECT_EQ(commandLine, (std::vector<std::string>{"/opt/runner", "-game", "/games/a.win"}));
    EXPECT_TRUE(g_RunnerOptions.returnGame.empty());

    // Nothing requested: nothing changes.
    g_RunnerEntry.restart = false;
    Runner_SwitchGame(commandLine);
    EXPECT_FALSE(g_RunnerEntry.restart);
}

namespace {
bool FailingStep() { return false; }
bool StepReportingAnError() {
    Error_Show("a step reported an error", false);
    return true;
}

// Runs the whole entry in a child process and ends it with a code that tells the exit code and
// whether the temporary folder was removed.
[[noreturn]] void RunEntry(const std::string& game, const std::string& tmp, bool (*constantsStep)()) {
    setenv("TMPDIR", tmp.c_str(), 1);
    setenv("XDG_DATA_HOME", tmp.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    // The entry unflattens its working folder: keep it inside the test's own folder.
    if (::chdir(tmp.c_str()) != 0) std::_Exit(99);
    Runner_SetPrepareStep(1, constantsStep);
    std::string a0 = "runner", a1 = "-game", a2 = game, a3 = "-headless";
    char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), nullptr};
    const int code = Runner_Main(4, argv);
    char* folder = TempDirectory_Get();
    const bool gone = folder == nullptr || folder[0] == '\0';
    MEM_FREE(folder);
    std::fflush(nullptr);
    std::_Exit(code * 10 + (gone ? 1 : 0));
}
}  // namespace

TEST(StartupDeathTest, FailedPrepareStepEndsWithExitCodeOneAfterCleanUp) {
    TempDir dir;
    std::filesystem::create_directories(dir / "tmp");
    CGameBuilder b;
    AddStartRoom(b);
    WriteBytes(dir / "data.win", BuildBytes(b));
    EXPECT_EXIT(RunEntry(dir / "data.win", dir / "tmp", FailingStep), ::testing::ExitedWithCode(11),
                "Failed to define the constants.");
}

TEST(StartupDeathTest, ErrorBeforeTheHeadlessExitPointGivesExitCodeOne) {
    TempDir dir;
    std::filesystem::create_directories(dir / "tmp");
    CGameBuilder b;
    AddStartRoom(b);
    WriteBytes(dir / "data.win", BuildBytes(b));
    // The game starts (the error was not fatal), yet the run must not report success.
    EXPECT_EXIT(RunEntry(dir / "data.win", dir / "tmp", StepReportingAnError), ::testing::ExitedWithCode(11), "");
}

namespace {
[[noreturn]] void RunSwitchedGameThatIsMissing(const std::string& missing, const std::string& caller,
                                               const std::string& dir) {
    setenv("TMPDIR", dir.c_str(), 1);
    setenv("XDG_DATA_HOME", dir.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (::chdir(dir.c_str()) != 0) std::_Exit(99);
    const std::string log = dir + "/debug.log";
    // This run stands for one started by a game switch that returns to its caller.
    g_RunnerEntry.launchedWithReturn = true;
    std::string a0 = "runner", a1 = "-game", a2 = missing, a3 = "-exit", a4 = caller, a5 = "-headless",
                a6 = "-debugoutput", a7 = log;
    char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), a4.data(), a5.data(), a6.data(), a7.data(), nullptr};
    const int code = Runner_Main(8, argv);
    const std::string text = ReadText(log);
    // The caller's game was loaded after the missing one failed.
    const bool returned = text.find("RunnerLoadGame: " + caller) != std::string::npos &&
                          text.find("StartGame()") != std::string::npos;
    std::fflush(nullptr);
    std::_Exit(code * 10 + (returned ? 1 : 0));
}
}  // namespace

TEST(StartupDeathTest, MissingSwitchedGameReturnsToTheCallingGame) {
    TempDir dir;
    CGameBuilder b;
    AddStartRoom(b);
    WriteBytes(dir / "caller.win", BuildBytes(b));
    EXPECT_EXIT(RunSwitchedGameThatIsMissing(dir / "missing.win", dir / "caller.win", dir.Path()),
                ::testing::ExitedWithCode(1), "Unable to find game!!");
}
