// The shader chunk's reader over hand-laid bytes: every offset, count, text and blob range is
// checked against the file, a failure names the chunk and the offset, and records of any
// version load as their version says; the programs of the records translate together.
#include <gtest/gtest.h>

#include "foundation/GameFile_Reader.h"
#include "graphics/Shader_Program.h"
#include "graphics/Shader_Resource.h"
#include "host/Host_ShaderCache.h"
#include "host/Host_ShaderTranslate.h"

#include <fcntl.h>
#include <unistd.h>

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
        // Every load translates: no cache of translations between the tests.
        Host_ShaderCacheSetFolder("");
        const bool loaded = Shader_Load(file, chunk);
        Host_ShaderCacheSetFolder(nullptr);
        return loaded;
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

namespace {

int s_childPipe = -1;

void CountChild() {
    const char mark = 'C';
    if (::write(s_childPipe, &mark, 1) < 0) {
    }
}

}  // namespace

TEST(Shader_Chunk, TheShadersTranslateInOneProcessAndACrashFailsOnlyItsShader) {
    // Four records with both programs: good, a vertex program that crashes the HLSL compiler,
    // good, a pixel program the compiler refuses. Each stage in a process of its own cost a
    // game of fifty shaders seconds; one process takes them all and a new one takes up the
    // programs after a crash.
    const char* const vertex =
        "float4x4 zt_Matrices[5];\n"
        "float4 main(float4 p : POSITION) : POSITION { return mul(zt_Matrices[4], p); }\n";
    const char* const pixel = "float4 u_tint;\nfloat4 main() : COLOR0 { return u_tint; }\n";
    const char* const crashing = "float4x4 m[5];\nfloat4 a : Q m[5];\n";
    const char* const refused = "float4 main() : COLOR0 { return q; }\n";
    const char* const programs[4][2] = {{vertex, pixel}, {crashing, pixel}, {vertex, pixel}, {vertex, refused}};
    ChunkBytes c;
    c.Put(0, 4);
    size_t text = 400;
    for (uint32_t i = 0; i < 4; ++i) {
        const size_t record = 32 + 44 * i;
        c.Put(4 + 4 * i, static_cast<uint32_t>(record));
        for (int w = 0; w < 11; ++w) c.Put(record + 4 * w, 0);
        c.Put(record + 4, 2);
        const std::string name = "sh_" + std::to_string(i);
        const char* texts[3] = {name.c_str(), programs[i][0], programs[i][1]};
        const size_t fields[3] = {record, record + 4 * (2 + kShaderVertexSource),
                                  record + 4 * (2 + kShaderPixelSource)};
        for (int k = 0; k < 3; ++k) {
            c.Put(fields[k], static_cast<uint32_t>(text));
            c.Text(text, texts[k]);
            text += std::strlen(texts[k]) + 1;
        }
    }
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
    s_childPipe = fds[1];
    Host_ShaderTranslateSetChildHook(CountChild);
    const bool loaded = c.Load();
    Host_ShaderTranslateSetChildHook(nullptr);
    char marks[64];
    const ssize_t children = ::read(fds[0], marks, sizeof marks);
    ::close(fds[0]);
    ::close(fds[1]);
    s_childPipe = -1;
    ASSERT_TRUE(loaded) << GameFile_LastError();
    EXPECT_EQ(children, 2) << "one process, and one more after the crash";
    ASSERT_EQ(Shader_Count(), 4);
    for (int i : {0, 2}) {
        const ShaderResource* s = Shader_Get(i);
        EXPECT_FALSE(s->hasError) << i << ": " << s->error;
        ASSERT_NE(s->program, nullptr) << i;
        EXPECT_NE(Shader_GetUniform(s, "u_tint"), -1) << i;
    }
    const ShaderResource* crashed = Shader_Get(1);
    EXPECT_TRUE(crashed->hasError);
    EXPECT_EQ(crashed->failedStage, 0);
    EXPECT_EQ(crashed->error, "the HLSL compiler failed on this program\n");
    const ShaderResource* wrong = Shader_Get(3);
    EXPECT_TRUE(wrong->hasError);
    EXPECT_EQ(wrong->failedStage, 1);
    EXPECT_NE(wrong->error.find('q'), std::string::npos) << wrong->error;
    Shader_FreeAll();
}
