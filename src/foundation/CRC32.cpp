#include "foundation/CRC32.h"

#include <array>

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

// Constant-initialised, so it is valid before any static constructor runs (global hash
// tables made at start-up hash their keys before the one-time initialisation).
std::array<uint32_t, 256> g_CRC32Table = MakeTable();

inline uint32_t Step(uint32_t value, uint8_t b) {
    return (value >> 8) ^ g_CRC32Table[(value ^ b) & 0xFFu];
}

}  // namespace

void CRC32_InitTable() { g_CRC32Table = MakeTable(); }

uint32_t CRC32_String(const char* text) {
    uint32_t value = 0xFFFFFFFFu;
    if (text == nullptr) return value;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        value = Step(value, *p);
    return value;
}

uint32_t CRC32_Buffer(const void* bytes, int32_t length) {
    uint32_t value = 0xFFFFFFFFu;
    if (bytes == nullptr || length <= 0) return value;
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    for (int32_t i = 0; i < length; ++i) value = Step(value, p[i]);
    return value;
}
