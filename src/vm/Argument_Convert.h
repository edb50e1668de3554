// Argument converters of the built-ins: read argument i of a built-in's argument array as the
// type a built-in wants. A wrong kind is a fatal run-time error naming the built-in
// (CurrentBuiltinName) and the argument; when errors are suppressed the converter answers its
// fallback value and the built-in goes on with it.
#pragma once

#include <cstdint>

#include "vm/RValue.h"

// The general forms of Argument_GetInt32, Argument_GetReal and Argument_GetFloat, for every kind.
int32_t Argument_ConvertInt32(const RValue* args, int32_t i);
double Argument_ConvertReal(const RValue* args, int32_t i);
float Argument_ConvertFloat(const RValue* args, int32_t i);
// A plain real, the usual argument, is read here; any other goes to the general form.
inline int32_t Argument_GetInt32(const RValue* args, int32_t i) {
    const RValue& a = args[i];
    if (a.kind == VALUE_REAL && a.val > -2147483649.0 && a.val < 2147483648.0) return static_cast<int32_t>(a.val);
    return Argument_ConvertInt32(args, i);
}
inline double Argument_GetReal(const RValue* args, int32_t i) {
    const RValue& a = args[i];
    // The subtraction of an infinity or a NaN from itself is no zero.
    if (a.kind == VALUE_REAL && a.val - a.val == 0.0) return a.val;
    return Argument_ConvertReal(args, i);
}
inline float Argument_GetFloat(const RValue* args, int32_t i) {
    const RValue& a = args[i];
    if (a.kind == VALUE_REAL && a.val - a.val == 0.0) return static_cast<float>(a.val);
    return Argument_ConvertFloat(args, i);
}
uint32_t Argument_GetUint32(const RValue* args, int32_t i);
int64_t Argument_GetInt64(const RValue* args, int32_t i);
bool Argument_GetBool(const RValue* args, int32_t i);
// A number (low 32 bits) or, for a pointer value, the pointer itself.
intptr_t Argument_GetPtrOrNumber(const RValue* args, int32_t i);
// Text of a string argument (null without record); an object argument gives null, no error.
const char* Argument_GetString(const RValue* args, int32_t i);

// Value converters of the real, ptr and int64 built-ins.
double RValue_ConvertReal(const RValue* v);
intptr_t RValue_ConvertPtr(const RValue* v);
int64_t RValue_ConvertInt64(const RValue* v);

// Range-checked truncations toward zero used by the converters and the interpreter: a NaN, an
// infinity or a value outside the target range gives the stated fallback, never undefined
// behaviour.
inline int32_t VM_TruncInt32(double d, int32_t outOfRange) {
    return (d > -2147483649.0 && d < 2147483648.0) ? static_cast<int32_t>(d) : outOfRange;
}
inline int64_t VM_TruncInt64(double d, int64_t outOfRange) {
    return (d >= -9223372036854775808.0 && d < 9223372036854775808.0) ? static_cast<int64_t>(d) : outOfRange;
}
