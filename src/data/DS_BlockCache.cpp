#include "data/DS_BlockCache.h"

#include "foundation/MemoryManager.h"

#include <cstddef>
#include <cstring>
#include <mutex>

namespace {

// At most this many bytes are kept, no single block above a quarter of it, in at most kClasses
// sizes (the structures grow by doubling, so few sizes recur).
constexpr int64_t kCacheBytes = int64_t{16} << 20;
constexpr int32_t kMaxBlockBytes = static_cast<int32_t>(kCacheBytes / 4);
constexpr int kClasses = 32;

struct FreeBlock {
    FreeBlock* next;
};

struct SizeClass {
    int32_t bytes = 0;  // 0: unused
    FreeBlock* head = nullptr;
};

struct Cache {
    std::mutex lock;
    SizeClass classes[kClasses];
    int64_t bytes = 0;
};

Cache& TheCache() {
    static Cache* cache = new Cache;  // kept to the end of the process, as the blocks are
    return *cache;
}

// A block of bytes taken off the head of its class, or null.
template <size_t N>
void* PopBlock(SizeClass (&classes)[N], int32_t bytes) {
    for (SizeClass& s : classes) {
        if (s.bytes == bytes && s.head != nullptr) {
            FreeBlock* f = s.head;
            s.head = f->next;
            return f;
        }
    }
    return nullptr;
}

// Puts a block of bytes at the head of its class, or of the first class holding nothing; false
// when every class holds blocks of other sizes.
template <size_t N>
bool PushBlock(SizeClass (&classes)[N], void* block, int32_t bytes) {
    SizeClass* slot = nullptr;
    for (SizeClass& s : classes) {
        if (s.bytes == bytes) {
            slot = &s;
            break;
        }
        if (slot == nullptr && s.head == nullptr) slot = &s;
    }
    if (slot == nullptr) return false;
    slot->bytes = bytes;
    auto* f = static_cast<FreeBlock*>(block);
    f->next = slot->head;
    slot->head = f;
    return true;
}

// Each thread keeps a few blocks of its own in front of the shared cache, up to kLocalBytes in
// all and none above kLocalMaxBlock, so that making and emptying small maps in turn takes no lock.
// The blocks go to the shared cache when the thread ends. Plain data, never destroyed: a block
// given after the thread's end (by a destructor run later) goes straight to the shared cache.
constexpr int64_t kLocalBytes = int64_t{1} << 20;
constexpr int32_t kLocalMaxBlock = static_cast<int32_t>(kLocalBytes / 4);
constexpr int kLocalClasses = 16;

struct LocalCache {
    SizeClass classes[kLocalClasses];
    int64_t bytes = 0;
    bool flushing = false;  // set once the blocks are handed on, or are being, at the thread's end
    bool watched = false;   // the end of the thread has been asked to hand the blocks on
};
thread_local LocalCache t_local;

void GiveShared(void* block, int32_t bytes);

struct LocalFlush {
    ~LocalFlush() {
        t_local.flushing = true;
        for (SizeClass& s : t_local.classes) {
            while (s.head != nullptr) {
                FreeBlock* f = s.head;
                s.head = f->next;
                GiveShared(f, s.bytes);
            }
        }
        t_local.bytes = 0;
    }
};

void WatchThreadEnd() {
    static thread_local LocalFlush flush;
    (void)flush;
    t_local.watched = true;
}

void* TakeLocal(int32_t bytes) {
    void* block = PopBlock(t_local.classes, bytes);
    if (block != nullptr) t_local.bytes -= bytes;
    return block;
}

bool GiveLocal(void* block, int32_t bytes) {
    if (t_local.flushing || t_local.bytes + bytes > kLocalBytes) return false;
    if (!PushBlock(t_local.classes, block, bytes)) return false;
    if (!t_local.watched) WatchThreadEnd();
    t_local.bytes += bytes;
    return true;
}

}  // namespace

void* DsBlockCache_Take(int32_t bytes, bool zero) {
    if (bytes >= static_cast<int32_t>(sizeof(FreeBlock)) && bytes <= kMaxBlockBytes) {
        Cache& c = TheCache();
        void* block = bytes <= kLocalMaxBlock ? TakeLocal(bytes) : nullptr;
        if (block == nullptr) {
            std::lock_guard<std::mutex> g(c.lock);
            block = PopBlock(c.classes, bytes);
            if (block != nullptr) c.bytes -= bytes;
        }
        if (block != nullptr) {
            if (zero) std::memset(block, 0, static_cast<size_t>(bytes));
            return block;
        }
    }
    return MemoryManager::Alloc(bytes, __FILE__, __LINE__, zero);
}

void DsBlockCache_Give(void* block, int32_t bytes) {
    if (block == nullptr) return;
    if (bytes >= static_cast<int32_t>(sizeof(FreeBlock)) && bytes <= kLocalMaxBlock && GiveLocal(block, bytes)) return;
    GiveShared(block, bytes);
}

namespace {

void GiveShared(void* block, int32_t bytes) {
    if (bytes >= static_cast<int32_t>(sizeof(FreeBlock)) && bytes <= kMaxBlockBytes) {
        Cache& c = TheCache();
        std::lock_guard<std::mutex> g(c.lock);
        if (c.bytes + bytes <= kCacheBytes && PushBlock(c.classes, block, bytes)) {
            c.bytes += bytes;
            return;
        }
    }
    MemoryManager::Free(block);
}

}  // namespace

int64_t DsBlockCache_Bytes() {
    Cache& c = TheCache();
    std::lock_guard<std::mutex> g(c.lock);
    return c.bytes;
}
