// Short ways through the interpreter for reads of the object runtime's values that loops make
// most: an element of an Array read by a number, a method found along a prototype chain. Each
// answers false, changing nothing, for any case it does not cover, which the general path takes.
#pragma once

#include <cstdint>

// a[k] with the key k at sp and the object value a above it: when a is an Array and k a whole
// number within its elements, the element takes the two values' place (sp + 16 then holds it)
// as the general read leaves it (the element's value, kind and flags; a string shared).
bool VM_PushArrayElement(uint8_t* sp);

// obj.name with the object value at sp (a string: one of its members), for the variable id: a
// data property that the object runtime finds without running anything takes the value's place
// (a string's reference dropped).
bool VM_PushObjectProperty(uint8_t* sp, int32_t id);
