// Game start and end while the game has no rooms: the room module takes these over.
#include "foundation/Console.h"
#include "runner/Runner_Globals.h"
#include "runner/Runner_MainLoop.h"

__attribute__((weak)) void Run_InitState() {
    g_bRunning = false;
    g_bDebuggerPaused = false;
    g_bDrawEventEnabled = true;
    g_StepCounter = 0;
    RoomChangeCode = kRoomChangeNone;
}

__attribute__((weak)) void StartGame() {
    g_pRunnerLog->Output("StartGame()\n");
    g_StepCounter = 0;
    RoomChangeCode = kRoomChangeNone;
    g_pRunnerLog->Output("StartGame() - DONE\n");
}

__attribute__((weak)) void Game_End() {}

__attribute__((weak)) void Room_Goto(int32_t) { RoomChangeCode = kRoomChangeNone; }
