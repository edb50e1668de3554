// The chunk reader's record, offset and list reads: what they give inside the file, and the one
// message (text and file offset) a read that leaves the file records.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "foundation/GameFile_Reader.h"

namespace {

// A file of 64 bytes: the chunk TEST's head at 0, its 24-byte payload at 8, then records.
struct SmallFile {
    uint8_t bytes[64] = {};
    GameFileChunk chunk{};
    CGameFileReader file{static_cast<const uint8_t*>(bytes), sizeof bytes};

    SmallFile() {
        std::memcpy(chunk.tag, "TEST", 4);
        std::memcpy(chunk.tagText, "TEST", 5);
        chunk.headOffset = 0;
        chunk.payloadOffset = 8;
        chunk.size = 24;
        chunk.payload = bytes + 8;
        // Payload fields: a list of two at 32, an empty list, an offset past the end, a list
        // whose count runs past the end, a list whose head straddles the end.
        const uint32_t fields[] = {32, 0, 1000, 56, 62};
        for (int k = 0; k < 5; ++k) Put(8 + 4 * k, fields[k]);
        Put(32, 2);
        Put(36, 44);
        Put(40, 48);
        Put(56, 100);
    }
    void Put(uint32_t at, uint32_t v) { std::memcpy(bytes + at, &v, 4); }
};

}  // namespace

TEST(GameFileReader, ReadsInsideTheFileAndNamesTheOffsetOfEachReadOutsideIt) {
    SmallFile f;
    CChunkReader reader(f.file, f.chunk);
    const CFileRecord payload = reader.Payload();
    struct Case {
        const char* name;
        std::function<bool(CFileRecord&, uint32_t&)> read;
        uint64_t offset, size;  // of the record read (an empty one on failure)
        uint32_t count;         // of a list (a read of another kind leaves it)
        const char* error;      // empty: succeeds
    } cases[] = {
        {"record", [&](CFileRecord& r, uint32_t&) { return reader.Record(44, 8, "thing", r); }, 44, 8, 7, ""},
        {"record to the end", [&](CFileRecord& r, uint32_t&) { return reader.Record(64, 0, "thing", r); }, 64, 0, 7,
         ""},
        {"record past the end", [&](CFileRecord& r, uint32_t&) { return reader.Record(60, 8, "thing", r); }, 0, 0, 7,
         "chunk TEST at offset 60: thing (8 bytes) lies outside the file"},
        {"record after the end", [&](CFileRecord& r, uint32_t&) { return reader.Record(70, 0, "thing", r); }, 0, 0, 7,
         "chunk TEST at offset 70: thing (0 bytes) lies outside the file"},
        {"follow", [&](CFileRecord& r, uint32_t&) { return reader.Follow(payload, 0, 12, "head", r); }, 32, 12, 7, ""},
        {"follow past the end", [&](CFileRecord& r, uint32_t&) { return reader.Follow(payload, 8, 4, "head", r); }, 0,
         0, 7, "chunk TEST at offset 16: head at offset 1000 (4 bytes) lies outside the file"},
        {"follow a field outside its record",
         [&](CFileRecord& r, uint32_t&) { return reader.Follow(payload, 22, 4, "head", r); }, 0, 0, 7,
         "chunk TEST at offset 30: the offset of head lies outside its record"},
        {"list", [&](CFileRecord& r, uint32_t& n) { return reader.List(payload, 0, "entry", r, n); }, 36, 8, 2, ""},
        {"empty list", [&](CFileRecord& r, uint32_t& n) { return reader.List(payload, 4, "entry", r, n); }, 0, 0, 0,
         ""},
        {"list past the end", [&](CFileRecord& r, uint32_t& n) { return reader.List(payload, 8, "entry", r, n); }, 0, 0,
         0, "chunk TEST at offset 16: entry at offset 1000 (4 bytes) lies outside the file"},
        {"list count past the end",
         [&](CFileRecord& r, uint32_t& n) { return reader.List(payload, 12, "entry", r, n); }, 0, 0, 0,
         "chunk TEST at offset 56: the entry list's count 100 runs past the end of the file"},
        {"list head across the end",
         [&](CFileRecord& r, uint32_t& n) { return reader.List(payload, 16, "entry", r, n); }, 0, 0, 0,
         "chunk TEST at offset 24: entry at offset 62 (4 bytes) lies outside the file"},
        {"list field outside its record",
         [&](CFileRecord& r, uint32_t& n) { return reader.List(payload, 22, "entry", r, n); }, 0, 0, 0,
         "chunk TEST at offset 30: the offset of the entry list lies outside its record"},
    };
    for (const Case& c : cases) {
        GameFile_ClearError();
        CFileRecord r;
        uint32_t count = 7;
        // A record and count left from an earlier read are replaced.
        ASSERT_TRUE(reader.Record(0, 4, "stale", r));
        const bool ok = c.read(r, count);
        EXPECT_EQ(ok, c.error[0] == '\0') << c.name;
        EXPECT_EQ(GameFile_LastError(), c.error) << c.name;
        EXPECT_EQ(r.Offset(), c.offset) << c.name;
        EXPECT_EQ(r.Size(), c.size) << c.name;
        EXPECT_EQ(count, c.count) << c.name;
    }
    // The list's entries follow to their records.
    CFileRecord offsets, entry;
    uint32_t count = 0;
    ASSERT_TRUE(reader.List(payload, 0, "entry", offsets, count));
    ASSERT_TRUE(reader.Follow(offsets, 4, 16, "entry", entry));
    EXPECT_EQ(entry.Offset(), 48u);
    EXPECT_EQ(entry.U32(8), 100u);
    GameFile_ClearError();
}
