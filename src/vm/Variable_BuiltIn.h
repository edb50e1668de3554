// The built-in variable table: names a script reads and writes like variables whose values
// live in the engine (an instance's position, the room's size, the score, the running script's
// arguments). Each record holds a name and a getter and, unless read-only, a setter. The table
// is filled once at start-up, before the game file's names are resolved; a built-in variable's
// id is its index in the table.
#pragma once

#include <cstdint>

#include "vm/RValue.h"

class CInstance;

// Getter: writes the value into out (which holds a value: it is released first) and answers
// false when the variable cannot be read now. Setter: answers false when the value was refused.
// self is the instance on whose behalf the variable is accessed; engine-wide variables ignore it.
typedef bool (*BuiltinVariableGetter)(CInstance* self, int32_t arrayIndex, RValue* out);
typedef bool (*BuiltinVariableSetter)(CInstance* self, int32_t arrayIndex, const RValue* value);

// A built-in variable of an instance that is one plain field of it. The run loop reads such a
// field in place, and stores a real into it through a plain call, instead of going through the
// general accessors (which do the same with any value).
enum BuiltinFieldKind : uint8_t {
    FIELD_NONE = 0,  // read through the getter only
    FIELD_FLOAT,     // a float, read as the real it holds
    FIELD_INT,       // an int32, read as the real it holds
};
struct BuiltinVariableField {
    int32_t offset = -1;  // of the field in the instance
    uint8_t kind = FIELD_NONE;
    // What the setter does once it has the value as a real (null: the setter only).
    void (*storeReal)(CInstance* self, double value) = nullptr;
    // An engine-wide whole number that the getter reads as a real, with nothing else to it, for
    // any instance or none (offset and kind stay unset): the run loop reads it in place.
    const int32_t* engineInt = nullptr;
};

struct BuiltinVariable {
    char* name;  // private copy
    BuiltinVariableGetter getter;
    BuiltinVariableSetter setter;  // null: read-only
    uint8_t canSet;
    BuiltinVariableField field;  // set only from an accessor family's entry
};

constexpr int32_t BUILTIN_VARIABLE_CAPACITY = 500;

struct BuiltinVariableTable {
    BuiltinVariable records[BUILTIN_VARIABLE_CAPACITY];
    int32_t count;
};
extern BuiltinVariableTable g_BuiltinVariables;

// Appends a record; a full table shows "INTERNAL ERROR: Adding too many variables" and adds
// nothing.
void BuiltinVariable_Add(const char* name, BuiltinVariableGetter getter, BuiltinVariableSetter setter);
// Index of the first record named name (case-sensitive), or -1.
int32_t BuiltinVariable_Find(const char* name);
// True when name is, byte for byte, one of the built-in variables that belong to the game as a
// whole (room, score, mouse_x, ...) rather than to an instance.
bool BuiltinVariable_IsGlobalName(const char* name);
// The record's name, or "<unknown built-in variable>" outside 0..count-1.
const char* BuiltinVariable_GetName(int32_t index);
// The record of an id, or null outside 0..count-1.
inline const BuiltinVariable* BuiltinVariable_Get(int32_t index) {
    if (index < 0 || index >= g_BuiltinVariables.count) return nullptr;
    return &g_BuiltinVariables.records[index];
}

// The accessors of one family of built-in variables: a table of {name, getter, setter}.
struct BuiltinVariableAccessor {
    const char* name;
    BuiltinVariableGetter getter;
    BuiltinVariableSetter setter;  // null: read-only
    BuiltinVariableField field{};  // the plain field behind both accessors, if there is one
};
struct BuiltinVariableFamily {
    const BuiltinVariableAccessor* items;
    int32_t count;
};

// Where the table takes its variables from: the accessor families its two lists of names are
// looked up in, and the registration of the variables of the subsystems above the runner, which
// follow the lists. Filled once at start-up (program/Program_Wiring.cpp).
struct BuiltinVariableSources {
    const BuiltinVariableFamily* families;
    int32_t familyCount;
    void (*registerMore)();
};
extern BuiltinVariableSources g_BuiltinVariableSources;

// Start-up: clears the records, then registers the instance variables and the engine-wide
// variables, in that order (the order fixes the ids of a run).
void BuiltinVariable_Init();
void BuiltinVariable_RegisterInstance();
void BuiltinVariable_RegisterGlobal();
// Shutdown: frees every name, empties the table and frees GlobalVarFlags.
void BuiltinVariable_Free();
