/*
 * Computes the 16-byte MD5 digest of data fed in pieces of any length. The context carries the
 * four state words, the message length in bits and a 64-byte buffer for the bytes that do not yet
 * fill a block. MD5_Init comes first, then any number of MD5_Update calls, then MD5_Final, which
 * pads through MD5_Update itself and so reuses the same block handling.
 */
#include "foundation/MD5.h"

#include <cstring>

namespace {

// n must stay within 1 to 31, since a shift by 32 is undefined; kShift holds 4 to 23.
inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Per-round shift amounts and the sine-derived constants of RFC 1321.
constexpr int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                            5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                            4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613,
    0xfd469501, 0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193,
    0xa679438e, 0x49b40821, 0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d,
    0x02441453, 0xd8a1e681, 0xe7d3fbc8, 0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed,
    0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a, 0xfffa3942, 0x8771f681, 0x6d9d6122,
    0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70, 0x289b7ec6, 0xeaa127fa,
    0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665, 0xf4292244,
    0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb,
    0xeb86d391};

void Transform(uint32_t state[4], const uint8_t block[64]) {
    uint32_t m[16];
    // Assembling each word from bytes, low byte first, gives the same result on any host byte
    // order and needs no alignment of block.
    for (int i = 0; i < 16; ++i)
        m[i] = uint32_t(block[i * 4]) | uint32_t(block[i * 4 + 1]) << 8 |
               uint32_t(block[i * 4 + 2]) << 16 | uint32_t(block[i * 4 + 3]) << 24;
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int g;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (d & b) | (~d & c);
            // The mask wraps the word index to 0..15: i = 16 gives 81 & 15 = 1, i = 17 gives 86 &
            // 15 = 6.
            g = (5 * i + 1) & 15;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) & 15;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) & 15;
        }
        uint32_t t = d;
        d = c;
        c = b;
        b = b + Rotl(a + f + kSine[i] + m[g], kShift[i]);
        a = t;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

}  // namespace

void MD5_Init(MD5Context* ctx) {
    ctx->state[0] = 0x67452301;
    ctx->state[1] = 0xefcdab89;
    ctx->state[2] = 0x98badcfe;
    ctx->state[3] = 0x10325476;
    ctx->count[0] = ctx->count[1] = 0;
    std::memset(ctx->buffer, 0, sizeof ctx->buffer);
}

void MD5_Update(MD5Context* ctx, const void* bytes, size_t length) {
    if (length == 0 || bytes == nullptr) return;
    const uint8_t* in = static_cast<const uint8_t*>(bytes);
    size_t index = (ctx->count[0] >> 3) & 0x3F;
    // The sum is made in 64 bits so that a carry out of count[0] reaches count[1].
    uint64_t bits = (uint64_t(ctx->count[1]) << 32 | ctx->count[0]) + uint64_t(length) * 8;
    ctx->count[0] = uint32_t(bits);
    ctx->count[1] = uint32_t(bits >> 32);

    size_t room = 64 - index;
    size_t i = 0;
    // With index 60 and length 100, 4 bytes complete the buffer, 64 are hashed straight from the
    // input, and the last 32 start the buffer again.
    if (length >= room) {
        std::memcpy(ctx->buffer + index, in, room);
        Transform(ctx->state, ctx->buffer);
        for (i = room; i + 64 <= length; i += 64) Transform(ctx->state, in + i);
        index = 0;
    }
    std::memcpy(ctx->buffer + index, in + i, length - i);
}

void MD5_Final(uint8_t digest[16], MD5Context* ctx) {
    // Taken before padding, because MD5_Update adds the padding to count as well.
    uint8_t bits[8];
    for (int i = 0; i < 4; ++i) {
        bits[i] = uint8_t(ctx->count[0] >> (8 * i));
        bits[i + 4] = uint8_t(ctx->count[1] >> (8 * i));
    }
    static const uint8_t kPadding[64] = {0x80};
    size_t index = (ctx->count[0] >> 3) & 0x3F;
    // Padding ends at byte 56 of a block, leaving 8 for the length. It is at least one byte: index
    // 55 gives 1, index 56 gives 64, running into a further block.
    size_t padLen = index < 56 ? 56 - index : 120 - index;
    MD5_Update(ctx, kPadding, padLen);
    MD5_Update(ctx, bits, 8);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) digest[i * 4 + j] = uint8_t(ctx->state[i] >> (8 * j));
    // The context holds no valid state after this; MD5_Init must run before it is used again.
    std::memset(ctx, 0, sizeof *ctx);
}
