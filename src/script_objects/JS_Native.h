// Shared pieces of the standard objects' natives: the unimplemented-function stub, adding a
// native member, and the this object of a native.
#pragma once

#include <cstdint>

#include "script_objects/JS_Object.h"
#include "vm/Code_Function.h"

class CInstance;

// Throws ReferenceError "unimplemented function".
void JS_Unimplemented(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// A native function of the length as the named property of o with the attributes; answers it.
QVObjectBase* JS_AddMethod(QVObjectBase* o, const char* name, BuiltinRoutine routine, int32_t length, uint32_t flags);
// The prototype slot (slot 0) of a constructor holds prototype with the attributes.
void JS_SetPrototypeSlot(QVObjectBase* constructor, QVObjectBase* prototype, uint32_t flags);
// Adds a property to the global object (nothing when there is none).
void JS_AddGlobal(const char* name, QVObjectBase* value, uint32_t flags);
inline QVObjectBase* JS_ThisObject(CInstance* self) { return reinterpret_cast<QVObjectBase*>(self); }
// A real result (released first).
inline void JS_SetResultReal(RValue* result, double x) {
    RValue_Release(result);
    *result = RValue_MakeReal(x);
}
