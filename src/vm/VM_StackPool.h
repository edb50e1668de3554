// Value-stack blocks kept for reuse: most code runs (an event, a callback) need a block of the
// same size, and taking it from the tracked memory manager and giving it back on every run
// would cost more than running a small event. Each thread keeps a few freed blocks of up to
// VM_STACK_POOLED_BYTES; larger ones, and more than the pool holds, go back to the manager.
#pragma once

#include <cstdint>

constexpr int32_t VM_STACK_POOLED_BYTES = 64 * 1024;

// A block of size bytes, its contents not cleared.
uint8_t* VM_TakeStack(int32_t size);
// Gives back a block of size bytes that VM_TakeStack (or the memory manager) made.
void VM_GiveStack(uint8_t* block, int32_t size);
