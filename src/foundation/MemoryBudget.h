// The memory budget of script-made data: buffers, grids, strings and arrays together may hold
// at most this many bytes. A request past it is refused (the caller reports the error of the
// call that asked) instead of running the process out of memory.
//
// The blocks are charged through the memory manager's budgeted calls (MEM_ALLOC_BUDGETED and
// friends), which mark the block so that freeing it gives its bytes back; nothing else needs
// to remember what was charged. Taking and giving are single relaxed atomic additions: no lock
// and no system call.
#pragma once

#include <cstdint>

// The budget in bytes; 0 means no budget (every request fits).
void MemoryBudget_SetLimit(int64_t bytes);
int64_t MemoryBudget_Limit();
// The default: half of the machine's memory, or half of the process's address-space limit
// when that is lower.
int64_t MemoryBudget_DefaultLimit();
// Bytes now charged.
int64_t MemoryBudget_Used();

// True when bytes more would still fit (nothing is charged).
bool MemoryBudget_Fits(int64_t bytes);
// Charges bytes; false, with nothing charged, when they would not fit.
bool MemoryBudget_Take(int64_t bytes);
// Gives back bytes taken before.
void MemoryBudget_Give(int64_t bytes);
// Charges bytes already spent, past the limit if need be (the next request that would not fit
// is then refused): for structures that count their memory after they have grown.
void MemoryBudget_Charge(int64_t bytes);
