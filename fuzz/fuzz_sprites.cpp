// The sprite chunk over arbitrary game files: the chunk walk with the sprite and texture
// loaders, then every sprite's frame texture values and entries, and the release of the list.
#include "Fuzz_GameFile.h"
#include "drawing/Sprite_Class.h"
#include "graphics/TPage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!FuzzGameFile_Load(data, size)) return 0;
    for (int32_t i = 0; i < Sprite_Count(); ++i) {
        const CSprite* s = Sprite_Get(i);
        if (s == nullptr) continue;
        for (int32_t f : {-1, 0, 1, s->frameCount}) {
            const TextureValue t = TextureValue_Resolve(s->GetTexture(f));
            if (t.entry != nullptr) Texture_Exists(static_cast<uint16_t>(t.entry->texture));
        }
    }
    FuzzGameFile_Free();
    return 0;
}
