/*
 * Answers three unrelated questions from the operating system: the kernel release through uname,
 * the locale name from the environment, the network state from the interface list. Nothing is kept
 * between calls, so each answer is that of the moment.
 */
#include "host/Host_Platform.h"

#include <cstdlib>
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>
#include <sys/utsname.h>

namespace {

// Reads the digits at *p into *value and moves past them; false when there are none or the
// number does not fit.
bool ReadNumber(const char*& p, uint32_t* value) {
    if (*p < '0' || *p > '9') return false;
    uint64_t v = 0;
    while (*p >= '0' && *p <= '9') {
        v = v * 10 + static_cast<uint64_t>(*p - '0');
        // Tested after each digit, so v is below 2^32 before the next multiplication and the
        // 64-bit sum cannot wrap, however long the run of digits.
        if (v > 0xFFFFFFFFull) return false;
        ++p;
    }
    *value = static_cast<uint32_t>(v);
    return true;
}

}  // namespace

bool Host_Platform_KernelVersion(uint32_t* major, uint32_t* minor) {
    struct utsname names;
    if (::uname(&names) != 0) return false;
    const char* p = names.release;
    uint32_t a = 0, b = 0;
    if (!ReadNumber(p, &a)) return false;
    // A release of one number alone ("7") has the minor version 0.
    if (*p == '.') {
        ++p;
        // A dot without a usable number after it, as in "7.x", also gives the minor version 0.
        if (!ReadNumber(p, &b)) b = 0;
    }
    *major = a;
    *minor = b;
    return true;
}

std::string Host_Platform_LocaleName() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] != '\0') return value;
    }
    return std::string();
}

int Host_Platform_NetworkConnected() {
    struct ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return -1;
    int connected = 0;
    for (struct ifaddrs* i = list; i != nullptr && connected == 0; i = i->ifa_next) {
        // getifaddrs also lists interfaces that hold no address, with a null pointer here.
        if (i->ifa_addr == nullptr) continue;
        const int family = i->ifa_addr->sa_family;
        if (family != AF_INET && family != AF_INET6) continue;
        const unsigned flags = i->ifa_flags;
        if ((flags & IFF_UP) && (flags & IFF_RUNNING) && !(flags & IFF_LOOPBACK)) connected = 1;
    }
    ::freeifaddrs(list);
    return connected;
}
