#include "runner/Runner_ErrorHooks.h"

#include "foundation/TempDirectory.h"
#include "host/Host_Window.h"
#include "runner/Runner_Globals.h"
#include "runner/Runner_MainLoop.h"
#include "runner/Runner_Options.h"

namespace {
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

}  // namespace

ErrorHostHooks Runner_ErrorHooks(ErrorHostHooks hooks) {
    hooks.endGame = EndGameAfterFatalError;
    hooks.returnsToCallingGame = ReturnsToCallingGame;
    hooks.requestGameEnd = RequestGameEnd;
    return hooks;
}

// A fatal error outside the game loop ends the process at once: the temporary folder goes first.
void Runner_ExitAfterFatalError(int code) {
    TempDirectory_Delete();
    Error_ExitProcess(code);
}

void Runner_ApplyErrorOptions() {
    Error_DialogsEnabled = g_GameOptions.errorDialogs;
    Error_AllFatal = g_GameOptions.everyErrorFatal;
}

bool Runner_ErrorWasReported() { return g_ErrorState.reported || Error_FatalEnded; }
