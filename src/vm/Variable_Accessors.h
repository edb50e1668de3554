// The fixed conversions that the setters of built-in variables apply, and the error report of
// an accessor. The accessor families themselves belong to the floors whose state they read
// (runner/Variable_Families.h).
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "vm/RValue.h"
#include "vm/Variable_BuiltIn.h"

// ---------------------------------------------------------------------------------------------
// Conversions of an assigned value.

// The number a value stands for: reals and bools as they are, int32 and int64 values as
// numbers, strings, undefined and null by the script's number conversion ("12abc" is NaN,
// null 0), pointers taken as numbers. Arrays, objects and the other kinds have no number: false.
bool Variable_ValueToReal(const RValue* value, double* out);

// Narrowed to single precision; beyond the float range gives an infinity of that sign.
inline float Variable_ToSingle(double d) {
    constexpr double kMax = std::numeric_limits<float>::max();
    if (d > kMax) return std::numeric_limits<float>::infinity();
    if (d < -kMax) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(d);
}
// Rounded to the nearest integer, halves to even. NaN and values outside the int32 range give
// INT32_MIN (what the processor's conversion answers for them).
inline int32_t Variable_RoundInt(double d) {
    double r = std::nearbyint(d);
    if (!(r >= -2147483648.0 && r <= 2147483647.0)) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(r);
}
// Colours are int32 fields read back as unsigned numbers: 2^31..2^32-1 store as that colour.
inline int32_t Variable_RoundColour(double d) {
    double r = std::nearbyint(d);
    if (r >= 2147483648.0 && r <= 4294967295.0) return static_cast<int32_t>(static_cast<uint32_t>(r));
    return Variable_RoundInt(d);
}
inline int32_t Variable_SingleInt(double d) { return Variable_RoundInt(Variable_ToSingle(d)); }
// Engine-wide and room flags: the rounded value is 1 or more.
inline bool Variable_Flag(double d) { return Variable_RoundInt(d) > 0.5; }
// Instance flags: the single-precision value rounded is not 0.
inline bool Variable_SingleFlag(double d) { return Variable_SingleInt(d) != 0; }
// The real itself above 0.5.
inline bool Variable_Half(double d) { return d > 0.5; }

// out := the real d (flags 0); answers true.
inline bool Variable_OutReal(RValue* out, double d) {
    RValue_SetReal(out, d);
    return true;
}

// ---------------------------------------------------------------------------------------------

// Reports a run-time error raised by an accessor; a fatal one also stops the running code
// (while errors are suppressed it only stops it and records the failure). An accessor that has
// reported its own error answers true, so that its caller reports nothing more.
void Variable_ReportError(const char* message, bool fatal);
