#include "script_objects/JS_Native.h"

#include "script_objects/JS_Function.h"
#include "vm/JS_Exception.h"
#include "vm/VM_Context.h"

void JS_Unimplemented(RValue*, CInstance*, CInstance*, int32_t, RValue*) { JS_ThrowReferenceError("unimplemented function"); }

QVObjectBase* JS_AddMethod(QVObjectBase* o, const char* name, BuiltinRoutine routine, int32_t length, uint32_t flags) {
    QVObjectBase* f = JS_CreateNativeFunction(routine, length);
    JS_AddObjectProperty(o, name, f, flags);
    return f;
}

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
