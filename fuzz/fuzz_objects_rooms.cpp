// The object and room chunks over arbitrary game files: the chunk walk with the OBJT and ROOM
// loaders installed, then a start and an end of the game on what was loaded.
#include "Fuzz_Quiet.h"
#include "foundation/Console.h"
#include "foundation/MemoryManager.h"
#include "runner/GameFile_Load.h"
#include "runner/Object_Class.h"
#include "runner/Room_List.h"
#include "runner/Room_Run.h"
#include "runner/Runner_Globals.h"
#include "vm/Code_Entry.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {
FuzzQuietConsole s_quiet;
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
    if (GameFile_LoadChunks()) {
        StartGame();
        Game_End();
    }
    Room_FreeRunState();
    Room_FreeAll();
    Object_FreeAll();
    Code_FreeArray();
    GameFile_Free();
    return 0;
}
