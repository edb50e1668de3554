// Fonts: characters turned into glyph quads. A font comes from the game file's font chunk (glyph
// images on a texture page; its glyph records stay in the loaded file), from a TrueType file
// added at run time (glyphs rendered on first use into the font's glyph cache), from a sprite
// (one frame per character), or is the built-in font "debug" of the compiled-in font sheet.
// Characters are 16-bit code units; a character without a glyph falls back to the box glyph
// U+25AF when the font has one. The font list owns its fonts and their names; a font's index is
// its slot.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CGameFileReader;
struct GameFileChunk;
struct TPageEntry;
struct GlyphCache;
struct GlyphCell;

#pragma pack(push, 1)
// A glyph record, as the font chunk holds it (kerning pairs of {other character, amount} follow
// it there; fonts made at run time have none).
struct FontGlyph {
    uint16_t character;
    int16_t x, y;        // image position on the font's page or texture; -1, -1: not cached yet
    int16_t width;       // image width; for sprite fonts the frame index
    int16_t height;      // image height from the top of the line
    int16_t shift;       // advance of the pen
    int16_t offset;      // from the pen to the image's left edge
    int16_t kerningCount;
};
#pragma pack(pop)
static_assert(sizeof(FontGlyph) == 16, "a glyph record is 16 bytes in the font chunk");

// The stand-in for a character that a font lacks.
constexpr uint16_t kFontMissingGlyph = 0x25AF;

class CFontZT {
public:
    CFontZT();
    virtual ~CFontZT();
    CFontZT(const CFontZT&) = delete;
    CFontZT& operator=(const CFontZT&) = delete;

    void Clear();
    // The fields of one font record of the chunk (checked by the loader to lie inside the file).
    void LoadFromChunk(const CGameFileReader& file, uint64_t record, std::vector<const FontGlyph*>&& glyphRecords,
                       TPageEntry* entry);
    // A TrueType font of the file's whole character map; without glyphs when it cannot be read.
    void CreateFromFile(const char* fileName, int32_t size, bool bold, bool italic, int32_t first, int32_t last);
    // One glyph per sprite frame for the characters (only as many as the sprite has frames).
    void CreateFromSprite(int32_t spriteIndex, const std::u16string& characters, bool proportional,
                          int32_t separation);
    // The built-in font on a texture of the compiled-in font sheet (the font owns the texture).
    void CreateDefault(int32_t textureId);
    void CreateTexture();

    const char* GetName() const { return name.c_str(); }
    // The font's texture value: the page entry's handle when it has one, else its texture index.
    int64_t GetTexture() const;
    // The glyph of a character, or of U+25AF, or null; a TrueType glyph is brought into the glyph
    // cache and its cell stamped with the current frame.
    const FontGlyph* GetGlyph(uint16_t character);
    int32_t TextWidth(const char16_t* text);
    int32_t TextHeight() const { return lineHeight; }

    // Drawing of one line of 16-bit characters (colours 0xBBGGRR, angles in degrees).
    void Draw(float x, float y, const char16_t* text, int32_t colour, float alpha);
    void DrawTransformed(float x, float y, const char16_t* text, float xScale, float yScale, float angle,
                         int32_t colour, float alpha);
    void DrawColour(float x, float y, const char16_t* text, int32_t c1, int32_t c2, int32_t c3, int32_t c4,
                    float alpha);
    void DrawTransformedColour(float x, float y, const char16_t* text, float xScale, float yScale, float angle,
                               int32_t c1, int32_t c2, int32_t c3, int32_t c4, float alpha);

    std::string name;
    int32_t size = 12;
    bool bold = false, italic = false;
    int32_t charset = 0;
    int32_t antialias = 0;
    int32_t first = 32, last = 128;
    int32_t sprite = -1;
    bool fromFile = false;  // a font of the chunk: its glyphs and page entry lie in the game file
    int32_t legacyWidth = 0, legacyHeight = 0;
    int32_t lineHeight = 0;
    std::vector<uint8_t> legacyBitmap;
    int32_t textureId = -1;
    TPageEntry* pageEntry = nullptr;
    float scaleX = 1.0f, scaleY = 1.0f;
    float quadMargin = 0.0f;
    // Sorted by character. Chunk fonts point into the game file; the others into ownGlyphs.
    std::vector<const FontGlyph*> glyphs;
    std::vector<FontGlyph> ownGlyphs;
    // TrueType fonts: the file's bytes, the glyph cache and the cell of each glyph.
    std::vector<uint8_t> fileBytes;
    std::unique_ptr<GlyphCache> cache;
    std::vector<GlyphCell*> cells;

    // TrueType rendering (Font_TrueType.cpp): the file named by the font's name (save area first,
    // then the bundle), or the bytes already in fileBytes.
    void RenderTrueType();
    void RenderFace();
    bool InitGlyphCache(int32_t width, int32_t height);
    GlyphCell* CacheGlyph(int32_t glyphIndex, uint32_t frame);
    void FreeGlyphCache();

private:
    std::unique_ptr<TPageEntry> m_ownEntry;  // the built-in font's entry over its whole sheet
    // Where glyph i's image lies for drawing, and its texture; false when the font has none.
    bool GlyphTexture(struct FontQuadSource& source) const;
    void ColourGlyphs(float x, float y, const char16_t* text, bool plain, float xScale, float yScale, float angle,
                      int32_t c1, int32_t c2, int32_t c3, int32_t c4, float alpha);
};

// ---- The font list ----
// Empties the list (and makes the FreeType library when there is none yet).
void Font_Init();
// The font chunk's loader: fails naming the chunk and offset when a count, a record, a glyph,
// its kerning pairs, a page entry or the character code table does not lie inside the file.
bool Font_Load(const CGameFileReader& file, const GameFileChunk& chunk);
int32_t Font_Count();
bool Font_Exists(int32_t index);
CFontZT* Font_Get(int32_t index);
const char* Font_GetName(int32_t index);
int32_t Font_Find(const char* name);
int32_t Font_Add(const char* fileName, int32_t size, bool bold, bool italic, int32_t first, int32_t last);
int32_t Font_AddSprite(int32_t sprite, int32_t first, bool proportional, int32_t separation);
int32_t Font_AddSpriteExt(int32_t sprite, const char* characters, bool proportional, int32_t separation);
bool Font_Replace(int32_t index, const char* fileName, int32_t size, bool bold, bool italic, int32_t first,
                  int32_t last);
bool Font_ReplaceSprite(int32_t index, int32_t sprite, int32_t first, bool proportional, int32_t separation);
bool Font_ReplaceSpriteExt(int32_t index, int32_t sprite, const char* characters, bool proportional,
                           int32_t separation);
bool Font_Delete(int32_t index);
// At shutdown: every font and its texture, then the FreeType library.
void Font_FreeAll();
// The game file goes: forget what points into it (the chunk fonts go with it).
void Font_FileFreed();

// The FreeType library of the process (made on first need; released by Font_FreeAll).
void* Font_FreeTypeLibrary();
void Font_ReleaseFreeType();
