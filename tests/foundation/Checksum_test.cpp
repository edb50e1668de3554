/*
 * Checks the CRC-32, MD5, SHA-1 and Base64 routines against known values, zlib and round trips,
 * plus the narrowing of a 64-bit file position. The digest helpers run a fresh context through
 * start, input and finish and return lower-case hex, so tests compare plain strings. Tests that
 * feed pieces or carry on after a result drive the context themselves.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/Checksum.h"

namespace {

std::string Hex(const uint8_t* bytes, size_t n) {
    std::string s;
    char buf[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, "%02x", bytes[i]);
        s += buf;
    }
    return s;
}

std::string Md5Hex(const std::string& text) {
    MD5Context ctx;
    MD5_Init(&ctx);
    MD5_Update(&ctx, text.data(), text.size());
    uint8_t digest[16];
    MD5_Final(digest, &ctx);
    return Hex(digest, 16);
}

// The digest is five 32-bit words, so printing each as eight digits gives the 40 characters
// whatever the machine's byte order. The words are final only after SHA1_Result.
std::string Sha1Words(const SHA1Context& ctx) {
    char buf[41];
    std::snprintf(buf, sizeof buf, "%08x%08x%08x%08x%08x", ctx.messageDigest[0],
                  ctx.messageDigest[1], ctx.messageDigest[2], ctx.messageDigest[3],
                  ctx.messageDigest[4]);
    return buf;
}

std::string Sha1Hex(const std::string& text) {
    SHA1Context ctx;
    SHA1_Reset(&ctx);
    SHA1_Input(&ctx, text.data(), text.size());
    EXPECT_TRUE(SHA1_Result(&ctx));
    return Sha1Words(ctx);
}

}  // namespace

// The expected values lack the standard CRC-32's final inversion: the check value 0xCBF43926
// appears here as its complement. No input therefore leaves 0xFFFFFFFF, and a null string or
// negative length counts as no input.
TEST(CRC32, KnownValuesAreTheInvertedStandardCrc) {
    CRC32_InitTable();
    EXPECT_EQ(CRC32_String("abc"), 0xCADBBE3Du);
    EXPECT_EQ(CRC32_String(""), 0xFFFFFFFFu);
    EXPECT_EQ(CRC32_String(nullptr), 0xFFFFFFFFu);
    EXPECT_EQ(CRC32_String("123456789"), ~0xCBF43926u);
    EXPECT_EQ(CRC32_Buffer("abc", 3), 0xCADBBE3Du);
    EXPECT_EQ(CRC32_Buffer("abc", 0), 0xFFFFFFFFu);
    EXPECT_EQ(CRC32_Buffer("abc", -5), 0xFFFFFFFFu);
}

TEST(CRC32, BufferAgreesWithZlibOverAllByteValues) {
    std::vector<uint8_t> data(1000);
    // 131 is odd, so 256 consecutive entries hold each byte value once. zlib applies the final
    // inversion, hence the ~ on its result below.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 131 + 7);
    uint32_t reference = static_cast<uint32_t>(crc32(0, data.data(), data.size()));
    EXPECT_EQ(CRC32_Buffer(data.data(), static_cast<int32_t>(data.size())), ~reference);
}

// The inline fold of a high word (the hash of a real whose low half is clear) is the full
// eight-byte CRC: every byte value in each position, every whole number a map keeps in its
// table, and the reals of other shapes that share a clear low half.
TEST(CRC32, HighWordFoldIsTheEightByteCrc) {
    // Lays the eight bytes out as a little-endian double: four zero bytes for the low half, then
    // the high word.
    auto eight = [](uint32_t high) {
        uint8_t bytes[8] = {0, 0, 0, 0};
        std::memcpy(bytes + 4, &high, 4);
        return CRC32_Buffer(bytes, 8);
    };
    for (uint32_t shift = 0; shift < 32; shift += 8)
        for (uint32_t b = 0; b < 256; ++b) EXPECT_EQ(CRC32_EightHighWord(b << shift), eight(b << shift));
    // The fold sees only the high word, so it holds only while the low half is zero. 2097151 is
    // 2^21 - 1: after the implied leading one it needs 20 fraction bits, just what the high word
    // holds.
    for (double v : {0.0, -0.0, 1.0, 2.0, 0.5, -1.0, 0x1p1000, -3.75, 2097151.0}) {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        ASSERT_EQ(static_cast<uint32_t>(bits), 0u) << v;
        EXPECT_EQ(CRC32_EightHighWord(static_cast<uint32_t>(bits >> 32)), CRC32_Eight(&bits)) << v;
    }
    // Whole numbers below 2^21 fit the high word for the same reason; the step of 997 samples
    // them.
    for (int32_t k = 0; k < (1 << 21); k += 997) {
        const double v = k;
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        EXPECT_EQ(CRC32_EightHighWord(static_cast<uint32_t>(bits >> 32)), CRC32_Eight(&v)) << k;
    }
}

TEST(MD5, PublishedVectors) {
    struct Case {
        std::string input, digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        // 80 bytes: more than one block, and the padding spills into a second block.
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case& c : cases) EXPECT_EQ(Md5Hex(c.input), c.digest) << '"' << c.input << '"';
}

TEST(MD5, PiecewiseInputMatchesWholeInput) {
    std::string text(1000, 'x');
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
    MD5Context ctx;
    MD5_Init(&ctx);
    // 1000 bytes go in as 27 pieces of 37 and a last one of 1. The second piece, bytes 37 to 73,
    // crosses the 64-byte block boundary, so the context must carry a partial block over.
    for (size_t i = 0; i < text.size(); i += 37)
        MD5_Update(&ctx, text.data() + i, std::min<size_t>(37, text.size() - i));
    uint8_t digest[16];
    MD5_Final(digest, &ctx);
    EXPECT_EQ(Hex(digest, 16), Md5Hex(text));
}

// The 56-byte text leaves no room in its 64-byte block for the padding byte and the 8-byte length,
// so finishing it takes a second block.
TEST(SHA1, PublishedVectors) {
    EXPECT_EQ(Sha1Hex(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(Sha1Hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(Sha1Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    // A million 'a's, fed in pieces.
    SHA1Context ctx;
    SHA1_Reset(&ctx);
    std::string piece(1000, 'a');
    for (int i = 0; i < 1000; ++i) SHA1_Input(&ctx, piece.data(), piece.size());
    ASSERT_TRUE(SHA1_Result(&ctx));
    EXPECT_EQ(Sha1Words(ctx), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

// A finished context answers again with the same words, but non-empty input after the result makes
// the next SHA1_Result fail until SHA1_Reset.
TEST(SHA1, ResultIsStableAndLaterInputCorrupts) {
    SHA1Context ctx;
    SHA1_Reset(&ctx);
    SHA1_Input(&ctx, "abc", 3);
    ASSERT_TRUE(SHA1_Result(&ctx));
    std::string first = Sha1Words(ctx);
    ASSERT_TRUE(SHA1_Result(&ctx));  // no second padding
    EXPECT_EQ(Sha1Words(ctx), first);

    SHA1_Input(&ctx, "abc", 0);  // length 0 does nothing, even after the result
    EXPECT_TRUE(SHA1_Result(&ctx));
    SHA1_Input(&ctx, "d", 1);
    EXPECT_FALSE(SHA1_Result(&ctx));

    SHA1_Reset(&ctx);  // a reset context is usable again
    SHA1_Input(&ctx, "abc", 3);
    ASSERT_TRUE(SHA1_Result(&ctx));
    EXPECT_EQ(Sha1Words(ctx), first);
}

TEST(Base64, Encode) {
    struct Case {
        std::string input, text;
    } cases[] = {
        {"abc", "YWJj"}, {"ab", "YWI="}, {"a", "YQ=="}, {"", ""},
        {"Hello, World!", "SGVsbG8sIFdvcmxkIQ=="},
        {std::string("\xff\xfe\x00\x01", 4), "//4AAQ=="},
    };
    for (const Case& c : cases) {
        // Four characters for every three bytes or part of them, plus the NUL: 13 bytes give 4 * 5
        // + 1 = 21. The '#' fill proves that the last element was written.
        std::vector<char> out(4 * ((c.input.size() + 2) / 3) + 1, '#');
        Base64_Encode(c.input.data(), static_cast<int32_t>(c.input.size()), out.data());
        EXPECT_EQ(std::string(out.data()), c.text);
        EXPECT_EQ(out.back(), '\0') << "the text ends with a NUL";
    }
}

TEST(Base64, DecodeStopsAtPaddingAndForeignCharacters) {
    struct Case {
        const char* text;
        std::string bytes;
    } cases[] = {
        {"YWJj", "abc"},
        {"YWJj ZGVm", "abc"},    // a blank ends the text
        {"YWI=ZGVm", "ab"},      // '=' ends the text
        {"YQ==", "a"},
        {"YWI", "ab"},           // three leftover characters: two bytes
        {"YWJjZ", "abc"},        // one leftover character: nothing
        {"//4AAQ==", std::string("\xff\xfe\x00\x01", 4)},
        {"", ""},
        {"!!!", ""},
    };
    for (const Case& c : cases) {
        // The capacity must exceed the decoded length even for empty text, because out[n] is read
        // below. The 0xAA fill shows that the zero there comes from the decoder.
        int32_t cap = Base64_DecodeCapacity(static_cast<int32_t>(std::strlen(c.text)));
        std::vector<uint8_t> out(cap, 0xAA);
        int32_t n = Base64_Decode(c.text, cap, out.data(), true);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out.data()), n), c.bytes) << c.text;
        EXPECT_EQ(out[n], 0) << "NUL after the bytes for " << c.text;
    }
}

// When the capacity cuts the output short, no NUL follows it: out[2] keeps 0xAA although the last
// argument is true.
TEST(Base64, DecodeNeverWritesAtOrPastCapacityLessOne) {
    // Text for six bytes, capacity 3: only two bytes written, nothing else touched.
    uint8_t out[8];
    std::memset(out, 0xAA, sizeof out);
    EXPECT_EQ(Base64_Decode("YWJjZGVm", 3, out, true), 2);
    EXPECT_EQ(out[0], 'a');
    EXPECT_EQ(out[1], 'b');
    for (int i = 2; i < 8; ++i) EXPECT_EQ(out[i], 0xAA) << i;
    // Capacity 0 or negative writes nothing.
    EXPECT_EQ(Base64_Decode("YWJj", 0, out, true), 0);
    EXPECT_EQ(Base64_Decode("YWJj", -4, out, true), 0);
    EXPECT_EQ(out[0], 'a');
}

TEST(Base64, RoundTripOfEveryLengthUpTo64) {
    std::vector<uint8_t> data(64);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 37 + 200);
    // These lengths cover all three remainders by 3, so the text ends with no, one or two '='
    // signs.
    for (int32_t len = 0; len <= 64; ++len) {
        std::vector<char> text(4 * ((len + 2) / 3) + 1);
        Base64_Encode(data.data(), len, text.data());
        int32_t cap = Base64_DecodeCapacity(static_cast<int32_t>(std::strlen(text.data())));
        std::vector<uint8_t> back(cap);
        ASSERT_EQ(Base64_Decode(text.data(), cap, back.data(), false), len);
        EXPECT_EQ(std::memcmp(back.data(), data.data(), len), 0) << len;
    }
}

// The low 32 bits are read as signed, so 0xFFFFFFFF becomes -1 and positions from 2^31 up do not
// keep their value.
TEST(Checksum, FilePositionToIntKeepsLowBits) {
    EXPECT_EQ(File_PositionToInt(1234), 1234);
    EXPECT_EQ(File_PositionToInt((int64_t(1) << 32) + 5), 5);
    EXPECT_EQ(File_PositionToInt(0xFFFFFFFFll), -1);
}
