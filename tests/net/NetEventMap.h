// Reads the networking event's async_load map as a game does, through ds_map_find_value.
#pragma once

#include "data/DS_Functions.h"
#include "vm/RValue.h"

namespace net_test {

// The real under key in the map, or -1 when the key is missing or holds no real.
inline double MapReal(int map, const char* key) {
    RValue args[2];
    RValue_InitReal(&args[0], map);
    RValue_InitString(&args[1], key);
    RValue result = RValue_MakeReal(-1);
    F_DsMapFindValue(&result, nullptr, nullptr, 2, args);
    const double v = RValue_IsReal(&result) ? result.val : -1;
    RValue_Release(&args[1]);
    RValue_Release(&result);
    return v;
}

}  // namespace net_test
