// Secure map files over arbitrary bytes: the header check, base64 and JSON of the reader, with
// inputs that carry this machine's header half of the time so the body is reached.
#include "builtins/DsMap_Secure.h"
#include "data/DS_Functions.h"
#include "data/DS_Table.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string header = DsMapSecure_MakeHeader();
    const std::string raw(reinterpret_cast<const char*>(data), size);
    for (const std::string& file : {raw, header + raw}) {
        const int32_t id = DsMapSecure_Decode(file.data(), file.size());
        if (id >= 0) {
            // A map read back saves and reads again.
            const std::string again = DsMapSecure_Encode(id);
            const int32_t second = DsMapSecure_Decode(again.data(), again.size());
            if (second < 0) __builtin_trap();
            DsMap_Destroy(second);
            DsMap_Destroy(id);
        }
    }
    return 0;
}
