// What the runner does when the message pump meets a stop request (the pump sits in foundation
// and calls this through g_MessagePumpHooks).
#pragma once

// Ctrl+C or SIGTERM: stops the running scripts and ends the game as game_end does (once).
void Runner_EndGameOnStopSignal();
