// The font list: the fonts of the game file's font chunk and those added at run time, with their
// resource names, and the character code table of the chunk that font_add_sprite reads.
#include "drawing/Font_Main.h"

#include "foundation/GameFile_Reader.h"
#include "foundation/UTF8.h"
#include "graphics/TPage.h"
#include "drawing/Sprite_Class.h"

#include <cstring>

namespace {

// These three lists run in parallel, indexed by font number, and must change together. This one
// owns its fonts through raw pointers; null marks an empty slot.
std::vector<CFontZT*> s_fonts;
std::vector<std::string> s_names;
std::vector<bool> s_named;  // the slot has a name (an empty slot has none)
// The chunk's 256-entry character code table (empty without a font chunk).
std::vector<uint16_t> s_codeTable;

// The fixed part of a font record; the glyph offsets follow directly after it.
constexpr uint32_t kRecordSize = 44;
constexpr uint32_t kCodeTableBytes = 512;

// The slot is emptied but not removed, so the numbers of later fonts stay valid. Append does not
// reuse it; only Replace can fill it again.
void DeleteSlot(size_t i) {
    delete s_fonts[i];
    s_fonts[i] = nullptr;
    s_names[i].clear();
    s_named[i] = false;
}

// Takes ownership of the font and gives it a name made from its number, such as "__newfont2" for
// the third slot.
int32_t Append(CFontZT* font) {
    // The tables grow by 5 slots when full.
    if (s_fonts.size() == s_fonts.capacity()) {
        s_fonts.reserve(s_fonts.size() + 5);
        s_names.reserve(s_fonts.size() + 5);
    }
    const int32_t index = static_cast<int32_t>(s_fonts.size());
    s_fonts.push_back(font);
    s_names.push_back("__newfont" + std::to_string(index));
    s_named.push_back(true);
    return index;
}

// The characters of a sprite font of n frames from `first`: entries first + i of the code
// table, or (outside the table, without a font chunk, or for consecutive characters) first + i
// as 16 bits.
std::u16string SpriteCharacters(int32_t first, int32_t n, bool codeTable) {
    std::u16string out;
    for (int32_t i = 0; i < n; ++i) {
        // Summed in 64 bits, so a first value near the 32-bit limit cannot overflow.
        const int64_t at = int64_t(first) + i;
        const bool inTable = codeTable && at >= 0 && at < static_cast<int64_t>(s_codeTable.size());
        // Outside the table only the low 16 bits remain: 65 gives 'A', and so does 65536 + 65.
        out.push_back(static_cast<char16_t>(inTable ? s_codeTable[static_cast<size_t>(at)] : static_cast<uint16_t>(at)));
    }
    return out;
}

std::u16string Decode(const char* text) {
    std::u16string out;
    // The decoder moves p forward itself, so the loop has no step of its own. Code points above
    // 0xFFFF are cut to 16 bits, as glyphs are looked up by a 16-bit character. Null reads as an
    // empty text.
    for (const char* p = text != nullptr ? text : ""; *p != '\0';) out.push_back(static_cast<char16_t>(utf8_decode_char(p)));
    return out;
}

void ClearList() {
    // The fonts are deleted first, because clearing the vector would drop only the pointers.
    for (size_t i = 0; i < s_fonts.size(); ++i) DeleteSlot(i);
    s_fonts.clear();
    s_fonts.shrink_to_fit();
    s_names.clear();
    s_names.shrink_to_fit();
    s_named.clear();
    s_codeTable.clear();
}

int32_t FrameCount(int32_t sprite) {
    const CSprite* s = Sprite_Get(sprite);
    return s != nullptr ? s->frameCount : 0;
}

// Takes ownership whether or not it succeeds, so callers must not touch the font after a false
// result. A slot that has a name keeps it; a deleted one gets a new name.
bool Replace(int32_t index, CFontZT* font) {
    if (index < 0 || index >= Font_Count()) {
        delete font;
        return false;
    }
    delete s_fonts[static_cast<size_t>(index)];
    s_fonts[static_cast<size_t>(index)] = font;
    if (!s_named[static_cast<size_t>(index)]) {
        s_names[static_cast<size_t>(index)] = "__newfont" + std::to_string(index);
        s_named[static_cast<size_t>(index)] = true;
    }
    return true;
}

}  // namespace

void Font_Init() {
    Font_FreeTypeLibrary();
    ClearList();
}

// Reads a count, that many record offsets, and the code table in the chunk's last 512 bytes. It
// returns false at the first bad record, leaving the fonts loaded before it in the list.
bool Font_Load(const CGameFileReader& file, const GameFileChunk& chunk) {
    Font_Init();
    CChunkReader cr(file, chunk);
    uint32_t n = 0;
    if (!cr.U32(0, n, "font count")) return false;
    // Checked in 64 bits before anything is sized by n, so a huge count can neither wrap around
    // nor cause a huge allocation.
    if (!cr.Has(4, 4ull * n + kCodeTableBytes))
        return cr.Fail(0, "%u fonts and the character code table do not fit the chunk", n);
    CPatchableBlock whole;
    file.PatchableTail(0, whole);
    const CFileRecord payload = cr.Payload();
    s_codeTable.resize(256);
    for (uint32_t i = 0; i < 256; ++i) s_codeTable[i] = payload.U16(chunk.size - kCodeTableBytes + 2 * i);
    s_fonts.reserve(n);
    // Slots start empty, so stopping halfway leaves a list that can still be used and cleared.
    s_fonts.assign(n, nullptr);
    s_names.assign(n, std::string());
    s_named.assign(n, false);
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t at = 0;
        cr.U32(4 + 4 * i, at, "font offset");
        // A zero offset is an empty slot, not an error; skipping it keeps the numbers of the fonts
        // that follow.
        if (at == 0) continue;
        CFileRecord rec;
        if (!cr.Record(at, kRecordSize, "font record", rec)) return false;
        const char* name = nullptr;
        const char* face = nullptr;
        if (!cr.Text(rec, 0, &name, "font name") || !cr.Text(rec, 4, &face, "font face name")) return false;
        TPageEntry* entry = nullptr;
        if (rec.U32(28) != 0) {
            CFileRecord e;
            if (!cr.Follow(rec, 28, sizeof(TPageEntry), "font texture-page entry", e)) return false;
            // Page entries are taken from the patchable block because the font holds them through
            // a non-const pointer, unlike its glyphs.
            entry = reinterpret_cast<TPageEntry*>(whole.Bytes(e.Offset(), sizeof(TPageEntry)));
        }
        CFileRecord offsets;
        const uint32_t count = rec.U32(40);
        if (!cr.Record(rec.At(44), 4ull * count, "font glyph offsets", offsets)) return false;
        std::vector<const FontGlyph*> glyphs;
        glyphs.reserve(count);
        for (uint32_t g = 0; g < count; ++g) {
            CFileRecord glyph;
            if (!cr.Follow(offsets, 4ull * g, sizeof(FontGlyph), "font glyph", glyph)) return false;
            const int16_t pairs = glyph.I16(14);
            CFileRecord kerning;
            // A negative count must be refused before the cast below, which would turn it into an
            // enormous size.
            if (pairs < 0) return cr.FailAt(glyph.At(14), "font glyph kerning count %d", pairs);
            // Only a bounds check: the pairs stay in the file, directly behind their glyph.
            if (!cr.Record(glyph.At(16), 4ull * static_cast<uint64_t>(pairs), "font glyph kerning", kerning)) return false;
            glyphs.push_back(reinterpret_cast<const FontGlyph*>(file.Base() + glyph.Offset()));
        }
        // Created only after all checks on the record, so the early returns above have no font to
        // free.
        CFontZT* font = new CFontZT;
        font->LoadFromChunk(file, rec.Offset(), std::move(glyphs), entry);
        s_fonts[i] = font;
        s_names[i] = name != nullptr ? name : "";
        s_named[i] = true;
    }
    return true;
}

int32_t Font_Count() { return static_cast<int32_t>(s_fonts.size()); }

bool Font_Exists(int32_t index) { return index >= 0 && index < Font_Count() && s_fonts[static_cast<size_t>(index)] != nullptr; }

CFontZT* Font_Get(int32_t index) { return index >= 0 && index < Font_Count() ? s_fonts[static_cast<size_t>(index)] : nullptr; }

const char* Font_GetName(int32_t index) {
    // This answers for deleted slots too, whose stored name is empty.
    if (index < 0 || index >= Font_Count() || !s_named[static_cast<size_t>(index)]) return "<undefined>";
    return s_names[static_cast<size_t>(index)].c_str();
}

int32_t Font_Find(const char* name) {
    if (name == nullptr) return -1;
    for (size_t i = 0; i < s_fonts.size(); ++i)
        if (s_fonts[i] != nullptr && s_names[i] == name) return static_cast<int32_t>(i);
    return -1;
}

int32_t Font_Add(const char* fileName, int32_t size, bool bold, bool italic, int32_t first, int32_t last) {
    CFontZT* font = new CFontZT;
    font->CreateFromFile(fileName, size, bold, italic, first, last);
    // A number is returned even if the font ended up without glyphs, so it does not prove that the
    // file could be used.
    return Append(font);
}

int32_t Font_AddSprite(int32_t sprite, int32_t first, bool proportional, int32_t separation) {
    CFontZT* font = new CFontZT;
    // Characters come from the chunk's code table here, while Font_ReplaceSprite asks for
    // consecutive codes. A missing sprite counts as 0 frames and gives an empty font.
    font->CreateFromSprite(sprite, SpriteCharacters(first, FrameCount(sprite), true), proportional, separation);
    return Append(font);
}

int32_t Font_AddSpriteExt(int32_t sprite, const char* characters, bool proportional, int32_t separation) {
    CFontZT* font = new CFontZT;
    font->CreateFromSprite(sprite, Decode(characters), proportional, separation);
    return Append(font);
}

bool Font_Replace(int32_t index, const char* fileName, int32_t size, bool bold, bool italic, int32_t first,
                  int32_t last) {
    // Checked before the font is built, to spare the work and leave the list alone.
    if (index < 0 || index >= Font_Count()) return false;
    CFontZT* font = new CFontZT;
    font->CreateFromFile(fileName, size, bold, italic, first, last);
    return Replace(index, font);
}

bool Font_ReplaceSprite(int32_t index, int32_t sprite, int32_t first, bool proportional, int32_t separation) {
    if (index < 0 || index >= Font_Count()) return false;
    CFontZT* font = new CFontZT;
    font->CreateFromSprite(sprite, SpriteCharacters(first, FrameCount(sprite), false), proportional, separation);
    return Replace(index, font);
}

bool Font_ReplaceSpriteExt(int32_t index, int32_t sprite, const char* characters, bool proportional,
                           int32_t separation) {
    if (index < 0 || index >= Font_Count()) return false;
    CFontZT* font = new CFontZT;
    font->CreateFromSprite(sprite, Decode(characters), proportional, separation);
    return Replace(index, font);
}

bool Font_Delete(int32_t index) {
    if (!Font_Exists(index)) return false;
    DeleteSlot(static_cast<size_t>(index));
    return true;
}

void Font_FreeAll() {
    // The fonts go before the library, since a FreeType face must not be used once its library has
    // been released.
    ClearList();
    Font_ReleaseFreeType();
}

void Font_FileFreed() {
    // The chunk's fonts point into the file: they go with it, and so does the code table.
    for (size_t i = 0; i < s_fonts.size(); ++i)
        if (s_fonts[i] != nullptr && s_fonts[i]->fromFile) DeleteSlot(i);
    // Until another font chunk is loaded, Font_AddSprite falls back to consecutive character
    // codes.
    s_codeTable.clear();
}
