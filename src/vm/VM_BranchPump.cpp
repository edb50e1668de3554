#include "vm/VM_BranchPump.h"

#include <atomic>

#include "foundation/Message_Pump.h"
#include "foundation/Timing.h"
#include "host/Host_Signals.h"

namespace {
int64_t s_lastPump = INT64_MIN;  // Timing_Time of the branches' last pump
}  // namespace

void VM_BranchPump() {
    // The count starts again before the look at the signal: a signal after the look leaves the
    // count at 0, one before it is seen here, and every branch pumps while it waits.
    g_HostStopCountdown = HOST_STOP_COUNTDOWN_START;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (g_HostStopPending != 0) g_HostStopCountdown = 0;
    if (g_HostStopPending == 0) {
        const int64_t now = Timing_Time();
        if (s_lastPump != INT64_MIN && now >= s_lastPump && now - s_lastPump < VM_BRANCH_PUMP_INTERVAL_US) return;
        s_lastPump = now;
    }
    ProcessMessages();
}
