// Texture pages, page entries and sprite frames drawn into the back buffer: which page an entry
// lands on, trimmed margins, frame reduction, culling, stretching and parts.
#include "DrawingFixture.h"

#include <cmath>

namespace {
constexpr uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu, kBlack = 0xFF000000u,
                   kWhite = 0xFFFFFFFFu;
}

TEST_F(DrawingTest, AnEntryDrawsFromThePageItNamesWhateverThePagesSizeOrForm) {
    // Three pages of 24 x 20 (not powers of two), the middle one a PNG; the entry names page 2.
    for (bool png : {false, true}) {
        SCOPED_TRACE(png ? "png" : "raw");
        std::vector<TexturePageDesc> pages = {Page(24, 20, kRed), Page(24, 20, kGreen, png), Page(24, 20, kBlue, png)};
        ASSERT_TRUE(Load(pages, {Entry(2, 4, 4, 8, 8)}, {Sprite("s", 8, 8, {0})}));
        SpriteDrawSimple(Sprite_Get(0), 0, 10, 10);
        EXPECT_EQ(Pixel(10, 10), kBlue);
        EXPECT_EQ(Pixel(17, 17), kBlue);
        EXPECT_EQ(Pixel(18, 18), kBlack);
        EXPECT_EQ(Pixel(9, 9), kBlack);
    }
}

TEST_F(DrawingTest, TrimmedEntriesKeepTheirPlaceInTheFrameAndFramesWrapAround) {
    // Four frames of a 16 x 16 sprite; frame 3 is trimmed to 4 x 4 at (6, 6) of its frame.
    TexturePageDesc page = Page(64, 16, kBlack);
    Fill(page, 0, 0, 16, 16, kRed);
    Fill(page, 16, 0, 16, 16, kGreen);
    Fill(page, 32, 0, 16, 16, kWhite);
    Fill(page, 48, 0, 4, 4, kBlue);
    PageEntryDesc trimmed = Entry(0, 48, 0, 4, 4);
    trimmed.targetX = trimmed.targetY = 6;
    trimmed.boundWidth = trimmed.boundHeight = 16;
    ASSERT_TRUE(Load({page}, {Entry(0, 0, 0, 16, 16), Entry(0, 16, 0, 16, 16), Entry(0, 32, 0, 16, 16), trimmed},
                     {Sprite("s", 16, 16, {0, 1, 2, 3})}));
    CSprite* s = Sprite_Get(0);
    SpriteDrawSimple(s, -1, 0, 0);  // frame 3
    EXPECT_EQ(Pixel(5, 5), kBlack);
    EXPECT_EQ(Pixel(6, 6), kBlue);
    EXPECT_EQ(Pixel(9, 9), kBlue);
    EXPECT_EQ(Pixel(10, 10), kBlack);
    SpriteDraw(s, 9, 32, 0, 1, 1, 0, 0xFFFFFF, 1);  // frame 1
    EXPECT_EQ(Pixel(40, 8), kGreen);
    // Stretched to 32 x 8 whatever the origin.
    s->originX = s->originY = 8;
    s->DrawStretched(6, 0, 40, 32, 8, 0xFFFFFF, 1);  // frame 2
    EXPECT_EQ(Pixel(0, 40), kWhite);
    EXPECT_EQ(Pixel(31, 47), kWhite);
    EXPECT_EQ(Pixel(32, 47), kBlack);
    EXPECT_EQ(Pixel(31, 48), kBlack);
}

TEST_F(DrawingTest, PartsOfATrimmedFrameStartInsideItsMarginAndStopAtItsEdge) {
    TexturePageDesc page = Page(32, 32, kRed);  // the neighbour of the entry on the page is red
    Fill(page, 0, 0, 8, 8, kGreen);
    PageEntryDesc e = Entry(0, 0, 0, 8, 8);
    e.targetX = 3;
    e.boundWidth = 11;
    ASSERT_TRUE(Load({page}, {e}, {Sprite("s", 11, 8, {0})}));
    CSprite* s = Sprite_Get(0);
    // The part from left 0 starts 3 x scale pixels right of x.
    s->DrawPart(0, 0, 0, 11, 8, 10, 10, 2, 1, 0xFFFFFF, 1);
    EXPECT_EQ(Pixel(15, 12), kBlack);
    EXPECT_EQ(Pixel(16, 12), kGreen);
    EXPECT_EQ(Pixel(31, 12), kGreen);
    EXPECT_EQ(Pixel(32, 12), kBlack);
    // A part wider than what is left of the trimmed image stops at its edge, not in the neighbour.
    s->DrawPart(0, 8, 0, 8, 8, 40, 30, 1, 1, 0xFFFFFF, 1);
    EXPECT_EQ(Pixel(42, 30), kGreen);
    EXPECT_EQ(Pixel(43, 30), kBlack);
}

TEST_F(DrawingTest, CullingUsesTheRadiusScaledByTheLargerScale) {
    TexturePageDesc page = Page(40, 40, kGreen);
    ASSERT_TRUE(Load({page}, {Entry(0, 0, 0, 28, 28)}, {Sprite("s", 28, 28, {0})}));
    CSprite* s = Sprite_Get(0);
    s->originX = s->originY = 14;
    s->radius = 20;
    Graphics_MarkWorldChanged();
    // The view is 0..64: a centre 25 left of it is culled at scale 1 and drawn at scale 2.
    SpriteDraw(s, 0, -25, 20, 1, 1, 0, 0xFFFFFF, 1);
    EXPECT_EQ(Pixel(0, 20), kBlack);
    SpriteDraw(s, 0, -25, 20, 2, 1, 0, 0xFFFFFF, 1);
    EXPECT_EQ(Pixel(0, 20), kGreen);
}

TEST_F(DrawingTest, TiledRowsLongerThanOneRequestAreSplitAndTinyStepsRefused) {
    TexturePageDesc page = Page(4, 4, kGreen);
    PageEntryDesc e = Entry(0, 0, 0, 1, 1);
    ASSERT_TRUE(Load({page}, {e}, {Sprite("s", 1, 1, {0})}));
    TPageEntry* entry = Sprite_Get(0)->FrameEntry(0);
    // A very wide view: one row of tiles holds far more quads than one batch request.
    g_Transforms.viewBounds[0] = 0;
    g_Transforms.viewBounds[2] = 40000;
    EXPECT_TRUE(TPageEntry_DrawTiled(entry, 0, 0, 0, 0, 1, 1, true, false, 0xFFFFFF, 1));
    EXPECT_FALSE(TPageEntry_DrawTiled(entry, 0, 0, 0, 0, 0.5f, 1, true, false, 0xFFFFFF, 1));
    EXPECT_FALSE(TPageEntry_DrawTiled(entry, 0, 0, 0, 0, 0.00005f, 1, false, false, 0xFFFFFF, 1));
    Graphics_SetViewArea(0, 0, kSize, kSize, 0);
    EXPECT_EQ(Pixel(63, 0), kGreen);
    // The texture-table form: positions that are no finite number of pixels draw nothing.
    const std::vector<uint32_t> pixels(4, kRed);
    const int32_t texture = Texture_CreateFromPixels(2, 2, pixels.data(), 16);
    EXPECT_FALSE(Texture_DrawTiled(texture, 0, 0, NAN, 0, 1, 1, true, true, 0, 0, 64, 64, 0xFFFFFF, 1));
    EXPECT_FALSE(Texture_DrawTiled(texture, 0, 0, 0, 0, 0.4f, 1, true, true, 0, 0, 64, 64, 0xFFFFFF, 1));
    EXPECT_TRUE(Texture_DrawTiled(texture, 0, 0, 1, 1, 1, 1, true, true, 0, 0, 64, 64, 0xFFFFFF, 1));
    EXPECT_EQ(Pixel(63, 63), kRed);
    Texture_Free(texture);
}

TEST_F(DrawingTest, ZeroSizedTargetsAreDrawnOnePixelWideAndKeepTheRepair) {
    TexturePageDesc page = Page(4, 4, kGreen);
    PageEntryDesc e = Entry(0, 0, 0, 1, 1);
    e.targetWidth = 0;
    ASSERT_TRUE(Load({page}, {e}, {Sprite("s", 1, 1, {0})}));
    TPageEntry* entry = Sprite_Get(0)->FrameEntry(0);
    EXPECT_TRUE(TPageEntry_Draw(entry, 5, 5));
    EXPECT_EQ(entry->targetWidth, 1);
    EXPECT_EQ(Pixel(5, 5), kGreen);
    EXPECT_EQ(Pixel(6, 5), kBlack);
}
