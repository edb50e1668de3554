// The game-file container, the header pass and the chunk walk over arbitrary bytes.
#include "Fuzz_GameFile.h"
#include "foundation/MemoryManager.h"
#include "runner/GameFile_Load.h"
#include "runner/Runner_Globals.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    g_bHeadless = true;
    g_DebugOutputFileName.clear();
    g_OutputFileName.clear();
    if (size > (1u << 24)) return 0;

    // The loader owns a tracked copy sized exactly to the input, so that any read past the end
    // is caught by the address sanitizer.
    uint8_t* copy = static_cast<uint8_t*>(MEM_ALLOC(size));
    if (size != 0) std::memcpy(copy, data, size);
    GameFile_Adopt(copy, size);
    if (Code_Load()) GameFile_LoadChunks();
    // Everything the walk made goes with the input: what one input leaves would hide a leak of
    // the next, and the last input's rooms would read as lost at exit.
    FuzzGameFile_Free();

    // The same bytes as a debug-information file.
    uint8_t* debugCopy = static_cast<uint8_t*>(MEM_ALLOC(size));
    if (size != 0) std::memcpy(debugCopy, data, size);
    DebugFile_Load(debugCopy, size);
    GameFile_Free();
    return 0;
}
