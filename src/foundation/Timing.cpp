#include "foundation/Timing.h"

#include "foundation/Message_Pump.h"
#include "host/Host_Clock.h"

namespace {
// Clock state. The counter is the 64-bit monotonic clock, which is always available, so there
// is no fallback to a 32-bit millisecond tick (whose microsecond product would wrap after
// about 71 minutes).
int64_t s_frequency = 0;
int64_t s_start = 0;
int64_t s_randomizeStart = 0;

constexpr int64_t kMaxSleepUs = 3000000;
}  // namespace

int64_t Timing_TicksToMicroseconds(int64_t ticks, int64_t frequency) {
    if (frequency <= 0) return 0;
    // Split so ticks * 1,000,000 cannot overflow, however long the process runs.
    return ticks / frequency * 1000000 + ticks % frequency * 1000000 / frequency;
}

int32_t SleepMargin = 10;
Timing_PumpFunction g_TimingPump = ProcessMessages;

void Timing_Init() {
    s_frequency = Host_ClockFrequency();
    s_start = Host_ClockCounter();
    s_randomizeStart = s_start;
}

TimingTestClock g_TimingTestClock = {nullptr, nullptr};

int64_t Timing_Time() {
    if (g_TimingTestClock.now != nullptr) return g_TimingTestClock.now();
    if (s_frequency <= 0) Timing_Init();  // read before start-up: start the clock now
    return Timing_TicksToMicroseconds(Host_ClockCounter() - s_start, s_frequency);
}

int64_t Timing_RandomizeSource() { return s_randomizeStart; }

Timing_SleepPlan Timing_PlanSleep(int64_t us, int32_t sleepMarginMs) {
    if (us <= 0) return {0, 0};
    if (us > kMaxSleepUs - 1) us = kMaxSleepUs;
    // A negative margin would make the wait longer than asked for; treat it as no margin.
    int64_t margin = sleepMarginMs > 0 ? sleepMarginMs : 0;
    int64_t wait = (us - margin * 1000) / 1000;
    return {wait > 0 ? wait : 0, us};
}

void Timing_Sleep(int64_t us) {
    Timing_SleepPlan plan = Timing_PlanSleep(us, SleepMargin);
    if (plan.totalUs <= 0) return;
    if (g_TimingTestClock.sleep != nullptr) {
        if (g_TimingPump != nullptr) g_TimingPump();
        g_TimingTestClock.sleep(plan.totalUs);
        return;
    }
    int64_t start = Timing_Time();
    int64_t end = start + plan.totalUs;
    if (plan.waitMs > 0) Host_SleepMilliseconds(plan.waitMs);
    // The margin: messages are pumped, then the thread sleeps in one wait to shortly before the
    // end, pumps once more, and spins only the last stretch reading the clock, where precision
    // matters. Each pump and each wake-up costs processor time: an idle game at 60 steps a
    // second pays two of each a frame, not one every 2 ms with a pump on every turn of the spin.
    constexpr int64_t kSpinUs = 300;
    if (g_TimingPump != nullptr) g_TimingPump();
    int64_t now = Timing_Time();
    if (now >= end || now < start) return;
    if (end - now > kSpinUs) {
        Host_SleepMicroseconds(end - now - kSpinUs);
        if (g_TimingPump != nullptr) g_TimingPump();
    }
    for (;;) {
        now = Timing_Time();
        if (now >= end || now < start) break;
    }
}

void Timing_Wait(int64_t us) { Timing_Sleep(us); }
