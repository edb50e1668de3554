// The C heap's policy for memory a program frees.
#pragma once

// Keeps freed blocks of up to 16 MiB, and up to 64 MiB of free memory at the top of the heap,
// within the process for reuse instead of handing them back to the system at once: a game that
// makes and frees structures, buffers or rooms again and again then reuses its memory instead
// of faulting fresh pages in each time. Called once, before anything is allocated.
void Host_TuneAllocator();

#include <cstddef>

// Blocks from this size on are worth huge pages.
constexpr size_t kHostLargeBlock = size_t{4} << 20;

// A block of the C heap (freed with free) of at least kHostLargeBlock bytes, all zero when zero
// is set, whose whole 2 MiB pages the system is asked to back with huge pages before anything
// is written to them: a large array then costs a few page faults instead of one per 4 KiB when
// first written, and fewer TLB misses when read at random. Null when the heap has no memory.
void* Host_AllocateLarge(size_t bytes, bool zero);
