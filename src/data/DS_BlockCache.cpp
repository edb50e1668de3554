#include "data/DS_BlockCache.h"

#include "foundation/MemoryManager.h"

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

}  // namespace

void* DsBlockCache_Take(int32_t bytes, bool zero) {
    if (bytes >= static_cast<int32_t>(sizeof(FreeBlock)) && bytes <= kMaxBlockBytes) {
        Cache& c = TheCache();
        void* block = nullptr;
        {
            std::lock_guard<std::mutex> g(c.lock);
            for (SizeClass& s : c.classes) {
                if (s.bytes == bytes && s.head != nullptr) {
                    block = s.head;
                    s.head = s.head->next;
                    c.bytes -= bytes;
                    break;
                }
            }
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
    if (bytes >= static_cast<int32_t>(sizeof(FreeBlock)) && bytes <= kMaxBlockBytes) {
        Cache& c = TheCache();
        std::lock_guard<std::mutex> g(c.lock);
        if (c.bytes + bytes <= kCacheBytes) {
            SizeClass* slot = nullptr;
            for (SizeClass& s : c.classes) {
                if (s.bytes == bytes) {
                    slot = &s;
                    break;
                }
                if (slot == nullptr && s.head == nullptr) slot = &s;
            }
            if (slot != nullptr) {
                slot->bytes = bytes;
                auto* f = static_cast<FreeBlock*>(block);
                f->next = slot->head;
                slot->head = f;
                c.bytes += bytes;
                return;
            }
        }
    }
    MemoryManager::Free(block);
}

int64_t DsBlockCache_Bytes() {
    Cache& c = TheCache();
    std::lock_guard<std::mutex> g(c.lock);
    return c.bytes;
}
