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
#include "vm/VM_Predecode.h"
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

// Self when it is an instance (the object runtime may run code with one of its own objects as
// self), else null.
__attribute__((always_inline)) inline CInstance* VM_SelfInstance(const VMContext* ctx) {
    CInstance* self = ctx->self;
    const QVObjectBase* o = QVObjectBase_OfInstance(self);
    return o != nullptr && o->m_objectType == QVObjectBase::TYPE_INSTANCE ? self : nullptr;
}

// The number of the plain field of self at a pushes' source from (VM_FROM_SELF_FIELD, with
// VM_FROM_SELF_INT for an int32 field), as a real at *out: false, nothing written, when self is
// no instance.
__attribute__((always_inline)) inline bool VM_SelfFieldReal(const VMContext* ctx, uint32_t from, double* out) {
    const CInstance* self = VM_SelfInstance(ctx);
    if (self == nullptr) return false;
    const uint8_t* at =
        reinterpret_cast<const uint8_t*>(self) + ((from & ~(VM_FROM_SELF_FIELD | VM_FROM_SELF_INT)) >> 2);
    *out =
        (from & VM_FROM_SELF_INT) ? static_cast<double>(VM_Load<int32_t>(at)) : static_cast<double>(VM_Load<float>(at));
    return true;
}

// Slot slot of self's own variables, when self has it (any script-visible object), else null.
__attribute__((always_inline)) inline RValue* VM_SelfSlot(const VMContext* ctx, uint32_t slot) {
    QVObjectBase* o = QVObjectBase_OfInstance(ctx->self);
    return o != nullptr && slot < static_cast<uint32_t>(o->m_slotCount) ? &o->m_slots[slot] : nullptr;
}

// The value of the field that a pre-decoded step on a built-in variable of self names
// (VMF_SELF_FIELD: its offset and kind in the record), as its getter reads it. (Most such
// variables are floats: the position, the motion, the image.)
__attribute__((always_inline)) inline double VM_StepFieldValue(const CInstance* self, const VMFastOp* rec) {
    const uint8_t* at = reinterpret_cast<const uint8_t*>(self) + rec->field.offset;
    if (__builtin_expect((rec->flags & VMF_SELF_INT) != 0, 0)) return static_cast<double>(VM_Load<int32_t>(at));
    return static_cast<double>(VM_Load<float>(at));
}

// A value at p that a store moves into slot target as it stands: neither holds an array or a
// pointer (whose stores copy or own), and the value is set.
__attribute__((always_inline)) inline bool VM_SlotTakesMove(const RValue* target, const uint8_t* p) {
    const uint32_t newKind = VM_SlotKind(p) & VALUE_KIND_MASK;
    const uint32_t oldKind = target->kind & VALUE_KIND_MASK;
    return newKind != VALUE_ARRAY && newKind != VALUE_PTR && newKind != VALUE_UNSET && oldKind != VALUE_ARRAY &&
           oldKind != VALUE_PTR;
}

// False, having done nothing, when the general handler must take the access; else *sp is the
// new stack pointer (null when an error stopped the run).
inline bool VM_PushSelfBuiltin(int32_t id, uint8_t** sp, VMContext* ctx) {
    const BuiltinVariable* v = VM_SelfBuiltin(ctx, id);
    if (v == nullptr || v->getter == nullptr) return false;
    // A plain field is read in place (what its getter does).
    if (v->field.kind != FIELD_NONE) {
        *sp -= 16;
        VM_Store(*sp, RValue_MakeReal(VM_FieldValue(ctx->self, &v->field)));
        return true;
    }
    RValue out;
    out.v64 = 0;
    out.flags = 0;
    out.kind = VALUE_UNSET;
    MissingInstanceFlag = 0;
    ArrayIndexError.failed = 0;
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
    // A real stored into a plain field: what the setter does once it has the real.
    if (v->field.storeReal != nullptr && RValue_Kind(&value) == VALUE_REAL) {
        v->field.storeReal(ctx->self, value.val);
        *sp = at + 16;
        return true;
    }
    ArrayIndexError.failed = 0;
    const bool ok = v->setter(ctx->self, ARRAY_INDEX_NONE, &value);
    RValue_Release(&value);
    if (ok && !ArrayIndexError.failed && !g_VMException.pending) {
        *sp = at + 16;
        return true;
    }
    *sp = VM_EndSelfBuiltinPop(id, ok, at + 16, ctx);
    return true;
}
