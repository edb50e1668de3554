// The accessors behind the built-in variables, in families (engine-wide, room slots, instance,
// physics), and the fixed conversions their setters apply. Each family is a table of
// {name, getter, setter}; the registration of the built-in variable table takes them by name
// in its own order.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "vm/RValue.h"
#include "vm/Variable_BuiltIn.h"

struct BuiltinVariableAccessor {
    const char* name;
    BuiltinVariableGetter getter;
    BuiltinVariableSetter setter;  // null: read-only
};

struct BuiltinVariableFamily {
    const BuiltinVariableAccessor* items;
    int32_t count;
};

BuiltinVariableFamily VariableAccessors_Engine();
BuiltinVariableFamily VariableAccessors_Room();
BuiltinVariableFamily VariableAccessors_Instance();
BuiltinVariableFamily VariableAccessors_Physics();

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
// Small routines kept with the accessors.

// Once per process (the first call wins): working_directory's text becomes the game file's path
// up to and including its last '/' (else its last '\'; neither gives the empty text), and is
// announced on the runner log.
void Variable_InitWorkingDirectory(const char* gameFilePath);
// The working directory's text ("" before Variable_InitWorkingDirectory).
const char* Variable_GetWorkingDirectory();
// Forgets the working directory (tests, and the end of the process).
void Variable_FreeWorkingDirectory();
// VM_StrDup of text with its byte length (0 for null).
char* String_DupWithLength(const char* text, int32_t* length);

// Reports a run-time error raised by an accessor; a fatal one also stops the running code
// (while errors are suppressed it only stops it and records the failure). An accessor that has
// reported its own error answers true, so that its caller reports nothing more.
void Variable_ReportError(const char* message, bool fatal);
