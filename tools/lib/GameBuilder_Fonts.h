// Fonts for built games: the FONT chunk (font records, glyph records with their kerning pairs,
// and the 512-byte character code table at the chunk's end) and the rendering of a TrueType
// file's glyphs with FreeType onto a texture page of their own with its page entry.
#pragma once

#include "GameBuilder.h"
#include "GameBuilder_Graphics.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

struct FontGlyphDesc {
    uint16_t character = 0;
    int16_t x = 0, y = 0, width = 0, height = 0, shift = 0, offset = 0;
    std::vector<std::pair<int16_t, int16_t>> kerning;  // {other character, amount}
};

struct FontDesc {
    std::string name;
    std::string face;
    bool present = true;          // false: an empty slot (offset 0)
    int32_t size = 12;
    bool bold = false, italic = false;
    uint32_t range = 32;          // first character, charset << 16, (antialias + 1) << 24
    int32_t last = 127;
    int32_t entry = -1;           // texture-page entry index, -1 for none
    float scaleX = 1.0f, scaleY = 1.0f;
    std::vector<FontGlyphDesc> glyphs;  // written in this order
};

// Renders the characters of a TrueType (or other FreeType-readable) file at `pixels` pixels onto
// a new page (white, coverage as alpha), appended to `pages` with an entry covering it appended
// to `entries`; the font's glyphs (sorted by character, kerning pairs from the face) and entry
// are set. False with a reason when the face cannot be read.
bool GameBuilder_RenderFont(const std::string& path, int32_t pixels, const std::vector<uint32_t>& characters,
                            FontDesc& font, std::vector<TexturePageDesc>& pages, std::vector<PageEntryDesc>& entries,
                            std::string* error);

// Adds the FONT chunk; the code table holds 256 entries (shorter tables are padded with the
// identity). Entries are referred to by their labels in the TPAG chunk.
void GameBuilder_AddFonts(CGameBuilder& builder, const std::vector<FontDesc>& fonts,
                          const std::vector<uint16_t>& codeTable);

// The identity code table (entry i holds character i).
std::vector<uint16_t> FontCodeTable_Identity();

// Lines of the "graphics" block for fonts (FONT, GLYPH and CODES lines, see the description
// reference); false with a reason when the line is not one of them or does not parse.
struct FontBlockState {
    std::vector<FontDesc> fonts;
    std::vector<uint16_t> codes = FontCodeTable_Identity();
};
bool GameDesc_FontLine(const std::vector<std::string>& words, FontBlockState& state,
                       std::vector<TexturePageDesc>& pages, std::vector<PageEntryDesc>& entries,
                       const std::map<std::string, int32_t>& entryIndex, std::string* error);
