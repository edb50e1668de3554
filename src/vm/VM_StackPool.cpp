#include "vm/VM_StackPool.h"

#include "foundation/MemoryManager.h"

// Enough for runs nested a few deep through built-ins (an event that creates an instance whose
// create event runs, and so on).
constinit thread_local VMStackPool t_VMStackPool = {};

namespace {
// Frees the thread's pooled blocks when it ends; armed by the first block a thread takes (every
// pooled block was taken first).
struct PoolRelease {
    bool armed = false;
    ~PoolRelease() {
        VMStackPool& pool = t_VMStackPool;
        while (pool.count > 0) MEM_FREE(pool.blocks[--pool.count]);
    }
};
thread_local PoolRelease t_release;
}  // namespace

uint8_t* VM_TakeStackSlow(int32_t size) {
    t_release.armed = true;
    VMStackPool& pool = t_VMStackPool;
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

void VM_GiveStackSlow(uint8_t* block, int32_t size) {
    if (block == nullptr) return;
    VMStackPool& pool = t_VMStackPool;
    if (size > VM_STACK_POOLED_BYTES || pool.count == VM_STACK_POOL_BLOCKS) {
        MEM_FREE(block);
        return;
    }
    pool.blocks[pool.count] = block;
    pool.sizes[pool.count] = size;
    ++pool.count;
}
