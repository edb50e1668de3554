// The set-up routines of the standard objects, which JS_InitPrototypes calls once per start-up
// in a fixed order (objects made before Object.prototype exists get no prototype), and the
// makers the standard objects share.
#pragma once

#include <cstdint>

#include "script_objects/JS_Object.h"
#include "vm/Code_Function.h"

void JS_InitFunction();
void JS_InitGlobalObject();
void JS_InitObject();
void JS_InitArray();
void JS_InitRegExp();

// A native that throws ReferenceError "unimplemented function".
void JS_Unimplemented(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

// An accessor pair whose slots hold Function objects of the getter and the setter.
QVObjectBase* JS_CreateAccessorPair(BuiltinRoutine getter, BuiltinRoutine setter);

// Object.prototype.toString: "[object " + the class + "]".
void JS_ObjectToString(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

// The start-up's objects the collector keeps (null before start-up), and their forgetting.
QVObjectBase* JS_ZtObject();
void JS_ForgetArrayLengthPair();
void JS_ForgetZtObject();

// The number parses of parseInt (radix 0: 10, or 16 after "0x") and parseFloat.
double JS_ParseIntText(const char* text, int32_t radix);
double JS_ParseFloatText(const char* text);

// Adds the "resource" object to the global object: one property per existing asset, named by
// the asset and holding its index, the kinds in the order of the asset lists.
void JS_CreateResourceObject();
