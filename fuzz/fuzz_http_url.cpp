// Addresses a game gives a request: what the transfer accepts is an http or https address
// without spaces or control characters, and checking it again changes nothing.
#include <cstdint>
#include <string>

#include "host/Host_Http.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    const std::string url(reinterpret_cast<const char*>(data), size);
    std::string asked;
    std::string why;
    if (!Host_Http_CheckAddress(url, &asked, &why)) {
        if (why.empty()) __builtin_trap();
        return 0;
    }
    if (url.size() > kHostHttpMaxAddress) __builtin_trap();
    if (asked.rfind("http://", 0) != 0 && asked.rfind("https://", 0) != 0) __builtin_trap();
    for (unsigned char c : asked)
        if (c < 0x21 || c == 0x7F) __builtin_trap();
    // What is asked for is itself an address the check takes, unchanged.
    if (asked.size() > kHostHttpMaxAddress) __builtin_trap();
    std::string again;
    if (!Host_Http_CheckAddress(asked, &again, &why) || again != asked) __builtin_trap();
    return 0;
}
