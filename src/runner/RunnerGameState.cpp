/*
 * Defines the runner's one game-state record and the room pointer, which starts null, and releases
 * the record's three caption strings on request.
 */
#include "runner/RunnerGameState.h"

#include "runner/Room.h"
#include "vm/RValue.h"

RunnerGameState g_RunnerGameState;
CRoom* Run_Room = nullptr;

void RunnerGameState_ReleaseCaptions() {
    g_RunnerGameState.captionScore = RefString_ReleasePtr(g_RunnerGameState.captionScore);
    g_RunnerGameState.captionLives = RefString_ReleasePtr(g_RunnerGameState.captionLives);
    g_RunnerGameState.captionHealth = RefString_ReleasePtr(g_RunnerGameState.captionHealth);
}
