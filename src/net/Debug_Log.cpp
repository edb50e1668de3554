#include "net/Debug_Log.h"

// Until the debugger server exists nobody listens; lines are dropped.
void Debug_AppendLog(const char*) {}
