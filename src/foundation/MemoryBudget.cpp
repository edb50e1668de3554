/*
 * Counts charged bytes against a limit with two atomics and no lock. The limit is worked out on
 * first use unless MemoryBudget_SetLimit came earlier. MemoryBudget_Take both checks and charges,
 * while MemoryBudget_Fits only looks, so its answer may be out of date once another thread
 * charges.
 */
#include "foundation/MemoryBudget.h"

#include "host/Host_System.h"

#include <atomic>

namespace {

std::atomic<int64_t> s_used{0};
// INT64_MAX stands for "no budget"; the first use computes the default.
constexpr int64_t kUnset = -1;
std::atomic<int64_t> s_limit{kUnset};

int64_t Limit() {
    int64_t limit = s_limit.load(std::memory_order_relaxed);
    if (limit == kUnset) {
        limit = MemoryBudget_DefaultLimit();
        int64_t expected = kUnset;
        // A limit stored by another thread meanwhile wins; the failed exchange leaves it in
        // expected.
        if (!s_limit.compare_exchange_strong(expected, limit, std::memory_order_relaxed)) limit = expected;
    }
    return limit;
}

}  // namespace

int64_t MemoryBudget_DefaultLimit() {
    int64_t machine = Host_System_PhysicalMemory();
    const int64_t cap = Host_System_AddressSpaceLimit();
    if (cap > 0 && (machine == 0 || cap < machine)) machine = cap;
    // Without a figure, fall back to 1 GiB: small enough for any machine that runs games.
    if (machine <= 0) return int64_t(1) << 30;
    return machine / 2;
}

void MemoryBudget_SetLimit(int64_t bytes) {
    s_limit.store(bytes <= 0 ? INT64_MAX : bytes, std::memory_order_relaxed);
}

int64_t MemoryBudget_Limit() {
    int64_t limit = Limit();
    return limit == INT64_MAX ? 0 : limit;
}

int64_t MemoryBudget_Used() { return s_used.load(std::memory_order_relaxed); }

bool MemoryBudget_Fits(int64_t bytes) {
    if (bytes <= 0) return true;
    int64_t limit = Limit();
    int64_t used = s_used.load(std::memory_order_relaxed);
    // Subtracting avoids the overflow that used + bytes could reach with an INT64_MAX limit. After
    // MemoryBudget_Charge has gone past the limit the difference is negative and refuses any
    // positive request.
    return bytes <= limit - used;
}

bool MemoryBudget_Take(int64_t bytes) {
    if (bytes <= 0) return true;
    int64_t limit = Limit();
    // Adding before checking keeps two threads from both claiming the same last bytes; a refused
    // request shows in the count until it is taken back.
    int64_t before = s_used.fetch_add(bytes, std::memory_order_relaxed);
    if (bytes > limit - before) {
        s_used.fetch_sub(bytes, std::memory_order_relaxed);
        return false;
    }
    return true;
}

void MemoryBudget_Charge(int64_t bytes) {
    if (bytes > 0) s_used.fetch_add(bytes, std::memory_order_relaxed);
}

void MemoryBudget_Give(int64_t bytes) {
    if (bytes > 0) s_used.fetch_sub(bytes, std::memory_order_relaxed);
}
