// The glyph table of the runner's built-in font: one row per byte value (left and top of the
// glyph in the 256 x 128 font sheet of the compiled-in image table, its width and its height).
// The debug overlay and the default text font both draw from it. Characters 32 to 136 have
// glyphs; rows 0 to 31 and 137 to 255 are empty (no width). A glyph's advance is its width; a
// glyph's height runs from the top of its line, 13 pixels for most and 15 for those that reach
// below the line.
#pragma once

#include <cstdint>

struct DebugFontGlyph {
    uint8_t x, y, width, height;
};

extern const DebugFontGlyph g_DebugFontGlyphs[256];

// The sheet's size and the first and last characters that have glyphs.
constexpr int32_t kDebugFontSheetWidth = 256, kDebugFontSheetHeight = 128;
constexpr int32_t kDebugFontFirst = 32, kDebugFontLast = 136;
// The tallest glyph: the height of a line of the default text font.
constexpr int32_t kDebugFontTallest = 15;
