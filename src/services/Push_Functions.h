// Local push notifications and the tablet-shell built-ins: registered so that games made for
// other platforms still run; here each answers a fixed value and writes a "not supported" line
// on the runner log. The push-event list is what a platform with notifications would fill.
#pragma once

#include <cstdint>

// Writes "InitPushFunctions..." and registers the four push built-ins.
void InitPushFunctions();
// Registers the 33 tablet-shell built-ins (after the service family).
void InitWin8Functions();

// Queues a push event (any non-zero flag is stored as 1) at the head of the list, under its lock.
void Push_QueueEvent(int32_t flag, int32_t type, const char* text);
// The number of events in the list (nothing reads them on this platform).
int32_t Push_QueuedCount();
// The per-step push hook of the asynchronous phase: nothing on this platform.
void Push_Step();
