/*
 * Checks the host layer's clock, sleeping, threads and mutex against real time and real threads.
 * The clock counts nanoseconds, and the sleep test measures with it. A thread gets a function and
 * a pointer to data on the test's stack, so each test waits for its threads before that data goes
 * away.
 */
#include "host/Host_Clock.h"
#include "host/Host_Thread.h"

#include <gtest/gtest.h>

#include <atomic>

TEST(HostClock, MonotonicNanosecondCounter) {
    EXPECT_EQ(Host_ClockFrequency(), 1000000000);
    int64_t a = Host_ClockCounter();
    int64_t b = Host_ClockCounter();
    EXPECT_GE(b, a);
    EXPECT_GT(a, 0);
}

TEST(HostClock, SleepLastsAtLeastTheTimeAsked) {
    int64_t before = Host_ClockCounter();
    Host_SleepMilliseconds(20);
    EXPECT_GE(Host_ClockCounter() - before, 20 * 1000000LL);
    before = Host_ClockCounter();
    Host_SleepMilliseconds(1500);  // more than a second: the seconds field must carry
    EXPECT_GE(Host_ClockCounter() - before, 1500 * 1000000LL);
    // Zero and negative times only have to return.
    Host_SleepMilliseconds(0);
    Host_SleepMilliseconds(-10);
}

TEST(HostThread, StartJoinAndDetach) {
    std::atomic<int> ran{0};
    Host_Thread* t = nullptr;
    ASSERT_EQ(Host_ThreadStart(&t, [](void* p) { static_cast<std::atomic<int>*>(p)->fetch_add(1); }, &ran), 0);
    ASSERT_NE(t, nullptr);
    // The join makes the read below certain to see the thread's addition.
    Host_ThreadJoin(t);
    EXPECT_EQ(ran.load(), 1);

    // A detached thread runs to its end on its own; dropping the handle early is safe.
    std::atomic<bool> done{false};
    // The thread writes to a local variable, so the loop below must not end before it has done so.
    ASSERT_EQ(Host_ThreadStart(&t, [](void* p) {
                  Host_ThreadSleep(5);
                  static_cast<std::atomic<bool>*>(p)->store(true);
              }, &done),
              0);
    Host_ThreadDetach(t);
    while (!done.load()) Host_ThreadSleep(1);
    Host_ThreadJoin(nullptr);
    Host_ThreadDetach(nullptr);
}

TEST(HostThread, MutexExcludes) {
    struct Shared {
        Host_Mutex* m = Host_MutexCreate();
        long counter = 0;
    } shared;
    auto work = [](void* p) {
        auto* s = static_cast<Shared*>(p);
        for (int i = 0; i < 10000; ++i) {
            Host_MutexLock(s->m);
            // Reading and writing back are separate steps; without the lock, additions would be
            // lost and the total could fall short of 3 * 10000.
            s->counter = s->counter + 1;
            Host_MutexUnlock(s->m);
        }
    };
    Host_Thread* threads[3];
    for (auto*& t : threads) ASSERT_EQ(Host_ThreadStart(&t, work, &shared), 0);
    for (auto* t : threads) Host_ThreadJoin(t);
    EXPECT_EQ(shared.counter, 30000);
    Host_MutexDestroy(shared.m);
    Host_MutexDestroy(nullptr);
}
