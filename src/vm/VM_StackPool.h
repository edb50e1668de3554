// Value-stack blocks kept for reuse: most code runs (an event, a callback) need a block of the
// same size, and taking it from the tracked memory manager and giving it back on every run
// would cost more than running a small event. Each thread keeps a few freed blocks of up to
// VM_STACK_POOLED_BYTES; larger ones, and more than the pool holds, go back to the manager.
#pragma once

#include <cstdint>

constexpr int32_t VM_STACK_POOLED_BYTES = 64 * 1024;
constexpr int32_t VM_STACK_POOL_BLOCKS = 8;

// Plain data, so that the inline paths below reach it without a thread-local wrapper call; the
// blocks left in it are freed when the thread ends.
struct VMStackPool {
    uint8_t* blocks[VM_STACK_POOL_BLOCKS];
    int32_t sizes[VM_STACK_POOL_BLOCKS];
    int32_t count;
};
extern thread_local constinit VMStackPool t_VMStackPool;

// A block of size bytes, its contents not cleared.
uint8_t* VM_TakeStackSlow(int32_t size);
inline uint8_t* VM_TakeStack(int32_t size) {
    // The block given back last is the one a run of the same kind takes next.
    VMStackPool& pool = t_VMStackPool;
    if (pool.count > 0 && pool.sizes[pool.count - 1] == size) return pool.blocks[--pool.count];
    return VM_TakeStackSlow(size);
}
// Gives back a block of size bytes that VM_TakeStack (or the memory manager) made.
void VM_GiveStackSlow(uint8_t* block, int32_t size);
inline void VM_GiveStack(uint8_t* block, int32_t size) {
    VMStackPool& pool = t_VMStackPool;
    if (block != nullptr && size <= VM_STACK_POOLED_BYTES && pool.count < VM_STACK_POOL_BLOCKS) {
        pool.blocks[pool.count] = block;
        pool.sizes[pool.count] = size;
        ++pool.count;
        return;
    }
    VM_GiveStackSlow(block, size);
}
