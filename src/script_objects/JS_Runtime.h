// The object runtime as the rest of the runner sees it: switching it on for a game (the
// standard objects and the global object), the interpreter operators it registers, the object
// conversions and the script exceptions.
#pragma once

#include <cstdint>

#include "vm/JS_Hooks.h"
#include "vm/RValue.h"

class QVObjectBase;
class CInstance;

// Registers the 21 interpreter operators (every start, runtime on or off).
void JS_RegisterOperators();
// What the object runtime answers the interpreter (its hook table, filled by the program's
// wiring once at start-up; the entries act only while the runtime is on or an object needs them).
JSHooks JS_Hooks();
// A game whose header asks for the runtime: builds the standard objects and fills the global
// object (a fresh set on every load). Off: the runtime's objects are forgotten.
void JS_StartRuntime();
void JS_StopRuntime();
// The standard objects, in the start-up order (JS_StartRuntime calls it).
void JS_InitPrototypes();

// Object conversions (status 0 done, 1 no result, 2 exception pending).
int JS_ToPrimitive(RValue* destination, const RValue* value, int hint);
int JS_Object_DefaultValue(QVObjectBase* o, RValue* destination, int hint);
// 0 done (destination an object value), 1 undefined or null (the caller throws).
int JS_ToObject(RValue* destination, const RValue* value);

// Exceptions.
void JS_Throw(const RValue* value);
void JS_ThrowError(JSErrorClass errorClass, const char* message);
void JS_Unwind();
// An Error object of the class with the prototype and the message (argument 0's text).
QVObjectBase* JS_CreateError(const char* className, QVObjectBase* prototype, int32_t argc, RValue* args);
// The operators of try statements.
void JS_Op_TryHook(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_Op_TryUnhook(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_Op_Throw(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_Op_FinishCatch(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_Op_FinishFinally(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// Forgets the checked handler positions (a new game's code).
void JS_ForgetHandlerChecks();

// The interpreter's hooks for object values on the stack (instance types -9 and -10).
bool JS_ReadProperty(RValue* objectValue, RValue* key, int32_t id, const char* name, RValue* out);
// The same read for a data property found without running anything (see JSHooks::peekProperty).
bool JS_PeekProperty(const RValue* objectValue, int32_t id, RValue* out);
// obj.name(args) in one step (see JSHooks::callMethod).
bool JS_CallMethodShort(const RValue* thisValue, int32_t id, int32_t argc, const RValue* args, RValue* out);
bool JS_WriteProperty(RValue* objectValue, RValue* key, int32_t id, const char* name, const RValue* value);
bool JS_DeleteProperty(RValue* objectValue, RValue* key, int32_t id, const char* name, bool* deleted);
