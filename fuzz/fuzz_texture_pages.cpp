// The texture-page entry and texture chunks over arbitrary game files: the chunk walk with the
// texture loader (pages decoded without a device, entries rewritten in place), then every
// page's texture and the release of what was made.
#include "Fuzz_GameFile.h"
#include "graphics/TPage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!FuzzGameFile_Load(data, size)) return 0;
    for (int32_t p = 0; p < TPage_PageCount(); ++p) Texture_GetWidth(TPage_PageTexture(p));
    FuzzGameFile_Free();
    return 0;
}
