// TrueType fonts: the face read with FreeType, one glyph record per character of its Unicode map
// (metrics only), and the glyph cache into which a glyph is rendered the first time it is drawn.
#include "drawing/Font_Cache.h"
#include "drawing/Font_Main.h"

#include "foundation/Console.h"
#include "foundation/LoadSave.h"
#include "foundation/MemoryBudget.h"
#include "foundation/MemoryManager.h"
#include "graphics/Debug_Text.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/Texture_Table.h"
#include "vm/Code_Error.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// One library serves the whole process. FT_Done_FreeType also destroys the faces opened from it,
// so fonts must give up their glyph caches before Font_ReleaseFreeType runs, or FreeGlyphCache
// would later close a face that is gone.
FT_Library s_library = nullptr;

// ceil(v / 64) of a signed 26.6 value, kept inside the 16-bit fields of a glyph record.
int32_t Ceil64(FT_Pos v) { return static_cast<int32_t>(std::clamp<FT_Pos>((v + 63) >> 6, -32768, 32767)); }

int16_t Field(int32_t v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }

constexpr int32_t kCacheGap = 2;
constexpr int32_t kLargestCacheSide = 8192;

bool ReadFontFile(const std::string& name, std::vector<uint8_t>& out) {
    int64_t size = 0;
    void* data = nullptr;
    // The save area wins over the bundle. The bundle is also tried when the save file exists but
    // its read gives no data, which is why data is tested and not the existence alone.
    if (LoadSave_SaveFileExists(name.c_str())) data = LoadSave_ReadSaveFile(name.c_str(), &size);
    if (data == nullptr && LoadSave_BundleFileExists(name.c_str())) data = LoadSave_ReadBundleFile(name.c_str(), &size);
    if (data == nullptr) return false;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    out.assign(bytes, bytes + std::max<int64_t>(size, 0));
    MEM_FREE(data);
    return true;
}

// The alpha of pixel i of a bitmap row by its pixel mode; -1 for a mode whose rows are not written.
int32_t Coverage(const FT_Bitmap& b, const uint8_t* row, uint32_t i) {
    switch (b.pixel_mode) {
    case FT_PIXEL_MODE_MONO: return (row[i >> 3] & (0x80 >> (i & 7))) != 0 ? 255 : 0;
    case FT_PIXEL_MODE_GRAY2: return (row[i >> 2] >> (6 - 2 * (i & 3)) & 3) * 63;
    case FT_PIXEL_MODE_GRAY4: return (row[i >> 1] >> (4 - 4 * (i & 1)) & 15) * 7;
    case FT_PIXEL_MODE_GRAY:
    case FT_PIXEL_MODE_LCD:
    case FT_PIXEL_MODE_LCD_V: return row[i];
    default: return -1;
    }
}

}  // namespace

void* Font_FreeTypeLibrary() {
    if (s_library == nullptr) {
        const FT_Error e = FT_Init_FreeType(&s_library);
        if (e != 0) {
            g_pRunnerLog->Output("Error while initialising FreeType %d\n", e);
            s_library = nullptr;
        }
    }
    return s_library;
}

void Font_ReleaseFreeType() {
    if (s_library != nullptr) FT_Done_FreeType(s_library);
    s_library = nullptr;
}

uint32_t GlyphCache_Frame() { return DebugOverlay_FrameNumber(); }

// Doubles the side until the texture has the area of at least 20 padded cells, or 8192 is reached.
// A cell of 196 x 196 counts as 200 x 200 = 40000 pixels: 512 x 512 holds 6 of them, 1024 x 1024
// holds 26, so the side is 1024.
int32_t GlyphCache_Side(int32_t cellWidth, int32_t cellHeight) {
    const int64_t c = std::max<int64_t>(int64_t(cellWidth + 4) * (cellHeight + 4), 1);
    int32_t side = 512;
    while (int64_t(side) * side / c < 20 && side < kLargestCacheSide) side *= 2;
    return side;
}

int32_t GlyphCache_CellCount(int32_t w, int32_t h, int32_t cw, int32_t ch) {
    if (cw < 1 || ch < 1 || w < 4 || h < 4) return 0;
    return ((w - 4) / (cw + kCacheGap)) * ((h - 4) / (ch + kCacheGap));
}

void CFontZT::RenderTrueType() {
    if (!ReadFontFile(name, fileBytes)) {
        g_pRunnerLog->Output("FreeType :: unable to find font file %s\n", name.c_str());
        return;
    }
    RenderFace();
}

// Expects glyphs and ownGlyphs to be empty, because it appends to both. The metrics of the whole
// character map are read here; images wait for CacheGlyph. On failure the file's bytes and both
// glyph lists are emptied, so the font is left without glyphs.
void CFontZT::RenderFace() {
    // The face reads from fileBytes for as long as it is open, since FreeType does not copy a
    // memory font. It must therefore be closed before the bytes are cleared.
    auto fail = [&](FT_Face face) {
        if (face != nullptr) FT_Done_Face(face);
        fileBytes.clear();
        glyphs.clear();
        ownGlyphs.clear();
    };
    FT_Library library = static_cast<FT_Library>(Font_FreeTypeLibrary());
    if (library == nullptr) return fail(nullptr);
    FT_Face face = nullptr;
    FT_Error e = FT_New_Memory_Face(library, fileBytes.data(), static_cast<FT_Long>(fileBytes.size()), 0, &face);
    if (e != 0) {
        g_pRunnerLog->Output("FreeType :: error = %08x(%d) :: Unable to open font file %s\n", e, e, name.c_str());
        return fail(nullptr);
    }
    // Zero width means the same as the height and zero resolutions mean 72 dpi, so a point is a
    // pixel: size 12 gives an em of 12 pixels.
    e = FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(size) * 64, 0, 0);
    if (e != 0) {
        g_pRunnerLog->Output("FreeType :: error = %08x(%d) :: Unable to set font pixel size\n", e, e);
        return fail(face);
    }
    e = FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    if (e != 0) {
        g_pRunnerLog->Output("FreeType :: error = %08x(%d) :: Unable to select unicode font character map\n", e, e);
        return fail(face);
    }
    const FT_Size_Metrics& m = face->size->metrics;
    const FT_Pos ascender = m.ascender;
    FT_UInt index = 0;
    size_t count = 0;
    for (FT_ULong c = FT_Get_First_Char(face, &index); index != 0; c = FT_Get_Next_Char(face, c, &index)) ++count;
    ownGlyphs.reserve(count + 1);
    // A space record is made whatever the map holds. A face without a space gives glyph index 0,
    // so the advance of its missing-glyph image is used. The record's x and y stay 0, not the -1
    // that marks a glyph still to be cached.
    FontGlyph space{};
    space.character = u' ';
    if (FT_Load_Glyph(face, FT_Get_Char_Index(face, ' '), 0) == 0) space.shift = Field(Ceil64(face->glyph->advance.x));
    ownGlyphs.push_back(space);
    for (FT_ULong c = FT_Get_First_Char(face, &index); index != 0; c = FT_Get_Next_Char(face, c, &index)) {
        FontGlyph g{};
        g.character = static_cast<uint16_t>(c);
        g.x = g.y = -1;
        if (FT_Load_Glyph(face, index, 0) == 0) {
            const FT_Glyph_Metrics& gm = face->glyph->metrics;
            g.width = Field(Ceil64(gm.width));
            // Measured from the top of the line to the bottom of the image. With an ascender of 12
            // pixels, a bearing of 9 and an image 11 high this is 11 - 9 + 12 = 14.
            g.height = Field(Ceil64(gm.height - gm.horiBearingY + ascender));
            g.shift = Field(Ceil64(face->glyph->advance.x));
            g.offset = Field(Ceil64(gm.horiBearingX));
        }
        ownGlyphs.push_back(g);
    }
    // Stable, so the space made above stays ahead of a space from the map itself.
    std::stable_sort(ownGlyphs.begin(), ownGlyphs.end(),
                     [](const FontGlyph& a, const FontGlyph& b) { return a.character < b.character; });
    // These are addresses of elements of ownGlyphs: nothing may be added to it or reordered after
    // this point.
    for (const FontGlyph& g : ownGlyphs) glyphs.push_back(&g);
    lineHeight = Ceil64(m.height);
    const int32_t cellWidth = std::max(Ceil64(m.max_advance), 1), cellHeight = std::max(Ceil64(m.height), 1);
    cache = std::make_unique<GlyphCache>();
    // From here the cache owns the face. A later failure must go through FreeGlyphCache and not
    // through fail, which would leave the cache with a closed face.
    cache->face = face;
    cache->cellWidth = cellWidth;
    cache->cellHeight = cellHeight;
    // Kept in 26.6 units, so that CacheGlyph rounds once, after subtracting the glyph's bearing.
    cache->ascender = static_cast<int32_t>(std::clamp<FT_Pos>(ascender, INT32_MIN, INT32_MAX));
    const int32_t side = GlyphCache_Side(cellWidth, cellHeight);
    if (!InitGlyphCache(side, side)) {
        g_pRunnerLog->Output("FreeType :: no glyph cache of %d x %d pixels for cells of %d x %d :: %s\n", side, side,
                             cellWidth, cellHeight, name.c_str());
        FreeGlyphCache();
        fileBytes.clear();
        glyphs.clear();
        ownGlyphs.clear();
        return;
    }
    // One entry per glyph, by the same index as glyphs and ownGlyphs; null means the glyph has no
    // cell.
    cells.assign(glyphs.size(), nullptr);
    textureId = cache->textureId;
    quadMargin = 0.0f;
}

bool CFontZT::InitGlyphCache(int32_t width, int32_t height) {
    GlyphCache& c = *cache;
    // The cache is the texture of a font a script added: it is charged to the memory budget,
    // and one that memory cannot hold is refused with its error before it is made.
    const bool fits = MemoryBudget_Fits(Texture_BudgetBytes(width, height, false));
    bool refused = false;
    c.textureId = Texture_Create(width, height, false, true, &refused);
    if (refused) {
        // The budget was measured before the texture was tried, so fits tells a plain shortage of
        // memory from a budget that is too small.
        char message[200];
        if (fits)
            std::snprintf(message, sizeof message, "Out of memory: a font glyph cache of %d x %d cannot be allocated",
                          width, height);
        else
            std::snprintf(message, sizeof message,
                          "Out of memory: a font glyph cache of %d x %d does not fit the memory budget of %lld bytes",
                          width, height, static_cast<long long>(MemoryBudget_Limit()));
        Code_Error(message, false);
    }
    TextureObject* o = Texture_GetObject(c.textureId);
    if (o == nullptr || o->pixels == nullptr) return false;
    c.textureWidth = o->width;
    c.textureHeight = o->height;
    const int32_t n = GlyphCache_CellCount(o->width, o->height, c.cellWidth, c.cellHeight);
    if (n <= 0) return false;
    uint32_t* px = reinterpret_cast<uint32_t*>(o->pixels);
    std::fill(px, px + static_cast<size_t>(o->width) * o->height, 0x00FFFFFFu);
    Texture_UpdateRect(o, 0, 0, o->width, o->height);
    // The links, head and tail hold addresses of these elements, so the number of cells must not
    // change afterwards.
    c.cells.resize(static_cast<size_t>(n));
    int32_t x = kCacheGap, y = kCacheGap;
    for (int32_t i = 0; i < n; ++i) {
        GlyphCell& cell = c.cells[static_cast<size_t>(i)];
        cell.x = x;
        cell.y = y;
        cell.previous = c.tail;
        if (c.tail != nullptr) c.tail->next = &cell;
        if (c.head == nullptr) c.head = &cell;
        c.tail = &cell;
        x += c.cellWidth + kCacheGap;
        // A row may take one cell more than GlyphCache_CellCount reckoned, as that count leaves a
        // margin of 4. The rows needed can then only be fewer, so the last cell still lies inside
        // the texture.
        if (x > o->width - c.cellWidth) {
            x = kCacheGap;
            y += c.cellHeight + kCacheGap;
        }
    }
    return true;
}

// Takes the cell at the tail of the list, moves it to the head and renders the glyph into it.
// glyphIndex counts in ownGlyphs and is not FreeType's index. The caller has to stamp the cell's
// frame and enter it in cells, as neither is done here.
GlyphCell* CFontZT::CacheGlyph(int32_t glyphIndex, uint32_t frame) {
    GlyphCache& c = *cache;
    GlyphCell* cell = c.tail;
    if (cell == nullptr) return nullptr;
    if (cell != c.head) {
        c.tail = cell->previous;
        c.tail->next = nullptr;
        cell->previous = nullptr;
        cell->next = c.head;
        c.head->previous = cell;
        c.head = cell;
    }
    if (cell->glyph >= 0) {
        // Quads of this frame may still show the old image: draw them first.
        if (cell->frame == frame) GraphicsFlush();
        FontGlyph& old = ownGlyphs[static_cast<size_t>(cell->glyph)];
        // The evicted glyph keeps its metrics and only loses its place, so it can be rendered
        // again later.
        old.x = old.y = -1;
        cells[static_cast<size_t>(cell->glyph)] = nullptr;
    }
    FontGlyph& g = ownGlyphs[static_cast<size_t>(glyphIndex)];
    cell->glyph = glyphIndex;
    // Set before the rendering, so a glyph that FreeType cannot render still counts as cached and
    // shows an empty cell.
    g.x = static_cast<int16_t>(cell->x);
    g.y = static_cast<int16_t>(cell->y);
    ++c.renders;
    TextureObject* o = Texture_GetObject(c.textureId);
    if (o == nullptr || o->pixels == nullptr) return cell;
    uint32_t* px = reinterpret_cast<uint32_t*>(o->pixels);
    const int32_t right = std::min(cell->x + c.cellWidth, o->width), bottom = std::min(cell->y + c.cellHeight, o->height);
    for (int32_t y = cell->y; y < bottom; ++y)
        std::fill(px + static_cast<size_t>(y) * o->width + cell->x, px + static_cast<size_t>(y) * o->width + right,
                  0x00FFFFFFu);
    FT_Face face = static_cast<FT_Face>(c.face);
    if (FT_Load_Glyph(face, FT_Get_Char_Index(face, g.character), 0) == 0 &&
        FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0) {
        const FT_Bitmap& b = face->glyph->bitmap;
        // Rows between the top of the line and the image: an ascender of 12 pixels and a bearing
        // of 9 start it 3 rows down. Rows and columns outside the cell are dropped, so a neighbour
        // is not overwritten.
        const int64_t top = cell->y + int64_t((int64_t(c.ascender) - face->glyph->metrics.horiBearingY + 63) >> 6);
        // With a negative pitch the top row lies last in memory. For 3 rows and a pitch of -8 the
        // walk starts at byte 16 and steps back to 0.
        const uint8_t* row = b.pitch >= 0 ? b.buffer : b.buffer + int64_t(b.rows - 1) * -b.pitch;
        for (uint32_t r = 0; r < b.rows && row != nullptr; ++r, row += b.pitch) {
            const int64_t y = top + r;
            if (y < cell->y || y >= bottom) continue;
            for (uint32_t i = 0; i < b.width && cell->x + int64_t(i) < right; ++i) {
                const int32_t a = Coverage(b, row, i);
                if (a < 0) break;
                px[static_cast<size_t>(y) * o->width + cell->x + i] = uint32_t(a) << 24 | 0xFFFFFFu;
            }
        }
    }
    Texture_UpdateRect(o, cell->x, cell->y, c.cellWidth, c.cellHeight);
    return cell;
}

// The bytes in fileBytes must still be there when this runs, because the face is closed here. The
// font's own textureId is reset when it names the cache's texture, so that it does not outlive it.
void CFontZT::FreeGlyphCache() {
    cells.clear();
    if (cache == nullptr) return;
    if (cache->textureId >= 0) Texture_Free(cache->textureId);
    if (textureId == cache->textureId) textureId = -1;
    if (cache->face != nullptr) FT_Done_Face(static_cast<FT_Face>(cache->face));
    cache.reset();
}
