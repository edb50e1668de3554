// The sprite chunk over arbitrary game files: the chunk walk with the sprite and texture
// loaders, then every frame's texture value, entry and reduction, and the release of the list.
#include "drawing/Sprite_Class.h"
#include "foundation/Console.h"
#include "foundation/MemoryManager.h"
#include "graphics/TPage.h"
#include "graphics/Texture_Table.h"
#include "runner/GameFile_Load.h"
#include "runner/Object_Class.h"
#include "runner/Room_List.h"
#include "runner/Runner_Globals.h"
#include "vm/Code_Entry.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {
class QuietConsole : public tagIConsole {
public:
    bool Check(int, int) override { return true; }
    void Output(const char*, ...) override {}
};
QuietConsole s_quiet;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    g_bHeadless = true;
    g_pRunnerLog = &s_quiet;
    g_pUserConsole = &s_quiet;
    if (size > (1u << 24)) return 0;
    ObjectRoom_Init();
    uint8_t* copy = static_cast<uint8_t*>(MEM_ALLOC(size));
    if (size != 0) std::memcpy(copy, data, size);
    GameFile_Adopt(copy, size);
    GameFile_ClearError();
    GameFile_LoadChunks();
    for (int32_t i = 0; i < Sprite_Count(); ++i) {
        const CSprite* s = Sprite_Get(i);
        if (s == nullptr) continue;
        for (int32_t f : {-1, 0, 1, s->frameCount}) {
            const TextureValue t = TextureValue_Resolve(s->GetTexture(f));
            if (t.entry != nullptr) Texture_Exists(static_cast<uint16_t>(t.entry->texture));
        }
        for (const auto& mask : s->masks) (void)mask.size();
    }
    Room_FreeAll();
    Object_FreeAll();
    Code_FreeArray();
    GameFile_Free();
    Texture_FreeAll();
    return 0;
}
