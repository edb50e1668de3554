/*
 * Walks, measures, compares and searches UTF-8 text one code point at a time. The length and
 * comparison functions step through utf8_decode_char, which takes the length from the lead byte
 * and passes a complete sequence to CodePoint_Decode. The search is built on those functions in
 * turn. A cursor that reaches the NUL stays there and keeps reading as 0, which is what ends the
 * loops.
 */
#include "foundation/UTF8.h"

namespace {

// Only A to Z change, so 'A' (65) becomes 97 while accented and other letters compare by their
// exact code point.
inline uint32_t AsciiLower(uint32_t c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

}  // namespace

// The length must be the one CodePoint_SequenceLength gives for the lead byte; a value other than
// 1, 2 or 3 reads four bytes. E2 82 AC gives 0x2000 | 0x80 | 0x2C = 0x20AC.
uint32_t CodePoint_Decode(const char* p, int length) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    switch (length) {
    case 1: return b[0];
    case 2: return (b[0] & 0x1Fu) << 6 | (b[1] & 0x3Fu);
    case 3: return (b[0] & 0x0Fu) << 12 | (b[1] & 0x3Fu) << 6 | (b[2] & 0x3Fu);
    default: return (b[0] & 0x07u) << 18 | (b[1] & 0x3Fu) << 12 | (b[2] & 0x3Fu) << 6 | (b[3] & 0x3Fu);
    }
}

// The caller provides room for up to four bytes, and no NUL is added.
int CodePoint_Encode(char* out, uint32_t cp) {
    auto* p = reinterpret_cast<unsigned char*>(out);
    // 0x110041, for example, is reduced to 0x0041 and written as the single byte 41.
    if (cp > 0x10FFFF) cp &= 0xFFFF;
    if (cp < 0x80) {
        p[0] = static_cast<unsigned char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        p[0] = static_cast<unsigned char>(0xC0 | (cp >> 6));
        p[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        p[0] = static_cast<unsigned char>(0xE0 | (cp >> 12));
        p[1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
        p[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        return 3;
    }
    p[0] = static_cast<unsigned char>(0xF0 | (cp >> 18));
    p[1] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
    p[2] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
    p[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    return 4;
}

uint32_t utf8_decode_char(const char*& cursor) {
    const int len = CodePoint_SequenceLength(static_cast<unsigned char>(*cursor));
    if (len == 1) {
        const auto lead = static_cast<unsigned char>(*cursor);
        if (lead != 0) ++cursor;
        return lead;
    }
    // A sequence cut short by the terminating NUL is the end of the text: never step past it.
    for (int i = 1; i < len; ++i) {
        if (cursor[i] == 0) {
            cursor += i;
            return 0;
        }
    }
    const uint32_t cp = CodePoint_Decode(cursor, len);
    cursor += len;
    return cp;
}

// A char*& cannot bind to const char*&, so a const copy is decoded and the cursor moved by the
// same distance.
uint32_t utf8_decode_char(char*& cursor) {
    const char* c = cursor;
    uint32_t v = utf8_decode_char(c);
    cursor += c - cursor;
    return v;
}

void utf8_encode_char(char*& cursor, uint32_t cp) { cursor += CodePoint_Encode(cursor, cp); }

int32_t utf8_strlen(const char* text) {
    if (text == nullptr) return 0;
    int32_t count = 0;
    while (*text != 0) {
        // Keeps the lead byte, so that the distance moved can be checked against the length it
        // announces: E2 82 NUL moves 2 of 3 bytes and is not counted.
        const char* before = text;
        utf8_decode_char(text);
        // A sequence cut short by the NUL ends the text without counting.
        if (*text == 0 && text - before < CodePoint_SequenceLength(static_cast<unsigned char>(*before)))
            break;
        ++count;
    }
    return count;
}

int utf8_stricmp(const char* a, const char* b) {
    if (a == nullptr || b == nullptr) return (a == b) ? 0 : (a == nullptr ? -1 : 1);
    for (;;) {
        uint32_t ca = utf8_decode_char(a);
        uint32_t cb = utf8_decode_char(b);
        // The lower-cased values only decide equality: "B" against "a" returns 66 - 97 = -31.
        if (ca == 0 || cb == 0 || AsciiLower(ca) != AsciiLower(cb)) return int(ca) - int(cb);
    }
}

int utf8_strncmp(const char* a, const char* b, int32_t n) {
    if (a == nullptr || b == nullptr) return (a == b) ? 0 : (a == nullptr ? -1 : 1);
    for (int32_t i = 0; i < n; ++i) {
        uint32_t ca = utf8_decode_char(a);
        uint32_t cb = utf8_decode_char(b);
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
    // Lengths are in code points: 5 against 2 tries starts 0 to 3. The second condition makes an
    // empty text fail even for an empty pattern.
    for (int32_t i = 0; i + patLen <= textLen && i < textLen; ++i) {
        if (utf8_strncmp(pos, pattern, patLen) == 0) return pos;
        utf8_decode_char(pos);
    }
    return nullptr;
}

char* utf8_strstr(char* text, const char* pattern) {
    return const_cast<char*>(utf8_strstr(static_cast<const char*>(text), pattern));
}
