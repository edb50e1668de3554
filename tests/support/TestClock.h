// The runner's clock in a test's hand (the seam g_TimingTestClock of foundation/Timing.h): while
// a CTestClock lives, the runner's time stands still but for the test's Advance and the runner's
// own sleeps, which move it on by what they ask instead of waiting. Time-outs, idle periods and
// frame times then follow the frames the test runs, however loaded the machine.
#pragma once

#include "foundation/Timing.h"

#include <atomic>
#include <cstdint>

namespace runner_test {

class CTestClock {
public:
    explicit CTestClock(int64_t startUs = 1000000) : m_saved(g_TimingTestClock) {
        Value().store(startUs);
        g_TimingTestClock = {&Read, &Move};
    }
    ~CTestClock() { g_TimingTestClock = m_saved; }
    CTestClock(const CTestClock&) = delete;
    CTestClock& operator=(const CTestClock&) = delete;

    void Advance(int64_t us) { Move(us); }
    int64_t Now() const { return Read(); }

private:
    static std::atomic<int64_t>& Value() {
        static std::atomic<int64_t> value{0};
        return value;
    }
    static int64_t Read() { return Value().load(); }
    static void Move(int64_t us) {
        if (us > 0) Value().fetch_add(us);
    }
    TimingTestClock m_saved;
};

}  // namespace runner_test
