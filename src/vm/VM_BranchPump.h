// The window message pump as the interpreter's branches run it.
#pragma once

#include <cstdint>

// The shortest time between two pumps of a long-running loop's branches, in microseconds.
constexpr int64_t VM_BRANCH_PUMP_INTERVAL_US = 1000;

// Called by the branch that counts g_HostStopCountdown down to 0 (every 4096th, and every one
// while a stop signal is pending), which it sets again: to HOST_STOP_COUNTDOWN_START, or to 0
// while a stop signal is pending. Pumps the window messages (ProcessMessages) when a stop signal
// is pending or when the branches last pumped VM_BRANCH_PUMP_INTERVAL_US or more ago. A pump of the window's events
// costs system calls of several microseconds, many times what a tight loop takes for 4096 branches; once a millisecond
// still keeps the window answering and a stop at once.
void VM_BranchPump();
