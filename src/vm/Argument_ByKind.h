// Arguments read by their kind, for the families that take every number kind and never report
// one (the 3-D and the particle built-ins): no converter's error, no fallback dialog.
#pragma once

#include <cstdint>

#include "vm/RValue.h"

// Argument i as a number: reals and bools as they are, int32 and int64 exactly (as far as a
// double holds them); any other kind reads 0.
inline double Argument_NumberByKind(const RValue* args, int32_t i) {
    const RValue& a = args[i];
    switch (a.kind & VALUE_KIND_MASK) {
    case VALUE_REAL:
    case VALUE_BOOL: return a.val;
    case VALUE_INT32: return a.v32;
    case VALUE_INT64: return static_cast<double>(a.v64);
    default: return 0.0;
    }
}
