#include "host/Host_System.h"

#include <sys/resource.h>
#include <unistd.h>

int64_t Host_System_PhysicalMemory() {
    long pages = ::sysconf(_SC_PHYS_PAGES);
    long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return 0;
    return static_cast<int64_t>(pages) * pageSize;
}

int64_t Host_System_AddressSpaceLimit() {
    struct rlimit as;
    if (::getrlimit(RLIMIT_AS, &as) != 0 || as.rlim_cur == RLIM_INFINITY) return 0;
    return as.rlim_cur > static_cast<rlim_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(as.rlim_cur);
}
