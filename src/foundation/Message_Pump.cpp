#include "foundation/Message_Pump.h"

#include "host/Host_Window.h"

bool g_bRunning = true;

void ProcessMessages() {
    if (!Host_PumpEvents()) g_bRunning = false;
}
