// The calls from the interpreter and the value conversions up into the object runtime
// (script_objects). The program's wiring fills the table (JS_Hooks()) once at start-up; an empty
// entry means the runtime is absent and the caller does what it did without it.
#pragma once

#include <cstdint>

#include "vm/RValue.h"

class QVObjectBase;
class CInstance;
struct VMContext;

enum JSErrorClass : int {
    JS_TYPE_ERROR = 0,
    JS_RANGE_ERROR = 1,
    JS_REFERENCE_ERROR = 2,
    JS_SYNTAX_ERROR = 3,
};

struct JSHooks {
    // Conversions (status as in vm/JS_Conversion.h).
    int (*toPrimitive)(RValue* destination, const RValue* value, int hint);
    int (*toObject)(RValue* destination, const RValue* value);
    // typeof: whether the object is a function (an own call routine).
    bool (*isFunction)(const QVObjectBase* object);
    // Raises a script exception of the class with the message.
    void (*throwError)(JSErrorClass errorClass, const char* message);
    // The property of that name along the object's prototype chain exists (the in operator).
    int (*hasProperty)(QVObjectBase* object, const char* name, bool* found);

    // Variables of an object value on the stack (instance types -9 and -10): read into out,
    // write value, delete (result into *deleted). key is null for -9; name is the variable's
    // (null: the runtime names it by id).
    // Each answers false after a failure it has raised (an exception, a fatal report).
    bool (*readProperty)(RValue* objectValue, RValue* key, int32_t id, const char* name, RValue* out);
    bool (*writeProperty)(RValue* objectValue, RValue* key, int32_t id, const char* name, const RValue* value);
    bool (*deleteProperty)(RValue* objectValue, RValue* key, int32_t id, const char* name, bool* deleted);
    // A data property of an object value, or a member of a string, read without running
    // anything (out becomes its value, flags cleared): false, out untouched, where the general
    // read would call a getter, make a wrapper, raise an error or find nothing.
    bool (*peekProperty)(const RValue* objectValue, int32_t id, RValue* out);
    // callv: argc arguments, the this value and the function value at sp (function on top).
    // Answers the new stack pointer, null when the run was stopped.
    uint8_t* (*callValue)(int32_t argc, uint8_t* sp, VMContext* context);
    // obj.name(args) as the read of the method (a peek, as peekProperty finds it) and callv make
    // it, for the calls the runtime answers without running anything (a native's short form):
    // true with *out set to the result, this and the argc arguments at args left as they are;
    // false, nothing changed, for every other case, which the words then run.
    bool (*callMethod)(const RValue* thisValue, int32_t id, int32_t argc, const RValue* args, RValue* out);
    // An accessor pair met by scoped access: the getter's result into result, or the setter
    // called with value; self is the object that holds the pair.
    void (*callGetter)(QVObjectBase* self, RValue* result, const RValue* pair);
    void (*callSetter)(QVObjectBase* self, const RValue* value, const RValue* pair);
    // The function object that stands for built-in function id (an unset global of its name).
    QVObjectBase* (*builtinFunction)(int32_t functionId);
    // The text form of an object: its toString's result when that is callable and gives a
    // string (out is then that string), else out stays unset.
    void (*objectText)(QVObjectBase* object, RValue* out);
    // An object that a property iterator walks is being freed.
    void (*objectGone)(QVObjectBase* object);
};
extern JSHooks g_JSHooks;

// Whether a value is an accessor pair (an object of object type 2).
bool JS_IsAccessorPairValue(const RValue* value);
