/*
 * Implements the property model of script objects: lookup, reads, writes, defines and deletes,
 * with property descriptors and Array storage on top. A name is looked for in the named list and
 * then in the variable slots, while the elements of Arrays and Arguments live in a second object
 * held in slot 1. Reads go through JS_FindOwn or JS_FindProperty to Resolve, which runs getters;
 * JS_Put asks JS_CanPut first and then ends in a setter, an element store or JS_DefineProperty. An
 * unset value stands for an absent property, which is not the same as one holding undefined.
 */
#include "script_objects/JS_Object.h"

#include <cmath>
#include <cstring>

#include "foundation/MemoryManager.h"
#include "script_objects/JS_Function.h"
#include "script_objects/JS_Iterator.h"
#include "script_objects/JS_String.h"
#include "vm/Code_Variable.h"
#include "vm/JS_Exception.h"
#include "vm/Variable_List.h"
#include "vm/VM_Exception.h"

// Entries are null until the setup of each standard object fills them (JS_InitNumber sets number),
// and an object made before that gets a null prototype.
JSPrototypes g_JSProto = {};

namespace {

constexpr uint32_t kECW = PROP_ENUMERABLE | PROP_CONFIGURABLE | PROP_WRITABLE;

inline void SetUnset(RValue* v) {
    v->v64 = 0;
    v->flags = 0;
    v->kind = VALUE_UNSET;
}

// Releases what a slot or node holds (an array it owns loses its owner first).
void ReleaseStored(RValue* v) {
    // The array may live on through other references, so its owner link must not keep pointing at
    // a slot that is about to be reused.
    if (RValue_IsArray(v) && v->pRefArray != nullptr && v->pRefArray->owner == v) v->pRefArray->owner = nullptr;
    FREE_RValue(v);
}

// Stores a counted copy of value with flags into a slot or node value.
void StoreInto(RValue* target, const RValue* value, uint32_t flags) {
    // The copy is taken before the old content is released, because value may be the target itself
    // or be kept alive only by it.
    RValue copy;
    COPY_RValue(&copy, value);
    ReleaseStored(target);
    *target = copy;
    // If copying made the local copy the owner, the link would point at a dead stack value after
    // the return, so it moves to the target. An array owned by some other value keeps its owner.
    if (RValue_IsArray(target) && target->pRefArray != nullptr &&
        (target->pRefArray->owner == nullptr || target->pRefArray->owner == &copy))
        target->pRefArray->owner = target;
    target->flags = flags;
}

// The internal-method set that serves o: its own, else the first of its prototype chain.
uint8_t MethodsOf(const QVObjectBase* o) {
    // The depth limit ends the walk when a prototype chain loops back on itself. JSM_NONE makes
    // JS_FindOwn find nothing.
    for (int depth = 0; o != nullptr && depth < JS_MAX_CHAIN; ++depth) {
        if (o->m_methods != JSM_NONE) return o->m_methods;
        o = o->m_proto;
    }
    return JSM_NONE;
}

// Own lookup of the default method: the named list first, then the slot of the name.
RValue* FindOwnDefault(QVObjectBase* o, const char* name) {
    if (CVariableListNode* n = JS_FindNamed(o, name)) {
        // A node emptied by JS_RemoveNamed still matches its name, so the kind of its value
        // decides whether the property exists.
        if (RValue_Kind(&n->value) != VALUE_UNSET) return &n->value;
        return nullptr;
    }
    const int32_t slot = JS_SlotIndex(o, name);
    if (slot >= 0 && slot < o->m_slotCount && RValue_Kind(&o->m_slots[slot]) != VALUE_UNSET) return &o->m_slots[slot];
    return nullptr;
}

// A name that is no index, an index past the count and an unset hole all give null. The pointer
// leads straight into the storage and is stale once that is resized.
RValue* FindOwnElement(QVObjectBase* o, const char* name, bool emptyIsZero) {
    int32_t index;
    if (!JS_ParseIndexName(name, emptyIsZero, &index)) return nullptr;
    QVObjectBase* storage = JS_ElementStorage(o);
    if (storage == nullptr || index >= storage->m_slotCount) return nullptr;
    RValue* e = &storage->m_slots[index];
    return RValue_Kind(e) == VALUE_UNSET ? nullptr : e;
}

bool IsIndexName(const char* name, bool emptyIsZero) {
    int32_t index;
    return JS_ParseIndexName(name, emptyIsZero, &index);
}

// Reject of a define: 2 with throw (the caller raises), else 0.
inline int Reject(bool throwOnFail) { return throwOnFail ? JS_DEFINE_THROW : JS_DEFINE_REJECTED; }

// Step 9 of the default define: the named property when the object has one (lookups find it
// before the slot, so a write to the slot would go unseen: an Array's "length"), else the slot
// of the name when the game has one, else a new named property (added only to an extensible
// object).
void StoreDescriptor(QVObjectBase* o, const char* name, const RValue* d) {
    if (CVariableListNode* n = JS_FindNamed(o, name); n != nullptr && RValue_Kind(&n->value) != VALUE_UNSET) {
        StoreInto(&n->value, d, d->flags);
        return;
    }
    const int32_t slot = JS_SlotIndex(o, name);
    if (slot >= 0) {
        StoreInto(JS_EnsureSlot(o, slot), d, d->flags);
        return;
    }
    // A node emptied by a removal during iteration is filled again, so the name keeps a single
    // node.
    if (CVariableListNode* n = JS_FindNamed(o, name)) {
        StoreInto(&n->value, d, d->flags);
        return;
    }
    if (!o->IsExtensible()) return;
    JS_SetNamed(o, name, d, d->flags);
}

// Decides whether the define is allowed and leaves the storing to StoreDescriptor. Take a property
// with flags 0 that holds 5: defining 5 with flags 0 ends at the equality test as done, defining 6
// with flags 0 is rejected because the property is not writable, and asking for PROP_CONFIGURABLE
// is rejected before values are looked at.
int DefineDefault(QVObjectBase* o, const char* name, const RValue* d, bool throwOnFail) {
    RValue* current = JS_FindOwn(o, name);
    bool extensible = false;
    // The nearest object on the chain that carries JSF_HAS_EXTENSIBLE decides. If none does, no
    // property can be added.
    for (const QVObjectBase* p = o; p != nullptr; p = p->m_proto) {
        if (p->m_jsFlags & QVObjectBase::JSF_HAS_EXTENSIBLE) {
            extensible = (p->m_jsFlags & QVObjectBase::JSF_EXTENSIBLE) != 0;
            break;
        }
    }
    // A property holding undefined counts as missing: only extensibility is asked, not its
    // attributes.
    if (current == nullptr || RValue_Kind(current) == VALUE_UNDEFINED) {
        if (!extensible) return Reject(throwOnFail);
        StoreDescriptor(o, name, d);
        return JS_DEFINE_DONE;
    }
    if (RValue_Kind(d) == VALUE_UNSET) return JS_DEFINE_DONE;
    if (JS_SameValue(current, d) && current->flags == d->flags) return JS_DEFINE_DONE;
    const bool currentC = (current->flags & PROP_CONFIGURABLE) != 0;
    // A property that is not configurable cannot be loosened: neither configurable nor enumerable
    // can be switched on.
    if (!currentC) {
        if (d->flags & PROP_CONFIGURABLE) return Reject(throwOnFail);
        if ((d->flags & PROP_ENUMERABLE) && !(current->flags & PROP_ENUMERABLE)) return Reject(throwOnFail);
    }
    const bool currentData = JS_IsDataValue(current), dData = JS_IsDataValue(d);
    if (currentData != dData) {
        // Between a data and an accessor property: only a configurable one changes.
        if (!currentC) return Reject(throwOnFail);
    } else if (currentData && !currentC && !(current->flags & PROP_WRITABLE)) {
        // Such a property accepts only the value it already holds. While PROP_WRITABLE is still
        // set, the value may change even though the property is not configurable.
        if ((d->flags & PROP_WRITABLE) || !JS_SameValue(current, d)) return Reject(throwOnFail);
    }
    StoreDescriptor(o, name, d);
    return JS_DEFINE_DONE;
}

int DefineArray(QVObjectBase* o, const char* name, const RValue* d, bool throwOnFail) {
    int32_t index;
    // Index names skip the attribute checks of DefineDefault and are stored directly, growing the
    // storage when needed. The empty name counts as element 0, as in JS_FindOwn.
    if (JS_ParseIndexName(name, true, &index)) {
        QVObjectBase* storage = JS_ElementStorage(o);
        if (storage == nullptr) return JS_DEFINE_DONE;
        // JS_Array_Store has already raised the RangeError for an index past the limit, so this
        // does not return JS_DEFINE_THROW, which would make the caller raise a second error.
        return JS_Array_Store(storage, index, d) ? JS_DEFINE_DONE : JS_DEFINE_REJECTED;
    }
    return DefineDefault(o, name, d, throwOnFail);
}

// [[Put]] of an own data property of an Array or Arguments object (elements by index).
int PutElement(QVObjectBase* o, const char* name, const RValue* d, bool arguments) {
    int32_t index;
    QVObjectBase* storage = JS_ElementStorage(o);
    if (arguments) {
        // Arguments storage does not grow: an index past its count becomes an ordinary property
        // below.
        if (JS_ParseIndexName(name, false, &index) && storage != nullptr && index < storage->m_slotCount) {
            StoreInto(&storage->m_slots[index], d, d->flags);
            return JS_DONE;
        }
    } else if (JS_ParseIndexName(name, true, &index)) {
        if (storage != nullptr && !JS_Array_Store(storage, index, d)) return g_VMException.pending ? JS_EXCEPTION : JS_NO_RESULT;
        return JS_DONE;
    }
    JS_DefineProperty(o, name, d, false);
    return JS_DONE;
}

}  // namespace

// The table is indexed by the class number, so its order has to follow the JSC_ values; a number
// past the end gives an empty name.
const char* JS_ClassName(uint8_t c) {
    static const char* const kNames[] = {"",        "Object",  "Function", "Array", "Arguments", "Error", "Boolean",
                                         "Number",  "String",  "Date",     "Math",  "JSON",      "RegExp",
                                         "[[Function]]", "[[Array]]"};
    return c < sizeof kNames / sizeof kNames[0] ? kNames[c] : "";
}

// ---------------------------------------------------------------------------------------------

QVObjectBase* JS_AllocObject() { return QVObjectBase::Alloc(0, VALUE_UNSET); }

// Adds to the bare object of JS_AllocObject what an ordinary one needs. Makers of special objects,
// such as JS_CreateArray, start from this and then overwrite prototype, class and method set.
QVObjectBase* JS_NewObject() {
    QVObjectBase* o = JS_AllocObject();
    JS_SetPrototype(o, g_JSProto.object);
    o->m_class = JSC_OBJECT;
    JS_SetExtensible(o, true);
    o->m_methods = JSM_DEFAULT;
    return o;
}

void JS_NewObjectValue(RValue* result) {
    RValue_Release(result);
    *result = JS_ObjectValue(JS_NewObject());
}

void JS_SetPrototype(QVObjectBase* o, QVObjectBase* proto) {
    o->m_proto = proto;
    o->m_jsFlags |= QVObjectBase::JSF_HAS_PROTO;
}

// Two bits are needed: one holds the answer, the other says that this object gives one, which lets
// DefineDefault pass over objects that do not.
void JS_SetExtensible(QVObjectBase* o, bool extensible) {
    o->m_jsFlags |= QVObjectBase::JSF_HAS_EXTENSIBLE;
    if (extensible) o->m_jsFlags |= QVObjectBase::JSF_EXTENSIBLE;
    else o->m_jsFlags &= static_cast<uint16_t>(~QVObjectBase::JSF_EXTENSIBLE);
}

// A negative result means the name has no slot. The index may still lie past m_slotCount, so
// readers check the count and writers go through JS_EnsureSlot.
int32_t JS_SlotIndex(QVObjectBase* o, const char* name) {
    if (name == nullptr) return -1;
    return Variable_FindSlot(o, name);
}

// The index must not be negative. The returned pointer holds only until the slots are resized
// again.
RValue* JS_EnsureSlot(QVObjectBase* o, int32_t index) {
    if (index < o->m_slotCount) return &o->m_slots[index];
    if (index >= o->m_slotCapacity) {
        int32_t capacity = index + 1;
        QVObjectBase_ResizeSlots(o, capacity);
    }
    // Slots skipped over must read as absent: with a count of 2 and index 5, slots 2 to 5 are
    // marked unset and the count becomes 6.
    for (int32_t i = o->m_slotCount; i <= index; ++i) SetUnset(&o->m_slots[i]);
    o->m_slotCount = index + 1;
    return &o->m_slots[index];
}

// May return an emptied node, so callers test the kind of its value before treating the property
// as present.
CVariableListNode* JS_FindNamed(const QVObjectBase* o, const char* name) {
    if (o->m_properties == nullptr || name == nullptr) return nullptr;
    return o->m_properties->FindByName(name);
}

// Writes without asking: attributes, extensibility and setters are not consulted, so JS_Put and
// JS_DefineProperty are the checked ways in. The value is copied, and the caller still releases
// its own.
void JS_SetNamed(QVObjectBase* o, const char* name, const RValue* value, uint32_t flags) {
    if (o->m_properties == nullptr) o->m_properties = new CVariableList();
    CVariableListNode* n = o->m_properties->FindByName(name);
    if (n == nullptr) {
        n = CVariableList::NewNameNode(name);
        // StoreInto releases what the node holds, so a new node is first brought to the unset
        // state.
        RValue_Release(&n->value);
        SetUnset(&n->value);
        o->m_properties->InsertNode(n);
    }
    StoreInto(&n->value, value, flags);
}

void JS_RemoveNamed(QVObjectBase* o, CVariableListNode* node) {
    if (o->m_jsFlags & QVObjectBase::JSF_ITERATED) {
        // An iterator may stand on this node: it stays in the list, holding nothing.
        ReleaseStored(&node->value);
        SetUnset(&node->value);
        return;
    }
    // With no iterator on the object the node can really go; the pointer must not be used after
    // this.
    o->m_properties->Remove(node);
}

void JS_AddObjectProperty(QVObjectBase* o, const char* name, QVObjectBase* value, uint32_t flags) {
    RValue v = value != nullptr ? JS_ObjectValue(value) : RValue_MakeUndefined();
    // A null pointer becomes the script value null; the undefined made above only serves as an
    // empty value to relabel.
    if (value == nullptr) v.kind = VALUE_NULL;
    JS_SetNamed(o, name, &v, flags);
}

void JS_AddRealProperty(QVObjectBase* o, const char* name, double value, uint32_t flags) {
    RValue v = RValue_MakeReal(value);
    JS_SetNamed(o, name, &v, flags);
}

void JS_AddStringProperty(QVObjectBase* o, const char* name, const char* text, uint32_t flags) {
    RValue v = RValue_MakeUndefined();
    RValue_SetString(&v, text);
    JS_SetNamed(o, name, &v, flags);
    // The property holds its own counted copy, so the string made here is released.
    RValue_Release(&v);
}

// ---------------------------------------------------------------------------------------------

bool JS_ParseIndexName(const char* name, bool emptyIsZero, int32_t* index) {
    if (name == nullptr) return false;
    if (*name == 0) {
        if (!emptyIsZero) return false;
        *index = 0;
        return true;
    }
    int64_t v = 0;
    for (const char* p = name; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        // v is at most 2^31-1 before this step, so the 64-bit product cannot overflow however long
        // the name is. "12" gives 1 and then 12.
        v = v * 10 + (*p - '0');
        if (v > 0x7FFFFFFF) return false;  // beyond 2^31-1: an ordinary name
    }
    *index = static_cast<int32_t>(v);
    return true;
}

// Null means absent, while a property holding undefined is found. The pointer leads into the
// object itself, so a removal or a store that grows the slots or the storage makes it stale.
RValue* JS_FindOwn(QVObjectBase* o, const char* name) {
    if (o == nullptr) return nullptr;
    switch (MethodsOf(o)) {
        case JSM_DEFAULT: return FindOwnDefault(o, name);
        case JSM_ARRAY:
            // An index name on an Array is looked for among the elements only, while an Arguments
            // object goes on to its ordinary properties when it has no such element.
            if (IsIndexName(name, true)) return FindOwnElement(o, name, true);
            return FindOwnDefault(o, name);
        case JSM_ARGUMENTS:
            if (RValue* e = FindOwnElement(o, name, false)) return e;
            return FindOwnDefault(o, name);
        case JSM_STRING: {
            RValue* own = FindOwnDefault(o, name);
            // An own property wins over the indexed value of the string, unless it holds
            // undefined.
            if (own != nullptr && RValue_Kind(own) != VALUE_UNDEFINED) return own;
            if (RValue* c = JS_String_IndexValue(o, name)) return c;
            return own;
        }
        default: return nullptr;
    }
}

// holder is written only on a hit, so a caller that needs it on a miss sets it beforehand, as
// JS_GetProperty does.
RValue* JS_FindProperty(QVObjectBase* o, const char* name, QVObjectBase** holder) {
    for (int depth = 0; o != nullptr && depth < JS_MAX_CHAIN; ++depth) {
        if (RValue* v = JS_FindOwn(o, name)) {
            if (holder != nullptr) *holder = o;
            return v;
        }
        o = o->m_proto;
    }
    return nullptr;
}

namespace {
// A found value into result: a pair through its getter with self as this, else a counted copy.
int Resolve(QVObjectBase* self, RValue* found, RValue* result) {
    RValue_Release(result);
    // A miss is no failure: the status is JS_DONE, and the unset kind of result tells it from a
    // property holding undefined.
    if (found == nullptr) {
        SetUnset(result);
        return JS_DONE;
    }
    if (JS_IsAccessorPair(found)) {
        // The getter may replace or delete the property, so the pair is copied out before the
        // call.
        RValue pair = *found;
        JS_CallGetter(self, result, &pair);
        return g_VMException.pending ? JS_EXCEPTION : JS_DONE;
    }
    COPY_RValue(result, found);
    RValue_DisownArray(result, result);
    return JS_DONE;
}
}  // namespace

int JS_GetOwnProperty(QVObjectBase* o, RValue* result, const char* name) {
    return Resolve(o, JS_FindOwn(o, name), result);
}

// An inherited getter runs with the object that holds it as this, because holder is passed on;
// JS_Get passes o instead.
int JS_GetProperty(QVObjectBase* o, RValue* result, const char* name) {
    QVObjectBase* holder = o;
    RValue* found = JS_FindProperty(o, name, &holder);
    return Resolve(holder, found, result);
}

int JS_Get(QVObjectBase* o, RValue* result, const char* name) {
    return Resolve(o, JS_FindProperty(o, name, nullptr), result);
}

// An own accessor can be written when its setter slot is filled, an own data property when
// PROP_WRITABLE is set. For a missing name an inherited read-only value blocks the write;
// otherwise extensibility decides.
bool JS_CanPut(QVObjectBase* o, const char* name) {
    RValue* own = JS_FindOwn(o, name);
    if (own != nullptr && JS_IsAccessorPair(own)) {
        const RValue* setter = &own->pObj->m_slots[1];
        return RValue_Kind(setter) != VALUE_UNSET && RValue_Kind(setter) != VALUE_UNDEFINED;
    }
    if (own == nullptr) {
        if (o->m_proto != nullptr) {
            RValue* inherited = JS_FindProperty(o->m_proto, name, nullptr);
            if (inherited != nullptr && RValue_Kind(inherited) != VALUE_UNDEFINED && !JS_IsAccessorPair(inherited))
                return (inherited->flags & PROP_WRITABLE) != 0;
        }
        return o->IsExtensible();
    }
    if (RValue_Kind(own) == VALUE_UNDEFINED) return o->IsExtensible();
    return (own->flags & PROP_WRITABLE) != 0;
}

// Once JS_CanPut agrees, the write ends in a setter, in a define for a name that is missing or
// undefined, or in a store over the existing property. The "length" of an Array takes the first
// way, since JS_CreateArray stores it as an accessor pair. JS_EXCEPTION means an exception is
// pending, JS_NO_RESULT a write that was refused.
int JS_Put(QVObjectBase* o, const RValue* value, const char* name, bool throwOnFail) {
    if (!JS_CanPut(o, name)) {
        if (throwOnFail) {
            JS_ThrowTypeError("NoMessage");
            return g_VMException.pending ? JS_EXCEPTION : JS_NO_RESULT;
        }
        return JS_NO_RESULT;
    }
    RValue* own = JS_FindOwn(o, name);
    if (own == nullptr || RValue_Kind(own) == VALUE_UNDEFINED || JS_IsAccessorPair(own)) {
        // A setter found on the object or along its chain takes the value.
        RValue* found = JS_FindProperty(o, name, nullptr);
        if (found != nullptr && JS_IsAccessorPair(found)) {
            RValue pair = *found;
            JS_CallSetter(o, value, &pair);
            return g_VMException.pending ? JS_EXCEPTION : JS_DONE;
        }
        // d borrows value without counting it; StoreInto takes the counted copy. A property made
        // by assignment gets all three attributes.
        RValue d = *value;
        d.flags = kECW;
        int r = JS_DefineProperty(o, name, &d, throwOnFail);
        if (r == JS_DEFINE_THROW) {
            JS_ThrowTypeError("NoMessage");
            return g_VMException.pending ? JS_EXCEPTION : JS_NO_RESULT;
        }
        return r == JS_DEFINE_DONE ? JS_DONE : JS_NO_RESULT;
    }
    RValue d = *value;
    // Assignment changes the value only, so the attributes of the existing property are carried
    // over.
    d.flags = own->flags;
    if (o->m_class == JSC_ARRAY) return PutElement(o, name, &d, false);
    if (o->m_class == JSC_ARGUMENTS) return PutElement(o, name, &d, true);
    int r = JS_DefineProperty(o, name, &d, throwOnFail);
    if (r == JS_DEFINE_THROW) {
        JS_ThrowTypeError("NoMessage");
        return g_VMException.pending ? JS_EXCEPTION : JS_NO_RESULT;
    }
    return r == JS_DEFINE_DONE ? JS_DONE : JS_NO_RESULT;
}

int JS_DefineProperty(QVObjectBase* o, const char* name, const RValue* d, bool throwOnFail) {
    if (MethodsOf(o) == JSM_ARRAY) return DefineArray(o, name, d, throwOnFail);
    return DefineDefault(o, name, d, throwOnFail);
}

int JS_Delete(QVObjectBase* o, const char* name, bool throwOnFail, bool* deleted) {
    *deleted = false;
    int32_t index;
    // Deleting an element leaves undefined in its place: the others do not move and the count
    // stays. The element's attributes are not consulted.
    if ((o->m_class == JSC_ARRAY || o->m_class == JSC_ARGUMENTS) && JS_ParseIndexName(name, false, &index)) {
        QVObjectBase* storage = JS_ElementStorage(o);
        if (storage != nullptr && index < storage->m_slotCount) {
            RValue* e = &storage->m_slots[index];
            ReleaseStored(e);
            *e = RValue_MakeUndefined();
            *deleted = true;
        }
        return JS_DONE;
    }
    RValue* found = nullptr;
    CVariableListNode* node = JS_FindNamed(o, name);
    // An emptied node counts as no node, so the slot of the name is tried as well.
    if (node != nullptr && RValue_Kind(&node->value) != VALUE_UNSET) {
        found = &node->value;
    } else {
        node = nullptr;
        const int32_t slot = JS_SlotIndex(o, name);
        if (slot >= 0 && slot < o->m_slotCount && RValue_Kind(&o->m_slots[slot]) != VALUE_UNSET) found = &o->m_slots[slot];
    }
    // Deleting a name that does not exist counts as success.
    if (found == nullptr) {
        *deleted = true;
        return JS_DONE;
    }
    if (!(found->flags & PROP_CONFIGURABLE)) {
        if (throwOnFail) {
            JS_ThrowTypeError("Trying to delete a non-configurable variable in a strict mode script.");
            return g_VMException.pending ? JS_EXCEPTION : JS_NO_RESULT;
        }
        // The status is JS_DONE although nothing was removed; deleted, still false, tells the
        // caller.
        return JS_DONE;
    }
    if (node != nullptr) JS_RemoveNamed(o, node);
    else {
        ReleaseStored(found);
        SetUnset(found);
    }
    *deleted = true;
    return JS_DONE;
}

bool JS_SameValue(const RValue* x, const RValue* y) {
    const uint32_t a = RValue_Kind(x), b = RValue_Kind(y);
    // Kinds are not converted: a real 1 and an int32 1 are not the same.
    if (a != b) return false;
    switch (a) {
        case VALUE_REAL:
        case VALUE_INT32:
        case VALUE_INT64: {
            double p = a == VALUE_REAL ? x->val : a == VALUE_INT32 ? x->v32 : static_cast<double>(x->v64);
            double q = b == VALUE_REAL ? y->val : b == VALUE_INT32 ? y->v32 : static_cast<double>(y->v64);
            return p == q;  // NaN is never the same; +0 and -0 are
        }
        case VALUE_STRING: {
            const char* p = RValue_GetString(x);
            const char* q = RValue_GetString(y);
            // A null string counts as empty. The comparison goes by length, so text after an
            // embedded NUL counts too.
            int32_t lp = x->pRefString ? x->pRefString->m_Size : 0, lq = y->pRefString ? y->pRefString->m_Size : 0;
            return lp == lq && (lp == 0 || std::memcmp(p, q, static_cast<size_t>(lp)) == 0);
        }
        case VALUE_UNDEFINED:
        case VALUE_NULL: return true;
        case VALUE_OBJECT: return x->pObj == y->pObj;
        case VALUE_BOOL: return (x->val != 0.0) == (y->val != 0.0);
        default: return false;
    }
}

// False does not mean accessor: undefined and unset values give false as well.
bool JS_IsDataValue(const RValue* v) {
    const uint32_t k = RValue_Kind(v);
    return k != VALUE_UNDEFINED && k != VALUE_UNSET && !JS_IsAccessorPair(v);
}

// Slot 0 is the getter and slot 1 the setter. Both start unset, and JS_CanPut takes an unset
// setter as not writable.
QVObjectBase* JS_NewAccessorPair() {
    QVObjectBase* pair = QVObjectBase::Alloc(2, VALUE_UNSET);
    pair->m_objectType = QVObjectBase::TYPE_ACCESSOR;
    return pair;
}

// Returns 0 with the descriptor in d, or 1 when obj is no object or its fields contradict each
// other; no error is raised for that here. d is overwritten without a release, so it must hold
// nothing counted on entry.
int JS_ToPropertyDescriptor(RValue* d, const RValue* obj) {
    if (!JS_IsObject(obj)) return 1;
    QVObjectBase* o = obj->pObj;
    *d = RValue_MakeUndefined();
    bool data = false;
    uint32_t flags = 0;
    RValue field = JS_Unset();
    // Reads through JS_GetProperty, so inherited fields count and getters run. Each call replaces
    // field, so its value has to be used before the next one.
    auto has = [&](const char* name) {
        int s = JS_GetProperty(o, &field, name);
        return s == JS_DONE && RValue_Kind(&field) != VALUE_UNSET;
    };
    if (has("value")) {
        COPY_RValue(d, &field);
        data = true;
    }
    if (has("enumerable") && JS_ToBoolean(&field)) flags |= PROP_ENUMERABLE;
    if (has("configurable") && JS_ToBoolean(&field)) flags |= PROP_CONFIGURABLE;
    if (has("writable")) {
        data = true;
        if (JS_ToBoolean(&field)) flags |= PROP_WRITABLE;
    }
    QVObjectBase* pair = nullptr;
    const char* const kAccessors[2] = {"get", "set"};
    for (int i = 0; i < 2; ++i) {
        if (!has(kAccessors[i])) continue;
        const bool undefined = RValue_Kind(&field) == VALUE_UNDEFINED;
        // An accessor must be callable or undefined and cannot stand beside "value" or "writable".
        // Both of these were read before the loop, so data is final here.
        if ((!undefined && !JS_IsCallable(&field)) || data) {
            RValue_Release(&field);
            RValue_Release(d);
            return 1;
        }
        if (pair == nullptr) pair = JS_NewAccessorPair();
        // A "set" of undefined still makes a pair, with its slot left unset: the property becomes
        // an accessor that refuses writes.
        if (!undefined) {
            pair->m_slots[i].ptr = field.pObj;
            pair->m_slots[i].kind = VALUE_ACCESSOR;
        }
    }
    RValue_Release(&field);
    if (pair != nullptr) {
        RValue_Release(d);
        *d = JS_ObjectValue(pair);
    }
    // Set last, because assigning the pair replaces the whole value, flags included.
    d->flags = flags;
    return 0;
}

void JS_FromPropertyDescriptor(RValue* result, const RValue* d) {
    RValue_Release(result);
    if (d->kind == VALUE_UNDEFINED || d->kind == VALUE_UNSET) {
        *result = RValue_MakeUndefined();
        return;
    }
    QVObjectBase* o = JS_NewObject();
    *result = JS_ObjectValue(o);
    // v is only borrowed: the define stores a counted copy, so whoever made the value still
    // releases it.
    auto define = [&](const char* name, RValue v) {
        v.flags = kECW;
        JS_DefineProperty(o, name, &v, false);
    };
    auto boolean = [](bool b) {
        RValue v = RValue_MakeReal(b ? 1.0 : 0.0);
        v.kind = VALUE_BOOL;
        return v;
    };
    if (JS_IsAccessorPair(d)) {
        for (int i = 0; i < 2; ++i) {
            const RValue* s = &d->pObj->m_slots[i];
            // A pair keeps its functions as bare pointers of kind VALUE_ACCESSOR; they become
            // object values again here, and an unset half is reported as undefined.
            define(i == 0 ? "get" : "set", RValue_Kind(s) == VALUE_ACCESSOR ? JS_ObjectValue(static_cast<QVObjectBase*>(s->ptr))
                                                                              : RValue_MakeUndefined());
        }
    } else {
        RValue copy;
        COPY_RValue(&copy, d);
        define("value", copy);
        RValue_Release(&copy);
        define("writable", boolean(d->flags & PROP_WRITABLE));
    }
    define("enumerable", boolean(d->flags & PROP_ENUMERABLE));
    define("configurable", boolean(d->flags & PROP_CONFIGURABLE));
}

// ---------------------------------------------------------------------------------------------
// Arrays.

QVObjectBase* JS_ElementStorage(QVObjectBase* o) {
    // Slot 0 is the prototype slot and slot 1 the storage, as JS_CreateArray lays them out. An
    // object without an object in slot 1 has no elements.
    if (o == nullptr || o->m_slotCount < 2) return nullptr;
    const RValue* s = &o->m_slots[1];
    return RValue_Kind(s) == VALUE_OBJECT ? s->pObj : nullptr;
}

bool JS_Array_Store(QVObjectBase* storage, int64_t index, const RValue* value) {
    // A negative index fails quietly, while one past the limit raises; PutElement tells the two
    // apart by the pending exception.
    if (index < 0) return false;
    if (index >= JS_MAX_ELEMENTS) {
        JS_ThrowRangeError("NoMessage");
        return false;
    }
    const auto i = static_cast<int32_t>(index);
    if (i >= storage->m_slotCapacity) {
        // Growing by half keeps appends from moving the block each time: from 10, index 10 gives
        // 15. Where half is not enough, as from 1 (1 * 3 / 2 = 1) or for a distant index, the room
        // becomes exactly i + 1.
        int32_t capacity = storage->m_slotCapacity * 3 / 2;
        if (i >= capacity) capacity = i + 1;
        const int32_t old = storage->m_slotCapacity;
        QVObjectBase_ResizeSlots(storage, capacity);
        // Room past the count is kept unset, because the hole test below and the release in
        // StoreInto both read it.
        for (int32_t k = old; k < capacity; ++k) SetUnset(&storage->m_slots[k]);
    }
    // Storing index 5 at a count of 2 makes elements 2 and 3 undefined, leaves 4 unset and sets
    // the count to 6.
    if (i >= storage->m_slotCount) {
        // Holes below the new element: all but the last become undefined (the last stays absent).
        for (int32_t k = storage->m_slotCount; k < i - 1; ++k)
            if (RValue_Kind(&storage->m_slots[k]) == VALUE_UNSET) storage->m_slots[k] = RValue_MakeUndefined();
        storage->m_slotCount = i + 1;
    }
    StoreInto(&storage->m_slots[i], value, value->flags);
    return true;
}

void JS_Array_Reserve(QVObjectBase* storage, int32_t count) {
    // Only room is made; the count does not change. A request over the limit is ignored here, and
    // the error comes from the store that passes it.
    if (count <= storage->m_slotCapacity || count > JS_MAX_ELEMENTS) return;
    const int32_t old = storage->m_slotCapacity;
    QVObjectBase_ResizeSlots(storage, count);
    for (int32_t k = old; k < count; ++k) SetUnset(&storage->m_slots[k]);
}

// The elements start unset, so a new Array of 3 has three holes, whereas growing through
// JS_Array_SetLength fills in undefined. A negative count is taken as 0.
QVObjectBase* JS_CreateArray(int32_t count) {
    if (count < 0) count = 0;
    QVObjectBase* a = JS_NewObject();
    JS_SetPrototype(a, g_JSProto.array);
    a->m_class = JSC_ARRAY;
    a->m_methods = JSM_ARRAY;
    if (QVObjectBase* lengthPair = JS_ArrayLengthPair()) {
        RValue pair = JS_ObjectValue(lengthPair);
        JS_SetNamed(a, "length", &pair, PROP_WRITABLE | PROP_CONFIGURABLE);
    }
    // The prototype slot: an object whose "constructor" is the Array.
    QVObjectBase* proto = JS_AllocObject();
    JS_SetPrototype(proto, g_JSProto.object);
    JS_AddObjectProperty(proto, "constructor", a, PROP_CONFIGURABLE | PROP_WRITABLE);
    *JS_EnsureSlot(a, 0) = JS_ObjectValue(proto);
    QVObjectBase* storage = QVObjectBase::Alloc(count, VALUE_UNSET);
    *JS_EnsureSlot(a, 1) = JS_ObjectValue(storage);
    return a;
}

bool JS_Array_GetByValue(const RValue* arrayValue, const RValue* key, RValue* result) {
    if (!JS_IsObject(arrayValue)) return false;
    QVObjectBase* a = arrayValue->pObj;
    QVObjectBase* storage = JS_ElementStorage(a);
    const uint32_t keyKind = RValue_Kind(key);
    // 1.5, NaN, the infinities and reals of magnitude 9e15 or more are no element keys and go to
    // the property list below.
    const bool integral = (keyKind == VALUE_REAL && key->val == std::trunc(key->val) && std::fabs(key->val) < 9e15) ||
                          keyKind == VALUE_INT32 || keyKind == VALUE_INT64;
    if (a->m_class == JSC_ARRAY && integral) {
        RValue_Release(result);
        const double i = keyKind == VALUE_REAL ? key->val : keyKind == VALUE_INT32 ? key->v32 : static_cast<double>(key->v64);
        // A whole key on an Array is settled here: outside the elements it gives undefined and
        // never falls back to named properties. The bounds are tested on the double, so the cast
        // below stays in range.
        if (storage == nullptr || i < 0 || i >= storage->m_slotCount) {
            *result = RValue_MakeUndefined();
            return true;
        }
        COPY_RValue(result, &storage->m_slots[static_cast<int32_t>(i)]);
        RValue_DisownArray(result, result);
        return true;
    }
    // Other keys of an Array are looked up in the property list of its storage, not of the Array
    // itself. On a miss the function returns false and leaves result untouched.
    QVObjectBase* holder = a->m_class == JSC_ARRAY && storage != nullptr ? storage : a;
    if (holder->m_properties == nullptr) return false;
    CVariableListNode* n = holder->m_properties->FindByValue(key);
    if (n == nullptr) return false;
    RValue_Release(result);
    COPY_RValue(result, &n->value);
    RValue_DisownArray(result, result);
    return true;
}

const RValue* JS_Array_ElementByGetter(QVObjectBase* array, const RValue* slot, RValue* held) {
    // The pair is taken before the call: the getter may store over the slot or move the storage.
    const RValue pair = *slot;
    RValue_Release(held);
    JS_CallGetter(array, held, &pair);
    // Null tells the caller that an exception is pending, so held must not be used as the element.
    if (g_VMException.pending) return nullptr;
    // The computed value takes over the attributes of the pair and so can stand in for a stored
    // element.
    held->flags = pair.flags;
    return held;
}

bool JS_Array_SetLength(QVObjectBase* a, double length) {
    QVObjectBase* storage = JS_ElementStorage(a);
    // Anything that is not an Array with storage is left alone and reports success.
    if (a->m_class != JSC_ARRAY || storage == nullptr) return true;
    double n = std::isnan(length) || std::isinf(length) ? 0 : length;
    // As an unsigned 32-bit integer.
    n = std::fmod(std::trunc(n), 4294967296.0);
    if (n < 0) n += 4294967296.0;
    if (n > static_cast<double>(JS_MAX_ELEMENTS)) {
        JS_ThrowRangeError("NoMessage");
        return false;
    }
    const auto count = static_cast<int32_t>(n);
    // Released before any resize, since cutting the block would lose these values without dropping
    // their counts.
    for (int32_t i = count; i < storage->m_slotCount; ++i) {
        ReleaseStored(&storage->m_slots[i]);
        SetUnset(&storage->m_slots[i]);
    }
    // The block keeps its room unless it is too small or mostly unused (pop and push at the end
    // must not move it every time).
    if (count > storage->m_slotCapacity || count < storage->m_slotCapacity / 4) {
        QVObjectBase_ResizeSlots(storage, count > 0 ? count : 1);
        // At count 0 the block still has one slot but is recorded as having none, so the next
        // store resizes it.
        storage->m_slotCapacity = count;
    }
    for (int32_t i = storage->m_slotCount; i < count; ++i) storage->m_slots[i] = RValue_MakeUndefined();
    storage->m_slotCount = count;
    return true;
}
