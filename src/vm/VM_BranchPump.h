// The window message pump as the interpreter's branches run it.
#pragma once

#include <cstdint>

// The shortest time between two pumps of a long-running loop's branches, in microseconds.
constexpr int64_t VM_BRANCH_PUMP_INTERVAL_US = 1000;

// Called by every 4096th branch, and by every branch while a stop signal is pending: pumps the
// window messages (ProcessMessages) when a stop signal is pending or when the branches last
// pumped VM_BRANCH_PUMP_INTERVAL_US or more ago. A pump of the window's events costs system
// calls of several microseconds, many times what a tight loop takes for 4096 branches; once a
// millisecond still keeps the window answering and a stop at once.
void VM_BranchPump();
