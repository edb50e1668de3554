/*
 * Converts, copies and trims C strings, and probes the byte order of the machine. Results that
 * need new memory come from the tracked heap and belong to the caller, while the newline
 * conversion works in place.
 */
#include <cstring>

#include "foundation/MemoryManager.h"
#include "foundation/UTF8.h"

// Returns the number of code points left in text. Both "a#b", which becomes a, carriage return, b,
// and "a\#b", which becomes "a#b", give 3.
int32_t String_ConvertHashNewlines(char* text) {
    if (text == nullptr) return 0;
    const char* in = text;
    char* out = text;
    int32_t count = 0;
    uint32_t previous = 0;
    bool first = true;
    // Every re-encoded code point takes no more bytes than its input sequence did, so the
    // output cursor never overtakes the input cursor.
    for (;;) {
        uint32_t cp = utf8_decode_char(in);
        if (cp == 0) break;
        if (cp == '#') {
            if (previous == '\\' && !first) {
                out[-1] = '#';  // the backslash already written becomes the '#'
            } else {
                *out++ = '\r';
                ++count;
            }
        } else {
            utf8_encode_char(out, cp);
            ++count;
        }
        previous = cp;
        first = false;
    }
    *out = '\0';
    return count;
}

char16_t* String_ToWide(const char* text) {
    if (text == nullptr) return nullptr;
    size_t len = std::strlen(text);
    auto* wide = static_cast<char16_t*>(MEM_ALLOC((len + 1) * sizeof(char16_t)));
    // Bytes are sign-extended, not decoded as UTF-8: 0xE9 becomes 0xFFE9. String_FromWide keeps
    // the low byte, so the round trip restores 0xE9.
    for (size_t i = 0; i < len; ++i)
        wide[i] = static_cast<char16_t>(static_cast<int16_t>(static_cast<signed char>(text[i])));
    wide[len] = 0;
    return wide;
}

char* String_FromWide(const char16_t* text) {
    if (text == nullptr) return nullptr;
    size_t len = 0;
    while (text[len] != 0) ++len;
    auto* out = static_cast<char*>(MEM_ALLOC(len + 1));
    for (size_t i = 0; i < len; ++i) out[i] = static_cast<char>(text[i] & 0xFF);
    out[len] = '\0';
    return out;
}

char* String_DuplicateRange(const char* text, size_t length) {
    auto* out = static_cast<char*>(MEM_ALLOC(length + 1));
    if (length > 0) std::memcpy(out, text, length);
    out[length] = '\0';
    return out;
}

char* String_Duplicate(const char* text) { return String_DuplicateRange(text, std::strlen(text)); }

void String_TrimDuplicate(char*& out, const char* text) {
    // out must already hold null or a tracked block. text must not point into that block, because
    // it is read after the free.
    MEM_FREE(out);
    out = nullptr;
    if (text == nullptr) return;
    // A byte is blank when, as a signed byte, it is at most 32 (so 0x80-0xFF are trimmed too).
    auto blank = [](char c) { return static_cast<signed char>(c) <= 32; };
    size_t len = std::strlen(text);
    size_t start = 0;
    while (start < len && blank(text[start])) ++start;
    // The end stops at start, so an all-blank text gives an empty string, not null.
    size_t end = len;
    while (end > start && blank(text[end - 1])) --end;
    out = String_DuplicateRange(text + start, end - start);
}

bool Platform_IsBigEndian() {
    const uint16_t probe = 1;
    unsigned char first;
    std::memcpy(&first, &probe, 1);
    // The value 1 is stored as 01 00 on a little-endian machine and as 00 01 on a big-endian one.
    return first == 0;
}
