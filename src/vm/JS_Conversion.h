// Type conversions and comparison operators of the script language on RValues. The interpreter
// uses them in every game (argument converters, arithmetic and comparison instructions, text
// forms), not only when the object runtime is on.
//
// Routines that can fail answer a status: 0 done, 1 no result (reported, or left to the
// caller), 2 a script exception is pending (the caller stops and passes 2 on).
#pragma once

#include <cstdint>

#include "vm/RValue.h"

enum JSStatus : int {
    JS_DONE = 0,
    JS_NO_RESULT = 1,
    JS_EXCEPTION = 2,
};

// The NaN of the string parse: sign clear, every exponent and mantissa bit set.
double JS_NaN();

// Set by the object runtime's start-up once the global "NaN" exists; before that, ToNumber of
// undefined gives 0.
extern bool g_JSGlobalNaNReady;

bool JS_ToBoolean(const RValue* value);
// ToNumber, ToInt32 and ToUint32 release the destination's old contents when they write it, so
// the destination must be a valid value; it may be the source itself.
int F_JS_ToNumber(RValue* destination, const RValue* value);
// The destination is overwritten without release: pass an empty (released) value.
int F_JS_ToString(RValue* destination, const RValue* value);
int JS_ToInt32(RValue* destination, const RValue* value);
int JS_ToUint32(RValue* destination, const RValue* value);
bool JS_IsPrimitive(const RValue* value);
bool JS_StrictEquals(const RValue* left, const RValue* right);
// Writes 1.0 or 0.0 into result's payload; result's kind word is left as the caller set it.
int JS_Equals(RValue* result, const RValue* left, const RValue* right);
// x < y: result VALUE_REAL 1.0 / 0.0, or VALUE_UNDEFINED when either side is NaN. The result is
// overwritten without release.
int JS_Compare(RValue* result, const RValue* x, const RValue* y, bool leftFirst);
// Type name of the typeof operator.
const char* JS_TypeOf(const RValue* value);

bool JS_IsWhiteSpace(uint32_t codePoint);
bool JS_IsRadixDigit(uint32_t character, int radix);
int JS_RadixDigitValue(uint32_t character, int radix);

// The number text of ToString (shortest round trip, script rules for exponents) into buffer
// (at least 32 bytes); answers its length.
int32_t JS_NumberToText(double x, char* buffer, int32_t capacity);
// The string parse of ToNumber over a text (null counts as empty).
double JS_StringToNumber(const char* text);
