// Records of one size handed out from blocks of many and kept for reuse: a room start makes
// thousands of instances (and their variable lists) at once, and a record taken this way costs a
// few instructions instead of a trip through the allocator. Blocks are taken from the system as
// they are needed and live until the process ends; records handed out one after another lie in
// order. Under the address sanitizer every record has its own allocation, so that use after
// release is still caught. Main thread only.
#pragma once

#include <cstddef>
#include <new>

#include "host/Host_HeapPages.h"

#if defined(__SANITIZE_ADDRESS__)
#define KORVANE_RECORD_POOL 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORVANE_RECORD_POOL 0
#endif
#endif
#ifndef KORVANE_RECORD_POOL
#define KORVANE_RECORD_POOL 1
#endif

// kSize and kAlign are the record's; kPerBlock records make one block.
template <size_t kSize, size_t kAlign, size_t kPerBlock>
class CRecordPool {
public:
    static constexpr bool kPooled = KORVANE_RECORD_POOL != 0;

    // A record of size bytes: from the pool when size is the pool's record size.
    static void* Take(size_t size) {
        if (!kPooled || size != kSize) return ::operator new(size);
        if (s_free == nullptr) Refill();
        Free* r = s_free;
        s_free = r->next;
        return r;
    }
    // Gives back a record of Take (null is ignored).
    static void Give(void* record, size_t size) {
        if (record == nullptr) return;
        if (!kPooled || size != kSize) {
            ::operator delete(record);
            return;
        }
        auto* r = static_cast<Free*>(record);
        r->next = s_free;
        s_free = r;
    }

private:
    struct Free {
        Free* next;
    };
    static_assert(kSize >= sizeof(Free), "a record holds the free-list link");
    static constexpr size_t kAlignment = kAlign > alignof(Free) ? kAlign : alignof(Free);
    static constexpr size_t kStride = (kSize + kAlignment - 1) / kAlignment * kAlignment;

    static void Refill() {
        auto* block = static_cast<char*>(::operator new(kStride * kPerBlock));
        Host_HeapPagesAdvise();
        // Handed out from the start of the block.
        for (size_t k = kPerBlock; k-- > 0;) {
            auto* r = reinterpret_cast<Free*>(block + k * kStride);
            r->next = s_free;
            s_free = r;
        }
    }

    static inline Free* s_free = nullptr;
};
