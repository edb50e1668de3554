// The texture-page entry and texture chunks over arbitrary game files: the chunk walk with the
// texture loader (pages decoded without a device, entries rewritten in place), then every
// entry's handle and the release of what was made.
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
    for (int32_t p = 0; p < TPage_PageCount(); ++p) Texture_GetWidth(TPage_PageTexture(p));
    Room_FreeAll();
    Object_FreeAll();
    Code_FreeArray();
    GameFile_Free();
    Texture_FreeAll();
    return 0;
}
