// What the natives of the standard objects share: reading their arguments (a position past the
// argument count reads as undefined), ToInteger, setting results and adding members.
#pragma once

#include <cstdint>

#include "script_objects/JS_Object.h"
#include "vm/Code_Function.h"

class CInstance;

// Argument i of a native call; undefined past the argument count.
const RValue* JS_Arg(int32_t argc, const RValue* args, int32_t i);

// ToInteger: ToNumber, then NaN gives 0, infinities and zeros stay, anything else is truncated
// toward zero (the conversion's status is not looked at).
double JS_ToInteger(const RValue* value);

// The this object of a native (null when called without one).
inline QVObjectBase* JS_ThisObject(CInstance* self) { return reinterpret_cast<QVObjectBase*>(self); }

// Results: the old contents are released first.
void JS_SetResultReal(RValue* result, double value);
void JS_SetResultBool(RValue* result, bool value);
void JS_SetResultString(RValue* result, const char* text);
void JS_SetResultObject(RValue* result, QVObjectBase* object);
// A counted copy of value (an unset value gives undefined).
void JS_SetResultCopy(RValue* result, const RValue* value);

// A member native: a new Function object of the routine with the length, stored as name with
// the attributes (writable and configurable unless given); answers the Function object.
QVObjectBase* JS_AddNativeMember(QVObjectBase* o, const char* name, BuiltinRoutine routine, int32_t length,
                        uint32_t flags = PROP_WRITABLE | PROP_CONFIGURABLE);
