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

// a[k] with the key k at sp and the object value a above it: when a is an Array and k a whole
// number within its elements, the element takes the two values' place (sp + 16 then holds it)
// as the general read leaves it (the element's value, kind and flags; a string shared).
// VM_PushArrayElement takes a real key and a real element in line and leaves every other case
// to VM_PushArrayElementOther.
bool VM_PushArrayElementOther(uint8_t* sp);
__attribute__((always_inline)) inline bool VM_PushArrayElement(uint8_t* sp) {
    uint64_t keyHigh, arrayHigh;
    std::memcpy(&keyHigh, sp + 8, 8);
    std::memcpy(&arrayHigh, sp + 24, 8);
    if (__builtin_expect(
            ((keyHigh >> 32) & VALUE_KIND_MASK) == VALUE_REAL && ((arrayHigh >> 32) & VALUE_KIND_MASK) == VALUE_OBJECT,
            1)) {
        const QVObjectBase* a = VM_Load<QVObjectBase*>(sp + 16);
        if (a != nullptr && a->m_class == QVObjectBase::CLASS_ARRAY && a->m_slotCount >= 2 &&
            (a->m_slots[1].kind & VALUE_KIND_MASK) == VALUE_OBJECT && a->m_slots[1].pObj != nullptr &&
            g_JSHooks.readProperty != nullptr) {
            const QVObjectBase* storage = a->m_slots[1].pObj;
            const double d = VM_Load<double>(sp);
            if (d >= 0 && d < storage->m_slotCount) {
                const auto i = static_cast<int32_t>(d);
                const RValue* e = &storage->m_slots[i];
                if (static_cast<double>(i) == d && (e->kind & VALUE_KIND_MASK) == VALUE_REAL) {
                    // (a real holds no reference: its sixteen bytes are the copy)
                    std::memcpy(sp + 16, e, 16);
                    return true;
                }
            }
        }
    }
    return VM_PushArrayElementOther(sp);
}

// obj.name with the object value at sp (a string: one of its members), for the variable id: a
// data property that the object runtime finds without running anything takes the value's place
// (a string's reference dropped).
bool VM_PushObjectProperty(uint8_t* sp, int32_t id);
