// Table-driven CRC-32 (reflected polynomial 0xEDB88320). The value is returned without the
// final inversion, i.e. it is the bitwise NOT of the usual CRC-32: "abc" gives 0xCADBBE3D and
// the empty text 0xFFFFFFFF. Map keys, variable names and the network layer hash with it.
#pragma once

#include <cstdint>

// Fills the 256-entry table. The table is also ready from static initialisation, so a CRC
// taken before this call is already correct; calling it again is harmless.
void CRC32_InitTable();

// CRC of a NUL-terminated text; 0xFFFFFFFF for null.
uint32_t CRC32_String(const char* text);

// CRC of length bytes; a length of 0 or less (or null bytes) gives 0xFFFFFFFF.
uint32_t CRC32_Buffer(const void* bytes, int32_t length);

// CRC of exactly eight bytes, the same as CRC32_Buffer(bytes, 8): the hash of a map key that is
// not a string, taken on every add and lookup of such a key.
uint32_t CRC32_Eight(const void* bytes);
