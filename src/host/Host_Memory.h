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

// A block of the C heap of at least kHostLargeBlock bytes, all zero when zero is set, whose
// whole 2 MiB pages the system is asked to back with huge pages before anything is written to
// them: a large array then costs a few page faults instead of one per 4 KiB when first written,
// and fewer TLB misses when read at random. A block given back with Host_FreeLarge lately, of
// the size asked or a little more, is handed out again before the heap is asked. Null when the
// heap has no memory.
void* Host_AllocateLarge(size_t bytes, bool zero);

// Gives back a block of Host_AllocateLarge, with the size it was asked for. The last few, up to
// kHostKeptLargeBytes in all, are kept for the next blocks asked of about their size: the C heap
// returns its largest blocks to the system when they are freed, and a game that makes and frees
// a large structure again and again would fault every page of it in, freshly cleared, each time.
void Host_FreeLarge(void* block, size_t bytes);
constexpr size_t kHostKeptLargeBytes = size_t{64} << 20;

// Bytes of the blocks kept for reuse.
size_t Host_KeptLargeBytes();
// Gives every kept block back to the C heap.
void Host_ReleaseKeptLarge();

// Bytes of the C heap's blocks the program holds: every block handed out and not yet freed,
// small or large, less the blocks kept above for reuse.
size_t Host_HeapBytesInUse();
