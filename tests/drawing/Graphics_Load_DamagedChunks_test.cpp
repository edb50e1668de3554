// Damaged texture-page entry, texture and sprite chunks: each fails the load with one message
// naming the chunk and the file offset of the field that is wrong (the count that does not fit,
// the offset that leads outside the file, sizes whose product wraps), a page's data cut short by
// the end of the file makes a page without a texture, and a second texture chunk rewrites no
// entry.
#include "DrawingFixture.h"

#include "graphics/Texture_Data.h"
#include "support/FileBytes.h"

#include <cstring>
#include <functional>
#include <string>

namespace {

using file_bytes::Get32;
using file_bytes::Payload;
using file_bytes::Put32;

// Where the records of the test game lie, read from the offsets in its chunks.
struct Layout {
    uint32_t tpag, txtr, page, sprt, sprite, maskCount;
    explicit Layout(const std::vector<uint8_t>& b) {
        tpag = Payload(b, "TPAG");
        txtr = Payload(b, "TXTR");
        page = Get32(b, txtr + 4);
        sprt = Payload(b, "SPRT");
        sprite = Get32(b, sprt + 4);
        maskCount = sprite + 60 + 4 * Get32(b, sprite + 56);
    }
};

constexpr uint32_t kFar = 0x7FFFFFF0u;   // an offset beyond any test file
constexpr uint32_t kHuge = 0x10000000u;  // a count beyond any test file

class DamagedGraphicsChunks : public DrawingTest {
protected:
    // One 8 x 8 page, one entry covering it, one 8 x 8 sprite of that frame with one mask.
    static std::vector<uint8_t> Bytes() {
        SpriteDesc s = Sprite("spr", 8, 8, {0});
        s.masks = {std::vector<uint8_t>(64, 1)};
        CGameBuilder b;
        std::string why;
        EXPECT_TRUE(GameBuilder_AddGraphics(b, {Page(8, 8, 0xFF00FF00u)}, {Entry(0, 0, 0, 8, 8)}, {s}, &why)) << why;
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(b.Build(bytes, &why)) << why;
        return bytes;
    }
};

}  // namespace

TEST_F(DamagedGraphicsChunks, EachFailsNamingTheChunkAndTheFieldsOffset) {
    ASSERT_TRUE(LoadBytes(Bytes())) << GameFile_LastError();
    struct Case {
        const char* what;
        const char* chunk;
        // Spoils the file; answers the file offset the error must name.
        std::function<uint32_t(std::vector<uint8_t>&, const Layout&)> spoil;
    };
    auto at = [](uint32_t Layout::*record, uint32_t field, uint32_t v) {
        return [=](std::vector<uint8_t>& b, const Layout& l) {
            Put32(b, l.*record + field, v);
            return l.*record + field;
        };
    };
    // An offset whose record starts inside the file and runs past its end.
    auto nearEnd = [](uint32_t Layout::*record, uint32_t field, uint32_t fromEnd) {
        return [=](std::vector<uint8_t>& b, const Layout& l) {
            Put32(b, l.*record + field, static_cast<uint32_t>(b.size() - fromEnd));
            return l.*record + field;
        };
    };
    const Case cases[] = {
        {"entry count beyond the chunk", "TPAG", at(&Layout::tpag, 0, kHuge)},
        {"negative entry count", "TPAG", at(&Layout::tpag, 0, 0xFFFFFFFFu)},
        {"entry outside the file", "TPAG", at(&Layout::tpag, 4, kFar)},
        {"entry of 22 bytes running past the end", "TPAG", nearEnd(&Layout::tpag, 4, 21)},
        {"page count beyond the chunk", "TXTR", at(&Layout::txtr, 0, kHuge)},
        {"page record outside the file", "TXTR", at(&Layout::txtr, 4, kFar)},
        {"page record running past the end", "TXTR", nearEnd(&Layout::txtr, 4, 7)},
        {"page data outside the file", "TXTR", at(&Layout::page, 4, kFar)},
        {"sprite count beyond the chunk", "SPRT", at(&Layout::sprt, 0, kHuge)},
        {"sprite record running past the end", "SPRT", nearEnd(&Layout::sprt, 4, 59)},
        {"sprite name outside the file", "SPRT", at(&Layout::sprite, 0, kFar)},
        {"negative frame count", "SPRT", at(&Layout::sprite, 56, 0xFFFFFFFEu)},
        {"frame count past the end", "SPRT", at(&Layout::sprite, 56, kHuge)},
        {"frame entry outside the file", "SPRT", at(&Layout::sprite, 60, kFar)},
        {"frame entry of 22 bytes running past the end", "SPRT", nearEnd(&Layout::sprite, 60, 21)},
        {"negative mask count", "SPRT", at(&Layout::maskCount, 0, 0xFFFFFFFFu)},
        {"mask count past the end", "SPRT", at(&Layout::maskCount, 0, kHuge)},
        {"mask size and count whose product wraps 64 bits", "SPRT",
         [](std::vector<uint8_t>& b, const Layout& l) {
             // 2^20 x 2^17 pixels make masks of 2^34 bytes; 2^30 of them are 2^64 bytes.
             Put32(b, l.sprite + 4, 1u << 20);
             Put32(b, l.sprite + 8, 1u << 17);
             Put32(b, l.maskCount, 1u << 30);
             return l.maskCount;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = Bytes();
        const uint32_t offset = c.spoil(bytes, Layout(bytes));
        EXPECT_FALSE(LoadBytes(bytes));
        const std::string expected = std::string("chunk ") + c.chunk + " at offset " + std::to_string(offset) + ": ";
        EXPECT_EQ(GameFile_LastError().rfind(expected, 0), 0u) << GameFile_LastError() << "\nexpected " << expected;
    }
}

TEST_F(DamagedGraphicsChunks, PageDataCutShortByTheFilesEndMakesAPageWithoutATexture) {
    // The page's data is a "RAW " head of 8 x 8 pixels in the last 16 bytes of the file (which the
    // walk reads as a chunk of its own): its decoder is handed those 16 bytes, not the texture
    // chunk's size, finds the pixels missing and makes no texture; the load goes on.
    std::vector<uint8_t> bytes = Bytes();
    const Layout l(bytes);
    Put32(bytes, l.page + 4, static_cast<uint32_t>(bytes.size()));
    for (uint32_t word : {kRawMagic, 8u, 8u, 0u}) bytes.insert(bytes.end(), reinterpret_cast<uint8_t*>(&word),
                                                              reinterpret_cast<uint8_t*>(&word) + 4);
    ASSERT_TRUE(LoadBytes(bytes)) << GameFile_LastError();
    ASSERT_EQ(TPage_PageCount(), 1);
    EXPECT_TRUE(Texture_Exists(TPage_PageTexture(0)));
    EXPECT_EQ(Texture_GetObject(TPage_PageTexture(0)), nullptr);
}

TEST_F(DamagedGraphicsChunks, ASecondTextureChunkRewritesNoEntry) {
    // Three pages, so that a second rewrite of the entry on page 2 would give it another texture.
    CGameBuilder b;
    std::string why;
    ASSERT_TRUE(GameBuilder_AddGraphics(b, {Page(4, 4, 0xFFFF0000u), Page(4, 4, 0xFF00FF00u), Page(4, 4, 0xFF0000FFu)},
                                        {Entry(2, 0, 0, 4, 4)}, {Sprite("spr", 4, 4, {0})}, &why))
        << why;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(b.Build(bytes, &why)) << why;
    ASSERT_TRUE(LoadBytes(bytes)) << GameFile_LastError();
    const TPageEntry* entry = Sprite_Get(0)->FrameEntry(0);
    const int16_t texture = entry->texture;
    const int32_t pages = TPage_PageCount();
    EXPECT_EQ(texture, TPage_PageTexture(2));
    GameFile_ForEachChunk(GameFile_Reader(), [&](const GameFileChunk& c) {
        if (c.Is("TXTR")) {
            GameFileChunk tpag = c;
            GameFile_ForEachChunk(GameFile_Reader(), [&](const GameFileChunk& t) {
                if (t.Is("TPAG")) tpag = t;
                return true;
            });
            EXPECT_TRUE(TPage_LoadTextures(GameFile_Reader(), c, &tpag));
        }
        return true;
    });
    EXPECT_EQ(entry->texture, texture);
    EXPECT_EQ(TPage_PageCount(), pages);
    SpriteDrawSimple(Sprite_Get(0), 0, 20, 20);
    EXPECT_EQ(Pixel(21, 21), 0xFF0000FFu);
}
