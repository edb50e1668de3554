// TrueType fonts of arbitrary bytes: the face read with FreeType into glyph records at a size
// taken from the first byte, then every glyph brought into the glyph cache (in memory: the cache
// texture has no device texture here) and measured, and the font freed.
#include "Fuzz_Quiet.h"
#include "drawing/Font_Main.h"
#include "foundation/Console.h"
#include "graphics/Graphics_Device.h"
#include "graphics/Texture_Table.h"

#include <cstddef>
#include <cstdint>

namespace {

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzQuietConsole quiet;
    g_pRunnerLog = &quiet;
    g_pUserConsole = &quiet;
    g_Graphics.maxTextureSize = 2048;
    if (size < 1 || size > (1u << 21)) return 0;
    {
        CFontZT font;
        font.name = "fuzz.ttf";
        font.size = 4 + data[0] % 60;
        font.fileBytes.assign(data + 1, data + size);
        font.RenderFace();
        // Every glyph once, and the first ones again after the cache has gone round.
        for (size_t i = 0; i < font.glyphs.size() && i < 4096; ++i) font.GetGlyph(font.glyphs[i]->character);
        for (size_t i = 0; i < font.glyphs.size() && i < 64; ++i) font.GetGlyph(font.glyphs[i]->character);
        const char16_t text[] = {u'A', u'g', 0x25AF, 0xE000, 0};
        font.TextWidth(text);
    }
    Font_ReleaseFreeType();
    Texture_FreeAll();
    return 0;
}
