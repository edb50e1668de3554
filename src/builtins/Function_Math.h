// The "Math.." family of built-ins: numbers and random numbers (Function_Math.cpp), strings
// (Function_String.cpp), and type tests, conversions and arrays (Function_Value.cpp), all
// registered by InitMathFunctions from one table in their fixed order (the order fixes the ids).
#pragma once

#include <cstdint>

#include "vm/Code_Function.h"

void InitMathFunctions();

// The text that string() gives a value, as a new tracked text the caller frees with MEM_FREE.
char* RValue_ToNewString(const RValue* value);

// The built-in bodies of the string and value units, for the family's table.
using MathFamilyBuiltin = void(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

MathFamilyBuiltin F_String, F_StringFormat, F_Chr, F_AnsiChar, F_Ord, F_StringLength, F_StringPos, F_StringCopy,
    F_StringCharAt, F_StringOrdAt, F_StringByteLength, F_StringByteAt, F_StringSetByteAt, F_StringDelete,
    F_StringInsert, F_StringLower, F_StringUpper, F_StringRepeat, F_StringLetters, F_StringDigits,
    F_StringLettersDigits, F_StringReplace, F_StringReplaceAll, F_StringCount;

MathFamilyBuiltin F_IsBool, F_IsReal, F_IsString, F_IsArray, F_IsUndefined, F_IsInt32, F_IsInt64, F_IsPtr, F_IsVec3,
    F_IsVec4, F_IsMatrix, F_ArrayLength1D, F_ArrayLength2D, F_ArrayHeight2D, F_ArrayGet, F_ArraySet, F_ArraySetPre,
    F_ArraySetPost, F_ArrayGet2D, F_ArraySet2D, F_ArraySet2DPre, F_ArraySet2DPost, F_Real, F_Int64, F_Ptr;
