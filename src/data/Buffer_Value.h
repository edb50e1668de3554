// The few script-value operations the buffer code needs, in one place: numbers in, numbers and
// texts out, and the raw 8-byte payload that u64 reads and writes unchanged.
#pragma once

#include <cstdint>

#include "vm/RValue.h"

// The number a numeric buffer type takes from a value: a real's or bool's double, an integer's
// value, 0 for anything else.
inline double BufferValue_Real(const RValue* v) {
    switch (v->kind & VALUE_KIND_MASK) {
        case VALUE_REAL:
        case VALUE_BOOL:
            return v->val;
        case VALUE_INT32:
            return v->v32;
        case VALUE_INT64:
            return static_cast<double>(v->v64);
        default:
            return 0.0;
    }
}

inline uint64_t BufferValue_Raw(const RValue* v) { return static_cast<uint64_t>(v->v64); }
inline const char* BufferValue_Text(const RValue* v) { return RValue_GetString(v); }

inline void BufferValue_InitReal(RValue* v, double d) {
    v->v64 = 0;
    RValue_InitReal(v, d);
}
inline void BufferValue_SetReal(RValue* v, double d) { RValue_SetReal(v, d); }

// A real whose 8 payload bytes are exactly raw.
inline void BufferValue_SetRaw(RValue* v, uint64_t raw) {
    FREE_RValue(v);
    v->v64 = static_cast<int64_t>(raw);
    v->flags = 0;
    v->kind = VALUE_REAL;
}

// A string value holding length bytes of text (length < 0: up to its NUL).
inline void BufferValue_SetText(RValue* v, const char* text, int64_t length) {
    if (length < 0) {
        RValue_SetString(v, text);
        return;
    }
    RValue_SetStringOwned(v, RefString_CreateN(text, static_cast<int32_t>(length)));
}

inline void BufferValue_Release(RValue* v) { RValue_Release(v); }
