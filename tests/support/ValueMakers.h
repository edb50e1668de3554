// Script values of every kind for unit tests that call the value layer directly. A string made
// here holds a record: the test releases it (RValue_Release) when it is done with it.
#pragma once

#include <cstdint>

#include "vm/RValue.h"

namespace test_values {

// A string value holding a fresh record with a copy of text.
inline RValue Str(const char* text) {
    RValue v = RValue_MakeUndefined();
    RValue_InitString(&v, text);
    return v;
}
// A value of the given kind whose real field holds payload (for the kinds read as a real, and
// to see what a converter does with a kind it does not take).
inline RValue Kind(uint32_t kind, double payload = 0) {
    RValue v = RValue_MakeReal(payload);
    v.kind = kind;
    return v;
}
inline RValue I32(int32_t i) {
    RValue v = RValue_MakeUndefined();
    RValue_SetInt32(&v, i);
    return v;
}
inline RValue I64(int64_t i) {
    RValue v = RValue_MakeUndefined();
    RValue_SetInt64(&v, i);
    return v;
}
// An object value pointing at a placeholder: for conversions that only look at the kind.
inline RValue Obj() {
    static int placeholder;
    RValue v = RValue_MakeUndefined();
    v.kind = VALUE_OBJECT;
    v.ptr = &placeholder;
    return v;
}

}  // namespace test_values
