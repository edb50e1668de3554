#include "foundation/MemoryManager.h"

#include "foundation/Console.h"
#include "foundation/MemoryBudget.h"
#include "host/Host_Files.h"
#include "host/Host_Memory.h"
#include "host/Host_MessageBox.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace {

constexpr uint32_t kMagic1 = 0xDEADC0DE;
constexpr uint32_t kMagic2 = 0xBAADB00B;
constexpr size_t kHeader = 16;
// Reserved-word value of a block charged to the memory budget.
constexpr uint32_t kBudgeted = 1;

struct BlockHeader {
    int32_t size;
    uint32_t magic1;
    uint32_t magic2;
    uint32_t reserved;
};
static_assert(sizeof(BlockHeader) == kHeader);

// The two totals of the statistics move with the bytes in use, so they are read from it: every
// block made and freed then pays for two atomic additions, not four.
std::atomic<int64_t> s_bytesInUse{0};
std::atomic<int64_t> s_blocks{0};

// A set of block addresses kept in one array with linear probing: adding and removing a
// block allocate nothing (a node per block would double the allocations the manager makes).
// Null is never a block, so it marks an empty slot; removal shifts the run behind the hole
// back, so lookups never meet stale marks.
class AddressSet {
public:
    void Insert(const void* p) {
        if ((m_count + 1) * 4 > m_capacity * 3) Grow();
        const uintptr_t v = reinterpret_cast<uintptr_t>(p);
        for (size_t i = Home(v);; i = (i + 1) & (m_capacity - 1)) {
            if (m_slots[i] == v) return;
            if (m_slots[i] == 0) {
                m_slots[i] = v;
                ++m_count;
                return;
            }
        }
    }
    bool Contains(const void* p) const { return Find(reinterpret_cast<uintptr_t>(p)) != kNone; }
    bool Erase(const void* p) {
        size_t hole = Find(reinterpret_cast<uintptr_t>(p));
        if (hole == kNone) return false;
        const size_t mask = m_capacity - 1;
        m_slots[hole] = 0;
        --m_count;
        for (size_t j = (hole + 1) & mask; m_slots[j] != 0; j = (j + 1) & mask) {
            // An entry may move back into the hole unless its home lies cyclically in (hole, j].
            const size_t home = Home(m_slots[j]);
            const bool stays = hole <= j ? (home > hole && home <= j) : (home > hole || home <= j);
            if (stays) continue;
            m_slots[hole] = m_slots[j];
            m_slots[j] = 0;
            hole = j;
        }
        return true;
    }

private:
    static constexpr size_t kNone = ~static_cast<size_t>(0);
    size_t Home(uintptr_t v) const {
        // Blocks are 16-byte aligned; the multiplier spreads the remaining bits to the top.
        return static_cast<size_t>(((v >> 4) * 0x9E3779B97F4A7C15ull) >> m_shift);
    }
    size_t Find(uintptr_t v) const {
        if (m_capacity == 0 || v == 0) return kNone;
        for (size_t i = Home(v);; i = (i + 1) & (m_capacity - 1)) {
            if (m_slots[i] == v) return i;
            if (m_slots[i] == 0) return kNone;
        }
    }
    void Grow() {
        const size_t capacity = m_capacity == 0 ? 256 : m_capacity * 2;
        auto* slots = static_cast<uintptr_t*>(std::calloc(capacity, sizeof(uintptr_t)));
        if (slots == nullptr) MemoryManager::OutOfMemory(static_cast<int64_t>(capacity * sizeof(uintptr_t)));
        uintptr_t* old = m_slots;
        const size_t oldCapacity = m_capacity;
        m_slots = slots;
        m_capacity = capacity;
        m_shift = 64;
        for (size_t c = capacity; c > 1; c >>= 1) --m_shift;
        m_count = 0;
        for (size_t i = 0; i < oldCapacity; ++i)
            if (old[i] != 0) Insert(reinterpret_cast<const void*>(old[i]));
        std::free(old);
    }

    uintptr_t* m_slots = nullptr;
    size_t m_capacity = 0;  // a power of two
    size_t m_count = 0;
    int m_shift = 64;
};

// Which user pointers are ours. Sharded so threads rarely meet on one lock. The sets are
// leaked on purpose: blocks may be freed by static destructors after main returns.
constexpr size_t kShards = 64;
struct Shard {
    std::mutex lock;
    AddressSet live;
};
Shard* Shards() {
    static Shard* shards = new Shard[kShards];
    return shards;
}
Shard& ShardFor(const void* p) {
    uintptr_t v = reinterpret_cast<uintptr_t>(p);
    return Shards()[(v >> 4 ^ v >> 12) & (kShards - 1)];
}
void Track(const void* p) {
    Shard& s = ShardFor(p);
    std::lock_guard<std::mutex> g(s.lock);
    s.live.Insert(p);
}
bool Untrack(const void* p) {
    Shard& s = ShardFor(p);
    std::lock_guard<std::mutex> g(s.lock);
    return s.live.Erase(p);
}

void Count(int64_t bytes, int64_t blocks) {
    s_bytesInUse.fetch_add(bytes, std::memory_order_relaxed);
    s_blocks.fetch_add(blocks, std::memory_order_relaxed);
}

void* NewBlock(size_t size, bool zero, bool budgeted = false) {
    size_t total = size + kHeader;
    void* raw = total >= kHostLargeBlock ? Host_AllocateLarge(total, zero)
                : zero                       ? std::calloc(1, total)
                                             : std::malloc(total);
    if (raw == nullptr) MemoryManager::OutOfMemory(static_cast<int64_t>(size));
    auto* h = static_cast<BlockHeader*>(raw);
    h->size = static_cast<int32_t>(size);
    h->magic1 = kMagic1;
    h->magic2 = kMagic2;
    h->reserved = budgeted ? kBudgeted : 0;
    void* user = static_cast<char*>(raw) + kHeader;
    Track(user);
    Count(static_cast<int64_t>(size), 1);
    return user;
}

BlockHeader* HeaderOf(void* p) {
    return reinterpret_cast<BlockHeader*>(static_cast<char*>(p) - kHeader);
}

// ReAlloc of either form. A refusable (budgeted) request charges the new block or answers null
// with the old block untouched. The plain form cannot take a refusal: a budgeted block grown
// through it stays budgeted while the budget holds it, and is simply not charged past it.
void* GrowBlock(void* p, uint32_t size, const char* file, int32_t line, bool refusable) {
    if (p != nullptr && !MemoryManager::IsAllocated(p)) {
        std::fprintf(stderr, "MemoryManager::ReAlloc: %s:%d passed a block it does not own\n",
                     file ? file : "?", line);
        std::abort();
    }
    uint32_t old = p != nullptr ? static_cast<uint32_t>(HeaderOf(p)->size) : 0;
    if (p != nullptr && old >= size) return p;
    if (size == 0) return nullptr;
    if (size > 0x7FFFFFFFu) MemoryManager::OutOfMemory(size);
    bool budgeted;
    if (refusable) {
        if (!MemoryBudget_Take(size)) return nullptr;
        budgeted = true;
    } else {
        budgeted = p != nullptr && HeaderOf(p)->reserved == kBudgeted && MemoryBudget_Take(size);
    }
    if (p == nullptr) return NewBlock(size, true, budgeted);
    // Only the part past the old bytes is cleared: the rest is written over by the copy.
    auto* fresh = static_cast<char*>(NewBlock(size, false, budgeted));
    std::memcpy(fresh, p, old);
    std::memset(fresh + old, 0, size - old);
    MemoryManager::Free(p);
    return fresh;
}

void NewHandler() {
    // The size of the failed request is not known here (outside the sanitizer build the
    // engine's own operator new, below, reports it instead).
    MemoryManager::OutOfMemory(0);
}

struct InstallHandler {
    InstallHandler() { std::set_new_handler(NewHandler); }
} s_installHandler;

}  // namespace

void* MemoryManager::Alloc(int32_t size, const char*, int32_t, bool zeroFill) {
    if (size == 0) return nullptr;
    if (size < 0) OutOfMemory(size);
    return NewBlock(static_cast<size_t>(size), zeroFill);
}

void MemoryManager::Free(void* p) {
    if (p == nullptr) return;
    if (Untrack(p)) {
        BlockHeader* h = HeaderOf(p);
        Count(-static_cast<int64_t>(h->size), -1);
        if (h->reserved == kBudgeted) MemoryBudget_Give(h->size);
        h->magic1 = 0;
        h->magic2 = 0;
        const size_t total = static_cast<size_t>(h->size) + kHeader;
        if (total >= kHostLargeBlock) Host_FreeLarge(h, total);
        else std::free(h);
    } else {
        std::free(p);
    }
}

void* MemoryManager::ReAlloc(void* p, uint32_t size, const char* file, int32_t line) {
    return GrowBlock(p, size, file, line, false);
}

void* MemoryManager::AllocBudgeted(int32_t size, const char*, int32_t, bool zeroFill) {
    if (size == 0) return nullptr;
    if (size < 0) OutOfMemory(size);
    if (!MemoryBudget_Take(size)) return nullptr;
    return NewBlock(static_cast<size_t>(size), zeroFill, true);
}

void* MemoryManager::ReAllocBudgeted(void* p, uint32_t size, const char* file, int32_t line) {
    return GrowBlock(p, size, file, line, true);
}

bool MemoryManager::IsAllocated(const void* p) {
    if (p == nullptr) return false;
    Shard& s = ShardFor(p);
    std::lock_guard<std::mutex> g(s.lock);
    return s.live.Contains(p);
}

void MemoryManager::PrintTotalUsed() {
    int32_t used = static_cast<int32_t>(s_bytesInUse.load());
    g_pRunnerLog->Output("Total memory used = %d(0x%08lx) bytes\n", used,
                         static_cast<unsigned long>(static_cast<uint32_t>(used)));
}

void MemoryManager::OutOfMemory(int64_t requested) {
    // Reporting may itself allocate; a failure while reporting ends the process at once.
    static std::atomic<bool> s_reporting{false};
    const long long bytes = static_cast<long long>(requested);
    if (s_reporting.exchange(true)) {
        std::fprintf(stderr, "Out of Memory allocating %lld bytes\n", bytes);
        std::_Exit(-1);
    }
    if (!g_bHeadless) Host_ShowMessageBox("Fatal Memory Error", "Out of Memory!", true);
    // The runner log writes the line to standard output (unless headless, which promises no
    // standard output) and to its -debugoutput file; a headless run gets it on standard error.
    if (g_bHeadless) std::fprintf(stderr, "Out of Memory allocating %lld bytes\n", bytes);
    g_pRunnerLog->Output("Out of Memory allocating %lld bytes\n", bytes);
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(-1);
}

int64_t MemoryManager::BytesInUse() { return s_bytesInUse.load(); }
int64_t MemoryManager::BytesTotalA() { return s_bytesInUse.load(); }
int64_t MemoryManager::BytesTotalB() { return s_bytesInUse.load(); }
int64_t MemoryManager::BlockCount() { return s_blocks.load(); }

namespace {
void* HostAllocate(size_t bytes) { return MEM_ALLOC(bytes); }
void HostRelease(void* block) { MemoryManager::Free(block); }
}  // namespace

const HostMemory& MemoryManager_HostMemory() {
    static const HostMemory kTracked = {HostAllocate, HostRelease};
    return kTracked;
}

// The engine's C++ allocations (containers, strings, objects made with new) fail through the
// same handler with the size they asked for; the standard handler cannot know it. The
// sanitizer and fuzz builds keep the sanitizer's own new and delete.
#if !defined(KORVANE_SANITIZE) && !defined(KORVANE_FUZZ)
void* operator new(std::size_t size) {
    void* p = std::malloc(size != 0 ? size : 1);
    if (p == nullptr)
        MemoryManager::OutOfMemory(size > static_cast<std::size_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(size));
    return p;
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void* operator new(std::size_t size, std::align_val_t align) {
    void* p = nullptr;
    const std::size_t a = static_cast<std::size_t>(align) < sizeof(void*) ? sizeof(void*) : static_cast<std::size_t>(align);
    if (posix_memalign(&p, a, size != 0 ? size : 1) != 0)
        MemoryManager::OutOfMemory(size > static_cast<std::size_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(size));
    return p;
}
void* operator new[](std::size_t size, std::align_val_t align) { return ::operator new(size, align); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
#endif
