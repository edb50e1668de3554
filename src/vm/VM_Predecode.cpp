// Making the pre-decoded records of an entry's words. Every word gets a record as if it started
// an instruction (the loop only ever dispatches at instruction starts, and a record for an
// operand word is never used); a fused record is made only where the words of the whole
// sequence lie inside the entry, and it runs exactly what the words one by one would.
#include "vm/VM_Predecode.h"

#include "foundation/MemoryManager.h"
#include "vm/Code_Entry.h"
#include "vm/Code_Function.h"
#include "vm/VM_ArithReal.h"
#include "vm/VM_Bytecode.h"
#include "vm/VM_Context.h"
#include "vm/VM_Variables.h"
#include "vm/Variable_BuiltIn.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>

namespace {

// The number of the argument that built-in variable id reads (argument0 ... argument15), or -1.
int32_t ArgumentNumber(uint32_t id) {
    if (g_VMArgumentTableCount != g_BuiltinVariables.count) VM_BuildArgumentTable();
    return id < static_cast<uint32_t>(VARIABLE_ID_BUILTIN_LIMIT) ? g_VMArgumentOf[id] : -1;
}

// A number constant push at byte offset pc: its length in bytes, type (int or real) and value.
bool ConstantAt(const uint32_t* words, uint32_t pc, uint32_t size, uint32_t* length, uint32_t* type, double* value) {
    int32_t intValue = 0;
    return pc < size &&
           VM_NumberConstant(reinterpret_cast<const uint8_t*>(words) + pc, size - pc, length, type, value, &intValue);
}

// The operation at byte offset pc that combines a real value beneath with a number constant of
// type ktype (VM_FusesWithConstant).
bool ConstantOperationAt(const uint32_t* words, uint32_t pc, uint32_t size, uint32_t ktype, uint32_t* op,
                         uint32_t* mode) {
    return pc + 4 <= size && VM_FusesWithConstant(words[pc / 4], ktype, op, mode);
}

// A number constant at byte offset pc made a value by its conv (push.i, push.i.e or push.d, then
// conv.i.v or conv.d.v: a real) and a value operation that VM_FusesWithValue takes after them
// (i < n as compiled with the bound made a value): the length of the push and the conv, the
// constant, and the operation with its mode. The operation of a real value beneath with that real
// computes what the same operation with the constant as a typed operand does.
bool ConvertedConstantOperationAt(const uint32_t* words, uint32_t pc, uint32_t size, uint32_t* length, double* k,
                                  uint32_t* op, uint32_t* mode) {
    uint32_t klength, ktype;
    if (!ConstantAt(words, pc, size, &klength, &ktype, k)) return false;
    const uint32_t at = pc + klength;
    const uint32_t conv =
        ktype == VT_INT ? VM_Word(OP_CONV, VT_INT, VT_VARIABLE, 0) : VM_Word(OP_CONV, VT_DOUBLE, VT_VARIABLE, 0);
    if (at + 8 > size || words[at / 4] != conv || !VM_FusesWithValue(words[at / 4 + 1], op, mode)) return false;
    *length = klength + 4;
    return true;
}

// A read of a whole local or global in either form a compiler writes: push.l.v (push.g.v), or
// push.v with the instance type local (global) held in the word. Both read the same slot the
// same way while it holds a value; only their messages about an unset or missing variable
// differ, and every step that reads one leaves those cases to the word's own handler.
bool IsLocalRead(uint32_t w, uint32_t operand) {
    return VM_OpcodeAndTypes(w) == VM_OpcodeAndTypes(VM_Word(OP_PUSHLOC, VT_VARIABLE, 0, 0)) ||
           (w == VM_Word(OP_PUSH, VT_VARIABLE, 0, INST_LOCAL) && VM_VarIsPlain(operand));
}
bool IsGlobalRead(uint32_t w, uint32_t operand) {
    return VM_OpcodeAndTypes(w) == VM_OpcodeAndTypes(VM_Word(OP_PUSHGLB, VT_VARIABLE, 0, 0)) ||
           (w == VM_Word(OP_PUSH, VT_VARIABLE, 0, INST_GLOBAL) && VM_VarIsPlain(operand));
}

// A read of a local at byte offset pc, with its operand inside the entry.
bool LocalReadAt(const uint32_t* words, uint32_t pc, uint32_t size) {
    return pc + 8 <= size && IsLocalRead(words[pc / 4], words[pc / 4 + 1]);
}

// The label a word runs by when nothing fuses it: its dispatch table's, but for the push.v of a
// whole local or global, which runs as push.l.v or push.g.v does.
const void* PlainLabel(const uint32_t* words, uint32_t pc, uint32_t size, const VMFastLabels& labels) {
    const uint32_t w = words[pc / 4];
    if (VM_OpcodeAndTypes(w) == VM_OpcodeAndTypes(VM_Word(OP_PUSH, VT_VARIABLE, 0, 0)) && pc + 8 <= size) {
        if (IsLocalRead(w, words[pc / 4 + 1])) return labels.table[VM_DispatchKeyOf(VMOP_PUSHLOC, VT_VARIABLE, 0)];
        if (IsGlobalRead(w, words[pc / 4 + 1])) return labels.table[VM_DispatchKeyOf(VMOP_PUSHGLB, VT_VARIABLE, 0)];
    }
    return labels.table[VM_DispatchKey(w)];
}

// A store into a local without index (pop.v.v local) at byte offset pc: its slot.
bool StoreAt(const uint32_t* words, uint32_t pc, uint32_t size, uint32_t* slot) {
    return pc + 8 <= size && VM_LocalStoreSlot(words[pc / 4], words[pc / 4 + 1], slot);
}

// A b at byte offset pc: the flag and its target go into op.
void JumpAt(const uint32_t* words, uint32_t pc, uint32_t size, VMFastOp* op) {
    if (pc + 4 > size || VM_OpcodeByte(words[pc / 4]) != OP_B) return;
    op->flags |= VMF_JUMP;
    op->aux = VM_BranchTarget(pc, words[pc / 4]);
}

// A call of a script by id (not script_execute) at byte offset pc, with its operand inside the
// words: its argument count.
bool ScriptCallAt(const uint32_t* words, uint32_t pc, uint32_t size, uint32_t* argc) {
    if (pc + 8 > size) return false;
    const uint32_t w = words[pc / 4];
    const auto id = static_cast<int32_t>(words[pc / 4 + 1]);
    if (!VM_IsCallById(w) || VM_Immediate(w) < 0 || id < FUNCTION_ID_SCRIPT_BASE || id >= FUNCTION_ID_SCRIPT_EXECUTE)
        return false;
    *argc = static_cast<uint32_t>(VM_Immediate(w));
    return true;
}

// A variable of self that the FK_SELF_ steps read (and, with store, write) in place, by its
// operand, into op: an instance variable (its slot), or a built-in variable that is a plain field
// of the instance (its id in slot, VMF_SELF_FIELD, and the field itself: its offset, its kind and
// its store of a real, which a store needs). The table of built-in variables is filled once at
// start-up, before any code is linked, so the field found here is the variable's for good. The
// other built-in variables run as words.
bool SelfVariable(VMFastOp* op, uint32_t operand, bool store) {
    const uint32_t id = VM_VarId(operand);
    if (!VM_IsBuiltinVariableId(id)) {
        op->slot = VM_VarSlot(operand);
        return true;
    }
    const BuiltinVariable* v = BuiltinVariable_Get(static_cast<int32_t>(id));
    if (v == nullptr || v->getter == nullptr || v->field.kind == FIELD_NONE) return false;
    if (store && (v->setter == nullptr || v->field.storeReal == nullptr)) return false;
    op->slot = id;
    op->flags |= VMF_SELF_FIELD | (v->field.kind == FIELD_INT ? VMF_SELF_INT : 0u);
    op->field.offset = v->field.offset;
    op->field.storeReal = v->field.storeReal;
    return true;
}

// The second variable of self of a FK_SELF_VV_ step, by its operand: an instance variable (its
// slot) or a built-in variable that is a plain field (its offset, and VMF_SELF_B_FIELD with
// VMF_SELF_B_INT for an int32 one). False for the other built-in variables.
bool SelfSource(VMFastOp* op, uint32_t operand) {
    const uint32_t id = VM_VarId(operand);
    if (!VM_IsBuiltinVariableId(id)) {
        op->selfPair.source = VM_VarSlot(operand);
        return true;
    }
    const BuiltinVariable* v = BuiltinVariable_Get(static_cast<int32_t>(id));
    if (v == nullptr || v->getter == nullptr || v->field.kind == FIELD_NONE || v->field.offset < 0) return false;
    op->selfPair.source = static_cast<uint32_t>(v->field.offset);
    op->flags |= VMF_SELF_B_FIELD | (v->field.kind == FIELD_INT ? VMF_SELF_B_INT : 0u);
    return true;
}

// self.a = self.a + self.b (or -) at byte offset pc (push.v self.a, push.v self.b, add.v.v or
// sub.v.v, pop.v.v self.a), a an instance variable or a float field, b any variable that
// SelfSource takes: one FK_SELF_VV_ step. False, op untouched, for any other words.
bool FuseSelfPair(VMFastOp* op, const uint32_t* words, uint32_t pc, uint32_t size, const VMFastLabels& labels) {
    if (pc + 28 > size) return false;
    const uint32_t* at = words + pc / 4;
    const uint32_t push = VM_Word(OP_PUSH, VT_VARIABLE, 0, INST_SELF);
    uint32_t vop, vmode;
    if (at[2] != push || !VM_VarIsPlain(at[1]) || !VM_VarIsPlain(at[3]) || !VM_FusesWithValue(at[4], &vop, &vmode) ||
        (vop != VMOP_ADD && vop != VMOP_SUB) || vmode != 0 || at[5] != VM_Word(OP_POP, VT_VARIABLE, VT_VARIABLE, INST_SELF) ||
        at[6] != at[1])
        return false;
    VMFastOp pair = *op;
    if (!SelfVariable(&pair, at[1], true) || (pair.flags & VMF_SELF_INT) || !SelfSource(&pair, at[3])) return false;
    pair.next = pc + 28;
    pair.label = labels.fused[vop == VMOP_ADD ? FK_SELF_VV_ADD_ST : FK_SELF_VV_SUB_ST];
    *op = pair;
    return true;
}

// A read of a variable of self (push.v self.v, whole, at byte offset pc, its operand inside the
// words) that SelfVariable takes: alone, or with a number constant and the operation that
// combines them, a bt or bf after a comparison joining the step. False when the read stays a word.
bool FuseSelfRead(VMFastOp* op, const uint32_t* words, uint32_t pc, uint32_t size, const VMFastLabels& labels) {
    if (!SelfVariable(op, words[pc / 4 + 1], false)) return false;
    uint32_t kind = FK_SELF_READ;
    op->next = pc + 8;
    uint32_t length, ktype, fop, mode;
    double k;
    const uint32_t at = pc + 8;
    if (ConstantAt(words, at, size, &length, &ktype, &k) &&
        ConstantOperationAt(words, at + length, size, ktype, &fop, &mode)) {
        const uint32_t opAt = at + length;
        op->k = k;
        op->next = opAt + 4;
        if (fop == VMOP_SET) {
            kind = FK_SELF_K_SET;
            op->mode = mode;
            const uint32_t b = op->next;
            const uint32_t n = b + 4 <= size ? words[b / 4] : 0u;
            if (b + 4 <= size && (VM_OpcodeByte(n) == OP_BT || VM_OpcodeByte(n) == OP_BF)) {
                const bool bf = VM_OpcodeByte(n) == OP_BF;
                kind = bf ? FK_SELF_K_SET_BF : FK_SELF_K_SET_BT;
                op->target = VM_BranchTarget(b, n);
                op->next = b + 4;
                if (op->target > b && op->target < size && op->next < size) op->flags |= VMF_FORWARD;
                // The step of this comparison kind, which runs no switch over the kinds.
                if (mode >= CMP_LT && mode <= CMP_GT && labels.selfBranch[bf][mode] != nullptr) {
                    op->label = labels.selfBranch[bf][mode];
                    return true;
                }
            }
        } else {
            kind = FK_SELF_K_OP;
            op->mode = VM_RealOpOf(fop, words[opAt / 4]);
        }
    }
    op->label = labels.fused[kind];
    return true;
}

// A number constant at byte offset pc stored whole into a variable of self that SelfVariable
// takes: the push, a conv of its type to a value and a pop.v.v, or the push and a pop that takes
// its type itself (pop.v.i, pop.i.d). Every form stores the real the constant stands for.
void FuseSelfConstantStore(VMFastOp* op, const uint32_t* words, uint32_t pc, uint32_t size, const VMFastLabels& labels) {
    uint32_t length, ktype;
    double k;
    if (!ConstantAt(words, pc, size, &length, &ktype, &k)) return;
    uint32_t at = pc + length;
    if (at + 4 > size) return;
    bool stores = false;
    if (words[at / 4] == VM_Word(OP_CONV, ktype, VT_VARIABLE, 0)) {
        at += 4;
        stores = at + 4 <= size && words[at / 4] == VM_Word(OP_POP, VT_VARIABLE, VT_VARIABLE, INST_SELF);
    } else {
        stores = words[at / 4] == VM_Word(OP_POP, VT_VARIABLE, ktype, INST_SELF) ||
                 words[at / 4] == VM_Word(OP_POP, VT_INT, ktype, INST_SELF);
    }
    if (!stores || at + 8 > size || !VM_VarIsPlain(words[at / 4 + 1]) || !SelfVariable(op, words[at / 4 + 1], true))
        return;
    op->k = k;
    op->next = at + 8;
    op->label = labels.fused[FK_SELF_STORE_K];
}

// A constant added to or taken from a variable of self and stored back (op, a FK_SELF_ADD_ST or
// FK_SELF_SUB_ST record, or the FIELD one on a float field), with straight after it a comparison
// of the same variable with a constant and a bt or bf forward inside the words (hp -= 1;
// if (hp <= 0) ...): one step, which reads the stored value back as the comparison's read would.
// Its record keeps the store's (slot, flags, field, k); aux holds the offset of the comparison's
// record (VM_FastOpOffset), whose k the step compares with; target is where it goes on when the
// comparison holds, next where it goes on when not. A forward branch cannot make a loop, so the
// step leaves out the branch's look at the messages.
void FuseSelfStepBranch(VMFastOp* op, const VMFastOp* ops, uint32_t size, const VMFastLabels& labels) {
    const bool field = op->label == labels.fused[FK_SELF_FIELD_ADD_ST] || op->label == labels.fused[FK_SELF_FIELD_SUB_ST];
    const bool slot = op->label == labels.fused[FK_SELF_ADD_ST] || op->label == labels.fused[FK_SELF_SUB_ST];
    const bool pair = op->label == labels.fused[FK_SELF_VV_ADD_ST] || op->label == labels.fused[FK_SELF_VV_SUB_ST];
    if ((!field && !slot && !pair) || (op->flags & VMF_SELF_INT) || op->next + 4 > size) return;
    const bool sub = op->label == labels.fused[FK_SELF_FIELD_SUB_ST] || op->label == labels.fused[FK_SELF_SUB_ST];
    const VMFastOp& test = ops[op->next / 4];
    const uint32_t mode = test.mode;
    if (mode < CMP_LT || mode > CMP_GT || test.slot != op->slot ||
        (test.flags & VMF_SELF_FIELD) != (op->flags & VMF_SELF_FIELD))
        return;
    bool bf;
    if (test.label == labels.fused[FK_SELF_K_SET_BT] || test.label == labels.selfBranch[0][mode]) bf = false;
    else if (test.label == labels.fused[FK_SELF_K_SET_BF] || test.label == labels.selfBranch[1][mode]) bf = true;
    else return;
    // Forward, and both ways on inside the words (what the comparison's own record noted).
    if (!(test.flags & VMF_FORWARD)) return;
    if (pair) {
        op->flags |= VMF_THEN_BRANCH;
        op->aux = VM_FastOpOffset(op->next);
        op->mode = mode;
        op->selfPair.whenHolds = bf ? test.next : test.target;
        op->next = bf ? test.target : test.next;
        return;
    }
    const void* label = labels.selfStepBranch[field ? 1 : 0][sub ? 1 : 0][mode];
    if (label == nullptr) return;
    op->aux = VM_FastOpOffset(op->next);
    op->target = bf ? test.next : test.target;
    op->next = bf ? test.target : test.next;
    op->label = label;
}

// push.v or pop.v.v of a whole variable (not a built-in one) through an instance type that the
// FK_VAR_ steps take (other, local-else-self, global-else-self, an object's index, an instance
// id in the word or popped from the stack): the step into op.
void FuseVariableAccess(VMFastOp* op, uint32_t w, uint32_t operand, uint32_t pc, const VMFastLabels& labels) {
    const bool push = w == VM_Word(OP_PUSH, VT_VARIABLE, 0, VM_Immediate(w));
    const bool pop = w == VM_Word(OP_POP, VT_VARIABLE, VT_VARIABLE, VM_Immediate(w));
    const bool element = VM_VarPopsIndex(operand);
    if ((!push && !pop) || VM_IsBuiltinVariableId(VM_VarId(operand))) return;
    int32_t inst = VM_Immediate(w);
    const bool elementOnly = element && !VM_VarPopsInstance(operand) && !(operand & VAROP_INSTANCE_ID) &&
                             (inst == INST_SELF || inst == INST_GLOBAL || inst == INST_LOCAL);
    if (VM_VarPopsInstance(operand)) {
        op->flags |= VMF_POPS_INSTANCE;
        inst = 0;
    }
    if (operand & VAROP_INSTANCE_ID) {
        op->flags |= VMF_INSTANCE_ID;
        inst += VM_INSTANCE_ID_BASE;
    }
    if (inst < 0 && inst != INST_OTHER && inst != INST_GLOBAL_OR_SELF && inst != INST_LOCAL_OR_SELF && !elementOnly) {
        op->flags &= ~(VMF_POPS_INSTANCE | VMF_INSTANCE_ID);
        return;
    }
    op->slot = VM_VarId(operand);
    op->mode = static_cast<uint32_t>(inst);
    op->next = pc + 8;
    op->label = labels.fused[element ? (push ? FK_ELEMENT_READ : FK_ELEMENT_WRITE) : push ? FK_VAR_READ : FK_VAR_WRITE];
    // A whole read of other's variable or of a name that may be marked global: a step of its own.
    if (push && !element && (inst == INST_OTHER || inst == INST_GLOBAL_OR_SELF) && !(op->flags & VMF_POPS_INSTANCE)) {
        op->target = VM_VarSlot(operand);
        op->label = labels.fused[FK_NEAR_READ];
    }
}

// push.v self.v of a built-in variable that its getter reads (no plain field, no argument), or
// push.b.v of any built-in variable with a getter (noInstance): the FK_BUILTIN_READ step.
void FuseBuiltinRead(VMFastOp* op, uint32_t operand, uint32_t pc, bool noInstance, const VMFastLabels& labels) {
    const uint32_t id = noInstance ? (operand & VAROP_ID_MASK) : VM_VarId(operand);
    if (!VM_IsBuiltinVariableId(id) || ArgumentNumber(id) >= 0) return;
    const BuiltinVariable* v = BuiltinVariable_Get(static_cast<int32_t>(id));
    if (v == nullptr || v->getter == nullptr || (!noInstance && v->field.kind != FIELD_NONE)) return;
    op->slot = id;
    op->next = pc + 8;
    if (noInstance) op->flags |= VMF_NO_INSTANCE;
    op->label = labels.fused[FK_BUILTIN_READ];
    // An engine-wide whole number that the getter only reads: read in place.
    if (v->field.engineInt != nullptr) {
        op->engineInt = v->field.engineInt;
        op->label = labels.fused[FK_ENGINE_READ];
    }
}

void Fill(VMFastOp* op, uint32_t w, const VMFastLabels& labels) {
    std::memset(static_cast<void*>(op), 0, sizeof *op);
    op->word = w;
    op->label = labels.table[VM_DispatchKey(w)];
    op->acc = static_cast<uint32_t>(AK_PUSH);
}

// The fused record of a read (already in op), a number constant k and the operation fop at byte
// offset opAt that combines them; a bt or bf after a comparison, and a store into a local after
// add, sub or mul, join the step.
void FuseConstantOperation(VMFastOp* op, const uint32_t* words, uint32_t size, uint32_t opAt, double k, uint32_t fop,
                           uint32_t mode, const VMFastLabels& labels) {
    op->k = k;
    op->mode = mode;
    op->next = opAt + 4;
    uint32_t kind = FK_PLAIN;
    switch (fop) {
        case VMOP_ADD: kind = FK_LK_ADD; break;
        case VMOP_SUB: kind = FK_LK_SUB; break;
        case VMOP_MUL: kind = FK_LK_MUL; break;
        case VMOP_DIV: kind = FK_LK_DIV; break;
        default:
            kind = FK_LK_OP;
            op->mode = VM_RealOpOf(fop, words[opAt / 4]);
            if (fop == VMOP_MOD && VM_ModMagicFor(k, &op->modMagic)) kind = FK_LK_MOD_MAGIC;
            else if (fop == VMOP_MOD && VM_ModQuotientFor(k, &op->modQuotient)) kind = FK_LK_MOD_QUOTIENT;
            if (fop == VMOP_REM && VM_RemMagicFor(k, &op->modMagic)) kind = FK_LK_REM_MAGIC;
            break;
        case VMOP_SET: {
            kind = FK_LK_SET;
            uint32_t b = op->next;
            if (b + 4 <= size) {
                uint32_t n = words[b / 4];
                if (VM_OpcodeByte(n) == OP_BT || VM_OpcodeByte(n) == OP_BF) {
                    kind = VM_OpcodeByte(n) == OP_BT ? FK_LK_SET_BT : FK_LK_SET_BF;
                    op->target = VM_BranchTarget(b, n);
                    op->next = b + 4;
                }
            }
            break;
        }
    }
    // ... and stored at once into a local (i = i + 1).
    if (kind == FK_LK_ADD || kind == FK_LK_SUB || kind == FK_LK_MUL) {
        uint32_t st = op->next;
        if (StoreAt(words, st, size, &op->target)) {
            op->next = st + 8;
            kind = kind == FK_LK_ADD ? FK_LK_ADD_ST : kind == FK_LK_SUB ? FK_LK_SUB_ST : FK_LK_MUL_ST;
            if (!(op->flags & VMF_ARG) && op->target == op->slot) op->flags |= VMF_SAME_SLOT;
            JumpAt(words, op->next, size, op);
        }
    }
    // ... or passed at once to the call after it (f(n - 1)).
    if ((kind == FK_LK_ADD || kind == FK_LK_SUB) && op->next + 8 <= size && VM_IsCallById(words[op->next / 4]))
        kind = kind == FK_LK_ADD ? FK_LK_ADD_CALL : FK_LK_SUB_CALL;
    // An argument's read has steps of its own for the compare-and-branch of a recursion's end
    // and the argument of the next call; they take the argument's number as it is.
    if (op->flags & VMF_ARG) {
        const uint32_t argument = op->slot & ~VM_ARG_SLOT;
        uint32_t argc = 0;
        if ((kind == FK_LK_SET_BT || kind == FK_LK_SET_BF) && op->target < size && op->next < size) {
            kind = kind == FK_LK_SET_BT ? FK_ARG_SET_BT : FK_ARG_SET_BF;
            op->slot = argument;
        } else if (kind == FK_LK_ADD_CALL || kind == FK_LK_SUB_CALL) {
            kind = kind == FK_LK_ADD_CALL ? FK_ARG_ADD_CALL : FK_ARG_SUB_CALL;
            op->slot = argument;
            if (ScriptCallAt(words, op->next, size, &argc) && argc == 1) op->flags |= VMF_CALL1;
        }
    }
    op->label = labels.fused[kind];
}

// A push at byte offset pc that a FK_LOCALS_BCALL can make in its step: a read of a local, a
// number constant with the conv that makes it a value (its value then kept in the conv's record),
// or a read of a global. Its source (VM_ArgumentFrom) and length; the locals and globals it needs
// are raised to cover its slot.
bool ArgumentPushAt(VMFastOp* ops, const uint32_t* words, uint32_t pc, uint32_t size, const VMFastLabels& labels,
                    uint32_t* from, uint32_t* length, uint32_t* localsNeeded, uint32_t* globalsNeeded) {
    constexpr uint32_t kMaxSlot = 0x0FFFFFFFu;  // a slot's byte offset leaves the two low bits
    if (pc + 8 > size) return false;
    const uint32_t w = words[pc / 4];
    const bool local = IsLocalRead(w, words[pc / 4 + 1]);
    if (local || IsGlobalRead(w, words[pc / 4 + 1])) {
        const uint32_t slot = VM_VarSlot(words[pc / 4 + 1]);
        if (slot > kMaxSlot) return false;
        uint32_t* const needed = local ? localsNeeded : globalsNeeded;
        if (slot + 1 > *needed) *needed = slot + 1;
        *from = VM_ArgumentFrom(local ? VM_FROM_LOCAL : VM_FROM_GLOBAL, slot * 16);
        *length = 8;
        return true;
    }
    // A whole variable of self: one of its slots, or a built-in variable that is a plain field.
    if (w == VM_Word(OP_PUSH, VT_VARIABLE, 0, INST_SELF) && VM_VarIsPlain(words[pc / 4 + 1])) {
        const uint32_t id = VM_VarId(words[pc / 4 + 1]);
        if (!VM_IsBuiltinVariableId(id)) {
            const uint32_t slot = VM_VarSlot(words[pc / 4 + 1]);
            if (slot >= (1u << 26)) return false;
            *from = VM_ArgumentFrom(VM_FROM_SELF, slot * 16);
        } else {
            const BuiltinVariable* v = ArgumentNumber(id) < 0 ? BuiltinVariable_Get(static_cast<int32_t>(id)) : nullptr;
            if (v == nullptr || v->getter == nullptr || v->field.kind == FIELD_NONE || v->field.offset < 0 ||
                v->field.offset >= (1 << 27))
                return false;
            *from = VM_ArgumentFrom(VM_FROM_SELF, VM_FROM_SELF_FIELD |
                                                      (v->field.kind == FIELD_INT ? VM_FROM_SELF_INT : 0u) |
                                                      static_cast<uint32_t>(v->field.offset) << 2);
        }
        *length = 8;
        return true;
    }
    uint32_t klength, ktype;
    double k;
    if (!ConstantAt(words, pc, size, &klength, &ktype, &k)) return false;
    const uint32_t at = pc + klength;
    const uint32_t conv = ktype == VT_INT ? VM_Word(OP_CONV, VT_INT, VT_VARIABLE, 0) : VM_Word(OP_CONV, VT_DOUBLE, VT_VARIABLE, 0);
    if (at + 4 > size || words[at / 4] != conv) return false;
    VMFastOp* const image = &ops[at / 4];
    if (image->label != labels.table[VM_DispatchKey(conv)] || image->flags != 0) return false;
    // A plain real: the double, flags 0 and kind 0 above it.
    std::memcpy(&image->value[0], &k, 8);
    image->value[1] = 0;
    *from = VM_ArgumentFrom(VM_FROM_CONSTANT, static_cast<uint32_t>(at / 4 * sizeof(VMFastOp) + offsetof(VMFastOp, value)));
    *length = at + 4 - pc;
    return true;
}

// A FK_LOCALS_BCALL step of all n arguments of a call whose built-in has a step form (as the
// table stands now: the step looks again when it runs) becomes the step of the form's kind. A
// comparison whose result a conv.v.b and a bt or bf take straight after the call (an if of the
// call, as compiled) takes them in its step.
void FuseBuiltinStep(VMFastOp* first, const VMFastOp& call, uint32_t n, const uint32_t* words, uint32_t size,
                     const VMFastLabels& labels) {
    if (call.mode != n || call.slot >= static_cast<uint32_t>(g_BuiltinFunctions.count)) return;
    const BuiltinStepForm* form = g_BuiltinFunctions.records[call.slot].step;
    if (form == nullptr) return;
    uint32_t kind = FK_PLAIN, argc = 0;
    switch (form->kind) {
        case BUILTIN_STEP_SET_FLAG: kind = FK_BUILTIN_FLAG_STEP, argc = 1; break;
        case BUILTIN_STEP_FIELDS:
            if (form->count != 1 && form->count != 2) return;
            kind = form->count == 1 ? FK_BUILTIN_FIELD1_STEP : FK_BUILTIN_FIELD2_STEP, argc = form->count;
            break;
        case BUILTIN_STEP_COMPARE: kind = FK_BUILTIN_COMPARE_STEP, argc = 3; break;
        default: return;
    }
    if (argc != n) return;
    first->label = labels.fused[kind];
    first->flags &= ~(VMF_THEN_BRANCH | VMF_BRANCH_BT | VMF_FORWARD);
    if (kind != FK_BUILTIN_COMPARE_STEP || (call.flags & (VMF_DROP | VMF_ADD_STORE)) != 0) return;
    const uint32_t c = call.next, b = c + 4;
    if (b + 4 > size || words[c / 4] != VM_Word(OP_CONV, VT_VARIABLE, VT_BOOL, 0)) return;
    const uint32_t n2 = words[b / 4];
    if (VM_OpcodeByte(n2) != OP_BT && VM_OpcodeByte(n2) != OP_BF) return;
    first->flags |= VMF_THEN_BRANCH | (VM_OpcodeByte(n2) == OP_BT ? VMF_BRANCH_BT : 0u);
    const uint32_t target = VM_BranchTarget(b, n2);
    if (target > b && target < size && b + 4 < size) first->flags |= VMF_FORWARD;
}

// The pushes from the word at index i on, when one to three of them lead straight to a call of
// a built-in: the first word's record becomes their step with the call.
void FuseArgumentPushes(VMFastOp* ops, uint32_t i, const uint32_t* words, uint32_t size, const VMFastLabels& labels) {
    VMFastOp* const first = &ops[i];
    if (first->label != labels.fused[FK_LOCAL] && first->label != PlainLabel(words, i * 4, size, labels)) return;
    uint32_t from[3] = {0, 0, 0};
    uint32_t n = 0, localsNeeded = 0, globalsNeeded = 0, length = 0;
    uint32_t pc = i * 4;
    for (uint32_t f = 0; n <= 3 && ArgumentPushAt(ops, words, pc, size, labels, &f, &length, &localsNeeded, &globalsNeeded);
         pc += length) {
        if (n < 3) from[n] = f;
        ++n;
    }
    if (n == 0 || n > 3 || pc >= size || ops[pc / 4].label != labels.fused[FK_BCALL]) return;
    const VMFastOp& call = ops[pc / 4];
    first->label = labels.fused[FK_LOCALS_BCALL];
    for (uint32_t k = 0; k < n; ++k)
        if ((from[k] & VM_FROM_BASE) == VM_FROM_SELF) first->label = labels.fused[FK_LOCALS_BCALL_SELF];
    first->pushes.count = n;
    // Every value a local's, as many as the arguments or one more beneath them: a step that
    // knows its counts.
    bool fromLocals = true;
    for (uint32_t k = 0; k < n; ++k) fromLocals = fromLocals && (from[k] & VM_FROM_BASE) == VM_FROM_LOCAL;
    uint32_t kind = FK_PLAIN;
    if (fromLocals && call.mode == n) kind = FK_LOCALS_BCALL1 + (n - 1);
    if (fromLocals && call.mode + 1 == n && n > 1) kind = FK_LOCALS_BCALL2_1 + (n - 2);
    first->pushes.beyond = call.mode > n ? 16 * (call.mode - n) : 0;
    first->slot = call.slot;
    first->mode = call.mode;
    first->next = call.next;
    first->flags = (first->flags & ~(VMF_DROP | VMF_ADD_STORE)) | (call.flags & (VMF_DROP | VMF_ADD_STORE));
    // s += f(...): the local read first, beneath the arguments, is the one stored into.
    if (fromLocals && call.mode + 1 == n && n > 1 && (call.flags & VMF_ADD_STORE) && ops[pc / 4 + 3].slot == from[0] / 16)
        kind = FK_LOCALS_BCALL2_1_ADD + (n - 2);
    // A quick form that looks at the kinds itself spares the step its own look.
    if (kind != FK_PLAIN && call.slot < static_cast<uint32_t>(g_BuiltinFunctions.count) &&
        g_BuiltinFunctions.records[call.slot].quickOnNumbers)
        kind += kind >= FK_LOCALS_BCALL2_1_ADD ? FK_LOCALS_BCALL2_1_ADD_K - FK_LOCALS_BCALL2_1_ADD
                                               : FK_LOCALS_BCALL1_K - FK_LOCALS_BCALL1;
    if (kind != FK_PLAIN) first->label = labels.fused[kind];
    first->target = pc;
    first->aux = globalsNeeded;
    std::memcpy(first->args.from, from, sizeof from);
    first->args.localsNeeded = localsNeeded;
    FuseBuiltinStep(first, call, n, words, size, labels);
}

// The local read at byte offset pc (LocalReadAt): its slot.
uint32_t LocalSlotAt(const uint32_t* words, uint32_t pc) { return VM_VarSlot(words[pc / 4 + 1]); }

// A whole push.v (pop.v.v with pop) through instance type inst at byte offset pc, its operand
// inside the words.
bool StackObjectWordAt(const uint32_t* words, uint32_t pc, uint32_t size, int32_t inst, bool pop) {
    const uint32_t w = pop ? VM_Word(OP_POP, VT_VARIABLE, VT_VARIABLE, inst) : VM_Word(OP_PUSH, VT_VARIABLE, 0, inst);
    return pc + 8 <= size && words[pc / 4] == w && VM_VarIsPlain(words[pc / 4 + 1]);
}

// Reads and stores of the object runtime's values held in locals (a[k], o.v, o.v = x), the
// value operation of such a read with a local read before it (s + a[k], s + o.v), and the call
// of a method of an object or text held in a local (o.m(...)): one step from the first read,
// where nothing else starts there.
void FuseObjectSteps(VMFastOp* ops, const uint32_t* words, uint32_t size, const VMFastLabels& labels) {
    uint32_t vop, vmode;
    // A value operation that a real beneath and a real result combine into a real, at byte offset at.
    const auto operationAt = [&](uint32_t at) {
        return at + 4 <= size && VM_FusesWithValue(words[at / 4], &vop, &vmode) && vop != VMOP_SET;
    };
    for (uint32_t pc = 0; pc + 8 <= size; pc += 4) {
        VMFastOp* const op = &ops[pc / 4];
        if (op->label != labels.fused[FK_LOCAL] || !LocalReadAt(words, pc, size)) continue;
        const uint32_t a = pc + 8, b = pc + 16;
        if (LocalReadAt(words, a, size) && LocalSlotAt(words, a) == op->slot &&
            StackObjectWordAt(words, b, size, INST_STACK_OBJECT, false) && b + 12 <= size &&
            VM_OpcodeByte(words[b / 4 + 2]) == OP_CALLV && VM_Type1(words[b / 4 + 2]) == VT_VARIABLE &&
            VM_Immediate(words[b / 4 + 2]) >= 0) {
            // o.m(...): the receiver read for this and again for the method's read, then callv
            // (the arguments lie pushed beneath); a popz.v after it drops the result.
            op->target = VM_VarId(words[b / 4 + 1]);
            op->mode = static_cast<uint32_t>(VM_Immediate(words[b / 4 + 2]));
            op->next = b + 12;
            op->flags &= ~VMF_DROP;
            if (op->next + 4 <= size && VM_IsDropOfValue(words[op->next / 4])) {
                op->flags |= VMF_DROP;
                op->next += 4;
            }
            op->label = labels.fused[FK_METHOD_CALL];
            continue;
        }
        if (StackObjectWordAt(words, a, size, INST_STACK_OBJECT, false)) {
            // o.v (not a method fetched for the call after it, which its own look-up serves)
            if (a + 12 <= size && VM_OpcodeByte(words[a / 4 + 2]) == OP_CALLV) continue;
            op->target = VM_VarSlot(words[a / 4 + 1]);
            op->next = a + 8;
            op->label = labels.fused[FK_LOCAL_FIELD];
        } else if (!LocalReadAt(words, a, size)) {
            continue;
        } else if (StackObjectWordAt(words, b, size, INST_STACK_OBJECT, true)) {
            // o.v = x
            op->target = LocalSlotAt(words, a);
            op->aux = VM_VarSlot(words[b / 4 + 1]);
            op->next = b + 8;
            op->label = labels.fused[FK_LOCAL_FIELD_STORE];
        } else if (StackObjectWordAt(words, b, size, INST_STACK_OBJECT_KEY, false)) {
            // a[k]
            op->target = LocalSlotAt(words, a);
            op->next = b + 8;
            op->label = labels.fused[FK_LOCAL_ELEMENT];
        } else if (StackObjectWordAt(words, b, size, INST_STACK_OBJECT, false) && operationAt(b + 8)) {
            // s + o.v
            op->target = LocalSlotAt(words, a);
            op->aux = VM_VarSlot(words[b / 4 + 1]);
            op->mode = VM_RealOpOf(vop, words[(b + 8) / 4]);
            op->next = b + 12;
            op->label = labels.fused[FK_L_FIELD];
        } else if (LocalReadAt(words, b, size) && StackObjectWordAt(words, b + 8, size, INST_STACK_OBJECT_KEY, false) &&
                   operationAt(b + 16)) {
            // s + a[k]
            op->target = LocalSlotAt(words, a);
            op->aux = LocalSlotAt(words, b);
            op->mode = VM_RealOpOf(vop, words[(b + 16) / 4]);
            op->next = b + 20;
            op->label = labels.fused[FK_L_ELEMENT];
        }
        // ... stored straight back into the local read first (s = s + a[k]).
        uint32_t stored;
        if ((op->label == labels.fused[FK_L_ELEMENT] || op->label == labels.fused[FK_L_FIELD]) &&
            StoreAt(words, op->next, size, &stored) && stored == op->slot) {
            op->flags |= VMF_SAME_SLOT;
            op->next += 8;
            // s = s + a[k], the commonest: a step of its own.
            if (op->label == labels.fused[FK_L_ELEMENT] && op->mode == VMOP_ADD) {
                op->mode = op->aux;
                op->args.localsNeeded = std::max({op->slot, op->target, op->aux}) + 1;
                op->nextAt = VM_FastOpOffset(op->next);
                op->label = labels.fused[FK_L_ELEMENT_ADD_SAME];
            }
        }
    }
}

void Decode(VMFastOp* ops, const uint32_t* words, uint32_t size, const VMFastLabels& labels) {
    uint32_t count = size / 4;
    for (uint32_t i = 0; i < count; ++i) {
        VMFastOp* op = &ops[i];
        uint32_t w = words[i];
        uint32_t pc = i * 4;
        Fill(op, w, labels);
        op->label = PlainLabel(words, pc, size, labels);
        if (pc + 8 <= size) FuseVariableAccess(op, w, words[i + 1], pc, labels);

        // A local read, a number constant and the operation that combines them.
        if (LocalReadAt(words, pc, size)) {
            uint32_t length, ktype, fop, mode;
            double k;
            uint32_t at = pc + 8;
            // (the constant typed, or made a value by its conv)
            if ((ConstantAt(words, at, size, &length, &ktype, &k) &&
                 ConstantOperationAt(words, at + length, size, ktype, &fop, &mode)) ||
                ConvertedConstantOperationAt(words, at, size, &length, &k, &fop, &mode)) {
                op->slot = VM_VarSlot(words[i + 1]);
                FuseConstantOperation(op, words, size, at + length, k, fop, mode, labels);
            } else {
                op->slot = VM_VarSlot(words[i + 1]);
                op->next = pc + 8;
                op->label = labels.fused[FK_LOCAL];
                // A second local read with its constant operation, and a value operation
                // that combines the first local with that result.
                uint32_t b = pc + 8;
                if (LocalReadAt(words, b, size) && ConstantAt(words, b + 8, size, &length, &ktype, &k) &&
                    ConstantOperationAt(words, b + 8 + length, size, ktype, &fop, &mode) && fop != VMOP_SET) {
                    uint32_t at = b + 8 + length + 4;
                    uint32_t vop, vmode;
                    if (at + 4 <= size && VM_FusesWithValue(words[at / 4], &vop, &vmode) && vop != VMOP_SET) {
                        op->target = VM_VarSlot(words[b / 4 + 1]);
                        op->k = k;
                        op->mode = VM_RealOpOf(fop, words[(at - 4) / 4]) | VM_RealOpOf(vop, words[at / 4]) << 8;
                        op->next = at + 4;
                        if (fop == VMOP_MOD && VM_IsWholeDivisor(k)) op->flags |= VMF_WHOLE_K;
                        if (fop == VMOP_MOD && VM_ModMagicFor(k, &op->modMagic)) op->flags |= VMF_MOD_MAGIC;
                        // ... stored at once into a local (s = s + i mod 7).
                        if (StoreAt(words, op->next, size, &op->aux)) {
                            op->flags |= VMF_SET_LOCAL | (op->aux == op->slot ? VMF_SAME_SLOT : 0u);
                            op->next += 8;
                        }
                        op->label = labels.fused[FK_L_LK];
                        const bool same = (op->flags & VMF_SAME_SLOT) != 0;
                        for (uint32_t f = 0; f < 4; ++f)
                            for (uint32_t g = 0; g < 2; ++g) {
                                if (op->mode != (VM_L_LK_FIRST[f] | VM_L_LK_SECOND[g] << 8)) continue;
                                const void* pair = same ? labels.localPairSame[f][g] : labels.localPair[f][g];
                                if (same && VM_L_LK_FIRST[f] == VMOP_MOD && (op->flags & VMF_MOD_MAGIC))
                                    pair = labels.modMagicSame[g];
                                if (pair) op->label = pair;
                            }
                        // (The store's slot is the first read's: the steps stored into it keep
                        // their next record's offset there.)
                        if (same && op->label != labels.fused[FK_L_LK]) op->nextAt = VM_FastOpOffset(op->next);
                    }
                }
            }
            continue;
        }
        // The same starting at a read of one of the running code's arguments (argument0 ...,
        // built-in variables of self): the loop reads it straight from the arguments (VMF_ARG)
        // while the table of argument ids is the one decoded here, else the word runs as usual.
        if (w == VM_Word(OP_PUSH, VT_VARIABLE, 0, INST_SELF) && pc + 8 <= size && VM_VarIsPlain(words[i + 1]) &&
            VM_IsBuiltinVariableId(VM_VarId(words[i + 1])) && ArgumentNumber(VM_VarId(words[i + 1])) >= 0) {
            const int32_t argument = ArgumentNumber(VM_VarId(words[i + 1]));
            uint32_t length, ktype, fop, mode;
            double k;
            uint32_t at = pc + 8;
            op->slot = VM_ARG_SLOT | static_cast<uint32_t>(argument);
            op->flags |= VMF_ARG;
            if (ConstantAt(words, at, size, &length, &ktype, &k) &&
                ConstantOperationAt(words, at + length, size, ktype, &fop, &mode)) {
                FuseConstantOperation(op, words, size, at + length, k, fop, mode, labels);
            } else {
                op->slot = static_cast<uint32_t>(argument);
                op->next = pc + 8;
                op->label = labels.fused[FK_ARG];
                if (pc + 12 <= size && VM_IsReturnOfValue(words[i + 2])) {
                    op->next = pc + 12;
                    op->label = labels.fused[FK_ARG_RET];
                }
            }
            continue;
        }
        // A variable of self with a constant stored straight back into it (hp += 1), or a
        // built-in variable of self likewise (x += 4: the loop runs it on the plain field).
        if (w == VM_Word(OP_PUSH, VT_VARIABLE, 0, INST_SELF) && pc + 8 <= size && VM_VarIsPlain(words[i + 1])) {
            const bool builtin = VM_IsBuiltinVariableId(VM_VarId(words[i + 1]));
            uint32_t length, ktype, fop, mode;
            double k;
            const uint32_t at = pc + 8;
            if (ConstantAt(words, at, size, &length, &ktype, &k) &&
                ConstantOperationAt(words, at + length, size, ktype, &fop, &mode) &&
                (fop == VMOP_ADD || fop == VMOP_SUB || fop == VMOP_MUL)) {
                const uint32_t st = at + length + 4;
                if (st + 8 <= size && words[st / 4] == VM_Word(OP_POP, VT_VARIABLE, VT_VARIABLE, INST_SELF) &&
                    words[st / 4 + 1] == words[i + 1] && SelfVariable(op, words[i + 1], true)) {
                    op->k = k;
                    op->next = st + 8;
                    if (builtin)
                        op->label = labels.fused[fop == VMOP_ADD   ? FK_SELF_FIELD_ADD_ST
                                                 : fop == VMOP_SUB ? FK_SELF_FIELD_SUB_ST
                                                                   : FK_SELF_FIELD_MUL_ST];
                    else
                        op->label = labels.fused[fop == VMOP_ADD ? FK_SELF_ADD_ST : fop == VMOP_SUB ? FK_SELF_SUB_ST : FK_SELF_MUL_ST];
                }
            }
            // A variable of self with another added or taken and stored back into it.
            if (op->label == labels.table[VM_DispatchKey(w)]) FuseSelfPair(op, words, pc, size, labels);
            // Any other read of a variable of self, alone or with a constant operation.
            if (op->label == labels.table[VM_DispatchKey(w)]) FuseSelfRead(op, words, pc, size, labels);
            // A built-in variable of self read by its getter.
            if (op->label == labels.table[VM_DispatchKey(w)] && builtin)
                FuseBuiltinRead(op, words[i + 1], pc, false, labels);
            continue;
        }
        if (VM_OpcodeAndTypes(w) == VM_OpcodeAndTypes(VM_Word(OP_PUSHBLTN, VT_VARIABLE, 0, 0)) && pc + 8 <= size)
            FuseBuiltinRead(op, words[i + 1], pc, true, labels);
        if (VM_OpcodeByte(w) == OP_B) {
            op->target = VM_BranchTarget(pc, w);
            op->label = labels.fused[FK_B];
        } else if (VM_OpcodeByte(w) == OP_POPENV && !VM_PopEnvLeaves(w) && VM_BranchTarget(pc, w) < size) {
            op->target = VM_BranchTarget(pc, w);
            op->label = labels.fused[FK_POPENV];
        } else if (VM_OpcodeByte(w) == OP_EXIT && !VM_HasOperand(w) && op->label == labels.table[VM_DispatchKey(w)]) {
            op->label = labels.fused[FK_EXIT];
        }
        // A call of a built-in (its id and argument count decoded), and a popz.v after it.
        if (VM_OpcodeAndTypes(w) == VM_OpcodeAndTypes(VM_Word(OP_CALL, VT_INT, 0, 0)) && pc + 8 <= size &&
            VM_Immediate(w) > 0) {
            const auto id = static_cast<int32_t>(words[i + 1]);
            if (id >= 0 && id < FUNCTION_ID_SCRIPT_BASE) {
                op->slot = static_cast<uint32_t>(id);
                op->mode = static_cast<uint32_t>(VM_Immediate(w));
                op->next = pc + 8;
                // (only with a word after the popz.v: the step that drops the result goes on at
                // next without a look at the end of the words)
                if (pc + 12 < size &&
                    VM_OpcodeAndTypes(words[i + 2]) == VM_OpcodeAndTypes(VM_Word(OP_POPZ, VT_VARIABLE, 0, 0))) {
                    op->flags |= VMF_DROP;
                    op->next = pc + 12;
                }
                op->label = labels.fused[FK_BCALL];
            }
        }
        // A call of a script by id (not script_execute) with its operand inside the entry.
        if (uint32_t argc = 0; ScriptCallAt(words, pc, size, &argc)) {
            op->slot = argc;
            op->next = pc + 8;
            op->label = labels.fused[FK_CALL];
        }

        // A number constant stored into a variable of self.
        if (VM_IsNumberConstant(w)) FuseSelfConstantStore(op, words, pc, size, labels);
        // A store of the value on top into a variable of self.
        if (w == VM_Word(OP_POP, VT_VARIABLE, VT_VARIABLE, INST_SELF) && pc + 8 <= size && VM_VarIsPlain(words[i + 1]) &&
            SelfVariable(op, words[i + 1], true)) {
            op->next = pc + 8;
            op->label = labels.fused[FK_SELF_POP];
        }

        // Where a real result waiting before this word goes.
        if (w == VM_WORD_POP_LOCAL) {
            if (StoreAt(words, pc, size, &op->slot)) {
                op->next = pc + 8;
                op->acc = static_cast<uint32_t>(AK_STORE);
                JumpAt(words, op->next, size, op);
            }
        } else if (VM_IsReturnOfValue(w)) {
            op->acc = static_cast<uint32_t>(AK_RET);
        } else if (VM_IsCallById(w)) {
            op->acc = static_cast<uint32_t>(AK_CALL);
        } else if (VM_IsDropOfValue(w)) {
            op->acc = static_cast<uint32_t>(AK_DROP);
        } else if (VM_IsValueOperation(w)) {
            uint32_t fop, mode;
            op->next = pc + 4;
            if (VM_FusesWithValue(w, &fop, &mode)) {
                op->mode = mode;
                switch (fop) {
                    case VMOP_SET: op->acc = static_cast<uint32_t>(AK_VV_SET); break;
                    case VMOP_ADD:
                        op->acc = static_cast<uint32_t>(
                            pc + 8 <= size && VM_IsReturnOfValue(words[i + 1]) ? AK_VV_ADD_RET : AK_VV_ADD);
                        break;
                    case VMOP_SUB: op->acc = static_cast<uint32_t>(AK_VV_SUB); break;
                    case VMOP_MUL: op->acc = static_cast<uint32_t>(AK_VV_MUL); break;
                    case VMOP_DIV: op->acc = static_cast<uint32_t>(AK_VV_DIV); break;
                    default:
                        op->acc = static_cast<uint32_t>(AK_VV_OP);
                        op->mode = VM_RealOpOf(fop, w);
                        break;
                }
            }
        } else {
            uint32_t length, ktype, fop, mode;
            double k;
            if (ConstantAt(words, pc, size, &length, &ktype, &k) &&
                ConstantOperationAt(words, pc + length, size, ktype, &fop, &mode)) {
                op->k = k;
                op->mode = mode;
                op->next = pc + length + 4;
                switch (fop) {
                    case VMOP_ADD: op->acc = static_cast<uint32_t>(AK_K_ADD); break;
                    case VMOP_SUB: op->acc = static_cast<uint32_t>(AK_K_SUB); break;
                    case VMOP_MUL: op->acc = static_cast<uint32_t>(AK_K_MUL); break;
                    case VMOP_DIV: op->acc = static_cast<uint32_t>(AK_K_DIV); break;
                    case VMOP_SET: op->acc = static_cast<uint32_t>(AK_K_SET); break;
                    default:
                        op->acc = static_cast<uint32_t>(AK_K_OP);
                        op->mode = VM_RealOpOf(fop, words[(pc + length) / 4]);
                        break;
                }
                if (fop != VMOP_SET && StoreAt(words, op->next, size, &op->slot)) {
                    op->flags |= VMF_STORE;
                    JumpAt(words, op->next + 8, size, op);
                }
            }
        }
    }
    // A fused store whose b goes back to the test of a loop on the stored local (i = i + 1
    // jumping to i < n; bf): the test runs in the same step.
    for (uint32_t i = 0; i < count; ++i) {
        VMFastOp* op = &ops[i];
        if (!(op->flags & VMF_JUMP) || op->aux >= size || (op->aux & 3) != 0) continue;
        const VMFastOp* head = &ops[op->aux / 4];
        const bool storesInTarget = op->label == labels.fused[FK_LK_ADD_ST] || op->label == labels.fused[FK_LK_SUB_ST] ||
                                    op->label == labels.fused[FK_LK_MUL_ST];
        const uint32_t stored = storesInTarget ? op->target : op->slot;
        const bool bt = head->label == labels.fused[FK_LK_SET_BT];
        if ((bt || head->label == labels.fused[FK_LK_SET_BF]) && !(head->flags & VMF_ARG) && head->slot == stored) {
            op->flags |= VMF_LOOP | (bt ? VMF_LOOP_BT : 0u);
            // i = i + 1 (or - k) going back to its test: one step, when both ways on from the
            // test stay inside the words.
            const bool add = op->label == labels.fused[FK_LK_ADD_ST], sub = op->label == labels.fused[FK_LK_SUB_ST];
            if ((add || sub) && (op->flags & VMF_SAME_SLOT) && head->target < size && head->next < size) {
                op->loop.k = head->k;
                op->mode = head->mode;
                op->loop.whenTrueAt = VM_FastOpOffset(bt ? head->target : head->next);
                op->loop.whenFalseAt = VM_FastOpOffset(bt ? head->next : head->target);
                op->label = labels.fused[!add ? FK_LK_SUB_LOOP : op->mode == CMP_LT ? FK_LK_ADD_LOOP_LT : FK_LK_ADD_LOOP];
            }
        }
    }
    for (uint32_t i = 0; i < count; ++i) FuseSelfStepBranch(&ops[i], ops, size, labels);
    // An instance id (or object index) pushed as a whole-number constant straight before the
    // FK_VAR_READ that pops it (push.i 100004; push.v stack.v): one step with the instance known.
    for (uint32_t i = 0; i < count; ++i) {
        VMFastOp* const op = &ops[i];
        uint32_t length, ktype;
        double k;
        if (op->label != labels.table[VM_DispatchKey(op->word)] || op->acc != AK_PUSH ||
            !ConstantAt(words, i * 4, size, &length, &ktype, &k) || ktype != VT_INT)
            continue;
        const uint32_t at = i * 4 + length;
        if (at + 8 > size) continue;
        const VMFastOp& read = ops[at / 4];
        if (read.label != labels.fused[FK_VAR_READ] || !(read.flags & VMF_POPS_INSTANCE)) continue;
        const double inst = k + ((read.flags & VMF_INSTANCE_ID) ? VM_INSTANCE_ID_BASE : 0);
        if (inst < 0 || inst > INT32_MAX) continue;
        const uint32_t word = op->word;
        *op = read;
        op->word = word;
        op->flags &= ~(VMF_POPS_INSTANCE | VMF_INSTANCE_ID);
        op->mode = static_cast<uint32_t>(inst);
    }
    // A call of a built-in whose result is added to the value beneath it and stored into a local.
    for (uint32_t i = 0; i + 4 <= count; ++i)
        if (ops[i].label == labels.fused[FK_BCALL] && !(ops[i].flags & VMF_DROP) && ops[i + 2].acc == AK_VV_ADD &&
            ops[i + 3].acc == AK_STORE)
            ops[i].flags |= VMF_ADD_STORE;
    // One to three pushes of locals, constants and globals straight before a call of a built-in
    // (its arguments, and perhaps values beneath them): pushed in the call's step.
    for (uint32_t i = 0; i < count; ++i) FuseArgumentPushes(ops, i, words, size, labels);
    // A global with a constant added, taken or multiplied and stored straight back into it
    // (global.g += 1): one step, where no other starts at the read.
    for (uint32_t i = 0; i + 2 <= count; ++i) {
        VMFastOp* const op = &ops[i];
        const uint32_t pc = i * 4;
        uint32_t length, ktype, fop, mode;
        double k;
        if (op->label != PlainLabel(words, pc, size, labels) || !IsGlobalRead(words[i], words[i + 1]) ||
            !ConstantAt(words, pc + 8, size, &length, &ktype, &k) ||
            !ConstantOperationAt(words, pc + 8 + length, size, ktype, &fop, &mode) ||
            (fop != VMOP_ADD && fop != VMOP_SUB && fop != VMOP_MUL))
            continue;
        const uint32_t st = pc + 8 + length + 4;
        if (st + 8 > size || words[st / 4] != VM_Word(OP_POP, VT_VARIABLE, VT_VARIABLE, INST_GLOBAL) ||
            !VM_VarIsPlain(words[st / 4 + 1]) || VM_VarSlot(words[st / 4 + 1]) != VM_VarSlot(words[i + 1]) ||
            VM_IsBuiltinVariableId(VM_VarId(words[st / 4 + 1])))
            continue;
        op->slot = VM_VarSlot(words[i + 1]);
        op->k = k;
        op->next = st + 8;
        op->label = labels.fused[fop == VMOP_ADD   ? FK_GLOBAL_ADD_ST
                                 : fop == VMOP_SUB ? FK_GLOBAL_SUB_ST
                                                   : FK_GLOBAL_MUL_ST];
    }
    // A whole number pushed for a word that takes it from the stack (an instance id, an array
    // index, an argument count, a value to convert): pushed as it stands, with no look at the
    // word after it at run time. Only where no other step starts at the push.
    for (uint32_t i = 0; i < count; ++i) {
        VMFastOp* const op = &ops[i];
        uint32_t length, ktype, fop, mode;
        double k;
        if (op->label != labels.table[VM_DispatchKey(op->word)] ||
            !ConstantAt(words, i * 4, size, &length, &ktype, &k) || ktype != VT_INT || i * 4 + length + 4 > size ||
            ConstantOperationAt(words, i * 4 + length, size, ktype, &fop, &mode))
            continue;
        op->slot = static_cast<uint32_t>(static_cast<int32_t>(k));
        op->next = i * 4 + length;
        op->label = labels.fused[FK_PUSH_INT];
    }
    // Reads and stores of objects and Arrays held in locals.
    FuseObjectSteps(ops, words, size, labels);
    // The padding words past the end are "exit" words.
    for (uint32_t i = count; i < count + VM_WORD_PADDING / 4; ++i) Fill(&ops[i], VM_END_WORD, labels);
}

VMFastOp* Make(const uint32_t* words, int32_t size, const VMFastLabels& labels) {
    uint32_t bytes = size > 0 ? static_cast<uint32_t>(size) : 0u;
    uint64_t count = bytes / 4 + VM_WORD_PADDING / 4;
    if (count * sizeof(VMFastOp) > static_cast<uint64_t>(INT32_MAX)) return nullptr;
    auto* ops = static_cast<VMFastOp*>(MEM_ALLOC(static_cast<int32_t>(count * sizeof(VMFastOp))));
    Decode(ops, words, bytes, labels);
    return ops;
}

}  // namespace

namespace {

// The records of the words at words (size bytes) for labels: those the buffer keeps in its
// fields ops, opsWords and opsSize when the words are the buffer's own (made anew when the words
// changed), else made into *owned in place of the last ones there. remembered: records that go
// may be remembered elsewhere (by a call frame, as a callee), which must then forget them.
const VMFastOp* OpsFor(VMBuffer* buffer, void* VMBuffer::*ops, const uint32_t* VMBuffer::*opsWords,
                       int32_t VMBuffer::*opsSize, const uint32_t* words, int32_t size, const VMFastLabels& labels,
                       VMFastOp** owned, bool remembered) {
    if (buffer != nullptr && buffer->words == words && buffer->size == size) {
        if (buffer->*ops == nullptr || buffer->*opsWords != words || buffer->*opsSize != size) {
            if (remembered && buffer->*ops != nullptr) VM_CodeChanged();
            MEM_FREE(buffer->*ops);
            buffer->*ops = Make(words, size, labels);
            buffer->*opsWords = words;
            buffer->*opsSize = size;
        }
        return static_cast<const VMFastOp*>(buffer->*ops);
    }
    if (remembered && *owned != nullptr) VM_CodeChanged();
    MEM_FREE(*owned);
    *owned = Make(words, size, labels);
    return *owned;
}

}  // namespace

const VMFastOp* VM_FastOpsFor(VMBuffer* buffer, const uint32_t* words, int32_t size, const VMFastLabels& labels,
                              VMFastOp** owned) {
    // Records that go may be remembered by a call frame or hold remembered callees.
    return OpsFor(buffer, &VMBuffer::fastOps, &VMBuffer::fastWords, &VMBuffer::fastSize, words, size, labels, owned,
                  true);
}

const VMFastOp* VM_DebugFastOpsFor(VMBuffer* buffer, const uint32_t* words, int32_t size, const VMFastLabels& labels,
                                   VMFastOp** owned) {
    // Nothing remembers the debug loop's records (it keeps no callee in a call's record and no
    // records in a frame): a change only makes them anew.
    return OpsFor(buffer, &VMBuffer::debugOps, &VMBuffer::debugWords, &VMBuffer::debugSize, words, size, labels, owned,
                  false);
}
