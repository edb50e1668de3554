// push.v and pop.v.v of a whole built-in variable of self (x, y, ...) inside the run loop: the
// accessor is called straight, and only a failed or reported access leaves the loop's file for
// the general ending (which reports it as the general handlers would).
#pragma once

#include <cstdint>

#include "vm/QVObjectBase.h"
#include "vm/RValue.h"
#include "vm/VM_Context.h"
#include "vm/VM_Exception.h"
#include "vm/VM_Internal.h"
#include "vm/VM_Variables.h"
#include "vm/Variable_BuiltIn.h"
#include "vm/Variable_State.h"

// The record of a built-in variable of self read or written whole, when self is an instance
// and the variable is no argument. Null otherwise.
inline const BuiltinVariable* VM_SelfBuiltin(const VMContext* ctx, int32_t id) {
    const QVObjectBase* self = QVObjectBase_OfInstance(ctx->self);
    if (self == nullptr || self->m_objectType != QVObjectBase::TYPE_INSTANCE) return nullptr;
    if (g_VMArgumentTableCount != g_BuiltinVariables.count) VM_BuildArgumentTable();
    if (static_cast<uint32_t>(id) < static_cast<uint32_t>(VARIABLE_ID_BUILTIN_LIMIT) && g_VMArgumentOf[id] >= 0) return nullptr;
    return BuiltinVariable_Get(id);
}

// The value of a plain field of an instance (what its getter reads).
inline double VM_FieldValue(const CInstance* self, const BuiltinVariableField* field) {
    const uint8_t* at = reinterpret_cast<const uint8_t*>(self) + field->offset;
    return field->kind == FIELD_FLOAT ? static_cast<double>(VM_Load<float>(at)) : static_cast<double>(VM_Load<int32_t>(at));
}

// The record of built-in variable id of self when self is an instance and the variable is a
// plain field of it, which its getter reads and nothing else; null otherwise. id lies below the
// table's capacity (the pre-decoder takes only ids of the table's records for these steps); a
// record at or past the table's count is cleared, so it names no field. (No argument is a plain
// field, and a record with a field always has its getter, and its setter when it has a store.)
__attribute__((always_inline)) inline const BuiltinVariable* VM_SelfFieldRecord(const VMContext* ctx, uint32_t id) {
    const QVObjectBase* self = QVObjectBase_OfInstance(ctx->self);
    if (self == nullptr || self->m_objectType != QVObjectBase::TYPE_INSTANCE) return nullptr;
    const BuiltinVariable* v = &g_BuiltinVariables.records[id];
    return v->field.kind != FIELD_NONE ? v : nullptr;
}

// The field of built-in variable id of self read in place (VM_SelfFieldRecord), or null.
__attribute__((always_inline)) inline const BuiltinVariableField* VM_SelfReadField(const VMContext* ctx, uint32_t id) {
    const BuiltinVariable* v = VM_SelfFieldRecord(ctx, id);
    return v != nullptr ? &v->field : nullptr;
}

// The record of built-in variable id of self that is a plain field taking a real through its
// store, as its setter stores it; null otherwise (read-only fields included).
__attribute__((always_inline)) inline const BuiltinVariable* VM_SelfStoreField(const VMContext* ctx, uint32_t id) {
    const BuiltinVariable* v = VM_SelfFieldRecord(ctx, id);
    return v != nullptr && v->field.storeReal != nullptr ? v : nullptr;
}

// The field record of built-in variable id of self, when self is an instance and the variable a
// plain field that is read in place and takes a real through its store; null otherwise.
__attribute__((always_inline)) inline const BuiltinVariableField* VM_SelfField(const VMContext* ctx, uint32_t id) {
    const BuiltinVariable* v = VM_SelfStoreField(ctx, id);
    return v != nullptr ? &v->field : nullptr;
}

// False, having done nothing, when the general handler must take the access; else *sp is the
// new stack pointer (null when an error stopped the run).
inline bool VM_PushSelfBuiltin(int32_t id, uint8_t** sp, VMContext* ctx) {
    const BuiltinVariable* v = VM_SelfBuiltin(ctx, id);
    if (v == nullptr || v->getter == nullptr) return false;
    RValue out;
    out.v64 = 0;
    out.flags = 0;
    out.kind = VALUE_UNSET;
    MissingInstanceFlag = 0;
    ArrayIndexError.failed = 0;
    // A plain field is read in place (what its getter does).
    if (v->field.kind != FIELD_NONE) {
        *sp -= 16;
        VM_Store(*sp, RValue_MakeReal(VM_FieldValue(ctx->self, &v->field)));
        return true;
    }
    const bool ok = v->getter(ctx->self, ARRAY_INDEX_NONE, &out);
    if (ok && RValue_Kind(&out) != VALUE_UNSET && !ctx->stopped && !g_VMException.pending) {
        *sp -= 16;
        VM_Store(*sp, out);
        return true;
    }
    *sp = VM_EndSelfBuiltinPush(id, ok, out, *sp, ctx);
    return true;
}

inline bool VM_PopSelfBuiltin(int32_t id, uint8_t** sp, VMContext* ctx) {
    const BuiltinVariable* v = VM_SelfBuiltin(ctx, id);
    if (v == nullptr || v->setter == nullptr) return false;
    uint8_t* at = *sp;
    if (at + 16 > ctx->stackStart) return false;
    RValue value = VM_Load<RValue>(at);
    // A store of nothing (the object runtime's error) goes the general way.
    if (RValue_Kind(&value) == VALUE_UNSET) return false;
    ArrayIndexError.failed = 0;
    // A real stored into a plain field: what the setter does once it has the real.
    if (v->field.storeReal != nullptr && RValue_Kind(&value) == VALUE_REAL) {
        v->field.storeReal(ctx->self, value.val);
        *sp = at + 16;
        return true;
    }
    const bool ok = v->setter(ctx->self, ARRAY_INDEX_NONE, &value);
    RValue_Release(&value);
    if (ok && !ArrayIndexError.failed && !g_VMException.pending) {
        *sp = at + 16;
        return true;
    }
    *sp = VM_EndSelfBuiltinPop(id, ok, at + 16, ctx);
    return true;
}
