#include "runner/Runner_Main.h"

#include "foundation/Console.h"
#include "host/Host_Files.h"
#include "host/Host_Signals.h"
#include "host/Host_Window.h"
#include "runner/Runner_CommandLine.h"
#include "runner/Runner_ErrorHooks.h"
#include "runner/IO_Input.h"
#include "runner/Runner_Globals.h"
#include "runner/Runner_MainLoop.h"
#include "foundation/Runner_Paths.h"
#include "runner/Runner_Startup.h"
#include "runner/Runner_Unflatten.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
bool s_processEndsAfterMain = false;

// Under -headless a crash ends the process with exit code 1 and one line, never a hang or a
// core-dump prompt. Sanitizer builds keep the sanitizers' own reports.
void InstallHeadlessHooks() {
#if !defined(KORVANE_SANITIZE) && !defined(KORVANE_FUZZ)
    Host_InstallCrashExit("Exception detected during the unit tests!\n");
#endif
}

bool IsRegularFile(const std::string& path) { return Host_File_IsRegular(path.c_str()); }

// The absolute form of a path (the file need not exist); "." and ".." parts are kept for the
// system to resolve.
std::string AbsolutePath(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    std::string real = Host_Path_RealPath(path.c_str());
    if (!real.empty()) return real;
    const std::string cwd = Host_Path_GetCurrent();
    return cwd.empty() ? path : cwd + "/" + path;
}

// Flattened file names ("a@b.txt") are unpacked only in the game's own folder, and only when
// the game file is there: the folder the runner was started from is never touched. The game
// file itself stays where it is, whatever its name.
void UnflattenGameFolder(const std::string& gameFile) {
    if (!IsRegularFile(gameFile)) return;
    const size_t slash = gameFile.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : gameFile.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? gameFile : gameFile.substr(slash + 1);
    Runner_UnflattenFiles(folder.c_str(), name.c_str());
}

void PrintBannerAndUsage() {
    std::fputs("Korvane Runner\n", stdout);
    std::fputs(kRunnerUsage, stdout);
    std::fflush(stdout);
}
}  // namespace

void Runner_EndProcessAfterMain() {
#if !defined(KORVANE_SANITIZE) && !defined(KORVANE_FUZZ)
    s_processEndsAfterMain = true;
#endif
}

int Runner_Main(int argc, char** argv) {
    std::vector<std::string> commandLine;
    for (int i = 0; i < argc; ++i) commandLine.emplace_back(argv[i] != nullptr ? argv[i] : "");
    if (commandLine.empty()) commandLine.emplace_back("korvane-runner");

    // Asking for the usage or the version changes nothing on disk.
    for (const std::string& token : commandLine) {
        if (token == "-help" || token == "--help" || token == "-h") {
            PrintBannerAndUsage();
            return 0;
        }
        if (token == "-version" || token == "--version") {
            std::printf("korvane-runner %s\n", kRunnerVersion);
            return 0;
        }
    }

    Host_InstallStopSignals();
    do {
        g_RunnerEntry.restart = false;
        const char* exe = GetExecutablePath();
        if (exe != nullptr && *exe != '\0') {
            std::string besideExe = exe;
            const size_t slash = besideExe.find_last_of('/');
            besideExe = (slash == std::string::npos ? std::string() : besideExe.substr(0, slash + 1)) + "data.win";
            if (IsRegularFile(besideExe)) g_RunnerOptions.gameFile = besideExe;
        }
        CommandLine_Parse(commandLine);
        if (g_RunnerEntry.firstRun) CommandLine_ReportProblems();
        if (g_RunnerOptions.perParse.showUsage) {
            PrintBannerAndUsage();
            return 0;
        }
        if (CommandLine_HasHeadless(commandLine)) InstallHeadlessHooks();
        if (g_RunnerOptions.gameFile.empty()) {
            PrintBannerAndUsage();
            std::fprintf(stderr, "korvane-runner: no game file: give -game FILE or put data.win beside the runner\n");
            return 1;
        }
        g_RunnerOptions.gameFile = AbsolutePath(g_RunnerOptions.gameFile);
        UnflattenGameFolder(g_RunnerOptions.gameFile);
        g_pRunnerLog->Output("Korvane Runner\n");

        if (!Runner_InitSubsystems()) break;
        Runner_Start();
        while (g_bRunning) {
            IO_SnapshotTouch();
            Mainloop_Process();
            ProcessMessages();
        }
        // After the headless exit point no event runs: no room end or game end events.
        if (!Runner_HeadlessExitReached()) Game_End();
        Profiler_DumpAtExit();
        Host_PostQuit();
        // No game follows unless a switch is asked for.
        g_RunnerEntry.leaveRecordsAtExit =
            s_processEndsAfterMain && g_RunnerEntry.switchGamePath.empty() && g_RunnerOptions.returnGame.empty();
        Runner_Shutdown();
        g_RunnerEntry.leaveRecordsAtExit = false;
        if (g_bHeadless && Runner_ErrorWasReported()) Runner_NoteErrorReported();
        // A run that failed, reached the headless exit point or was stopped by a signal does not
        // go on to another game.
        if (Runner_ExitCode() == 0 && !Runner_HeadlessExitReached() && Host_StopSignal() == 0)
            Runner_SwitchGame(commandLine);
        Run_FreeState();
        g_RunnerEntry.firstRun = false;
    } while (g_RunnerEntry.restart);
    // Ended by Ctrl+C or SIGTERM: the shell's convention, 128 + the signal.
    if (Host_StopSignal() != 0) return Host_StopExitCode();
    return Runner_ExitCode();
}
