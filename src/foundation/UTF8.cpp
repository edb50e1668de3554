#include "foundation/UTF8.h"

namespace {

// Sequence length by the lead byte: below 0x80 one byte, bit 0x20 set three, otherwise two.
inline int SequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    return (lead & 0x20) ? 3 : 2;
}

inline uint16_t AsciiLower(uint16_t c) { return (c >= 'A' && c <= 'Z') ? uint16_t(c + 32) : c; }

}  // namespace

uint16_t utf8_decode_char(const char*& cursor) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(cursor);
    unsigned char lead = p[0];
    int len = SequenceLength(lead);
    if (len == 1) {
        if (lead != 0) ++cursor;
        return lead;
    }
    // A sequence cut short by the terminating NUL is the end of the text: never step past it.
    if (p[1] == 0 || (len == 3 && p[2] == 0)) {
        cursor += (p[1] == 0) ? 1 : 2;
        return 0;
    }
    cursor += len;
    if (len == 2) return uint16_t((lead & 0x1F) << 6 | (p[1] & 0x3F));
    return uint16_t((lead & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F));
}

uint16_t utf8_decode_char(char*& cursor) {
    const char* c = cursor;
    uint16_t v = utf8_decode_char(c);
    cursor += c - cursor;
    return v;
}

void utf8_encode_char(char*& cursor, uint16_t cp) {
    unsigned char* p = reinterpret_cast<unsigned char*>(cursor);
    if (cp < 0x80) {
        p[0] = static_cast<unsigned char>(cp);
        cursor += 1;
    } else if (cp < 0x800) {
        p[0] = static_cast<unsigned char>(0xC0 | (cp >> 6));
        p[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        cursor += 2;
    } else {
        p[0] = static_cast<unsigned char>(0xE0 | (cp >> 12));
        p[1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
        p[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        cursor += 3;
    }
}

int32_t utf8_strlen(const char* text) {
    if (text == nullptr) return 0;
    int32_t count = 0;
    while (*text != 0) {
        const char* before = text;
        utf8_decode_char(text);
        // A sequence cut short by the NUL ends the text without counting.
        if (*text == 0 && text - before < SequenceLength(static_cast<unsigned char>(*before)))
            break;
        ++count;
    }
    return count;
}

int utf8_stricmp(const char* a, const char* b) {
    if (a == nullptr || b == nullptr) return (a == b) ? 0 : (a == nullptr ? -1 : 1);
    for (;;) {
        uint16_t ca = utf8_decode_char(a);
        uint16_t cb = utf8_decode_char(b);
        if (ca == 0 || cb == 0 || AsciiLower(ca) != AsciiLower(cb)) return int(ca) - int(cb);
    }
}

int utf8_strncmp(const char* a, const char* b, int32_t n) {
    if (a == nullptr || b == nullptr) return (a == b) ? 0 : (a == nullptr ? -1 : 1);
    for (int32_t i = 0; i < n; ++i) {
        uint16_t ca = utf8_decode_char(a);
        uint16_t cb = utf8_decode_char(b);
        if (ca != cb) return int(ca) - int(cb);
        if (ca == 0) return 0;
    }
    return 0;
}

const char* utf8_strstr(const char* text, const char* pattern) {
    if (text == nullptr || pattern == nullptr) return nullptr;
    int32_t textLen = utf8_strlen(text);
    int32_t patLen = utf8_strlen(pattern);
    const char* pos = text;
    for (int32_t i = 0; i + patLen <= textLen && i < textLen; ++i) {
        if (utf8_strncmp(pos, pattern, patLen) == 0) return pos;
        utf8_decode_char(pos);
    }
    return nullptr;
}

char* utf8_strstr(char* text, const char* pattern) {
    return const_cast<char*>(utf8_strstr(static_cast<const char*>(text), pattern));
}
