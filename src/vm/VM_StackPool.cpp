#include "vm/VM_StackPool.h"

#include "foundation/MemoryManager.h"

namespace {

// Enough for runs nested a few deep through built-ins (an event that creates an instance whose
// create event runs, and so on).
constexpr int32_t kPooledBlocks = 8;

struct StackPool {
    uint8_t* blocks[kPooledBlocks] = {};
    int32_t sizes[kPooledBlocks] = {};
    int32_t count = 0;
    ~StackPool() {
        while (count > 0) MEM_FREE(blocks[--count]);
    }
};

thread_local StackPool t_pool;

}  // namespace

uint8_t* VM_TakeStack(int32_t size) {
    StackPool& pool = t_pool;
    for (int32_t i = pool.count - 1; i >= 0; --i) {
        if (pool.sizes[i] != size) continue;
        uint8_t* block = pool.blocks[i];
        --pool.count;
        pool.blocks[i] = pool.blocks[pool.count];
        pool.sizes[i] = pool.sizes[pool.count];
        return block;
    }
    return static_cast<uint8_t*>(MEM_ALLOC(size));
}

void VM_GiveStack(uint8_t* block, int32_t size) {
    if (block == nullptr) return;
    StackPool& pool = t_pool;
    if (size > VM_STACK_POOLED_BYTES || pool.count == kPooledBlocks) {
        MEM_FREE(block);
        return;
    }
    pool.blocks[pool.count] = block;
    pool.sizes[pool.count] = size;
    ++pool.count;
}
