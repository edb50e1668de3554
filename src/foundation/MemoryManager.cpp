#include "foundation/MemoryManager.h"

#include "foundation/Console.h"
#include "host/Host_MessageBox.h"
#include "runner/Runner_Globals.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_set>

namespace {

constexpr uint32_t kMagic1 = 0xDEADC0DE;
constexpr uint32_t kMagic2 = 0xBAADB00B;
constexpr size_t kHeader = 16;

struct BlockHeader {
    int32_t size;
    uint32_t magic1;
    uint32_t magic2;
    uint32_t reserved;
};
static_assert(sizeof(BlockHeader) == kHeader);

std::atomic<int64_t> s_bytesInUse{0};
std::atomic<int64_t> s_bytesA{0};
std::atomic<int64_t> s_bytesB{0};
std::atomic<int64_t> s_blocks{0};

// Which user pointers are ours. Sharded so threads rarely meet on one lock. The sets are
// leaked on purpose: blocks may be freed by static destructors after main returns.
constexpr size_t kShards = 64;
struct Shard {
    std::mutex lock;
    std::unordered_set<const void*> live;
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
    s.live.insert(p);
}
bool Untrack(const void* p) {
    Shard& s = ShardFor(p);
    std::lock_guard<std::mutex> g(s.lock);
    return s.live.erase(p) != 0;
}

void Count(int64_t bytes, int64_t blocks) {
    s_bytesInUse.fetch_add(bytes, std::memory_order_relaxed);
    s_bytesA.fetch_add(bytes, std::memory_order_relaxed);
    s_bytesB.fetch_add(bytes, std::memory_order_relaxed);
    s_blocks.fetch_add(blocks, std::memory_order_relaxed);
}

void* NewBlock(size_t size, bool zero) {
    size_t total = size + kHeader;
    void* raw = zero ? std::calloc(1, total) : std::malloc(total);
    if (raw == nullptr) MemoryManager::OutOfMemory(static_cast<int64_t>(size));
    auto* h = static_cast<BlockHeader*>(raw);
    h->size = static_cast<int32_t>(size);
    h->magic1 = kMagic1;
    h->magic2 = kMagic2;
    h->reserved = 0;
    void* user = static_cast<char*>(raw) + kHeader;
    Track(user);
    Count(static_cast<int64_t>(size), 1);
    return user;
}

BlockHeader* HeaderOf(void* p) {
    return reinterpret_cast<BlockHeader*>(static_cast<char*>(p) - kHeader);
}

void NewHandler() {
    // The size of the failed request is not known here.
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
        h->magic1 = 0;
        h->magic2 = 0;
        std::free(h);
    } else {
        std::free(p);
    }
}

void* MemoryManager::ReAlloc(void* p, uint32_t size, const char* file, int32_t line) {
    if (p == nullptr) {
        if (size == 0) return nullptr;
        if (size > 0x7FFFFFFFu) OutOfMemory(size);
        return NewBlock(size, true);
    }
    if (!IsAllocated(p)) {
        std::fprintf(stderr, "MemoryManager::ReAlloc: %s:%d passed a block it does not own\n",
                     file ? file : "?", line);
        std::abort();
    }
    uint32_t old = static_cast<uint32_t>(HeaderOf(p)->size);
    if (old >= size) return p;
    if (size > 0x7FFFFFFFu) OutOfMemory(size);
    void* fresh = NewBlock(size, true);
    std::memcpy(fresh, p, old);
    Free(p);
    return fresh;
}

bool MemoryManager::IsAllocated(const void* p) {
    if (p == nullptr) return false;
    Shard& s = ShardFor(p);
    std::lock_guard<std::mutex> g(s.lock);
    return s.live.count(p) != 0;
}

void MemoryManager::PrintTotalUsed() {
    int32_t used = static_cast<int32_t>(s_bytesInUse.load());
    g_pRunnerLog->Output("Total memory used = %d(0x%08lx) bytes\n", used,
                         static_cast<unsigned long>(static_cast<uint32_t>(used)));
}

void MemoryManager::OutOfMemory(int64_t requested) {
    if (!g_bHeadless) Host_ShowMessageBox("Fatal Memory Error", "Out of Memory!", true);
    std::printf("Out of Memory allocating %lld bytes\n", static_cast<long long>(requested));
    std::fflush(stdout);
    std::_Exit(-1);
}

int64_t MemoryManager::BytesInUse() { return s_bytesInUse.load(); }
int64_t MemoryManager::BytesTotalA() { return s_bytesA.load(); }
int64_t MemoryManager::BytesTotalB() { return s_bytesB.load(); }
int64_t MemoryManager::BlockCount() { return s_blocks.load(); }
