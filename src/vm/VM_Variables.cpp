// Variables through instance types: the push and pop handlers for every instance type that
// does not belong to the object runtime, and pushes of built-in variables.
#include "vm/VM_Variables.h"
#include "vm/VM_Internal.h"

#include <cstdio>
#include <cstring>

#include "vm/QVObjectBase.h"
#include "vm/JS_Exception.h"
#include "vm/JS_Hooks.h"
#include "vm/VM_Exception.h"
#include "vm/Code_Error.h"
#include "vm/Code_Variable.h"
#include "vm/VM_Internal.h"
#include "vm/Variable_Access.h"
#include "vm/Variable_BuiltIn.h"
#include "vm/Variable_List.h"
#include "vm/Variable_State.h"

namespace {

struct VarRef {
    int32_t id;
    int32_t index;
    int32_t inst;
    int32_t stackValues;  // object values taken from the stack: 1 for -9, 2 for -10
    RValue object;        // -9 and -10: the object value
    RValue key;           // -10: the key value
};

inline void ReleaseRefValues(VarRef& r) {
    if (r.stackValues > 0) RValue_Release(&r.object);
    if (r.stackValues > 1) RValue_Release(&r.key);
    r.stackValues = 0;
}

// Pops the index and the instance where the operand says so. Null on underflow.
uint8_t* Decode(uint32_t w, uint8_t* sp, const uint8_t* operand, VMContext* ctx, VarRef& r) {
    uint32_t v = VM_Load<uint32_t>(operand);
    r.id = static_cast<int32_t>(VM_VarId(v));
    r.index = ARRAY_INDEX_NONE;
    r.inst = VM_Immediate(w);
    if (VM_VarPopsIndex(v)) {
        if (sp + 4 > ctx->stackStart) return nullptr;
        r.index = VM_Load<int32_t>(sp);
        sp += 4;
    }
    if (VM_VarPopsInstance(v)) {
        if (sp + 4 > ctx->stackStart) return nullptr;
        r.inst = VM_Load<int32_t>(sp);
        sp += 4;
    }
    if (v & VAROP_INSTANCE_ID) r.inst += VM_INSTANCE_ID_BASE;
    // The object value (and above it the key) of -9 and -10 lie beneath; only an instance type
    // held in the instruction takes them (the check before the first run counts on that).
    r.stackValues = 0;
    if (!VM_VarPopsInstance(v) && (r.inst == INST_STACK_OBJECT || r.inst == INST_STACK_OBJECT_KEY)) {
        const int32_t n = r.inst == INST_STACK_OBJECT ? 1 : 2;
        if (sp + 16 * n > ctx->stackStart) return nullptr;
        if (n == 2) {
            r.key = VM_Load<RValue>(sp);
            sp += 16;
        }
        r.object = VM_Load<RValue>(sp);
        sp += 16;
        r.stackValues = n;
    }
    return sp;
}

const char* VarName(VMContext* ctx, int32_t inst, int32_t id) {
    const char* n = Variable_GetName(VM_RunningName(ctx), inst, id);
    return n ? n : "<unknown variable>";
}

// The instance part of a message: the keyword of a special type, or the object's name.
const char* InstanceText(int32_t inst) {
    switch (inst) {
        case INST_SELF: return "self";
        case INST_OTHER: return "other";
        case INST_ALL: return "all";
        case INST_NOONE: return "noone";
        case INST_GLOBAL: return "global";
        case INST_GLOBAL_OR_SELF: return "self";
        case INST_LOCAL:
        case INST_LOCAL_OR_SELF: return "local";
        default: return inst >= 0 ? Variable_RefObjectName(inst) : "<unknown_object>";
    }
}

inline CInstance* SelfOf(VMContext* ctx) { return ctx->self; }
inline CInstance* OtherOf(VMContext* ctx) { return ctx->other; }

inline RValue* LocalSlot(VMContext* ctx, int32_t id) {
    QVObjectBase* l = ctx->locals;
    uint32_t slot = static_cast<uint32_t>(id) - static_cast<uint32_t>(VARIABLE_ID_USER_BASE);
    if (l == nullptr || slot >= static_cast<uint32_t>(l->m_slotCount)) return nullptr;
    return &l->m_slots[slot];
}

inline RValue Unset() {
    RValue v;
    v.v64 = 0;
    v.flags = 0;
    v.kind = VALUE_UNSET;
    return v;
}

inline int32_t ArgumentOf(int32_t id) {
    if (g_VMArgumentTableCount != g_BuiltinVariables.count) VM_BuildArgumentTable();
    return static_cast<uint32_t>(id) < static_cast<uint32_t>(VARIABLE_ID_BUILTIN_LIMIT) ? g_VMArgumentOf[id] : -1;
}

// A plain copy of a whole value out of a slot that holds one (the common read).
inline bool CopySlot(RValue* slot, RValue* out) {
    if (RValue_Kind(slot) == VALUE_UNSET) return false;
    RValue_CopyFromVariable(out, slot);
    return true;
}

// A plain store of a whole value into a slot when neither holds an array (arrays keep their
// copy-on-write owners through RValue_ArraySet).
inline bool StoreSlot(RValue* slot, const RValue* value) {
    if (RValue_IsArray(slot) || RValue_IsArray(value)) return false;
    RValue copy;
    COPY_RValue(&copy, value);
    FREE_RValue(slot);
    *slot = copy;
    return true;
}

// The user slot of id in an instance, or null.
inline RValue* InstanceSlot(CInstance* instance, int32_t id) {
    // Self and other may be any object of the object runtime: only the slots are read.
    QVObjectBase* object = QVObjectBase_OfInstance(instance);
    uint32_t slot = static_cast<uint32_t>(id) - static_cast<uint32_t>(VARIABLE_ID_USER_BASE);
    if (object == nullptr || slot >= static_cast<uint32_t>(object->m_slotCount)) return nullptr;
    return &object->m_slots[slot];
}

// The variable of an enclosing function (-13): (id >> 8) & 0xFF scope links up from the locals
// object, the element id & 0xFF of the arguments object that scope holds in its slot 0. Null
// when there is no such element; *scopeMissing tells whether the chain was too short.
RValue* EnclosingSlot(VMContext* ctx, int32_t id, bool* scopeMissing) {
    const int32_t depth = (id >> 8) & 0xFF;
    const uint32_t element = static_cast<uint32_t>(id) & 0xFFu;
    QVObjectBase* scope = ctx->locals;
    for (int32_t up = 0; up < depth && scope != nullptr; ++up) scope = scope->m_scope;
    *scopeMissing = scope == nullptr;
    if (scope == nullptr || scope->m_slotCount < 1) return nullptr;
    const RValue& held = scope->m_slots[0];
    if (RValue_Kind(&held) != VALUE_OBJECT || held.pObj == nullptr) return nullptr;
    QVObjectBase* arguments = held.pObj;
    if (arguments->m_slotCount < 2) return nullptr;
    const RValue& elements = arguments->m_slots[1];
    if (RValue_Kind(&elements) != VALUE_OBJECT || elements.pObj == nullptr) return nullptr;
    QVObjectBase* storage = elements.pObj;
    if (element >= static_cast<uint32_t>(storage->m_slotCount)) return nullptr;
    return &storage->m_slots[element];
}

// Reads variable r into out by instance type. False when the read failed.
bool Read(VMContext* ctx, const VarRef& r, RValue* out) {
    ArrayIndexError.failed = 0;
    if (r.index == ARRAY_INDEX_NONE) {
        // Whole values of self's slots, of the global object's and of the arguments.
        if (r.inst == INST_SELF || r.inst == INST_OTHER) {
            if (RValue* slot = InstanceSlot(r.inst == INST_SELF ? ctx->self : ctx->other, r.id))
                if (CopySlot(slot, out)) return true;
            const int32_t n = ArgumentOf(r.id);
            if (n >= 0 && n < g_VMArgCount && g_VMArgs != nullptr) {
                RValue arg;
                std::memcpy(static_cast<void*>(&arg), reinterpret_cast<const uint8_t*>(g_VMArgs) + 16 * n, 16);
                COPY_RValue(out, &arg);
                // Arguments live on the value stack: neither they nor the copy hold the array.
                RValue_DisownArray(out, out);
                return true;
            }
        } else if (r.inst == INST_GLOBAL && GlobalObject != nullptr && g_VMHooks.globalObject != nullptr) {
            uint32_t slot = static_cast<uint32_t>(r.id) - static_cast<uint32_t>(VARIABLE_ID_USER_BASE);
            QVObjectBase* g = g_VMHooks.globalObject();
            if (g != nullptr && slot < static_cast<uint32_t>(g->m_slotCount) && CopySlot(&g->m_slots[slot], out)) return true;
        }
    }
    switch (r.inst) {
        case INST_SELF: return Variable_Instance_GetValue(SelfOf(ctx), r.id, r.index, out);
        case INST_OTHER: return Variable_Instance_GetValue(OtherOf(ctx), r.id, r.index, out);
        case INST_GLOBAL: return Variable_Global_GetValue(r.id, r.index, out);
        case INST_GLOBAL_OR_SELF:
            if (Variable_GetGlobalFlag(r.id)) return Variable_Global_GetValue(r.id, r.index, out);
            return Variable_Instance_GetValue(SelfOf(ctx), r.id, r.index, out);
        case INST_NOONE: MissingInstanceFlag = 1; return false;
        case INST_LOCAL: {
            if (RValue* slot = LocalSlot(ctx, r.id)) return RValue_ArrayGet(out, slot, r.index);
            QVObjectBase* l = ctx->locals;
            if (l == nullptr || l->m_properties == nullptr) return false;
            return l->m_properties->GetValueById(r.id, r.index, out);
        }
        case INST_LOCAL_OR_SELF: {
            if (RValue* slot = LocalSlot(ctx, r.id)) {
                if (RValue_ArrayGet(out, slot, r.index)) return true;
                ArrayIndexError.failed = 0;
            }
            return Variable_Instance_GetValue(SelfOf(ctx), r.id, r.index, out);
        }
        case INST_SCOPE_CHAIN: return Variable_Scope_GetValue(r.id, r.index, out);
        case INST_JS_SCOPE: {
            const char* name = VarName(ctx, r.inst, r.id);
            for (QVObjectBase* o = ctx->locals; o != nullptr; o = o->m_scope) {
                uint32_t slot = static_cast<uint32_t>(r.id) - static_cast<uint32_t>(VARIABLE_ID_USER_BASE);
                const RValue* found = nullptr;
                const bool inSlot = slot < static_cast<uint32_t>(o->m_slotCount) && RValue_Kind(&o->m_slots[slot]) != VALUE_UNSET;
                if (inSlot)
                    found = &o->m_slots[slot];
                else if (o->m_properties != nullptr)
                    if (CVariableListNode* n = o->m_properties->FindByName(name)) found = &n->value;
                if (found == nullptr) continue;
                if (JS_IsAccessorPairValue(found) && g_JSHooks.callGetter != nullptr) {
                    // An accessor pair reads as its getter's result, with its holder as this.
                    RValue pair = *found;
                    RValue_Release(out);
                    *out = RValue_MakeUndefined();
                    g_JSHooks.callGetter(o, out, &pair);
                    return true;
                }
                if (!inSlot) {
                    RValue_Release(out);
                    COPY_RValue(out, found);
                    return true;
                }
                return RValue_ArrayGet(out, const_cast<RValue*>(found), r.index);
            }
            return true;  // not found anywhere: stays unset
        }
        case INST_ENCLOSING: {
            bool scopeMissing = false;
            RValue* slot = EnclosingSlot(ctx, r.id, &scopeMissing);
            if (slot == nullptr) return false;
            if (r.index != ARRAY_INDEX_NONE) return RValue_ArrayGet(out, slot, r.index);
            RValue_Release(out);
            COPY_RValue(out, slot);
            return true;
        }
        case INST_UNRESOLVED: return true;
        case INST_STACK_OBJECT:
        case INST_STACK_OBJECT_KEY:
            if (r.stackValues == 0 || g_JSHooks.readProperty == nullptr) return false;
            return g_JSHooks.readProperty(const_cast<RValue*>(&r.object), r.stackValues > 1 ? const_cast<RValue*>(&r.key) : nullptr,
                                          r.id, nullptr, out);
        default:
            if (r.inst >= 0 || r.inst == INST_ALL) return Variable_GetThroughRef(r.inst, r.id, r.index, out);
            return false;
    }
}

// Why a store failed, for its report.
enum class StoreFailure { kRefused, kInvalidObject, kNoScope };

// Stores value into variable r by instance type. False when the store failed; *why tells why.
bool Write(VMContext* ctx, const VarRef& r, const RValue* value, StoreFailure* why) {
    *why = StoreFailure::kRefused;
    ArrayIndexError.failed = 0;
    if (r.index == ARRAY_INDEX_NONE && (r.inst == INST_SELF || r.inst == INST_OTHER)) {
        if (RValue* slot = InstanceSlot(r.inst == INST_SELF ? ctx->self : ctx->other, r.id))
            if (StoreSlot(slot, value)) return true;
    } else if (r.index == ARRAY_INDEX_NONE && r.inst == INST_GLOBAL && g_VMHooks.globalObject != nullptr) {
        // A global slot keeps its property flags; one written for the first time gets 7.
        QVObjectBase* g = g_VMHooks.globalObject();
        uint32_t slot = static_cast<uint32_t>(r.id) - static_cast<uint32_t>(VARIABLE_ID_USER_BASE);
        if (g != nullptr && slot < static_cast<uint32_t>(g->m_slotCount)) {
            RValue* target = &g->m_slots[slot];
            const bool wasUnset = RValue_Kind(target) == VALUE_UNSET;
            const uint32_t flags = target->flags;
            if (StoreSlot(target, value)) {
                target->flags = wasUnset ? (PROP_ENUMERABLE | PROP_CONFIGURABLE | PROP_WRITABLE) : flags;
                return true;
            }
        }
    }
    switch (r.inst) {
        case INST_SELF: return Variable_Instance_SetValue(SelfOf(ctx), r.id, r.index, value);
        case INST_OTHER: return Variable_Instance_SetValue(OtherOf(ctx), r.id, r.index, value);
        case INST_GLOBAL: Variable_Global_SetValue(r.id, r.index, value); return true;
        case INST_GLOBAL_OR_SELF:
            if (Variable_GetGlobalFlag(r.id)) {
                Variable_Global_SetValue(r.id, r.index, value);
                return true;
            }
            return Variable_Instance_SetValue(SelfOf(ctx), r.id, r.index, value);
        case INST_LOCAL: {
            if (RValue* slot = LocalSlot(ctx, r.id)) {
                RValue_ArraySet(slot, value, r.index);
                return true;
            }
            QVObjectBase* l = ctx->locals;
            if (l == nullptr) return false;
            if (l->m_properties == nullptr) return false;
            l->m_properties->SetValueById(r.id, r.index, value);
            return true;
        }
        case INST_LOCAL_OR_SELF:
            if (RValue* slot = LocalSlot(ctx, r.id)) {
                RValue_ArraySet(slot, value, r.index);
                return true;
            }
            return Variable_Instance_SetValue(SelfOf(ctx), r.id, r.index, value);
        case INST_SCOPE_CHAIN: Variable_Scope_SetValue(r.id, r.index, value); return ScopeChain != nullptr;
        case INST_JS_SCOPE: {
            const char* name = VarName(ctx, r.inst, r.id);
            for (QVObjectBase* o = ctx->locals; o != nullptr; o = o->m_scope) {
                uint32_t slot = static_cast<uint32_t>(r.id) - static_cast<uint32_t>(VARIABLE_ID_USER_BASE);
                RValue* target = nullptr;
                if (slot < static_cast<uint32_t>(o->m_slotCount) && RValue_Kind(&o->m_slots[slot]) != VALUE_UNSET)
                    target = &o->m_slots[slot];
                else if (o->m_properties != nullptr)
                    if (CVariableListNode* n = o->m_properties->FindByName(name)) target = &n->value;
                if (target == nullptr) continue;
                if (JS_IsAccessorPairValue(target) && g_JSHooks.callSetter != nullptr) {
                    // An accessor pair takes the value through its setter.
                    RValue pair = *target;
                    g_JSHooks.callSetter(o, value, &pair);
                    return true;
                }
                RValue_ArraySet(target, value, r.index);
                return true;
            }
            return false;
        }
        case INST_ENCLOSING: {
            bool scopeMissing = false;
            RValue* slot = EnclosingSlot(ctx, r.id, &scopeMissing);
            if (slot == nullptr) {
                if (scopeMissing) *why = StoreFailure::kNoScope;
                return false;
            }
            if (r.index != ARRAY_INDEX_NONE) {
                RValue_ArraySet(slot, value, r.index);
                return true;
            }
            // An element of the arguments object keeps its attributes.
            const uint32_t flags = slot->flags;
            RValue_ArraySet(slot, value, ARRAY_INDEX_NONE);
            slot->flags = flags;
            return true;
        }
        case INST_STACK_OBJECT:
        case INST_STACK_OBJECT_KEY:
            if (r.stackValues == 0 || g_JSHooks.writeProperty == nullptr) break;
            return g_JSHooks.writeProperty(const_cast<RValue*>(&r.object), r.stackValues > 1 ? const_cast<RValue*>(&r.key) : nullptr,
                                           r.id, nullptr, value);
        default:
            if (r.inst >= 0) return Variable_SetThroughRef(r.inst, r.id, r.index, value);
            break;
    }
    *why = StoreFailure::kInvalidObject;
    return false;
}

}  // namespace

int8_t g_VMArgumentOf[VARIABLE_ID_BUILTIN_LIMIT];
int32_t g_VMArgumentTableCount = -1;

void VM_BuildArgumentTable() {
    std::memset(g_VMArgumentOf, -1, sizeof g_VMArgumentOf);
    char name[16];
    for (int n = 0; n < 16; ++n) {
        std::snprintf(name, sizeof name, "argument%d", n);
        int32_t at = BuiltinVariable_Find(name);
        if (at >= 0 && at < VARIABLE_ID_BUILTIN_LIMIT) g_VMArgumentOf[at] = static_cast<int8_t>(n);
    }
    g_VMArgumentTableCount = g_BuiltinVariables.count;
}

namespace {

// The end of a push once the variable is read (ok, into out): the value goes onto the stack,
// or the failure is reported.
uint8_t* FinishPush(VMContext* ctx, VarRef& r, bool ok, RValue& out, uint8_t* sp) {
    ReleaseRefValues(r);
    if (ctx->stopped || g_VMException.pending) {
        RValue_Release(&out);
        return g_VMException.pending ? sp : nullptr;
    }
    // An object value's property that nothing holds reads as undefined.
    if (ok && (r.inst == INST_STACK_OBJECT || r.inst == INST_STACK_OBJECT_KEY) &&
        RValue_Kind(&out) == VALUE_UNSET && g_VMObjectRuntime)
        out = RValue_MakeUndefined();
    if (ok && RValue_Kind(&out) == VALUE_UNSET && !g_VMObjectRuntime) {
        return VM_Fail(ctx, "Variable %s.%s(%d, %d) not set before reading it.", InstanceText(r.inst),
                       VarName(ctx, r.inst, r.id), r.id, r.index);
    }
    if (!ok) {
        RValue_Release(&out);
        if (ArrayIndexError.failed)
            return VM_Fail(ctx, "Push :: Execution Error - Variable Index [%d,%d] out of range [%d,%d] - %d.%s(%d,%d)",
                           ArrayIndexError.row, ArrayIndexError.column, ArrayIndexError.rowCount,
                           ArrayIndexError.rowLength, r.inst, VarName(ctx, r.inst, r.id), r.id, r.index);
        if (MissingInstanceFlag)
            return VM_Fail(ctx, "Unable to find any instance for object index '%d' name '%s'", r.inst,
                           r.inst >= 0 ? Variable_RefObjectName(r.inst) : InstanceText(r.inst));
        int32_t shown = r.inst == INST_SELF && ctx->self != nullptr ? Variable_InstanceId(ctx->self) : r.inst;
        return VM_Fail(ctx, "Push :: Execution Error - Variable Get %d.%s(%d, %d)", shown,
                       VarName(ctx, r.inst, r.id), r.id, r.index);
    }
    sp -= 16;
    VM_Store(sp, out);
    return sp;
}

// The end of a store once the variable is written (ok; else why it failed): the failure, if
// any, is reported.
uint8_t* FinishPop(VMContext* ctx, VarRef& r, bool ok, StoreFailure why, uint8_t* sp);

inline VarRef SelfRef(int32_t id) {
    VarRef r;
    r.id = id;
    r.index = ARRAY_INDEX_NONE;
    r.inst = INST_SELF;
    r.stackValues = 0;
    return r;
}

}  // namespace

uint8_t* VM_PushVariable(uint32_t w, uint8_t* sp, const uint8_t* operand, VMContext* ctx) {
    VarRef r;
    sp = Decode(w, sp, operand, ctx, r);
    if (sp == nullptr) return VM_Fail(ctx, "Push :: Execution Error - value stack underflow");
    RValue out = Unset();
    MissingInstanceFlag = 0;
    bool ok = Read(ctx, r, &out);
    return FinishPush(ctx, r, ok, out, sp);
}

uint8_t* VM_EndSelfBuiltinPush(int32_t id, bool ok, RValue& out, uint8_t* sp, VMContext* ctx) {
    VarRef r = SelfRef(id);
    return FinishPush(ctx, r, ok, out, sp);
}

namespace {

// The variable of a scope object that a delete or an undefine along the locals' scope chain
// finds: its slot when in range and set, else its named property; null when none has it.
RValue* ScopedTarget(QVObjectBase* o, int32_t id, const char* name, CVariableListNode** node) {
    *node = nullptr;
    uint32_t slot = static_cast<uint32_t>(id) - static_cast<uint32_t>(VARIABLE_ID_USER_BASE);
    if (slot < static_cast<uint32_t>(o->m_slotCount) && RValue_Kind(&o->m_slots[slot]) != VALUE_UNSET)
        return &o->m_slots[slot];
    if (o->m_properties != nullptr) *node = o->m_properties->FindByName(name);
    return *node != nullptr ? &(*node)->value : nullptr;
}

// The delete form of pop (second type 8: a bool is pushed instead of storing) and the
// undefine form (second type 9 with -12: the variable becomes undefined, nothing is pushed).
uint8_t* DeleteVariable(uint32_t w, uint8_t* sp, const uint8_t* operand, VMContext* ctx) {
    VarRef r;
    sp = Decode(w, sp, operand, ctx, r);
    if (sp == nullptr) return VM_Fail(ctx, "Pop :: Execution Error - value stack underflow");
    const char* name = VarName(ctx, r.inst, r.id);
    if (VM_Type2(w) == VT_UNDEFINED) {
        ReleaseRefValues(r);
        if (r.inst != INST_JS_SCOPE) return VM_Fail(ctx, "Pop :: Execution Engine");
        QVObjectBase* l = ctx->locals;
        uint32_t slot = static_cast<uint32_t>(r.id) - static_cast<uint32_t>(VARIABLE_ID_USER_BASE);
        if (l == nullptr || slot == 0) return sp;
        if (slot < static_cast<uint32_t>(l->m_slotCount)) {
            RValue_Release(&l->m_slots[slot]);
        } else if (l->m_properties != nullptr) {
            if (CVariableListNode* n = l->m_properties->FindByName(name)) RValue_Release(&n->value);
        }
        return sp;
    }
    bool deleted = false;
    switch (r.inst) {
        case INST_STACK_OBJECT:
        case INST_STACK_OBJECT_KEY: {
            bool ok = r.stackValues > 0 && g_JSHooks.deleteProperty != nullptr &&
                      g_JSHooks.deleteProperty(&r.object, r.stackValues > 1 ? &r.key : nullptr, r.id, name, &deleted);
            ReleaseRefValues(r);
            if (g_VMException.pending) return sp;
            if (!ok) {
                if (ctx->stopped) return nullptr;
                return VM_Fail(ctx, "Pop :: Execution Error - Variable references invalid object (%d).%s", r.inst, name);
            }
            break;
        }
        case INST_JS_SCOPE: {
            deleted = true;
            for (QVObjectBase* o = ctx->locals; o != nullptr; o = o->m_scope) {
                CVariableListNode* node = nullptr;
                RValue* target = ScopedTarget(o, r.id, name, &node);
                if (target == nullptr) continue;
                if (node != nullptr) {
                    deleted = RValue_Kind(target) == VALUE_UNDEFINED;
                } else if (target->flags & PROP_CONFIGURABLE) {
                    RValue_Release(target);
                } else {
                    deleted = false;
                }
                break;
            }
            break;
        }
        case INST_LOCAL: {
            uint32_t slot = static_cast<uint32_t>(r.id) - static_cast<uint32_t>(VARIABLE_ID_USER_BASE);
            QVObjectBase* l = ctx->locals;
            deleted = l != nullptr && slot < static_cast<uint32_t>(l->m_slotCount) &&
                      RValue_Kind(&l->m_slots[slot]) == VALUE_UNDEFINED;
            break;
        }
        case INST_ENCLOSING: deleted = false; break;
        case INST_SCOPE_CHAIN: deleted = Variable_Scope_Delete(r.id, r.index); break;
        default:
            ReleaseRefValues(r);
            return VM_Fail(ctx, "Pop :: Execution Error - Variable references invalid object (%d).%s", r.inst, name);
    }
    sp -= 4;
    VM_Store<int32_t>(sp, deleted ? 1 : 0);
    return sp;
}

}  // namespace

uint8_t* VM_PopVariable(uint32_t w, uint8_t* sp, const uint8_t* operand, VMContext* ctx) {
    uint32_t t1 = VM_Type1(w), t2 = VM_Type2(w);
    if ((t1 != VT_VARIABLE && t1 != VT_INT) || !VM_HasOperand(w))
        return VM_Fail(ctx, "Pop :: Execution Error - Instruction malformed");
    if (t2 == VT_DELETE || t2 == VT_UNDEFINED) return DeleteVariable(w, sp, operand, ctx);
    if (t2 > VT_STRING || VM_StackSlotSize(t2) == 0) return VM_Fail(ctx, "Pop :: Execution Engine");
    // The value lies on top; the index and the instance, when the operand takes them from the
    // stack, beneath it.
    if (sp + VM_StackSlotSize(t2) > ctx->stackStart) return VM_Fail(ctx, "Pop :: Execution Error - value stack underflow");
    RValue value;
    VarRef r;
    sp = VM_StackSlotToValue(&value, t2, sp);
    sp = Decode(w, sp, operand, ctx, r);
    if (sp == nullptr) {
        RValue_Release(&value);
        return VM_Fail(ctx, "Pop :: Execution Error - value stack underflow");
    }
    if (t1 == VT_INT && (VM_Load<uint32_t>(operand) & VAROP_NOT_CONFIGURABLE)) value.flags &= ~PROP_CONFIGURABLE;
    if (g_VMObjectRuntime && RValue_Kind(&value) == VALUE_UNSET) {
        ReleaseRefValues(r);
        char message[512];
        std::snprintf(message, sizeof message, "Attempting to set variable %s to an invalid value",
                      VarName(ctx, r.inst, r.id));
        JS_ThrowReferenceError(message);
        return VM_FailException(ctx);
    }
    StoreFailure why = StoreFailure::kRefused;
    bool ok = Write(ctx, r, &value, &why);
    RValue_Release(&value);
    return FinishPop(ctx, r, ok, why, sp);
}

uint8_t* VM_EndSelfBuiltinPop(int32_t id, bool ok, uint8_t* sp, VMContext* ctx) {
    VarRef r = SelfRef(id);
    return FinishPop(ctx, r, ok, StoreFailure::kRefused, sp);
}

namespace {

uint8_t* FinishPop(VMContext* ctx, VarRef& r, bool ok, StoreFailure why, uint8_t* sp) {
    ReleaseRefValues(r);
    if (g_VMException.pending) return sp;
    // An element store can fail inside a store that otherwise went through (an array the memory
    // budget cannot grow): the index error says so.
    if (ok && !ArrayIndexError.failed) return sp;
    if (ctx->stopped) return nullptr;
    if (why == StoreFailure::kNoScope)
        return VM_Fail(ctx, "Unable to find any instance for argument scope '%d / %d'", (r.id >> 8) & 0xFF, r.id & 0xFF);
    if (why == StoreFailure::kInvalidObject)
        return VM_Fail(ctx, "Pop :: Execution Error - Variable references invalid object (%d).%s", r.inst,
                       VarName(ctx, r.inst, r.id));
    if (ArrayIndexError.failed)
        return VM_Fail(ctx, "Pop :: Execution Error - Variable Index [%d,%d] out of range [%d,%d] - %d.%s(%d,%d)",
                       ArrayIndexError.row, ArrayIndexError.column, ArrayIndexError.rowCount, ArrayIndexError.rowLength,
                       r.inst, VarName(ctx, r.inst, r.id), r.id, r.index);
    return VM_Fail(ctx, "Pop :: Execution Error - Variable set failed %s - read only variable?", VarName(ctx, r.inst, r.id));
}

}  // namespace

uint8_t* VM_PushBuiltinVariable(uint32_t w, uint8_t* sp, const uint8_t* operand, VMContext* ctx) {
    if (!VM_HasOperand(w)) return VM_Fail(ctx, "Push :: Execution Error - Instruction malformed");
    int32_t id = static_cast<int32_t>(VM_VarId(VM_Load<uint32_t>(operand)));
    const BuiltinVariable* v = BuiltinVariable_Get(id);
    if (v == nullptr)
        return VM_Fail(ctx, "DoPushBuiltin :: variable index is out of range %d max is %d", id, g_BuiltinVariables.count);
    RValue out = RValue_MakeReal(0.0);
    if (v->getter != nullptr) v->getter(nullptr, ARRAY_INDEX_NONE, &out);
    if (ctx->stopped) {
        RValue_Release(&out);
        return nullptr;
    }
    sp -= 16;
    VM_Store(sp, out);
    return sp;
}
