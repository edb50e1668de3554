// Variable access by id: the layer between the interpreter's variable instructions and the
// places where variables live (the built-in variable table, the fixed slots and the named list
// of an instance, the global object, the chain of scope objects). It resolves instance
// references (an object index, an instance id, all) to instances through the runner, and turns
// an unset global name of a built-in function into a callable function object.
#pragma once

#include <cstdint>

#include "vm/RValue.h"

class CInstance;
class QVObjectBase;

// The object whose slots hold the global variables and whose named list holds further globals.
extern QVObjectBase* GlobalObject;
// Head of the chain of objects searched by scoped access (the global object at load).
extern QVObjectBase* ScopeChain;

// Makes a new global object with slotCount slots (all unset) and an empty named list, and
// makes it the head of the scope chain; the previous one is freed first.
void Variable_CreateGlobalObject(int32_t slotCount);
// The interpreter's global-object hook while this module's global object is installed (the
// run loop reads GlobalObject directly when the hook is this one).
QVObjectBase* Variable_HookGlobalObject();
// Frees the global object (and the built-in function objects made for global reads).
void Variable_FreeGlobalObject();

// An instance's variable: ids below 10000 are built-in variables (their getter / setter); user
// ids read and write fixed slot id - 100000, or the instance's named list when it has no slot
// for the id. A write to a read-only built-in variable answers false.
bool Variable_Instance_GetValue(CInstance* instance, int32_t id, int32_t arrayIndex, RValue* out);
bool Variable_Instance_SetValue(CInstance* instance, int32_t id, int32_t arrayIndex, const RValue* value);

// A global variable. A read of an unset global falls back to a named global of the same name,
// then to a function object for a built-in function of that name.
bool Variable_Global_GetValue(int32_t id, int32_t arrayIndex, RValue* out);
void Variable_Global_SetValue(int32_t id, int32_t arrayIndex, const RValue* value);

// Scoped access: the first object of the scope chain that holds the variable (its slot, then
// its named list).
bool Variable_Scope_GetValue(int32_t id, int32_t arrayIndex, RValue* out);
void Variable_Scope_SetValue(int32_t id, int32_t arrayIndex, const RValue* value);
// Deletes the first variable of the name along the ScopeChain: false when it is not
// configurable; true when deleted or found nowhere.
bool Variable_Scope_Delete(int32_t id, int32_t arrayIndex);

// Through an instance reference: -3 all, 0..99999 an object index, 100000 and up an instance
// id. A read takes the first live instance; a write goes to every one. A read that finds no
// instance sets MissingInstanceFlag; a write that finds none is the fatal error "Unable to find
// any instance for object index '%d'". The runner's instances answer these through
// g_InstanceReferences; without it no reference finds an instance.
bool Variable_GetThroughRef(int32_t reference, int32_t id, int32_t arrayIndex, RValue* out);
bool Variable_SetThroughRef(int32_t reference, int32_t id, int32_t arrayIndex, const RValue* value);
// The object name a reference stands for, for messages ("<unknown_object>" when none).
const char* Variable_RefObjectName(int32_t reference);
// The instance's id (-1 when null or without the runner's instances).
int32_t Variable_InstanceId(const CInstance* instance);

// The instances a with-block collects: entries from start, the next one going to at, room up
// to end. VM_WithSetReserve makes room for more (the entries may move: it updates all three).
struct VMWithSet {
    CInstance** start;
    CInstance** at;
    CInstance** end;
};
void VM_WithSetReserve(VMWithSet* set, int32_t more);
inline void VM_WithSetAdd(VMWithSet* set, CInstance* instance) {
    if (set->at == set->end) VM_WithSetReserve(set, 1);
    *set->at++ = instance;
}
// Adds the instance unless the set already holds it.
inline void VM_WithSetAddUnique(VMWithSet* set, CInstance* instance) {
    for (CInstance** p = set->start; p < set->at; ++p)
        if (*p == instance) return;
    VM_WithSetAdd(set, instance);
}

// What variable access and with-blocks need of the runner's instances
// (runner/Instance_References.cpp, filled once at start-up by InstanceRef_Install).
struct InstanceReferenceHooks {
    // Variable_GetThroughRef, Variable_SetThroughRef and Variable_RefObjectName.
    bool (*get)(int32_t reference, int32_t id, int32_t arrayIndex, RValue* out);
    bool (*set)(int32_t reference, int32_t id, int32_t arrayIndex, const RValue* value);
    const char* (*objectName)(int32_t reference);
    // Adds to set every instance a with-block over target (-3 all, an object index, an instance
    // id) runs on, each once, in the order they are collected.
    void (*collectWith)(int32_t target, VMWithSet* set);
    // The instance's id, for messages.
    int32_t (*instanceId)(const CInstance* instance);
    // The one instance that get (write false) or set (write true) reaches through reference, so
    // that the interpreter may read or write its slot in place; null when there is none, or for
    // a write when it reaches more than one (get and set then answer, with their reports).
    CInstance* (*single)(int32_t reference, bool write);
};
extern InstanceReferenceHooks g_InstanceReferences;

// Moves on (never to 0) whenever the instance that an id or an object's index reaches may have
// changed: the runner bumps it as instances come, go, are marked or deactivated, as the objects'
// instance lists and the lists of instances whose object or activation changed take or drop an
// instance, and as objects are added or deleted. The interpreter keeps the instance a code
// site's id or object index reached while the count stays the same.
extern uint32_t g_InstanceIdEpoch;
inline void Variable_InstanceIdsChanged() {
    if (++g_InstanceIdEpoch == 0) g_InstanceIdEpoch = 1;
}

// The callable object of built-in function id (one per built-in, made on first use, kept until
// the global object is freed); null for an id outside the table.
QVObjectBase* Variable_BuiltinFunctionObject(int32_t functionId);
// Name of the property that holds a function object's native routine.
extern const char* const kCallCppProperty;

// The global object's slot for a user variable id, or null.
RValue* Variable_GlobalSlot(int32_t id);
