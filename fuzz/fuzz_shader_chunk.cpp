// The shader chunk over arbitrary game files: the chunk walk with the shader loader (each
// record read, its programs translated), then the lookups of every shader and the release of
// the list with the game file.
#include "Fuzz_GameFile.h"
#include "graphics/Shader_Program.h"
#include "graphics/Shader_Resource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!FuzzGameFile_Load(data, size)) return 0;
    for (int32_t i = 0; i < Shader_Count(); ++i) {
        const ShaderResource* s = Shader_Get(i);
        if (s == nullptr) continue;
        Shader_GetUniform(s, "zt_Matrices");
        Shader_GetSamplerIndex(s, "");
        if (s->name != nullptr) Shader_Find(s->name);
    }
    FuzzGameFile_Free();
    return 0;
}
