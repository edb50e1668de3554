// The HLSL translation over arbitrary program texts (no device): the input as a vertex and as
// a pixel program, up to its first NUL, then the text after it as the other stage.
#include "host/Host_ShaderTranslate.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    const char* text = reinterpret_cast<const char*>(data);
    const void* nul = std::memchr(data, 0, size);
    const size_t first = nul != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - data) : size;
    HostShaderTranslation out;
    Host_ShaderTranslate(HostShaderStage_Vertex, text, first, &out);
    Host_ShaderTranslate(HostShaderStage_Pixel, text, first, &out);
    if (first + 1 < size) Host_ShaderTranslate(HostShaderStage_Pixel, text + first + 1, size - first - 1, &out);
    return 0;
}
