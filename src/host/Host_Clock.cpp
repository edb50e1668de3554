/*
 * Reads the monotonic clock in nanoseconds and sleeps on it; the millisecond wait is turned into
 * microseconds, so both waits share one deadline loop.
 */
#include "host/Host_Clock.h"

#include <cerrno>
#include <ctime>

namespace {
constexpr int64_t kNanosPerSecond = 1000000000;
}

int64_t Host_ClockFrequency() { return kNanosPerSecond; }

int64_t Host_ClockCounter() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * kNanosPerSecond + ts.tv_nsec;
}

void Host_SleepMilliseconds(int64_t ms) {
    if (ms <= 0) return;
    Host_SleepMicroseconds(ms * 1000);
}

void Host_SleepMicroseconds(int64_t us) {
    if (us <= 0) return;
    // An absolute deadline, so a wait interrupted by a signal resumes for the rest only.
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += static_cast<time_t>(us / 1000000);
    // For 1,500,000 microseconds one second goes to tv_sec and 500,000,000 to tv_nsec; the sum may
    // pass a full second, which clock_nanosleep rejects, so it is carried.
    deadline.tv_nsec += static_cast<long>((us % 1000000) * 1000);
    if (deadline.tv_nsec >= kNanosPerSecond) {
        deadline.tv_nsec -= kNanosPerSecond;
        deadline.tv_sec += 1;
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}
