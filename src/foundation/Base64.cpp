/*
 * Turns bytes into Base64 text and back, working on 24-bit groups: three bytes on one side, four
 * 6-bit characters on the other. Both directions treat a short last group separately. The decoder
 * finds each character's value by range tests and drops bytes beyond the capacity given.
 */
#include "foundation/Base64.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Value of an alphabet character, or -1 for anything else (padding included).
int ValueOf(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

void Base64_Encode(const void* bytes, int32_t length, char* output) {
    if (output == nullptr) return;
    char* out = output;
    if (bytes != nullptr && length > 0) {
        const uint8_t* in = static_cast<const uint8_t*>(bytes);
        int32_t i = 0;
        for (; i + 3 <= length; i += 3) {
            // The first byte goes highest. "Man" is 77, 97, 110, which splits into 19, 22, 5, 46
            // and gives "TWFu".
            uint32_t v = uint32_t(in[i]) << 16 | uint32_t(in[i + 1]) << 8 | in[i + 2];
            *out++ = kAlphabet[(v >> 18) & 63];
            *out++ = kAlphabet[(v >> 12) & 63];
            *out++ = kAlphabet[(v >> 6) & 63];
            *out++ = kAlphabet[v & 63];
        }
        int32_t rest = length - i;
        if (rest > 0) {
            // Missing bytes count as zero bits, so the single byte "M" becomes "TQ==".
            uint32_t v = uint32_t(in[i]) << 16 | (rest == 2 ? uint32_t(in[i + 1]) << 8 : 0u);
            *out++ = kAlphabet[(v >> 18) & 63];
            *out++ = kAlphabet[(v >> 12) & 63];
            *out++ = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
            *out++ = '=';
        }
    }
    *out = '\0';
}

int32_t Base64_DecodeCapacity(int32_t textLength) {
    if (textLength < 0) textLength = 0;
    // The product is taken in 64 bits, as three times a long text's length would overflow an
    // int32_t.
    return static_cast<int32_t>(static_cast<int64_t>(textLength) * 3 / 4 + 4);
}

int32_t Base64_Decode(const char* text, int32_t capacity, uint8_t* output, bool addNul) {
    if (text == nullptr || output == nullptr) return 0;
    int32_t written = 0;
    auto put = [&](uint8_t b) {
        // The last place is never filled, so a capacity of 1 or less writes nothing.
        if (written < capacity - 1) output[written++] = b;
    };
    uint32_t group = 0;
    int count = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        int v = ValueOf(*p);
        if (v < 0) break;  // '=' or any character outside the alphabet ends the text
        group = group << 6 | uint32_t(v);
        if (++count == 4) {
            put(uint8_t(group >> 16));
            put(uint8_t(group >> 8));
            put(uint8_t(group));
            group = 0;
            count = 0;
        }
    }
    // A final group of two or three characters gives one or two bytes; one character none.
    if (count == 2) {
        // Two characters carry 12 bits and three carry 18; the shifts drop the 4 or 2 padding bits
        // at the low end.
        put(uint8_t(group >> 4));
    } else if (count == 3) {
        put(uint8_t(group >> 10));
        put(uint8_t(group >> 2));
    }
    if (addNul && written < capacity - 1) output[written] = 0;
    return written;
}
