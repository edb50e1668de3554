// CRC-32 (reflected polynomial 0xEDB88320), taken by zlib's crc32(); the eight-byte forms fold
// with tables of their own, inline where map keys are hashed. The value is returned without the
// final inversion, i.e. it is the bitwise NOT of the usual CRC-32: "abc" gives 0xCADBBE3D and
// the empty text 0xFFFFFFFF. Map keys, variable names and the network layer hash with it.
#pragma once

#include <array>
#include <cstdint>

// Nothing to do any more: the tables are constant and zlib keeps its own. Kept for the start-up
// that calls it.
void CRC32_InitTable();

// CRC of a NUL-terminated text; 0xFFFFFFFF for null.
uint32_t CRC32_String(const char* text);

// CRC of length bytes; a length of 0 or less (or null bytes) gives 0xFFFFFFFF.
uint32_t CRC32_Buffer(const void* bytes, int32_t length);

// CRC of exactly eight bytes, the same as CRC32_Buffer(bytes, 8): the hash of a map key that is
// not a string, taken on every add and lookup of such a key.
uint32_t CRC32_Eight(const void* bytes);

// The slicing-by-8 tables: g_CRC32Slices[k][b] is the CRC of byte b followed by k zero bytes.
extern const std::array<std::array<uint32_t, 256>, 8> g_CRC32Slices;
// The state after four zero bytes from the start value, folded as the first half of eight.
inline constexpr uint32_t kCRC32FourZeros = 0x9ADD2096u;

// CRC32_Eight of eight bytes whose first four are zero and whose last four are high in
// little-endian order: the hash of a real whose low 32 bits are clear (every whole number below
// 2^21 is one), taken inline with four lookups.
inline uint32_t CRC32_EightHighWord(uint32_t high) {
    const auto& t = g_CRC32Slices;
    return kCRC32FourZeros ^ t[3][high & 0xFFu] ^ t[2][(high >> 8) & 0xFFu] ^ t[1][(high >> 16) & 0xFFu] ^
           t[0][high >> 24];
}
