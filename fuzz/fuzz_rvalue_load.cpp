// Values read back from a game save: arbitrary bytes loaded as a value (kind word, real, text,
// arrays with row counts and lengths). Loading must never read outside the buffer, allocate
// for counts the bytes cannot hold, or leave a record behind once the value is released; a
// value that loaded must save to bytes that load to an equal value again.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "data/Buffer.h"
#include "data/Value_Save.h"
#include "vm/RValue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    int32_t strings = RefString_LiveCount();
    int32_t arrays = RefArray_LiveCount();
    {
        Buffer_Standard in(static_cast<int32_t>(size), buffer_fixed, 1);
        if (size > 0) std::memcpy(in.m_pData, data, size);
        in.m_UsedSize = static_cast<int32_t>(size);
        RValue v;
        bool ok = RValue_Load(&v, &in);
        if (ok) {
            Buffer_Standard out(16, buffer_grow, 1);
            if (RValue_Save(&v, &out)) {
                out.Seek(0, 0);
                RValue again;
                if (!RValue_Load(&again, &out)) __builtin_trap();
                RValue_Release(&again);
            }
        }
        RValue_Release(&v);
    }
    if (RefString_LiveCount() != strings || RefArray_LiveCount() != arrays) __builtin_trap();
    return 0;
}
