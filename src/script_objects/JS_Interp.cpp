// What the interpreter asks of the object runtime: variables of object values on the stack
// (instance types -9 and -10: read, write, delete), the in operator, the text form of an
// object, and function objects for the built-ins. Installed in the interpreter's hook table.
#include <cstdio>
#include <cstring>
#include <vector>

#include "script_objects/JS_Function.h"
#include "script_objects/JS_Object.h"
#include "script_objects/JS_Runtime.h"
#include "foundation/CRC32.h"
#include "vm/Code_Variable.h"
#include "vm/JS_Exception.h"
#include "vm/Variable_BuiltIn.h"
#include "vm/VM_Context.h"
#include "vm/VM_Exception.h"
#include "vm/Variable_List.h"

namespace {

// The object a -9 or -10 access works on: an object value as it is, any other primitive
// through ToObject. Null after the error is raised.
QVObjectBase* AccessObject(const RValue* v, int32_t id, const char* name) {
    const uint32_t kind = RValue_Kind(v);
    if (kind == VALUE_OBJECT && v->pObj != nullptr) return v->pObj;
    if (kind == VALUE_UNDEFINED || kind == VALUE_UNSET) {
        char message[512];
        std::snprintf(message, sizeof message, "Variable <unknown_object>.%s(%d, %d) cannot be resolved.", name, id,
                      ARRAY_INDEX_NONE);
        if (kind == VALUE_UNSET) JS_ThrowReferenceError(message);
        else JS_ThrowTypeError(message);
        return nullptr;
    }
    // A pointer is no object of the runtime, whatever it points at.
    if (kind == VALUE_STRING || kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL) {
        RValue o = RValue_MakeUndefined();
        if (JS_ToObject(&o, v) == JS_DONE) return o.pObj;
    }
    JS_ThrowTypeError("unable to convert to object");
    return nullptr;
}

inline RValue* SlotOfId(QVObjectBase* o, int32_t id) {
    const int32_t slot = id - 100000;
    if (slot < 0 || slot >= o->m_slotCount) return nullptr;
    return &o->m_slots[slot];
}

// A key value as a property name; false after the TypeError.
bool KeyName(const RValue* key, RValue* name, const char* failure) {
    name->v64 = 0;
    name->flags = 0;
    name->kind = VALUE_UNSET;
    int s = F_JS_ToString(name, key);
    if (s == JS_NO_RESULT) JS_ThrowTypeError(failure);
    return s == JS_DONE;
}

// The names (and their hashes) of the variables that -9 and -10 accesses name, by id: built-in
// ids at their index, user ids after 10000.
struct PropertyName {
    const char* name;
    int32_t hash;
};
std::vector<PropertyName>* s_names = nullptr;

PropertyName NameOf(int32_t id) {
    int64_t index = id < 100000 ? id : int64_t(id) - 100000 + 10000;
    // A name asked for before: straight from the table.
    if (s_names != nullptr && id >= 0 && static_cast<uint64_t>(index) < s_names->size() &&
        (*s_names)[static_cast<size_t>(index)].name != nullptr)
        return (*s_names)[static_cast<size_t>(index)];
    const bool known = id < 100000 ? id < g_BuiltinVariables.count : id - 100000 < Variable_InstanceNameCount();
    if (id < 0 || !known) {
        const char* n = Variable_GetName(nullptr, -9, id);
        return {n, static_cast<int32_t>(CRC32_String(n))};
    }
    if (s_names == nullptr) s_names = new std::vector<PropertyName>();
    if (static_cast<size_t>(index) >= s_names->size()) s_names->resize(static_cast<size_t>(index) + 1, {nullptr, 0});
    PropertyName& e = (*s_names)[static_cast<size_t>(index)];
    if (e.name == nullptr) {
        e.name = Variable_GetName(nullptr, -9, id);
        e.hash = static_cast<int32_t>(CRC32_String(e.name));
    }
    return e;
}

// The named property, else the variable's slot, along the prototype chain from p (null when
// neither is there).
const RValue* FindAlongChain(QVObjectBase* p, const PropertyName& pn, int32_t id) {
    for (int depth = 0; p != nullptr && depth < JS_MAX_CHAIN; ++depth, p = p->m_proto) {
        if (p->m_properties != nullptr && p->m_properties->Count() > 0) {
            if (CVariableListNode* n = p->m_properties->FindByName(pn.name, pn.hash);
                n != nullptr && !JS_IsUnset(&n->value))
                return &n->value;
        }
        if (const RValue* slot = SlotOfId(p, id); slot != nullptr && !JS_IsUnset(slot)) return slot;
    }
    return nullptr;
}

std::vector<QVObjectBase*>* s_builtinFunctions = nullptr;
std::vector<QVObjectBase*>* s_textInProgress = nullptr;

void MarkBuiltinFunctions(GCMarker& marker) {
    if (s_builtinFunctions == nullptr) return;
    for (QVObjectBase* f : *s_builtinFunctions) marker.Object(f);
}

}  // namespace

bool JS_ReadProperty(RValue* objectValue, RValue* key, int32_t id, const char*, RValue* out) {
    // The fast case first: an object value whose own slot holds the variable.
    if (key == nullptr && RValue_Kind(objectValue) == VALUE_OBJECT && objectValue->pObj != nullptr) {
        QVObjectBase* o = objectValue->pObj;
        const RValue* slot = SlotOfId(o, id);
        if (slot != nullptr && !JS_IsUnset(slot) && (o->m_properties == nullptr || o->m_properties->Count() == 0) &&
            !JS_IsAccessorPair(slot)) {
            RValue_Release(out);
            RValue_CopyFromVariable(out, const_cast<RValue*>(slot));
            RValue_DisownArray(out, out);
            out->flags = 0;
            return true;
        }
    }
    const PropertyName pn = NameOf(id);
    const char* name = pn.name;
    // A named member of a string primitive (a method, mostly) is looked up from String.prototype
    // without wrapping the text: a fresh wrapper holds nothing of its own but "length". The
    // wrapper is made only when a getter needs it as this.
    QVObjectBase* o = nullptr;
    QVObjectBase* start = nullptr;
    if (key == nullptr && RValue_Kind(objectValue) == VALUE_STRING && g_JSProto.string != nullptr && name != nullptr &&
        std::strcmp(name, "length") != 0) {
        start = g_JSProto.string;
    } else {
        o = AccessObject(objectValue, id, name);
        if (o == nullptr) return false;
        start = o;
    }
    if (key != nullptr) {
        if (o->m_class == JSC_ARRAY && RValue_IsNumber(key) && RValue_Kind(key) != VALUE_BOOL &&
            JS_Array_GetByValue(objectValue, key, out)) {
            // An element defined with a getter reads as what the getter answers, as by name.
            if (!JS_IsAccessorPair(out)) return true;
            RValue pair = *out;
            *out = RValue_MakeUndefined();
            JS_CallGetter(o, out, &pair);
            return !g_VMException.pending;
        }
        RValue keyName;
        if (!KeyName(key, &keyName, "could not convert array-style access key to a string")) {
            RValue_Release(&keyName);
            return false;
        }
        const char* text = RValue_GetString(&keyName);
        int s = JS_Get(o, out, text != nullptr ? text : "");
        RValue_Release(&keyName);
        return s != JS_EXCEPTION;
    }
    // The named property, else the variable's slot, along the prototype chain.
    const RValue* found = FindAlongChain(start, pn, id);
    RValue_Release(out);
    if (found == nullptr) {
        *out = JS_Unset();
        return true;
    }
    if (JS_IsAccessorPair(found)) {
        RValue pair = *found;
        *out = RValue_MakeUndefined();
        if (o == nullptr && (o = AccessObject(objectValue, id, name)) == nullptr) return false;
        JS_CallGetter(o, out, &pair);
        return !g_VMException.pending;
    }
    RValue_CopyFromVariable(out, const_cast<RValue*>(found));
    RValue_DisownArray(out, out);
    out->flags = 0;
    return true;
}

namespace {

// What a peek found, remembered by variable id (a method of a prototype, read in a loop, is
// found again without walking the names): the chain from the start object to the holder, and
// the node or slot that holds the value. It stands while no name has entered or left any list
// (the epoch) and the chain is the same objects; the holder's node or slot, and the slots of
// the objects before it, are read again each time, so a value stored since is seen and an
// address reused by a new object gives what that object holds.
constexpr int kPeekChain = 4;
struct PeekMemo {
    uint64_t epoch = 0;  // 0: empty
    int32_t id = -1;
    uint8_t depth = 0;  // chain[depth] holds the value
    bool viaString = false;
    bool inSlot = false;  // the holder's slot, else node's value
    QVObjectBase* chain[kPeekChain] = {};
    CVariableListNode* node = nullptr;
};
PeekMemo s_peekMemo[64];

inline bool SlotIsSet(QVObjectBase* o, int32_t id) {
    const RValue* slot = SlotOfId(o, id);
    return slot != nullptr && !JS_IsUnset(slot);
}

// The value a remembered peek finds now, null when the memo no longer stands.
inline const RValue* RecallPeek(const PeekMemo& m, int32_t id) {
    QVObjectBase* q = m.chain[0];
    for (int k = 0; k < m.depth; ++k) {
        if (SlotIsSet(q, id)) return nullptr;
        q = q->m_proto;
        if (q != m.chain[k + 1]) return nullptr;
    }
    const RValue* v = m.inSlot ? SlotOfId(q, id) : &m.node->value;
    return v != nullptr && !JS_IsUnset(v) ? v : nullptr;
}

// FindAlongChain, remembering in m what it finds when no object before the holder has a node
// of that name at all (one whose value is unset is not remembered) and the chain is short.
const RValue* FindAndRemember(QVObjectBase* p, const PropertyName& pn, int32_t id, bool viaString, PeekMemo& m) {
    QVObjectBase* chain[kPeekChain];
    bool keep = true;
    for (int depth = 0; p != nullptr && depth < JS_MAX_CHAIN; ++depth, p = p->m_proto) {
        if (depth < kPeekChain)
            chain[depth] = p;
        else
            keep = false;
        CVariableListNode* n = nullptr;
        if (p->m_properties != nullptr && p->m_properties->Count() > 0) {
            n = p->m_properties->FindByName(pn.name, pn.hash);
            if (n != nullptr && JS_IsUnset(&n->value)) {
                keep = false;
                n = nullptr;
            }
        }
        const RValue* found = n != nullptr ? &n->value : SlotOfId(p, id);
        if (found == nullptr || JS_IsUnset(found)) continue;
        if (keep) {
            m.epoch = g_VariableListEpoch;
            m.id = id;
            m.depth = static_cast<uint8_t>(depth);
            m.viaString = viaString;
            m.inSlot = n == nullptr;
            for (int k = 0; k <= depth; ++k) m.chain[k] = chain[k];
            m.node = n;
        }
        return found;
    }
    return nullptr;
}

}  // namespace

namespace {

// The data property that a read of variable id on the value finds without running anything (see
// JSHooks::peekProperty), as it lies in its holder: null where the general read must run.
__attribute__((always_inline)) inline const RValue* PeekAt(const RValue* objectValue, int32_t id) {
    const uint32_t kind = RValue_Kind(objectValue);
    QVObjectBase* p;
    bool viaString;
    if (kind == VALUE_OBJECT && objectValue->pObj != nullptr) {
        p = objectValue->pObj;
        viaString = false;
    } else if (kind == VALUE_STRING && g_JSProto.string != nullptr) {
        p = g_JSProto.string;
        viaString = true;
    } else {
        return nullptr;
    }
    PeekMemo& memo = s_peekMemo[static_cast<uint32_t>(id) & 63u];
    const RValue* found = nullptr;
    if (memo.id == id && memo.epoch == g_VariableListEpoch && memo.chain[0] == p && memo.viaString == viaString)
        found = RecallPeek(memo, id);
    if (found == nullptr) {
        const PropertyName pn = NameOf(id);
        if (pn.name == nullptr || (viaString && std::strcmp(pn.name, "length") == 0)) return nullptr;
        // The named property, else the variable's slot, along the prototype chain, as the read does.
        found = FindAndRemember(p, pn, id, viaString, memo);
        if (found == nullptr) return nullptr;
    }
    const uint32_t foundKind = RValue_Kind(found);
    if (foundKind == VALUE_ARRAY || foundKind == VALUE_PTR ||
        (foundKind == VALUE_OBJECT && found->pObj != nullptr &&
         found->pObj->m_objectType == QVObjectBase::TYPE_ACCESSOR))  // (JS_IsAccessorPair in line)
        return nullptr;
    return found;
}

}  // namespace

bool JS_PeekProperty(const RValue* objectValue, int32_t id, RValue* out) {
    const RValue* found = PeekAt(objectValue, id);
    if (found == nullptr) return false;
    COPY_RValue(out, found);
    out->flags = 0;
    return true;
}

bool JS_CallMethodShort(const RValue* thisValue, int32_t id, int32_t argc, const RValue* args, RValue* out) {
    // What callv does with the function that the read of the method finds: a native's short
    // form takes one argument.
    if (argc != 1) return false;
    const RValue* f = PeekAt(thisValue, id);
    if (f == nullptr || RValue_Kind(f) != VALUE_OBJECT) return false;
    const JSFunctionData* d = JS_FunctionData(f->pObj);
    return d != nullptr && d->direct != nullptr && d->direct(thisValue, args, out);
}

bool JS_WriteProperty(RValue* objectValue, RValue* key, int32_t id, const char*, const RValue* value) {
    const PropertyName pn = NameOf(id);
    const char* name = pn.name;
    QVObjectBase* o = AccessObject(objectValue, id, name);
    if (o == nullptr) return false;
    if (key != nullptr) {
        RValue keyName;
        if (!KeyName(key, &keyName, "could not convert array-style access key to a string")) {
            RValue_Release(&keyName);
            return false;
        }
        const char* text = RValue_GetString(&keyName);
        int s = JS_Put(o, value, text != nullptr ? text : "", false);
        RValue_Release(&keyName);
        return s != JS_EXCEPTION;
    }
    RValue* target = SlotOfId(o, id);
    if (target != nullptr && JS_IsUnset(target)) target = nullptr;
    CVariableListNode* node = nullptr;
    if (target == nullptr && o->m_properties != nullptr) {
        node = o->m_properties->FindByName(name, pn.hash);
        if (node != nullptr && !JS_IsUnset(&node->value)) target = &node->value;
    }
    if (target != nullptr && JS_IsAccessorPair(target)) {
        RValue pair = *target;
        JS_CallSetter(o, value, &pair);
        return !g_VMException.pending;
    }
    if (target == nullptr) {
        // An inherited setter takes the value; a refused put or an object that takes no new
        // property writes nothing.
        if (RValue* inherited = JS_FindProperty(o, name, nullptr); inherited != nullptr && JS_IsAccessorPair(inherited)) {
            RValue pair = *inherited;
            JS_CallSetter(o, value, &pair);
            return !g_VMException.pending;
        }
        if (!JS_CanPut(o, name) || !o->IsExtensible()) return true;
        JS_SetNamed(o, name, value, PROP_ENUMERABLE | PROP_CONFIGURABLE | PROP_WRITABLE);
        return true;
    }
    if (!(target->flags & PROP_WRITABLE)) return true;
    const uint32_t flags = target->flags;
    RValue copy;
    COPY_RValue(&copy, value);
    if (RValue_IsArray(target) && target->pRefArray != nullptr && target->pRefArray->owner == target)
        target->pRefArray->owner = nullptr;
    FREE_RValue(target);
    *target = copy;
    if (RValue_IsArray(target) && target->pRefArray != nullptr && target->pRefArray->owner == nullptr)
        target->pRefArray->owner = target;
    target->flags = flags;
    return true;
}

bool JS_DeleteProperty(RValue* objectValue, RValue* key, int32_t id, const char*, bool* deleted) {
    const char* name = NameOf(id).name;
    *deleted = false;
    if (JS_IsUnset(objectValue)) {
        JS_ThrowReferenceError("Cannot find variable to delete");
        return false;
    }
    QVObjectBase* o = AccessObject(objectValue, id, name);
    if (o == nullptr) return false;
    RValue keyName = JS_Unset();
    if (key != nullptr) {
        if (!KeyName(key, &keyName, "could not convert array-style access key to a string")) {
            RValue_Release(&keyName);
            return false;
        }
        name = RValue_GetString(&keyName) != nullptr ? RValue_GetString(&keyName) : "";
    }
    int s = JS_Delete(o, name, false, deleted);
    RValue_Release(&keyName);
    return s != JS_EXCEPTION;
}

int JS_HasPropertyHook(QVObjectBase* o, const char* name, bool* found) {
    *found = JS_FindProperty(o, name, nullptr) != nullptr;
    return JS_DONE;
}

void JS_ObjectText(QVObjectBase* o, RValue* out) {
    if (s_textInProgress == nullptr) s_textInProgress = new std::vector<QVObjectBase*>();
    for (QVObjectBase* p : *s_textInProgress)
        if (p == o) return;  // an object inside its own text shows nothing there
    s_textInProgress->push_back(o);
    RValue f = JS_Unset();
    if (JS_GetProperty(o, &f, "toString") == JS_DONE && JS_IsCallable(&f)) {
        RValue r = JS_Unset();
        JS_Call(o, &r, f.pObj, 0, nullptr);
        if (RValue_IsString(&r)) {
            RValue_Release(out);
            *out = r;
        } else {
            RValue_Release(&r);
        }
    }
    RValue_Release(&f);
    s_textInProgress->pop_back();
}

QVObjectBase* JS_BuiltinFunctionObject(int32_t functionId) {
    BuiltinFunction* rec = Function_GetRecord(functionId);
    if (rec == nullptr) return nullptr;
    if (s_builtinFunctions == nullptr) {
        s_builtinFunctions = new std::vector<QVObjectBase*>();
        GC_AddRootSource(MarkBuiltinFunctions);
    }
    if (static_cast<size_t>(functionId) >= s_builtinFunctions->size()) s_builtinFunctions->resize(functionId + 1, nullptr);
    QVObjectBase*& f = (*s_builtinFunctions)[functionId];
    if (f == nullptr) {
        f = JS_CreateBuiltinFunction(rec->fn, rec->argc);
        JS_FunctionData(f)->builtinId = functionId;
    }
    return f;
}

void JS_ForgetBuiltinFunctions() {
    if (s_builtinFunctions != nullptr) s_builtinFunctions->clear();
    // A new game's variables name other things.
    if (s_names != nullptr) s_names->clear();
}
