// The font chunk over arbitrary game files: the chunk walk with the font loader, then every
// font's glyph lookups, measures and line layout, and the release of the list.
#include "Fuzz_GameFile.h"
#include "drawing/Font_Main.h"
#include "drawing/Text_Draw.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!FuzzGameFile_Load(data, size)) return 0;
    const char16_t text[] = {u'A', u' ', u'#', 0x25AF, 0xFFFF, 0};
    for (int32_t i = 0; i < Font_Count(); ++i) {
        CFontZT* f = Font_Get(i);
        if (f == nullptr) continue;
        f->GetTexture();
        f->TextWidth(text);
        for (char16_t c : text) f->GetGlyph(static_cast<uint16_t>(c));
        TextLines lines;
        Text_SplitLines(f, "AB CD#EF  GH\r\nIJ", 7, lines);
        Text_SplitLines(f, "AB CD#EF  GH\r\nIJ", -1, lines);
    }
    // A sprite font from the chunk's code table (no sprites here: an empty font).
    Font_AddSprite(0, -3, true, 1);
    Font_FreeAll();
    FuzzGameFile_Free();
    return 0;
}
