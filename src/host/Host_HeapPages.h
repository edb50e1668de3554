// Huge pages for the C heap as it grows. Memory a game fills in bulk (a room start's instances,
// their variables, their entries in the object lists and the id table) comes from the heap in
// many small blocks; each 4 KiB page of it costs a page fault on its first write, and on a
// virtual machine a page fault costs many times the writes it serves. The heap grows in large
// steps, and each new stretch is offered huge pages before anything is written to it, so that
// one fault serves 2 MiB.
#pragma once

#include <cstddef>

// Makes the heap grow by large steps and starts watching its end. Called once, after
// Host_TuneAllocator and before the game's memory is made. Without it Host_HeapPagesAdvise does
// nothing.
void Host_HeapPagesBegin();

// Offers huge pages for the heap grown since the last call: for a pool about to write a block
// it has just taken, and for any code about to fill a large stretch of fresh blocks. Costs a
// comparison when the heap has not grown.
void Host_HeapPagesAdvise();

// Makes sure the heap has at least `bytes` (below the size the C library maps on its own) of room
// at its top offered huge pages, growing it now if not: for a library about to fill memory of its
// own (a sound device's mixing buffers), whose growth of the heap nobody would advise.
void Host_HeapPagesReserve(size_t bytes);
