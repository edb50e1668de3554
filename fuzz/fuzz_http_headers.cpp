// Response header text as a peer sends it, made into the map of response headers: any bytes
// (no ": ", no CR LF, NULs, very many lines) are read within their size.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "data/DS_Functions.h"
#include "data/DS_Map.h"
#include "net/Http_Request.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    // An exactly-sized copy, so that a read past the text is caught.
    std::unique_ptr<char[]> copy(new char[size > 0 ? size : 1]);
    std::memcpy(copy.get(), data, size);
    const std::string_view raw(copy.get(), size);
    const int32_t id = Http_HeaderMap(raw);
    CDS_Map* map = DsMap_Get(id);
    if (map == nullptr) __builtin_trap();
    // Never more entries than lines holding ": ".
    size_t separators = 0;
    for (size_t at = raw.find(": "); at != std::string_view::npos; at = raw.find(": ", at + 2)) ++separators;
    if (static_cast<size_t>(map->Size()) > separators) __builtin_trap();
    DsMap_Destroy(id);
    return 0;
}
