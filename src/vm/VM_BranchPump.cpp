#include "vm/VM_BranchPump.h"

#include "foundation/Message_Pump.h"
#include "foundation/Timing.h"
#include "host/Host_Signals.h"

namespace {
int64_t s_lastPump = INT64_MIN;  // Timing_Time of the branches' last pump
}  // namespace

void VM_BranchPump() {
    if (g_HostStopPending == 0) {
        const int64_t now = Timing_Time();
        if (s_lastPump != INT64_MIN && now >= s_lastPump && now - s_lastPump < VM_BRANCH_PUMP_INTERVAL_US) return;
        s_lastPump = now;
    }
    ProcessMessages();
}
