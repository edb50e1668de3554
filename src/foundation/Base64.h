// Base64 with the standard alphabet and '=' padding, no line breaks.
#pragma once

#include <cstdint>

// Writes 4 * ceil(length / 3) characters and a NUL; the caller provides at least that plus
// one bytes. A length of 0 or less writes only the NUL.
void Base64_Encode(const void* bytes, int32_t length, char* output);

// Output capacity a caller should provide to decode a text of textLength characters
// (textLength * 3 / 4 + 4).
int32_t Base64_DecodeCapacity(int32_t textLength);

// Decodes a NUL-terminated text, stopping at the first '=' and at the first character outside
// the alphabet. Bytes are written only while the output position is below capacity - 1 (later
// ones are dropped); with addNul a NUL follows while there is still room below capacity - 1.
// Returns the number of bytes written, not counting the NUL.
int32_t Base64_Decode(const char* text, int32_t capacity, uint8_t* output, bool addNul);
