// The shader translation cache's reader over hostile bytes: a file is taken only when it is
// whole and holds the very list asked for, and what it gave writes back to the same bytes.
#include "host/Host_ShaderCache.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    static const char* const kTexts[2] = {"float4 main(float4 p : POSITION) : POSITION { return p; }\n",
                                          "float4 main() : COLOR0 { return 1; }\n"};
    const HostShaderSource sources[2] = {{HostShaderStage_Vertex, kTexts[0], std::strlen(kTexts[0])},
                                         {HostShaderStage_Pixel, kTexts[1], std::strlen(kTexts[1])}};
    const std::string identity = "fuzz";
    // An exactly-sized copy, so any read past the file's end is caught.
    std::vector<uint8_t> bytes(data, data + size);
    bool ok[2] = {};
    HostShaderTranslation out[2];
    if (!Host_ShaderCacheDecode(bytes.data(), bytes.size(), identity, sources, 2, ok, out)) return 0;
    const std::string again = Host_ShaderCacheEncode(identity, sources, 2, ok, out);
    if (again.size() != size || std::memcmp(again.data(), data, size) != 0) std::abort();
    return 0;
}
