// The window message pump and the running flag it clears. The runner sets the flag when a game
// starts and clears it when the game ends; the main loop runs while it holds.
#pragma once

// Set by Run_Start, cleared by the window's quit message and by the end and quit room-change
// codes.
extern bool g_bRunning;

// What the pump needs of the runner (filled once at start-up, program/Program_Wiring.cpp).
struct MessagePumpHooks {
    // A stop signal (Ctrl+C, SIGTERM) is pending: end the game.
    void (*stopRequested)();
};
extern MessagePumpHooks g_MessagePumpHooks;

// Handles every waiting window event; a quit request clears the running flag, a pending stop
// signal calls the stopRequested hook.
void ProcessMessages();
