// The extension chunk over arbitrary game files: the chunk walk with the package loader, the
// preparation (no library is found: the game has no folder), then every lookup by name and by
// id and a call of each id, and the packages' release.
#include "Fuzz_GameFile.h"
#include "services/Extension_Package.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!FuzzGameFile_Load(data, size)) return 0;
    Extension_Prepare();
    for (const CExtensionPackage* p : Extension_Packages()) {
        if (p == nullptr) continue;
        for (const CExtensionFile& file : p->files)
            for (const CExtensionFunction& f : file.functions) {
                const int32_t id = Extension_FindFunction(f.name.c_str());
                Extension_GetArgCount(id);
                Extension_GetArgCount(f.id);
                RValue result = RValue_MakeReal(0.0);
                Extension_Call(f.id, 0, nullptr, &result);
                Extension_CallByVMId(id + 500000, 0, nullptr, &result);
                FREE_RValue(&result);
            }
    }
    Extension_Free();
    FuzzGameFile_Free();
    return 0;
}
