// The built-in font: its glyph table against the sheet drawn into the compiled-in image table,
// and the overlay's text calls by pixels.
#include "graphics/DebugFont_Glyphs.h"
#include "graphics/Debug_Text.h"
#include "graphics/GfxFixture.h"
#include "graphics/ImageTable.h"
#include "graphics/Image_DXT.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The sheet as 0xAARRGGBB pixels, decoded from its DDS entry (a 128-byte header, then DXT5).
std::vector<uint32_t> Sheet() {
    EXPECT_TRUE(ImageTable_Set(g_ImageTableData, g_ImageTableSize));
    int32_t size = 0;
    const uint8_t* dds = ImageTable_Entry(15, &size);
    std::vector<uint32_t> pixels(static_cast<size_t>(kDebugFontSheetWidth) * kDebugFontSheetHeight);
    EXPECT_EQ(static_cast<size_t>(size), 128 + DXT_BlockBytes(5, kDebugFontSheetWidth, kDebugFontSheetHeight));
    if (dds != nullptr) DXT_Decode(5, dds + 128, kDebugFontSheetWidth, kDebugFontSheetHeight, pixels.data());
    return pixels;
}

uint32_t AlphaAt(const std::vector<uint32_t>& sheet, int x, int y) {
    return sheet[static_cast<size_t>(y) * kDebugFontSheetWidth + x] >> 24;
}

}  // namespace

TEST(DebugFont, TheTableHoldsTheFixedRowsAndEveryGlyphIsDrawnInsideItsRectangle) {
    const struct { int c, x, y, w, h; } kFixed[] = {
        {32, 255, 2, 7, 13}, {33, 7, 2, 7, 13}, {35, 24, 2, 12, 13}, {65, 14, 32, 11, 13}, {136, 134, 103, 13, 13}};
    for (const auto& f : kFixed) {
        const DebugFontGlyph& g = g_DebugFontGlyphs[f.c];
        EXPECT_EQ((std::vector<int>{g.x, g.y, g.width, g.height}), (std::vector<int>{f.x, f.y, f.w, f.h})) << f.c;
    }
    int tallest = 0;
    for (int c = kDebugFontFirst; c <= kDebugFontLast; ++c) tallest = std::max<int>(tallest, g_DebugFontGlyphs[c].height);
    EXPECT_EQ(tallest, kDebugFontTallest);
    EXPECT_EQ(DebugText_LineHeight(), 15);

    const std::vector<uint32_t> sheet = Sheet();
    // Which pixels some glyph rectangle covers (the space's stays empty).
    std::vector<bool> covered(sheet.size(), false);
    for (int c = kDebugFontFirst + 1; c <= kDebugFontLast; ++c) {
        const DebugFontGlyph& g = g_DebugFontGlyphs[c];
        ASSERT_LE(g.x + g.width, kDebugFontSheetWidth) << c;
        ASSERT_LE(g.y + g.height, kDebugFontSheetHeight) << c;
        uint32_t most = 0;
        for (int y = g.y; y < g.y + g.height; ++y)
            for (int x = g.x; x < g.x + g.width; ++x) {
                EXPECT_FALSE(covered[static_cast<size_t>(y) * kDebugFontSheetWidth + x]) << "glyphs overlap at " << c;
                covered[static_cast<size_t>(y) * kDebugFontSheetWidth + x] = true;
                most = std::max(most, AlphaAt(sheet, x, y));
            }
        EXPECT_GT(most, 120u) << "glyph " << c << " is empty";
    }
    for (int y = 0; y < kDebugFontSheetHeight; ++y)
        for (int x = 0; x < kDebugFontSheetWidth; ++x) {
            if (!covered[static_cast<size_t>(y) * kDebugFontSheetWidth + x]) {
                ASSERT_LT(AlphaAt(sheet, x, y), 16u) << "ink outside every glyph at " << x << "," << y;
            }
        }
    // The space runs past the right edge: both ends of its sampled span are empty.
    for (int y = 2; y < 15; ++y) {
        EXPECT_EQ(AlphaAt(sheet, 255, y), 0u);
        for (int x = 0; x < 7; ++x) EXPECT_EQ(AlphaAt(sheet, x, y), 0u);
    }
}

TEST_F(GfxTest, DebugTextMeasuresDrawsOutlinedAndStepsTabs) {
    ASSERT_TRUE(ImageTable_Set(g_ImageTableData, g_ImageTableSize));
    EXPECT_EQ(DebugText_Width("A!", -1), 18);
    EXPECT_EQ(DebugText_Width("A!", 1), 11);
    EXPECT_EQ(DebugText_Width("\xC3\xA9", -1), 0);  // bytes above 136 have no width
    // A tab on a multiple of 64 stays; one pixel past it moves to the next.
    EXPECT_FLOAT_EQ(DebugText_Draw(64, 0, 1, 1, 0xFFFFFFFFu, "\t", -1), 0.0f);
    EXPECT_FLOAT_EQ(DebugText_Draw(65, 0, 1, 1, 0xFFFFFFFFu, "\t", -1), 63.0f);

    // "#" outlined in red around white: the glyph's own ink is white, a pixel beside its left
    // stroke outside the glyph picks up the outline.
    const int32_t width = DebugText_PrintOutlined(10, 10, 0xFF0000FFu, 0xFFFFFFFFu, "%c", '#');
    EXPECT_EQ(width, 12 + 2);
    int white = 0, red = 0;
    for (int y = 8; y < 26; ++y)
        for (int x = 8; x < 25; ++x) {
            const uint32_t p = Pixel(x, y);
            if (p == 0xFFFFFFFFu) ++white;
            if ((p & 0xFFFFFFu) == 0xFF0000u) ++red;
        }
    EXPECT_GT(white, 8);
    EXPECT_GT(red, 8);
    EXPECT_EQ(Pixel(40, 40), 0xFF000000u);
}
