/*
 * Fills a constructor's prototype slot and the global object's members; a slot's flags are written
 * after its value, because assigning the value replaces the whole slot, flags included.
 */
#include "script_objects/JS_Native.h"

#include "script_objects/JS_Function.h"
#include "vm/JS_Exception.h"
#include "vm/VM_Context.h"

void JS_SetPrototypeSlot(QVObjectBase* constructor, QVObjectBase* prototype, uint32_t flags) {
    RValue* slot = JS_EnsureSlot(constructor, 0);
    RValue_Release(slot);
    *slot = JS_ObjectValue(prototype);
    slot->flags = flags;
}

void JS_AddGlobal(const char* name, QVObjectBase* value, uint32_t flags) {
    QVObjectBase* g = g_VMHooks.globalObject != nullptr ? g_VMHooks.globalObject() : nullptr;
    if (g != nullptr) JS_AddObjectProperty(g, name, value, flags);
}
