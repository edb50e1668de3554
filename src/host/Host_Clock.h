// The monotonic clock and timed waits.
#pragma once

#include <cstdint>

// Ticks per second of Host_ClockCounter (nanoseconds: 1,000,000,000).
int64_t Host_ClockFrequency();
// The monotonic clock (CLOCK_MONOTONIC) as a 64-bit tick count; never wraps in practice and
// never goes back.
int64_t Host_ClockCounter();
// Suspends the calling thread for at least ms milliseconds on the monotonic clock (a signal
// does not cut the wait short). ms <= 0 returns at once.
void Host_SleepMilliseconds(int64_t ms);
// Suspends the calling thread for a number of microseconds (short naps while pacing frames).
void Host_SleepMicroseconds(int64_t us);
