// The code, variable, function and script chunks over arbitrary bytes: the header pass binds
// the variables, the chunk walk loads the scripts, fixes the code up and binds the functions,
// and the scripts are prepared (each code entry read from the fixed-up file).
#include "foundation/MemoryManager.h"
#include "runner/GameFile_Code.h"
#include "runner/GameFile_Load.h"
#include "runner/Runner_Globals.h"
#include "vm/Code_Variable.h"
#include "vm/Script_Main.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    g_bHeadless = true;
    g_DebugOutputFileName.clear();
    g_OutputFileName.clear();
    if (size > (1u << 24)) return 0;
    // A tracked copy sized exactly to the input: any read or write past it is caught.
    uint8_t* copy = static_cast<uint8_t*>(MEM_ALLOC(size));
    if (size != 0) std::memcpy(copy, data, size);
    GameFile_Adopt(copy, size);
    if (Code_Load() && GameFile_LoadChunks()) Script_Prepare();
    GameFile_FreeCode();
    GameFile_Free();
    Variable_FreeNameTables();
    return 0;
}
