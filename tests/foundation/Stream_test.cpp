/*
 * Checks the in-memory byte stream: typed reads and writes, length-prefixed strings and blocks,
 * copying and borrowing, hex text and zlib compression. Most tests write or assemble bytes, move
 * the position back and read them again, since reads and writes share one position. Failed reads
 * are judged by three things together: the returned value, the read-failed flag and an unchanged
 * position. Streams built from exact bytes are used where a read must stop at the end of the data,
 * because a stream that grew while being written can report a size larger than what was written.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/MemoryManager.h"
#include "foundation/Stream.h"

namespace {

// Lets a unique_ptr release streams through CStream::Delete, both those made by StreamOf and those
// returned by ReadStream and ZDecompressStream, so a failed ASSERT does not leak them.
struct StreamDeleter {
    void operator()(CStream* s) const { CStream::Delete(s); }
};
using StreamPtr = std::unique_ptr<CStream, StreamDeleter>;

// Copies n bytes out for comparison. There is no bounds check, so the caller must keep from + n
// within GetSize.
std::vector<uint8_t> Bytes(const CStream& s, int64_t from, int64_t n) {
    return std::vector<uint8_t>(s.GetMemory() + from, s.GetMemory() + from + n);
}

// A stream holding exactly the given bytes, positioned at 0.
StreamPtr StreamOf(const std::vector<uint8_t>& bytes) {
    // The constructor's argument becomes the size at once, so the bytes are copied straight into
    // the memory. Going through WriteBuffer would move the position and could leave a larger size.
    StreamPtr exact(new CStream(static_cast<int32_t>(bytes.size())));
    if (!bytes.empty()) std::memcpy(exact->GetMemory(), bytes.data(), bytes.size());
    return exact;
}

// Builds a length prefix in the stream's byte order, lowest byte first. The unsigned cast gives
// negative lengths well-defined bytes: -1 becomes FF FF FF FF.
std::vector<uint8_t> Le32(int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    return {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
}

}  // namespace

TEST(Stream, TypedWritesGrowByDoubling) {
    CStream s(0);
    EXPECT_EQ(s.GetSize(), 0);
    EXPECT_EQ(s.GetMemory(), nullptr);
    s.WriteInteger(1);
    EXPECT_EQ(s.GetSize(), 4);
    EXPECT_EQ(s.GetPosition(), 4);
    EXPECT_EQ(Bytes(s, 0, 4), (std::vector<uint8_t>{1, 0, 0, 0}));
    s.WriteInteger(-2);
    EXPECT_EQ(s.GetSize(), 8);
    EXPECT_EQ(Bytes(s, 4, 4), (std::vector<uint8_t>{0xFE, 0xFF, 0xFF, 0xFF}));
    s.WriteReal(1.0);
    EXPECT_EQ(s.GetSize(), 16);
    // 1.0 is 0x3FF0000000000000 as an IEEE double, so its two non-zero bytes come last.
    EXPECT_EQ(Bytes(s, 8, 8), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0xF0, 0x3F}));
    s.WriteBoolean(1);
    s.WriteBoolean(2);  // only the byte 1 is true
    // Each boolean takes 4 bytes, so 24 bytes are written. The 16-byte buffer doubles to 32, and
    // GetSize reports that grown size; the position is what tells how much was written.
    EXPECT_EQ(s.GetSize(), 32);
    EXPECT_EQ(Bytes(s, 16, 8), (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 0}));

    s.SetPosition(0);
    EXPECT_EQ(s.ReadInteger(), 1);
    EXPECT_EQ(s.ReadInteger(), -2);
    EXPECT_EQ(s.ReadReal(), 1.0);
    EXPECT_TRUE(s.ReadBoolean());
    EXPECT_FALSE(s.ReadBoolean());
    EXPECT_FALSE(s.ReadFailed());
}

TEST(Stream, StringsRoundTripAndNullIsEmpty) {
    CStream s(0);
    s.WriteString("abc");
    // Four bytes of length and three of text; no terminator is stored.
    EXPECT_EQ(s.GetPosition(), 7);
    EXPECT_EQ(Bytes(s, 0, 7), (std::vector<uint8_t>{3, 0, 0, 0, 'a', 'b', 'c'}));
    s.WriteString(nullptr);
    EXPECT_EQ(Bytes(s, 7, 4), (std::vector<uint8_t>{0, 0, 0, 0}));
    s.WriteString("\xC3\xA9t\xC3\xA9");

    s.SetPosition(0);
    char* text = nullptr;
    EXPECT_EQ(s.ReadString(text), 3);
    EXPECT_STREQ(text, "abc");
    MEM_FREE(text);
    // Null stands for a stored length of 0 here and for a failed read elsewhere. The ReadFailed
    // check at the end of this test tells the two apart.
    EXPECT_EQ(s.ReadNewString(), nullptr);  // length 0
    text = s.ReadNewString();
    EXPECT_STREQ(text, "\xC3\xA9t\xC3\xA9");
    MEM_FREE(text);
    EXPECT_FALSE(s.ReadFailed());
}

TEST(Stream, ReadsAtTheEndGiveZeroAndKeepThePosition) {
    CStream s(0);
    s.WriteInteger(7);
    s.SetPosition(s.GetSize());
    EXPECT_EQ(s.ReadInteger(), 0);
    EXPECT_EQ(s.GetPosition(), s.GetSize());
    EXPECT_EQ(s.ReadReal(), 0.0);
    EXPECT_FALSE(s.ReadBoolean());
    // Zero and false are also legal stored values, so the flag is what marks these results as
    // failed reads.
    EXPECT_TRUE(s.ReadFailed());
    s.ClearReadFailed();
    EXPECT_FALSE(s.ReadFailed());
    uint8_t b;
    EXPECT_EQ(s.ReadBuffer(&b, 1), 0);
    EXPECT_EQ(s.ReadBuffer(nullptr, 1), 0);
}

TEST(Stream, ShortReadsNeverReachPastTheData) {
    // Fewer bytes than the number needs: nothing is read, the position stays, the read fails.
    StreamPtr s = StreamOf({1, 2, 3});
    EXPECT_EQ(s->ReadInteger(), 0);
    EXPECT_EQ(s->GetPosition(), 0);
    EXPECT_TRUE(s->ReadFailed());
    StreamPtr r = StreamOf({1, 2, 3, 4, 5, 6, 7});
    EXPECT_EQ(r->ReadReal(), 0.0);
    EXPECT_EQ(r->GetPosition(), 0);
    // Positions outside the data (no check in SetPosition) read nothing.
    for (int64_t pos : {int64_t(-1), int64_t(-100000), int64_t(100), int64_t(1) << 40}) {
        // The last position, 1 << 40, has 32 zero low bits: cut to 32 bits it would become 0 and
        // the reads would wrongly succeed.
        r->SetPosition(pos);
        uint8_t b[4];
        EXPECT_EQ(r->ReadBuffer(b, 4), 0) << pos;
        EXPECT_EQ(r->ReadInteger(), 0) << pos;
        EXPECT_EQ(r->GetPosition(), pos);
    }
}

// The mended fault: lengths read from a stream are checked before they are used.
TEST(Stream, BadStringAndBlockLengthsFailTheReadAndLeaveTheStreamUsable) {
    // Each entry gives only the length prefix. The loop adds three bytes of data after it, so a
    // claimed length of 5 is two more than what remains.
    struct Case {
        const char* why;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"negative length", Le32(-1)},
        {"most negative length", Le32(INT32_MIN)},
        {"length beyond the data", Le32(5)},
        {"huge length", Le32(INT32_MAX)},
        {"length prefix cut short", {9, 0}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = c.bytes;
        bytes.insert(bytes.end(), {'a', 'b', 'c'});
        // Undoes the append for the prefix that is cut short; with "abc" after it there would be
        // four bytes to read as a length.
        if (c.bytes.size() < 4) bytes.resize(c.bytes.size());
        for (int kind = 0; kind < 4; ++kind) {
            // Every kind of read needs a fresh stream, because the previous pass set the failed
            // flag and wrote to its stream.
            StreamPtr s = StreamOf(bytes);
            switch (kind) {
                case 0: {
                    // A non-null marker that must not be dereferenced: it shows that ReadString
                    // sets the pointer to null on failure instead of leaving it alone.
                    char* text = reinterpret_cast<char*>(1);
                    EXPECT_EQ(s->ReadString(text), -1) << c.why;
                    EXPECT_EQ(text, nullptr) << c.why;
                    break;
                }
                case 1: EXPECT_EQ(s->ReadNewString(), nullptr) << c.why; break;
                case 2: EXPECT_EQ(s->ReadStream(), nullptr) << c.why; break;
                case 3: EXPECT_EQ(s->ZDecompressStream(), nullptr) << c.why; break;
            }
            EXPECT_TRUE(s->ReadFailed()) << c.why << " kind " << kind;
            EXPECT_EQ(s->GetPosition(), 0) << c.why << " kind " << kind;
            // Still usable: the bytes can be read again and the stream written.
            if (bytes.size() >= 4) {
                int32_t first;
                std::memcpy(&first, bytes.data(), 4);
                EXPECT_EQ(s->ReadInteger(), first);
            }
            s->SetPosition(s->GetSize());
            s->WriteInteger(42);
            // Steps back from the current position, not from the end: the write may have grown the
            // size beyond the integer just written.
            s->Seek(-4, 1);
            EXPECT_EQ(s->ReadInteger(), 42);
        }
    }
}

TEST(Stream, LengthExactlyTheRestIsAccepted) {
    // The boundary of the length check: 3 bytes are claimed and exactly 3 follow, so a comparison
    // that is one too strict would fail here.
    std::vector<uint8_t> bytes = Le32(3);
    bytes.insert(bytes.end(), {'x', 'y', 'z'});
    StreamPtr s = StreamOf(bytes);
    char* text = s->ReadNewString();
    EXPECT_STREQ(text, "xyz");
    MEM_FREE(text);
    s->SetPosition(0);
    // Strings and nested streams share one layout, a 4-byte length and then the bytes, so the same
    // data can be read again as a block. Reading it ends at 4 + 3 = 7.
    StreamPtr inner(s->ReadStream());
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->GetSize(), 3);
    EXPECT_EQ(inner->GetPosition(), 0);
    EXPECT_EQ(s->GetPosition(), 7);
    EXPECT_FALSE(s->ReadFailed());
}

TEST(Stream, ReadStreamOfAZeroLengthBlockIsEmpty) {
    // CopyFrom takes a count of 0 to mean the whole other stream, so a zero-length block must not
    // reach it as a plain count. The two 9s are there to reveal that.
    StreamPtr s = StreamOf({0, 0, 0, 0, 9, 9});
    StreamPtr inner(s->ReadStream());
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->GetSize(), 0);
    EXPECT_EQ(s->GetPosition(), 4);  // the rest of the stream is not swallowed
}

TEST(Stream, SeekOrigins) {
    // Origin 0 counts from the start, 1 from the current position and 2 from the end: 3, then 3 +
    // 2 = 5, then 10 - 1 = 9. The unknown origin 7 leaves the position at 9, and 9 - 20 gives -11.
    CStream s(10);
    EXPECT_EQ(s.Seek(3, 0), 3);
    EXPECT_EQ(s.Seek(2, 1), 5);
    EXPECT_EQ(s.Seek(-1, 2), 9);
    EXPECT_EQ(s.Seek(100, 7), 9);
    EXPECT_EQ(s.Seek(-20, 1), -11);  // no clamping
}

TEST(Stream, WritesAtANegativePositionAreRefused) {
    CStream s(8);
    // Four bytes written from -4 would land wholly before the buffer. The write must be refused,
    // with position and size unchanged, and not grow or clamp.
    s.SetPosition(-4);
    EXPECT_EQ(s.WriteBuffer("abcd", 4), 0);
    s.WriteInteger(5);
    EXPECT_EQ(s.GetPosition(), -4);
    EXPECT_EQ(s.GetSize(), 8);
    EXPECT_EQ(s.WriteBuffer("abcd", 0), 0);
    EXPECT_EQ(s.WriteBuffer(nullptr, 4), 0);
}

TEST(Stream, WriteBufferFromItsOwnBytesSurvivesGrowth) {
    CStream s(0);
    s.WriteBuffer("abcd", 4);
    // The source pointer is taken while the buffer holds 4 bytes. Making room for 8 may move that
    // buffer, so the source must stay readable until the copy is done.
    EXPECT_EQ(s.WriteBuffer(s.GetMemory(), 4), 4);  // grows while copying from itself
    EXPECT_EQ(std::string(reinterpret_cast<char*>(s.GetMemory()), 8), "abcdabcd");
}

TEST(Stream, CopyFrom) {
    StreamPtr src = StreamOf({1, 2, 3, 4, 5, 6});
    src->SetPosition(2);

    CStream copy(0);
    EXPECT_EQ(copy.CopyFrom(src.get(), 100, false), 4);  // cut to what remains
    EXPECT_EQ(Bytes(copy, 0, 4), (std::vector<uint8_t>{3, 4, 5, 6}));
    EXPECT_EQ(src->GetPosition(), 6);

    CStream whole(0);
    // src stands at its end, so a copy from its position would yield nothing; the 6 bytes show
    // that a count of 0 starts from the beginning.
    EXPECT_EQ(whole.CopyFrom(src.get(), 0, false), 6);  // n = 0: all of the other stream
    EXPECT_EQ(src->GetPosition(), 6);
    EXPECT_EQ(Bytes(whole, 0, 6), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));

    src->SetPosition(1);
    {
        // The inner block ends the view's life while src is still used below, so destroying a view
        // must leave the lender's memory alone.
        CStream view(16);  // owned data is released when it becomes a view
        EXPECT_EQ(view.CopyFrom(src.get(), 100, true), 5);
        EXPECT_EQ(view.GetSize(), 5);
        EXPECT_EQ(view.GetPosition(), 5);
        // The same address, offset by src's position of 1, proves that the bytes are borrowed and
        // not copied. src must outlive such a view.
        EXPECT_EQ(view.GetMemory(), src->GetMemory() + 1);
        EXPECT_EQ(src->GetPosition(), 6);
        // Writing into a view copies it first; the borrowed bytes stay untouched.
        view.SetPosition(0);
        view.WriteInteger(-1);
        EXPECT_NE(view.GetMemory(), src->GetMemory() + 1);
        EXPECT_EQ(Bytes(*src, 0, 6), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
    }
    // A negative count, a null source and the stream itself as source are each refused with 0.
    EXPECT_EQ(copy.CopyFrom(src.get(), -3, false), 0);
    EXPECT_EQ(copy.CopyFrom(nullptr, 3, false), 0);
    EXPECT_EQ(copy.CopyFrom(&copy, 3, false), 0);
}

TEST(Stream, HexText) {
    CStream s(0);
    uint8_t bytes[] = {0x01, 0xAB};
    s.WriteBuffer(bytes, 2);
    char* hex = nullptr;
    EXPECT_EQ(s.ConvertToHex(hex), 2);  // the first position bytes, not size
    EXPECT_STREQ(hex, "01AB");
    MEM_FREE(hex);
    s.SetPosition(0);
    hex = reinterpret_cast<char*>(1);
    EXPECT_EQ(s.ConvertToHex(hex), 0);
    EXPECT_EQ(hex, nullptr);

    // Digits are taken in pairs and conversion stops at the first pair that is not hex. "01a"
    // drops its lone last digit, "0x12" stops at once because of the x, and "12zz34" keeps 0x12
    // and never reaches 34.
    struct Case {
        const char* text;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"01ab", {0x01, 0xAB}},
        {"01AB", {0x01, 0xAB}},
        {"01a", {0x01}},
        {"00FFfe", {0x00, 0xFF, 0xFE}},
        {"0x12", {}},
        {"12zz34", {0x12}},
    };
    for (const Case& c : cases) {
        CStream t(0);
        // Earlier contents make the checks below show that conversion replaces the data and
        // rewinds, and does not append.
        t.WriteInteger(77);
        t.ConvertFromHex(c.text);
        EXPECT_EQ(t.GetPosition(), 0) << c.text;
        ASSERT_EQ(t.GetSize(), static_cast<int64_t>(c.bytes.size())) << c.text;
        // An empty stream may have no memory at all, so pointer arithmetic on it is avoided.
        if (!c.bytes.empty()) {
            EXPECT_EQ(Bytes(t, 0, t.GetSize()), c.bytes) << c.text;
        }
    }
    CStream u(0);
    u.WriteInteger(77);
    u.ConvertFromHex("");
    EXPECT_EQ(u.GetSize(), 4);
    EXPECT_EQ(u.GetPosition(), 4);
}

TEST(Stream, CompressedBlockRoundTrip) {
    // Several 16 KB steps of data that does not compress away entirely.
    CStream original(0);
    // A fixed-seed generator gives the same data on every run. Values 0 to 6 leave it only partly
    // compressible, and the shift takes higher bits because the low bits of such a generator
    // repeat quickly.
    uint32_t x = 12345;
    for (int i = 0; i < 70000; ++i) {
        x = x * 1103515245u + 12345u;
        uint8_t b = static_cast<uint8_t>((x >> 16) % 7);
        original.WriteBuffer(&b, 1);
    }
    // A position in the middle checks that the whole stream is compressed, not just the rest from
    // here, and that the position is put back.
    original.SetPosition(1234);

    CStream packed(0);
    // The 99 before and the -99 after the block act as markers: reading -99 later proves that
    // decompression consumed exactly the length prefix and the block.
    packed.WriteInteger(99);
    packed.WriteCompressed(&original);
    EXPECT_EQ(original.GetPosition(), 1234);  // kept
    packed.WriteInteger(-99);

    packed.SetPosition(0);
    EXPECT_EQ(packed.ReadInteger(), 99);
    StreamPtr out(packed.ZDecompressStream());
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->GetPosition(), 0);
    // Growth may leave the output larger than the data, so the size is only a lower bound and just
    // the original's bytes are compared.
    ASSERT_GE(out->GetSize(), original.GetSize());
    EXPECT_EQ(std::memcmp(out->GetMemory(), original.GetMemory(), original.GetSize()), 0);
    EXPECT_EQ(packed.ReadInteger(), -99);
    EXPECT_FALSE(packed.ReadFailed());
}

TEST(Stream, CompressedEmptyStreamGivesAnEmptyStream) {
    CStream empty(0);
    CStream packed(0);
    packed.WriteCompressed(&empty);
    packed.SetPosition(0);
    int32_t n = packed.ReadInteger();
    // Even with no input the block is not empty, since a zlib stream always has a header and a
    // checksum.
    EXPECT_GT(n, 0);
    // The block holds a complete zlib stream.
    std::vector<uint8_t> out(16);
    // uncompress takes the buffer's capacity in outLen and returns the number of bytes produced
    // there.
    uLongf outLen = out.size();
    EXPECT_EQ(uncompress(out.data(), &outLen, packed.GetMemory() + 4, n), Z_OK);
    EXPECT_EQ(outLen, 0u);

    packed.SetPosition(0);
    StreamPtr result(packed.ZDecompressStream());
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->GetSize(), 0);
}

TEST(Stream, CorruptCompressedBlocksGiveNull) {
    CStream original(0);
    for (int i = 0; i < 1000; ++i) original.WriteInteger(i);
    CStream packed(0);
    packed.WriteCompressed(&original);
    packed.SetPosition(0);
    // The true block length, which the corruption cases claim so that only the flipped byte is
    // wrong.
    int32_t n = packed.ReadInteger();

    struct Case {
        const char* why;
        int32_t length;     // the block length to claim
        int corruptAt;      // byte of the zlib data to flip, -1 for none
    } cases[] = {
        {"zero length", 0, -1},
        {"truncated zlib stream", 20, -1},
        {"corrupt header", n, 0},
        {"corrupt data", n, 30},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = Le32(c.length);
        // The full zlib data always follows the prefix. With a claimed length of 0 or 20, the
        // decompressor must stop at the claim and not finish with the bytes behind it.
        bytes.insert(bytes.end(), packed.GetMemory() + 4, packed.GetMemory() + 4 + n);
        // The 4 skips the length prefix. XOR with a non-zero value is sure to change the byte:
        // index 0 hits the zlib header, index 30 the compressed data.
        if (c.corruptAt >= 0) bytes[4 + c.corruptAt] ^= 0x5A;
        StreamPtr s = StreamOf(bytes);
        EXPECT_EQ(s->ZDecompressStream(), nullptr) << c.why;
        EXPECT_TRUE(s->ReadFailed()) << c.why;
        EXPECT_EQ(s->GetPosition(), 0) << c.why;
    }
}

TEST(Stream, InflateRefusesOutputBeyondItsLimit) {
    CStream zeros(1 << 20);
    CStream packed(0);
    packed.WriteCompressed(&zeros);
    // Stream_Inflate works on the zlib data from the current position, so the 4-byte length prefix
    // is skipped by hand.
    packed.SetPosition(4);
    CStream out(0);
    EXPECT_EQ(Stream_Inflate(&packed, &out, 64 * 1024), -1);
    EXPECT_LE(out.GetSize(), 64 * 1024);

    packed.SetPosition(4);
    CStream full(0);
    // A limit equal to the inflated size is still accepted; only output beyond it is refused.
    EXPECT_EQ(Stream_Inflate(&packed, &full, 1 << 20), 0);
    EXPECT_GE(full.GetSize(), 1 << 20);
}

TEST(Stream, DecompressionRefusesAHugeInflatedSize) {
    // A small block that inflates past the runner's limit (a "zip bomb") is refused instead of
    // allocating its full size.
    const int64_t total = int64_t(Stream_MaxInflatedSize) + (1 << 20);
    z_stream z{};
    ASSERT_EQ(deflateInit(&z, 9), Z_OK);
    std::vector<uint8_t> zeros(1 << 20), out;
    std::vector<uint8_t> chunk(1 << 16);
    // The same 1 MB buffer is fed again and again, so the full inflated size never has to exist in
    // memory.
    for (int64_t fed = 0; fed < total; fed += zeros.size()) {
        z.next_in = zeros.data();
        z.avail_in = static_cast<uInt>(zeros.size());
        // The last round finishes the zlib stream. Without a proper end, decompression could fail
        // for being cut short and the limit would go untested.
        int flush = fed + int64_t(zeros.size()) >= total ? Z_FINISH : Z_NO_FLUSH;
        // A full output chunk may mean that more is pending, so deflate is called again until it
        // leaves room; by then it has also used up the input.
        do {
            z.next_out = chunk.data();
            z.avail_out = static_cast<uInt>(chunk.size());
            deflate(&z, flush);
            out.insert(out.end(), chunk.data(), chunk.data() + (chunk.size() - z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    ASSERT_LT(out.size(), 1u << 20);

    std::vector<uint8_t> bytes = Le32(static_cast<int32_t>(out.size()));
    bytes.insert(bytes.end(), out.begin(), out.end());
    StreamPtr s = StreamOf(bytes);
    // Measured after s is built, so that its own bytes are in both figures and only what
    // decompression allocates could make them differ.
    int64_t before = MemoryManager::BytesInUse();
    EXPECT_EQ(s->ZDecompressStream(), nullptr);
    EXPECT_TRUE(s->ReadFailed());
    EXPECT_EQ(MemoryManager::BytesInUse(), before);  // everything it made was released
}
