// The process-wide microsecond clock and the frame-pacing sleep.
#pragma once

#include <cstdint>

// Reads the clock's start value at start-up (and copies it for randomize).
void Timing_Init();
// Microseconds since Timing_Init.
int64_t Timing_Time();
// Sleeps for us microseconds (at most 3 seconds): the operating system waits for all but the
// last SleepMargin milliseconds; in those the window's messages are pumped before and after one
// more wait to shortly before the end, and the last fraction of a millisecond is spun so the
// wake-up is precise. us <= 0 returns at once. Main thread only.
void Timing_Sleep(int64_t us);
// The same as Timing_Sleep.
void Timing_Wait(int64_t us);

// ticks of a clock running at frequency ticks per second, in microseconds, without overflow
// for any tick count.
int64_t Timing_TicksToMicroseconds(int64_t ticks, int64_t frequency);

// The clock's start value as Timing_Init read it; randomize seeds the generator from it.
int64_t Timing_RandomizeSource();

// How Timing_Sleep splits a request: the operating-system wait in milliseconds (0: none) and
// the total time in microseconds after which the spin ends.
struct Timing_SleepPlan {
    int64_t waitMs;
    int64_t totalUs;
};
Timing_SleepPlan Timing_PlanSleep(int64_t us, int32_t sleepMarginMs);

// -sleepmargin N / options.ini [Windows] SleepMargin: milliseconds that Timing_Sleep spins
// (filled in by the runner).
extern int32_t SleepMargin;

// A clock the tests put in place of the system's, so that time passes when they say and not
// with the machine's load: Timing_Time reads `now` (microseconds), and Timing_Sleep hands its
// whole wait to `sleep`, which moves that clock on instead of waiting. Both null, the only state
// outside the tests: the system's monotonic clock. `now` may be read from any thread.
struct TimingTestClock {
    int64_t (*now)();
    void (*sleep)(int64_t us);
};
extern TimingTestClock g_TimingTestClock;

// The message pump Timing_Sleep runs while it spins (ProcessMessages); tests replace it to
// observe the spin.
using Timing_PumpFunction = void (*)();
extern Timing_PumpFunction g_TimingPump;
