// Loads a fuzz input as the game file through the whole chunk walk, with the consoles quiet,
// and frees what the walk made afterwards.
#pragma once

#include "Fuzz_Quiet.h"
#include "audio/Audio_Asset.h"
#include "foundation/Console.h"
#include "foundation/MemoryManager.h"
#include "graphics/Texture_Table.h"
#include "runner/GameFile_Load.h"
#include "runner/Object_Class.h"
#include "runner/Room_List.h"
#include "runner/Room_Run.h"
#include "runner/Runner_Extensions.h"
#include "runner/Runner_Globals.h"
#include "vm/Code_Entry.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// False for inputs too large to try.
inline bool FuzzGameFile_Load(const uint8_t* data, size_t size) {
    Fuzz_QuietHeadless();
    if (size > (1u << 24)) return false;
    ObjectRoom_Init();
    uint8_t* copy = static_cast<uint8_t*>(MEM_ALLOC(size));
    if (size != 0) std::memcpy(copy, data, size);
    GameFile_Adopt(copy, size);
    GameFile_ClearError();
    GameFile_LoadChunks();
    return true;
}

inline void FuzzGameFile_Free() {
    Room_FreeAll();
    Object_FreeAll();
    Code_FreeArray();
    GameFile_Free();
    Texture_FreeAll();
    Audio_FreeAllAssets();
    if (g_ExtensionHooks.free != nullptr) g_ExtensionHooks.free();
}
