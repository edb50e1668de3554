#include "vm/Variable_Access.h"

#include <cstring>

#include "data/Buffer.h"
#include "foundation/MemoryManager.h"
#include "runner/Instance.h"
#include "runner/Instance_List.h"
#include "runner/Object_Class.h"
#include "vm/QVObjectBase.h"
#include "runner/Room.h"
#include "vm/Code_Error.h"
#include "vm/Code_Function.h"
#include "vm/Code_Variable.h"
#include "vm/JS_Hooks.h"
#include "vm/VM_Context.h"
#include "vm/Variable_BuiltIn.h"
#include "vm/Variable_List.h"
#include "vm/Variable_State.h"

QVObjectBase* GlobalObject = nullptr;
QVObjectBase* ScopeChain = nullptr;
const char* const kCallCppProperty = "[[Call_Cpp]]";

namespace {

// One function object per built-in, indexed by function id.
QVObjectBase** s_functionObjects = nullptr;
int32_t s_functionObjectCount = 0;

// The collector must not take the function objects while this module holds them.
void MarkFunctionObjects(GCMarker& marker) {
    for (int32_t i = 0; i < s_functionObjectCount; ++i)
        if (s_functionObjects[i] != nullptr) marker.Object(s_functionObjects[i]);
}

void FreeFunctionObjects() {
    for (int32_t i = 0; i < s_functionObjectCount; ++i) {
        QVObjectBase* o = s_functionObjects[i];
        if (o == nullptr) continue;
        delete o->m_properties;
        o->m_properties = nullptr;
        QVObjectBase::Free(o);
    }
    MEM_FREE(s_functionObjects);
    s_functionObjects = nullptr;
    if (s_functionObjectCount > 0) GC_RemoveRootSource(MarkFunctionObjects);
    s_functionObjectCount = 0;
}

// The object that holds the globals: the interpreter's hook (tests install their own), else
// this module's.
inline QVObjectBase* CurrentGlobal() {
    return g_VMHooks.globalObject != nullptr ? g_VMHooks.globalObject() : GlobalObject;
}

// The slot of id in object, or null when the object has no slot for it.
inline RValue* SlotOf(QVObjectBase* object, int32_t id) {
    uint32_t slot = static_cast<uint32_t>(id) - static_cast<uint32_t>(VARIABLE_ID_USER_BASE);
    if (object == nullptr || slot >= static_cast<uint32_t>(object->m_slotCount)) return nullptr;
    return &object->m_slots[slot];
}

// A value that a scoped read found: an accessor pair there reads as its getter's result, with
// the holding object as this.
bool GetThroughPair(QVObjectBase* holder, RValue* out) {
    if (!JS_IsAccessorPairValue(out) || g_JSHooks.callGetter == nullptr) return true;
    RValue pair = *out;
    *out = RValue_MakeUndefined();
    g_JSHooks.callGetter(holder, out, &pair);
    return true;
}

inline bool IsLive(const CInstance* i) { return i != nullptr && !i->marked && !i->deactivated; }

CInstance* FirstLiveInRoom() {
    if (Run_Room == nullptr) return nullptr;
    for (CInstance* i = Run_Room->active.head; i != nullptr; i = i->next)
        if (IsLive(i)) return i;
    return nullptr;
}

CInstance* FirstLiveInArray(const PtrArray& array, int32_t objectIndex) {
    for (int32_t k = 0; k < array.count; ++k) {
        auto* i = static_cast<CInstance*>(array.items[k]);
        if (IsLive(i) && i->objectIndex == objectIndex) return i;
    }
    return nullptr;
}

CInstance* FirstLiveOfObject(int32_t objectIndex) {
    if (CObject* o = Object_Lookup(objectIndex)) {
        for (ObjectInstanceNode* n = o->allInstances.head; n != nullptr; n = n->next)
            if (IsLive(n->instance)) return n->instance;
    }
    if (CInstance* i = FirstLiveInArray(ChangedObjectInstances, objectIndex)) return i;
    return FirstLiveInArray(ActivationChangedInstances, objectIndex);
}

bool WriteS32(IBuffer* buffer, int32_t v) {
    RValue r = RValue_MakeReal(static_cast<double>(v));
    return buffer->Write(buffer_s32, &r) == 0;
}

bool ReadS32(IBuffer* buffer, int32_t* out) {
    RValue v = RValue_MakeReal(0.0);
    if (buffer->Read(buffer_s32, &v) != 0) return false;
    if (RValue_Kind(&v) != VALUE_REAL || !(v.val >= -2147483648.0 && v.val <= 2147483647.0)) {
        RValue_Release(&v);
        return false;
    }
    *out = static_cast<int32_t>(v.val);
    return true;
}

}  // namespace

QVObjectBase* Variable_HookGlobalObject() { return GlobalObject; }

void Variable_CreateGlobalObject(int32_t slotCount) {
    Variable_FreeGlobalObject();
    if (slotCount < 0) slotCount = 0;
    GlobalObject = QVObjectBase::Alloc(slotCount, VALUE_UNSET);
    GlobalObject->m_properties = new CVariableList();
    GlobalObject->m_scope = nullptr;
    ScopeChain = GlobalObject;
    g_VMHooks.globalObject = Variable_HookGlobalObject;
}

void Variable_FreeGlobalObject() {
    FreeFunctionObjects();
    if (GlobalObject == nullptr) return;
    delete GlobalObject->m_properties;
    GlobalObject->m_properties = nullptr;
    QVObjectBase::Free(GlobalObject);
    if (ScopeChain == GlobalObject) ScopeChain = nullptr;
    GlobalObject = nullptr;
}

QVObjectBase* Variable_BuiltinFunctionObject(int32_t functionId) {
    BuiltinFunction* rec = Function_GetRecord(functionId);
    if (rec == nullptr) return nullptr;
    if (g_VMObjectRuntime && g_JSHooks.builtinFunction != nullptr) return g_JSHooks.builtinFunction(functionId);
    if (functionId >= s_functionObjectCount) {
        int32_t count = g_BuiltinFunctions.count;
        auto** grown = static_cast<QVObjectBase**>(MEM_ALLOCZ(MemoryManager_ArrayBytes(count, sizeof(QVObjectBase*))));
        if (s_functionObjectCount > 0)
            std::memcpy(grown, s_functionObjects, static_cast<size_t>(s_functionObjectCount) * sizeof(QVObjectBase*));
        else
            GC_AddRootSource(MarkFunctionObjects);
        MEM_FREE(s_functionObjects);
        s_functionObjects = grown;
        s_functionObjectCount = count;
    }
    QVObjectBase*& slot = s_functionObjects[functionId];
    if (slot == nullptr) {
        slot = QVObjectBase::Alloc(0, VALUE_UNSET);
        slot->m_properties = new CVariableList();
        CVariableListNode* node = CVariableList::NewNameNode(kCallCppProperty);
        node->value.ptr = reinterpret_cast<void*>(rec->fn);
        node->value.flags = 0;
        node->value.kind = VALUE_PTR;
        slot->m_properties->InsertNode(node);
    }
    return slot;
}

bool Variable_Instance_GetValue(CInstance* instance, int32_t id, int32_t arrayIndex, RValue* out) {
    // With the object runtime the holder may be any object (self in a with over an object, the
    // global object): it is reached as the object it is, never as an instance unless it is one.
    QVObjectBase* object = reinterpret_cast<QVObjectBase*>(instance);
    if (id < VARIABLE_ID_BUILTIN_LIMIT) {
        const BuiltinVariable* v = BuiltinVariable_Get(id);
        if (v == nullptr || v->getter == nullptr) return false;
        if (object != nullptr && object->m_objectType != QVObjectBase::TYPE_INSTANCE) {
            // No instance fields there: an instance variable reads undefined.
            if (!BuiltinVariable_IsGlobalName(v->name)) {
                RValue_Release(out);
                return true;
            }
            instance = nullptr;
        }
        return v->getter(instance, arrayIndex, out);
    }
    if (object == nullptr) return false;
    if (RValue* slot = SlotOf(object, id)) return RValue_ArrayGet(out, slot, arrayIndex);
    if (object->m_properties == nullptr) return false;
    return object->m_properties->GetValueById(id, arrayIndex, out);
}

bool Variable_Instance_SetValue(CInstance* instance, int32_t id, int32_t arrayIndex, const RValue* value) {
    QVObjectBase* object = reinterpret_cast<QVObjectBase*>(instance);
    if (id < VARIABLE_ID_BUILTIN_LIMIT) {
        const BuiltinVariable* v = BuiltinVariable_Get(id);
        if (v == nullptr || v->setter == nullptr) return false;
        if (object != nullptr && object->m_objectType != QVObjectBase::TYPE_INSTANCE) {
            // An instance variable of an object that is no instance: nothing is written.
            if (!BuiltinVariable_IsGlobalName(v->name)) return true;
            instance = nullptr;
        }
        return v->setter(instance, arrayIndex, value);
    }
    if (object == nullptr) return false;
    if (RValue* slot = SlotOf(object, id)) {
        RValue_ArraySet(slot, value, arrayIndex);
        return true;
    }
    // Named lists belong to their objects (an instance makes its own): none, no place to write.
    if (object->m_properties == nullptr) return false;
    object->m_properties->SetValueById(id, arrayIndex, value);
    return true;
}

// An unset variable named like a built-in function reads as that function's one object.
static bool ReadBuiltinFunction(const char* name, RValue* out) {
    int32_t fn = -1;
    if (!Function_Find(name, &fn) || fn < 0 || fn >= FUNCTION_ID_SCRIPT_BASE) return false;
    QVObjectBase* o = Variable_BuiltinFunctionObject(fn);
    if (o == nullptr) return false;
    RValue_Release(out);
    out->pObj = o;
    out->flags = 0;
    out->kind = VALUE_OBJECT;
    return true;
}

bool Variable_Global_GetValue(int32_t id, int32_t arrayIndex, RValue* out) {
    QVObjectBase* g = CurrentGlobal();
    if (g == nullptr) return false;
    RValue* slot = SlotOf(g, id);
    if (slot == nullptr) {
        if (g->m_properties == nullptr) return false;
        return g->m_properties->GetValueById(id, arrayIndex, out);
    }
    bool r = RValue_ArrayGet(out, slot, arrayIndex);
    if (RValue_Kind(out) != VALUE_UNSET) return r;
    const char* name = Variable_GetName(nullptr, -5, id);
    if (g->m_properties != nullptr) {
        if (CVariableListNode* node = g->m_properties->FindByName(name)) {
            RValue_Release(out);
            COPY_RValue(out, &node->value);
            return true;
        }
    }
    if (ReadBuiltinFunction(name, out)) return true;
    return r;
}

void Variable_Global_SetValue(int32_t id, int32_t arrayIndex, const RValue* value) {
    QVObjectBase* g = CurrentGlobal();
    if (g == nullptr) return;
    RValue* slot = SlotOf(g, id);
    if (slot == nullptr) {
        if (g->m_properties != nullptr) g->m_properties->SetValueById(id, arrayIndex, value);
        return;
    }
    const bool wasUnset = RValue_Kind(slot) == VALUE_UNSET;
    const uint32_t flags = slot->flags;
    RValue_ArraySet(slot, value, arrayIndex);
    slot->flags = wasUnset ? (PROP_ENUMERABLE | PROP_CONFIGURABLE | PROP_WRITABLE) : flags;
}

bool Variable_Scope_GetValue(int32_t id, int32_t arrayIndex, RValue* out) {
    RValue_Release(out);
    out->kind = VALUE_UNSET;
    bool r = false;
    const char* name = Variable_GetName(nullptr, -11, id);
    for (QVObjectBase* o = ScopeChain; o != nullptr; o = o->m_scope) {
        if (RValue* slot = SlotOf(o, id)) {
            r = RValue_ArrayGet(out, slot, arrayIndex);
            if (RValue_Kind(out) != VALUE_UNSET) return GetThroughPair(o, out);
        }
        if (o->m_properties != nullptr) {
            if (CVariableListNode* node = o->m_properties->FindByName(name)) {
                RValue_Release(out);
                COPY_RValue(out, &node->value);
                if (RValue_Kind(out) != VALUE_UNSET) return GetThroughPair(o, out);
            }
        }
    }
    if (ReadBuiltinFunction(name, out)) return true;
    return r;
}

bool Variable_Scope_Delete(int32_t id, int32_t arrayIndex) {
    const char* name = Variable_GetName(nullptr, -11, id);
    for (QVObjectBase* o = ScopeChain; o != nullptr; o = o->m_scope) {
        if (RValue* slot = SlotOf(o, id)) {
            RValue* target = slot;
            if (arrayIndex != ARRAY_INDEX_NONE && RValue_IsArray(slot)) {
                RValue element = RValue_MakeUndefined();
                if (!RValue_ArrayGet(&element, slot, arrayIndex)) target = nullptr;
                RValue_Release(&element);
            }
            if (target != nullptr && RValue_Kind(target) != VALUE_UNSET) {
                if (!(target->flags & PROP_CONFIGURABLE)) return false;
                RValue unset = RValue_MakeUndefined();
                unset.kind = VALUE_UNSET;
                if (arrayIndex != ARRAY_INDEX_NONE && RValue_IsArray(slot)) RValue_ArraySet(slot, &unset, arrayIndex);
                else RValue_Release(slot), slot->kind = VALUE_UNSET;
                return true;
            }
        }
        if (o->m_properties != nullptr && name != nullptr) {
            CVariableListNode* node = o->m_properties->FindByName(name);
            if (node != nullptr && RValue_Kind(&node->value) != VALUE_UNSET) {
                if (!(node->value.flags & PROP_CONFIGURABLE)) return false;
                o->m_properties->Remove(node);
                return true;
            }
        }
    }
    return true;
}

void Variable_Scope_SetValue(int32_t id, int32_t arrayIndex, const RValue* value) {
    const char* name = Variable_GetName(nullptr, -11, id);
    RValue* target = nullptr;
    for (QVObjectBase* o = ScopeChain; o != nullptr && target == nullptr; o = o->m_scope) {
        RValue* slot = SlotOf(o, id);
        if (slot != nullptr && RValue_Kind(slot) != VALUE_UNSET) {
            target = slot;
        } else if (o->m_properties != nullptr) {
            CVariableListNode* node = o->m_properties->FindByName(name);
            if (node != nullptr && RValue_Kind(&node->value) != VALUE_UNSET) target = &node->value;
        }
    }
    if (target == nullptr) {
        QVObjectBase* head = ScopeChain;
        if (head == nullptr) return;
        target = SlotOf(head, id);
        if (target == nullptr) {
            if (head->m_properties != nullptr) head->m_properties->SetValueById(id, arrayIndex, value);
            return;
        }
    }
    if (JS_IsAccessorPairValue(target) && g_JSHooks.callSetter != nullptr) {
        // The pair's own holder is the this of the setter.
        QVObjectBase* holder = ScopeChain;
        for (QVObjectBase* o = ScopeChain; o != nullptr; o = o->m_scope) {
            RValue* slot = SlotOf(o, id);
            CVariableListNode* node = o->m_properties != nullptr ? o->m_properties->FindByName(name) : nullptr;
            if (slot == target || (node != nullptr && &node->value == target)) {
                holder = o;
                break;
            }
        }
        RValue pair = *target;
        g_JSHooks.callSetter(holder, value, &pair);
        return;
    }
    const bool wasUnset = RValue_Kind(target) == VALUE_UNSET;
    const uint32_t flags = target->flags;
    RValue_ArraySet(target, value, arrayIndex);
    target->flags = wasUnset ? (PROP_ENUMERABLE | PROP_CONFIGURABLE | PROP_WRITABLE) : flags;
}

bool Variable_GetByInstanceId(int32_t instanceId, int32_t id, int32_t arrayIndex, RValue* out) {
    CInstance* i = Instance_Lookup(instanceId);
    // A deactivated instance is still found through its id.
    if (i == nullptr || i->marked) {
        MissingInstanceFlag = 1;
        return false;
    }
    return Variable_Instance_GetValue(i, id, arrayIndex, out);
}

bool Variable_GetByObject(int32_t objectIndex, int32_t id, int32_t arrayIndex, RValue* out) {
    CInstance* i = FirstLiveOfObject(objectIndex);
    if (i == nullptr) {
        MissingInstanceFlag = 1;
        return false;
    }
    return Variable_Instance_GetValue(i, id, arrayIndex, out);
}

bool Variable_GetThroughRef(int32_t reference, int32_t id, int32_t arrayIndex, RValue* out) {
    MissingInstanceFlag = 0;
    if (reference == -3) {
        CInstance* i = FirstLiveInRoom();
        if (i == nullptr) {
            MissingInstanceFlag = 1;
            return false;
        }
        return Variable_Instance_GetValue(i, id, arrayIndex, out);
    }
    if (reference >= OBJECT_INDEX_LIMIT) return Variable_GetByInstanceId(reference, id, arrayIndex, out);
    if (reference >= 0) return Variable_GetByObject(reference, id, arrayIndex, out);
    MissingInstanceFlag = 1;
    return false;
}

bool Variable_SetThroughRef(int32_t reference, int32_t id, int32_t arrayIndex, const RValue* value) {
    bool result = false;
    bool found = false;
    if (reference == -3) {
        if (Run_Room != nullptr) {
            for (CInstance* i = Run_Room->active.head; i != nullptr; i = i->next) {
                if (!IsLive(i)) continue;
                found = true;
                result = Variable_Instance_SetValue(i, id, arrayIndex, value);
            }
        }
    } else if (reference < 0) {
        return false;
    } else if (reference >= OBJECT_INDEX_LIMIT) {
        CInstance* i = Instance_Lookup(reference);
        if (i != nullptr && !i->marked) {
            found = true;
            result = Variable_Instance_SetValue(i, id, arrayIndex, value);
        }
    } else {
        if (CObject* o = Object_Lookup(reference)) {
            for (ObjectInstanceNode* n = o->allInstances.head; n != nullptr; n = n->next) {
                if (!IsLive(n->instance)) continue;
                found = true;
                result = Variable_Instance_SetValue(n->instance, id, arrayIndex, value);
            }
        }
        for (int32_t k = 0; k < ChangedObjectInstances.count; ++k) {
            auto* i = static_cast<CInstance*>(ChangedObjectInstances.items[k]);
            if (!IsLive(i) || i->objectIndex != reference) continue;
            found = true;
            result = Variable_Instance_SetValue(i, id, arrayIndex, value);
        }
    }
    if (!found) {
        Error_Fatal("Unable to find any instance for object index '%d'", reference);
        return false;
    }
    return result;
}

const char* Variable_RefObjectName(int32_t reference) {
    static const char kUnknown[] = "<unknown_object>";
    if (reference == -3) {
        CInstance* i = FirstLiveInRoom();
        if (i == nullptr) {
            MissingInstanceFlag = 1;
            return kUnknown;
        }
        return Object_GetName(i->objectIndex);
    }
    if (reference >= OBJECT_INDEX_LIMIT) {
        CInstance* i = Instance_Lookup(reference);
        return (i != nullptr && !i->marked) ? Object_GetName(i->objectIndex) : kUnknown;
    }
    if (reference >= 0) return Object_GetName(reference);
    return kUnknown;
}

bool Variable_SaveGlobals(IBuffer* buffer) {
    const int32_t count = Variable_GlobalNameCount();
    bool ok = WriteS32(buffer, count);
    for (int32_t i = 0; i < count && ok; ++i) {
        RValue* slot = SlotOf(CurrentGlobal(), VARIABLE_ID_USER_BASE + i);
        RValue unset;
        unset.v64 = 0;
        unset.flags = 0;
        unset.kind = VALUE_UNSET;
        ok = RValue_Save(slot != nullptr ? slot : &unset, buffer);
    }
    ok = ok && WriteS32(buffer, GlobalVarFlagsLength);
    for (int32_t i = 0; i < GlobalVarFlagsLength && ok; ++i) ok = WriteS32(buffer, GlobalVarFlags[i] ? 1 : 0);
    return ok;
}

bool Variable_LoadGlobals(IBuffer* buffer) {
    const int32_t start = buffer->m_Position;
    const int32_t expected = Variable_GlobalNameCount();
    int32_t count = 0;
    if (!ReadS32(buffer, &count)) {
        buffer->Seek(0, start);
        return false;
    }
    if (count != expected) {
        buffer->Seek(0, start);
        Error_Fatal("Save game format has changed");
        return false;
    }
    // Everything is read into scratch storage first: the globals change only when the whole
    // record was read. Each value takes at least its 4-byte kind word.
    if (static_cast<int64_t>(count) * 4 > static_cast<int64_t>(buffer->m_Size) - buffer->m_Position) {
        buffer->Seek(0, start);
        return false;
    }
    RValue* values = count > 0 ? static_cast<RValue*>(MEM_ALLOCZ(MemoryManager_ArrayBytes(count, sizeof(RValue)))) : nullptr;
    uint8_t* flags = nullptr;
    int32_t loaded = 0;
    int32_t length = 0;
    bool ok = true;
    for (; loaded < count && ok; ++loaded) ok = RValue_Load(&values[loaded], buffer);
    if (!ok) --loaded;  // the failed value holds nothing to release beyond what it read
    if (ok) ok = ReadS32(buffer, &length) && length >= 0 &&
                 static_cast<int64_t>(length) * 4 <= static_cast<int64_t>(buffer->m_Size) - buffer->m_Position;
    if (ok && length > 0) {
        flags = static_cast<uint8_t*>(MEM_ALLOCZ(static_cast<size_t>(length)));
        for (int32_t i = 0; i < length && ok; ++i) {
            int32_t f = 0;
            ok = ReadS32(buffer, &f);
            flags[i] = f != 0 ? 1 : 0;
        }
    }
    if (!ok) {
        for (int32_t i = 0; i <= loaded && i < count; ++i) RValue_Release(&values[i]);
        MEM_FREE(values);
        MEM_FREE(flags);
        buffer->Seek(0, start);
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        RValue* slot = SlotOf(CurrentGlobal(), VARIABLE_ID_USER_BASE + i);
        if (slot != nullptr) {
            RValue_Release(slot);
            *slot = values[i];
            if (RValue_IsArray(slot) && slot->pRefArray != nullptr && slot->pRefArray->owner == &values[i])
                slot->pRefArray->owner = slot;
        } else {
            RValue_Release(&values[i]);
        }
    }
    MEM_FREE(values);
    Variable_ResizeGlobalFlags(length);
    for (int32_t i = 0; i < length; ++i) GlobalVarFlags[i] = flags[i];
    MEM_FREE(flags);
    return true;
}
