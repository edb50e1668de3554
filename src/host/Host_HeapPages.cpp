#include "host/Host_HeapPages.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace {

constexpr uintptr_t kPage = 4096;
constexpr uintptr_t kHugePage = uintptr_t{2} << 20;
// Each growth of the heap takes this much beyond the request: room for the blocks of several
// thousand instances, written only once they are handed out, so that the advice comes first.
constexpr int kGrowthPad = 32 << 20;

bool s_watching = false;
uintptr_t s_heapStart = 0;  // the heap's end when watching began
uintptr_t s_seenEnd = 0;    // the heap's end at the last advice

uintptr_t HeapEnd() { return reinterpret_cast<uintptr_t>(sbrk(0)); }

}  // namespace

void Host_HeapPagesBegin() {
    const uintptr_t end = HeapEnd();
    if (end == static_cast<uintptr_t>(-1)) return;
    mallopt(M_TOP_PAD, kGrowthPad);
    s_heapStart = s_seenEnd = end;
    s_watching = true;
}

void Host_HeapPagesAdvise() {
    if (!s_watching) return;
    const uintptr_t end = HeapEnd();
    if (end == s_seenEnd) return;
    if (end > s_seenEnd) {
        // From the huge page that holds the old end: blocks written there already keep their
        // small pages, and the rest of it may still take a huge one.
        uintptr_t begin = s_seenEnd & ~(kHugePage - 1);
        if (begin < s_heapStart) begin = (s_heapStart + kPage - 1) & ~(kPage - 1);
        if (begin >= end) return;
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    }
    // A heap trimmed since is watched from its new end.
    s_seenEnd = end;
}

void Host_HeapPagesReserve(size_t bytes) {
    if (!s_watching) return;
    // The top block's size: the room left before the heap must grow.
    if (mallinfo2().keepcost < bytes) {
        // Blocks of that size until one grows the heap (with the pad beyond it): free blocks
        // inside the heap may serve the first ones. Freed at once, the room stays at the top, as
        // the trim threshold lies above the pad.
        constexpr int kMostBlocks = 8;
        void* blocks[kMostBlocks];
        int taken = 0;
        const uintptr_t end = HeapEnd();
        while (taken < kMostBlocks && HeapEnd() == end) {
            blocks[taken] = malloc(bytes);
            if (blocks[taken] == nullptr) break;
            ++taken;
        }
        Host_HeapPagesAdvise();
        for (int i = 0; i < taken; ++i) free(blocks[i]);
        return;
    }
    Host_HeapPagesAdvise();
}
