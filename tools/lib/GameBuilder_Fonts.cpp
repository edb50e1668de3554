/*
 * Makes fonts for a built game in two ways: from glyph lines that give every number, or by
 * rendering a font file with FreeType. GameDesc_FontLine handles one line at a time and collects
 * fonts and character codes in the block state, while rendering also appends a texture page and
 * its entry to the caller's lists. GameBuilder_AddFonts then writes the collected fonts as the
 * FONT chunk. A font refers to its picture by the index of a page entry, so entries must keep
 * their order between the two steps.
 */
#include "GameBuilder_Fonts.h"

#include "GameDesc.h"
#include "GameDesc_Model.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstring>

namespace {

// Values out of range stick at the limit and do not wrap: 40000 becomes 32767.
int16_t Clamp16(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767)); }
// FreeType measures in 64ths of a pixel. This rounds up to whole pixels: 64 gives 1, 65 gives 2.
int64_t Ceil64(FT_Pos v) { return (v + 63) >> 6; }

std::string FontLabel(size_t i) { return "font:" + std::to_string(i); }
std::string GlyphLabel(size_t f, size_t g) { return "fontglyph:" + std::to_string(f) + ":" + std::to_string(g); }

bool Num(const std::string& w, int64_t& v) { return GameDesc_Number(w, v) || DescNumberOrConstant(w, v); }

// The whole word must be used up, so "1.5x" and an empty word are refused.
bool Float(const std::string& w, float& out) {
    char* end = nullptr;
    out = std::strtof(w.c_str(), &end);
    return end != w.c_str() && *end == '\0';
}

// "A-B,C,D-E" as characters (numbers or single characters).
bool Characters(const std::string& text, std::vector<uint32_t>& out) {
    size_t start = 0;
    while (start < text.size()) {
        const size_t comma = std::min(text.find(',', start), text.size());
        const std::string part = text.substr(start, comma - start);
        // The search starts at the second character, so a leading "-" belongs to the first value
        // and does not split the part.
        const size_t dash = part.find('-', 1);
        int64_t a = 0, b = 0;
        if (dash == std::string::npos) {
            if (!Num(part, a)) return false;
            b = a;
        } else if (!Num(part.substr(0, dash), a) || !Num(part.substr(dash + 1), b)) {
            return false;
        }
        // Refuses negative values, ranges that run backwards and anything above the last Unicode
        // code point.
        if (a < 0 || b < a || b > 0x10FFFF) return false;
        for (int64_t c = a; c <= b; ++c) out.push_back(static_cast<uint32_t>(c));
        start = comma + 1;
    }
    return true;
}

}  // namespace

std::vector<uint16_t> FontCodeTable_Identity() {
    std::vector<uint16_t> t(256);
    for (size_t i = 0; i < t.size(); ++i) t[i] = static_cast<uint16_t>(i);
    return t;
}

bool GameBuilder_RenderFont(const std::string& path, int32_t pixels, const std::vector<uint32_t>& characters,
                            FontDesc& font, std::vector<TexturePageDesc>& pages, std::vector<PageEntryDesc>& entries,
                            std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error != nullptr) *error = why;
        return false;
    };
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0) return fail("FreeType does not start");
    // With no resolution given FreeType assumes 72 dots per inch, where a point is a pixel, so the
    // size in 64ths is the pixel size. On failure, closing the library also frees a face that was
    // opened.
    if (FT_New_Face(library, path.c_str(), 0, &face) != 0 || FT_Set_Char_Size(face, 0, pixels * 64, 0, 0) != 0) {
        FT_Done_FreeType(library);
        return fail("font " + font.name + ": cannot read the face " + path);
    }
    struct Rendered {
        FontGlyphDesc glyph;
        std::vector<uint8_t> coverage;
        int32_t w = 0, h = 0, top = 0;
    };
    std::vector<uint32_t> chars = characters;
    // Sorting and dropping duplicates gives one glyph per character in ascending order, whatever
    // order the caller listed them in.
    std::sort(chars.begin(), chars.end());
    chars.erase(std::unique(chars.begin(), chars.end()), chars.end());
    const FT_Pos ascender = face->size->metrics.ascender;
    std::vector<Rendered> rendered;
    for (uint32_t c : chars) {
        // A character that fails to load is left out of the font; the others still go in.
        if (FT_Load_Char(face, c, FT_LOAD_RENDER) != 0) continue;
        const FT_GlyphSlot slot = face->glyph;
        Rendered r;
        r.glyph.character = static_cast<uint16_t>(c);
        r.w = static_cast<int32_t>(slot->bitmap.width);
        // Blank rows above the bitmap stand in for a vertical offset, which glyph records do not
        // have. With an ascender of 14 pixels and a bitmap that starts 10 above the baseline, top
        // is 4; 10 bitmap rows then make a cell 14 high.
        r.top = static_cast<int32_t>(Ceil64(ascender)) - slot->bitmap_top;
        r.h = std::max(0, r.top) + static_cast<int32_t>(slot->bitmap.rows);
        // The pixels are copied because the next load reuses the glyph slot. A glyph without
        // pixels, such as a space, keeps an empty buffer but still gets its shift.
        r.coverage.assign(static_cast<size_t>(r.w) * r.h, 0);
        for (unsigned y = 0; y < slot->bitmap.rows; ++y)
            for (unsigned x = 0; x < slot->bitmap.width; ++x) {
                const int32_t ty = std::max(0, r.top) + static_cast<int32_t>(y);
                // Only 8-bit coverage is copied; a bitmap in another format leaves the cell
                // transparent.
                if (slot->bitmap.pixel_mode == FT_PIXEL_MODE_GRAY)
                    r.coverage[static_cast<size_t>(ty) * r.w + x] = slot->bitmap.buffer[y * slot->bitmap.pitch + x];
            }
        r.glyph.width = Clamp16(r.w);
        r.glyph.height = Clamp16(r.h);
        r.glyph.shift = Clamp16(Ceil64(slot->advance.x));
        r.glyph.offset = Clamp16(slot->bitmap_left);
        rendered.push_back(std::move(r));
    }
    // Tries every ordered pair of rendered glyphs, so the work grows with the square of their
    // number. The amount is stored on the left glyph under the right one's character. It must run
    // while the face is still open.
    if (FT_HAS_KERNING(face)) {
        for (Rendered& a : rendered)
            for (const Rendered& b : rendered) {
                FT_Vector k{};
                if (FT_Get_Kerning(face, FT_Get_Char_Index(face, a.glyph.character), FT_Get_Char_Index(face, b.glyph.character),
                                   FT_KERNING_DEFAULT, &k) == 0 &&
                    k.x != 0)
                    a.glyph.kerning.emplace_back(static_cast<int16_t>(b.glyph.character), Clamp16(k.x >> 6));
            }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    // Rows of glyphs one pixel apart on a page 256 wide, as tall as they need.
    const int32_t width = 256;
    int32_t x = 1, y = 1, rowHeight = 0;
    for (Rendered& r : rendered) {
        // Starts a new row when the glyph and its gap do not fit. Three glyphs 100 wide start at
        // 1, at 102 and, since 203 + 100 + 1 is over 256, at 1 in the next row.
        if (x + r.w + 1 > width) {
            x = 1;
            y += rowHeight + 1;
            rowHeight = 0;
        }
        r.glyph.x = Clamp16(x);
        r.glyph.y = Clamp16(y);
        x += r.w + 1;
        rowHeight = std::max(rowHeight, r.h);
    }
    // Doubles until the last row and its gap fit, so the height is a power of two: a single row 20
    // high needs 22 and gets 32.
    int32_t height = 1;
    while (height < y + rowHeight + 1) height *= 2;
    TexturePageDesc page;
    page.width = width;
    page.height = height;
    // The background is white with zero alpha, so covered and empty pixels differ only in alpha.
    page.pixels.assign(static_cast<size_t>(width) * height, 0x00FFFFFFu);
    for (const Rendered& r : rendered)
        for (int32_t j = 0; j < r.h; ++j)
            for (int32_t i = 0; i < r.w; ++i)
                page.pixels[static_cast<size_t>(r.glyph.y + j) * width + r.glyph.x + i] =
                    uint32_t(r.coverage[static_cast<size_t>(j) * r.w + i]) << 24 | 0xFFFFFFu;
    PageEntryDesc entry;
    // Both indexes, this one and the font's entry below, are taken as the list size just before
    // the append, which is the place the new item will get.
    entry.page = static_cast<int16_t>(pages.size());
    entry.sourceWidth = entry.targetWidth = entry.boundWidth = static_cast<int16_t>(width);
    entry.sourceHeight = entry.targetHeight = entry.boundHeight = static_cast<int16_t>(height);
    pages.push_back(std::move(page));
    font.entry = static_cast<int32_t>(entries.size());
    entries.push_back(entry);
    // Rendered glyphs replace those the font had. Failures return before this point, with glyphs,
    // pages and entries unchanged.
    font.glyphs.clear();
    for (Rendered& r : rendered) font.glyphs.push_back(std::move(r.glyph));
    return true;
}

void GameBuilder_AddFonts(CGameBuilder& b, const std::vector<FontDesc>& fonts, const std::vector<uint16_t>& codeTable) {
    CChunkBuilder& c = b.AddChunk("FONT");
    c.I32(static_cast<int32_t>(fonts.size()));
    // The reference table has a word for each font, 0 for an absent one, so a font's index is its
    // place in the list.
    for (size_t i = 0; i < fonts.size(); ++i) {
        if (fonts[i].present)
            c.Ref(FontLabel(i));
        else
            c.U32(0);
    }
    // Writes the float's bits unchanged as a 32-bit word.
    auto f32 = [&](float v) {
        uint32_t bits = 0;
        std::memcpy(&bits, &v, 4);
        c.U32(bits);
    };
    for (size_t i = 0; i < fonts.size(); ++i) {
        const FontDesc& f = fonts[i];
        if (!f.present) continue;
        b.NameResource(f.name, "font", static_cast<int32_t>(i));
        c.Label(FontLabel(i)).Text(f.name).Text(f.face).I32(f.size).U32(f.bold).U32(f.italic).U32(f.range).I32(f.last);
        // The label must match the one the page entry gets in the TPAG chunk.
        if (f.entry >= 0)
            c.Ref("tpag:" + std::to_string(f.entry));
        else
            c.U32(0);
        f32(f.scaleX);
        f32(f.scaleY);
        c.U32(static_cast<uint32_t>(f.glyphs.size()));
        // The glyph references come first as a table; the records follow in the same order.
        for (size_t g = 0; g < f.glyphs.size(); ++g) c.Ref(GlyphLabel(i, g));
        for (size_t g = 0; g < f.glyphs.size(); ++g) {
            const FontGlyphDesc& d = f.glyphs[g];
            c.Label(GlyphLabel(i, g)).U16(d.character);
            // Signed values keep their bit pattern: an offset of -1 is written as 0xFFFF.
            for (int16_t v : {d.x, d.y, d.width, d.height, d.shift, d.offset}) c.U16(static_cast<uint16_t>(v));
            c.U16(static_cast<uint16_t>(d.kerning.size()));
            for (const auto& k : d.kerning) c.U16(static_cast<uint16_t>(k.first)).U16(static_cast<uint16_t>(k.second));
        }
        c.Align(4);
    }
    // Writes exactly 256 codes: a short table is filled up with the identity, and entries beyond
    // 256 are dropped.
    for (size_t i = 0; i < 256; ++i) c.U16(i < codeTable.size() ? codeTable[i] : static_cast<uint16_t>(i));
}

bool GameDesc_FontLine(const std::vector<std::string>& w, FontBlockState& state, std::vector<TexturePageDesc>& pages,
                       std::vector<PageEntryDesc>& entries, const std::map<std::string, int32_t>& entryIndex,
                       std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error != nullptr) *error = why;
        return false;
    };
    int64_t a = 0, b = 0;
    if (w[0] == "font") {
        if (w.size() < 4 || !Num(w[3], a)) return fail("font NAME FACE SIZE [options]");
        FontDesc f;
        f.name = w[1];
        f.face = w[2];
        f.size = static_cast<int32_t>(a);
        std::string ttf;
        std::vector<uint32_t> chars;
        for (size_t i = 4; i < w.size(); ++i) {
            const size_t eq = w[i].find('=');
            // Without "=" the key is the whole word and the value is empty.
            const std::string key = w[i].substr(0, eq), value = eq == std::string::npos ? "" : w[i].substr(eq + 1);
            if (w[i] == "bold") {
                f.bold = true;
            } else if (w[i] == "italic") {
                f.italic = true;
            } else if (w[i] == "absent") {
                f.present = false;
            } else if (key == "range" && Num(value, a)) {
                f.range = static_cast<uint32_t>(a);
            } else if (key == "last" && Num(value, a)) {
                f.last = static_cast<int32_t>(a);
            } else if (key == "scale" && value.find(',') != std::string::npos &&
                       Float(value.substr(0, value.find(',')), f.scaleX) &&
                       Float(value.substr(value.find(',') + 1), f.scaleY)) {
            } else if (key == "entry" && entryIndex.count(value) != 0) {
                f.entry = entryIndex.at(value);
            } else if (key == "ttf" && !value.empty()) {
                ttf = value;
            } else if (key == "chars" && Characters(value, chars)) {
            } else {
                return fail("font: unknown part " + w[i]);
            }
        }
        // Rendering waits until all options are read, because chars= may come after ttf=. It
        // overrides an entry= on the same line.
        if (!ttf.empty()) {
            if (chars.empty()) Characters("32-126", chars);
            if (!GameBuilder_RenderFont(ttf, f.size, chars, f, pages, entries, error)) return false;
        }
        state.fonts.push_back(std::move(f));
        return true;
    }
    if (w[0] == "glyph") {
        std::vector<int64_t> n;
        // Words 2 to 8 are the seven numbers, from the character to the offset.
        for (size_t i = 2; i < w.size() && i < 9; ++i) {
            if (!Num(w[i], a)) return fail("glyph FONT CHAR X Y W H SHIFT OFFSET [kern=C:A,...]");
            n.push_back(a);
        }
        // When fonts share a name, the last one added gets the glyph.
        FontDesc* font = nullptr;
        for (FontDesc& f : state.fonts)
            if (f.name == w[1]) font = &f;
        if (font == nullptr || n.size() != 7) return fail("glyph FONT CHAR X Y W H SHIFT OFFSET [kern=C:A,...]");
        FontGlyphDesc g;
        g.character = static_cast<uint16_t>(n[0]);
        g.x = Clamp16(n[1]);
        g.y = Clamp16(n[2]);
        g.width = Clamp16(n[3]);
        g.height = Clamp16(n[4]);
        g.shift = Clamp16(n[5]);
        g.offset = Clamp16(n[6]);
        if (w.size() == 10) {
            if (w[9].rfind("kern=", 0) != 0) return fail("glyph: unknown part " + w[9]);
            const std::string pairs = w[9].substr(5);
            size_t start = 0;
            // "kern=86:-2,65:-1" gives the pairs (86, -2) and (65, -1).
            while (start < pairs.size()) {
                const size_t comma = std::min(pairs.find(',', start), pairs.size());
                const std::string p = pairs.substr(start, comma - start);
                const size_t colon = p.find(':');
                if (colon == std::string::npos || !Num(p.substr(0, colon), a) || !Num(p.substr(colon + 1), b))
                    return fail("glyph: kern=CHAR:AMOUNT,...");
                g.kerning.emplace_back(Clamp16(a), Clamp16(b));
                start = comma + 1;
            }
        } else if (w.size() > 10) {
            return fail("glyph FONT CHAR X Y W H SHIFT OFFSET [kern=C:A,...]");
        }
        // Glyphs are added at the end, also after those that a ttf= option rendered.
        font->glyphs.push_back(std::move(g));
        return true;
    }
    if (w[0] == "codes") {
        if (w.size() < 3 || !Num(w[1], a) || a < 0) return fail("codes START CHAR...");
        for (size_t i = 2; i < w.size(); ++i) {
            // Word i sets the entry a + i - 2: "codes 65 97 98" puts 97 in entry 65 and 98 in
            // entry 66. Entries set before a refused word keep their new values.
            if (!Num(w[i], b) || a + static_cast<int64_t>(i) - 2 > 255) return fail("codes START CHAR... (entries 0 to 255)");
            state.codes[static_cast<size_t>(a + static_cast<int64_t>(i) - 2)] = static_cast<uint16_t>(b);
        }
        return true;
    }
    return fail("graphics: unknown line " + w[0]);
}
