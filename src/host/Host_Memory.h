// The C heap's policy for memory a program frees.
#pragma once

// Keeps freed blocks of up to 16 MiB, and up to 64 MiB of free memory at the top of the heap,
// within the process for reuse instead of handing them back to the system at once: a game that
// makes and frees structures, buffers or rooms again and again then reuses its memory instead
// of faulting fresh pages in each time. Called once, before anything is allocated.
void Host_TuneAllocator();
