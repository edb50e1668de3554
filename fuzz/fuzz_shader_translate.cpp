// The HLSL translation over arbitrary program texts (no device): the input as a vertex and as
// a pixel program, up to its first NUL, then the text after it as the other stage. Each text
// goes through the runner's isolated translation first; a text on which glslang itself fails
// that way (a fault of the library, which the runner survives) is not run in this process.
#include "host/Host_ShaderTranslate.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    const char* text = reinterpret_cast<const char*>(data);
    const void* nul = std::memchr(data, 0, size);
    const size_t first = nul != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - data) : size;
    auto translate = [](HostShaderStage stage, const char* t, size_t n) {
        HostShaderTranslation out;
        bool parserCrashed = false;
        Host_ShaderTranslateIsolated(stage, t, n, &out, &parserCrashed);
        if (!parserCrashed) Host_ShaderTranslate(stage, t, n, &out);
    };
    translate(HostShaderStage_Vertex, text, first);
    translate(HostShaderStage_Pixel, text, first);
    if (first + 1 < size) translate(HostShaderStage_Pixel, text + first + 1, size - first - 1);
    return 0;
}
