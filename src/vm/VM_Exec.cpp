// The run loop: one function that fetches each instruction word, advances the program counter
// past it and jumps to the code for its (operation, types) pair through one table of label
// addresses. The common typed cases (number arithmetic and comparisons, pushes of constants
// and locals, stores to locals, branches, built-in calls) run inline; everything else goes to
// the handlers in the neighbouring files, and the loop's own slow and cold paths are ordinary
// functions (VM_ExecPaths.cpp, sharing the frame helpers of VM_ExecFrame.h). The plain loop
// dispatches through the pre-decoded records of the running words (VM_Predecode.h), which also
// run the most common sequences as one step. The debug loop does the same through records of
// its own, but in a block where the debugger must look before each instruction (a breakpoint in
// it, a step) runs each word by its own handler, decoded as it goes, and joins no words that a
// breakpoint lies among.
#include "vm/VM_Internal.h"

#include "foundation/Console.h"
#include "foundation/MemoryManager.h"
#include "foundation/Message_Pump.h"
#include "foundation/Timing.h"
#include "host/Host_MessageBox.h"
#include "host/Host_Signals.h"
#include "vm/QVObjectBase.h"
#include "vm/Argument_Convert.h"
#include "vm/Code_Error.h"
#include "vm/Code_Function.h"
#include "vm/Code_Variable.h"
#include "vm/Debug_Breakpoints.h"
#include "vm/Script_Main.h"
#include "vm/Variable_Access.h"
#include "vm/VM_Disasm.h"
#include "vm/VM_Settings.h"
#include "vm/VM_SelfBuiltin.h"
#include "vm/VM_BuiltinStep.h"
#include "vm/VM_Variables.h"
#include "vm/VM_ObjectPaths.h"
#include "vm/VM_With.h"
#include "vm/Variable_Access.h"
#include "vm/Variable_BuiltIn.h"
#include "vm/Variable_List.h"
#include "vm/VM_Predecode.h"
#include "vm/VM_ArithReal.h"
#include "vm/VM_Exception.h"
#include "vm/JS_Hooks.h"
#include "vm/VM_StackPool.h"
#include "vm/VM_RunPass.h"
#include "vm/VM_BranchPump.h"
#include "vm/VM_ExecFrame.h"

#include <cmath>
#include <cstddef>

using namespace vm_exec_detail;

VMContext* g_pCurrentExec = nullptr;
int32_t g_VMArgCount = 0;
RValue* g_VMArgs = nullptr;
bool g_VMObjectRuntime = false;
VMGateFlag g_VMDebuggerAttached = false;
int32_t g_VMLocalsCount = 0;
std::atomic<bool> g_VMBreakRequest{false};
int32_t g_VMNestedRuns = 0;
uint32_t g_VMCodeEpoch = 1;
uint32_t g_VMRunGate = 1;

namespace {
const char* DefaultVariableName(const char* codeName, int32_t instanceType, int32_t id) {
    return Variable_GetName(codeName, instanceType, id);
}
}  // namespace

VMHooks g_VMHooks = {Script_CodeOf, nullptr, DefaultVariableName, Variable_HookGlobalObject, nullptr, nullptr};

static_assert(sizeof(VMCallFrame) % 16 == 0, "frames keep 16-byte values aligned");

namespace {

// The script look-up whose answers the call sites remember: another one makes them look again.
CCode* (*s_calleeLookup)(int32_t, const char**) = nullptr;

// The script of index n when the loop may enter it itself: checked, with words (else null).
inline CCode* CallableScript(int32_t n) {
    if (g_VMHooks.scriptCode == nullptr) return nullptr;
    CCode* script = g_VMHooks.scriptCode(n, nullptr);
    if (script == nullptr || script->checked <= 0 || script->code == nullptr || script->code->size <= 0) return nullptr;
    return script;
}

// Remembers callee in the record of a script call (see the run loop's call.i).
void RememberCallee(const VMFastOp* site, CCode* callee) {
    if (g_VMHooks.scriptCode != s_calleeLookup) {
        s_calleeLookup = g_VMHooks.scriptCode;
        VM_CodeChanged();
    }
    // The records are the loop's own memory; only the loop's view of them is read-only.
    auto* record = const_cast<VMFastOp*>(site);
    record->callee = callee;
    const VMBuffer* code = callee->code;
    record->calleeCode.ops = static_cast<const VMFastOp*>(code->fastOps);
    record->calleeCode.startAt = VM_FastOpOffset(static_cast<uint32_t>(callee->startOffset));
    record->calleeCode.size = static_cast<uint32_t>(code->size);
    record->aux = g_VMCodeEpoch;
}

// The script a call.i of id enters itself (see CallableScript), remembered in the call's record
// site (plain loop; else null) once the callee's records are made. Null: the call goes the long way.
// (While the profiler records, every way in opens the callee's marker and every way out closes it.)
CCode* LookUpCallee(int32_t id, const VMFastOp* site) {
    CCode* script = CallableScript(id - FUNCTION_ID_SCRIPT_BASE);
    if (script == nullptr || site == nullptr) return script;
    const VMBuffer* sb = script->code;
    if (sb->fastOps != nullptr && sb->fastWords == sb->words && sb->fastSize == sb->size) RememberCallee(site, script);
    return script;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The loop.

namespace {

// The common built-in call, made inside the run loop: a known id and at least one argument,
// all aligned on the stack. The built-in reads its arguments where they lie, the result goes
// straight into the deepest argument's slot, and only arguments holding a reference are released
// (the rest are left as they are: nothing reads popped slots before writing them). Every other
// call goes through CallBuiltin. CallBuiltinKnown makes the call once the id is known to be in
// the table, argc above 0 and sp aligned; CallBuiltinInPlace checks that first.
__attribute__((always_inline)) inline uint8_t* CallBuiltinKnown(int32_t id, int32_t argc, uint8_t* sp,
                                                                VMContext* ctx) {
    BuiltinFunction* rec = &g_BuiltinFunctions.records[id];
    CurrentBuiltinName = rec->name;
    RValue result = RValue_MakeReal(0.0);
    const int32_t spDistance = DistanceFromTop(ctx, sp);
    rec->fn(&result, VM_BuiltinSelf(ctx->self, rec), VM_BuiltinSelf(ctx->other, rec), argc,
            reinterpret_cast<RValue*>(sp));
    g_pCurrentExec = ctx;
    // A nested run of the same context may have grown the stack: positions are distances.
    sp = FromTop(ctx, spDistance);
    ReleaseBuiltinArguments(sp, argc);
    if (VM_UNLIKELY(ctx->stopped || g_VMException.pending)) {
        FREE_RValue(&result);
        return g_VMException.pending ? sp : nullptr;
    }
    sp += 16 * static_cast<size_t>(argc - 1);
    VM_Store(sp, result);
    if (VM_UNLIKELY(sp - ctx->stack < 16 + VM_STACK_LOW_WATER)) return VM_GrowStack(sp, ctx);
    return sp;
}

__attribute__((always_inline)) inline uint8_t* CallBuiltinInPlace(int32_t id, int32_t argc, uint8_t* sp,
                                                                  VMContext* ctx) {
    if (VM_UNLIKELY(id >= g_BuiltinFunctions.count || argc == 0 || (reinterpret_cast<uintptr_t>(sp) & 7) != 0))
        return CallBuiltin(id, argc, sp, ctx);
    return CallBuiltinKnown(id, argc, sp, ctx);
}

// The out-of-line handler of each operation (null for the branches, which the loop runs).
constexpr auto kHandlers = [] {
    struct {
        VMHandler of[VM_OPERATION_COUNT];
    } t{};
#define VM_HANDLER_OF(name, number, handler) t.of[number] = handler;
    VM_OPERATIONS(VM_HANDLER_OF)
#undef VM_HANDLER_OF
    return t;
}();

__attribute__((always_inline)) inline bool CompareDouble(uint32_t kind, double d, double eps) {
    switch (kind) {
        case CMP_LT: return d < -eps;
        case CMP_LE: return d <= eps;
        case CMP_EQ: return d >= -eps && d <= eps;
        case CMP_NE: return d < -eps || d > eps;
        case CMP_GE: return d >= -eps;
        case CMP_GT: return d > eps;
        default: return false;
    }
}

// The comparison of a fused compare-and-branch step: less than (loop tests, recursion ends)
// without the switch over the kinds.
__attribute__((always_inline)) inline bool CompareFused(uint32_t kind, double d, double eps) {
    return kind == CMP_LT ? d < -eps : CompareDouble(kind, d, eps);
}

// A real x met by the instruction word n that takes a pushed number constant k (of type
// ktype) as its right operand: a comparison (its outcome in *compare), a value (in *value), or a
// form the fast paths leave to the general handlers (which also report a zero divisor).
enum class ConstantFold { Fail, Compare, Value };
__attribute__((always_inline)) inline ConstantFold FoldConstant(uint32_t n, uint32_t ktype, double x, double k,
                                                                double* value, int32_t* compare) {
    uint32_t op, mode;
    if (!VM_FusesWithConstant(n, ktype, &op, &mode)) return ConstantFold::Fail;
    if (op == VMOP_SET) {
        *compare = CompareDouble(mode, x - k, g_ComparisonEpsilon);
        return ConstantFold::Compare;
    }
    return VM_RealOperation<false>(VM_RealOpOf(op, n), x, k, value) ? ConstantFold::Value : ConstantFold::Fail;
}

template <typename T>
inline bool CompareExact(uint32_t kind, T a, T b) {
    switch (kind) {
        case CMP_LT: return a < b;
        case CMP_LE: return a <= b;
        case CMP_EQ: return a == b;
        case CMP_NE: return a != b;
        case CMP_GE: return a >= b;
        case CMP_GT: return a > b;
        default: return false;
    }
}

// Writes a copy of a slot's value at p as the general push makes it: a value holding a
// reference is copied with its count raised, anything else moves as its 16 bytes.
inline void PushSlotCopy(uint8_t* p, const RValue* v, uint32_t kind) {
    if (VM_UNLIKELY(RValue_KindHoldsReference(kind))) {
        RValue copy;
        COPY_RValue(&copy, v);
        VM_Store(p, copy);
    } else {
        Copy16(p, v);
    }
}
// The same for a read of a variable (push.v): a reference value goes through
// PushCountedCopy's variable rule (an array without an owner gets the slot).
inline void PushVariableCopy(uint8_t* p, const RValue* v, uint32_t kind) {
    if (VM_UNLIKELY(RValue_KindHoldsReference(kind)))
        PushCountedCopy(p, v, true);
    else
        Copy16(p, v);
}
// A value slot that the typed handlers read as a double (a real or a bool).
inline bool VM_SlotIsDouble(const uint8_t* p) {
    const uint32_t kind = VM_SlotKind(p) & VALUE_KIND_MASK;
    return kind == VALUE_REAL || kind == VALUE_BOOL;
}
inline void StoreReal(uint8_t* p, double d) {
    uint64_t tail = 0;  // flags 0, kind VALUE_REAL
    std::memcpy(p, &d, 8);
    std::memcpy(p + 8, &tail, 8);
}

// Slot slot of holder's variables (any object of the object runtime), null when holder is null
// or has no such slot.
__attribute__((always_inline)) inline RValue* HolderSlot(CInstance* holder, uint32_t slot) {
    QVObjectBase* object = QVObjectBase_OfInstance(holder);
    return object != nullptr && slot < static_cast<uint32_t>(object->m_slotCount) ? &object->m_slots[slot] : nullptr;
}

// The holder of slot slot of a whole variable through instance type inst when it is the running
// code's own: other (-2), or self for the global-else-self type (-6) on a name not marked
// global. Null for any other type or a marked name.
__attribute__((always_inline)) inline CInstance* NearHolder(const VMContext* ctx, int32_t inst, uint32_t slot) {
    if (inst == INST_OTHER) return ctx->other;
    // (Variable_GetGlobalFlag in line: no mark outside the table.)
    if (inst == INST_GLOBAL_OR_SELF &&
        (GlobalVarFlags == nullptr || slot >= static_cast<uint32_t>(GlobalVarFlagsLength) || GlobalVarFlags[slot] == 0))
        return ctx->self;
    return nullptr;
}

// The slot of a whole variable (id) that the general handlers would read or write in place for
// instance type inst, for the types the loop's own paths do not take first: a local (-7), and
// local-else-self (-8) when the local slot is there; other's slot (-2); self's slot for the
// global-else-self type (-6) on a name not marked global; the slot of the one instance an
// object's index or an instance id reaches (write: the one a store reaches). Null for anything
// else (a built-in variable, a variable the holder has no slot for, a global name, a reference
// that reaches no instance or several), which the general handlers take. The caller still
// checks what the slot holds.
__attribute__((always_inline)) inline RValue* VariableSlotOf(VMContext* ctx, int32_t inst, uint32_t id, RValue* lslots,
                                                             uint32_t lcount, bool write) {
    const uint32_t slot = id - static_cast<uint32_t>(VARIABLE_ID_USER_BASE);
    if (inst == INST_LOCAL || inst == INST_LOCAL_OR_SELF) return slot < lcount ? &lslots[slot] : nullptr;
    if (VM_IsBuiltinVariableId(id)) return nullptr;
    if (inst >= 0) {
        // An object's index or an instance id: the one instance the reference reaches.
        if (g_InstanceReferences.single == nullptr) return nullptr;
        return HolderSlot(g_InstanceReferences.single(inst, write), slot);
    }
    return HolderSlot(NearHolder(ctx, inst, slot), slot);
}

// The slot of variable id of the instance that a FK_VAR_ or FK_ELEMENT_ step at rec reaches
// through inst, an instance id or an object's index: the one instance the reference gives
// (write: the one a store reaches; an id gives the same for both), remembered in the record
// while no instance has come, gone, been marked, deactivated, changed its object or moved
// between the lists an object's index looks through since. Null when there is no such instance
// or slot.
__attribute__((always_inline)) inline RValue* ReferenceSlot(const VMFastOp* rec, int32_t inst, bool write) {
    CInstance* holder;
    if (VM_LIKELY(rec->aux == g_InstanceIdEpoch && rec->target == static_cast<uint32_t>(inst))) {
        holder = rec->instance;
    } else {
        if (g_InstanceReferences.single == nullptr) return nullptr;
        holder = g_InstanceReferences.single(inst, write);
        if (holder == nullptr) return nullptr;
        // The records are the loop's own memory; only the loop's view of them is read-only.
        auto* record = const_cast<VMFastOp*>(rec);
        record->instance = holder;
        record->target = static_cast<uint32_t>(inst);
        record->aux = g_InstanceIdEpoch;
    }
    return HolderSlot(holder, rec->slot - static_cast<uint32_t>(VARIABLE_ID_USER_BASE));
}

// The number of the plain field of self at source from (VM_FROM_SELF_FIELD), written at p as a
// real: false, with nothing written, when self is no instance.
__attribute__((always_inline)) inline bool StoreSelfField(const VMContext* ctx, uint32_t from, uint8_t* p) {
    double d;
    if (!VM_SelfFieldReal(ctx, from, &d)) return false;
    StoreReal(p, d);
    return true;
}

// The value a push.v self.v that a FK_LOCALS_BCALL step makes (source from, VM_FROM_SELF) reads,
// written at p as that push writes it, its kind word or-ed into *kinds (a value holding a
// reference is counted after all the pushes): a plain field's number, which needs self to be an
// instance, or a copy of one of self's slots, which any object may hold. False, with nothing
// done, when there is no such field or slot: the words then run one by one.
__attribute__((always_inline)) inline bool PushSelfSource(const VMContext* ctx, uint32_t from, uint8_t* p,
                                                          uint64_t* kinds) {
    if (from & VM_FROM_SELF_FIELD) return StoreSelfField(ctx, from, p);
    const RValue* v = VM_SelfSlot(ctx, (from & ~VM_FROM_BASE) / 16);
    if (v == nullptr) return false;
    uint64_t lo, hi;
    std::memcpy(&lo, v, 8);
    std::memcpy(&hi, reinterpret_cast<const uint8_t*>(v) + 8, 8);
    std::memcpy(p, &lo, 8);
    std::memcpy(p + 8, &hi, 8);
    *kinds |= hi;
    return true;
}

// The quick form a step remembers in place of none where it tries the remembered one without a
// look at null first: it never answers.
bool QuickNever(RValue*, CInstance*, int32_t, const RValue*, const RValue*, const RValue*) { return false; }

// A value that a quick form is tried on where it lies: there, and a plain real or an int32 (any
// other kind, an unset value among them, takes the pushes and the full call).
__attribute__((always_inline)) inline bool QuickTakes(const RValue* v) {
    return v != nullptr && (v->kind == VALUE_REAL || v->kind == VALUE_INT32);
}

// The value of a variable of self at source from (VM_FROM_SELF) where it lies, for the try of a
// quick form: one of self's slots, or a plain field of self made a real at scratch. Null when
// self has no such field or slot.
__attribute__((always_inline)) inline const RValue* SelfSourceInPlace(const VMContext* ctx, uint32_t from,
                                                                      uint8_t* scratch) {
    if (from & VM_FROM_SELF_FIELD)
        return StoreSelfField(ctx, from, scratch) ? reinterpret_cast<const RValue*>(scratch) : nullptr;
    return VM_SelfSlot(ctx, (from & ~VM_FROM_BASE) / 16);
}

// The variable whose array element a FK_ELEMENT_ step at rec reads (write: stores) through
// instance type inst: self's slot, the global object's, or the slot any whole access reaches.
// Null when there is none.
__attribute__((always_inline)) inline RValue* ElementHolder(VMContext* ctx, const VMFastOp* rec, int32_t inst,
                                                            RValue* lslots, uint32_t lcount, bool write) {
    const uint32_t slot = rec->slot - static_cast<uint32_t>(VARIABLE_ID_USER_BASE);
    if (inst == INST_SELF) return VM_SelfSlot(ctx, slot);
    if (inst == INST_GLOBAL) {
        return g_VMHooks.globalObject == Variable_HookGlobalObject && GlobalObject != nullptr &&
                       slot < static_cast<uint32_t>(GlobalObject->m_slotCount)
                   ? &GlobalObject->m_slots[slot]
                   : nullptr;
    }
    if (inst >= 0) return ReferenceSlot(rec, inst, write);
    return VariableSlotOf(ctx, inst, rec->slot, lslots, lcount, write);
}

// A local slot that a real can be stored over: it exists and holds nothing with a reference.
__attribute__((always_inline)) inline bool TakesReal(const RValue* lslots, uint32_t lcount, uint32_t slot) {
    return slot < lcount &&
           !RValue_KindHoldsReference(VM_SlotKind(reinterpret_cast<const uint8_t*>(&lslots[slot])) & VALUE_KIND_MASK);
}

// The call of built-in rec->slot on the argc arguments at sp that the run loop makes for a
// pre-decoded call (its BCALL_MADE), without the try of the quick form: as CallBuiltinKnown makes
// it, with the result in *result. False when anything is not as the loop left it (an error, an
// exception, a stack that moved, a context that went elsewhere): the loop then ends the call as
// CallBuiltinKnown does. low, pc and code are the loop's, which the context holds while all is well.
__attribute__((always_inline)) inline bool CallBuiltinMade(VMContext* ctx, const VMFastOp* rec, int32_t argc,
                                                           uint8_t* sp, RValue* result, const uint8_t* low, uint32_t pc,
                                                           const uint8_t* code) {
    const BuiltinFunction* const f = &g_BuiltinFunctions.records[rec->slot];
    CurrentBuiltinName = f->name;
    *result = RValue_MakeReal(0.0);
    const bool profiled = VM_UNLIKELY(g_ProfilerRecording);
    const bool timed = profiled && Profiler::PushBuiltin(rec->slot);
    f->fn(result, VM_BuiltinSelf(ctx->self, f), VM_BuiltinSelf(ctx->other, f), argc, reinterpret_cast<RValue*>(sp));
    g_pCurrentExec = ctx;
    if (profiled) Profiler::PopBuiltin(timed);
    // (A debugger that came to look at this block during the call, at a breakpoint or a step,
    // sees every word after it run on its own.)
    return VM_LIKELY((ctx->stopped | static_cast<int32_t>(g_VMException.pending)) == 0 &&
                     ctx->stack + VM_STACK_LOW_WATER == low && static_cast<uint32_t>(ctx->pc) == pc &&
                     reinterpret_cast<const uint8_t*>(ctx->words) == code && !VM_DebugLooks(ctx));
}

// Where the run loop goes on after the ending of a built-in call (EndBuiltinCall): the next word
// (with or without a look at the end of the words), a fused store's successor, or the waiting
// real result in accR pushed or passed on; with the loop's state as the ending left it. (Given
// back as a value: the loop's own variables never have their address taken, which would keep
// them in memory for the whole loop.)
enum class CallEnd { Dispatch, CheckedDispatch, StoredNext, AccOut, Acc };
struct CallEnding {
    CallEnd end;
    uint8_t* sp;
    uint32_t pc;
    uint32_t ipc;
    const VMFastOp* rec;
    double accR;
};

template <bool kAddSame>
__attribute__((always_inline)) inline CallEnding EndBuiltinCall(uint32_t argc, RValue& result, uint8_t* sp, uint32_t pc,
                                                                uint32_t ipc, const VMFastOp* rec, double accR,
                                                                RValue* lslots, uint32_t lcount, const VMFastOp* fast,
                                                                const uint8_t* base) {
    // Flags and kind of zero: a plain real without flags or marks.
    uint8_t* const out = sp + 16 * static_cast<size_t>(argc - 1);
    uint64_t tail;
    std::memcpy(&tail, reinterpret_cast<const uint8_t*>(&result) + 8, 8);
    if (kAddSame && tail == 0 &&
        VM_Load<uint64_t>(reinterpret_cast<const uint8_t*>(lslots) + rec->args.from[0] + 8) == 0) {
        // s += f(...) with s pushed by the step beneath the arguments (FK_LOCALS_BCALL2_1_ADD and
        // 3_2_ADD): the copy beneath is the plain real pushed, and the local still holds a real
        // without flags, which the sum replaces as acc_store replaces it (a local that came to
        // hold anything else takes the ways below).
        std::memcpy(&accR, &result, 8);
        accR = VM_Load<double>(out + 16) + accR;
        VM_Store<double>(reinterpret_cast<uint8_t*>(lslots) + rec->args.from[0], accR);
        rec = VM_FastOpAt(fast, ipc + 12);
        sp = out + 32;
        ipc += 12;
        pc = ipc + 8;
        if (VM_UNLIKELY(rec->flags & VMF_JUMP)) return {CallEnd::StoredNext, sp, pc, ipc, rec, accR};
        return {CallEnd::Dispatch, sp, pc, ipc, rec, accR};
    }
    if (rec->flags & VMF_DROP) {
        // popz.v of the result: a value holding a reference is released as popz releases it (a
        // plain real, the commonest, needs no look at its kind).
        const uint32_t kind = static_cast<uint32_t>(tail >> 32) & VALUE_KIND_MASK;
        if (VM_LIKELY(tail == 0 || kind != VALUE_UNSET)) {
            if (VM_UNLIKELY(tail != 0 && RValue_KindHoldsReference(kind))) {
                if (kind == VALUE_STRING) {
                    // A string, the commonest, is released here.
                    ReleaseStringAt(reinterpret_cast<uint8_t*>(&result));
                } else {
                    RValue_Release(&result);
                }
            }
            sp = out + 16;
            pc = rec->next;
            return {CallEnd::CheckedDispatch, sp, pc, ipc, rec, accR};
        }
    } else if ((rec->flags & VMF_ADD_STORE) && tail == 0 && out + 32 <= base && VM_SlotKind(out + 16) == VALUE_REAL &&
               TakesReal(lslots, lcount, VM_FastOpAt(fast, ipc + 12)->slot)) {
        // s += f(...): a plain real added to the plain real beneath it and stored into a local
        // that takes a real, as acc_vv_add and acc_store take them (anything else takes the
        // ways below).
        rec = VM_FastOpAt(fast, ipc + 12);
        std::memcpy(&accR, &result, 8);
        accR = VM_Load<double>(out + 16) + accR;
        StoreReal(reinterpret_cast<uint8_t*>(&lslots[rec->slot]), accR);
        sp = out + 32;
        ipc += 12;
        pc = ipc + 8;
        // (A b after the store, and the loop test it may go to, are stored_next's.)
        if (VM_UNLIKELY(rec->flags & VMF_JUMP)) return {CallEnd::StoredNext, sp, pc, ipc, rec, accR};
        return {CallEnd::Dispatch, sp, pc, ipc, rec, accR};
    } else if (const VMFastOp* const after = VM_FastOpAt(fast, pc); tail == 0 && after->acc != AK_PUSH) {
        // A plain real that the next word takes as a waiting result (s += f(...), x = f(...)).
        std::memcpy(&accR, &result, 8);
        sp = out + 16;
        if (after->acc == AK_VV_ADD) {
            // The commonest: added to the real beneath (s += f(...)), as acc_vv_add adds it.
            if (VM_UNLIKELY(sp + 16 > base || VM_SlotKind(sp) != VALUE_REAL))
                return {CallEnd::AccOut, sp, pc, ipc, rec, accR};
            rec = after;
            accR = VM_Load<double>(sp) + accR;
            sp += 16;
            ipc = pc;
            pc = rec->next;
        }
        return {CallEnd::Acc, sp, pc, ipc, rec, accR};
    } else if (after->acc == AK_STORE && after->slot < lcount) {
        // Any other result stored next into a local (a = string_copy(...)): it moves into the
        // slot as pop.v.v moves it, the slot's old string released after.
        RValue* const target = &lslots[after->slot];
        const uint32_t newKind = static_cast<uint32_t>(tail >> 32) & VALUE_KIND_MASK;
        const uint32_t oldKind = target->kind & VALUE_KIND_MASK;
        if (VM_LIKELY(newKind != VALUE_ARRAY && newKind != VALUE_PTR && newKind != VALUE_UNSET &&
                      oldKind != VALUE_ARRAY && oldKind != VALUE_PTR)) {
            RefString* const old = oldKind == VALUE_STRING ? target->pRefString : nullptr;
            Copy16(target, &result);
            if (old) old->Release();
            sp = out + 16;
            pc += 8;
            return {CallEnd::CheckedDispatch, sp, pc, ipc, rec, accR};
        }
    }
    Copy16(out, &result);
    sp = out;
    return {CallEnd::CheckedDispatch, sp, pc, ipc, rec, accR};
}

// The typed forms of the operations on numbers that the loop runs itself, by operation, type
// of the top (T1) and type of the value beneath (T2): every operation in the shapes of reals
// and values holding them, add, sub, mul and set also with two ints.
// clang-format off
#define VM_TYPED_SHAPES(X, OP) \
    X(OP, DOUBLE, DOUBLE)      \
    X(OP, VARIABLE, VARIABLE)  \
    X(OP, INT, VARIABLE)       \
    X(OP, VARIABLE, INT)       \
    X(OP, DOUBLE, VARIABLE)    \
    X(OP, VARIABLE, DOUBLE)
#define VM_TYPED_FORMS(X)      \
    X(ADD, INT, INT)           \
    X(SUB, INT, INT)           \
    X(MUL, INT, INT)           \
    X(SET, INT, INT)           \
    VM_TYPED_SHAPES(X, ADD)    \
    VM_TYPED_SHAPES(X, SUB)    \
    VM_TYPED_SHAPES(X, MUL)    \
    VM_TYPED_SHAPES(X, SET)    \
    VM_TYPED_SHAPES(X, DIV)    \
    VM_TYPED_SHAPES(X, REM)    \
    VM_TYPED_SHAPES(X, MOD)    \
    VM_TYPED_SHAPES(X, AND)    \
    VM_TYPED_SHAPES(X, OR)     \
    VM_TYPED_SHAPES(X, XOR)    \
    VM_TYPED_SHAPES(X, SHL)    \
    VM_TYPED_SHAPES(X, SHR)
// clang-format on
#define VM_TYPED_LABEL(OP, T1, T2) typed_##OP##_##T1##_##T2

// A typed operand as a real (an int32 or bool slot or a double slot; a value slot holds its double
// first).
template <uint32_t T>
__attribute__((always_inline)) inline double TypedNumber(const uint8_t* p) {
    if constexpr (T == VT_INT || T == VT_BOOL)
        return static_cast<double>(VM_Load<int32_t>(p));
    else
        return VM_Load<double>(p);
}
// Whether the value operands of a typed form (T1 at sp, T2 above it) are plain reals.
template <uint32_t T1, uint32_t T2>
__attribute__((always_inline)) inline bool PlainOperands(const uint8_t* sp) {
    if constexpr (T1 == VT_VARIABLE && T2 == VT_VARIABLE)
        return (VM_SlotKind(sp) | VM_SlotKind(sp + 16)) == 0;
    else if constexpr (T1 == VT_VARIABLE)
        return VM_SlotKind(sp) == 0;
    else if constexpr (T2 == VT_VARIABLE)
        return VM_SlotKind(sp + kVMTypeSizes.slot[T1]) == 0;
    else
        return true;
}
// The typed conversions of numbers that the loop runs itself, from the top's type T1 to T2;
// NEED_FIRST: the test for the value comes before the test of the form.
// clang-format off
#define VM_CONV_FORMS(X)          \
    X(INT, VARIABLE, false)       \
    X(DOUBLE, VARIABLE, false)    \
    X(VARIABLE, BOOL, false)      \
    X(VARIABLE, INT, true)        \
    X(VARIABLE, DOUBLE, true)     \
    X(BOOL, VARIABLE, true)       \
    X(INT, DOUBLE, true)          \
    X(DOUBLE, INT, true)
// clang-format on
#define VM_CONV_LABEL(T1, T2) conv_##T1##_##T2
// Whether the top (of type From) takes the loop's conversion to To.
template <uint32_t From, uint32_t To>
__attribute__((always_inline)) inline bool ConvertsFrom(const uint8_t* sp) {
    if constexpr (From == VT_VARIABLE && To == VT_BOOL)
        return VM_SlotKind(sp) == VALUE_REAL;
    else if constexpr (From == VT_VARIABLE)
        return VM_SlotIsDouble(sp);
    else
        return true;
}
// Stores the real d that a conversion from From read as To at p.
template <uint32_t From, uint32_t To>
__attribute__((always_inline)) inline void StoreConverted(uint8_t* p, double d) {
    if constexpr (To == VT_VARIABLE && From == VT_BOOL) {
        RValue v = RValue_MakeReal(d != 0 ? 1.0 : 0.0);
        v.kind = VALUE_BOOL;
        VM_Store(p, v);
    } else if constexpr (To == VT_VARIABLE) {
        StoreReal(p, d);
    } else if constexpr (To == VT_BOOL) {
        VM_Store<int32_t>(p, d > 0.5 ? 1 : 0);
    } else if constexpr (To == VT_INT) {
        VM_Store<int32_t>(p, VM_TruncInt32(d, std::numeric_limits<int32_t>::min()));
    } else {
        VM_Store<double>(p, d);
    }
}
// add, sub and mul of two ints: the result wraps (computed unsigned).
template <uint32_t Op>
__attribute__((always_inline)) inline int32_t IntOperation(int32_t a, int32_t b) {
    const uint32_t x = static_cast<uint32_t>(a), y = static_cast<uint32_t>(b);
    static_assert(Op == VMOP_ADD || Op == VMOP_SUB || Op == VMOP_MUL, "an int operation the loop runs");
    return static_cast<int32_t>(Op == VMOP_ADD ? x + y : Op == VMOP_SUB ? x - y : x * y);
}

// The value a fused local read reads (VM_LK_ENTRY): a local slot, or (VMF_ARG, whose slot is
// never a local's) one of the running code's arguments by the built-in variable id in the
// read's operand; null when there is none.
__attribute__((always_inline)) inline const uint8_t* FusedLocalRead(const VMFastOp* rec, const RValue* lslots,
                                                                    uint32_t lcount, const uint8_t* largs,
                                                                    int32_t largc) {
    const uint32_t slot = rec->slot;
    if (VM_LIKELY(slot < lcount)) return reinterpret_cast<const uint8_t*>(&lslots[slot]);
    const uint32_t an = slot & ~VM_ARG_SLOT;
    if (!(rec->flags & VMF_ARG) || g_VMArgumentTableCount != g_BuiltinVariables.count ||
        an >= static_cast<uint32_t>(largc) || largs == nullptr)
        return nullptr;
    return largs + 16 * an;
}

// a OP2 (b OP1 k) of the locals a (rec->slot) and b (rec->target), both plain reals, into *r;
// false (nothing changed but *r) when a local is missing or holds anything else, or an operation
// is not one the fused steps compute. A mod divides as integers by a whole constant
// (VMF_WHOLE_K), or multiplies: magic 0 when the record's flags say so (VMF_MOD_MAGIC), 1
// always, 2 never.
__attribute__((always_inline)) inline bool LocalPairOp(const VMFastOp* rec, const RValue* lslots, uint32_t lcount,
                                                       uint32_t first, uint32_t second, int magic, double* r) {
    const uint32_t sa = rec->slot, sb = rec->target;
    if (VM_UNLIKELY((sa > sb ? sa : sb) >= lcount)) return false;
    const RValue* a = &lslots[sa];
    const RValue* b = &lslots[sb];
    if (VM_UNLIKELY((VM_SlotKind(reinterpret_cast<const uint8_t*>(a)) |
                     VM_SlotKind(reinterpret_cast<const uint8_t*>(b))) != VALUE_REAL))
        return false;
    double t;
    if (first == VMOP_MOD && (magic == 1 || (magic == 0 && (rec->flags & VMF_MOD_MAGIC))))
        t = VM_RealModMagic(b->val, rec->modMagic);
    else if (first == VMOP_MOD && (rec->flags & VMF_WHOLE_K))
        t = VM_RealModWhole(b->val, static_cast<int64_t>(rec->k));
    else if (VM_UNLIKELY(!VM_RealOperation<false>(first, b->val, rec->k, &t)))
        return false;
    return VM_RealOperation<false>(second, a->val, t, r);
}

// ---------------------------------------------------------------------------------------------
// The fused steps on variables of self (VM_ExecSelf.inc), each run by one of these: the variable
// is an instance variable of self (rec->slot its slot) or, with VMF_SELF_FIELD, a built-in
// variable that is a plain field of the instance (rec->slot its id, rec->field the field the
// pre-decoder found for it: only self is checked here). A step answers the pc the loop goes on
// at, or kDecline, having changed nothing, for any value it does not take as it stands (another
// kind than a plain real, a self without the slot, a self that is no instance): the words then
// run as usual.
constexpr uint32_t kDecline = 0xFFFFFFFFu;

// x OP k of a fused step (add, sub or mul).
template <uint32_t Op>
__attribute__((always_inline)) inline double StepOp(double x, double k) {
    static_assert(Op == VMOP_ADD || Op == VMOP_SUB || Op == VMOP_MUL, "a step's operation");
    return Op == VMOP_ADD ? x + k : Op == VMOP_SUB ? x - k : x * k;
}

// *x := the real that self's variable holds.
__attribute__((always_inline)) inline bool SelfReal(const VMContext* ctx, const VMFastOp* rec, double* x) {
    if (rec->flags & VMF_SELF_FIELD) {
        const CInstance* inst = VM_SelfInstance(ctx);
        if (VM_UNLIKELY(inst == nullptr)) return false;
        *x = VM_StepFieldValue(inst, rec);
        return true;
    }
    const RValue* slot = VM_SelfSlot(ctx, rec->slot);
    if (VM_UNLIKELY(slot == nullptr || VM_SlotKind(reinterpret_cast<const uint8_t*>(slot)) != VALUE_REAL)) return false;
    *x = VM_Load<double>(reinterpret_cast<const uint8_t*>(slot));
    return true;
}

// push.v self.v alone, into the free slot at p: a plain field's real, or a copy of a slot
// holding a value without a reference.
__attribute__((always_inline)) inline bool SelfRead(const VMContext* ctx, const VMFastOp* rec, uint8_t* p) {
    if (rec->flags & VMF_SELF_FIELD) {
        const CInstance* inst = VM_SelfInstance(ctx);
        if (VM_UNLIKELY(inst == nullptr)) return false;
        StoreReal(p, VM_StepFieldValue(inst, rec));
        return true;
    }
    const RValue* v = VM_SelfSlot(ctx, rec->slot);
    const uint32_t kind =
        v != nullptr ? VM_SlotKind(reinterpret_cast<const uint8_t*>(v)) & VALUE_KIND_MASK : VALUE_UNSET;
    if (VM_UNLIKELY(kind == VALUE_UNSET || RValue_KindHoldsReference(kind))) return false;
    Copy16(p, v);
    return true;
}

// The constant's real stored as the pop would store it: through the field's store of a real,
// or into a slot holding no reference but perhaps a string, which is released.
__attribute__((always_inline)) inline bool SelfStoreConstant(const VMContext* ctx, const VMFastOp* rec) {
    if (rec->flags & VMF_SELF_FIELD) {
        CInstance* inst = VM_SelfInstance(ctx);
        if (VM_UNLIKELY(inst == nullptr)) return false;
        rec->field.storeReal(inst, rec->k);
        return true;
    }
    RValue* target = VM_SelfSlot(ctx, rec->slot);
    if (VM_UNLIKELY(target == nullptr)) return false;
    const uint32_t oldKind = VM_SlotKind(reinterpret_cast<const uint8_t*>(target)) & VALUE_KIND_MASK;
    if (VM_UNLIKELY(RValue_KindHoldsReference(oldKind) && oldKind != VALUE_STRING)) return false;
    RefString* old = oldKind == VALUE_STRING ? target->pRefString : nullptr;
    StoreReal(reinterpret_cast<uint8_t*>(target), rec->k);
    if (old) old->Release();
    return true;
}

// pop.v.v self.v of the value at sp: a real goes through the field's store of a real; a value
// without a reference (but a string, which moves) into a slot that holds none (but perhaps a
// string, which is released), as the pop moves it. Anything else is stored the general way.
__attribute__((always_inline)) inline bool SelfPop(const VMContext* ctx, const VMFastOp* rec, const uint8_t* sp) {
    if (rec->flags & VMF_SELF_FIELD) {
        CInstance* inst = VM_SelfInstance(ctx);
        if (VM_UNLIKELY(inst == nullptr || VM_SlotKind(sp) != VALUE_REAL)) return false;
        rec->field.storeReal(inst, VM_Load<double>(sp));
        return true;
    }
    RValue* target = VM_SelfSlot(ctx, rec->slot);
    if (VM_UNLIKELY(target == nullptr || !VM_SlotTakesMove(target, sp))) return false;
    RefString* old = (target->kind & VALUE_KIND_MASK) == VALUE_STRING ? target->pRefString : nullptr;
    Copy16(target, sp);
    if (old) old->Release();
    return true;
}

// A variable of self holding a plain real, a constant operation and the store back into the
// same variable: the real is replaced in its slot. Any other value, a self without the slot (a
// built-in variable, an object runtime's object without it) runs the words as usual.
template <uint32_t Op>
__attribute__((always_inline)) inline bool SelfSlotStep(const VMContext* ctx, const VMFastOp* rec) {
    QVObjectBase* self = QVObjectBase_OfInstance(ctx->self);
    const uint32_t slot = rec->slot;
    if (VM_UNLIKELY(self == nullptr || slot >= static_cast<uint32_t>(self->m_slotCount))) return false;
    uint8_t* v = reinterpret_cast<uint8_t*>(&self->m_slots[slot]);
    if (VM_UNLIKELY(VM_SlotKind(v) != VALUE_REAL)) return false;
    StoreReal(v, StepOp<Op>(VM_Load<double>(v), rec->k));
    return true;
}

// v = v OP k on a built-in variable of self that is a plain field, holding a number: its value
// is read in place and the result stored as its setter stores a real.
template <uint32_t Op>
__attribute__((always_inline)) inline bool SelfFieldStep(const VMContext* ctx, const VMFastOp* rec) {
    CInstance* inst = VM_SelfInstance(ctx);
    if (VM_UNLIKELY(inst == nullptr)) return false;
    rec->field.storeReal(inst, StepOp<Op>(VM_StepFieldValue(inst, rec), rec->k));
    return true;
}

// A constant added to or taken from a variable of self, stored back, and the stored value
// compared (Cmp) with a constant, with the forward bt or bf after it (hp -= 1; if (hp <= 0) ...):
// the store as the self step alone makes it, the value read back as the comparison's read reads
// it, then on to target when the comparison holds, else to next (VM_Predecode's
// FuseSelfStepBranch). A forward branch cannot loop: no look at the messages. The variable is a
// slot of self, or with kField a plain field.
template <uint32_t Op, uint32_t Cmp, bool kField>
__attribute__((always_inline)) inline uint32_t SelfStepBranch(const VMContext* ctx, const VMFastOp* rec,
                                                              const VMFastOp* fast) {
    double x;
    if constexpr (kField) {
        CInstance* inst = VM_SelfInstance(ctx);
        if (VM_UNLIKELY(inst == nullptr)) return kDecline;
        const uint8_t* at = reinterpret_cast<const uint8_t*>(inst) + rec->field.offset;
        rec->field.storeReal(inst, StepOp<Op>(static_cast<double>(VM_Load<float>(at)), rec->k));
        x = static_cast<double>(VM_Load<float>(at));
    } else {
        QVObjectBase* self = QVObjectBase_OfInstance(ctx->self);
        const uint32_t slot = rec->slot;
        if (VM_UNLIKELY(self == nullptr || slot >= static_cast<uint32_t>(self->m_slotCount))) return kDecline;
        uint8_t* v = reinterpret_cast<uint8_t*>(&self->m_slots[slot]);
        if (VM_UNLIKELY(VM_SlotKind(v) != VALUE_REAL)) return kDecline;
        x = StepOp<Op>(VM_Load<double>(v), rec->k);
        StoreReal(v, x);
    }
    return CompareDouble(Cmp, x - VM_FastOpAtOffset(fast, rec->aux)->k, g_ComparisonEpsilon) ? rec->target : rec->next;
}

// self.a = self.a OP self.b (FK_SELF_VV_): both read as their pushes read them (a plain real in
// a slot, or a field's value), the result stored as the pop stores a real; with
// VMF_THEN_BRANCH, a read back as the comparison after it reads it, compared and branched on
// forward. Anything else (another kind of value, a slot self lacks, a self that is no instance
// with a field to read) runs the words as usual.
template <uint32_t Op>
__attribute__((always_inline)) inline uint32_t SelfPairStep(const VMContext* ctx, const VMFastOp* rec,
                                                            const VMFastOp* fast) {
    CInstance* const inst = ctx->self;
    QVObjectBase* const self = QVObjectBase_OfInstance(inst);
    if (VM_UNLIKELY(self == nullptr)) return kDecline;
    const bool isInstance = self->m_objectType == QVObjectBase::TYPE_INSTANCE;
    const uint32_t source = rec->selfPair.source;
    double b;
    if (rec->flags & VMF_SELF_B_FIELD) {
        if (VM_UNLIKELY(!isInstance)) return kDecline;
        const uint8_t* bp = reinterpret_cast<const uint8_t*>(inst) + source;
        b = (rec->flags & VMF_SELF_B_INT) ? static_cast<double>(VM_Load<int32_t>(bp))
                                          : static_cast<double>(VM_Load<float>(bp));
    } else {
        if (VM_UNLIKELY(source >= static_cast<uint32_t>(self->m_slotCount))) return kDecline;
        const uint8_t* bp = reinterpret_cast<const uint8_t*>(&self->m_slots[source]);
        if (VM_UNLIKELY(VM_SlotKind(bp) != VALUE_REAL)) return kDecline;
        b = VM_Load<double>(bp);
    }
    double x;
    if (rec->flags & VMF_SELF_FIELD) {
        if (VM_UNLIKELY(!isInstance)) return kDecline;
        const uint8_t* at = reinterpret_cast<const uint8_t*>(inst) + rec->field.offset;
        rec->field.storeReal(inst, StepOp<Op>(static_cast<double>(VM_Load<float>(at)), b));
        if (!(rec->flags & VMF_THEN_BRANCH)) return rec->next;
        x = static_cast<double>(VM_Load<float>(at));
    } else {
        const uint32_t slot = rec->slot;
        if (VM_UNLIKELY(slot >= static_cast<uint32_t>(self->m_slotCount))) return kDecline;
        uint8_t* v = reinterpret_cast<uint8_t*>(&self->m_slots[slot]);
        if (VM_UNLIKELY(VM_SlotKind(v) != VALUE_REAL)) return kDecline;
        x = StepOp<Op>(VM_Load<double>(v), b);
        StoreReal(v, x);
        if (!(rec->flags & VMF_THEN_BRANCH)) return rec->next;
    }
    return CompareDouble(rec->mode, x - VM_FastOpAtOffset(fast, rec->aux)->k, g_ComparisonEpsilon)
               ? rec->selfPair.whenHolds
               : rec->next;
}

}  // namespace

namespace {
// Between two runs of a walk inside the loop: a result or handlers the run left are released,
// and the next run gets locals of its own.
__attribute__((noinline)) void EndWalkRun(VMContext* ctx, uint8_t* sp);
__attribute__((noinline)) void RenewWalkLocals(VMRunPass* pass, VMContext* ctx);
// The long switch of a walk to its next run (see walk_switch): false when the walk ends here.
__attribute__((noinline)) bool StartWalkRun(VMContext* ctx, VMRunWalk* walk, uint8_t* sp);

// The next instance of a walk: the node's own while its stamp allows (the gate has not moved
// since the walk last set the limit), else the walk's answer (null at its end).
__attribute__((always_inline)) inline CInstance* NextWalkInstance(VMRunWalk* walk) {
    ObjectInstanceNode* node = walk->node;
    if (VM_UNLIKELY(node == nullptr || node->stamp >= walk->limit)) return walk->next(walk);
    ObjectInstanceNode* after = node->next;
    walk->node = after;
    if (after != nullptr) {
        const char* ahead = reinterpret_cast<const char*>(after->instance);
        __builtin_prefetch(ahead);
        __builtin_prefetch(ahead + walk->aheadOffset);
    }
    return node->instance;
}
}  // namespace

// GCC's straight-line vectoriser stays off the loop; clang has no per-function switch for it.
#if defined(__clang__)
#define VM_LOOP_NO_SLP
#else
#define VM_LOOP_NO_SLP __attribute__((optimize("no-tree-slp-vectorize")))
#endif

// The run loop's macros: they name the loop's own state (its locals below) and its labels, and
// are defined for it alone (undefined after it).
// The loop's state for the words at wordsOf(buf) and the context's frame: the new pc, the frame
// and the locals, the arguments, and the words' records (the debug loop's own in the debug loop).
#define LOAD_CODE(buf, wordsOf, sizeOf, newPc)                                                       \
    do {                                                                                             \
        VMBuffer* lbuf = (buf);                                                                      \
        code = reinterpret_cast<const uint8_t*>(wordsOf);                                            \
        size = static_cast<uint32_t>(sizeOf);                                                        \
        pc = static_cast<uint32_t>(newPc);                                                           \
        base = ctx->stackStart;                                                                      \
        QVObjectBase* elocals = ctx->locals;                                                         \
        lslots = elocals ? elocals->m_slots : nullptr;                                               \
        lcount = elocals ? static_cast<uint32_t>(elocals->m_slotCount) : 0u;                         \
        largs = reinterpret_cast<const uint8_t*>(g_VMArgs);                                          \
        largc = g_VMArgCount;                                                                        \
        if constexpr (!kDebug) {                                                                     \
            if (lbuf && lbuf->fastOps && lbuf->fastWords == (wordsOf) && lbuf->fastSize == (sizeOf)) \
                fast = static_cast<const VMFastOp*>(lbuf->fastOps);                                  \
            else                                                                                     \
                fast = VM_FastOpsFor(lbuf, wordsOf, sizeOf, labels, &ownedFast);                     \
        } else {                                                                                     \
            fast = VM_DebugFastOpsFor(lbuf, wordsOf, sizeOf, labels, &ownedFast);                    \
        }                                                                                            \
        if (VM_UNLIKELY(fast == nullptr)) goto no_memory;                                            \
    } while (0)
// Everything from the context, after anything out of line ran (the stack block may have moved).
#define RELOAD()                                                  \
    do {                                                          \
        LOAD_CODE(ctx->code, ctx->words, ctx->codeSize, ctx->pc); \
        low = ctx->stack + VM_STACK_LOW_WATER;                    \
        stackTop = ctx->stack + ctx->stackSize;                   \
    } while (0)
// The code of a checked entry that the context has just switched to (a script call or return on
// the same block).
#define ENTER(entryPtr, newPc) LOAD_CODE((entryPtr)->code, (entryPtr)->code->words, (entryPtr)->code->size, newPc)
// The loop's state for a script just entered by the loop (EnterScript) with its frame at frame
// and argc arguments: the callee's words, frame, locals and arguments (its records and pc are the
// caller's business).
#define CALLEE_STATE(frame, argc)                                            \
    do {                                                                     \
        uint8_t* const cframe = (frame);                                     \
        code = reinterpret_cast<const uint8_t*>(ctx->words);                 \
        sp = base = cframe;                                                  \
        QVObjectBase* clocals = ctx->locals;                                 \
        lslots = clocals ? clocals->m_slots : nullptr;                       \
        lcount = clocals ? static_cast<uint32_t>(clocals->m_slotCount) : 0u; \
        largs = cframe + sizeof(VMCallFrame);                                \
        largc = static_cast<int32_t>(argc);                                  \
    } while (0)
#define SYNC()                                           \
    do {                                                 \
        ctx->pc = static_cast<int32_t>(pc);              \
        ctx->instructionStart = static_cast<int32_t>(ipc); \
    } while (0)
// Every branch counts down g_HostStopCountdown; the one that brings it to 0 may pump the window
// messages (VM_BranchPump: at most once a millisecond, every branch while a stop signal is
// pending), and the pump counts again from HOST_STOP_COUNTDOWN_START. A stop signal sets the
// count to 0, so that a loop whose iterations are slow (long built-in calls) still ends at once
// without a second test on every branch. The pump stops every running context when the signal
// ends the game.
#define BRANCH_POLL()                                                   \
    do {                                                                \
        const std::sig_atomic_t branchesLeft = g_HostStopCountdown - 1; \
        g_HostStopCountdown = branchesLeft;                             \
        if (VM_UNLIKELY(branchesLeft <= 0)) {                           \
            SYNC();                                                     \
            VM_BranchPump();                                            \
            GC_BranchSafePoint(ctx, sp);                                \
            if (ctx->stopped) goto stopped;                             \
        }                                                               \
    } while (0)
// Each handler moves pc past its own instruction: hot handlers know their length, and those
// that take no operand send a word with the operand bit to the generic path.
#define NOOP_ENTRY()                                    \
    if (VM_UNLIKELY(VM_HasOperand(w))) goto op_generic; \
    pc = ipc + 4
// Local slot s exists and holds nothing with a reference, so a real can be stored over it.
#define TAKES_REAL(s) TakesReal(lslots, lcount, (s))
#define NEED(n) \
    if (VM_UNLIKELY(sp + (n) > base)) goto underflow
// After an accessor of a built-in variable ran out of line (no code runs there: the loop's
// state stays), as after a handler.
#define AFTER_ACCESSOR()                                       \
    do {                                                       \
        if (VM_UNLIKELY(g_VMException.pending)) goto exception; \
        if (sp == nullptr || ctx->stopped) goto stopped;        \
        if (VM_UNLIKELY(pc >= size)) goto end_of_code;          \
    } while (0)
// After anything out of line that may run code, raise an exception or move the block (a
// handler, a call): everything from the context.
#define AFTER_CALL()                                            \
    do {                                                        \
        if (VM_UNLIKELY(g_VMException.pending)) goto exception; \
        if (sp == nullptr || ctx->stopped) goto stopped;        \
        RELOAD();                                               \
        GROW();                                                 \
        RESUME();                                               \
    } while (0)
// A fused step that does not take its case: the first word runs by its own handler.
#define DECLINE() goto* table[VM_DispatchKey(w)]
#define GROW()                                                    \
    if (VM_UNLIKELY(sp < low)) {                                  \
        SYNC();                                                   \
        sp = VM_GrowStack(sp, ctx);                               \
        if (sp == nullptr) goto stopped;                          \
        RELOAD();                                                 \
    }
// The debug loop looks at the debugger before the step (DebugPause); while it must look before
// every instruction of the running block (a breakpoint in it, a step), the step is that word run
// by its own handler (EXACT), else the record's step as in the plain loop. Between the
// instruction last looked at and the next breakpoint after it, the words need no look.
#define DISPATCH()                                                              \
    do {                                                                        \
        ipc = pc;                                                               \
        if constexpr (kDebug) {                                                 \
            if (VM_UNLIKELY(++debugCount > 20000 || VM_DebugLooks(ctx))) {      \
                if (debugCount <= 20000 && VM_DebugClearAhead(ctx->code, pc)) { \
                    joinLimit = g_VMDebugJoin.limit;                            \
                } else {                                                        \
                    SYNC();                                                     \
                    if (!DebugPause(ctx, &debugCount, &lastPoll)) goto stopped; \
                    joinLimit = VM_DebugJoinLimit(ctx->code, pc);               \
                }                                                               \
                if (VM_DebugLooks(ctx)) {                                       \
                    exact = true;                                               \
                    w = VM_Load<uint32_t>(code + pc);                           \
                    goto* table[VM_DispatchKey(w)];                             \
                }                                                               \
            }                                                                   \
            exact = false;                                                      \
        }                                                                       \
        rec = VM_FastOpAt(fast, pc);                                            \
        w = rec->word;                                                          \
        goto * rec->label;                                                      \
    } while (0)
// The debug loop runs the current word by its own handler (EXACT), which joins the words after it
// (JOINS: the 16 bytes at pc) only where no breakpoint lies among them and no step runs.
#define EXACT() (kDebug && exact)
#define JOINS() (!EXACT() || static_cast<uint64_t>(pc) + 16 <= joinLimit)

// "exit" of a called script, or the end of its words: it returns the real 0.
#define RETURN_ZERO()   \
    do {                \
        retLo = 0;      \
        retHi = 0;      \
        goto ret_value; \
    } while (0)
// The same after the loop's state was reloaded from the context (RELOAD).
#define RESUME()                          \
    do {                                  \
        if (pc >= size) goto end_of_code; \
        DISPATCH();                       \
    } while (0)
// The next instruction, unless pc has reached the end of the words.
#define NEXT()                                         \
    do {                                               \
        if (VM_UNLIKELY(pc >= size)) goto end_of_code; \
        DISPATCH();                                    \
    } while (0)

#define VM_ACC_CASE(name, label) \
    case AK_##name: goto label;
// A real result waits in accR for the instruction at pc: the record there says where it goes.
// The two commonest places, a local and the stack, are tested first: each use of ACC() then
// branches on its own instead of all sharing the switch's one indirect jump.
// (The debug loop's word alone gives it to acc.)
#define ACC()                                     \
    do {                                          \
        if (EXACT()) goto acc;                    \
        rec = VM_FastOpAt(fast, pc);              \
        if (rec->acc == AK_STORE) goto acc_store; \
        if (rec->acc == AK_PUSH) goto acc_out;    \
        switch (rec->acc) {                       \
            VM_ACC_OPERAND_KINDS(VM_ACC_CASE)     \
            default: goto acc_out;                \
        }                                         \
    } while (0)

// The word n at at takes the number constant k (of type ktype) with the real x as its left
// operand (FoldConstant): a comparison goes to its branch, a value waits in accR; TAKEN (sp's
// change) runs first. Any other word goes on below.
#define FOLD_CONSTANT(n, ktype, x, k, at, TAKEN)                                                      \
    do {                                                                                              \
        double folded;                                                                                \
        const ConstantFold fold =                                                                     \
            JOINS() ? FoldConstant((n), (ktype), (x), (k), &folded, &setResult) : ConstantFold::Fail; \
        if (fold != ConstantFold::Fail) {                                                             \
            TAKEN;                                                                                    \
            ipc = (at);                                                                               \
            pc = ipc + 4;                                                                             \
            if (fold == ConstantFold::Compare) goto set_branch;                                       \
            accR = folded;                                                                            \
            ACC();                                                                                    \
        }                                                                                             \
    } while (0)

template <bool kDebug>
VM_LOOP_NO_SLP static uint8_t* RunLoop(VMContext* ctx) {
    static void* table[VM_DISPATCH_KEYS];
    static VMFastLabels labels;  // this loop's code addresses for the pre-decoded records
    static bool built = false;
    if (!built) {
        // Every key runs the operation's handler through op_generic, but for the hot typed
        // forms below and the branches, whose keys hold offset bits where the types would be.
        for (uint32_t k = 0; k < VM_DISPATCH_KEYS; ++k) table[k] = &&op_generic;
        for (uint32_t bits = 0; bits < 256; ++bits) {
            table[VM_DispatchKeyOf(VMOP_B, 0, 0) | bits] = &&op_b;
            table[VM_DispatchKeyOf(VMOP_BT, 0, 0) | bits] = &&op_bt;
            table[VM_DispatchKeyOf(VMOP_BF, 0, 0) | bits] = &&op_bf;
        }
        constexpr auto K = VM_DispatchKeyOf;
        table[K(VMOP_PUSH, VT_DOUBLE, 0)] = &&push_d;
        table[K(VMOP_PUSH, VT_LONG, 0)] = &&push_d;
        table[K(VMOP_PUSH, VT_INT, 0)] = &&push_i;
        table[K(VMOP_PUSH, VT_BOOL, 0)] = &&push_i;
        table[K(VMOP_PUSH, VT_FLOAT, 0)] = &&push_i;
        table[K(VMOP_PUSH, VT_ERROR, 0)] = &&push_e;
        table[K(VMOP_PUSHI, VT_ERROR, 0)] = &&push_e;
        table[K(VMOP_PUSHLOC, VT_VARIABLE, 0)] = &&push_local;
        table[K(VMOP_POP, VT_VARIABLE, VT_VARIABLE)] = &&pop_local_v;
        table[K(VMOP_PUSH, VT_VARIABLE, 0)] = &&push_var;
        table[K(VMOP_PUSHGLB, VT_VARIABLE, 0)] = &&push_global;
        table[K(VMOP_POPZ, VT_VARIABLE, 0)] = &&popz_v;
        table[K(VMOP_POPZ, VT_INT, 0)] = &&popz_4;
        table[K(VMOP_POPZ, VT_BOOL, 0)] = &&popz_4;
        table[K(VMOP_POPZ, VT_DOUBLE, 0)] = &&popz_8;
        table[K(VMOP_CONV, VT_STRING, VT_VARIABLE)] = &&conv_s_v;
        table[K(VMOP_PUSH, VT_STRING, 0)] = &&push_s;
#define VM_CONV_KEY(T1, T2, NEED_FIRST) table[K(VMOP_CONV, VT_##T1, VT_##T2)] = &&VM_CONV_LABEL(T1, T2);
        VM_CONV_FORMS(VM_CONV_KEY)
#undef VM_CONV_KEY
        table[K(VMOP_NEG, VT_VARIABLE, VT_VARIABLE)] = &&neg_v;
        table[K(VMOP_NOT, VT_VARIABLE, VT_VARIABLE)] = &&not_v;
        table[K(VMOP_NOT, VT_BOOL, VT_BOOL)] = &&not_b;
        table[K(VMOP_CALL, VT_INT, 0)] = &&call_i;
        table[K(VMOP_RET, VT_VARIABLE, 0)] = &&ret_v;
        table[K(VMOP_EXIT, VT_INT, 0)] = &&op_exit;
        for (uint32_t bits = 0; bits < 256; ++bits) table[VM_DispatchKeyOf(VMOP_POPENV, 0, 0) | bits] = &&op_popenv;
        table[K(VMOP_EXIT, VT_ERROR, 0)] = &&op_exit;
        // The typed forms of the operations on numbers (below the loop's other labels).
#define VM_TYPED_KEY(OP, T1, T2) table[K(VMOP_##OP, VT_##T1, VT_##T2)] = &&VM_TYPED_LABEL(OP, T1, T2);
        VM_TYPED_FORMS(VM_TYPED_KEY)
#undef VM_TYPED_KEY
        table[K(VMOP_ADD, VT_STRING, VT_VARIABLE)] = &&add_sv;
        labels.table = table;
        labels.fused[FK_PLAIN] = nullptr;
#define VM_FUSED_LABEL(name, label) labels.fused[FK_##name] = &&label;
        VM_FAST_KINDS(VM_FUSED_LABEL)
#undef VM_FUSED_LABEL
        const void* pairs[4][2] = {{&&l_lk_add_add, &&l_lk_add_sub},
                                   {&&l_lk_sub_add, &&l_lk_sub_sub},
                                   {&&l_lk_mul_add, &&l_lk_mul_sub},
                                   {&&l_lk_mod_add, &&l_lk_mod_sub}};
        std::memcpy(labels.localPair, pairs, sizeof pairs);
        const void* same[4][2] = {{&&l_lk_same_add_add, &&l_lk_same_add_sub},
                                  {&&l_lk_same_sub_add, &&l_lk_same_sub_sub},
                                  {&&l_lk_same_mul_add, &&l_lk_same_mul_sub},
                                  {&&l_lk_same_mod_add, &&l_lk_same_mod_sub}};
        std::memcpy(labels.localPairSame, same, sizeof same);
        labels.modMagicSame[0] = &&l_lk_magic_mod_add;
        labels.modMagicSame[1] = &&l_lk_magic_mod_sub;
#define VM_CMP_LABELS(P, S) \
    { nullptr, &&P##lt##S, &&P##le##S, &&P##eq##S, &&P##ne##S, &&P##ge##S, &&P##gt##S }
        const void* selfBranch[2][7] = {VM_CMP_LABELS(self_, _bt), VM_CMP_LABELS(self_, _bf)};
        std::memcpy(labels.selfBranch, selfBranch, sizeof selfBranch);
        const void* selfStepBranch[2][2][7] = {{VM_CMP_LABELS(self_add_, ), VM_CMP_LABELS(self_sub_, )},
                                               {VM_CMP_LABELS(self_add_, _field), VM_CMP_LABELS(self_sub_, _field)}};
#undef VM_CMP_LABELS
        std::memcpy(labels.selfStepBranch, selfStepBranch, sizeof selfStepBranch);
        built = true;
    }

    // Machine state in locals; written back to the context before anything out of line runs.
    const uint8_t* code;
    uint32_t size;
    uint32_t pc;
    uint32_t ipc = 0;
    uint32_t w = 0;
    uint8_t* sp = ctx->stackStart;
    uint8_t* base;      // values never pop above the current frame record
    uint8_t* low;       // below this a push grows the block
    uint8_t* stackTop;  // the block's end, set with low: a position's distance from the top is
                        // what a growth of the block keeps
    uint32_t debugCount = 0;
    int64_t lastPoll = 0;
    [[maybe_unused]] bool exact = false;      // the debug loop runs the current word alone (EXACT)
    [[maybe_unused]] uint32_t joinLimit = 0;  // ... and joins no words from this offset on (JOINS)
    const uint8_t* opnd;
    RValue* lslots;  // the locals' slots and their count, cached while the locals stay
    uint32_t lcount;
    // The running code's arguments (g_VMArgs, g_VMArgCount), cached like the locals: they only
    // change through calls, returns and stack growth, each of which reloads them.
    const uint8_t* largs;
    int32_t largc;
    int32_t setResult = 0;
    int32_t konst = 0;
    double konstD = 0;
    double accR = 0;
    uint32_t konstType = VT_INT;
    uint64_t retLo = 0, retHi = 0;  // a value returned from a called script, in two halves
    RValue callResult;              // a built-in call's result, as its routine or its quick form writes it
    int32_t bcallArgc = 0;          // the argument count of a built-in call that ended out of the way
    uint32_t bcallPushed = 0;       // the values a locals_bcall step pushed, one not a plain real
    // The loop dispatches through the pre-decoded records of the running words (the debug loop
    // through its own, but for the words it runs one by one).
    const VMFastOp* fast = nullptr;
    const VMFastOp* rec = nullptr;
    VMFastOp* ownedFast = nullptr;     // records of words that are not their buffer's own
    [[maybe_unused]] VMRunWalk* walk;  // ctx->walk, as the run's end read it before going to the walk's switch

    RELOAD();
    RESUME();

op_generic : {
    uint32_t op = VM_Operation(w);
    pc = ipc + static_cast<uint32_t>(VM_InstructionLength(w));
    if (VM_UNLIKELY(pc > size)) goto end_of_code;
    if (op == VMOP_B) goto branch_b;
    if (op == VMOP_BT) goto branch_bt;
    if (op == VMOP_BF) goto branch_bf;
    SYNC();
    sp = kHandlers.of[op](w, sp, code + ipc + 4, ctx);
    AFTER_CALL();
}

push_d : {
    if (VM_UNLIKELY(!(VM_HasOperand(w)))) goto op_generic;
    pc = ipc + 12;
    if (VM_Type1(w) == VT_DOUBLE) {
        konstD = VM_Load<double>(code + ipc + 4);
        konstType = VT_DOUBLE;
        goto num_constant;
    }
    sp -= 8;
    std::memcpy(sp, code + ipc + 4, 8);
    GROW();
    DISPATCH();
}
push_i : {
    if (VM_UNLIKELY(!(VM_HasOperand(w)))) goto op_generic;
    pc = ipc + 8;
    if (VM_Type1(w) != VT_INT) {
        sp -= 4;
        std::memcpy(sp, code + ipc + 4, 4);
        GROW();
        DISPATCH();
    }
    konst = VM_Load<int32_t>(code + ipc + 4);
    goto int_constant;
}
push_e : {
    pc = ipc + 4;
    konst = VM_Immediate(w);
    goto int_constant;
}
int_constant : {
    konstType = VT_INT;
    konstD = konst;
    goto num_constant;
}
num_constant : {
    // A number constant met by the instruction that consumes it with a real value beneath
    // (i = i + 1, i < n, s & 255, x * 1.5): both run here and the constant never touches the
    // stack.
    if (VM_LIKELY(pc + 4 <= size && sp + 16 <= base)) {
        uint32_t n = VM_Load<uint32_t>(code + pc);
        if (VM_SlotKind(sp) == VALUE_REAL) FOLD_CONSTANT(n, konstType, VM_Load<double>(sp), konstD, pc, sp += 16);
    }
    // A constant made a value by the conv straight after it (an argument's push, the common
    // shape): the real goes on the stack at once.
    if (VM_LIKELY(pc + 4 <= size) &&
        VM_Load<uint32_t>(code + pc) == (konstType == VT_INT ? VM_Word(OP_CONV, VT_INT, VT_VARIABLE, 0)
                                                             : VM_Word(OP_CONV, VT_DOUBLE, VT_VARIABLE, 0)) &&
        JOINS()) {
        sp -= 16;
        StoreReal(sp, konstD);
        ipc = pc;
        pc += 4;
        GROW();
        DISPATCH();
    }
    // The constant goes on the stack.
    if (konstType == VT_INT) {
        sp -= 4;
        VM_Store<int32_t>(sp, konst);
    } else {
        sp -= 8;
        VM_Store<double>(sp, konstD);
    }
    GROW();
    DISPATCH();
}
acc : {
    // A real result held in accR whose slot would end at sp. What follows decides where it
    // goes: straight into a local, into a further operation with a constant, or a comparison
    // with a constant and a branch; otherwise it is pushed.
    if (VM_LIKELY(pc + 16 <= size) && JOINS()) {
        uint32_t n = VM_Load<uint32_t>(code + pc);
        uint32_t slot, fop, mode;
        if (VM_LocalStoreSlot(n, VM_Load<uint32_t>(code + pc + 4), &slot)) {
            if (TAKES_REAL(slot)) {
                StoreReal(reinterpret_cast<uint8_t*>(&lslots[slot]), accR);
                ipc = pc;
                pc += 8;
                DISPATCH();
            }
        } else if (VM_FusesWithValue(n, &fop, &mode) && sp + 16 <= base && VM_SlotKind(sp) == VALUE_REAL) {
            // The result is the right operand of a value operation whose left operand is the
            // real beneath it (s + i * 3, s < x * 2).
            double left = VM_Load<double>(sp);
            if (fop == VMOP_SET) {
                setResult = CompareDouble(mode, left - accR, g_ComparisonEpsilon);
                sp += 16;
                ipc = pc;
                pc += 4;
                goto set_branch;
            }
            if (!VM_RealOperation<false>(VM_RealOpOf(fop, n), left, accR, &accR)) goto acc_push;
            sp += 16;
            ipc = pc;
            pc += 4;
            ACC();
        } else {
            uint32_t klen, ktype;
            double k;
            int32_t ki = 0;
            if (!VM_NumberConstant(code + pc, size - pc, &klen, &ktype, &k, &ki)) goto acc_push;
            FOLD_CONSTANT(VM_Load<uint32_t>(code + pc + klen), ktype, accR, k, pc + klen, (void)0);
        }
    }
acc_push:
    sp -= 16;
    StoreReal(sp, accR);
    GROW();
    DISPATCH();
}
value_result : {
    // A real just computed at the top, stored next into a local (pop.v.v to a local without
    // index): the value goes straight to the slot.
    if (VM_LIKELY(pc + 8 <= size) && JOINS()) {
        uint32_t n = VM_Load<uint32_t>(code + pc);
        uint32_t slot;
        if (VM_LocalStoreSlot(n, VM_Load<uint32_t>(code + pc + 4), &slot)) {
            if (slot < lcount && !RValue_KindIsCounted(lslots[slot].kind & VALUE_KIND_MASK)) {
                RValue* target = &lslots[slot];
                RefString* old = (target->kind & VALUE_KIND_MASK) == VALUE_STRING ? target->pRefString : nullptr;
                Copy16(target, sp);
                if (old) old->Release();
                sp += 16;
                ipc = pc;
                pc += 8;
                DISPATCH();
            }
        }
    }
    DISPATCH();
}
push_local : {
    if (VM_UNLIKELY(!(VM_HasOperand(w)))) goto op_generic;
    pc = ipc + 8;
    opnd = code + ipc + 4;
    uint32_t slot = VM_VarSlot(VM_Load<uint32_t>(opnd));
    if (VM_UNLIKELY(slot >= lcount)) goto op_generic;
    const RValue* v = &lslots[slot];
    uint32_t kind = v->kind & VALUE_KIND_MASK;
    if (VM_UNLIKELY(kind == VALUE_UNSET)) goto op_generic;
    if (v->kind == VALUE_REAL && VM_LIKELY(pc + 16 <= size)) {
        // A real local, a number constant and the instruction that combines them (i + 1,
        // i < n, x * 1.5), perhaps stored straight back (i = i + 1): one step, nothing goes
        // through the stack.
        uint32_t klen, ktype;
        double k;
        if (!VM_NumberConstant(code + pc, size - pc, &klen, &ktype, &k, &konst)) goto local_push;
        FOLD_CONSTANT(VM_Load<uint32_t>(code + pc + klen), ktype, v->val, k, pc + klen, (void)0);
    }
local_push:
    sp -= 16;
    // (push.v of a local reads it as a variable: an array without an owner gets the slot.)
    if (VM_UNLIKELY(RValue_KindHoldsReference(kind)) && VM_Operation(w) == VMOP_PUSH)
        PushCountedCopy(sp, v, true);
    else
        PushSlotCopy(sp, v, kind);
    GROW();
    {
        // A constant push follows most local reads (i < n, i + 1): go to it directly.
        uint32_t n = VM_Load<uint32_t>(code + pc);
        if (VM_IsNumberConstant(n) && VM_LIKELY(pc + 12 <= size) && JOINS()) {
            ipc = pc;
            w = n;
            if (VM_IsImmediateConstant(n)) goto push_e;
            if (VM_OpcodeAndTypes(n) == VM_PUSH_INT) goto push_i;
            goto push_d;
        }
    }
    DISPATCH();
}
push_global : {
    // push.g.v of a global's slot: a copy as the general push makes it.
    if (VM_UNLIKELY(!(VM_HasOperand(w)) || g_VMHooks.globalObject != Variable_HookGlobalObject || GlobalObject == nullptr))
        goto op_generic;
    {
        const uint32_t slot = VM_VarSlot(VM_Load<uint32_t>(code + ipc + 4));
        if (VM_UNLIKELY(slot >= static_cast<uint32_t>(GlobalObject->m_slotCount))) goto op_generic;
        const RValue* v = &GlobalObject->m_slots[slot];
        const uint32_t kind = VM_SlotKind(reinterpret_cast<const uint8_t*>(v)) & VALUE_KIND_MASK;
        if (VM_UNLIKELY(kind == VALUE_UNSET)) goto op_generic;
        pc = ipc + 8;
        sp -= 16;
        // (push.v of a global reads it as a variable: an array without an owner gets the slot.)
        if (VM_UNLIKELY(RValue_KindHoldsReference(kind)) && VM_Operation(w) == VMOP_PUSH)
            PushCountedCopy(sp, v, true);
        else
            PushSlotCopy(sp, v, kind);
    }
    GROW();
    DISPATCH();
}
push_var : {
    // push.v of a whole variable of self or of the global object, or of one of the running
    // script's arguments: copied straight from its slot. Anything else goes the general way.
    if (VM_UNLIKELY(!(VM_HasOperand(w)))) goto op_generic;
    {
        uint32_t operand = VM_Load<uint32_t>(code + ipc + 4);
        // (The plain loop runs an instance id in the word or on the stack, and an element, as
        // pre-decoded steps of their own.)
        if (VM_UNLIKELY(!VM_VarIsPlain(operand))) goto op_generic;
        const int32_t inst = VM_Immediate(w);
        const uint32_t id = VM_VarId(operand);
        const RValue* v = nullptr;
        bool variable = true;  // v is a variable's slot (else one of the arguments on the stack)
        if (inst == INST_SELF) {
            // Ids below 10000 are built-in variables (never one of self's slots): argument0 ...
            // read the running code's arguments.
            if (VM_IsBuiltinVariableId(id)) {
                variable = false;
                if (g_VMArgumentTableCount == g_BuiltinVariables.count) {
                    const int32_t n = g_VMArgumentOf[id];
                    if (n >= 0) {
                        if (n < largc && largs != nullptr) v = reinterpret_cast<const RValue*>(largs + 16 * n);
                    } else {
                        // Any other built-in variable of self (x, y, ...): its getter straight.
                        pc = ipc + 8;
                        SYNC();
                        // (through a copy: the loop's own sp never has its address taken, which
                        // would keep it in memory for the whole loop)
                        uint8_t* moved = sp;
                        if (VM_PushSelfBuiltin(static_cast<int32_t>(id), &moved, ctx)) {
                            sp = moved;
                            AFTER_ACCESSOR();
                            GROW();
                            DISPATCH();
                        }
                    }
                }
            } else {
                // Self may be any object of the object runtime: only its slots are read.
                QVObjectBase* self = QVObjectBase_OfInstance(ctx->self);
                const uint32_t slot = VM_VarSlot(operand);
                if (self != nullptr && slot < static_cast<uint32_t>(self->m_slotCount)) v = &self->m_slots[slot];
            }
        } else if (inst == INST_GLOBAL && g_VMHooks.globalObject == Variable_HookGlobalObject && GlobalObject != nullptr) {
            const uint32_t slot = VM_VarSlot(operand);
            if (slot < static_cast<uint32_t>(GlobalObject->m_slotCount)) v = &GlobalObject->m_slots[slot];
        } else if (inst == INST_STACK_OBJECT && sp + 16 <= base) {
            if (!VM_PushObjectFieldReal(sp, VM_VarSlot(operand)) && !PushObjectField(sp, VM_VarSlot(operand)) &&
                !VM_PushObjectProperty(sp, static_cast<int32_t>(id)))
                goto op_generic;
            pc = ipc + 8;
            DISPATCH();
        } else if (inst == INST_STACK_OBJECT_KEY && sp + 32 <= base) {
            if (!VM_PushArrayElement(sp)) goto op_generic;
            sp += 16;
            pc = ipc + 8;
            DISPATCH();
        } else {
            // The other instance types a compiler writes for a whole variable: a local (also
            // local-else-self, whose local wins when the slot is there), other's slot, and
            // the global-else-self type on a name not marked global (self's slot).
            v = VariableSlotOf(ctx, inst, id, lslots, lcount, false);
        }
        if (VM_UNLIKELY(v == nullptr)) goto op_generic;
        const uint32_t kind = VM_SlotKind(reinterpret_cast<const uint8_t*>(v)) & VALUE_KIND_MASK;
        if (VM_UNLIKELY(kind == VALUE_UNSET)) goto op_generic;
        pc = ipc + 8;
        sp -= 16;
        if (VM_UNLIKELY(RValue_KindHoldsReference(kind)))
            PushCountedCopy(sp, v, variable);
        else
            Copy16(sp, v);
    }
    GROW();
    DISPATCH();
}
pop_local_v : {
    // pop.v.v to a local without an index: the value moves into the slot.
    if (VM_UNLIKELY(!(VM_HasOperand(w)))) goto op_generic;
    pc = ipc + 8;
    opnd = code + ipc + 4;
    uint32_t operand = VM_Load<uint32_t>(opnd);
    uint32_t slot = VM_VarSlot(operand);
    if (VM_UNLIKELY(!VM_VarIsPlain(operand))) goto op_generic;
    const int32_t inst = VM_Immediate(w);
    RValue* target;
    uint32_t keepFlags = 0xFFFFFFFFu;
    if (inst == INST_LOCAL) {
        if (VM_UNLIKELY(slot >= lcount)) goto op_generic;
        target = &lslots[slot];
    } else if (inst == INST_SELF) {
        // Self's own slot (a built-in variable or a variable without a slot goes the general way).
        QVObjectBase* self = QVObjectBase_OfInstance(ctx->self);
        if (VM_UNLIKELY(self == nullptr || slot >= static_cast<uint32_t>(self->m_slotCount))) {
            // A built-in variable of self (x, y, ...): its setter straight.
            if (VM_IsBuiltinVariableId(VM_VarId(operand))) {
                SYNC();
                uint8_t* moved = sp;  // (a copy, as for the push above)
                if (VM_PopSelfBuiltin(static_cast<int32_t>(VM_VarId(operand)), &moved, ctx)) {
                    sp = moved;
                    AFTER_ACCESSOR();
                    DISPATCH();
                }
            }
            goto op_generic;
        }
        target = &self->m_slots[slot];
    } else if (inst == INST_GLOBAL && g_VMHooks.globalObject == Variable_HookGlobalObject && GlobalObject != nullptr) {
        // A global slot keeps its property flags; the first write of one goes the general way.
        if (VM_UNLIKELY(slot >= static_cast<uint32_t>(GlobalObject->m_slotCount))) goto op_generic;
        target = &GlobalObject->m_slots[slot];
        if (VM_UNLIKELY((target->kind & VALUE_KIND_MASK) == VALUE_UNSET)) goto op_generic;
        keepFlags = target->flags;
    } else if (inst == INST_STACK_OBJECT) {
        NEED(32);
        if (!VM_PopIntoObjectFieldReal(sp, slot) && !PopIntoObjectField(sp, slot)) goto op_generic;
        sp += 32;
        DISPATCH();
    } else {
        // Local-else-self, other and global-else-self on their slots, as the push above.
        target = VariableSlotOf(ctx, inst, VM_VarId(operand), lslots, lcount, true);
        if (VM_UNLIKELY(target == nullptr)) goto op_generic;
    }
    NEED(16);
    uint32_t newKind = VM_SlotKind(sp) & VALUE_KIND_MASK;
    uint32_t oldKind = target->kind & VALUE_KIND_MASK;
    if (VM_UNLIKELY(newKind == VALUE_ARRAY || newKind == VALUE_PTR || oldKind == VALUE_ARRAY || oldKind == VALUE_PTR ||
                    newKind == VALUE_UNSET))
        goto op_generic;
    // Strings move: the stack's reference becomes the slot's, the slot's old one is dropped.
    RefString* old = oldKind == VALUE_STRING ? target->pRefString : nullptr;
    Copy16(target, sp);
    if (keepFlags != 0xFFFFFFFFu) target->flags = keepFlags;
    if (old) old->Release();
    sp += 16;
    DISPATCH();
}
builtin_read:
    __attribute__((unused));
    {
        // A built-in variable read by its getter (FK_BUILTIN_READ): push.v self.v as
        // VM_PushSelfBuiltin reads it (a failed or unset read reported as it reports it), push.b.v
        // as its handler does (the getter without an instance over a real 0, its value pushed).
        const uint32_t id = rec->slot;
        if (VM_UNLIKELY(id >= static_cast<uint32_t>(g_BuiltinVariables.count) ||
                        g_VMArgumentTableCount != g_BuiltinVariables.count))
            DECLINE();
        const BuiltinVariable* const variable = &g_BuiltinVariables.records[id];
        if (VM_UNLIKELY(variable->getter == nullptr)) DECLINE();
        if (rec->flags & VMF_NO_INSTANCE) {
            pc = rec->next;
            SYNC();
            RValue out = RValue_MakeReal(0.0);
            variable->getter(nullptr, ARRAY_INDEX_NONE, &out);
            if (VM_UNLIKELY(ctx->stopped)) {
                RValue_Release(&out);
                goto stopped;
            }
            sp -= 16;
            VM_Store(sp, out);
            if (VM_UNLIKELY(g_VMException.pending)) goto exception;
            GROW();
            NEXT();
        } else {
            CInstance* const self = VM_SelfInstance(ctx);
            if (VM_UNLIKELY(self == nullptr)) DECLINE();
            pc = rec->next;
            SYNC();
            RValue out;
            out.v64 = 0;
            out.flags = 0;
            out.kind = VALUE_UNSET;
            MissingInstanceFlag = 0;
            ArrayIndexError.failed = 0;
            const bool ok = variable->getter(self, ARRAY_INDEX_NONE, &out);
            if (VM_LIKELY(ok && RValue_Kind(&out) != VALUE_UNSET && !ctx->stopped && !g_VMException.pending)) {
                sp -= 16;
                VM_Store(sp, out);
                GROW();
                NEXT();
            }
            sp = VM_EndSelfBuiltinPush(static_cast<int32_t>(id), ok, out, sp, ctx);
        }
        AFTER_ACCESSOR();
        GROW();
        DISPATCH();
    }
element_read:
    __attribute__((unused));
    {
        // push.v of an element of an array variable (FK_ELEMENT_READ), the index on top and the
        // instance, when popped, beneath it: an element of the first row holding a value without a
        // reference, or a text, copied as RValue_ArrayGet copies it (the holder becomes the
        // owner of an array without one). Anything else (another holder, a variable that holds no
        // array, an index outside the array, an unset element) takes the word's own handler.
        int32_t inst = static_cast<int32_t>(rec->mode);
        uint32_t popped = 4;  // the index, and the instance when popped
        if (VM_UNLIKELY(sp + 4 > base)) DECLINE();
        if (rec->flags & VMF_POPS_INSTANCE) {
            if (VM_UNLIKELY(sp + 8 > base)) DECLINE();
            inst = static_cast<int32_t>(rec->mode + VM_Load<uint32_t>(sp + 4));  // (wraps as the handler adds)
            popped = 8;
            if (VM_UNLIKELY(inst < 0)) DECLINE();
        }
        const uint32_t index = VM_Load<uint32_t>(sp);
        RValue* const holder = ElementHolder(ctx, rec, inst, lslots, lcount, false);
        if (VM_UNLIKELY(holder == nullptr || (holder->kind & VALUE_KIND_MASK) != VALUE_ARRAY ||
                        holder->pRefArray == nullptr || index >= static_cast<uint32_t>(ARRAY_COLUMNS_PER_ROW)))
            DECLINE();
        RefArray* const array = holder->pRefArray;
        if (VM_UNLIKELY(array->rowCount < 1 || index >= static_cast<uint32_t>(array->rows[0].length))) DECLINE();
        const RValue* const element = &array->rows[0].items[index];
        const uint32_t kind = element->kind & VALUE_KIND_MASK;
        if (VM_UNLIKELY(kind == VALUE_UNSET || (RValue_KindHoldsReference(kind) && kind != VALUE_STRING))) DECLINE();
        if (array->owner == nullptr) array->owner = holder;
        if (kind == VALUE_STRING && element->pRefString != nullptr) element->pRefString->AddRef();
        sp += popped;
        sp -= 16;
        Copy16(sp, element);
        pc = rec->next;
        GROW();
        DISPATCH();
    }
element_write:
    __attribute__((unused));
    {
        // pop.v.v into an element of an array variable (FK_ELEMENT_WRITE): the value on top, the
        // index beneath it, the instance, when popped, beneath that. An element of the first row
        // of an array this holder may write in place (its owner, or the only holder) takes a value
        // without a reference, or a text, over one without a reference or a text, as
        // RValue_ArraySet stores it (the holder becomes the owner of an array without one).
        // Anything else (a shared array to copy, an element past the end, another value) takes the
        // word's own handler.
        int32_t inst = static_cast<int32_t>(rec->mode);
        uint32_t popped = 20;  // the value and the index, and the instance when popped
        if (VM_UNLIKELY(sp + 20 > base)) DECLINE();
        if (rec->flags & VMF_POPS_INSTANCE) {
            if (VM_UNLIKELY(sp + 24 > base)) DECLINE();
            inst = static_cast<int32_t>(rec->mode + VM_Load<uint32_t>(sp + 20));  // (wraps as the handler adds)
            popped = 24;
            if (VM_UNLIKELY(inst < 0)) DECLINE();
        }
        const uint32_t index = VM_Load<uint32_t>(sp + 16);
        const uint32_t newKind = VM_SlotKind(sp) & VALUE_KIND_MASK;
        if (VM_UNLIKELY(newKind == VALUE_UNSET || (RValue_KindHoldsReference(newKind) && newKind != VALUE_STRING)))
            DECLINE();
        RValue* const holder = ElementHolder(ctx, rec, inst, lslots, lcount, true);
        if (VM_UNLIKELY(holder == nullptr || (holder->kind & VALUE_KIND_MASK) != VALUE_ARRAY ||
                        holder->pRefArray == nullptr || index >= static_cast<uint32_t>(ARRAY_COLUMNS_PER_ROW)))
            DECLINE();
        RefArray* const array = holder->pRefArray;
        if (VM_UNLIKELY((array->owner != holder && array->refCount != 1) || array->rowCount < 1 ||
                        index >= static_cast<uint32_t>(array->rows[0].length)))
            DECLINE();
        RValue* const element = &array->rows[0].items[index];
        const uint32_t oldKind = element->kind & VALUE_KIND_MASK;
        if (VM_UNLIKELY(RValue_KindHoldsReference(oldKind) && oldKind != VALUE_STRING)) DECLINE();
        if (array->owner == nullptr) array->owner = holder;
        RefString* const old = oldKind == VALUE_STRING ? element->pRefString : nullptr;
        Copy16(element, sp);
        if (old != nullptr) old->Release();
        sp += popped;
        pc = rec->next;
        DISPATCH();
    }
near_read:
    __attribute__((unused));
    {
        // push.v of a whole variable of other, or of self through global-else-self on a name not
        // marked global (FK_NEAR_READ): the slot copied as var_read copies it. A marked name, a
        // slot the instance lacks or an unset variable takes the general handler.
        const RValue* const v = HolderSlot(NearHolder(ctx, static_cast<int32_t>(rec->mode), rec->target), rec->target);
        if (VM_UNLIKELY(v == nullptr)) goto op_generic;
        const uint32_t kind = VM_SlotKind(reinterpret_cast<const uint8_t*>(v)) & VALUE_KIND_MASK;
        if (VM_UNLIKELY(kind == VALUE_UNSET)) goto op_generic;
        sp -= 16;
        PushVariableCopy(sp, v, kind);
        pc = rec->next;
        GROW();
        DISPATCH();
    }
    // global.v = global.v OP k stored straight back (FK_GLOBAL_*_ST): a plain real in the global's
    // slot takes the result in place, its flags kept as the store keeps them. Anything else (a
    // global object of the tests, a slot not there or holding another value) runs the words.
#define VM_GLOBAL_OP_ST(lbl, OP)                                                                          \
    lbl : {                                                                                               \
        if (VM_UNLIKELY(g_VMHooks.globalObject != Variable_HookGlobalObject || GlobalObject == nullptr || \
                        rec->slot >= static_cast<uint32_t>(GlobalObject->m_slotCount)))                   \
            DECLINE();                                                                                    \
        uint8_t* const v = reinterpret_cast<uint8_t*>(&GlobalObject->m_slots[rec->slot]);                 \
        if (VM_UNLIKELY(VM_SlotKind(v) != VALUE_REAL)) DECLINE();                                         \
        VM_Store<double>(v, StepOp<OP>(VM_Load<double>(v), rec->k));                                      \
        pc = rec->next;                                                                                   \
        DISPATCH();                                                                                       \
    }
    VM_GLOBAL_OP_ST(global_add_st, VMOP_ADD)
    VM_GLOBAL_OP_ST(global_sub_st, VMOP_SUB)
    VM_GLOBAL_OP_ST(global_mul_st, VMOP_MUL)
#undef VM_GLOBAL_OP_ST
push_int:
    __attribute__((unused));
    {
        // A whole number that the word after it takes from the stack (FK_PUSH_INT): pushed as
        // push_i and push_e push one that nothing folds.
        sp -= 4;
        VM_Store<int32_t>(sp, static_cast<int32_t>(rec->slot));
        pc = rec->next;
        GROW();
        DISPATCH();
    }
engine_read:
    __attribute__((unused));
    {
        // An engine-wide whole number that its built-in variable's getter only reads
        // (FK_ENGINE_READ): the real it stands for, pushed as the getter's value is. push.v
        // self.v asks for self to be an instance, as the getter's own path does.
        if (!(rec->flags & VMF_NO_INSTANCE) && VM_UNLIKELY(VM_SelfInstance(ctx) == nullptr)) DECLINE();
        sp -= 16;
        StoreReal(sp, static_cast<double>(*rec->engineInt));
        pc = rec->next;
        GROW();
        DISPATCH();
    }
var_read:
    __attribute__((unused));
    {
        // push.v of a whole variable through other, local-else-self, global-else-self, an object's
        // index or an instance id (FK_VAR_READ): the slot the reference reaches, copied as
        // push_var copies it. Anything else (no such instance or slot, an unset variable) takes
        // the word's own handler.
        int32_t inst = static_cast<int32_t>(rec->mode);
        uint32_t popped = 0;
        if (rec->flags & VMF_POPS_INSTANCE) {
            if (VM_UNLIKELY(sp + 4 > base)) DECLINE();
            inst = static_cast<int32_t>(rec->mode + VM_Load<uint32_t>(sp));  // (wraps as the handler adds)
            popped = 4;
            if (VM_UNLIKELY(inst < 0)) DECLINE();
        }
        // (A case left goes to the general handler straight: the word's own would look the slot
        // up again.)
        const RValue* v =
            inst >= 0 ? ReferenceSlot(rec, inst, false) : VariableSlotOf(ctx, inst, rec->slot, lslots, lcount, false);
        if (VM_UNLIKELY(v == nullptr)) goto op_generic;
        const uint32_t kind = VM_SlotKind(reinterpret_cast<const uint8_t*>(v)) & VALUE_KIND_MASK;
        if (VM_UNLIKELY(kind == VALUE_UNSET)) goto op_generic;
        sp += popped;
        sp -= 16;
        PushVariableCopy(sp, v, kind);
        pc = rec->next;
        GROW();
        DISPATCH();
    }
var_write:
    __attribute__((unused));
    {
        // pop.v.v of the same forms (FK_VAR_WRITE): the value at sp moves into the slot as
        // pop_local_v moves it; the instance, when popped, lies beneath the value.
        int32_t inst = static_cast<int32_t>(rec->mode);
        uint32_t popped = 0;
        if (rec->flags & VMF_POPS_INSTANCE) {
            if (VM_UNLIKELY(sp + 20 > base)) DECLINE();
            inst = static_cast<int32_t>(rec->mode + VM_Load<uint32_t>(sp + 16));  // (wraps as the handler adds)
            popped = 4;
            if (VM_UNLIKELY(inst < 0)) DECLINE();
        }
        if (VM_UNLIKELY(sp + 16 > base)) DECLINE();
        RValue* const target =
            inst >= 0 ? ReferenceSlot(rec, inst, true) : VariableSlotOf(ctx, inst, rec->slot, lslots, lcount, true);
        // (A case left goes to the general handler straight, as the read's does.)
        if (VM_UNLIKELY(target == nullptr)) goto op_generic;
        const uint32_t newKind = VM_SlotKind(sp) & VALUE_KIND_MASK;
        const uint32_t oldKind = target->kind & VALUE_KIND_MASK;
        if (VM_UNLIKELY(newKind == VALUE_ARRAY || newKind == VALUE_PTR || oldKind == VALUE_ARRAY ||
                        oldKind == VALUE_PTR || newKind == VALUE_UNSET))
            goto op_generic;
        RefString* const old = oldKind == VALUE_STRING ? target->pRefString : nullptr;
        Copy16(target, sp);
        if (old) old->Release();
        sp += 16 + popped;
        pc = rec->next;
        DISPATCH();
    }
popz_v : {
    NOOP_ENTRY();
    NEED(16);
    uint32_t kind = VM_SlotKind(sp) & VALUE_KIND_MASK;
    if (kind == VALUE_STRING) {
        // A text lets go of its reference (a constant's record stays with the string table).
        RValue v = VM_Load<RValue>(sp);
        RValue_Release(&v);
        VM_Store(sp, v);
        sp += 16;
        DISPATCH();
    }
    if (VM_UNLIKELY(RValue_KindHoldsReference(kind) || kind == VALUE_UNSET)) goto op_generic;
    sp += 16;
    DISPATCH();
}
popz_4 : {
    NOOP_ENTRY();
    NEED(4);
    sp += 4;
    DISPATCH();
}
popz_8 : {
    NOOP_ENTRY();
    NEED(8);
    sp += 8;
    DISPATCH();
}
// The typed conversions of numbers that compiled code makes, one label for each form
// VM_CONV_FORMS names, as the handler computes them: a value of another kind than a real (or
// a bool, but for the conversion to a bool, which takes a real only) goes to the handler.
#define VM_CONV_HANDLER(T1, T2, NEED_FIRST)                                                     \
    VM_CONV_LABEL(T1, T2) : {                                                                   \
        NOOP_ENTRY();                                                                           \
        constexpr uint32_t from = VT_##T1, to = VT_##T2;                                        \
        constexpr int32_t fromBytes = kVMTypeSizes.slot[from], toBytes = kVMTypeSizes.slot[to]; \
        if constexpr (NEED_FIRST) NEED(fromBytes);                                              \
        if (VM_UNLIKELY(!VM_IsTypedForm(w) || !(ConvertsFrom<from, to>(sp)))) goto op_generic;  \
        if constexpr (!NEED_FIRST) NEED(fromBytes);                                             \
        const double d = TypedNumber<from>(sp);                                                 \
        sp += fromBytes - toBytes;                                                              \
        StoreConverted<from, to>(sp, d);                                                        \
        if constexpr (toBytes > fromBytes) GROW();                                              \
        DISPATCH();                                                                             \
    }
    VM_CONV_FORMS(VM_CONV_HANDLER)
#undef VM_CONV_HANDLER
push_s : {
    // push.s of a text of the string table: its one shared record gains a reference; a conv.s.v
    // straight after it (the common shape) makes the value at once.
    if (VM_UNLIKELY(!VM_HasOperand(w))) goto op_generic;
    RefString* const text = Code_StringRecord(VM_Load<int32_t>(code + ipc + 4));
    if (VM_UNLIKELY(text == nullptr)) goto op_generic;
    text->AddRef();
    pc = ipc + 8;
    if (VM_LIKELY(pc + 4 <= size) && VM_Load<uint32_t>(code + pc) == VM_Word(OP_CONV, VT_STRING, VT_VARIABLE, 0) &&
        JOINS()) {
        RValue v;
        v.v64 = 0;
        v.pRefString = text;
        v.flags = 0;
        v.kind = VALUE_STRING;
        sp -= 16;
        VM_Store(sp, v);
        ipc = pc;
        pc += 4;
    } else {
        sp = VM_PushString(sp, text);
    }
    GROW();
    DISPATCH();
}
conv_s_v : {
    // The string's reference moves into the value.
    NOOP_ENTRY();
    NEED(4);
    if (VM_UNLIKELY(!VM_IsTypedForm(w))) goto op_generic;
    RValue v;
    v.v64 = 0;
    v.pRefString = VM_SlotString(sp);
    v.flags = 0;
    v.kind = VALUE_STRING;
    sp -= 12;
    VM_Store(sp, v);
    GROW();
    DISPATCH();
}
    // neg and not of a real value or a bool, as the handlers compute them: a value of any other
    // kind goes to the handler.
neg_v : {
    // The kind (real or bool) stays.
    NOOP_ENTRY();
    NEED(16);
    if (VM_UNLIKELY(!VM_IsTypedForm(w) || !VM_SlotIsDouble(sp))) goto op_generic;
    VM_Store<double>(sp, -0.0 - VM_Load<double>(sp));
    DISPATCH();
}
not_v : {
    NOOP_ENTRY();
    NEED(16);
    if (VM_UNLIKELY(!VM_IsTypedForm(w) || !VM_SlotIsDouble(sp))) goto op_generic;
    VM_Store<double>(sp, static_cast<double>(~VM_TruncInt64(VM_Load<double>(sp), std::numeric_limits<int64_t>::min())));
    DISPATCH();
}
not_b : {
    NOOP_ENTRY();
    NEED(4);
    if (VM_UNLIKELY(!VM_IsTypedForm(w))) goto op_generic;
    setResult = VM_Load<int32_t>(sp) == 0 ? 1 : 0;
    sp += 4;
    goto set_branch;
}
call_i : {
    if (VM_UNLIKELY(!(VM_HasOperand(w)))) goto op_generic;
    pc = ipc + 8;
    int32_t id = VM_Load<int32_t>(code + ipc + 4);
    int32_t argc = VM_Immediate(w);
    if (VM_UNLIKELY(argc < 0)) goto op_generic;
    if (VM_UNLIKELY(id < 0 || id >= FUNCTION_ID_SCRIPT_BASE)) {
        if (id < FUNCTION_ID_SCRIPT_BASE) goto op_generic;
        // call.i of a script (id and argc decoded, pc past the call). A script that has been checked
        // and has code is entered here; every other case (and script_execute, extensions, tracing)
        // goes through DoCall. The plain loop remembers the callee in the call's record once the
        // callee's records are made, and trusts it while g_VMCodeEpoch stays: a call then needs no
        // look-up and no checks of the callee.
        if (VM_UNLIKELY(id >= FUNCTION_ID_SCRIPT_EXECUTE || g_VMSettings.trace)) goto op_generic;
        {
            // (Only the plain loop remembers callees; a remembered one came from a look-up that is there.)
            const VMFastOp* const site = kDebug ? nullptr : fast + (ipc >> 2);
            const bool known = !kDebug && site->aux == g_VMCodeEpoch && g_VMHooks.scriptCode == s_calleeLookup;
            CCode* const script = VM_LIKELY(known) ? site->callee : LookUpCallee(id, site);
            if (script == nullptr) goto op_generic;
            NEED(16 * argc);
            if (VM_UNLIKELY(sp - ctx->stack < kCallRoom + VM_STACK_LOW_WATER)) {
                SYNC();
                sp = VM_CallScript(script, nullptr, argc, sp, ctx, nullptr, nullptr);
                AFTER_CALL();
            }
            // The call is made here; the return goes on with this code's records at once while
            // nothing changed. A remembered callee's words and records are known good.
            sp = EnterScript(ctx, pc, script, static_cast<uint32_t>(argc), sp, kDebug ? 0u : g_VMCodeEpoch,
                             kDebug ? nullptr : static_cast<const void*>(fast));
            if (VM_UNLIKELY(g_ProfilerRecording)) Profiler::PushCode(static_cast<uint32_t>(script->index));
            if constexpr (!kDebug) {
                if (VM_LIKELY(known)) {
                    CALLEE_STATE(sp, argc);
                    size = static_cast<uint32_t>(script->code->size);
                    pc = static_cast<uint32_t>(script->startOffset);
                    fast = static_cast<const VMFastOp*>(script->code->fastOps);
                    NEXT();
                }
            }
            ENTER(script, script->startOffset);
            NEXT();
        }
    }
    NEED(16 * argc);
    SYNC();
    // The out-of-line call opens the built-in's profiler marker.
    if (VM_UNLIKELY(g_ProfilerRecording)) {
        sp = CallBuiltin(id, argc, sp, ctx);
        AFTER_CALL();
    }
    sp = CallBuiltinInPlace(id, argc, sp, ctx);
    AFTER_CALL();
}

op_popenv : {
    // popenv of a with-block over three or more instances with one left: it becomes self and
    // the body starts again. Leaving, and the other forms, go the general way.
    if (VM_UNLIKELY(VM_PopEnvLeaves(w))) goto op_generic;
    if (!VM_WithNextOfList(sp, base, ctx)) goto op_generic;
    pc = VM_BranchTarget(ipc, w);
    NEXT();
}
fast_popenv : __attribute__((unused));
{
    // The same from the pre-decoded record, which holds the body's start.
    if (VM_UNLIKELY(!VM_WithNextOfList(sp, base, ctx))) goto op_generic;
    pc = rec->target;
    DISPATCH();
}
op_exit : {
    // "exit" of the run's own code ends the words at once; of a called script it returns the
    // real 0.
    NOOP_ENTRY();
    if (ctx->callDepth > 0) RETURN_ZERO();
    pc = size;
    // (A run that reaches an instruction was not stopped.)
    if constexpr (!kDebug) {
        walk = ctx->walk;
        if (walk != nullptr) goto walk_exit;
    }
    goto end_of_code;
}
fast_exit : __attribute__((unused));
{
    // The same from its pre-decoded record (no operand): at call depth 0 of a walk's run the
    // next run follows at once, without a stop at the end of the words.
    if (ctx->callDepth > 0) {
        pc = ipc + 4;
        RETURN_ZERO();
    }
    if constexpr (!kDebug) {
        walk = ctx->walk;
        if (VM_LIKELY(walk != nullptr)) goto walk_exit;
    }
    pc = size;
    goto end_of_code;
}
ret_v : {
    // "ret.v" from a called script: the 16-byte value replaces the frame and the arguments.
    NOOP_ENTRY();
    if (VM_UNLIKELY(ctx->callDepth <= 0)) goto op_generic;
    NEED(16);
    // Two 8-byte halves, as the value was stored (a 16-byte load would stall on them).
    std::memcpy(&retLo, sp, 8);
    std::memcpy(&retHi, sp + 8, 8);
    asm("" : "+r"(retLo), "+r"(retHi));
    goto ret_value;
}
arg_ret : __attribute__((unused));
{
    // push.v self.argumentN, ret.v (N in rec's slot) in a called script, of an argument without
    // a reference: returned at once. Anything else runs the words as usual.
    const uint32_t an = rec->slot;
    if (VM_UNLIKELY(an >= static_cast<uint32_t>(largc) || largs == nullptr || ctx->callDepth <= 0 ||
                    g_VMArgumentTableCount != g_BuiltinVariables.count))
        DECLINE();
    const uint8_t* v = largs + 16 * an;
    // (A plain real in one test.)
    if (const uint32_t kind = VM_SlotKind(v) & VALUE_KIND_MASK;
        VM_SlotKind(v) != VALUE_REAL && (RValue_KindHoldsReference(kind) || kind == VALUE_UNSET))
        DECLINE();
    std::memcpy(&retLo, v, 8);
    std::memcpy(&retHi, v + 8, 8);
    pc = rec->next;
    ipc = pc - 4;
    goto ret_value;
}
acc_ret : __attribute__((unused));
{
    // A real result waiting before ret.v (pc at it) of a called script: returned at once.
    if (VM_UNLIKELY(ctx->callDepth <= 0)) goto acc_out;
    std::memcpy(&retLo, &accR, 8);
    retHi = 0;  // flags 0, kind VALUE_REAL
    ipc = pc;
    pc += 4;
    goto ret_value;
}
ret_value : {
    // The value in retLo and retHi, returned from a called script, replaces the frame and the
    // arguments.
    {
        const uint64_t lo = retLo, hi = retHi;
        CCode* entry = FRAME_FIELD(base, entry);
        if constexpr (!kDebug) {
            // A caller whose records are the ones it left with goes on with them at once.
            if (VM_LIKELY(entry != nullptr && FRAME_FIELD(base, resumeEpoch) == g_VMCodeEpoch &&
                          FRAME_FIELD(base, tryHandlers) == nullptr))
                goto ret_resume;
        }
        // A caller's frame gives the context its pc; the base record leaves the loop's.
        if (VM_UNLIKELY(entry == nullptr)) SYNC();
        ProfilerLeaveFrame(ctx);
        uint8_t* end = PopFrame(ctx);
        sp = end - 16;
        std::memcpy(sp, &lo, 8);
        std::memcpy(sp + 8, &hi, 8);
        if (VM_LIKELY(entry != nullptr)) {
            ENTER(entry, ctx->pc);
            NEXT();
        }
    }
    RELOAD();
    RESUME();
}
    // Branches: the word offset is relative to the branch itself.
op_b : {
    NOOP_ENTRY();
branch_b:
    BRANCH_POLL();
    pc = VM_BranchTarget(ipc, w);
    NEXT();
}
// bt and bf (WHEN: the value that branches).
#define VM_BRANCH_IF(lbl, inner, WHEN)                            \
    lbl : {                                                       \
        NOOP_ENTRY();                                             \
    inner:                                                        \
        BRANCH_POLL();                                            \
        NEED(4);                                                  \
        const bool taken = (VM_Load<int32_t>(sp) != 0) == (WHEN); \
        sp += 4;                                                  \
        if (taken) pc = VM_BranchTarget(ipc, w);                  \
        NEXT();                                                   \
    }
    VM_BRANCH_IF(op_bt, branch_bt, true)
    VM_BRANCH_IF(op_bf, branch_bf, false)
#undef VM_BRANCH_IF

// The typed forms of the operations on numbers, one label for each form VM_TYPED_FORMS
// names: the top of type T1 at sp, the left operand of type T2 above it. A value operand
// takes the fast path only when it is a plain real (kind word 0). Two ints give an int
// (add, sub and mul wrap, computed unsigned) or compare exactly; every other shape computes
// in reals as the general handler does (VM_RealOperation; a zero divisor of rem or mod goes
// to the handler, which reports it), two doubles giving a double, the rest a waiting real
// result. set (comparison kinds 1 to 6) compares and goes to its branch.
#define VM_TYPED_HANDLER(OP, T1, T2)                                                                            \
    VM_TYPED_LABEL(OP, T1, T2) : {                                                                              \
        NOOP_ENTRY();                                                                                           \
        constexpr uint32_t op = VMOP_##OP, t1 = VT_##T1, t2 = VT_##T2;                                          \
        constexpr uint32_t bytes = kVMTypeSizes.slot[t1] + kVMTypeSizes.slot[t2];                               \
        const uint32_t cmp = VM_Mode(w);                                                                        \
        if (VM_UNLIKELY(!(op == VMOP_SET ? VM_IsTypedCompare(cmp) : cmp == 0) || !(PlainOperands<t1, t2>(sp)))) \
            goto op_generic;                                                                                    \
        NEED(bytes);                                                                                            \
        if constexpr (t1 == VT_INT && t2 == VT_INT) {                                                           \
            const int32_t a = VM_Load<int32_t>(sp + 4), b = VM_Load<int32_t>(sp);                               \
            if constexpr (op == VMOP_SET) {                                                                     \
                setResult = CompareExact(cmp, a, b);                                                            \
                sp += 8;                                                                                        \
                goto set_branch;                                                                                \
            } else {                                                                                            \
                sp += 4;                                                                                        \
                VM_Store<int32_t>(sp, IntOperation<op>(a, b));                                                  \
                DISPATCH();                                                                                     \
            }                                                                                                   \
        } else {                                                                                                \
            const double a = TypedNumber<t2>(sp + kVMTypeSizes.slot[t1]), b = TypedNumber<t1>(sp);              \
            double r;                                                                                           \
            if constexpr (op == VMOP_SET) {                                                                     \
                setResult = CompareDouble(cmp, a - b, g_ComparisonEpsilon);                                     \
                sp += bytes;                                                                                    \
                goto set_branch;                                                                                \
            } else if (VM_UNLIKELY(!VM_RealOperation<t2 == VT_INT>(VM_RealOpOf(op, w), a, b, &r))) {            \
                goto op_generic;                                                                                \
            } else if constexpr (t1 == VT_DOUBLE && t2 == VT_DOUBLE) {                                          \
                sp += 8;                                                                                        \
                VM_Store<double>(sp, r);                                                                        \
                DISPATCH();                                                                                     \
            } else {                                                                                            \
                accR = r;                                                                                       \
                sp += bytes;                                                                                    \
                ACC();                                                                                          \
            }                                                                                                   \
        }                                                                                                       \
    }
    VM_TYPED_FORMS(VM_TYPED_HANDLER)
#undef VM_TYPED_HANDLER

add_sv : {
    // A string value plus a string: the concatenation replaces both.
    NOOP_ENTRY();
    if (VM_UNLIKELY(!VM_IsTypedForm(w) || VM_SlotKind(sp + 4) != VALUE_STRING)) goto op_generic;
    NEED(20);
    RefString* right = VM_SlotString(sp);
    RefString* left = VM_Load<RefString*>(sp + 4);
    RefString* joined = RefString_ConcatConsume(left, right);
    sp += 4;
    VM_Store<RefString*>(sp, joined);
    VM_Store<uint64_t>(sp + 8, static_cast<uint64_t>(VALUE_STRING) << 32);
    goto value_result;
}

set_branch : {
    // A comparison followed by bt or bf branches at once instead of pushing the bool.
    if (VM_LIKELY(pc + 4 <= size) && JOINS()) {
        uint32_t n = VM_Load<uint32_t>(code + pc);
        uint32_t ob = VM_OpcodeByte(n);
        if (ob == OP_BF || ob == OP_BT) {
            ipc = pc;
            BRANCH_POLL();
            if ((ob == OP_BT) == (setResult != 0)) pc = VM_BranchTarget(ipc, n);
            else pc += 4;
            NEXT();
        }
    }
    sp -= 4;
    VM_Store<int32_t>(sp, setResult);
    DISPATCH();
}

#include "vm/VM_ExecFused.inc"
#include "vm/VM_ExecBuiltinCall.inc"
#include "vm/VM_ExecBuiltinStep.inc"
#include "vm/VM_ExecScriptCall.inc"
#include "vm/VM_ExecWalk.inc"
#include "vm/VM_ExecSelf.inc"

no_memory:
    __attribute__((unused));
    SYNC();
    VM_Fail(ctx, "Out of memory preparing the code of %s", VM_RunningName(ctx) ? VM_RunningName(ctx) : "<unknown>");
    goto stopped;

underflow:
    SYNC();
    VM_Fail(ctx, "%s :: Execution Error - value stack underflow", VM_OpcodeName(VM_OpcodeByte(w)));
    goto stopped;

end_of_code:
    // The end of the words inside a called script returns to its caller as "exit" would.
    if (ctx->callDepth > 0 && !ctx->stopped) RETURN_ZERO();
    if (ctx->stopped) goto stopped;
    if constexpr (!kDebug) {
        walk = ctx->walk;
        if (walk != nullptr) goto walk_next;
    }
walk_leave:
    // (A walk's run that ended at an exit leaves with pc still at it.)
    if (VM_UNLIKELY(pc < size)) pc = size;
    ctx->pc = static_cast<int32_t>(pc);
    if (ownedFast != nullptr) MEM_FREE(ownedFast);
    return sp;

exception:
    // A script exception has found its handler: in this context the run goes on there; any
    // other context leaves (its caller's loop makes the same test when the call returns).
    if (g_VMException.target == ctx) {
        sp = VM_TakeException(ctx);
        RELOAD();
        GROW();
        RESUME();
    }
    goto stopped;

stopped:
    // An error ended the run: close every open script frame so locals and arguments are freed.
    while (ctx->callDepth > 0) {
        ProfilerLeaveFrame(ctx);
        PopFrame(ctx);
    }
    ctx->returnedValue = 0;
    ctx->pc = ctx->codeSize;
    if (ownedFast != nullptr) MEM_FREE(ownedFast);
    return nullptr;
}
#undef RELOAD
#undef ENTER
#undef CALLEE_STATE
#undef LOAD_CODE
#undef SYNC
#undef BRANCH_POLL
#undef NEED
#undef TAKES_REAL
#undef NOOP_ENTRY
#undef GROW
#undef DISPATCH
#undef NEXT
#undef RESUME
#undef RETURN_ZERO
#undef DECLINE
#undef AFTER_CALL
#undef FOLD_CONSTANT
#undef AFTER_ACCESSOR
#undef ACC
#undef EXACT
#undef JOINS
#undef VM_ACC_CASE

namespace {

// Leaves a run but keeps its stack block: takes the result that "ret" left, releases the
// arguments and the handlers left on the base frame record (which is then as it was made).
// argc is the run's argument count (ctx->argCount), given where it is known beforehand.
__attribute__((always_inline)) inline void ReleaseRun(VMContext* ctx, uint8_t* sp, RValue* result, int32_t argc) {
    if (sp != nullptr && ctx->returnedValue && sp + 16 <= ctx->stackStart) {
        RValue v = VM_Load<RValue>(sp);
        if (result != nullptr) {
            RValue_Release(result);
            *result = v;
            if (RValue_IsArray(result) && result->pRefArray && result->pRefArray->owner != nullptr)
                result->pRefArray->owner = result;
        } else {
            FREE_RValue(&v);
        }
    }
    ReleaseValues(ctx->stack + ctx->stackSize - 16 - 16 * static_cast<size_t>(argc), argc);
    // Handlers opened at the top level of the run hang on its base frame record.
    uint8_t* baseFrame = ctx->stack + ctx->stackSize - 16 - 16 * static_cast<size_t>(argc) - sizeof(VMCallFrame);
    if (void* handlers = FRAME_FIELD(baseFrame, tryHandlers)) {
        VM_FreeTryHandlers(handlers);
        FRAME_STORE(baseFrame, tryHandlers, static_cast<void*>(nullptr));
    }
}

void EndWalkRun(VMContext* ctx, uint8_t* sp) {
    ReleaseRun(ctx, sp, nullptr, 0);
    ctx->returnedValue = 0;
}

// Leaves a run: takes the result that "ret" left, frees the stack block.
__attribute__((always_inline)) inline void FinishRun(VMContext* ctx, uint8_t* sp, RValue* result) {
    ReleaseRun(ctx, sp, result, ctx->argCount);
    VM_GiveStack(ctx->stack, ctx->stackSize);
    ctx->stack = nullptr;
}

// The first block of a run with argc arguments: room for them, the base frame record and the
// code's first values.
inline int32_t RunStackSize(int32_t argc) {
    const int64_t need = 16 + 16 * static_cast<int64_t>(argc) + static_cast<int64_t>(sizeof(VMCallFrame)) + VM_STACK_INITIAL;
    int32_t size = VM_STACK_INITIAL;
    while (size < need && size < g_VMSettings.stackLimit) size *= 2;
    return size;
}

}  // namespace

// A machine-stack overflow cannot be caught on this platform, so runs nested through built-ins
// are counted instead; past the limit the run does not start.
bool VM_NestedRunAllowed(const char* name) {
    if (g_VMNestedRuns < g_VMSettings.nestedRunLimit) return true;
    if (name == nullptr) name = "<unknown>";
    g_pRunnerLog->Output("Stack overflow... %s\n", name);
    if (!g_bHeadless && Host_HasDisplay()) Host_ShowMessageBox("Stack overflow...", name, true);
    if (g_pCurrentExec)
        VM_Error(g_pCurrentExec, "Stack overflow: runs nested more than %d deep in %s", g_VMSettings.nestedRunLimit,
                 name);
    if (g_pCurrentExec) VM_StopContext(g_pCurrentExec);
    return false;
}

namespace {
// Runs the loop; blocks the code left open (an exit, return or error inside a with) leave the
// with-list with it.
template <bool Debug>
__attribute__((always_inline)) inline uint8_t* RunWords(VMContext* ctx) {
    const int32_t withMark = g_VMWithList.count;
    uint8_t* sp = RunLoop<Debug>(ctx);
    VM_WithListTrim(withMark);
    return sp;
}

// A run's link into the chain of running contexts, and back out of it.
__attribute__((always_inline)) inline void EnterRun(VMContext& ctx) {
    ctx.parent = g_pCurrentExec;
    if (ctx.parent) ctx.parent->child = &ctx;
    g_pCurrentExec = &ctx;
    ++g_VMNestedRuns;
}
__attribute__((always_inline)) inline void LeaveRun(VMContext& ctx) {
    --g_VMNestedRuns;
    if (ctx.parent) ctx.parent->child = nullptr;
    g_pCurrentExec = ctx.parent;
}

// Frees locals a run made for itself, unless a function captured them (the collector takes them).
inline void FreeOwnLocals(QVObjectBase* ownLocals) {
    if (ownLocals != nullptr && !(ownLocals->m_jsFlags & QVObjectBase::JSF_CAPTURED)) QVObjectBase::Free(ownLocals);
}

void RenewWalkLocals(VMRunPass* pass, VMContext* ctx) {
    FreeOwnLocals(pass->ownLocals);
    pass->ownLocals = OwnLocals(pass->localsCount);
    ctx->locals = pass->ownLocals;
}

bool StartWalkRun(VMContext* ctx, VMRunWalk* walk, uint8_t* sp) {
    VMRunPass* pass = walk->pass;
    // A result that "ret" left, or handlers opened at the top level of the run (both rare).
    if (ctx->returnedValue != 0 || FRAME_FIELD(ctx->stackStart, tryHandlers) != nullptr) EndWalkRun(ctx, sp);
    VM_WithListTrim(walk->withMark);
    // What sends a run to the general door and may have changed while this one ran: the
    // caller's walk then goes on without the loop. (The nesting count is this run's own.)
    CCode* entry = pass->code;
    if (g_VMException.pending || g_VMDebuggerAttached || g_ProfilerRecording || entry->checked <= 0) return false;
    CInstance* self = walk->next(walk);
    if (self == nullptr) return false;
    if (pass->localsCount > 0) RenewWalkLocals(pass, ctx);
    ctx->self = self;
    ctx->other = self;
    Error_CodeFailed = false;
    SetRunning(ctx, entry);
    ctx->pc = entry->startOffset;
    ctx->instructionStart = 0;
    // The block may have grown in an earlier run: the base record keeps its distance from the top.
    uint8_t* top = ctx->stack + ctx->stackSize;
    std::memset(top - 16, 0, 16);
    ctx->stackStart = top - 16 - sizeof(VMCallFrame);
    g_VMArgCount = 0;
    g_VMArgs = reinterpret_cast<RValue*>(top - 16);
    return true;
}

__attribute__((always_inline)) inline void RunPlain(VMContext* ctx, RValue* result) {
    int32_t savedArgCount = g_VMArgCount;
    g_pCurrentExec = ctx;
    uint8_t* sp = RunWords<false>(ctx);
    g_VMArgCount = savedArgCount;
    FinishRun(ctx, sp, result);
}
}  // namespace

void VMRunLoop(VMContext* ctx, RValue* result) { RunPlain(ctx, result); }

void VMRunLoopDebug(VMContext* ctx, RValue* result, bool freeLocals) {
    int32_t savedArgCount = g_VMArgCount;
    g_pCurrentExec = ctx;
    uint8_t* sp = RunWords<true>(ctx);
    g_VMArgCount = savedArgCount;
    FinishRun(ctx, sp, result);
    if (freeLocals && !ctx->localsGiven) {
        QVObjectBase::Free(ctx->locals);
        ctx->locals = nullptr;
    }
}

namespace {

// The body of VMExec, inlined into it and into VM_RunCode, where the constant arguments of a run
// without result, locals, arguments or flags leave only what such a run needs.
__attribute__((always_inline)) inline void ExecBody(CCode* code, CInstance* self, CInstance* other, RValue* result,
                                                    QVObjectBase* locals, int32_t argc, RValue* args, uint32_t flags,
                                                    QVObjectBase* argumentsObject) {
    if (code == nullptr || code->code == nullptr) return;
    // No run starts while an exception moves to its handler.
    if (g_VMException.pending) return;
    if (VM_UNLIKELY(code->checked <= 0)) {
        char why[160];
        if (!CodeChecked(code, why, sizeof why)) {
            VM_Error(g_pCurrentExec, "Malformed code in %s: %s", code->name ? code->name : "<unknown>", why);
            if (g_pCurrentExec) VM_StopContext(g_pCurrentExec);
            return;
        }
    }
    if (VM_UNLIKELY(g_VMNestedRuns >= g_VMSettings.nestedRunLimit) && !VM_NestedRunAllowed(code->name)) return;
    if (g_VMSettings.trace) g_pUserConsole->Output("script = %s\n", code->name ? code->name : "");
    if (g_VMSettings.codeDump) VM_DumpCode(code->name, code->code, g_pUserConsole);
    if (argc < 0 || args == nullptr) argc = 0;

    VMContext ctx{};
    ctx.self = self;
    ctx.other = other;
    ctx.stackSize = RunStackSize(argc);
    // Not cleared: every slot is written before it is read (pushes write their slot, the
    // arguments and the base record are written below), so clearing the whole block on every
    // run would only cost time. The 16 spare bytes at the top are cleared.
    ctx.stack = VM_TakeStack(ctx.stackSize);
    std::memset(ctx.stack + ctx.stackSize - 16, 0, 16);
    ctx.entry = code;
    ctx.words = code->code->words;
    ctx.code = code->code;
    ctx.codeSize = code->code->size;
    ctx.pc = code->startOffset;
    ctx.argCount = argc;

    // From the top: 16 spare bytes, the arguments (argument 0 lowest), the base frame record.
    uint8_t* top = ctx.stack + ctx.stackSize;
    uint8_t* argBlock = top - 16 - 16 * static_cast<size_t>(argc);
    for (int32_t i = 0; i < argc; ++i) {
        RValue copy;
        COPY_RValue(&copy, &args[i]);
        VM_Store(argBlock + 16 * i, copy);
    }
    int32_t savedArgCount = g_VMArgCount;
    RValue* savedArgs = g_VMArgs;
    g_VMArgCount = argc;
    g_VMArgs = reinterpret_cast<RValue*>(argBlock);
    VMCallFrame base{};
    base.stackStart = -1;
    base.argPosition = -1;
    ctx.stackStart = argBlock - sizeof(VMCallFrame);
    VM_Store(ctx.stackStart, base);

    EnterRun(ctx);

    if (locals != nullptr) {
        ctx.locals = locals;
        ctx.localsGiven = 1;
    } else {
        // Code without locals gets none (as a script call does) unless the object runtime is on;
        // nor does code of which no instruction can reach them (nothing else looks at them then,
        // but an attached debugger).
        int32_t count = g_VMLocalsCount > code->localsCount ? g_VMLocalsCount : code->localsCount;
        const bool seen = code->usesLocals || g_VMDebuggerAttached;
        ctx.locals = ((count > 0 && seen) || g_VMObjectRuntime) ? OwnLocals(count) : nullptr;
        ctx.localsGiven = 0;
    }
    if (g_VMObjectRuntime && ctx.locals->m_slotCount > 0) {
        RValue_Release(&ctx.locals->m_slots[0]);
        ctx.locals->m_slots[0].pObj = argumentsObject;
        ctx.locals->m_slots[0].flags = PROP_ENUMERABLE | PROP_WRITABLE;
        ctx.locals->m_slots[0].kind = VALUE_OBJECT;
    }
    QVObjectBase* ownLocals = ctx.localsGiven ? nullptr : ctx.locals;
    // Flags bit 0: self heads the scope chain for the run.
    QVObjectBase* savedScope = ScopeChain;
    QVObjectBase* savedScopeLink = nullptr;
    QVObjectBase* selfObject = reinterpret_cast<QVObjectBase*>(self);
    const bool scoped = (flags & 1) != 0 && selfObject != nullptr;
    if (scoped) {
        savedScopeLink = selfObject->m_scope;
        selfObject->m_scope = ScopeChain;
        ScopeChain = selfObject;
    }

    // The block may have moved while running: the arguments sit at a fixed distance from the top.
    // Both loops open the profiler's markers of calls while it records.
    if (g_VMDebuggerAttached)
        VMRunLoopDebug(&ctx, result, false);
    else
        RunPlain(&ctx, result);
    (void)argBlock;

    LeaveRun(ctx);
    g_VMArgCount = savedArgCount;
    g_VMArgs = savedArgs;
    if (scoped) {
        selfObject->m_scope = savedScopeLink;
        ScopeChain = savedScope;
    }
    // A frame popped at the end may have restored the run's own locals; free what was made here.
    FreeOwnLocals(ownLocals);
}

}  // namespace

void VMExec(CCode* code, CInstance* self, CInstance* other, RValue* result, QVObjectBase* locals, int32_t argc,
            RValue* args, uint32_t flags, QVObjectBase* argumentsObject) {
    ExecBody(code, self, other, result, locals, argc, args, flags, argumentsObject);
}

void VM_RunCode(CCode* code, CInstance* self, CInstance* other) {
    ExecBody(code, self, other, nullptr, nullptr, 0, nullptr, 0, nullptr);
}

bool VM_BeginRunPass(VMRunPass* pass, CCode* code) {
    pass->ctx.stack = nullptr;
    pass->code = code;
    // What every run of the pass would send to the general door.
    // The settings read here are made at start-up and stay for the whole game.
    if (code == nullptr || (code->kind != 1 && code->kind != 2) || code->code == nullptr || code->code->size <= 0 ||
        code->checked <= 0 || g_VMObjectRuntime || !g_VMSettings.newExecution || g_VMSettings.trace ||
        g_VMSettings.codeDump)
        return false;
    const int32_t count = g_VMLocalsCount > code->localsCount ? g_VMLocalsCount : code->localsCount;
    pass->localsCount = code->usesLocals ? count : 0;
    VMContext& ctx = pass->ctx;
    ctx = VMContext{};
    ctx.stackSize = RunStackSize(0);
    ctx.stack = VM_TakeStack(ctx.stackSize);
    // The base frame record, as a run without arguments has it: its runs leave it so.
    VMCallFrame base{};
    base.stackStart = -1;
    base.argPosition = -1;
    VM_Store(ctx.stack + ctx.stackSize - 16 - sizeof(VMCallFrame), base);
    return true;
}

void VM_RunInPass(VMRunPass* pass, CInstance* self, CInstance* other, VMRunWalk* walk) {
    CCode* code = pass->code;
    // What may change from one run to the next and sends a run to the general door.
    if (VM_UNLIKELY(g_VMException.pending || g_VMDebuggerAttached || g_ProfilerRecording || code->checked <= 0 ||
                    g_VMNestedRuns >= g_VMSettings.nestedRunLimit)) {
        Code_Execute(self, other, code, nullptr);
        return;
    }
    VMContext& ctx = pass->ctx;
    ctx.self = self;
    ctx.other = other;
    Error_CodeFailed = false;
    VMBuffer* buffer = code->code;
    ctx.entry = code;
    ctx.code = buffer;
    ctx.words = buffer->words;
    ctx.codeSize = buffer->size;
    ctx.pc = code->startOffset;
    ctx.instructionStart = 0;
    ctx.stopped = 0;
    ctx.returnedValue = 0;
    // The block may have grown in an earlier run: the base record keeps its distance from the top.
    uint8_t* top = ctx.stack + ctx.stackSize;
    std::memset(top - 16, 0, 16);
    ctx.stackStart = top - 16 - sizeof(VMCallFrame);
    const int32_t savedArgCount = g_VMArgCount;
    RValue* savedArgs = g_VMArgs;
    g_VMArgCount = 0;
    g_VMArgs = reinterpret_cast<RValue*>(top - 16);
    EnterRun(ctx);
    pass->ownLocals = pass->localsCount > 0 ? OwnLocals(pass->localsCount) : nullptr;
    ctx.locals = pass->ownLocals;
    ctx.localsGiven = 0;
    if (walk != nullptr) {
        walk->pass = pass;
        walk->withMark = g_VMWithList.count;
        walk->gate = 0;
    }
    ctx.walk = walk;

    uint8_t* sp = RunWords<false>(&ctx);
    ctx.walk = nullptr;
    ReleaseRun(&ctx, sp, nullptr, 0);

    LeaveRun(ctx);
    g_VMArgCount = savedArgCount;
    g_VMArgs = savedArgs;
    FreeOwnLocals(pass->ownLocals);
    pass->ownLocals = nullptr;
}

void VM_EndRunPass(VMRunPass* pass) {
    VM_GiveStack(pass->ctx.stack, pass->ctx.stackSize);
    pass->ctx.stack = nullptr;
}
