// The shader chunk's reader over hand-laid bytes: every offset, count, text and blob range is
// checked against the file, a failure names the chunk and the offset, and records of any
// version load as their version says.
#include <gtest/gtest.h>

#include "foundation/GameFile_Reader.h"
#include "graphics/Shader_Resource.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// A file that is one SHDR payload: the table at 0, one record at 8, texts after it.
struct ChunkBytes {
    std::vector<uint8_t> bytes;
    void Put(size_t at, uint32_t v) {
        if (bytes.size() < at + 4) bytes.resize(at + 4);
        std::memcpy(bytes.data() + at, &v, 4);
    }
    void Text(size_t at, const char* t) {
        if (bytes.size() < at + std::strlen(t) + 1) bytes.resize(at + std::strlen(t) + 1);
        std::memcpy(bytes.data() + at, t, std::strlen(t) + 1);
    }
    bool Load() {
        GameFileChunk chunk{};
        std::memcpy(chunk.tag, "SHDR", 4);
        std::memcpy(chunk.tagText, "SHDR", 5);
        chunk.payloadOffset = 0;
        chunk.size = static_cast<uint32_t>(bytes.size());
        chunk.payload = bytes.data();
        const CGameFileReader file(static_cast<const uint8_t*>(bytes.data()), bytes.size());
        GameFile_ClearError();
        return Shader_Load(file, chunk);
    }
};

// count 1, the record at 8: name at 200, kind 1 | extended, no sources, no attributes, then the
// version at word 11 and four blob pairs from word 12.
ChunkBytes Extended(int32_t version) {
    ChunkBytes c;
    c.Put(0, 1);
    c.Put(4, 8);
    c.Put(8, 200);
    c.Put(12, 0x80000001u);
    c.Put(8 + 40, 0);
    c.Put(8 + 44, static_cast<uint32_t>(version));
    for (int i = 0; i < 11; ++i) c.Put(8 + 48 + 4 * i, 0);
    c.Text(200, "sh_x");
    c.Put(220, 0xDDCCBBAAu);
    return c;
}

}  // namespace

TEST(Shader_Chunk, RecordsLoadAsTheirVersionSaysAndWithoutProgramsAreInvalid) {
    for (int32_t version : {0, 1, 2, 7, -3}) {
        ChunkBytes c = Extended(version);
        c.Put(8 + 48, 220);  // blob 0: the four bytes at 220
        c.Put(8 + 52, 4);
        ASSERT_TRUE(c.Load()) << version << ": " << GameFile_LastError();
        ASSERT_EQ(Shader_Count(), 1);
        const ShaderResource* s = Shader_Get(0);
        EXPECT_STREQ(s->name, "sh_x");
        EXPECT_EQ(s->kind, 1);
        EXPECT_EQ(s->blobSizes[0], version > 0 ? 4u : 0u) << version;
        EXPECT_TRUE(s->hasError);
        EXPECT_EQ(s->error, "Invalid shader");
        EXPECT_EQ(Shader_Find("sh_x"), 0);
        EXPECT_EQ(Shader_Find("sh_y"), -1);
    }
    // A zero record offset makes no shader; the list is replaced by the next load.
    ChunkBytes empty;
    empty.Put(0, 2);
    empty.Put(4, 0);
    empty.Put(8, 0);
    ASSERT_TRUE(empty.Load());
    EXPECT_EQ(Shader_Count(), 0);
    Shader_FreeAll();
}

TEST(Shader_Chunk, EveryRangeLiesInsideTheFile) {
    struct Case {
        const char* why;
        void (*spoil)(ChunkBytes&);
    } cases[] = {
        {"count past the chunk", [](ChunkBytes& c) { c.Put(0, 0x40000000u); }},
        {"record past the end", [](ChunkBytes& c) { c.Put(4, 0xFFFFFFF0u); }},
        {"name past the end", [](ChunkBytes& c) { c.Put(8, 5000); }},
        {"name without its NUL", [](ChunkBytes& c) { c.bytes.resize(204), c.Put(200, 0x41414141u); }},
        {"attribute count past the end", [](ChunkBytes& c) { c.Put(8 + 40, 0x3FFFFFFFu); }},
        {"source past the end", [](ChunkBytes& c) { c.Put(8 + 8 + 16, 9999); }},
        {"blob past the end", [](ChunkBytes& c) { c.Put(8 + 48, 220), c.Put(8 + 52, 5); }},
        {"blob of 4 GiB", [](ChunkBytes& c) { c.Put(8 + 48, 220), c.Put(8 + 52, 0xFFFFFFFFu); }},
        {"version 2's offsets past the end", [](ChunkBytes& c) { c.Put(8 + 44, 2), c.Put(8 + 80, 100000); }},
        {"record cut short", [](ChunkBytes& c) { c.Put(8 + 44, 2), c.bytes.resize(8 + 80); }},
    };
    for (const Case& k : cases) {
        ChunkBytes c = Extended(1);
        k.spoil(c);
        EXPECT_FALSE(c.Load()) << k.why;
        EXPECT_NE(GameFile_LastError().find("SHDR"), std::string::npos) << k.why << ": " << GameFile_LastError();
        EXPECT_EQ(Shader_Count(), 0) << k.why;
    }
}
