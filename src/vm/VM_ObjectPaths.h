// Short ways through the interpreter for reads of the object runtime's values that loops make
// most: an element of an Array read by a number, a method found along a prototype chain. Each
// answers false, changing nothing, for any case it does not cover, which the general path takes.
#pragma once

#include <cstdint>
#include <cstring>

#include "vm/JS_Hooks.h"
#include "vm/QVObjectBase.h"
#include "vm/RValue.h"
#include "vm/VM_Internal.h"
#include "vm/Variable_List.h"

// a[k] with the key k at sp and the object value a above it: when a is an Array and k a whole
// number within its elements, the element takes the two values' place (sp + 16 then holds it)
// as the general read leaves it (the element's value, kind and flags; a string shared).
// VM_PushArrayElement takes a real key and a real element in line and leaves every other case
// to VM_PushArrayElementOther.
bool VM_PushArrayElementOther(uint8_t* sp);

// The element of the Array value at array by the real key at key, both values as they lie in a
// slot or on the stack, when it is a real: its sixteen bytes (the real with its flags), or null
// for every other case (not an Array, a key that is not a whole number within the elements, an
// element that is not a real).
__attribute__((always_inline)) inline const RValue* VM_ArrayElementRealAt(const uint8_t* array, const uint8_t* key) {
    uint64_t keyHigh, arrayHigh;
    std::memcpy(&keyHigh, key + 8, 8);
    std::memcpy(&arrayHigh, array + 8, 8);
    if (((keyHigh >> 32) & VALUE_KIND_MASK) != VALUE_REAL || ((arrayHigh >> 32) & VALUE_KIND_MASK) != VALUE_OBJECT)
        return nullptr;
    const QVObjectBase* a = VM_Load<QVObjectBase*>(array);
    if (a == nullptr || a->m_class != QVObjectBase::CLASS_ARRAY || a->m_slotCount < 2 ||
        (a->m_slots[1].kind & VALUE_KIND_MASK) != VALUE_OBJECT || a->m_slots[1].pObj == nullptr ||
        g_JSHooks.readProperty == nullptr)
        return nullptr;
    const QVObjectBase* storage = a->m_slots[1].pObj;
    const double d = VM_Load<double>(key);
    if (!(d >= 0 && d < storage->m_slotCount)) return nullptr;
    const auto i = static_cast<int32_t>(d);
    const RValue* e = &storage->m_slots[i];
    if (static_cast<double>(i) != d || (e->kind & VALUE_KIND_MASK) != VALUE_REAL) return nullptr;
    return e;
}

__attribute__((always_inline)) inline bool VM_PushArrayElement(uint8_t* sp) {
    if (const RValue* e = VM_ArrayElementRealAt(sp + 16, sp); __builtin_expect(e != nullptr, 1)) {
        // (a real holds no reference: its sixteen bytes are the copy)
        std::memcpy(sp + 16, e, 16);
        return true;
    }
    return VM_PushArrayElementOther(sp);
}

// obj.name with the object value at sp (a string: one of its members), for the variable id: a
// data property that the object runtime finds without running anything takes the value's place
// (a string's reference dropped).
bool VM_PushObjectProperty(uint8_t* sp, int32_t id);

// The commonest cases of obj.name and obj.name = value on an object's own slot, the object
// holding no named property (which would come first), in line: a real read (the object value at
// sp takes the real's place, flags cleared), and a real stored over a writable real (the slot
// keeps its flags; the object value and the value leave the stack by the caller). False, with
// nothing changed, for any other case, which the loop's general field paths take.
__attribute__((always_inline)) inline const QVObjectBase* VM_FieldHolder(const uint8_t* at, uint32_t slot) {
    uint64_t high;
    std::memcpy(&high, at + 8, 8);
    if (((high >> 32) & VALUE_KIND_MASK) != VALUE_OBJECT) return nullptr;
    const QVObjectBase* o = VM_Load<QVObjectBase*>(at);
    if (o == nullptr || slot >= static_cast<uint32_t>(o->m_slotCount) ||
        (o->m_properties != nullptr && o->m_properties->Count() != 0))
        return nullptr;
    return o;
}
__attribute__((always_inline)) inline bool VM_PushObjectFieldReal(uint8_t* sp, uint32_t slot) {
    const QVObjectBase* o = VM_FieldHolder(sp, slot);
    if (o == nullptr || (o->m_slots[slot].kind & VALUE_KIND_MASK) != VALUE_REAL) return false;
    const uint64_t tail = static_cast<uint64_t>(o->m_slots[slot].kind) << 32;  // flags 0
    std::memcpy(sp, &o->m_slots[slot].val, 8);
    std::memcpy(sp + 8, &tail, 8);
    return true;
}
// The real of slot slot of the object value at at, as VM_PushObjectFieldReal would push it (its
// flags cleared), into *out; false, *out untouched, for any other case.
__attribute__((always_inline)) inline bool VM_ObjectFieldReal(const uint8_t* at, uint32_t slot, double* out) {
    const QVObjectBase* o = VM_FieldHolder(at, slot);
    if (o == nullptr || (o->m_slots[slot].kind & VALUE_KIND_MASK) != VALUE_REAL) return false;
    *out = o->m_slots[slot].val;
    return true;
}
// The real value at value stored into slot slot of the object value at at, when that slot holds a
// writable real; false, nothing changed, for any other case.
__attribute__((always_inline)) inline bool VM_StoreObjectFieldReal(const uint8_t* at, uint32_t slot,
                                                                   const uint8_t* value) {
    const QVObjectBase* o = VM_FieldHolder(at, slot);
    if (o == nullptr) return false;
    RValue* into = &o->m_slots[slot];
    if ((into->kind & VALUE_KIND_MASK) != VALUE_REAL || !(into->flags & PROP_WRITABLE) ||
        (VM_SlotKind(value) & VALUE_KIND_MASK) != VALUE_REAL)
        return false;
    std::memcpy(&into->val, value, 8);
    std::memcpy(&into->kind, value + 12, 4);
    return true;
}
// The same for the value on top stored into the object beneath it.
__attribute__((always_inline)) inline bool VM_PopIntoObjectFieldReal(uint8_t* sp, uint32_t slot) {
    return VM_StoreObjectFieldReal(sp + 16, slot, sp);
}
