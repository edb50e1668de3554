/*
 * Answers questions about the machine and the process from sysconf, getrlimit and one-line text
 * files, with a fixed fallback in place of an error.
 */
#include "host/Host_System.h"

#include <sys/resource.h>
#include <unistd.h>

#include <fstream>

int64_t Host_System_PhysicalMemory() {
    long pages = ::sysconf(_SC_PHYS_PAGES);
    long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return 0;
    // Widened before multiplying, so the product is 64-bit even where long is 32.
    return static_cast<int64_t>(pages) * pageSize;
}

int64_t Host_System_AddressSpaceLimit() {
    struct rlimit as;
    if (::getrlimit(RLIMIT_AS, &as) != 0 || as.rlim_cur == RLIM_INFINITY) return 0;
    // rlim_t is unsigned: a larger limit would turn negative in the cast, so it is capped.
    return as.rlim_cur > static_cast<rlim_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(as.rlim_cur);
}

std::string Platform_GetMachineIdFrom(const char* const* paths, int count) {
    for (int i = 0; i < count; ++i) {
        std::ifstream in(paths[i]);
        std::string line;
        if (!in || !std::getline(in, line)) continue;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
        if (!line.empty()) return line;
    }
    return "NOT SUPPORTED";
}

std::string Platform_GetMachineId() {
    static const char* const kPaths[] = {"/etc/machine-id", "/var/lib/dbus/machine-id"};
    return Platform_GetMachineIdFrom(kPaths, 2);
}
