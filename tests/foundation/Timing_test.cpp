#include "foundation/Mutex.h"
#include "foundation/Thread.h"
#include "foundation/Timing.h"
#include "support/TestClock.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

int s_pumps = 0;
void CountingPump() { ++s_pumps; }

// Replaces the message pump with a counter for the test's lifetime.
struct PumpCounter {
    Timing_PumpFunction saved = g_TimingPump;
    int32_t savedMargin = SleepMargin;
    PumpCounter() {
        s_pumps = 0;
        g_TimingPump = CountingPump;
    }
    ~PumpCounter() {
        g_TimingPump = saved;
        SleepMargin = savedMargin;
    }
};

}  // namespace

TEST(Timing, SleepPlanSplitsWaitAndSpin) {
    struct Case {
        int64_t us;
        int32_t margin;
        int64_t waitMs, totalUs;
        const char* why;
    } cases[] = {
        {0, 10, 0, 0, "nothing to do"},
        {-5, 10, 0, 0, "negative is nothing"},
        {15000, 10, 5, 15000, "5 ms on the timer, 10 ms spun"},
        {8000, 10, 0, 8000, "shorter than the margin: only spin"},
        {10999, 10, 0, 10999, "partial millisecond rounds toward zero"},
        {2999999, 10, 2989, 2999999, "just under the cap"},
        {3000000, 10, 2990, 3000000, "at the cap"},
        {10000000, 10, 2990, 3000000, "capped at 3 seconds"},
        {15000, 0, 15, 15000, "no margin: all on the timer"},
        {15000, -20, 15, 15000, "a negative margin never lengthens the wait"},
    };
    for (const Case& c : cases) {
        Timing_SleepPlan plan = Timing_PlanSleep(c.us, c.margin);
        EXPECT_EQ(plan.waitMs, c.waitMs) << c.why;
        EXPECT_EQ(plan.totalUs, c.totalUs) << c.why;
    }
}

TEST(Timing, SleepOfNothingReturnsWithoutPumping) {
    PumpCounter pump;
    Timing_Init();
    Timing_Sleep(0);
    Timing_Sleep(-1000);
    Timing_Wait(0);
    EXPECT_EQ(s_pumps, 0);
}

TEST(Timing, SleepWaitsAtLeastTheTimeAndPumpsWhileSpinning) {
    PumpCounter pump;
    SleepMargin = 10;
    Timing_Init();
    int64_t before = Timing_Time();
    Timing_Sleep(15000);
    int64_t after = Timing_Time();
    EXPECT_GE(after - before, 15000);
    // Pumped in the margin, but not on every turn of the final spin.
    EXPECT_GE(s_pumps, 1);
    EXPECT_LE(s_pumps, 2);

    s_pumps = 0;
    before = Timing_Time();
    Timing_Wait(2000);  // shorter than the margin: spun entirely, still pumps
    EXPECT_GE(Timing_Time() - before, 2000);
    EXPECT_GE(s_pumps, 1);
}

// On a clock the test holds: a long sleep moves it on by exactly three seconds and returns at
// once, having pumped the messages; the clock stands still otherwise, and the system's clock is
// back once the test's goes.
TEST(Timing, LongSleepIsCappedAtThreeSeconds) {
    PumpCounter pump;
    SleepMargin = 10;
    {
        runner_test::CTestClock clock(5000000);
        EXPECT_EQ(Timing_Time(), 5000000);
        Timing_Sleep(10000000);
        EXPECT_EQ(Timing_Time(), 8000000);
        EXPECT_EQ(s_pumps, 1);
        Timing_Sleep(15000);
        Timing_Sleep(0);
        EXPECT_EQ(Timing_Time(), 8015000);
        clock.Advance(1);
        EXPECT_EQ(Timing_Time(), 8015001);
    }
    Timing_Init();
    const int64_t a = Timing_Time();
    Thread::Sleep(1);
    EXPECT_GT(Timing_Time(), a);
}

TEST(Timing, ClockIsMonotonicMicroseconds) {
    Timing_Init();
    int64_t a = Timing_Time();
    EXPECT_GE(a, 0);
    Thread::Sleep(2);
    int64_t b = Timing_Time();
    EXPECT_GE(b - a, 2000);
}

TEST(Timing, TickConversionDoesNotOverflowOverLongRuns) {
    // Nanosecond ticks of 30 days: ticks * 1,000,000 would overflow 64 bits.
    const int64_t day = 86400LL * 1000000000LL;
    EXPECT_EQ(Timing_TicksToMicroseconds(30 * day, 1000000000), 30LL * 86400 * 1000000);
    EXPECT_EQ(Timing_TicksToMicroseconds(1999, 1000000000), 1);
    EXPECT_EQ(Timing_TicksToMicroseconds(3, 1000), 3000);
    // Past the 32-bit millisecond wrap (about 49.7 days) the count keeps rising.
    EXPECT_EQ(Timing_TicksToMicroseconds(50 * day, 1000000000), 50LL * 86400 * 1000000);
    EXPECT_EQ(Timing_TicksToMicroseconds(5, 0), 0);
}

TEST(Thread, StopFlagAndRunningState) {
    struct Shared {
        std::atomic<bool> entered{false};
        std::atomic<bool> release{false};
        std::atomic<int> loops{0};
    } shared;
    Thread t;
    EXPECT_FALSE(t.IsStopRequested());
    EXPECT_FALSE(t.IsRunning());
    auto entry = [](Thread* self) -> int32_t {
        auto* s = static_cast<Shared*>(self->GetUserData());
        s->entered = true;
        while (!self->IsStopRequested()) {
            s->loops++;
            Thread::Sleep(1);
        }
        while (!s->release) Thread::Sleep(1);
        return 0;
    };
    ASSERT_TRUE(t.Start(entry, &shared));
    EXPECT_TRUE(t.IsRunning());
    while (!shared.entered) Thread::Sleep(1);
    EXPECT_TRUE(t.IsRunning());
    t.RequestStop();
    EXPECT_TRUE(t.IsStopRequested());
    EXPECT_TRUE(t.IsRunning());  // the entry function has not returned yet
    shared.release = true;
    t.WaitForExit();
    EXPECT_FALSE(t.IsRunning());
    t.WaitForExit();  // a second wait returns at once
    EXPECT_EQ(t.GetLastError(), 0);
}

TEST(Thread, StartWithoutEntryFails) {
    Thread t;
    EXPECT_FALSE(t.Start(nullptr, nullptr));
    EXPECT_NE(t.GetLastError(), 0);
    EXPECT_FALSE(t.IsRunning());
    t.WaitForExit();
}

TEST(Thread, OneThreadAtATimeAndDestructionWaitsForTheEnd) {
    struct Shared {
        std::atomic<bool> entered{false};
        std::atomic<bool> finished{false};
    } shared;
    auto untilStopped = [](Thread* self) -> int32_t {
        auto* s = static_cast<Shared*>(self->GetUserData());
        s->entered = true;
        while (!self->IsStopRequested()) Thread::Sleep(1);
        s->finished = true;
        return 0;
    };
    {
        Thread t;
        ASSERT_TRUE(t.Start(untilStopped, &shared));
        while (!shared.entered) Thread::Sleep(1);
        // A second start while the first thread runs would share its flags: refused.
        EXPECT_FALSE(t.Start(untilStopped, &shared));
        EXPECT_NE(t.GetLastError(), 0);
        EXPECT_TRUE(t.IsRunning());
    }  // destroyed while running: asked to stop and waited for
    EXPECT_TRUE(shared.finished);

    // Once the first thread has ended (never waited for), the object starts another.
    Thread t;
    auto quick = [](Thread*) -> int32_t { return 7; };
    ASSERT_TRUE(t.Start(quick, nullptr));
    while (t.IsRunning()) Thread::Sleep(1);
    EXPECT_TRUE(t.Start(quick, nullptr));
    t.WaitForExit();
    EXPECT_FALSE(t.IsRunning());
}

TEST(Mutex, GuardsSharedCounterAcrossThreads) {
    struct Shared {
        Mutex lock{"OggMutex"};
        int64_t counter = 0;
    } shared;
    EXPECT_STREQ(shared.lock.GetName(), "OggMutex");
    auto entry = [](Thread* self) -> int32_t {
        auto* s = static_cast<Shared*>(self->GetUserData());
        for (int i = 0; i < 20000; ++i) {
            EXPECT_TRUE(s->lock.Lock());
            s->counter = s->counter + 1;
            s->lock.Unlock();
        }
        return 0;
    };
    Thread threads[4];
    for (Thread& t : threads) ASSERT_TRUE(t.Start(entry, &shared));
    for (Thread& t : threads) t.WaitForExit();
    EXPECT_EQ(shared.counter, 4 * 20000);
}
