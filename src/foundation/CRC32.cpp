#include "foundation/CRC32.h"

#include <zlib.h>

#include <array>
#include <cstring>

namespace {

constexpr uint32_t kPolynomial = 0xEDB88320u;

constexpr std::array<uint32_t, 256> MakeTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t v = i;
        for (int bit = 0; bit < 8; ++bit) v = (v & 1u) ? (v >> 1) ^ kPolynomial : v >> 1;
        table[i] = v;
    }
    return table;
}

// Slicing-by-8 tables: kSlices[k][b] is the CRC of byte b followed by k zero bytes, so eight
// input bytes fold in with eight lookups and no loop-carried byte steps. Map keys and variable
// names are hashed constantly, so this matters.
using SliceTables = std::array<std::array<uint32_t, 256>, 8>;
constexpr SliceTables MakeSlices() {
    SliceTables t{};
    t[0] = MakeTable();
    for (int k = 1; k < 8; ++k)
        for (int i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFFu];
    return t;
}

}  // namespace

constexpr SliceTables g_CRC32Slices = MakeSlices();
static_assert((g_CRC32Slices[7][0xFF] ^ g_CRC32Slices[6][0xFF] ^ g_CRC32Slices[5][0xFF] ^ g_CRC32Slices[4][0xFF]) ==
              kCRC32FourZeros);

namespace {

constexpr const SliceTables& kSlices = g_CRC32Slices;

inline uint32_t Load32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline uint32_t Fold8(uint32_t value, const uint8_t* p) {
    uint32_t lo = Load32(p) ^ value;
    uint32_t hi = Load32(p + 4);
    return kSlices[7][lo & 0xFF] ^ kSlices[6][(lo >> 8) & 0xFF] ^ kSlices[5][(lo >> 16) & 0xFF] ^
           kSlices[4][lo >> 24] ^ kSlices[3][hi & 0xFF] ^ kSlices[2][(hi >> 8) & 0xFF] ^
           kSlices[1][(hi >> 16) & 0xFF] ^ kSlices[0][hi >> 24];
}

// zlib's CRC-32 of the bytes, without its final inversion.
inline uint32_t Zlib(const void* bytes, size_t length) {
    uLong value = 0;
    const Bytef* p = static_cast<const Bytef*>(bytes);
    // zlib takes at most a uInt of bytes a call.
    for (; length > 0;) {
        const uInt part = static_cast<uInt>(length < 0x40000000u ? length : 0x40000000u);
        value = crc32(value, p, part);
        p += part;
        length -= part;
    }
    return ~static_cast<uint32_t>(value);
}

}  // namespace

// The tables are constant; nothing is left to fill.
void CRC32_InitTable() {}

uint32_t CRC32_Eight(const void* bytes) { return Fold8(0xFFFFFFFFu, static_cast<const uint8_t*>(bytes)); }

uint32_t CRC32_String(const char* text) {
    if (text == nullptr) return 0xFFFFFFFFu;
    return Zlib(text, std::strlen(text));
}

uint32_t CRC32_Buffer(const void* bytes, int32_t length) {
    if (bytes == nullptr || length <= 0) return 0xFFFFFFFFu;
    return Zlib(bytes, static_cast<size_t>(length));
}
