#include "host/Host_Memory.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Blocks from this size on come straight from the system, untouched and already zero.
constexpr size_t kMmapThreshold = size_t{16} << 20;

}  // namespace

void Host_TuneAllocator() {
    // Fixed values also stop glibc's own adjustment of the two thresholds.
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(kMmapThreshold));
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

void* Host_AllocateLarge(size_t bytes, bool zero) {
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
