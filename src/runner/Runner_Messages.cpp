#include "runner/Runner_Messages.h"

#include "foundation/Console.h"
#include "host/Host_Signals.h"
#include "runner/Runner_Globals.h"
#include "runner/Runner_MainLoop.h"
#include "vm/VM_Context.h"

// Ctrl+C or SIGTERM: the running scripts stop (a loop that never returns included) and the game
// ends as game_end ends it, so the game end events run and every file is saved. Acted on once;
// the code of the game end events then runs normally.
void Runner_EndGameOnStopSignal() {
    g_HostStopPending = 0;
    static bool s_ended = false;
    if (s_ended) return;
    s_ended = true;
    g_pRunnerLog->Output("Stopped by signal %d: ending the game\n", Host_StopSignal());
    for (VMContext* c = g_pCurrentExec; c != nullptr; c = c->parent) VM_StopContext(c);
    RoomChangeCode = kRoomChangeEnd;
    g_bRunning = false;
}
