// The font record: filling it from the chunk, a sprite or the built-in sheet, glyph lookup,
// measuring, and the four ways of drawing a line of glyphs.
#include "drawing/Font_Main.h"

#include "drawing/Font_Cache.h"
#include "drawing/Sprite_Class.h"
#include "foundation/Colour.h"
#include "foundation/GameFile_Reader.h"
#include "foundation/UTF8.h"
#include "graphics/Bitmap32.h"
#include "graphics/DebugFont_Glyphs.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/TPage.h"
#include "graphics/Texture_Draw.h"
#include "graphics/Texture_Table.h"

#include <algorithm>
#include <cmath>

// Where a font's glyph images lie: the texture, its texel size, and the page entry's source
// position (0, 0 without one).
struct FontQuadSource {
    TextureObject* texture = nullptr;
    // Multiplying a texel position by these gives the texture coordinate, so they must come from
    // the same texture as the pointer above.
    float us = 1.0f, vs = 1.0f;
    float pageX = 0.0f, pageY = 0.0f;
    // Chooses the branch in GlyphUVs: with an entry, glyph positions are relative to the page
    // source and the margin applies.
    bool entry = false;
};

namespace {

constexpr float kDegrees = 3.14159265358979323846f / 180.0f;

// Stores a corner number from 0 to 3 in bit 0 and bit 16 of the colour, the lowest bits of two
// colour channels, so the shade hardly changes. 0xFFFFFFFF becomes 0xFFFEFFFE, 0xFFFEFFFF,
// 0xFFFFFFFE and 0xFFFFFFFF. The numbers follow the order in which EmitGlyph lists its corners.
void TagCorners(uint32_t* colour) {
    static const uint32_t kSet[4] = {0, 0x1, 0x10000, 0x10001};
    for (int i = 0; i < 4; ++i) colour[i] = (colour[i] & ~0x10001u) | kSet[i];
}

// One glyph quad: corners top-left, top-right, bottom-right, bottom-left.
void EmitGlyph(const FontQuadSource& src, const float* x, const float* y, float u0, float v0, float u1, float v1,
               uint32_t argb) {
    // Each vertex takes 24 bytes: three floats of position, a packed colour and two texture
    // coordinates. When no space is given the glyph is dropped, but the caller still moves its
    // pen, so the rest of the line keeps its place.
    Vertex24* v = static_cast<Vertex24*>(GraphicsAllocVerts(PR_QUADLIST, src.texture, 24, 4));
    if (v == nullptr) return;
    uint32_t c[4] = {argb, argb, argb, argb};
    if (g_TextureDraw.cornerIds) TagCorners(c);
    const float z = g_TextureDraw.depth;
    const Vertex24 tl{x[0], y[0], z, c[0], u0, v0}, tr{x[1], y[1], z, c[1], u1, v0}, br{x[2], y[2], z, c[2], u1, v1},
        bl{x[3], y[3], z, c[3], u0, v1};
    Batch_WriteQuadList(v, tl, tr, br, bl);
}

// The texture coordinates of a glyph, with the quad margin p when the font has a page entry.
void GlyphUVs(const FontQuadSource& s, const FontGlyph& g, float p, float& u0, float& v0, float& u1, float& v1) {
    // The margin widens the texture area by as many texels as the callers widen the quad, so at
    // scale 1 the image is not stretched. With pageX 0, x 10, width 8 and margin 0.5, u runs from
    // texel 9.5 to 18.5, matching a quad 9 pixels wide.
    if (s.entry) {
        u0 = (s.pageX + g.x - p) * s.us;
        v0 = (s.pageY + g.y - p) * s.vs;
        u1 = (s.pageX + g.x + g.width + p) * s.us;
        v1 = (s.pageY + g.y + g.height + p) * s.vs;
    } else {
        u0 = g.x * s.us;
        v0 = g.y * s.vs;
        u1 = (g.x + g.width) * s.us;
        v1 = (g.y + g.height) * s.vs;
    }
}

// Binary search over the half-open range [lo, hi), so the glyphs must be in ascending order of
// character. On a miss the result is null and *index is left untouched.
const FontGlyph* Search(const std::vector<const FontGlyph*>& glyphs, uint16_t c, size_t* index) {
    size_t lo = 0, hi = glyphs.size();
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        const uint16_t m = glyphs[mid]->character;
        if (m == c) {
            if (index != nullptr) *index = mid;
            return glyphs[mid];
        }
        if (m < c)
            lo = mid + 1;
        else
            hi = mid;
    }
    return nullptr;
}

// The glyph of a character or of the box character, without caching (measuring and layout).
const FontGlyph* FindGlyph(const std::vector<const FontGlyph*>& glyphs, uint16_t c, size_t* index) {
    // When the box character stands in, the index is the box's own position, so GetGlyph caches
    // and stamps the box's cell. The result is null when the font has neither glyph.
    const FontGlyph* g = Search(glyphs, c, index);
    return g != nullptr ? g : Search(glyphs, kFontMissingGlyph, index);
}

// The horizontal extent of a sprite frame: its page entry's target span, or the columns of its
// own bitmap that hold any alpha (the whole width when neither says).
void FrameExtent(const CSprite* s, int32_t frame, int32_t& left, int32_t& right) {
    left = 0;
    right = s->width;
    // The page entry is tried first, because it gives the span without scanning pixels.
    if (frame < static_cast<int32_t>(s->frames.size()) && s->frames[static_cast<size_t>(frame)] != nullptr) {
        const TPageEntry* e = s->frames[static_cast<size_t>(frame)];
        left = e->targetX;
        right = e->targetX + e->targetWidth;
        return;
    }
    if (frame >= static_cast<int32_t>(s->bitmaps.size()) || s->bitmaps[static_cast<size_t>(frame)] == nullptr) return;
    const CBitmap32* b = s->bitmaps[static_cast<size_t>(frame)];
    // The limits start crossed, so the first visible pixel sets both. Alpha in columns 3 to 9
    // gives left 3 and right 10, the right side being exclusive. A fully transparent bitmap leaves
    // hi at -1 and keeps the whole width.
    int32_t lo = b->GetWidth(), hi = -1;
    for (int32_t y = 0; y < b->GetHeight(); ++y)
        for (int32_t x = 0; x < b->GetWidth(); ++x)
            if ((b->GetPixels()[static_cast<size_t>(y) * b->GetWidth() + x] >> 24) != 0) {
                lo = std::min(lo, x);
                hi = std::max(hi, x);
            }
    if (hi >= lo) {
        left = lo;
        right = hi + 1;
    }
}

}  // namespace

CFontZT::CFontZT() { Clear(); }

CFontZT::~CFontZT() { Clear(); }

// Returns the record to an empty font with default settings. Each loader calls it first, so a font
// can be filled again without leaking its texture, and the loaders set only what differs from
// these defaults.
void CFontZT::Clear() {
    name.clear();
    fileBytes.clear();
    fileBytes.shrink_to_fit();
    FreeGlyphCache();  // the cache texture goes with the cache
    legacyBitmap.clear();
    if (textureId >= 0) Texture_Free(textureId);
    // pageEntry may point at this object, so both are dropped together; likewise glyphs may point
    // into ownGlyphs.
    m_ownEntry.reset();
    textureId = -1;
    pageEntry = nullptr;
    glyphs.clear();
    ownGlyphs.clear();
    size = 12;
    bold = italic = false;
    charset = 0;
    antialias = 0;
    first = 32;
    last = 128;
    scaleX = scaleY = 1.0f;
    quadMargin = 0.0f;
    sprite = -1;
    fromFile = false;
    lineHeight = 0;
    legacyWidth = legacyHeight = 0;
}

// Fills the font from the record at this file offset, whose bounds Font_Load has already checked.
// The glyph records and the page entry are borrowed, not copied, so the file data must outlive the
// font.
void CFontZT::LoadFromChunk(const CGameFileReader& file, uint64_t at, std::vector<const FontGlyph*>&& glyphRecords,
                            TPageEntry* entry) {
    Clear();
    uint32_t faceAt = 0, range = 0, bits = 0;
    int32_t v = 0;
    file.ReadU32(at + 4, faceAt);
    const char* face = faceAt != 0 ? file.Text(faceAt) : nullptr;
    name = face != nullptr ? face : "";
    file.ReadI32(at + 8, size);
    file.ReadI32(at + 12, v);
    bold = v != 0;
    file.ReadI32(at + 16, v);
    italic = v != 0;
    file.ReadU32(at + 20, range);
    // One word packs three settings: the first character in the low 16 bits, then 8 bits of
    // charset, then 8 bits of antialias plus one. 0x03010020 gives first 32, charset 1 and
    // antialias 2. A zero in either upper byte keeps the default set by Clear.
    first = static_cast<int32_t>(range & 0xFFFF);
    if ((range >> 16 & 0xFF) != 0) charset = static_cast<int32_t>(range >> 16 & 0xFF);
    if ((range >> 24) != 0) antialias = static_cast<int32_t>(range >> 24) - 1;
    file.ReadI32(at + 24, last);
    file.ReadU32(at + 32, bits);
    // The file holds the scales as raw float bits, so they are copied bit for bit; a cast would
    // convert the integer's value instead.
    std::memcpy(&scaleX, &bits, 4);
    file.ReadU32(at + 36, bits);
    std::memcpy(&scaleY, &bits, 4);
    fromFile = true;
    pageEntry = entry;
    if (entry != nullptr) {
        legacyWidth = entry->sourceWidth;
        legacyHeight = entry->sourceHeight;
    }
    glyphs = std::move(glyphRecords);
    // The line height is the tallest glyph's height, or 0 for a font without glyphs.
    for (const FontGlyph* g : glyphs) lineHeight = std::max<int32_t>(lineHeight, g->height);
}

void CFontZT::CreateFromFile(const char* fileName, int32_t sz, bool b, bool i, int32_t firstChar, int32_t lastChar) {
    Clear();
    name = fileName != nullptr ? fileName : "";
    size = sz;
    bold = b;
    italic = i;
    // The range is held within character codes 0 to 255: a request for -5 to 300 becomes 0 to 255.
    first = std::max(firstChar, 0);
    last = std::min(lastChar, 255);
    charset = 0;
    antialias = 3;
    RenderTrueType();
    // A font that has a glyph cache draws from the cache's texture, so a whole-sheet texture is
    // made only when rendering left no cache.
    if (cache == nullptr) CreateTexture();
}

void CFontZT::CreateFromSprite(int32_t spriteIndex, const std::u16string& characters, bool proportional,
                               int32_t separation) {
    Clear();
    CSprite* s = Sprite_Get(spriteIndex);
    // A missing sprite leaves an empty font that draws nothing; it is still a valid object for the
    // list to hold.
    if (s == nullptr) return;
    sprite = spriteIndex;
    std::u16string chars = characters;
    // Each character needs a frame of its own, so surplus characters are cut: "abc" on a sprite of
    // 2 frames becomes "ab".
    if (static_cast<int32_t>(chars.size()) > s->frameCount) chars.resize(static_cast<size_t>(std::max(s->frameCount, 0)));
    const bool addSpace = chars.find(u' ') == std::u16string::npos;
    int32_t widest = -999;
    for (size_t i = 0; i < chars.size(); ++i) {
        int32_t left = 0, right = s->width;
        if (proportional) FrameExtent(s, static_cast<int32_t>(i), left, right);
        FontGlyph g{};
        g.character = chars[i];
        // In a sprite font the width field holds the frame number, not a width in pixels. The
        // drawing methods pass it on as the frame, and it stays with the character through the
        // sort below.
        g.width = static_cast<int16_t>(i);
        g.height = static_cast<int16_t>(s->height);
        // The offset pulls the frame back so that its first visible column lands on the pen. With
        // left 3, right 10 and separation 2, the offset is -3 and the shift 9: seven visible
        // columns, then a gap of two.
        g.offset = static_cast<int16_t>(-left);
        g.shift = static_cast<int16_t>(separation + right - left);
        if (g.character != u' ') widest = std::max<int32_t>(widest, g.shift);
        ownGlyphs.push_back(g);
    }
    // Without a space of its own, the font gets one as wide as its widest glyph. Its frame number
    // lies past the given characters, which is harmless because the drawing loops skip spaces and
    // only move the pen.
    if (addSpace) {
        FontGlyph g{};
        g.character = u' ';
        g.width = static_cast<int16_t>(chars.size());
        g.height = static_cast<int16_t>(s->height);
        g.shift = static_cast<int16_t>(widest);
        ownGlyphs.push_back(g);
    }
    // Search needs ascending characters. Being stable, the sort keeps repeated characters in frame
    // order, though the binary search may land on any of them.
    std::stable_sort(ownGlyphs.begin(), ownGlyphs.end(),
                     [](const FontGlyph& a, const FontGlyph& b) { return a.character < b.character; });
    // The pointers are taken only now, because a growing or sorted ownGlyphs would leave earlier
    // ones dangling or pointing at another character.
    for (const FontGlyph& g : ownGlyphs) glyphs.push_back(&g);
    lineHeight = s->height;
    first = ownGlyphs.empty() ? 0 : ownGlyphs.front().character;
    last = first + static_cast<int32_t>(ownGlyphs.size());
}

void CFontZT::CreateDefault(int32_t texture) {
    Clear();
    name = "debug";
    size = 10;
    first = kDebugFontFirst;
    last = kDebugFontLast;
    antialias = 3;
    quadMargin = 0.5f;
    // The font takes over this texture: Clear frees it, so the caller must not free it as well.
    textureId = texture;
    // The entry spans the whole sheet from (0, 0). Having one makes this font take the same
    // drawing path as page fonts, which is what puts the quad margin into its texture coordinates.
    m_ownEntry = std::make_unique<TPageEntry>();
    TPageEntry& e = *m_ownEntry;
    e.sourceX = e.sourceY = e.targetX = e.targetY = 0;
    e.sourceWidth = e.targetWidth = e.boundWidth = kDebugFontSheetWidth;
    e.sourceHeight = e.targetHeight = e.boundHeight = kDebugFontSheetHeight;
    e.texture = static_cast<int16_t>(texture);
    pageEntry = m_ownEntry.get();
    for (int32_t c = kDebugFontFirst; c <= kDebugFontLast; ++c) {
        // The table is indexed by the character code itself, not by its distance from the first
        // character. Going through the codes in order also leaves the glyphs sorted for Search.
        const DebugFontGlyph& row = g_DebugFontGlyphs[c];
        FontGlyph g{};
        g.character = static_cast<uint16_t>(c);
        g.x = row.x;
        g.y = row.y;
        g.width = g.shift = row.width;
        g.height = row.height;
        ownGlyphs.push_back(g);
        lineHeight = std::max<int32_t>(lineHeight, row.height);
    }
    for (const FontGlyph& g : ownGlyphs) glyphs.push_back(&g);
}

void CFontZT::CreateTexture() {
    if (m_ownEntry != nullptr || cache != nullptr) return;
    if (textureId >= 0) Texture_Free(textureId);
    textureId = -1;
    // The bitmap has one alpha byte per pixel and must cover the full size. The product is taken
    // in 64 bits so that large sizes cannot wrap and pass the test. If a condition fails,
    // textureId stays -1 and GlyphTexture reports nothing to draw.
    if (sprite < 0 && !name.empty() && !legacyBitmap.empty() && legacyWidth > 0 && legacyHeight > 0 &&
        static_cast<int64_t>(legacyBitmap.size()) >= int64_t(legacyWidth) * legacyHeight)
        textureId = Texture_CreateFromAlphaBytes(legacyWidth, legacyHeight, legacyBitmap.data());
}

int64_t CFontZT::GetTexture() const {
    // The built-in font also has a page entry, but one it made itself, so it answers with its
    // plain texture number.
    if (pageEntry != nullptr && m_ownEntry == nullptr) return TPageEntry_Handle(pageEntry);
    return textureId;
}

// The lookup for drawing. It differs from FindGlyph in that it may render the glyph into the cache
// and marks its cell as used, so callers must read the glyph's position after this call.
const FontGlyph* CFontZT::GetGlyph(uint16_t character) {
    size_t index = 0;
    const FontGlyph* g = FindGlyph(glyphs, character, &index);
    if (g == nullptr || cache == nullptr) return g;
    const uint32_t frame = GlyphCache_Frame();
    // A position of (-1, -1) marks a glyph that has no cell yet. The cells list runs parallel to
    // glyphs, so the index found by the search serves both.
    if (g->x == -1 && g->y == -1) cells[index] = CacheGlyph(static_cast<int32_t>(index), frame);
    // The stamp is renewed on each use, not just on rendering; without it a cell still needed by
    // queued quads could look free for reuse.
    if (cells[index] != nullptr) cells[index]->frame = frame;
    return g;
}

// Adds up the unscaled shifts. It avoids GetGlyph so that measuring text renders nothing and keeps
// no cells in use. Characters with neither a glyph nor a box add nothing.
int32_t CFontZT::TextWidth(const char16_t* text) {
    if (text == nullptr) return 0;
    int32_t width = 0;
    for (; *text != 0; ++text)
        if (const FontGlyph* g = FindGlyph(glyphs, static_cast<uint16_t>(*text), nullptr)) width += g->shift;
    return width;
}

// Finds the texture by one of three routes: the font's own sheet, a texture page of the game file,
// or a plain texture. False means that there is nothing to draw with, and the callers then leave
// out the whole line.
bool CFontZT::GlyphTexture(FontQuadSource& s) const {
    if (pageEntry != nullptr) {
        s.entry = true;
        s.pageX = pageEntry->sourceX;
        s.pageY = pageEntry->sourceY;
        if (m_ownEntry != nullptr) {
            const TextureEntry* e = textureId >= 0 && textureId < g_TextureCount ? g_TextureEntries[textureId] : nullptr;
            if (e == nullptr || !e->inUse || e->object == nullptr) return false;
            s.texture = e->object;
            s.us = e->uScale;
            s.vs = e->vScale;
            return true;
        }
        return TPageEntry_Texture(pageEntry, &s.texture, &s.us, &s.vs) && s.texture != nullptr;
    }
    if (textureId < 0 || textureId >= g_TextureCount) return false;
    const TextureEntry* e = g_TextureEntries[textureId];
    if (e == nullptr || !e->inUse || e->object == nullptr) return false;
    s.texture = e->object;
    s.us = e->uScale;
    s.vs = e->vScale;
    return true;
}

void CFontZT::Draw(float x, float y, const char16_t* text, int32_t colour, float alpha) {
    if (text == nullptr || *text == 0) return;
    const float sx = scaleX, sy = scaleY, p = quadMargin;
    float pen = x;
    if (sprite >= 0) {
        CSprite* s = Sprite_Get(sprite);
        for (; *text != 0; ++text) {
            const FontGlyph* g = GetGlyph(static_cast<uint16_t>(*text));
            if (g == nullptr) continue;
            // A space or a missing sprite draws nothing, but the pen below still moves.
            if (g->character != u' ' && s != nullptr) SpriteDraw(s, g->width, pen + g->offset * sx, y, sx, sy, 0.0f, colour, alpha);
            pen += g->shift * sx;
        }
        return;
    }
    FontQuadSource src;
    if (!GlyphTexture(src)) return;
    const uint32_t argb = Colour_PackARGB(colour, alpha);
    for (; *text != 0; ++text) {
        const FontGlyph* g = GetGlyph(static_cast<uint16_t>(*text));
        if (g == nullptr) continue;
        // With pen 100, offset 1, width 8, scale 2 and margin 0.5, the quad runs from 101.5 to
        // 118.5. The margin is not scaled, and the pen moves by the shift, not by the quad's
        // width.
        const float left = pen + g->offset * sx - p, right = pen + g->offset * sx + g->width * sx + p;
        const float top = y - p, bottom = y + g->height * sy + p;
        const float qx[4] = {left, right, right, left}, qy[4] = {top, top, bottom, bottom};
        float u0, v0, u1, v1;
        GlyphUVs(src, *g, p, u0, v0, u1, v1);
        EmitGlyph(src, qx, qy, u0, v0, u1, v1, argb);
        pen += g->shift * sx;
    }
}

void CFontZT::DrawTransformed(float x, float y, const char16_t* text, float xs, float ys, float angle,
                              int32_t colour, float alpha) {
    if (text == nullptr || *text == 0) return;
    // Unrotated text goes through Draw, which reads the scales from the font, so they are swapped
    // in for the call and put back afterwards. The given scales replace the font's own instead of
    // multiplying them.
    if (std::fabs(angle) < 0.001f && sprite < 0) {
        const float keepX = scaleX, keepY = scaleY;
        scaleX = xs;
        scaleY = ys;
        Draw(x, y, text, colour, alpha);
        scaleX = keepX;
        scaleY = keepY;
        return;
    }
    const float a = angle * kDegrees, c = std::cos(a), s = std::sin(a), p = quadMargin;
    float px = x, py = y;
    if (sprite >= 0) {
        CSprite* spr = Sprite_Get(sprite);
        const bool flat = std::fabs(angle) < 0.001f;
        for (; *text != 0; ++text) {
            const FontGlyph* g = GetGlyph(static_cast<uint16_t>(*text));
            if (g == nullptr) continue;
            if (g->character != u' ' && spr != nullptr) {
                const float ox = flat ? g->offset : g->offset * xs * c, oy = flat ? 0.0f : -g->offset * xs * s;
                SpriteDraw(spr, g->width, px + ox, py + oy, xs, ys, angle, colour, alpha);
            }
            // The pen moves along the rotated baseline. As y grows downwards, a positive angle
            // turns the text anticlockwise: at 90 degrees a shift of 10 at scale 1 leaves px alone
            // and lowers py by 10.
            px += g->shift * xs * c;
            py -= g->shift * xs * s;
        }
        return;
    }
    FontQuadSource src;
    if (!GlyphTexture(src)) return;
    const uint32_t argb = Colour_PackARGB(colour, alpha);
    for (; *text != 0; ++text) {
        const FontGlyph* g = GetGlyph(static_cast<uint16_t>(*text));
        if (g == nullptr) continue;
        const float tlx = px + g->offset * xs * c, tly = py - g->offset * xs * s;
        const float trx = tlx + g->width * xs * c, try_ = tly - g->width * xs * s;
        // The step from the top edge to the bottom edge, at right angles to the baseline. At 90
        // degrees it is (height, 0), so the glyph's foot points right.
        const float dx = g->height * ys * s, dy = g->height * ys * c;
        const float qx[4] = {tlx - p, trx - p, trx + dx + p, tlx + dx + p};
        const float qy[4] = {tly - p, try_ - p, try_ + dy + p, tly + dy + p};
        float u0, v0, u1, v1;
        GlyphUVs(src, *g, p, u0, v0, u1, v1);
        EmitGlyph(src, qx, qy, u0, v0, u1, v1, argb);
        px += g->shift * xs * c;
        py -= g->shift * xs * s;
    }
}

void CFontZT::DrawColour(float x, float y, const char16_t* text, int32_t c1, int32_t c2, int32_t c3, int32_t c4,
                         float alpha) {
    // The scales and angle given here only fill the parameters; the plain branch does not use
    // them.
    ColourGlyphs(x, y, text, true, 1.0f, 1.0f, 0.0f, c1, c2, c3, c4, alpha);
}

void CFontZT::DrawTransformedColour(float x, float y, const char16_t* text, float xs, float ys, float angle,
                                    int32_t c1, int32_t c2, int32_t c3, int32_t c4, float alpha) {
    ColourGlyphs(x, y, text, false, xs, ys, angle, c1, c2, c3, c4, alpha);
}

// The plain form draws with the font's scales and moves the pen unscaled; the transformed one
// with the given scales and angle.
void CFontZT::ColourGlyphs(float x, float y, const char16_t* text, bool plain, float xs, float ys, float angle,
                           int32_t c1, int32_t c2, int32_t c3, int32_t c4, float alpha) {
    if (text == nullptr || *text == 0) return;
    // Both the width and the running advance are unscaled, so scale cancels out of the colour
    // fractions.
    const float width = static_cast<float>(TextWidth(text));
    const float a = angle * kDegrees, c = std::cos(a), s = std::sin(a);
    // A line of zero width would divide by zero, so it takes the colours of the left side.
    auto t = [&](float u) { return width != 0.0f ? u / width : 0.0f; };
    CSprite* spr = sprite >= 0 ? Sprite_Get(sprite) : nullptr;
    if (sprite >= 0 && spr == nullptr) return;
    FontQuadSource src;
    // Only the answer matters here: the draw calls below find the texture for themselves.
    if (sprite < 0 && !GlyphTexture(src)) return;
    float advance = 0.0f, px = x, py = y;
    for (; *text != 0; ++text) {
        const FontGlyph* g = GetGlyph(static_cast<uint16_t>(*text));
        if (g == nullptr) continue;
        // The four colours belong to the corners of the whole line, and each glyph takes its
        // slice. With shifts 10 and 30, the first glyph spans 0 to 0.25 and the second 0.25 to 1.
        // Neighbours share the colour at their border, so the gradient has no steps.
        const int32_t tl = Colour_Lerp(c1, c2, t(advance)), tr = Colour_Lerp(c1, c2, t(advance + g->shift));
        const int32_t br = Colour_Lerp(c4, c3, t(advance + g->shift)), bl = Colour_Lerp(c4, c3, t(advance));
        if (plain) {
            const float gx = sprite >= 0 ? px + g->offset * scaleX : px + g->offset;
            if (sprite >= 0) {
                if (g->character != u' ')
                    spr->DrawGeneral(g->width, 0, 0, static_cast<float>(spr->width), static_cast<float>(spr->height), gx,
                                     py, scaleX, scaleY, 0.0f, tl, tr, br, bl, alpha);
                px += g->shift * scaleX;
            } else {
                const float gs = pageEntry != nullptr ? scaleX : 1.0f, gt = pageEntry != nullptr ? scaleY : 1.0f;
                if (pageEntry != nullptr)
                    TPageEntry_DrawGeneral(pageEntry, g->x, g->y, g->width, g->height, gx, py, gs, gt, 0.0f, tl, tr, br,
                                           bl, alpha);
                else
                    Texture_DrawGeneral(textureId, g->x, g->y, g->width, g->height, gx, py, gs, gt, 0.0f, tl, tr, br, bl,
                                        alpha);
                px += g->shift;
            }
        } else {
            const float gx = px + g->offset * xs * c, gy = py - g->offset * xs * s;
            if (sprite >= 0) {
                if (g->character != u' ')
                    spr->DrawGeneral(g->width, 0, 0, static_cast<float>(spr->width), static_cast<float>(spr->height), gx,
                                     gy, xs, ys, angle, tl, tr, br, bl, alpha);
            } else if (pageEntry != nullptr) {
                // The page and texture calls get the angle in radians, while the sprite call above
                // gets degrees.
                TPageEntry_DrawGeneral(pageEntry, g->x, g->y, g->width, g->height, gx, gy, xs, ys, a, tl, tr, br, bl,
                                       alpha);
            } else {
                Texture_DrawGeneral(textureId, g->x, g->y, g->width, g->height, gx, gy, xs, ys, a, tl, tr, br, bl, alpha);
            }
            px += g->shift * xs * c;
            py -= g->shift * xs * s;
        }
        // Kept apart from the pen, which is rotated and scaled and so cannot give the fraction
        // along the line.
        advance += g->shift;
    }
}
