// The branches' pump may skip a pump that comes less than a millisecond after the last one, but
// never while a stop signal waits: every such branch reaches the stop at once.
#include <gtest/gtest.h>

#include "foundation/Message_Pump.h"
#include "host/Host_Signals.h"
#include "vm/VM_BranchPump.h"

namespace {
int s_stops = 0;
void CountStop() { ++s_stops; }
}  // namespace

TEST(VMBranchPump, APendingStopIsPumpedOnEveryCall) {
    const MessagePumpHooks saved = g_MessagePumpHooks;
    g_MessagePumpHooks.stopRequested = CountStop;
    s_stops = 0;
    VM_BranchPump();  // the last pump is now, so the next ones come within the interval
    g_HostStopPending = 1;
    for (int i = 0; i < 3; ++i) VM_BranchPump();
    g_HostStopPending = 0;
    g_MessagePumpHooks = saved;
    EXPECT_EQ(s_stops, 3);
}

// The branches count g_HostStopCountdown down and pump at 0. A pump without a stop signal starts
// the count again; with one pending it leaves the count at 0, so that the next branch pumps too.
TEST(VMBranchPump, APumpSetsTheCountdownByTheStopSignal) {
    const MessagePumpHooks saved = g_MessagePumpHooks;
    const std::sig_atomic_t savedCount = g_HostStopCountdown;
    g_MessagePumpHooks.stopRequested = CountStop;
    g_HostStopCountdown = 0;
    VM_BranchPump();
    EXPECT_EQ(g_HostStopCountdown, HOST_STOP_COUNTDOWN_START);
    g_HostStopPending = 1;
    VM_BranchPump();
    EXPECT_EQ(g_HostStopCountdown, 0);
    g_HostStopPending = 0;
    VM_BranchPump();
    EXPECT_EQ(g_HostStopCountdown, HOST_STOP_COUNTDOWN_START);
    g_HostStopCountdown = savedCount;
    g_MessagePumpHooks = saved;
}
