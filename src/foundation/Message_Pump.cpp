/*
 * Clears g_bRunning when Host_PumpEvents answers false, and passes a pending stop signal to the
 * hook if one is set.
 */
#include "foundation/Message_Pump.h"

#include "host/Host_Signals.h"
#include "host/Host_Window.h"

bool g_bRunning = true;
MessagePumpHooks g_MessagePumpHooks = {};

void ProcessMessages() {
    if (!Host_PumpEvents()) g_bRunning = false;
    if (g_HostStopPending && g_MessagePumpHooks.stopRequested != nullptr) g_MessagePumpHooks.stopRequested();
}
