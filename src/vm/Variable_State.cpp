/*
 * Owns one heap table of flag bytes whose pointer and length change together, so a lookup before
 * allocation or after freeing answers 0.
 */
#include "vm/Variable_State.h"

#include "foundation/MemoryManager.h"

uint8_t MissingInstanceFlag = 0;
uint8_t* GlobalVarFlags = nullptr;
int32_t GlobalVarFlagsLength = 0;

namespace {
constexpr int32_t kGlobalFlagsInitial = 10000;
}

void Variable_FreeGlobalFlags() {
    MEM_FREE(GlobalVarFlags);
    GlobalVarFlags = nullptr;
    GlobalVarFlagsLength = 0;
}

bool Variable_ResizeGlobalFlags(int32_t length) {
    if (length < 0) return false;
    // Old flags are dropped, not carried over; a refused negative length has already returned with
    // the table intact.
    Variable_FreeGlobalFlags();
    if (length == 0) return true;
    GlobalVarFlags = static_cast<uint8_t*>(MEM_ALLOCZ(length));
    GlobalVarFlagsLength = length;
    return true;
}

void Variable_InitGlobalFlags() { Variable_ResizeGlobalFlags(kGlobalFlagsInitial); }

uint8_t Variable_GetGlobalFlag(int32_t id) {
    // Widened before subtracting, as an id near INT32_MIN would overflow 32 bits; id 100005 gives
    // index 5, id 99999 gives -1 and so 0.
    int64_t index = int64_t(id) - 100000;
    if (GlobalVarFlags == nullptr || index < 0 || index >= GlobalVarFlagsLength) return 0;
    return GlobalVarFlags[index];
}
