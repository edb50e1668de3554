// The hex-text form of a stream (two upper-case digits a byte) used by the data-structure
// text forms.
#include <algorithm>
#include <climits>

#include "foundation/MemoryManager.h"
#include "foundation/Stream.h"

namespace {

int HexValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

int32_t CStream::ConvertToHex(char*& out) {
    out = nullptr;
    // The bytes written so far: the first position bytes (never past the data).
    int64_t n = std::min(m_position, m_size);
    if (n <= 0 || n > (INT32_MAX - 1) / 2) return 0;
    static const char kDigits[] = "0123456789ABCDEF";
    char* text = static_cast<char*>(MEM_ALLOC(2 * n + 1));
    for (int64_t i = 0; i < n; ++i) {
        text[2 * i] = kDigits[m_data[i] >> 4];
        text[2 * i + 1] = kDigits[m_data[i] & 0x0F];
    }
    text[2 * n] = '\0';
    out = text;
    return static_cast<int32_t>(n);
}

void CStream::ConvertFromHex(const char* text) {
    if (text == nullptr || text[0] == '\0') return;
    const unsigned char* t = reinterpret_cast<const unsigned char*>(text);
    // Pairs of hex digits from the start; the first pair that is not two digits (or an
    // unpaired last character) ends the data.
    int64_t pairs = 0;
    while (pairs < INT32_MAX && HexValue(t[2 * pairs]) >= 0 && HexValue(t[2 * pairs + 1]) >= 0)
        ++pairs;
    FreeData();
    if (pairs > 0) {
        m_data = static_cast<uint8_t*>(MEM_ALLOC(pairs));
        for (int64_t k = 0; k < pairs; ++k)
            m_data[k] = static_cast<uint8_t>(HexValue(t[2 * k]) << 4 | HexValue(t[2 * k + 1]));
    }
    m_size = pairs;
    m_position = 0;
}
