// Memory that data structures grow by (the node blocks and tables of maps) and give back when
// they are emptied or destroyed, kept for the next structure that asks for a block of the same
// size. A game that makes and destroys structures in a loop then reuses memory that is mapped
// and warm instead of having fresh pages faulted in and cleared every time. A bounded amount is
// kept; past it, and for blocks too large to be worth keeping, blocks go straight back to the
// memory manager. Safe to call from any thread; each thread keeps a few small blocks of its own
// in front of the shared ones, handed on to them when the thread ends.
#pragma once

#include <cstdint>

// A block of bytes from the cache or the memory manager, all zero when zero is set.
void* DsBlockCache_Take(int32_t bytes, bool zero);

// Gives back a block taken with the same size; null is ignored.
void DsBlockCache_Give(void* block, int32_t bytes);

// Bytes the cache holds in the blocks shared by every thread.
int64_t DsBlockCache_Bytes();
