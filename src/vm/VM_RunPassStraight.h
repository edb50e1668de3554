// Straight codes of a run pass: words that only add, subtract or multiply variables of self by
// constants and store them back (x += 1; hp -= 2; ...) and then end. Such a run, on a self that
// holds every variable as the run loop's fused steps read it, is those stores and nothing else:
// the pass makes them without entering the loop.
#pragma once

#include <cstring>

#include "vm/Code_Error.h"
#include "vm/QVObjectBase.h"
#include "vm/RValue.h"
#include "vm/VM_Context.h"
#include "vm/VM_Internal.h"
#include "vm/VM_Predecode.h"
#include "vm/VM_RunPass.h"
#include "vm/VM_SelfBuiltin.h"

// Fills pass->straight from the pre-decoded records of code (made for the plain loop, whose
// code addresses labels holds); leaves straightCount 0 when the code is not straight.
void VM_FindStraightSteps(VMRunPass* pass, CCode* code, const VMFastLabels& labels);

namespace vm_straight {
inline double Apply(uint32_t op, double a, double k) { return op == 0 ? a + k : op == 1 ? a - k : a * k; }
}  // namespace vm_straight

// Runs the straight steps of the pass on instance as the run loop's fused steps would. False,
// having changed nothing, when some step would leave its fused form there (self not an
// instance, a variable not set or not a real, the built-in variables changed): the run then
// goes through the loop.
inline bool VM_RunStraight(const VMRunPass* pass, CInstance* instance) {
    QVObjectBase* self = QVObjectBase_OfInstance(instance);
    if (self == nullptr) return false;
    if (pass->straightFields && (self->m_objectType != QVObjectBase::TYPE_INSTANCE ||
                                 g_BuiltinVariables.count != pass->straightBuiltins))
        return false;
    const int32_t n = pass->straightCount;
    // A step changes neither the slots of self nor the kind of what they hold: what the first
    // step finds holds for the last.
    for (int32_t s = 0; s < n; ++s) {
        const VMStraightStep& step = pass->straight[s];
        if (step.field == nullptr &&
            (step.slot >= static_cast<uint32_t>(self->m_slotCount) ||
             VM_SlotKind(reinterpret_cast<const uint8_t*>(&self->m_slots[step.slot])) != VALUE_REAL))
            return false;
    }
    Error_CodeFailed = false;
    ++g_VMRunCount;
    for (int32_t s = 0; s < n; ++s) {
        const VMStraightStep& step = pass->straight[s];
        if (step.field != nullptr) {
            MissingInstanceFlag = 0;
            ArrayIndexError.failed = 0;
            step.field->storeReal(instance, vm_straight::Apply(step.op, VM_FieldValue(instance, step.field), step.k));
        } else {
            RValue* v = &self->m_slots[step.slot];
            const double d = vm_straight::Apply(step.op, v->val, step.k);
            const uint64_t tail = 0;  // flags 0, kind VALUE_REAL
            std::memcpy(v, &d, 8);
            std::memcpy(reinterpret_cast<uint8_t*>(v) + 8, &tail, 8);
        }
    }
    return true;
}
