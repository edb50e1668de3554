// Variable lists read back from a game save: a count, then names and values. Loading must never
// read outside the buffer or allocate for counts the bytes cannot hold; a failed load leaves the
// list as it was, and a list that loaded saves to bytes that load to the same count again.
#include "Fuzz_Quiet.h"
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "data/Buffer.h"
#include "data/Save_Block.h"
#include "data/Value_Save.h"
#include "foundation/Console.h"
#include "vm/Code_Variable.h"
#include "vm/RValue.h"
#include "vm/Variable_List.h"

namespace {

bool Setup() {
    static FuzzQuietConsole quiet;
    g_pRunnerLog = &quiet;
    Variable_InitNameTables(0, 4, 0);
    Variable_SetName("a", -1, 0);
    Variable_SetName("b", -1, 1);
    Variable_SetName("hp", -1, 2);
    Variable_SetName("x2", -1, 3);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = Setup();
    (void)ready;
    if (size > (1u << 20)) return 0;
    int32_t strings = RefString_LiveCount();
    int32_t arrays = RefArray_LiveCount();
    {
        Buffer_Standard in(static_cast<int32_t>(size), buffer_fixed, 1);
        if (size > 0) std::memcpy(in.m_pData, data, size);
        in.m_UsedSize = static_cast<int32_t>(size);
        CVariableList list;
        RValue keep = RValue_MakeReal(1);
        list.SetValueById(100003, ARRAY_INDEX_NONE, &keep);
        if (list.Load(&in)) {
            Buffer_Standard out(16, buffer_grow, 1);
            if (SaveBlock_WriteTo(&out, [&list](CSaveBlock& block) { return list.Save(block); })) {
                int32_t count = list.Count();
                out.Seek(0, 0);
                CVariableList again;
                if (!again.Load(&out) || again.Count() != count) __builtin_trap();
            }
        } else if (list.Count() != 1 || !list.ContainsId(100003)) {
            __builtin_trap();
        }
    }
    if (RefString_LiveCount() != strings || RefArray_LiveCount() != arrays) __builtin_trap();
    return 0;
}
