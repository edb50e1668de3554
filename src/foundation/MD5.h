// MD5 message digest (RFC 1321).
#pragma once

#include <cstddef>
#include <cstdint>

struct MD5Context {
    uint32_t state[4];   // A, B, C, D
    uint32_t count[2];   // number of bits hashed, low word first
    uint8_t buffer[64];  // the block being filled
};

void MD5_Init(MD5Context* ctx);
void MD5_Update(MD5Context* ctx, const void* bytes, size_t length);
// Pads, writes the 16-byte digest and clears the context.
void MD5_Final(uint8_t digest[16], MD5Context* ctx);
