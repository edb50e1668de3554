// The variable built-ins: global variables and the variables of self, reached by name.
//
// A name becomes the variable id that compiled code would use. Games of the older code format
// keep one growing table of names, so every name gets an id there. Games of the newer format
// number their variables per table from the variable chunk; a name their code never uses has
// no id there, and lives as a named property of the global object or of the instance instead
// (an id from another table would land on some other variable's slot).
#include "builtins/Function_Misc.h"

#include "runner/Instance.h"
#include "vm/QVObjectBase.h"
#include "vm/Argument_Convert.h"
#include "vm/Code_Error.h"
#include "vm/Code_Variable.h"
#include "vm/RValue.h"
#include "vm/VM_Context.h"
#include "vm/Variable_Access.h"
#include "vm/Variable_BuiltIn.h"
#include "vm/Variable_List.h"

namespace {

constexpr int32_t kByName = -1;
constexpr int32_t kIndexLimit = ARRAY_COLUMNS_PER_ROW;

QVObjectBase* Globals() { return g_VMHooks.globalObject != nullptr ? g_VMHooks.globalObject() : GlobalObject; }

// The variable a built-in names: where it lives (the global object, or self) and its id, or
// kByName for a name the newer tables do not hold.
struct Target {
    bool global;
    QVObjectBase* holder;
    CInstance* self;
    const char* name;
    int32_t id;
};

bool Resolve(bool global, CInstance* self, const RValue* args, Target& t) {
    t.global = global;
    t.self = self;
    t.holder = global ? Globals() : self;
    t.name = Argument_GetString(args, 0);
    if (t.name == nullptr || t.holder == nullptr) return false;
    if (Variable_IsOldFormat()) {
        t.id = Variable_FindOrAddName(t.name);
        return t.id >= 0;
    }
    t.id = BuiltinVariable_Find(t.name);
    if (t.id >= 0) return true;
    const int32_t slot = global ? Variable_FindGlobalSlot(t.name) : Variable_FindInstanceSlot(t.name);
    t.id = slot < 0 ? kByName : slot + VARIABLE_ID_USER_BASE;
    return true;
}

CVariableListNode* NamedProperty(const Target& t) {
    return t.holder->m_properties != nullptr ? t.holder->m_properties->FindByName(t.name) : nullptr;
}

// The array index of (i) or (i, j) at args[at]: false after the error for a part of 32000 or
// more. Negative parts reach the variable services as an element index they refuse.
bool ReadIndex(const RValue* args, int32_t at, bool twoParts, int32_t& index) {
    const int32_t i = Argument_GetInt32(args, at);
    const int32_t j = twoParts ? Argument_GetInt32(args, at + 1) : 0;
    if (i >= kIndexLimit || j >= kIndexLimit) {
        Code_Error("Array index >= 32000", false);
        return false;
    }
    const int64_t wide = twoParts ? static_cast<int64_t>(i) * kIndexLimit + j : i;
    // The lowest int32 means "the whole variable": keep every index an element index.
    index = wide <= static_cast<int64_t>(ARRAY_INDEX_NONE) ? -1 : static_cast<int32_t>(wide);
    return true;
}

void Read(const Target& t, int32_t index, RValue* result) {
    if (t.id == kByName) {
        if (CVariableListNode* node = NamedProperty(t)) RValue_ArrayGet(result, &node->value, index);
    } else if (t.global) {
        Variable_Global_GetValue(t.id, index, result);
    } else {
        Variable_Instance_GetValue(t.self, t.id, index, result);
    }
    // A variable that was never set reads as the real 0, as an absent named variable does.
    if (RValue_Kind(result) == VALUE_UNSET) RValue_SetReal(result, 0.0);
}

void Write(const Target& t, int32_t index, const RValue* value) {
    if (t.id == kByName) {
        if (RValue* slot = t.holder->FindSlot(t.name)) RValue_ArraySet(slot, value, index);
    } else if (t.global) {
        Variable_Global_SetValue(t.id, index, value);
    } else {
        Variable_Instance_SetValue(t.self, t.id, index, value);
    }
}

bool Exists(const Target& t) {
    if (t.id == kByName) return NamedProperty(t) != nullptr;
    if (t.id < VARIABLE_ID_BUILTIN_LIMIT) return true;
    const uint32_t slot = static_cast<uint32_t>(t.id - VARIABLE_ID_USER_BASE);
    if (slot < static_cast<uint32_t>(t.holder->m_slotCount)) {
        if (RValue_Kind(&t.holder->m_slots[slot]) != VALUE_UNSET) return true;
        // An unset global slot reads through to a named global of the same name.
        return t.global && NamedProperty(t) != nullptr;
    }
    return t.holder->m_properties != nullptr && t.holder->m_properties->FindById(t.id) != nullptr;
}

void DoExists(bool global, CInstance* self, const RValue* args, RValue* result) {
    Target t;
    if (Resolve(global, self, args, t)) RValue_SetReal(result, Exists(t) ? 1.0 : 0.0);
}

void DoGet(bool global, CInstance* self, const RValue* args, int32_t indexParts, RValue* result) {
    Target t;
    if (!Resolve(global, self, args, t)) return;
    int32_t index = ARRAY_INDEX_NONE;
    if (indexParts > 0 && !ReadIndex(args, 1, indexParts == 2, index)) return;
    Read(t, index, result);
}

void DoSet(bool global, CInstance* self, const RValue* args, int32_t indexParts) {
    Target t;
    if (!Resolve(global, self, args, t)) return;
    int32_t index = ARRAY_INDEX_NONE;
    if (indexParts > 0 && !ReadIndex(args, 1, indexParts == 2, index)) return;
    Write(t, index, &args[1 + indexParts]);
}

}  // namespace

void F_VariableGlobalExists(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    DoExists(true, nullptr, args, result);
}
void F_VariableGlobalGet(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    DoGet(true, nullptr, args, 0, result);
}
void F_VariableGlobalArrayGet(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    DoGet(true, nullptr, args, 1, result);
}
void F_VariableGlobalArray2Get(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    DoGet(true, nullptr, args, 2, result);
}
void F_VariableGlobalSet(RValue*, CInstance*, CInstance*, int32_t, RValue* args) { DoSet(true, nullptr, args, 0); }
void F_VariableGlobalArraySet(RValue*, CInstance*, CInstance*, int32_t, RValue* args) { DoSet(true, nullptr, args, 1); }
void F_VariableGlobalArray2Set(RValue*, CInstance*, CInstance*, int32_t, RValue* args) { DoSet(true, nullptr, args, 2); }

void F_VariableLocalExists(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args) {
    DoExists(false, self, args, result);
}
void F_VariableLocalGet(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args) {
    DoGet(false, self, args, 0, result);
}
void F_VariableLocalArrayGet(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args) {
    DoGet(false, self, args, 1, result);
}
void F_VariableLocalArray2Get(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args) {
    DoGet(false, self, args, 2, result);
}
void F_VariableLocalSet(RValue*, CInstance* self, CInstance*, int32_t, RValue* args) { DoSet(false, self, args, 0); }
void F_VariableLocalArraySet(RValue*, CInstance* self, CInstance*, int32_t, RValue* args) { DoSet(false, self, args, 1); }
void F_VariableLocalArray2Set(RValue*, CInstance* self, CInstance*, int32_t, RValue* args) { DoSet(false, self, args, 2); }
