#include "host/Host_Memory.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#if defined(__SANITIZE_ADDRESS__)
#define HOST_MEMORY_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HOST_MEMORY_ASAN 1
#endif
#endif
#if defined(HOST_MEMORY_ASAN)
// The address sanitizer's allocator serves every block: the C library's heap sees none of them.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

// Blocks from this size on come straight from the system, untouched and already zero.
constexpr size_t kMmapThreshold = size_t{16} << 20;

// The freed large blocks kept, oldest first. A request takes the smallest that holds it with at
// most a quarter of the request to spare, so that a small request does not pin a much larger
// block.
constexpr int kKeptBlocks = 8;
struct KeptBlock {
    void* block;
    size_t bytes;
};
struct Kept {
    std::mutex lock;
    KeptBlock blocks[kKeptBlocks];
    int count = 0;
    size_t bytes = 0;
};
Kept& TheKept() {
    static Kept* kept = new Kept;  // blocks may be freed by static destructors after main returns
    return *kept;
}

// Takes kept block i out; the lock is held.
KeptBlock TakeOut(Kept& k, int i) {
    const KeptBlock taken = k.blocks[i];
    k.bytes -= taken.bytes;
    for (; i + 1 < k.count; ++i) k.blocks[i] = k.blocks[i + 1];
    --k.count;
    return taken;
}

void* TakeKept(size_t bytes) {
    Kept& k = TheKept();
    std::lock_guard<std::mutex> g(k.lock);
    int best = -1;
    for (int i = 0; i < k.count; ++i) {
        const size_t have = k.blocks[i].bytes;
        if (have >= bytes && have - bytes <= bytes / 4 && (best < 0 || have < k.blocks[best].bytes)) best = i;
    }
    return best < 0 ? nullptr : TakeOut(k, best).block;
}

}  // namespace

void Host_TuneAllocator() {
    // Fixed values also stop glibc's own adjustment of the two thresholds.
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(kMmapThreshold));
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

void* Host_AllocateLarge(size_t bytes, bool zero) {
    if (void* block = TakeKept(bytes)) {
        // Its pages were advised when it was first made.
        if (zero) std::memset(block, 0, bytes);
        return block;
    }
    // A zeroed block below the threshold is zeroed here after the advice, not by calloc before it.
    const bool fresh = bytes >= kMmapThreshold;
    void* block = zero && fresh ? std::calloc(1, bytes) : std::malloc(bytes);
    if (block == nullptr) return nullptr;
    constexpr uintptr_t kHuge = uintptr_t{2} << 20;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(block) + kHuge - 1) & ~(kHuge - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(kHuge - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    if (zero && !fresh) std::memset(block, 0, bytes);
    return block;
}

void Host_FreeLarge(void* block, size_t bytes) {
    if (block == nullptr) return;
    if (bytes > kHostKeptLargeBytes) {
        std::free(block);
        return;
    }
    // The oldest blocks make room; they are freed outside the lock.
    void* evicted[kKeptBlocks];
    int evictedCount = 0;
    {
        Kept& k = TheKept();
        std::lock_guard<std::mutex> g(k.lock);
        while (k.count == kKeptBlocks || (k.count > 0 && k.bytes + bytes > kHostKeptLargeBytes))
            evicted[evictedCount++] = TakeOut(k, 0).block;
        k.blocks[k.count++] = KeptBlock{block, bytes};
        k.bytes += bytes;
    }
    for (int i = 0; i < evictedCount; ++i) std::free(evicted[i]);
}

size_t Host_KeptLargeBytes() {
    Kept& k = TheKept();
    std::lock_guard<std::mutex> g(k.lock);
    return k.bytes;
}

void Host_ReleaseKeptLarge() {
    void* released[kKeptBlocks];
    int count = 0;
    {
        Kept& k = TheKept();
        std::lock_guard<std::mutex> g(k.lock);
        while (k.count > 0) released[count++] = TakeOut(k, 0).block;
    }
    for (int i = 0; i < count; ++i) std::free(released[i]);
}

size_t Host_HeapBytesInUse() {
#if defined(HOST_MEMORY_ASAN)
    const size_t used = __sanitizer_get_current_allocated_bytes();
#else
    // The blocks handed out from the heap's arenas and those mapped on their own.
    const struct mallinfo2 info = mallinfo2();
    const size_t used = info.uordblks + info.hblkhd;
#endif
    const size_t kept = Host_KeptLargeBytes();
    return used > kept ? used - kept : 0;
}
