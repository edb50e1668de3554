// UTF-8 decoding and the text helpers that walk UTF-8, over hostile bytes. The input is split
// at its first 0xFF byte into a text and a pattern.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "foundation/MemoryManager.h"
#include "foundation/UTF8.h"

namespace {

// An exactly-sized NUL-terminated heap copy, so reads past the NUL are caught.
std::unique_ptr<char[]> Copy(const uint8_t* data, size_t size) {
    std::unique_ptr<char[]> p(new char[size + 1]);
    if (size > 0) std::memcpy(p.get(), data, size);
    p[size] = '\0';
    return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    const uint8_t* split = static_cast<const uint8_t*>(std::memchr(data, 0xFF, size));
    size_t textSize = split ? static_cast<size_t>(split - data) : size;
    auto text = Copy(data, textSize);
    auto pattern = split ? Copy(split + 1, size - textSize - 1) : Copy(data, 0);
    size_t len = std::strlen(text.get());

    // Decoding never leaves the text, and re-encoding what was decoded decodes the same.
    std::vector<uint16_t> points;
    const char* cur = text.get();
    for (;;) {
        uint16_t cp = utf8_decode_char(cur);
        if (cur < text.get() || cur > text.get() + len) std::abort();
        if (cp == 0) break;
        points.push_back(cp);
    }
    std::unique_ptr<char[]> encoded(new char[3 * points.size() + 1]);
    char* out = encoded.get();
    for (uint16_t cp : points) utf8_encode_char(out, cp);
    *out = '\0';
    const char* back = encoded.get();
    for (uint16_t cp : points)
        if (utf8_decode_char(back) != cp) std::abort();

    int32_t count = utf8_strlen(text.get());
    if (count < 0 || static_cast<size_t>(count) > len) std::abort();
    utf8_stricmp(text.get(), pattern.get());
    utf8_strncmp(text.get(), pattern.get(), count);
    const char* found = utf8_strstr(text.get(), pattern.get());
    if (found != nullptr && (found < text.get() || found > text.get() + len)) std::abort();

    auto hashed = Copy(data, textSize);
    int32_t left = String_ConvertHashNewlines(hashed.get());
    if (left < 0 || std::strlen(hashed.get()) > len) std::abort();

    char* trimmed = nullptr;
    String_TrimDuplicate(trimmed, text.get());
    if (trimmed == nullptr || std::strlen(trimmed) > len) std::abort();
    MEM_FREE(trimmed);

    char16_t* wide = String_ToWide(text.get());
    char* narrow = String_FromWide(wide);
    if (std::strcmp(narrow, text.get()) != 0) std::abort();
    MEM_FREE(wide);
    MEM_FREE(narrow);
    return 0;
}
