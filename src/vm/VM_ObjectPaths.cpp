/*
 * Replaces operands on the value stack with the array element or property they name. Neither
 * function moves the stack pointer, so after an element read the used key still lies at sp for the
 * caller to drop.
 */
#include "vm/VM_ObjectPaths.h"

#include "vm/JS_Hooks.h"
#include "vm/QVObjectBase.h"
#include "vm/RValue.h"
#include "vm/VM_Internal.h"

bool VM_PushArrayElementOther(uint8_t* sp) {
    if ((VM_SlotKind(sp + 16) & VALUE_KIND_MASK) != VALUE_OBJECT || g_JSHooks.readProperty == nullptr) return false;
    const QVObjectBase* a = VM_Load<QVObjectBase*>(sp + 16);
    if (a == nullptr || a->m_class != QVObjectBase::CLASS_ARRAY || a->m_slotCount < 2) return false;
    // Slot 1 of an Array holds the object whose slots are the elements, so index bounds come from
    // storage, not from a.
    const RValue* s = &a->m_slots[1];
    if ((s->kind & VALUE_KIND_MASK) != VALUE_OBJECT || s->pObj == nullptr) return false;
    const QVObjectBase* storage = s->pObj;
    int64_t i;
    const uint32_t keyKind = VM_SlotKind(sp) & VALUE_KIND_MASK;
    if (keyKind == VALUE_REAL) {
        const double d = VM_Load<double>(sp);
        // The negated test also refuses NaN, which must not reach the cast. With 3 slots, 2.0
        // passes and 3.0 fails; 1.5 passes here but becomes 1 and is refused below.
        if (!(d >= 0 && d < storage->m_slotCount)) return false;
        i = static_cast<int64_t>(d);
        if (static_cast<double>(i) != d) return false;  // not a whole number
    } else if (keyKind == VALUE_INT32) {
        i = VM_Load<int32_t>(sp);
    } else {
        return false;
    }
    if (i < 0 || i >= storage->m_slotCount) return false;
    const RValue* e = &storage->m_slots[i];
    switch (e->kind & VALUE_KIND_MASK) {
        case VALUE_OBJECT:
            // (an element defined with a getter: the general read calls it)
            if (e->pObj != nullptr && e->pObj->m_objectType == QVObjectBase::TYPE_ACCESSOR) return false;
            break;
        case VALUE_REAL:
        case VALUE_STRING:
        case VALUE_UNDEFINED:
        case VALUE_INT32:
        case VALUE_INT64:
        case VALUE_NULL:
        case VALUE_BOOL: break;
        default: return false;
    }
    RValue copy;
    COPY_RValue(&copy, e);
    VM_Store(sp + 16, copy);
    return true;
}

bool VM_PushObjectProperty(uint8_t* sp, int32_t id) {
    const uint32_t kind = VM_SlotKind(sp) & VALUE_KIND_MASK;
    if ((kind != VALUE_OBJECT && kind != VALUE_STRING) || g_JSHooks.peekProperty == nullptr) return false;
    RValue object = VM_Load<RValue>(sp);
    RValue out;
    if (!g_JSHooks.peekProperty(&object, id, &out)) return false;
    VM_Store(sp, out);
    // The local still carries the reference the overwritten slot held; it is released only after
    // the lookup has finished with it.
    FREE_RValue(&object);
    return true;
}
