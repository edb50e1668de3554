#include "vm/VM_RunPassStraight.h"

#include "foundation/MemoryManager.h"
#include "vm/Code_Entry.h"
#include "vm/VM_Bytecode.h"

void VM_FindStraightSteps(VMRunPass* pass, CCode* code, const VMFastLabels& labels) {
    pass->straightCount = 0;
    pass->straightFields = false;
    VMBuffer* buffer = code->code;
    if (pass->localsCount > 0 || buffer == nullptr || buffer->words == nullptr) return;
    VMFastOp* owned = nullptr;
    const VMFastOp* fast = VM_FastOpsFor(buffer, buffer->words, buffer->size, labels, &owned);
    // Records of words that are not the buffer's own last only for one run: no straight steps.
    if (fast == nullptr || owned != nullptr) {
        if (owned != nullptr) MEM_FREE(owned);
        return;
    }
    const uint32_t size = static_cast<uint32_t>(buffer->size);
    uint32_t pc = static_cast<uint32_t>(code->startOffset);
    int32_t count = 0;
    while (pc < size) {
        const VMFastOp& rec = fast[pc >> 2];
        // The six fused steps on variables of self, in their order: add, sub, mul, then the same
        // on fields.
        constexpr uint32_t kFirst = FK_SELF_ADD_ST, kLast = FK_SELF_FIELD_MUL_ST;
        static_assert(kLast - kFirst == 5, "the fused steps on self are six in a row");
        int32_t kind = -1;
        for (uint32_t k = kFirst; k <= kLast; ++k)
            if (rec.label == labels.fused[k]) kind = static_cast<int32_t>(k - kFirst);
        if (kind < 0) {
            // The end: exit without an operand (as the loop's own exit step takes it).
            const uint32_t key = VM_DispatchKey(rec.word);
            const bool exits = (key == VM_DispatchKeyOf(VMOP_EXIT, VT_INT, 0) || key == VM_DispatchKeyOf(VMOP_EXIT, VT_ERROR, 0)) &&
                               !VM_HasOperand(rec.word) && rec.label == labels.table[key];
            if (!exits) return;
            break;
        }
        if (count == VM_STRAIGHT_STEPS_MAX || rec.next <= pc) return;
        VMStraightStep& step = pass->straight[count++];
        step.k = rec.k;
        step.slot = rec.slot;
        step.op = static_cast<uint32_t>(kind % 3);
        step.field = nullptr;
        if (kind >= 3) {
            // What the loop's step finds for the id but self: the argument table as it looks
            // it up, and the variable's field record. A field the loop's step would not take
            // makes the code not straight.
            if (g_VMArgumentTableCount != g_BuiltinVariables.count) VM_BuildArgumentTable();
            if (rec.slot < static_cast<uint32_t>(VARIABLE_ID_BUILTIN_LIMIT) && g_VMArgumentOf[rec.slot] >= 0) return;
            const BuiltinVariable* v = BuiltinVariable_Get(static_cast<int32_t>(rec.slot));
            if (v == nullptr || v->getter == nullptr || v->setter == nullptr || v->field.kind == FIELD_NONE ||
                v->field.storeReal == nullptr)
                return;
            step.field = &v->field;
            pass->straightFields = true;
        }
        pc = rec.next;
    }
    pass->straightBuiltins = g_BuiltinVariables.count;
    pass->straightCount = count;
}
