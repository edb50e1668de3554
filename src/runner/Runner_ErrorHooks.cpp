#include "runner/Runner_ErrorHooks.h"

#include "foundation/TempDirectory.h"
#include "host/Host_Window.h"
#include "runner/Runner_Globals.h"
#include "runner/Runner_MainLoop.h"
#include "runner/Runner_Options.h"
#include "vm/Code_Error.h"

#include <cstdlib>

namespace {
void (*s_previousExit)(int) = nullptr;

// The game ends after the step; the run ends as a failure, in a window as under -headless,
// unless the game goes back to the game that started it.
void EndGameAfterFatalError() {
    RoomChangeCode = kRoomChangeQuit;
    Runner_NoteErrorReported();
    if (!g_RunnerEntry.launchedWithReturn) Runner_SetExitCode(1);
    Host_PostQuit();
    g_bRunning = false;
}

bool ReturnsToCallingGame() { return g_RunnerEntry.launchedWithReturn; }

void RequestGameEnd() { RoomChangeCode = kRoomChangeEnd; }

// A fatal error outside the game loop ends the process at once: the temporary folder goes first.
void ExitAfterFatalError(int code) {
    TempDirectory_Delete();
    if (s_previousExit != nullptr) s_previousExit(code);
    std::exit(code);
}
}  // namespace

void Runner_InstallErrorHooks() {
    g_ErrorHost.endGame = EndGameAfterFatalError;
    g_ErrorHost.returnsToCallingGame = ReturnsToCallingGame;
    g_ErrorHost.requestGameEnd = RequestGameEnd;
    if (g_ErrorExitProcess != ExitAfterFatalError) {
        s_previousExit = g_ErrorExitProcess;
        g_ErrorExitProcess = ExitAfterFatalError;
    }
}

void Runner_ApplyErrorOptions() {
    Error_DialogsEnabled = g_GameOptions.errorDialogs;
    Error_AllFatal = g_GameOptions.everyErrorFatal;
}

bool Runner_ErrorWasReported() { return g_ErrorState.reported || Error_FatalEnded; }
