// The step forms of built-ins, done in the step of a pre-decoded call.
#include "vm/VM_BuiltinStep.h"

#include <cmath>

#include "vm/Code_Function.h"
#include "vm/Profiler.h"
#include "vm/VM_Context.h"
#include "vm/VM_Internal.h"
#include "vm/VM_Predecode.h"
#include "vm/VM_SelfBuiltin.h"
#include "vm/Variable_Access.h"

namespace {

// The value at source from (VM_ArgumentFrom) where it lies: a local's slot (from lbase), a
// constant's value (from fbase, the records), a global's slot (from gbase), one of self's slots,
// or a plain field of self made a real at scratch. Null where self has no such slot or field.
__attribute__((always_inline)) inline const RValue* Source(const VMContext* ctx, uint32_t from, const uint8_t* lbase,
                                                           const uint8_t* fbase, const uint8_t* gbase,
                                                           RValue* scratch) {
    switch (from & VM_FROM_BASE) {
        case VM_FROM_LOCAL: return reinterpret_cast<const RValue*>(lbase + from);
        case VM_FROM_CONSTANT: return reinterpret_cast<const RValue*>(fbase + (from & ~VM_FROM_BASE));
        case VM_FROM_GLOBAL: return reinterpret_cast<const RValue*>(gbase + (from & ~VM_FROM_BASE));
        default: break;
    }
    if ((from & VM_FROM_SELF_FIELD) == 0) return VM_SelfSlot(ctx, (from & ~VM_FROM_BASE) / 16);
    double d;
    if (!VM_SelfFieldReal(ctx, from, &d)) return nullptr;
    *scratch = RValue_MakeReal(d);
    return scratch;
}

// The float field of self at offset, as a step form reads it.
__attribute__((always_inline)) inline float Field(const CInstance* self, int32_t offset) {
    return VM_Load<float>(reinterpret_cast<const uint8_t*>(self) + offset);
}

}  // namespace

int32_t VM_RunBuiltinStep(const VMContext* ctx, const VMFastOp* rec, const RValue* lslots, uint32_t lcount,
                          const VMFastOp* fast) {
    if (__builtin_expect(rec->slot >= static_cast<uint32_t>(g_BuiltinFunctions.count) || g_ProfilerRecording ||
                             rec->args.localsNeeded > lcount,
                         0))
        return -1;
    const BuiltinStepForm* const form = g_BuiltinFunctions.records[rec->slot].step;
    if (form == nullptr) return -1;
    const uint8_t* globals = nullptr;
    if (__builtin_expect(rec->aux != 0, 0)) {
        if (g_VMHooks.globalObject != Variable_HookGlobalObject || GlobalObject == nullptr ||
            rec->aux > static_cast<uint32_t>(GlobalObject->m_slotCount))
            return -1;
        globals = reinterpret_cast<const uint8_t*>(GlobalObject->m_slots);
    }
    const uint8_t* const locals = reinterpret_cast<const uint8_t*>(lslots);
    const uint8_t* const constants = reinterpret_cast<const uint8_t*>(fast);
    const uint32_t n = rec->pushes.count;
    // Argument k of the call is the value of push n - 1 - k (the last pushed is the first).
    RValue scratch[3];
    auto arg = [&](uint32_t k) {
        return Source(ctx, rec->args.from[n - 1 - k], locals, constants, globals, &scratch[k]);
    };
    switch (form->kind) {
        case BUILTIN_STEP_SET_FLAG: {
            const RValue* a0 = arg(0);
            bool on = false;
            if (a0 == nullptr || !BuiltinStep_Flag(a0, &on)) return -1;
            *form->flag = on ? 1 : 0;
            return 0;
        }
        case BUILTIN_STEP_FIELDS: {
            CInstance* const self = VM_SelfInstance(ctx);
            if (self == nullptr) return -1;
            const RValue* a0 = arg(0);
            float v0 = 0.0f, v1 = 0.0f;
            if (a0 == nullptr || !BuiltinStep_Float(a0, &v0)) return -1;
            const bool relative = *form->relative != 0;
            if (form->count == 1) {
                form->store1(self, v0 + (relative ? Field(self, form->offset[0]) : 0.0f));
                return 0;
            }
            const RValue* a1 = arg(1);
            if (a1 == nullptr || !BuiltinStep_Float(a1, &v1)) return -1;
            form->store2(self, v0 + (relative ? Field(self, form->offset[0]) : 0.0f),
                         v1 + (relative ? Field(self, form->offset[1]) : 0.0f));
            return 0;
        }
        case BUILTIN_STEP_COMPARE: {
            const RValue* a0 = arg(0);
            const RValue* a1 = arg(1);
            const RValue* a2 = arg(2);
            int32_t op = 0;
            if (a0 == nullptr || a1 == nullptr || a2 == nullptr || a0->kind != VALUE_REAL || a1->kind != VALUE_REAL ||
                std::isnan(a0->val) || std::isnan(a1->val) || !BuiltinStep_Operation(a2, &op))
                return -1;
            const int32_t d = a0->val < a1->val ? -1 : (a0->val > a1->val ? 1 : 0);
            return BuiltinStep_Holds(op, d) ? 1 : 0;
        }
        default: return -1;
    }
}
