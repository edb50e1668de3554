/*
 * Holds the network and debugger hook tables, whose entries start out null.
 */
#include "runner/Runner_Network.h"

RunnerNetworkHooks g_NetworkHooks = {};
RunnerDebuggerHooks g_DebuggerHooks = {};
