// The built-in function table: every engine function a script can call, registered once by
// name at start-up. Compiled code calls by function id, which for a built-in is its index in
// the table; scripts, script_execute and extension functions have ids of their own ranges.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vm/RValue.h"

class CInstance;

// Signature of every built-in: writes its result in place (the caller set it to the real 0).
typedef void (*BuiltinRoutine)(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

// A built-in's quick form: its commonest case alone, which the interpreter tries before the full
// call. It reads its first three arguments at a0, a1 and a2 wherever they lie (they need not be
// next to each other; those past argc are not read) and calls nothing that may raise an error,
// run code, move the stack or read the running context. self is the running code's self as it
// stands (any object, or null; a routine that passes its own may pass null): a quick form may
// read and set the plain fields of self when it is an instance, and declines otherwise. It
// either stores a result that holds no reference over result (which holds none either) and
// answers true, or changes nothing and answers false, and the full routine then runs as usual.
// A routine with a quick form tries it first itself, so that both ways give the same results.
typedef bool (*BuiltinQuick)(RValue* result, CInstance* self, int32_t argc, const RValue* a0, const RValue* a1,
                             const RValue* a2);

// Tries quick on a routine's arguments, which lie next to each other: true when it answered.
inline bool Function_TryQuick(BuiltinQuick quick, RValue* result, CInstance* self, int32_t argc, const RValue* args) {
    return !RValue_KindHoldsReference(result->kind & VALUE_KIND_MASK) &&
           quick(result, self, argc, args, argc > 1 ? args + 1 : nullptr, argc > 2 ? args + 2 : nullptr);
}

// A built-in's step form: its commonest case given as data, which the run loop does itself in
// the step of a pre-decoded call whose arguments lie in the step's own sources (locals,
// constants, globals, variables of self), with no argument pushed and no routine called. The
// arguments each form takes are those of the BuiltinStep_ readers below (a plain real or an
// int32 as each says); any other kind, a self that is no instance for the fields, or a profiler
// that records takes the call the general way, whose routine answers the same case the same way
// (its quick form reads the arguments with the same readers).
enum BuiltinStepKind : uint8_t {
    BUILTIN_STEP_SET_FLAG = 1,  // *flag = 1 when the one argument is on (BuiltinStep_Flag), else 0
    BUILTIN_STEP_FIELDS,        // count (1 or 2) float fields of self at offset[] take the arguments
                                // (BuiltinStep_Float): added to the fields' values while *relative is
                                // set; store1 or store2 stores them. The result is the real 0.
    BUILTIN_STEP_COMPARE,       // two plain reals compared by the operation in the third
                                // (BuiltinStep_Operation, BuiltinStep_Holds): the real 1 or 0
};
struct BuiltinStepForm {
    uint8_t kind;                                  // BuiltinStepKind
    uint8_t count;                                 // BUILTIN_STEP_FIELDS: the number of fields (and arguments)
    uint8_t* flag;                                 // BUILTIN_STEP_SET_FLAG: the flag set
    const uint8_t* relative;                       // BUILTIN_STEP_FIELDS: the flag that makes the arguments offsets
    int32_t offset[2];                             // BUILTIN_STEP_FIELDS: each float field's offset in the instance
    void (*store1)(CInstance* self, float value);  // the store of one field (count 1)
    void (*store2)(CInstance* self, float a, float b);  // or of both (count 2)
};

// The readers of the step forms' arguments, which the quick forms share. They are always in line:
// the run loop's size would otherwise keep them out of it, a call for each argument. A flag: a
// real above 0.5 or an int32 above 0 is on; false for any other kind.
__attribute__((always_inline)) inline bool BuiltinStep_Flag(const RValue* a, bool* on) {
    if (a->kind == VALUE_REAL) {
        *on = a->val > 0.5;
        return true;
    }
    if (a->kind != VALUE_INT32) return false;
    *on = a->v32 > 0;
    return true;
}
// A number taken as a float: a finite real or an int32; false for any other kind or value.
__attribute__((always_inline)) inline bool BuiltinStep_Float(const RValue* a, float* out) {
    if (a->kind == VALUE_REAL) {
        if (a->val - a->val != 0.0) return false;
        *out = static_cast<float>(a->val);
        return true;
    }
    if (a->kind != VALUE_INT32) return false;
    *out = static_cast<float>(a->v32);
    return true;
}
// A comparison's operation: an int32, or a real inside the int32 range (cut toward 0).
__attribute__((always_inline)) inline bool BuiltinStep_Operation(const RValue* a, int32_t* op) {
    if (a->kind == VALUE_INT32) {
        *op = a->v32;
        return true;
    }
    if (a->kind != VALUE_REAL || !(a->val > -2147483649.0 && a->val < 2147483648.0)) return false;
    *op = static_cast<int32_t>(a->val);
    return true;
}
// Whether operation op (1 <, 2 >, 3 <=, 4 >=, any other =) holds for the order d (-1, 0, 1).
__attribute__((always_inline)) inline bool BuiltinStep_Holds(int32_t op, int32_t d) {
    switch (op) {
        case 1: return d < 0;
        case 2: return d > 0;
        case 3: return d <= 0;
        case 4: return d >= 0;
        default: return d == 0;
    }
}

struct BuiltinFunction {
    char name[64];       // at most 63 characters and the NUL
    BuiltinRoutine fn;
    int32_t argc;        // declared argument count, -1 for any count
    uint8_t flag;        // stored from the registration
    int32_t reserved;    // always -1
    // The fewest arguments a call may pass, checked once, before the calling code first runs:
    // the declared count (0 for any count), or fewer where the family's routine handles a short
    // call itself. A call may pass more: bodies read what they need, and some read optional
    // arguments past the declared count.
    int32_t fewestArgs;
    BuiltinQuick quick;  // null for none
    const BuiltinStepForm* step;  // null for none
    // The quick form looks at its arguments' kinds itself and answers only when each one it reads
    // is a number (a real or an int32 by the low bits of its kind word): never for an unset value,
    // an array or a value holding a reference. A caller with the arguments where they lie may
    // then try it without looking at their kinds first.
    bool quickOnNumbers;
};

struct BuiltinFunctionTable {
    BuiltinFunction* records;
    int32_t count;
    int32_t capacity;
};
extern BuiltinFunctionTable g_BuiltinFunctions;

// Function id ranges.
constexpr int32_t FUNCTION_ID_SCRIPT_BASE = 100000;
constexpr int32_t FUNCTION_ID_SCRIPT_EXECUTE = 499999;
constexpr int32_t FUNCTION_ID_EXTENSION_BASE = 500000;

// Name of the built-in being called; the interpreter sets it before each call and the argument
// converters name it in their messages. Never null.
extern const char* CurrentBuiltinName;

// Appends a record and returns the new count. A name longer than 63 characters is cut.
int32_t Function_Add(const char* name, BuiltinRoutine fn, int32_t argc, uint8_t flag);

// One row of a family's registration table: what Function_Add receives.
struct BuiltinRegistration {
    const char* name;
    BuiltinRoutine fn;
    int32_t argc;      // declared argument count, -1 for any count
    uint8_t flag = 0;  // stored in the record
    BuiltinQuick quick = nullptr;
    const BuiltinStepForm* step = nullptr;
    bool quickOnNumbers = false;  // BuiltinFunction::quickOnNumbers
};
// Registers the `count` rows of a family's table in their order (the order fixes the ids); rows
// for which `include` answers false are left out (names offered only under some settings).
// Returns the number of rows registered. Each family keeps its table at the end of its file,
// with a static_assert of the number of rows its design gives.
using BuiltinRowFilter = bool (*)(const BuiltinRegistration& row);
int32_t Function_AddFamily(const BuiltinRegistration* table, size_t count, BuiltinRowFilter include = nullptr);
// Gives the first record named name (exact) the new function and quick form (none unless
// given), no step form and a quick form that looks at no kinds (quickOnNumbers false); an
// unknown name changes nothing.
void Function_Replace(const char* name, BuiltinRoutine fn, BuiltinQuick quick = nullptr);
// Lets calls of the first record named name pass as few as fewest arguments (its routine
// handles the shorter calls itself); the declared count stays. An unknown name changes nothing.
void Function_SetFewestArguments(const char* name, int32_t fewest);
// Whether a call of the built-in may pass argc arguments.
inline bool Function_TakesArgumentCount(const BuiltinFunction* f, int32_t argc) { return argc >= f->fewestArgs; }
// A family registers the built-ins it does not have yet on a placeholder routine, which only says
// "<name>: not available yet" when called; it makes that routine known here (a routine given
// twice is kept once) so that the tools can warn about calls of those built-ins.
void Function_AddPlaceholder(BuiltinRoutine fn);
// Whether the built-in runs a placeholder routine.
bool Function_IsPlaceholder(const BuiltinFunction* f);
// Resolves a name to an id: a script of that name first, then an extension function, then
// "script_execute", then the table from index 0. False and -1 when none matches.
bool Function_Find(const char* name, int32_t* id);
// Empties the table (game end).
void Function_Free();

// The record of a built-in id, or null outside 0 .. count-1 (calls go by index).
inline BuiltinFunction* Function_GetRecord(int32_t id) {
    if (id < 0 || id >= g_BuiltinFunctions.count) return nullptr;
    return &g_BuiltinFunctions.records[id];
}

// Lookups of the other id ranges. Each answers the index / id, or -1. Scripts are looked up in
// the script list (Script_Find) unless a test sets its own; the extension packages' lookup is
// set by the program's wiring (nothing is found among extensions without it).
typedef int32_t (*FunctionNameLookup)(const char* name);
void Function_SetScriptLookup(FunctionNameLookup lookup);
void Function_SetExtensionLookup(FunctionNameLookup lookup);
