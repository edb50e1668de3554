// The locals section of the function chunk: a count of entries, each with a local count and a
// name offset, then the local records. Offsets and counts come from the game file: loading
// must never read outside it, and every name it keeps must be one of the file's texts.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "vm/Code_Variable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4 || size > (1u << 20)) return 0;
    // The first word places the section inside the data.
    uint32_t sectionOffset;
    std::memcpy(&sectionOffset, data, 4);
    uint32_t total = static_cast<uint32_t>(size);
    sectionOffset %= total;
    uint32_t sectionSize = total - sectionOffset;
    if (Code_LoadLocals(data, total, sectionOffset, sectionSize)) {
        for (int32_t id = 100000; id < 100004; ++id) {
            const char* name = Variable_GetNameInContext("", -7, id);
            if (name == nullptr) __builtin_trap();
            (void)std::strlen(name);
        }
    }
    Variable_FreeNameTables();
    return 0;
}
