/*
 * Reads, writes and deletes script variables by numeric id. The instance functions send an id
 * below VARIABLE_ID_BUILTIN_LIMIT to a built-in's getter or setter and look for a higher one in
 * the object's slots, then in its variable list. Global access does the same on one object, and
 * scoped access repeats it along ScopeChain through m_scope; both kinds of read end with the
 * function object of a built-in of that name. Variable_CreateGlobalObject sets up the global
 * object as the head of the chain, and freeing it also drops the function objects. Access through
 * instance references is passed on to installed hooks.
 */
#include "vm/Variable_Access.h"

#include <cstring>

#include "foundation/MemoryManager.h"
#include "vm/QVObjectBase.h"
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
// Number of entries in s_functionObjects. A value above zero also means that MarkFunctionObjects
// is registered as a root source, so the two must change together.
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
        // The list is deleted and its pointer cleared before Free, so that Free never meets a
        // dangling list pointer.
        delete o->m_properties;
        o->m_properties = nullptr;
        QVObjectBase::Free(o);
    }
    MEM_FREE(s_functionObjects);
    s_functionObjects = nullptr;
    // The root source is registered only once a table exists, so this test has to come before the
    // count is reset.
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
    // The subtraction is unsigned so that one comparison covers both ends: an id one below
    // VARIABLE_ID_USER_BASE wraps to 4294967295 and fails the slot count test just as an id past
    // the last slot does.
    uint32_t slot = static_cast<uint32_t>(id) - static_cast<uint32_t>(VARIABLE_ID_USER_BASE);
    if (object == nullptr || slot >= static_cast<uint32_t>(object->m_slotCount)) return nullptr;
    return &object->m_slots[slot];
}

// A value that a scoped read found: an accessor pair there reads as its getter's result, with
// the holding object as this.
bool GetThroughPair(QVObjectBase* holder, RValue* out) {
    // Without the getter hook the pair itself stays in out as the value.
    if (!JS_IsAccessorPairValue(out) || g_JSHooks.callGetter == nullptr) return true;
    RValue pair = *out;
    *out = RValue_MakeUndefined();
    g_JSHooks.callGetter(holder, out, &pair);
    return true;
}

}  // namespace

// Answers GlobalObject directly rather than through CurrentGlobal(), which would come back here if
// this function were the installed hook.
QVObjectBase* Variable_HookGlobalObject() { return GlobalObject; }

// Replaces an earlier global object together with the function objects. A negative slot count is
// taken as 0, which leaves all globals to the named list. The null m_scope is what ends every walk
// that reaches this object.
void Variable_CreateGlobalObject(int32_t slotCount) {
    Variable_FreeGlobalObject();
    if (slotCount < 0) slotCount = 0;
    GlobalObject = QVObjectBase::Alloc(slotCount, VALUE_UNSET);
    GlobalObject->m_properties = new CVariableList();
    GlobalObject->m_scope = nullptr;
    ScopeChain = GlobalObject;
}

void Variable_FreeGlobalObject() {
    // Comes before the null test, because function objects can exist without a global object.
    FreeFunctionObjects();
    if (GlobalObject == nullptr) return;
    delete GlobalObject->m_properties;
    GlobalObject->m_properties = nullptr;
    QVObjectBase::Free(GlobalObject);
    // Compared while GlobalObject still holds the old address; once that is null, the chain would
    // keep pointing at the freed object. A chain head that is some other object is left alone.
    if (ScopeChain == GlobalObject) ScopeChain = nullptr;
    GlobalObject = nullptr;
}

// Gives null for an id without a function record. With the object runtime and its hook the hook
// supplies the object; otherwise it is made on first use and kept in the table, so repeated calls
// give the same one.
QVObjectBase* Variable_BuiltinFunctionObject(int32_t functionId) {
    BuiltinFunction* rec = Function_GetRecord(functionId);
    if (rec == nullptr) return nullptr;
    if (g_VMObjectRuntime && g_JSHooks.builtinFunction != nullptr) return g_JSHooks.builtinFunction(functionId);
    if (functionId >= s_functionObjectCount) {
        // The table grows to the full current function count, not just to this id. With 100
        // entries and 120 functions, id 110 leads to a table of 120: the first 100 pointers are
        // copied, so existing objects keep their identity, and the other 20 start null.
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
        // Stored in the table at once, so MarkFunctionObjects reaches the object from here on.
        slot = QVObjectBase::Alloc(0, VALUE_UNSET);
        slot->m_properties = new CVariableList();
        // The native function's address is kept as a plain pointer value under this name, with
        // none of the property flags set.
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
    QVObjectBase* object = QVObjectBase_OfInstance(instance);
    if (id < VARIABLE_ID_BUILTIN_LIMIT) {
        const BuiltinVariable* v = BuiltinVariable_Get(id);
        if (v == nullptr || v->getter == nullptr) return false;
        if (object != nullptr && object->m_objectType != QVObjectBase::TYPE_INSTANCE) {
            // No instance fields there: an instance variable reads undefined.
            if (!BuiltinVariable_IsGlobalName(v->name)) {
                RValue_Release(out);
                return true;
            }
            // The getter of a global name gets null instead of a pointer to something that is no
            // instance.
            instance = nullptr;
        }
        return v->getter(instance, arrayIndex, out);
    }
    if (object == nullptr) return false;
    // A slot settles the read: even when it is unset, the list is not consulted, unlike in
    // Variable_Global_GetValue.
    if (RValue* slot = SlotOf(object, id)) return RValue_ArrayGet(out, slot, arrayIndex);
    const CVariableList* list = QVObjectBase_ListToRead(object);
    if (list == nullptr) return false;
    return list->GetValueById(id, arrayIndex, out);
}

bool Variable_Instance_SetValue(CInstance* instance, int32_t id, int32_t arrayIndex, const RValue* value) {
    QVObjectBase* object = QVObjectBase_OfInstance(instance);
    if (id < VARIABLE_ID_BUILTIN_LIMIT) {
        const BuiltinVariable* v = BuiltinVariable_Get(id);
        if (v == nullptr || v->setter == nullptr) return false;
        // The ignored write still answers true, so the caller does not see it as a failure.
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
    CVariableList* list = QVObjectBase_ListToWrite(object);
    if (list == nullptr) return false;
    list->SetValueById(id, arrayIndex, value);
    return true;
}

// An unset variable named like a built-in function reads as that function's one object.
static bool ReadBuiltinFunction(const char* name, RValue* out) {
    int32_t fn = -1;
    // Script functions, whose ids start at FUNCTION_ID_SCRIPT_BASE, are not handled here.
    if (!Function_Find(name, &fn) || fn < 0 || fn >= FUNCTION_ID_SCRIPT_BASE) return false;
    QVObjectBase* o = Variable_BuiltinFunctionObject(fn);
    if (o == nullptr) return false;
    // Released only once the object is in hand, so a failed lookup leaves out as it was.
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
    // Tests the value read, not the slot, so an unset array element also goes on to the fallbacks.
    // If neither the named list nor a built-in function has the name, the answer is still r, the
    // result of the slot read.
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
    // Both are taken before the write, which may replace them. A slot that was unset becomes a new
    // property with all three flags; one that had only PROP_ENUMERABLE still has only that
    // afterwards.
    const bool wasUnset = RValue_Kind(slot) == VALUE_UNSET;
    const uint32_t flags = slot->flags;
    RValue_ArraySet(slot, value, arrayIndex);
    slot->flags = wasUnset ? (PROP_ENUMERABLE | PROP_CONFIGURABLE | PROP_WRITABLE) : flags;
}

bool Variable_Scope_GetValue(int32_t id, int32_t arrayIndex, RValue* out) {
    // Out starts as unset, so that a search that finds nothing leaves it unset rather than holding
    // an old value.
    RValue_Release(out);
    out->kind = VALUE_UNSET;
    bool r = false;
    const char* name = Variable_GetName(nullptr, -11, id);
    // Goes from the innermost scope outwards. An unset slot does not end the search: the same
    // object's named list is tried next, then the enclosing scope. The object where the value is
    // found, not the head of the chain, is passed on as the getter's this.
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
    // Reached only after the whole chain, so a set variable in any scope hides a built-in function
    // of the same name.
    if (ReadBuiltinFunction(name, out)) return true;
    return r;
}

// Deletes the nearest set variable only; one of the same name further out stays and becomes
// visible. False means that the variable found is not configurable, while finding nothing counts
// as success.
bool Variable_Scope_Delete(int32_t id, int32_t arrayIndex) {
    const char* name = Variable_GetName(nullptr, -11, id);
    for (QVObjectBase* o = ScopeChain; o != nullptr; o = o->m_scope) {
        if (RValue* slot = SlotOf(o, id)) {
            RValue* target = slot;
            if (arrayIndex != ARRAY_INDEX_NONE && RValue_IsArray(slot)) {
                // The element is read only to learn whether the index can be read, and its value
                // is dropped. If the read fails, the search goes on to the named list and the
                // outer scopes. If it succeeds, target is still the slot, so the flags checked
                // next are the variable's and not the element's.
                RValue element = RValue_MakeUndefined();
                if (!RValue_ArrayGet(&element, slot, arrayIndex)) target = nullptr;
                RValue_Release(&element);
            }
            if (target != nullptr && RValue_Kind(target) != VALUE_UNSET) {
                if (!(target->flags & PROP_CONFIGURABLE)) return false;
                RValue unset = RValue_MakeUndefined();
                unset.kind = VALUE_UNSET;
                // With an index, only that element becomes unset and the slot keeps its array.
                // Otherwise the whole value goes, but the slot itself remains, since slots have
                // fixed positions; a node of the named list is removed outright.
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
    // Stops at the nearest variable that is set. If the head has an unset slot for the id and an
    // outer scope holds 5, assigning 7 changes the outer one and the head's slot stays unset.
    for (QVObjectBase* o = ScopeChain; o != nullptr && target == nullptr; o = o->m_scope) {
        RValue* slot = SlotOf(o, id);
        if (slot != nullptr && RValue_Kind(slot) != VALUE_UNSET) {
            target = slot;
        } else if (o->m_properties != nullptr) {
            CVariableListNode* node = o->m_properties->FindByName(name);
            if (node != nullptr && RValue_Kind(&node->value) != VALUE_UNSET) target = &node->value;
        }
    }
    // Set nowhere: the variable is created in the innermost scope, in its slot if it has one for
    // the id, else in its named list. Without a chain the write is dropped.
    if (target == nullptr) {
        QVObjectBase* head = ScopeChain;
        if (head == nullptr) return;
        target = SlotOf(head, id);
        if (target == nullptr) {
            if (CVariableList* list = QVObjectBase_ListToWrite(head)) list->SetValueById(id, arrayIndex, value);
            return;
        }
    }
    if (JS_IsAccessorPairValue(target) && g_JSHooks.callSetter != nullptr) {
        // The pair's own holder is the this of the setter.
        QVObjectBase* holder = ScopeChain;
        // The first walk kept only the target, so its holder is found again by address; a name or
        // id alone could match an object nearer the head where the variable is unset.
        for (QVObjectBase* o = ScopeChain; o != nullptr; o = o->m_scope) {
            RValue* slot = SlotOf(o, id);
            CVariableListNode* node = o->m_properties != nullptr ? o->m_properties->FindByName(name) : nullptr;
            if (slot == target || (node != nullptr && &node->value == target)) {
                holder = o;
                break;
            }
        }
        // The setter works from a copy, so the pair it was called with stays the same even if it
        // overwrites the variable.
        RValue pair = *target;
        g_JSHooks.callSetter(holder, value, &pair);
        return;
    }
    // Can be true only for the head's own slot chosen when nothing was set, since the walk accepts
    // set values alone.
    const bool wasUnset = RValue_Kind(target) == VALUE_UNSET;
    const uint32_t flags = target->flags;
    RValue_ArraySet(target, value, arrayIndex);
    target->flags = wasUnset ? (PROP_ENUMERABLE | PROP_CONFIGURABLE | PROP_WRITABLE) : flags;
}

// Null when there is no global object or the id has no slot; a global kept in the named list is
// not found here.
RValue* Variable_GlobalSlot(int32_t id) { return SlotOf(CurrentGlobal(), id); }

// Empty until hooks are installed, so each use tests its own entry first and has an answer for
// null.
InstanceReferenceHooks g_InstanceReferences = {};
uint32_t g_InstanceIdEpoch = 1;

bool Variable_GetThroughRef(int32_t reference, int32_t id, int32_t arrayIndex, RValue* out) {
    if (g_InstanceReferences.get != nullptr) return g_InstanceReferences.get(reference, id, arrayIndex, out);
    // Tells the caller that false here means a missing instance; the write below answers plain
    // false without setting the flag.
    MissingInstanceFlag = 1;
    return false;
}

bool Variable_SetThroughRef(int32_t reference, int32_t id, int32_t arrayIndex, const RValue* value) {
    return g_InstanceReferences.set != nullptr && g_InstanceReferences.set(reference, id, arrayIndex, value);
}

const char* Variable_RefObjectName(int32_t reference) {
    return g_InstanceReferences.objectName != nullptr ? g_InstanceReferences.objectName(reference) : "<unknown_object>";
}

int32_t Variable_InstanceId(const CInstance* instance) {
    // Self may be an object of the object runtime that is no instance: it has no id.
    const auto* object = reinterpret_cast<const QVObjectBase*>(instance);
    // The type is checked before the hook is called, so the hook gets real instances only. Null,
    // another kind of object and a missing hook all give -1.
    if (object == nullptr || object->m_objectType != QVObjectBase::TYPE_INSTANCE) return -1;
    return g_InstanceReferences.instanceId != nullptr ? g_InstanceReferences.instanceId(instance) : -1;
}
