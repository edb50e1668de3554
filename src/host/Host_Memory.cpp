#include "host/Host_Memory.h"

#include <malloc.h>

void Host_TuneAllocator() {
    // Fixed values also stop glibc's own adjustment of the two thresholds.
    mallopt(M_MMAP_THRESHOLD, 16 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
}
