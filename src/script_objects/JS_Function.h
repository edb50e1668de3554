// Function objects of the object runtime (script functions, native functions, built-in variable
// accessors), their calls, construction and instance test, the Arguments object of a call and
// the accessor pairs of built-in instance variables. Call data is held in a native record of
// the object (JSFunctionData), never in script-visible properties.
#pragma once

#include <cstdint>

#include "script_objects/JS_Object.h"
#include "vm/Code_Function.h"
#include "vm/Variable_BuiltIn.h"

class CCode;
class CScript;
class CInstance;

// The native record of every object the runtime made: a function's call data or a wrapper's
// primitive value.
struct JSExtra : QVObjectExtra {
    enum : uint8_t { FUNCTION = 1, PRIMITIVE = 2 };
    uint8_t type;
    explicit JSExtra(uint8_t t) : type(t) {}
};

enum JSConstruct : uint8_t {
    JS_CONSTRUCT_NONE = 0,
    JS_CONSTRUCT_NEW_OBJECT,  // JS_NewObject
    JS_CONSTRUCT_SCRIPT,      // JS_ConstructScript
    JS_CONSTRUCT_NATIVE,      // the native routine given by the maker
};

struct JSFunctionData : JSExtra {
    enum Kind : uint8_t { SCRIPT, NATIVE, BUILTIN_ACCESSOR };
    Kind kind;
    JSConstruct construct = JS_CONSTRUCT_NONE;
    bool hasInstance = true;
    bool anyThis = true;          // a native of the runtime: takes any object as self
    bool instanceVariable = false;  // accessor of a built-in instance variable (instances only)
    bool readsTextOnly = false;     // native that only reads the text of a String this (no this escapes)
    int8_t usesArguments = -1;    // script: the code reads its arguments object (-1 not known yet)
    int32_t builtinId = -1;       // native: the built-in function id it stands for (-1 none)
    CScript* script = nullptr;
    CCode* code = nullptr;
    QVObjectBase* scope = nullptr;  // the locals object captured at creation
    BuiltinRoutine native = nullptr;
    BuiltinRoutine constructNative = nullptr;
    BuiltinVariableGetter getter = nullptr;
    BuiltinVariableSetter setter = nullptr;
    // native: a short form of a call with one argument that a loop makes often (an Array's push,
    // a string's charAt). It answers true with *out set to the call's result when it covers the
    // case (it then runs no code, raises nothing and leaves this and the argument as they are),
    // else false with nothing changed, and the native takes the call.
    bool (*direct)(const RValue* thisValue, const RValue* arg, RValue* out) = nullptr;

    explicit JSFunctionData(Kind k) : JSExtra(FUNCTION), kind(k) {}
    void Trace(void (*visit)(QVObjectBase*)) override { visit(scope); }
};

struct JSPrimitiveData : JSExtra {
    RValue value;
    explicit JSPrimitiveData(const RValue* v) : JSExtra(PRIMITIVE) { COPY_RValue(&value, v); }
    ~JSPrimitiveData() override { RValue_Release(&value); }
    void Trace(void (*visit)(QVObjectBase*)) override {
        if (RValue_Kind(&value) == VALUE_OBJECT) visit(value.pObj);
    }
};

inline JSFunctionData* JS_FunctionData(const QVObjectBase* o) {
    if (o == nullptr || o->m_extra == nullptr) return nullptr;
    auto* e = static_cast<JSExtra*>(o->m_extra);
    return e->type == JSExtra::FUNCTION ? static_cast<JSFunctionData*>(e) : nullptr;
}
inline const RValue* JS_PrimitiveValue(const QVObjectBase* o) {
    if (o == nullptr || o->m_extra == nullptr) return nullptr;
    auto* e = static_cast<JSExtra*>(o->m_extra);
    return e->type == JSExtra::PRIMITIVE ? &static_cast<JSPrimitiveData*>(e)->value : nullptr;
}
void JS_SetPrimitiveValue(QVObjectBase* o, const RValue* value);

// Callable: a script or native function (not a built-in variable accessor).
bool JS_IsFunctionObject(const QVObjectBase* o);
bool JS_IsCallable(const RValue* v);

// Makers.
// A native function: Function.prototype, class "Function", length; constructs through
// JS_NewObject unless a construct routine is given.
QVObjectBase* JS_CreateNativeFunction(BuiltinRoutine routine, int32_t length, BuiltinRoutine construct = nullptr);
// A function object for a built-in of the function table (an engine routine: it gets no self
// unless the self is an instance).
QVObjectBase* JS_CreateBuiltinFunction(BuiltinRoutine routine, int32_t length);
// JS_CreateScriptFunction: the function of script index (0-based); null when none.
QVObjectBase* JS_CreateScriptFunction(int32_t scriptIndex);
QVObjectBase* JS_CreateBuiltinAccessor(BuiltinVariableGetter getter, BuiltinVariableSetter setter, int32_t length);
// The accessor pair of a built-in variable (shared by every instance and the global object).
QVObjectBase* JS_BuiltinVariablePair(int32_t variableIndex);

// Calls. Status 0 or 2 (an exception is pending).
int JS_Call(QVObjectBase* self, RValue* result, QVObjectBase* f, int32_t argc, RValue* args);
int JS_CallValue(QVObjectBase* self, RValue* result, const RValue* f, int32_t argc, RValue* args);
// Accessor pairs met through [[Get]] / [[Put]] and scoped access.
void JS_CallGetter(QVObjectBase* self, RValue* result, const RValue* pair);
void JS_CallSetter(QVObjectBase* self, const RValue* value, const RValue* pair);
// [[Construct]]: status as JS_Call; false in *constructed when f has no construct routine.
int JS_Construct(QVObjectBase* f, RValue* result, CInstance* other, int32_t argc, RValue* args, bool* constructed);
// [[HasInstance]]: 0, 1, or 2 (the prototype slot is not an object).
int JS_HasInstance(QVObjectBase* f, const RValue* v);
QVObjectBase* JS_CreateArguments(QVObjectBase* callee, int32_t argc, const RValue* args, bool strict);

// callv: the instruction's work (see JSHooks::callValue).
uint8_t* JS_CallValueInstruction(int32_t argc, uint8_t* sp, struct VMContext* context);
// Forgets the accessor pairs of the built-in variables (a new start-up makes new ones).
void JS_ForgetVariablePairs();

// Gives each new instance the accessor pairs of the built-in instance variables (the instance
// constructor calls it while the runtime is on).
void JS_AddInstanceAccessors(QVObjectBase* instance);
// Adds the game's scripts to the global object as functions (after the scripts are prepared).
void JS_AddScriptFunctions();
