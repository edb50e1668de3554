// SHA-1 message digest (RFC 3174 interface: reset, input, result; the digest is read from the
// five words of the context).
#pragma once

#include <cstddef>
#include <cstdint>

struct SHA1Context {
    uint32_t messageDigest[5];  // the digest, valid after SHA1_Result returned true
    uint32_t lengthLow;         // message length in bits, low word
    uint32_t lengthHigh;        // message length in bits, high word
    uint8_t messageBlock[64];   // the block being filled
    int32_t messageBlockIndex;  // bytes in messageBlock
    int32_t computed;           // the result has been computed (padding done)
    int32_t corrupted;          // input after the result, or a length overflow
};

void SHA1_Reset(SHA1Context* ctx);
// A length of 0 does nothing. Input after the result was computed, or into a corrupted
// context, marks the context corrupted and is ignored.
void SHA1_Input(SHA1Context* ctx, const void* bytes, size_t length);
// False for a corrupted context; otherwise pads once (later calls do not pad again) and
// returns true with the digest in messageDigest[0..4].
bool SHA1_Result(SHA1Context* ctx);

// HMAC-SHA-1 (RFC 2104) of message under key: the 20 digest bytes, most significant byte of each
// word first.
void SHA1_Hmac(const void* key, size_t keyLength, const void* message, size_t length, uint8_t out[20]);
