// The step forms of built-ins (BuiltinStepForm) as the run loop's steps of them do them
// (FK_BUILTIN_FLAG_STEP, FK_BUILTIN_FIELD1_STEP, FK_BUILTIN_FIELD2_STEP, FK_BUILTIN_COMPARE_STEP):
// the form of the call that the step record names, with the arguments where its pre-decoded
// pushes would read them. Everything here is inline: each form's work is the run loop's own
// code, with no call between the step and the form but the store of the fields.
#pragma once

#include <cmath>
#include <cstdint>

#include "vm/Code_Function.h"
#include "vm/Profiler.h"
#include "vm/RValue.h"
#include "vm/VM_Context.h"
#include "vm/VM_Internal.h"
#include "vm/VM_Predecode.h"
#include "vm/VM_SelfBuiltin.h"
#include "vm/Variable_Access.h"

// In line in the run loop.
#define VM_BUILTIN_STEP_INLINE __attribute__((always_inline)) inline

// The form of the built-in that the step record rec calls, when the step may do it: the table
// still gives that built-in a form of the kind the pre-decoder chose (Function_Replace clears
// it). Null otherwise (the call then goes the general way).
VM_BUILTIN_STEP_INLINE const BuiltinStepForm* VM_BuiltinStepForm(const VMFastOp* rec, uint8_t kind) {
    if (__builtin_expect(rec->slot >= static_cast<uint32_t>(g_BuiltinFunctions.count), 0)) return nullptr;
    const BuiltinStepForm* const form = g_BuiltinFunctions.records[rec->slot].step;
    return __builtin_expect(form != nullptr && form->kind == kind, 1) ? form : nullptr;
}

// What a step of a form reads its arguments from: the running code's locals (lcount slots) and
// its records (the constants' values).
struct VMBuiltinStepSources {
    const RValue* locals;
    uint32_t lcount;
    const VMFastOp* fast;
};

// Argument k of the N-argument call of the step record rec (the value of push N - 1 - k: the last
// pushed is the first) where it lies, at *out: a constant's value, a local's slot, a global's
// slot, one of self's slots, or a plain field of self made a real at scratch. False where the
// slot or field is not there (a local past the frame's, a global past the global object's, a
// slot self lacks, a self that is no instance for a field).
template <uint32_t N>
VM_BUILTIN_STEP_INLINE bool VM_BuiltinStepArg(const VMContext* ctx, const VMFastOp* rec, uint32_t k,
                                              const VMBuiltinStepSources& sources, RValue* scratch,
                                              const RValue** out) {
    const uint32_t from = rec->args.from[N - 1 - k];
    const uint32_t base = from & VM_FROM_BASE;
    if (__builtin_expect(base == VM_FROM_CONSTANT, 1)) {
        *out = reinterpret_cast<const RValue*>(reinterpret_cast<const uint8_t*>(sources.fast) + (from & ~VM_FROM_BASE));
        return true;
    }
    if (base == VM_FROM_LOCAL) {
        if (rec->args.localsNeeded > sources.lcount) return false;
        *out = reinterpret_cast<const RValue*>(reinterpret_cast<const uint8_t*>(sources.locals) + from);
        return true;
    }
    if (base == VM_FROM_GLOBAL) {
        if (g_VMHooks.globalObject != Variable_HookGlobalObject || GlobalObject == nullptr ||
            rec->aux > static_cast<uint32_t>(GlobalObject->m_slotCount))
            return false;
        *out = reinterpret_cast<const RValue*>(reinterpret_cast<const uint8_t*>(GlobalObject->m_slots) +
                                               (from & ~VM_FROM_BASE));
        return true;
    }
    if ((from & VM_FROM_SELF_FIELD) == 0) {
        *out = VM_SelfSlot(ctx, (from & ~VM_FROM_BASE) / 16);
        return *out != nullptr;
    }
    double d;
    if (!VM_SelfFieldReal(ctx, from, &d)) return false;
    *scratch = RValue_MakeReal(d);
    *out = scratch;
    return true;
}

// BUILTIN_STEP_SET_FLAG: the flag set from the one argument; false, nothing done, for an argument
// the form does not take.
VM_BUILTIN_STEP_INLINE bool VM_BuiltinStepSetFlag(const VMContext* ctx, const VMFastOp* rec,
                                                  const BuiltinStepForm* form, const VMBuiltinStepSources& sources) {
    RValue scratch;
    const RValue* a0;
    bool on = false;
    if (!VM_BuiltinStepArg<1>(ctx, rec, 0, sources, &scratch, &a0) || !BuiltinStep_Flag(a0, &on)) return false;
    *form->flag = on ? 1 : 0;
    return true;
}

// The float field of self at offset, as a step form reads it.
VM_BUILTIN_STEP_INLINE float VM_BuiltinStepField(const CInstance* self, int32_t offset) {
    return VM_Load<float>(reinterpret_cast<const uint8_t*>(self) + offset);
}

// BUILTIN_STEP_FIELDS of Count fields: the form's fields of self take its arguments (added to
// them while the form's relative flag is set), through the form's store; false, nothing done,
// for a self that is no instance, an argument the form does not take, or a form of another count.
template <uint32_t Count>
VM_BUILTIN_STEP_INLINE bool VM_BuiltinStepFields(const VMContext* ctx, const VMFastOp* rec, const BuiltinStepForm* form,
                                                 const VMBuiltinStepSources& sources) {
    CInstance* const self = VM_SelfInstance(ctx);
    if (self == nullptr || form->count != Count) return false;
    RValue scratch[Count];
    const RValue* a0;
    float v0 = 0.0f, v1 = 0.0f;
    if (!VM_BuiltinStepArg<Count>(ctx, rec, 0, sources, &scratch[0], &a0) || !BuiltinStep_Float(a0, &v0)) return false;
    const bool relative = *form->relative != 0;
    if constexpr (Count == 1) {
        form->store1(self, v0 + (relative ? VM_BuiltinStepField(self, form->offset[0]) : 0.0f));
    } else {
        const RValue* a1;
        if (!VM_BuiltinStepArg<Count>(ctx, rec, 1, sources, &scratch[1], &a1) || !BuiltinStep_Float(a1, &v1))
            return false;
        form->store2(self, v0 + (relative ? VM_BuiltinStepField(self, form->offset[0]) : 0.0f),
                     v1 + (relative ? VM_BuiltinStepField(self, form->offset[1]) : 0.0f));
    }
    return true;
}

// BUILTIN_STEP_COMPARE: whether the comparison holds (1 or 0), or -1, nothing done, for
// arguments the form does not take.
VM_BUILTIN_STEP_INLINE int32_t VM_BuiltinStepCompare(const VMContext* ctx, const VMFastOp* rec,
                                                     const VMBuiltinStepSources& sources) {
    RValue scratch[3];
    const RValue *a0, *a1, *a2;
    int32_t op = 0;
    if (!VM_BuiltinStepArg<3>(ctx, rec, 0, sources, &scratch[0], &a0) ||
        !VM_BuiltinStepArg<3>(ctx, rec, 1, sources, &scratch[1], &a1) ||
        !VM_BuiltinStepArg<3>(ctx, rec, 2, sources, &scratch[2], &a2) || a0->kind != VALUE_REAL ||
        a1->kind != VALUE_REAL || std::isunordered(a0->val, a1->val) || !BuiltinStep_Operation(a2, &op))
        return -1;
    const int32_t d = a0->val < a1->val ? -1 : (a0->val > a1->val ? 1 : 0);
    return BuiltinStep_Holds(op, d) ? 1 : 0;
}

#undef VM_BUILTIN_STEP_INLINE
