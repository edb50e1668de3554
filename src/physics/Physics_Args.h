// How the physics built-ins read their arguments: every value converted by its kind to a real
// (no kind error), ids rounded with a range check, flags truncated, booleans above one half.
#pragma once

#include <cmath>
#include <cstdint>

#include "vm/RValue.h"

inline double PhysicsArg_Real(const RValue* args, int32_t argc, int32_t i) {
    if (i >= argc) return 0.0;
    const RValue& v = args[i];
    switch (v.kind & VALUE_KIND_MASK) {
        case VALUE_REAL:
        case VALUE_BOOL: return v.val;
        case VALUE_INT32: return v.v32;
        case VALUE_INT64: return static_cast<double>(v.v64);
        default: return 0.0;
    }
}
inline float PhysicsArg_Float(const RValue* args, int32_t argc, int32_t i) {
    return static_cast<float>(PhysicsArg_Real(args, argc, i));
}
// Rounded to the nearest integer; NaN or a value outside 32 bits names nothing (INT32_MIN).
inline int32_t PhysicsArg_Id(const RValue* args, int32_t argc, int32_t i) {
    const double r = std::nearbyint(PhysicsArg_Real(args, argc, i));
    return (r >= -2147483648.0 && r <= 2147483647.0) ? static_cast<int32_t>(r) : INT32_MIN;
}
// Truncated to 32 bits (flags and masks); NaN or out of range gives 0.
inline uint32_t PhysicsArg_Flags(const RValue* args, int32_t argc, int32_t i) {
    const double t = std::trunc(PhysicsArg_Real(args, argc, i));
    if (t >= 0.0 && t <= 4294967295.0) return static_cast<uint32_t>(t);
    if (t < 0.0 && t >= -2147483648.0) return static_cast<uint32_t>(static_cast<int32_t>(t));
    return 0;
}
inline bool PhysicsArg_Bool(const RValue* args, int32_t argc, int32_t i) { return PhysicsArg_Real(args, argc, i) > 0.5; }
