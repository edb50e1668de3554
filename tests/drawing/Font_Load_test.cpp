// The font chunk's loader on good and damaged chunks, the glyph cache's sizes, and the built-in
// font's quads, in process.
#include "DrawingFixture.h"
#include "GameBuilder_Fonts.h"
#include "drawing/Font_Cache.h"
#include "drawing/Font_Main.h"
#include "drawing/Text_Draw.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/ImageTable.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// One font with a single glyph, small enough that each field can be checked by hand. The range
// word 0x03010020 packs three values: the low half 0x0020 is first character 32, the next byte 1
// is the charset, and the top byte 3 is expected to read back as antialias 2.
FontDesc OneFont() {
    FontDesc f;
    f.name = "fnt";
    f.face = "Arial";
    f.range = 0x03010020;
    f.entry = 0;
    FontGlyphDesc a;
    a.character = 'A';
    a.width = 4;
    a.height = 8;
    a.shift = 5;
    a.kerning = {{'B', -1}};
    f.glyphs = {a};
    return f;
}

class FontLoadTest : public DrawingTest {
protected:
    // Fonts go before the file: their glyph pointers point into the block that the base TearDown
    // frees.
    void TearDown() override {
        Font_FreeAll();
        DrawingTest::TearDown();
    }

    // Builds a file of one page, one entry and the fonts (or a hand-made font chunk), lets
    // `damage` change its bytes, and loads its font chunk; answers whether the load succeeded.
    static bool LoadFonts(const std::vector<FontDesc>& fonts, const std::function<void(std::vector<uint8_t>&)>& damage,
                          const std::function<void(CGameBuilder&)>& ownChunk = nullptr) {
        CGameBuilder b;
        std::string why;
        EXPECT_TRUE(GameBuilder_AddGraphics(b, {Page(16, 16, 0xFFFFFFFFu)}, {Entry(0, 0, 0, 16, 16)}, {}, &why)) << why;
        if (ownChunk != nullptr)
            ownChunk(b);
        else
            GameBuilder_AddFonts(b, fonts, FontCodeTable_Identity());
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(b.Build(bytes, &why)) << why;
        // Damage comes after the build, when sizes and offsets are already laid out, so only the
        // bytes it touches disagree with the rest. It must leave the graphics chunks loadable,
        // since LoadBytes is expected to succeed.
        if (damage != nullptr) damage(bytes);
        EXPECT_TRUE(LoadBytes(bytes));
        bool ok = true, seen = false;
        // LoadBytes passes over the font chunk, so a second walk hands it to Font_Load once the
        // page entries are in place.
        GameFile_ForEachChunk(GameFile_Reader(), [&](const GameFileChunk& c) {
            if (c.Is("FONT")) {
                seen = true;
                ok = Font_Load(GameFile_Reader(), c);
            }
            return ok;
        });
        // Without this, a file with no font chunk would leave ok at true and pass for a good load.
        EXPECT_TRUE(seen);
        return ok;
    }

    // The file offset of the font chunk's payload in a built file.
    static uint32_t FontPayload(const std::vector<uint8_t>& bytes) {
        // Skips the file's own 8-byte header, then steps from chunk to chunk: a 4-byte name, a
        // 4-byte size, then the payload. A chunk at 8 with size 100 puts the next at 116. Answers
        // 0 when there is no font chunk.
        for (size_t at = 8; at + 8 <= bytes.size();) {
            uint32_t size = 0;
            std::memcpy(&size, &bytes[at + 4], 4);
            if (std::memcmp(&bytes[at], "FONT", 4) == 0) return static_cast<uint32_t>(at + 8);
            at += 8 + size;
        }
        return 0;
    }
    // Copied with memcpy because an offset need not be aligned. The caller keeps at + 4 within the
    // bytes.
    static uint32_t Get32(const std::vector<uint8_t>& b, uint32_t at) {
        uint32_t v = 0;
        std::memcpy(&v, &b[at], 4);
        return v;
    }
    static void Put32(std::vector<uint8_t>& b, uint32_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }
};

}  // namespace

TEST_F(FontLoadTest, AChunkFontTakesItsRangeWordAndKeepsItsGlyphsInTheFile) {
    ASSERT_TRUE(LoadFonts({OneFont()}, nullptr));
    const CFontZT* f = Font_Get(0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->first, 32);
    EXPECT_EQ(f->charset, 1);
    EXPECT_EQ(f->antialias, 2);
    EXPECT_EQ(f->lineHeight, 8);
    EXPECT_STREQ(Font_GetName(0), "fnt");
    EXPECT_EQ(Font_Find("fnt"), 0);
    ASSERT_EQ(f->glyphs.size(), 1u);
    const uint8_t* base = GameFile_Reader().Base();
    // The glyph is used in place, not copied, so the file block has to outlive the font.
    EXPECT_TRUE(reinterpret_cast<const uint8_t*>(f->glyphs[0]) > base &&
                reinterpret_cast<const uint8_t*>(f->glyphs[0]) < base + GameFile_Reader().Size());
    EXPECT_EQ(f->glyphs[0]->kerningCount, 1);
}

TEST_F(FontLoadTest, DamagedChunksFailTheLoadNamingTheChunk) {
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&, uint32_t payload)> damage;
    };
    // Offsets are counted from the start of the file. The payload holds the font count, then the
    // first record's offset at 4; in the record, 4 is the face name, 28 the page entry, 40 the
    // glyph count and 44 the first glyph. Offsets near the end of the file start inside it but
    // leave too little room for what they point at.
    const Case cases[] = {
        {"count past the chunk", [](std::vector<uint8_t>& b, uint32_t p) { Put32(b, p, 0x40000000u); }},
        {"record outside the file", [](std::vector<uint8_t>& b, uint32_t p) { Put32(b, p + 4, 0xFFFFFF00u); }},
        {"glyph count past the file",
         [](std::vector<uint8_t>& b, uint32_t p) { Put32(b, Get32(b, p + 4) + 40, 0x10000000u); }},
        {"glyph outside the file",
         [](std::vector<uint8_t>& b, uint32_t p) { Put32(b, Get32(b, p + 4) + 44, static_cast<uint32_t>(b.size() - 4)); }},
        {"kerning past the file",
         [](std::vector<uint8_t>& b, uint32_t p) {
             const uint32_t glyph = Get32(b, Get32(b, p + 4) + 44);
             // Low byte first, this makes the kerning count 0x7FFF, or 32767 pairs.
             b[glyph + 14] = 0xFF;
             b[glyph + 15] = 0x7F;
         }},
        {"negative kerning count",
         [](std::vector<uint8_t>& b, uint32_t p) {
             const uint32_t glyph = Get32(b, Get32(b, p + 4) + 44);
             // Only the high byte changes: the count of 1 becomes 0x8001, which is -32767 as a
             // signed 16-bit value.
             b[glyph + 15] = 0x80;
         }},
        {"page entry outside the file",
         [](std::vector<uint8_t>& b, uint32_t p) { Put32(b, Get32(b, p + 4) + 28, static_cast<uint32_t>(b.size() - 8)); }},
        {"face name outside the file", [](std::vector<uint8_t>& b, uint32_t p) { Put32(b, Get32(b, p + 4) + 4, 0x7FFFFFFFu); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameFile_ClearError();
        EXPECT_FALSE(LoadFonts({OneFont()}, [&](std::vector<uint8_t>& b) { c.damage(b, FontPayload(b)); }));
        EXPECT_NE(GameFile_LastError().find("FONT"), std::string::npos) << GameFile_LastError();
        Font_FreeAll();
    }
    // A chunk without room for its offsets and the 512-byte code table.
    GameFile_ClearError();
    // The payload is 4 + 4 + 500 = 508 bytes, where 4 + 4 + 512 = 520 are needed.
    EXPECT_FALSE(LoadFonts({}, nullptr, [](CGameBuilder& b) { b.AddChunk("FONT").I32(1).U32(0).Zeros(500); }));
    EXPECT_NE(GameFile_LastError().find("FONT"), std::string::npos) << GameFile_LastError();
    // Exactly room for them: an empty slot and the table.
    GameFile_ClearError();
    EXPECT_TRUE(LoadFonts({}, nullptr, [](CGameBuilder& b) { b.AddChunk("FONT").I32(1).U32(0).Zeros(512); }));
    // An offset of 0 loads as a slot without a font, not as an error.
    EXPECT_FALSE(Font_Exists(0));
    EXPECT_STREQ(Font_GetName(0), "<undefined>");
}

TEST(GlyphCache, SidesAndCellCountsFollowTheFaceSizeUpTo8192) {
    EXPECT_EQ(GlyphCache_Side(20, 20), 512);
    // 529 is 23 x 23; cells of a bare 20 pixels would give 25 x 25 = 625, so a cell takes more
    // room than the face size.
    EXPECT_EQ(GlyphCache_CellCount(512, 512, 20, 20), 529);
    EXPECT_EQ(GlyphCache_Side(200, 200), 1024);
    EXPECT_EQ(GlyphCache_CellCount(1024, 1024, 200, 200), 25);
    EXPECT_EQ(GlyphCache_Side(5000, 5000), 8192);
    EXPECT_EQ(GlyphCache_Side(32767, 32767), 8192);
    // The side stops at 8192, so a face larger than that gets no cell at all.
    EXPECT_EQ(GlyphCache_CellCount(8192, 8192, 32767, 32767), 0);
}

TEST_F(FontLoadTest, TheBuiltInFontsQuadsAndTexelsReachHalfAPixelPastEachGlyph) {
    ASSERT_TRUE(ImageTable_Set(g_ImageTableData, g_ImageTableSize));
    CFontZT* font = Text_EnsureDefaultFont();
    ASSERT_NE(font, nullptr);
    EXPECT_STREQ(font->GetName(), "debug");
    EXPECT_EQ(font->TextHeight(), 15);
    // Empties the batch so that the vertices counted below come from this one Draw.
    GraphicsFlush();
    Graphics_SetVertexBufferMethod(2);
    const int32_t before = g_Batch.blockUsed;
    font->Draw(10, 20, u"!", 0xFFFFFF, 1.0f);
    ASSERT_EQ(g_Batch.kind, PR_QUADLIST);
    ASSERT_EQ(g_Batch.blockUsed - before, 4);
    const Vertex24* v = reinterpret_cast<const Vertex24*>(g_Batch.block) + before;
    // '!' lies at (7, 2), 7 x 13 on the 256 x 128 sheet.
    EXPECT_FLOAT_EQ(v[0].x, 9.5f);
    EXPECT_FLOAT_EQ(v[0].y, 19.5f);
    // Vertices 0 and 2 are opposite corners. Drawn at 10, 20, the right edge is 10 + 7 + 0.5 and
    // the bottom 20 + 13 + 0.5.
    EXPECT_FLOAT_EQ(v[2].x, 17.5f);
    EXPECT_FLOAT_EQ(v[2].y, 33.5f);
    // The texels widen by the same half pixel, from 7 - 0.5 to 7 + 7 + 0.5 across, so 8 x 14
    // texels cover 8 x 14 pixels and the glyph is not scaled.
    EXPECT_FLOAT_EQ(v[0].u, 6.5f / 256);
    EXPECT_FLOAT_EQ(v[0].v, 1.5f / 128);
    EXPECT_FLOAT_EQ(v[2].u, 14.5f / 256);
    EXPECT_FLOAT_EQ(v[2].v, 15.5f / 128);
    GraphicsFlush();
    Text_Shutdown();
}
