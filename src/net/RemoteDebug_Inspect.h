// The debugger's inspection requests: instances, objects and arrays (by the handles the link
// gives out), the variable views and the paused execution state, data structures and their
// edits, buffers, surface pixels and watch expressions. Each reads its arguments from the
// request and appends its body to the reply.
#pragma once

#include <cstdint>

struct RValue;
class DebugReader;
class DebugWriter;

// Runs sub-command sub (7, 8, 10, 11, 12, 13, 16, 17 or 18); false for any other number.
bool Debug_ReadInspection(int32_t sub, DebugReader& in, DebugWriter& out);

// Whether this thread is the modal poll thread: there watches (scripts run on the main thread)
// and pixel read-backs (the graphics device is the main thread's) are refused.
bool Debug_OnModalThread();
void Debug_SetOnModalThread(bool on);
// Whether a watch is being evaluated on this thread (the link is not polled meanwhile).
bool Debug_InWatch();

// The value of a watch: its bytecode run on the paused context (or the scratch instance when no
// code is paused) into result; "Unable to evaluate" when it does not pass the bytecode check,
// fails, or runs too long.
void Debug_EvaluateWatch(const uint32_t* words, int32_t size, RValue* result);
// The watch's run has gone on too long (the interpreter's debugger tick calls it): it is stopped.
void Debug_WatchTick();
