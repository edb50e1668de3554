#include "host/Host_Window.h"
#include "runner/Runner_Globals.h"

// Handles every waiting window event; a quit request clears the running flag.
void ProcessMessages() {
    if (!Host_PumpEvents()) g_bRunning = false;
}
