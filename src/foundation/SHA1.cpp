/*
 * Computes SHA-1 digests of input fed in pieces, and an HMAC built on them. After SHA1_Reset,
 * SHA1_Input gathers bytes into a 64-byte block and ProcessBlock folds each full block into
 * messageDigest; SHA1_Result then pads and processes what is left. The digest stays in the context
 * as five words, which DigestBytes writes out high byte first. Once a result is taken, further
 * input marks the context corrupted until the next reset, and SHA1_Result then answers false.
 */
#include "foundation/SHA1.h"

#include <cstring>

namespace {

// Holds for n from 1 to 31; n = 0 would shift right by 32, which is undefined.
inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

void ProcessBlock(SHA1Context* ctx) {
    static const uint32_t kK[4] = {0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC, 0xCA62C1D6};
    uint32_t w[80];
    // Bytes are read high byte first whatever the machine's order: 61 62 63 80 in hex becomes
    // 0x61626380.
    for (int t = 0; t < 16; ++t)
        w[t] = uint32_t(ctx->messageBlock[t * 4]) << 24 |
               uint32_t(ctx->messageBlock[t * 4 + 1]) << 16 |
               uint32_t(ctx->messageBlock[t * 4 + 2]) << 8 | uint32_t(ctx->messageBlock[t * 4 + 3]);
    for (int t = 16; t < 80; ++t) w[t] = Rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);

    uint32_t a = ctx->messageDigest[0], b = ctx->messageDigest[1], c = ctx->messageDigest[2],
             d = ctx->messageDigest[3], e = ctx->messageDigest[4];
    for (int t = 0; t < 80; ++t) {
        uint32_t f;
        // Each run of 20 rounds has its own constant, kK[t / 20], but rounds 20 to 39 and 60 to 79
        // share the xor function.
        if (t < 20)
            f = (b & c) | (~b & d);
        else if (t < 40 || t >= 60)
            f = b ^ c ^ d;
        else
            f = (b & c) | (b & d) | (c & d);
        uint32_t temp = Rotl(a, 5) + f + e + w[t] + kK[t / 20];
        e = d;
        d = c;
        c = Rotl(b, 30);
        b = a;
        a = temp;
    }
    // Adding to the former digest, not replacing it, chains each block to those before it.
    ctx->messageDigest[0] += a;
    ctx->messageDigest[1] += b;
    ctx->messageDigest[2] += c;
    ctx->messageDigest[3] += d;
    ctx->messageDigest[4] += e;
    ctx->messageBlockIndex = 0;
}

// Appends the 0x80 marker, zeros and the 64-bit big-endian bit count, processing one or two
// blocks.
void PadMessage(SHA1Context* ctx) {
    // A reference to the context's index, so the reset to 0 inside ProcessBlock also restarts i
    // for a second block.
    int32_t& i = ctx->messageBlockIndex;
    ctx->messageBlock[i++] = 0x80;
    // The length needs bytes 56 to 63. With 55 bytes waiting, the marker brings i to 56 and one
    // block is enough; with 56, i is 57, so this block is filled with zeros and the length goes
    // into another.
    if (i > 56) {
        while (i < 64) ctx->messageBlock[i++] = 0;
        ProcessBlock(ctx);
    }
    while (i < 56) ctx->messageBlock[i++] = 0;
    for (int k = 0; k < 4; ++k) {
        ctx->messageBlock[56 + k] = uint8_t(ctx->lengthHigh >> (24 - 8 * k));
        ctx->messageBlock[60 + k] = uint8_t(ctx->lengthLow >> (24 - 8 * k));
    }
    ProcessBlock(ctx);
}

}  // namespace

void SHA1_Reset(SHA1Context* ctx) {
    ctx->messageDigest[0] = 0x67452301;
    ctx->messageDigest[1] = 0xEFCDAB89;
    ctx->messageDigest[2] = 0x98BADCFE;
    ctx->messageDigest[3] = 0x10325476;
    ctx->messageDigest[4] = 0xC3D2E1F0;
    ctx->lengthLow = 0;
    ctx->lengthHigh = 0;
    std::memset(ctx->messageBlock, 0, sizeof ctx->messageBlock);
    ctx->messageBlockIndex = 0;
    ctx->computed = 0;
    ctx->corrupted = 0;
}

void SHA1_Input(SHA1Context* ctx, const void* bytes, size_t length) {
    if (length == 0) return;
    // Corruption sticks until SHA1_Reset. A zero length has already returned above, so it is
    // harmless even with null bytes or after the result.
    if (bytes == nullptr || ctx->computed || ctx->corrupted) {
        ctx->corrupted = 1;
        return;
    }
    const uint8_t* in = static_cast<const uint8_t*>(bytes);
    for (size_t n = 0; n < length && !ctx->corrupted; ++n) {
        ctx->messageBlock[ctx->messageBlockIndex++] = in[n];
        ctx->lengthLow += 8;
        // The count grows in steps of 8 from 0, so on overflow it lands exactly on 0 and the carry
        // is not missed.
        if (ctx->lengthLow == 0) {
            ctx->lengthHigh++;
            if (ctx->lengthHigh == 0) ctx->corrupted = 1;  // message too long
        }
        if (ctx->messageBlockIndex == 64) ProcessBlock(ctx);
    }
}

bool SHA1_Result(SHA1Context* ctx) {
    if (ctx->corrupted) return false;
    // Padding runs once; a repeated call leaves the digest unchanged and answers true again.
    if (!ctx->computed) {
        PadMessage(ctx);
        // The message is no longer needed once padded and processed.
        std::memset(ctx->messageBlock, 0, sizeof ctx->messageBlock);
        ctx->lengthLow = 0;
        ctx->lengthHigh = 0;
        ctx->computed = 1;
    }
    return true;
}

namespace {

void DigestBytes(const SHA1Context& ctx, uint8_t out[20]) {
    for (int i = 0; i < 5; ++i)
        for (int b = 0; b < 4; ++b) out[i * 4 + b] = static_cast<uint8_t>(ctx.messageDigest[i] >> (24 - 8 * b));
}

}  // namespace

void SHA1_Hmac(const void* key, size_t keyLength, const void* message, size_t length, uint8_t out[20]) {
    constexpr size_t kBlock = 64;
    uint8_t block[kBlock] = {};
    SHA1Context ctx;
    // A key longer than one block is replaced by its 20-byte digest; a shorter one keeps the zeros
    // that block started with. A key of exactly 64 bytes is used whole.
    if (keyLength > kBlock) {
        SHA1_Reset(&ctx);
        SHA1_Input(&ctx, key, keyLength);
        SHA1_Result(&ctx);
        DigestBytes(ctx, block);
    } else if (keyLength > 0) {
        std::memcpy(block, key, keyLength);
    }
    uint8_t pad[kBlock];
    for (size_t i = 0; i < kBlock; ++i) pad[i] = block[i] ^ 0x36;
    uint8_t inner[20];
    SHA1_Reset(&ctx);
    SHA1_Input(&ctx, pad, kBlock);
    SHA1_Input(&ctx, message, length);
    SHA1_Result(&ctx);
    DigestBytes(ctx, inner);
    // Built again from block, not from the inner pad, so block must keep the plain key until here.
    // The outer hash covers this pad and the 20 inner bytes.
    for (size_t i = 0; i < kBlock; ++i) pad[i] = block[i] ^ 0x5c;
    SHA1_Reset(&ctx);
    SHA1_Input(&ctx, pad, kBlock);
    SHA1_Input(&ctx, inner, sizeof inner);
    SHA1_Result(&ctx);
    DigestBytes(ctx, out);
}
