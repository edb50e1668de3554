// Binary buffers: typed access, alignment, wrapping, seeking, resizing, copying, filling and the
// digests, including the size and position limits that keep script numbers from wrapping or
// allocating without bound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "data/Buffer.h"
#include "foundation/MD5.h"
#include "foundation/MemoryManager.h"
#include "vm/RValue.h"

namespace {

// A script value that releases itself.
struct Value {
    RValue v;
    Value() { RValue_InitReal(&v, 0.0); }
    explicit Value(double d) { RValue_InitReal(&v, d); }
    explicit Value(const char* s) {
        v.v64 = 0;
        v.flags = 0;
        RValue_InitString(&v, s);
    }
    ~Value() { RValue_Release(&v); }
    Value(const Value&) = delete;
    RValue* operator&() { return &v; }
    double Real() const { return v.val; }
    std::string Text() const {
        const char* t = RValue_GetString(&v);
        return t ? t : "<none>";
    }
};

std::vector<uint8_t> Bytes(const IBuffer& b) { return std::vector<uint8_t>(b.m_pData, b.m_pData + b.m_Size); }

int32_t WriteReal(IBuffer& b, int32_t type, double d) {
    Value v(d);
    return b.Write(type, &v);
}

double ReadReal(IBuffer& b, int32_t type, int32_t* result = nullptr) {
    Value v;
    int32_t r = b.Read(type, &v);
    if (result) *result = r;
    return v.Real();
}

TEST(Buffer_Core, TypeSizes) {
    const int32_t expected[] = {0, 1, 1, 2, 2, 4, 4, 2, 4, 8, 1, 0, 8, 0, 0};
    for (int32_t t = 0; t <= 14; ++t) EXPECT_EQ(Buffer_TypeSize(t), expected[t]) << "type " << t;
    EXPECT_EQ(Buffer_TypeSize(-1), 0);
}

TEST(Buffer_Core, ConstructorRoundsAlignmentAndAlignsData) {
    struct Case { int32_t requested, used; } cases[] = {{0, 1}, {1, 1}, {1024, 1}, {600, 128}, {512, 512}, {3, 4}, {16, 16}};
    for (const Case& c : cases) {
        Buffer_Standard b(10, buffer_fixed, c.requested);
        EXPECT_EQ(b.m_Alignment, c.used) << c.requested;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(b.m_pData) % static_cast<uintptr_t>(c.used), 0u);
        EXPECT_EQ(b.m_UsedSize, 10);
        EXPECT_EQ(b.m_Position, 0);
        for (uint8_t byte : Bytes(b)) EXPECT_EQ(byte, 0);
    }
}

TEST(Buffer_Core, FixedWriteAlignsAndRefusesWhatDoesNotFit) {
    Buffer_Standard b(8, buffer_fixed, 4);
    EXPECT_EQ(WriteReal(b, buffer_u8, 1), 0);
    EXPECT_EQ(b.m_Position, 1);
    EXPECT_EQ(WriteReal(b, buffer_u16, 2), 0);
    EXPECT_EQ(b.m_Position, 6);
    EXPECT_EQ(b.m_pData[4], 2);
    EXPECT_EQ(b.m_pData[5], 0);
    EXPECT_EQ(WriteReal(b, buffer_s32, -1), -2);
    EXPECT_EQ(b.m_Position, 8);  // still aligned by the refused write
    EXPECT_EQ(Bytes(b), (std::vector<uint8_t>{1, 0, 0, 0, 2, 0, 0, 0}));
}

TEST(Buffer_Core, GrowDoublesAndTracksUsedSize) {
    Buffer_Standard b(4, buffer_grow, 1);
    b.m_UsedSize = 0;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(WriteReal(b, buffer_u8, i + 1), 0);
    EXPECT_EQ(b.m_Size, 8);
    EXPECT_EQ(b.m_UsedSize, 5);
    EXPECT_EQ(Bytes(b), (std::vector<uint8_t>{1, 2, 3, 4, 5, 0, 0, 0}));
}

TEST(Buffer_Core, WrapWritesContinueAtStartAndTrackWrapOffset) {
    Buffer_Standard b(6, buffer_wrap, 4);
    EXPECT_EQ(WriteReal(b, buffer_s32, 0x04030201), 0);
    EXPECT_EQ(b.m_Position, 4);
    EXPECT_EQ(WriteReal(b, buffer_s32, 0x0D0C0B0A), 0);
    EXPECT_EQ(Bytes(b), (std::vector<uint8_t>{0x0C, 0x0D, 3, 4, 0x0A, 0x0B}));
    EXPECT_EQ(b.m_Position, 2);
    EXPECT_EQ(b.m_WrapOffset, 2);
    EXPECT_EQ(WriteReal(b, buffer_s32, 0x11111111), 0);  // 2 + 2 is a multiple of 4: no move
    EXPECT_EQ(b.m_pData[2], 0x11);
    EXPECT_EQ(b.m_Position, 0);
}

TEST(Buffer_Core, ReadOutsideAndStringsUpToUsedSize) {
    Buffer_Standard fixed(8, buffer_fixed, 1);
    fixed.m_Position = 7;
    int32_t r;
    EXPECT_EQ(ReadReal(fixed, buffer_u16, &r), -3.0);
    EXPECT_EQ(r, -1);

    Buffer_Standard b(4, buffer_fixed, 1);
    b.Resize(8);
    EXPECT_EQ(b.m_UsedSize, 4);
    b.m_Position = 4;
    Value s;
    EXPECT_EQ(b.Read(buffer_string, &s), 0);
    EXPECT_EQ(s.Text(), "");
    EXPECT_EQ(b.m_Position, 5);

    Buffer_Standard t(8, buffer_fixed, 1);
    std::memcpy(t.m_pData, "ab\0cdefg", 8);
    Value a, rest;
    EXPECT_EQ(t.Read(buffer_string, &a), 0);
    EXPECT_EQ(a.Text(), "ab");
    EXPECT_EQ(t.Read(buffer_text, &rest), 0);  // no NUL before the used size
    EXPECT_EQ(rest.Text(), "cdefg");
    EXPECT_EQ(t.m_Position, 9);
}

TEST(Buffer_Core, NumericEncodingsRoundTrip) {
    struct Case {
        int32_t type;
        double in;
        std::vector<uint8_t> bytes;
        double out;
    } cases[] = {
        {buffer_u8, 300, {44}, 44},
        {buffer_u8, -1, {255}, 255},
        {buffer_s8, 200, {200}, -56},
        {buffer_u16, 65537.9, {1, 0}, 1},
        {buffer_s16, -2, {0xFE, 0xFF}, -2},
        {buffer_u32, 4294967295.0, {0xFF, 0xFF, 0xFF, 0xFF}, 4294967295.0},
        {buffer_u32, -1, {0xFF, 0xFF, 0xFF, 0xFF}, 4294967295.0},
        {buffer_s32, -5.7, {0xFB, 0xFF, 0xFF, 0xFF}, -5},
        {buffer_s32, 3e9, {0, 0, 0, 0x80}, -2147483648.0},  // out of range: no UB, fixed result
        {buffer_s32, NAN, {0, 0, 0, 0x80}, -2147483648.0},
        {buffer_u8, 1e300, {0}, 0},
        {buffer_bool, 0.5, {0}, 0},
        {buffer_bool, 0.51, {1}, 1},
        {buffer_f32, 1.5, {0, 0, 0xC0, 0x3F}, 1.5},
        {buffer_f64, -2.25, {0, 0, 0, 0, 0, 0, 2, 0xC0}, -2.25},
    };
    for (const Case& c : cases) {
        Buffer_Standard b(8, buffer_fixed, 1);
        EXPECT_EQ(WriteReal(b, c.type, c.in), 0) << c.type << " " << c.in;
        EXPECT_EQ(std::vector<uint8_t>(b.m_pData, b.m_pData + c.bytes.size()), c.bytes) << c.type << " " << c.in;
        b.Seek(0, 0);
        EXPECT_EQ(ReadReal(b, c.type), c.out) << c.type << " " << c.in;
    }
    // f32 beyond single range becomes an infinity rather than undefined behaviour.
    Buffer_Standard f(4, buffer_fixed, 1);
    EXPECT_EQ(WriteReal(f, buffer_f32, 1e300), 0);
    f.Seek(0, 0);
    EXPECT_TRUE(std::isinf(ReadReal(f, buffer_f32)));
}

TEST(Buffer_Core, UnwritableTypesAndF16) {
    Buffer_Standard b(8, buffer_fixed, 1);
    EXPECT_EQ(WriteReal(b, buffer_f16, 1), -1);
    EXPECT_EQ(WriteReal(b, 99, 1), -1);
    EXPECT_EQ(WriteReal(b, buffer_string, 1), -1);  // a real has no text
    b.m_pData[0] = 0x3C;
    int32_t r;
    EXPECT_EQ(ReadReal(b, buffer_f16, &r), 0.0);
    EXPECT_EQ(r, -1);
    EXPECT_EQ(b.m_Position, 2);  // the two bytes are consumed
}

TEST(Buffer_Core, U64CarriesRawPayload) {
    Buffer_Standard b(16, buffer_fixed, 1);
    RValue v;
    v.v64 = static_cast<int64_t>(0x0123456789ABCDEFull);
    v.flags = 0;
    v.kind = VALUE_REAL;
    EXPECT_EQ(b.Write(buffer_u64, &v), 0);
    EXPECT_EQ(b.m_pData[0], 0xEF);
    b.Seek(0, 0);
    Value out;
    EXPECT_EQ(b.Read(buffer_u64, &out), 0);
    EXPECT_EQ(static_cast<uint64_t>(out.v.v64), 0x0123456789ABCDEFull);
    EXPECT_EQ(out.v.kind, VALUE_REAL);
    // Peek and poke do not handle u64.
    Value peeked(7.0);
    b.Peek(0, buffer_u64, &peeked);
    EXPECT_EQ(peeked.Real(), 0.0);
    b.Poke(8, buffer_u64, &v);
    EXPECT_EQ(b.m_pData[8], 0);
}

TEST(Buffer_Core, SeekBases) {
    Buffer_Standard wrap(10, buffer_wrap, 1);
    wrap.m_Position = 1;
    EXPECT_EQ(wrap.Seek(1, -3), 8);
    Buffer_Standard fixed(10, buffer_fixed, 1);
    fixed.m_Position = 1;
    EXPECT_EQ(fixed.Seek(1, -3), 0);
    EXPECT_EQ(fixed.Seek(0, 25), 25);  // no upper bound
    EXPECT_EQ(fixed.Seek(0, -4), 0);
    EXPECT_EQ(fixed.Seek(2, 3), 7);
    EXPECT_EQ(fixed.Seek(2, 30), 0);
    EXPECT_EQ(fixed.Seek(2, -3), 10);
    EXPECT_EQ(fixed.Seek(7, 3), 10);  // unknown base: unchanged
    // Far relative seeks on a wrap buffer land inside it.
    EXPECT_EQ(wrap.Seek(0, 0), 0);
    EXPECT_EQ(wrap.Seek(1, 2000000003), 3);
    EXPECT_EQ(wrap.Seek(1, -2000000005), 8);
}

TEST(Buffer_Core, WrapSeekKeepsAlignmentPhase) {
    // Wrapping back across the start of a 6-byte buffer of alignment 4 moves the wrap offset
    // back by 6 mod 4, so an aligned position stays aligned to the same absolute stream.
    Buffer_Standard b(6, buffer_wrap, 4);
    b.m_Position = 1;
    b.Seek(1, -3);
    EXPECT_EQ(b.m_Position, 4);
    EXPECT_EQ(b.m_WrapOffset, 2);
}

TEST(Buffer_Core, PeekAndPokeLeaveThePosition) {
    Buffer_Standard b(4, buffer_fixed, 1);
    b.m_UsedSize = 0;
    Value v(0x0201);
    b.Poke(2, buffer_u16, &v);
    EXPECT_EQ(b.m_UsedSize, 4);
    EXPECT_EQ(b.m_Position, 0);
    Value out;
    b.Peek(2, buffer_u16, &out);
    EXPECT_EQ(out.Real(), 0x0201);
    b.Peek(3, buffer_u16, &out);  // does not fit
    EXPECT_EQ(out.Real(), 0.0);
    b.Peek(-1, buffer_u8, &out);
    EXPECT_EQ(out.Real(), 0.0);
    b.Poke(3, buffer_u16, &v);  // does not fit: nothing
    EXPECT_EQ(b.m_pData[3], 2);

    Buffer_Standard w(4, buffer_wrap, 1);
    Value s("xyz");
    w.Poke(6, buffer_string, &s);  // 6 mod 4 = 2; wraps
    EXPECT_EQ(Bytes(w), (std::vector<uint8_t>{'z', 0, 'x', 'y'}));
    w.Peek(7, buffer_u16, &out);
    EXPECT_EQ(out.Real(), 'y' + ('z' << 8));
}

TEST(Buffer_Core, ResizeKeepsPrefixAndResetsPosition) {
    Buffer_Standard b(10, buffer_fixed, 1);
    for (int i = 0; i < 10; ++i) b.m_pData[i] = static_cast<uint8_t>(i + 1);
    b.m_Position = 9;
    b.Resize(5);
    EXPECT_EQ(b.m_Position, 0);
    EXPECT_EQ(b.m_Size, 5);
    EXPECT_EQ(Bytes(b), (std::vector<uint8_t>{1, 2, 3, 4, 5}));
    b.Resize(7);
    EXPECT_EQ(Bytes(b), (std::vector<uint8_t>{1, 2, 3, 4, 5, 0, 0}));
    EXPECT_EQ(b.m_UsedSize, 5);
}

TEST(Buffer_Core, SizeLimitsAreRefused) {
    Buffer_Standard b(4, buffer_grow, 1);
    EXPECT_EQ(b.Resize(-1), 4);
    EXPECT_EQ(b.m_Size, 4);
    EXPECT_EQ(b.Resize(Buffer_MaxSize + 1), 4);
    EXPECT_EQ(b.m_Size, 4);
    Buffer_Standard negative(-5, buffer_fixed, 1);
    EXPECT_EQ(negative.m_Size, 0);
}

TEST(Buffer_Core, FarSeekThenWriteNeitherWrapsNorAllocates) {
    // A position near the top of the int32 range: the write end is computed in 64 bits and the
    // growth that would be needed is refused, so the position never turns negative.
    Buffer_Standard grow(16, buffer_grow, 8);
    int64_t before = MemoryManager::BytesInUse();
    grow.Seek(0, INT32_MAX - 2);
    EXPECT_EQ(WriteReal(grow, buffer_u32, 1), -2);
    EXPECT_GE(grow.m_Position, 0);
    EXPECT_EQ(grow.m_Size, 16);
    grow.Seek(0, 1 << 30);
    EXPECT_EQ(WriteReal(grow, buffer_f64, 1), -2);
    EXPECT_EQ(grow.m_Size, 16);
    EXPECT_LE(MemoryManager::BytesInUse() - before, 64);
    // Relative seeks saturate instead of overflowing.
    grow.Seek(0, INT32_MAX - 1);
    EXPECT_EQ(grow.Seek(1, INT32_MAX), INT32_MAX);
    EXPECT_EQ(WriteReal(grow, buffer_u8, 1), -2);
    EXPECT_GE(grow.m_Position, 0);
    // Byte writes past the limit are refused too.
    uint8_t byte = 1;
    grow.Seek(0, Buffer_MaxSize);
    EXPECT_EQ(grow.WriteBytes(&byte, 1, 1), 0);
    EXPECT_EQ(grow.m_Size, 16);
    // A modest far write still grows to fit.
    grow.Seek(0, 96);
    EXPECT_EQ(WriteReal(grow, buffer_u8, 9), 0);
    EXPECT_EQ(grow.m_Size, 128);
    EXPECT_EQ(grow.m_pData[96], 9);
}

TEST(Buffer_Core, EmptyGrowBufferGrowsStraightToSize) {
    Buffer_Standard b(4, buffer_grow, 1);
    b.Resize(0);
    EXPECT_EQ(b.m_Size, 0);
    EXPECT_EQ(WriteReal(b, buffer_u32, 7), 0);
    EXPECT_EQ(b.m_Size, 4);
    Buffer_Standard empty;
    EXPECT_EQ(empty.WriteString("hi"), 0);
    EXPECT_EQ(empty.m_Size, 3);
}

// Every operation on a wrap buffer of size 0 must end and touch nothing.
TEST(Buffer_Core, ZeroSizeWrapBufferOperationsEnd) {
    Buffer_Standard w(0, buffer_wrap, 4);
    w.m_Position = 5;
    EXPECT_EQ(WriteReal(w, buffer_u8, 1), -2);
    EXPECT_EQ(WriteReal(w, buffer_s32, 1), -2);
    int32_t r;
    EXPECT_EQ(ReadReal(w, buffer_u32, &r), -3.0);
    EXPECT_EQ(r, -1);
    Value out(5.0);
    w.Peek(3, buffer_u8, &out);
    EXPECT_EQ(out.Real(), 0.0);
    Value v(1.0);
    w.Poke(3, buffer_u8, &v);
    w.Poke(3, buffer_s32, &v);
    w.Fill(0, -1, buffer_u8, &v, -1, true);
    w.Fill(0, 100, buffer_u8, &v, -1, true);
    Value md5("untouched"), sha("untouched");
    w.MD5(&md5, 3, 10);
    w.SHA1(&sha, -3, -1);
    EXPECT_EQ(md5.Text(), "untouched");
    EXPECT_EQ(sha.Text(), "untouched");
    EXPECT_EQ(w.Seek(1, -7), 0);
    uint8_t bytes[4] = {1, 2, 3, 4};
    EXPECT_EQ(w.WriteBytes(bytes, 1, 4), 0);
    EXPECT_EQ(w.ReadBytes(bytes, 1, 4), 0);
    // Offsets into a wrap buffer go round its size, so an empty one has nowhere to put bytes:
    // copies and decodes into it are not grown to some offset; copies out of it have no
    // source bytes.
    Buffer_Standard fixed(4, buffer_fixed, 1);
    w.Copy(0, -1, &fixed, 0);
    fixed.Copy(0, -1, &w, 2);
    fixed.Copy(0, -1, &w, 200000000);
    EXPECT_TRUE(w.Base64Decode("AQID", 100000000, -1));
    EXPECT_EQ(w.m_Size, 0);
    EXPECT_FALSE(w.CountsAsGrowable());
    Buffer_Standard emptyFixed(0, buffer_fixed, 1);
    EXPECT_TRUE(emptyFixed.CountsAsGrowable());  // other empty kinds still grow to fit
    fixed.Copy(0, -1, &emptyFixed, 1);
    EXPECT_EQ(emptyFixed.m_Size, 5);
    Buffer_Standard w2(0, buffer_wrap, 1);
    EXPECT_EQ(Buffer_CopyFromMemory(&w2, bytes, 4, 0, 4, 0, false, true, true), -1);
    EXPECT_EQ(Memory_CopyWrapped(bytes, 4, 0, bytes, 0, 0, 4, true, true), -1);
}

TEST(Buffer_Core, FillAlignmentStrideAndShortTail) {
    // u16 fill of 9 bytes with alignment 1: four values; the last byte cannot hold one and the
    // fill ends, leaving it as it was.
    Buffer_Standard b(9, buffer_fixed, 1);
    std::memset(b.m_pData, 0xAA, 9);
    Value v(0x0201);
    b.Fill(0, 9, buffer_u16, &v, -1, true);
    EXPECT_EQ(Bytes(b), (std::vector<uint8_t>{1, 2, 1, 2, 1, 2, 1, 2, 0xAA}));

    // Alignment 4, misaligned start: padding first, values on multiples of 4, zeroed padding.
    Buffer_Standard a(12, buffer_fixed, 4);
    std::memset(a.m_pData, 0xAA, 12);
    Value one(7);
    a.Fill(1, -1, buffer_u8, &one, -1, true);
    EXPECT_EQ(Bytes(a), (std::vector<uint8_t>{0xAA, 0, 0, 0, 7, 0, 0, 0, 7, 0, 0, 0}));

    // Without clearing the padding only the values are written.
    Buffer_Standard keep(8, buffer_fixed, 4);
    std::memset(keep.m_pData, 0xAA, 8);
    keep.Fill(0, 8, buffer_u8, &one, -1, false);
    EXPECT_EQ(Bytes(keep), (std::vector<uint8_t>{7, 0xAA, 0xAA, 0xAA, 7, 0xAA, 0xAA, 0xAA}));

    // A stride: values one stride apart, a value longer than the stride cut to it.
    Buffer_Standard s(8, buffer_fixed, 1);
    Value word(0x04030201);
    s.Fill(0, 8, buffer_s32, &word, 3, true);
    EXPECT_EQ(Bytes(s), (std::vector<uint8_t>{1, 2, 3, 1, 2, 3, 0, 0}));

    // Wrap kind: the offset comes into the buffer and the fill wraps round the end.
    Buffer_Standard w(4, buffer_wrap, 1);
    w.Fill(6, 4, buffer_u16, &v, -1, true);
    EXPECT_EQ(Bytes(w), (std::vector<uint8_t>{1, 2, 1, 2}));

    // Strings with their NUL; empty text and unknown types do nothing.
    Buffer_Standard t(6, buffer_fixed, 1);
    Value ab("ab"), empty("");
    t.Fill(0, 6, buffer_string, &ab, -1, true);
    EXPECT_EQ(Bytes(t), (std::vector<uint8_t>{'a', 'b', 0, 'a', 'b', 0}));
    t.Fill(0, 6, buffer_text, &empty, -1, true);
    t.Fill(0, 6, buffer_f16, &v, -1, true);
    EXPECT_EQ(t.m_pData[0], 'a');
}

// The value-by-value fill, written out plainly: a value at each start while a whole one fits,
// zeros up to the next start.
std::vector<uint8_t> ReferenceFill(int32_t size, int32_t alignment, int32_t offset, int32_t count,
                                   const std::vector<uint8_t>& value, int32_t stride) {
    std::vector<uint8_t> out(static_cast<size_t>(size), 0xAA);
    int64_t limit = offset + std::min<int64_t>(count, size - offset);
    int64_t len = stride > 0 ? std::min<int64_t>(static_cast<int64_t>(value.size()), stride) : static_cast<int64_t>(value.size());
    auto up = [&](int64_t x) { return (x + alignment - 1) / alignment * alignment; };
    int64_t cur = offset;
    int64_t next = stride > 0 ? offset : up(offset);
    while (cur < limit) {
        if (cur == next) {
            if (limit - cur < len) break;
            for (int64_t i = 0; i < len; ++i) out[static_cast<size_t>(cur + i)] = value[static_cast<size_t>(i)];
            cur += len;
            next = stride > 0 ? next + stride : up(cur);
        }
        for (; cur < std::min(next, limit); ++cur) out[static_cast<size_t>(cur)] = 0;
    }
    return out;
}

TEST(Buffer_Core, FillMatchesValueByValueFill) {
    Value word(0x04030201);
    const std::vector<uint8_t> wordBytes = {1, 2, 3, 4};
    for (int32_t alignment : {1, 2, 4, 8}) {
        for (int32_t stride : {-1, 1, 3, 4, 6}) {
            for (int32_t offset : {0, 1, 5}) {
                for (int32_t count : {0, 3, 7, 40, 1000}) {
                    Buffer_Standard b(61, buffer_fixed, alignment);
                    std::memset(b.m_pData, 0xAA, 61);
                    b.Fill(offset, count, buffer_s32, &word, stride, true);
                    EXPECT_EQ(Bytes(b), ReferenceFill(61, alignment, offset, count, wordBytes, stride))
                        << "alignment " << alignment << " stride " << stride << " offset " << offset << " count " << count;
                }
            }
        }
    }
}

TEST(Buffer_Core, CopyBetweenBuffersWrapsAndGrows) {
    Buffer_Standard src(6, buffer_wrap, 1);
    for (int i = 0; i < 6; ++i) src.m_pData[i] = static_cast<uint8_t>(i + 1);
    Buffer_Standard dest(4, buffer_wrap, 1);
    // Source offset 4, 5 bytes: 5, 6, 1, 2, 3; destination from offset 3 wrapping.
    src.Copy(4, 5, &dest, 3);
    EXPECT_EQ(Bytes(dest), (std::vector<uint8_t>{6, 1, 2, 3}));  // 5 6 1 2 3 at 3 0 1 2 3

    Buffer_Standard grow(2, buffer_grow, 1);
    src.Copy(0, -1, &grow, 1);
    EXPECT_EQ(grow.m_Size, 7);
    EXPECT_EQ(Bytes(grow), (std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 6}));

    Buffer_Standard fixed(3, buffer_fixed, 1);
    src.Copy(0, -1, &fixed, 1);  // cut at the destination's end
    EXPECT_EQ(Bytes(fixed), (std::vector<uint8_t>{0, 1, 2}));

    // A buffer copied into itself with growth works from a snapshot of its bytes.
    Buffer_Standard self(4, buffer_grow, 1);
    for (int i = 0; i < 4; ++i) self.m_pData[i] = static_cast<uint8_t>(10 + i);
    self.Copy(0, 4, &self, 2);
    EXPECT_EQ(Bytes(self), (std::vector<uint8_t>{10, 11, 10, 11, 12, 13}));
}

TEST(Buffer_Core, CopyFromMemoryRules) {
    const uint8_t src[4] = {1, 2, 3, 4};
    Buffer_Standard fixed(4, buffer_fixed, 1);
    EXPECT_EQ(Buffer_CopyFromMemory(nullptr, src, 4, 0, -1, 0, false, false, false), -1);
    EXPECT_EQ(Buffer_CopyFromMemory(&fixed, src, 0, 0, -1, 0, false, false, false), -1);
    EXPECT_EQ(Buffer_CopyFromMemory(&fixed, src, 4, 0, -1, 4, false, false, false), -1);
    EXPECT_EQ(Buffer_CopyFromMemory(&fixed, src, 4, 9, -1, -3, false, false, false), 1);  // last byte at 0
    EXPECT_EQ(fixed.m_pData[0], 4);
    EXPECT_EQ(Buffer_CopyFromMemory(&fixed, src, 4, -1, 6, 0, false, false, true), 4);  // source wraps from 3
    EXPECT_EQ(Bytes(fixed), (std::vector<uint8_t>{4, 1, 2, 3}));
    uint8_t out[3] = {0, 0, 0};
    // Four bytes into three from offset 2: 1 at 2, then 2, 3, 4 from the start again.
    EXPECT_EQ(Memory_CopyWrapped(out, 3, 2, src, 4, 0, 4, true, false), 3);
    EXPECT_EQ(out[0], 2);
    EXPECT_EQ(out[1], 3);
    EXPECT_EQ(out[2], 4);
}

TEST(Buffer_Core, DigestsOverRanges) {
    Buffer_Standard b(3, buffer_fixed, 1);
    std::memcpy(b.m_pData, "abc", 3);
    Value md5, sha;
    b.MD5(&md5, 0, -1);
    b.SHA1(&sha, 0, -1);
    EXPECT_EQ(md5.Text(), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(sha.Text(), "a9993e364706816aba3e25717850c26c9cd0d89d");
    b.MD5(&md5, -5, 100);  // clamped to the whole buffer
    EXPECT_EQ(md5.Text(), "900150983cd24fb0d6963f7d28e17f72");

    // A wrap buffer of "cab" from offset 1 over 3 bytes digests "abc"; from -2 the same.
    Buffer_Standard w(3, buffer_wrap, 1);
    std::memcpy(w.m_pData, "cab", 3);
    w.MD5(&md5, 1, 3);
    EXPECT_EQ(md5.Text(), "900150983cd24fb0d6963f7d28e17f72");
    w.SHA1(&sha, -2, 3);
    EXPECT_EQ(sha.Text(), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // Longer than the buffer: runs round as often as needed ("abcabc").
    w.MD5(&md5, 1, 6);
    EXPECT_EQ(md5.Text(), "440ac85892ca43ad26d44c7ad9d47d3e");
}

TEST(Buffer_Core, Base64EncodeAndDecodeWholeCapacity) {
    Buffer_Standard b(3, buffer_fixed, 1);
    std::memcpy(b.m_pData, "abc", 3);
    Value text;
    b.Base64Encode(&text, 0, -1);
    EXPECT_EQ(text.Text(), "YWJj");
    b.Base64Encode(&text, 1, 1);
    EXPECT_EQ(text.Text(), "Yg==");

    // The decode capacity is (length x 3) / 4 + 4, and all of it goes in: the text for 1, 2, 3
    // into a 1-byte grow buffer leaves 7 bytes, the decoded ones followed by zeros.
    Buffer_Standard g(1, buffer_grow, 1);
    EXPECT_TRUE(g.Base64Decode("AQID", 0, -1));
    EXPECT_EQ(Bytes(g), (std::vector<uint8_t>{1, 2, 3, 0, 0, 0, 0}));

    // Into a fixed buffer the capacity is cut at the end: zeros follow the decoded bytes.
    Buffer_Standard f(6, buffer_fixed, 1);
    std::memset(f.m_pData, 0xAA, 6);
    EXPECT_TRUE(f.Base64Decode("AQI=", 1, -1));
    EXPECT_EQ(Bytes(f), (std::vector<uint8_t>{0xAA, 1, 2, 0, 0, 0}));
    EXPECT_FALSE(f.Base64Decode(nullptr, 0, -1));
    std::memset(f.m_pData, 0xAA, 6);
    EXPECT_TRUE(f.Base64Decode("", 0, -1));  // capacity 4: four zero bytes
    EXPECT_EQ(Bytes(f), (std::vector<uint8_t>{0, 0, 0, 0, 0xAA, 0xAA}));
}

TEST(Buffer_Core, StringsThroughScratchValue) {
    Buffer_Standard b(8, buffer_grow, 1);
    EXPECT_EQ(b.WriteString(nullptr), 0);  // a single NUL
    EXPECT_EQ(b.m_Position, 1);
    EXPECT_EQ(b.WriteString("hey"), 0);
    EXPECT_EQ(b.m_Scratch.kind, static_cast<uint32_t>(VALUE_UNDEFINED));
    b.Seek(0, 0);
    char* first = b.ReadString();
    char* second = b.ReadString();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(first, "");
    EXPECT_STREQ(second, "hey");
    MemoryManager::Free(first);
    MemoryManager::Free(second);
    b.Seek(0, 100);
    EXPECT_EQ(b.ReadString(), nullptr);
}

TEST(Buffer_Core, ByteTransfer) {
    Buffer_Standard grow(0, buffer_grow, 1);
    const char data[] = "hello";
    EXPECT_EQ(grow.WriteBytes(data, 1, 5), 5);
    EXPECT_EQ(grow.m_Size, 5);  // exact growth
    EXPECT_EQ(grow.WriteBytes(data, 2, 2), 4);
    EXPECT_EQ(grow.m_Size, 9);
    EXPECT_EQ(grow.WriteBytes(nullptr, 1, 5), 0);
    EXPECT_EQ(grow.WriteBytes(data, -1, 5), 0);

    Buffer_Standard fixed(4, buffer_fixed, 1);
    EXPECT_EQ(fixed.WriteBytes(data, 1, 5), 4);
    EXPECT_EQ(fixed.WriteBytes(data, 1, 1), 0);
    fixed.Seek(0, 2);
    char out[8] = {};
    EXPECT_EQ(fixed.ReadBytes(out, 1, 8), 2);
    EXPECT_STREQ(out, "ll");

    Buffer_Standard wrap(3, buffer_wrap, 1);
    wrap.Seek(0, 2);
    EXPECT_EQ(wrap.WriteBytes(data, 1, 5), 5);  // h at 2, e l l o at 0 1 2 0
    EXPECT_EQ(std::string(reinterpret_cast<char*>(wrap.m_pData), 3), "oll");
    EXPECT_EQ(wrap.m_Position, 1);
    char back[6] = {};
    EXPECT_EQ(wrap.ReadBytes(back, 1, 5), 5);
    EXPECT_STREQ(back, "lloll");
}

// Wrap-buffer operations done byte by byte as the rules say, to compare the real ones with:
// every byte goes to the position modulo the size, and each time the position reaches the end
// it starts again at 0 (the wrap offset moving on by the size).
struct ByteWrap {
    std::vector<uint8_t> data;
    int64_t pos = 0;
    int64_t crossings = 0;
    void Put(uint8_t byte) {
        data[static_cast<size_t>(pos++)] = byte;
        if (pos == static_cast<int64_t>(data.size())) {
            pos = 0;
            ++crossings;
        }
    }
};

std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 7);
    return v;
}

// Writes, pokes and byte transfers longer than a wrap buffer leave what writing byte by byte
// leaves: the last lap's bytes, the position after them and the wrap offset of every crossing.
TEST(Buffer_Core, LongWrapTransfersMatchByteByByteWrites) {
    for (int32_t size : {1, 3, 7, 64}) {
        for (int32_t alignment : {1, 4, 8}) {
            for (int32_t length : {0, 1, 5, 64, 1000}) {
                SCOPED_TRACE("size " + std::to_string(size) + " alignment " + std::to_string(alignment) + " length " +
                             std::to_string(length));
                std::vector<uint8_t> text = Pattern(static_cast<size_t>(length), 'a');
                for (uint8_t& c : text) c = static_cast<uint8_t>('a' + c % 26);
                std::string str(text.begin(), text.end());

                // A text write from an aligned place inside the buffer.
                Buffer_Standard b(size, buffer_wrap, alignment);
                ByteWrap ref{std::vector<uint8_t>(static_cast<size_t>(size), 0)};
                ref.pos = alignment == 1 ? size / 2 : 0;
                b.Seek(0, static_cast<int32_t>(ref.pos));
                Value value(str.c_str());
                if (length > 0) {
                    ASSERT_EQ(b.Write(buffer_text, &value), 0);
                    for (uint8_t c : text) ref.Put(c);
                    EXPECT_EQ(Bytes(b), ref.data);
                    EXPECT_EQ(b.m_Position, ref.pos);
                    EXPECT_EQ(b.m_WrapOffset, (ref.crossings * size) % alignment);
                }

                // A poke from an offset beyond the end.
                Buffer_Standard p(size, buffer_wrap, alignment);
                ByteWrap pref{std::vector<uint8_t>(static_cast<size_t>(size), 0)};
                pref.pos = (size * 3 + 2) % size;
                p.Poke(size * 3 + 2, buffer_string, &value);
                for (uint8_t c : text) pref.Put(c);
                pref.Put(0);
                EXPECT_EQ(Bytes(p), pref.data);
                EXPECT_EQ(p.m_Position, 0);

                // Plain bytes in, and read back round and round.
                Buffer_Standard t(size, buffer_wrap, alignment);
                ByteWrap tref{std::vector<uint8_t>(static_cast<size_t>(size), 0)};
                t.Seek(2, 0);  // at the end: the bytes start at 0
                tref.pos = 0;
                EXPECT_EQ(t.WriteBytes(text.data(), 1, length), length);
                for (uint8_t c : text) tref.Put(c);
                EXPECT_EQ(Bytes(t), tref.data);
                if (length > 0) {
                    EXPECT_EQ(t.m_Position, tref.pos);
                }
                std::vector<uint8_t> back(static_cast<size_t>(length) + 1, 0xEE);
                t.Seek(0, 1);
                const int32_t from = 1 % size;
                EXPECT_EQ(t.ReadBytes(back.data(), 1, length), length);
                for (int32_t i = 0; i < length; ++i)
                    ASSERT_EQ(back[static_cast<size_t>(i)], tref.data[static_cast<size_t>((from + i) % size)]) << i;
                EXPECT_EQ(back[static_cast<size_t>(length)], 0xEE);
                if (length > 0) {
                    EXPECT_EQ(t.m_Position, (from + length) % size);
                }
            }
        }
    }
}

// Copies round wrapping buffers, and fills longer than a wrap buffer, match the byte-by-byte
// rules; so do digests that go round a buffer many times.
TEST(Buffer_Core, LongWrapCopiesFillsAndDigestsMatchByteByByte) {
    for (int32_t srcSize : {1, 3, 10}) {
        for (int32_t destSize : {1, 4, 9}) {
            for (int32_t n : {2, 9, 50, 1001}) {
                for (int32_t srcOffset : {-4, 0, 2}) {
                    for (int32_t destOffset : {-1, 0, 7}) {
                        std::vector<uint8_t> srcBytes = Pattern(static_cast<size_t>(srcSize), 1);
                        Buffer_Standard src(srcSize, buffer_wrap, 1);
                        std::memcpy(src.m_pData, srcBytes.data(), srcBytes.size());
                        Buffer_Standard dest(destSize, buffer_wrap, 1);
                        std::memset(dest.m_pData, 0xEE, static_cast<size_t>(destSize));
                        src.Copy(srcOffset, n, &dest, destOffset);
                        ByteWrap ref{std::vector<uint8_t>(static_cast<size_t>(destSize), 0xEE)};
                        ref.pos = ((destOffset % destSize) + destSize) % destSize;
                        int64_t s = ((srcOffset % srcSize) + srcSize) % srcSize;
                        for (int32_t i = 0; i < n; ++i) ref.Put(srcBytes[static_cast<size_t>((s + i) % srcSize)]);
                        EXPECT_EQ(Bytes(dest), ref.data) << srcSize << " " << destSize << " " << n << " " << srcOffset << " "
                                                         << destOffset;
                        // Into a fixed destination the source repeats up to the destination's end.
                        Buffer_Standard fixed(destSize * 50, buffer_fixed, 1);
                        src.Copy(srcOffset, n, &fixed, 3);
                        for (int32_t i = 0; i < std::min(n, destSize * 50 - 3); ++i)
                            ASSERT_EQ(fixed.m_pData[3 + i], srcBytes[static_cast<size_t>((s + i) % srcSize)]) << i;
                    }
                }
            }
        }
    }

    // Fills going round a wrap buffer many times leave the last round's bytes: the fill done into
    // a large fixed buffer, folded onto the wrap buffer's size.
    Value word(0x04030201);
    for (int32_t size : {1, 5, 12, 61}) {
        for (int32_t alignment : {1, 2, 8}) {
            for (int32_t stride : {-1, 3, 4, 9, 100}) {
                for (bool clear : {true, false}) {
                    for (int32_t count : {7, 200, 5003}) {
                        const int32_t offset = 3;
                        Buffer_Standard w(size, buffer_wrap, alignment);
                        std::memset(w.m_pData, 0xAA, static_cast<size_t>(size));
                        w.Fill(offset + size * 2, count, buffer_s32, &word, stride, clear);
                        const int32_t start = (offset + size * 2) % size;
                        Buffer_Standard flat(start + count, buffer_fixed, alignment);
                        std::memset(flat.m_pData, 0xBB, static_cast<size_t>(start + count));
                        flat.Fill(start, count, buffer_s32, &word, stride, clear);
                        std::vector<uint8_t> folded(static_cast<size_t>(size), 0xAA);
                        for (int32_t x = start; x < start + count; ++x)
                            if (flat.m_pData[x] != 0xBB) folded[static_cast<size_t>(x % size)] = flat.m_pData[x];
                        EXPECT_EQ(Bytes(w), folded) << "size " << size << " alignment " << alignment << " stride " << stride
                                                    << " clear " << clear << " count " << count;
                    }
                }
            }
        }
    }

    Buffer_Standard cab(3, buffer_wrap, 1);
    std::memcpy(cab.m_pData, "cab", 3);
    std::string laps;
    for (int i = 0; i < 100000; ++i) laps += "abc";
    laps += "ab";
    MD5Context ctx;
    MD5_Init(&ctx);
    MD5_Update(&ctx, laps.data(), laps.size());
    uint8_t digest[16];
    MD5_Final(digest, &ctx);
    char hex[33];
    for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    Value md5;
    cab.MD5(&md5, 1, static_cast<int32_t>(laps.size()));
    EXPECT_EQ(md5.Text(), hex);
}

// Calls that ask to go round a small wrap buffer for the largest sizes a script can give end
// with the last round's bytes (the work is bounded by the buffer, not by the size asked for).
TEST(Buffer_Core, WrapCallsOfTheLargestSizes) {
    const int32_t huge = std::numeric_limits<int32_t>::max();
    Buffer_Standard src(3, buffer_wrap, 1);
    std::memcpy(src.m_pData, "\x01\x02\x03", 3);
    Buffer_Standard dest(5, buffer_wrap, 1);
    src.Copy(0, huge, &dest, 0);
    // Byte i of the copy (i < huge) is src[i % 3] at dest[i % 5]; the last one at each place wins.
    for (int64_t p = 0; p < 5; ++p) {
        int64_t last = huge - 1 - ((huge - 1 - p) % 5);
        EXPECT_EQ(dest.m_pData[p], 1 + last % 3) << p;
    }
    EXPECT_EQ(dest.m_UsedSize, 5);

    Value seven(7);
    Buffer_Standard w(7, buffer_wrap, 2);
    w.Fill(0, huge, buffer_u8, &seven, -1, true);
    // Values on even offsets, zeros between; the last offset at each place decides it.
    for (int64_t p = 0; p < 7; ++p) {
        int64_t last = huge - 1 - ((huge - 1 - p) % 7);
        EXPECT_EQ(w.m_pData[p], last % 2 == 0 ? 7 : 0) << p;
    }
    Buffer_Standard one(1, buffer_wrap, 1);
    one.Fill(5, huge, buffer_u8, &seven, huge, true);  // one value, then a stride of padding
    EXPECT_EQ(one.m_pData[0], 0);

    std::vector<uint8_t> big(1 << 20, 0x5A);
    Buffer_Standard small(3, buffer_wrap, 1);
    EXPECT_EQ(small.WriteBytes(big.data(), 1, static_cast<int32_t>(big.size())), static_cast<int32_t>(big.size()));
    EXPECT_EQ(Bytes(small), (std::vector<uint8_t>{0x5A, 0x5A, 0x5A}));
}

TEST(Buffer_Core, FastBufferBytesOnly) {
    Buffer_Fast f(2, buffer_fast, 1);
    EXPECT_EQ(WriteReal(f, buffer_u8, 7), 0);
    EXPECT_EQ(WriteReal(f, buffer_u8, 8), 0);
    EXPECT_EQ(WriteReal(f, buffer_u8, 9), -2);
    EXPECT_EQ(WriteReal(f, buffer_s16, 1), -4);
    int32_t r;
    EXPECT_EQ(ReadReal(f, buffer_u8, &r), 0.0);
    EXPECT_EQ(r, -2);
    f.Seek(0, 0);
    EXPECT_EQ(ReadReal(f, buffer_u8, &r), 7.0);
    EXPECT_EQ(ReadReal(f, buffer_s8, &r), 0.0);
    EXPECT_EQ(r, -4);
    Value v(300);
    f.Poke(1, buffer_u8, &v);
    Value out;
    f.Peek(1, buffer_u8, &out);
    EXPECT_EQ(out.Real(), 44);
    f.Peek(2, buffer_u8, &out);
    EXPECT_EQ(out.Real(), 0);
}

}  // namespace
