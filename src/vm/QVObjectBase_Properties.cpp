// Named variables and properties of script-visible objects: finding their slot and the setters
// by kind that build objects.
#include "vm/QVObjectBase.h"

#include "vm/Code_Variable.h"
#include "vm/VM_Context.h"
#include "vm/Variable_List.h"

namespace {

// The array record may outlive this release through other references, so its owner link must be
// cleared first, or it would still name a slot that now holds something else.
void ReleaseForStore(RValue* slot) {
    if (RValue_IsArray(slot) && slot->pRefArray != nullptr && slot->pRefArray->owner == slot)
        slot->pRefArray->owner = nullptr;
    RValue_Release(slot);
}

}  // namespace

bool QVObjectBase::IsExtensible() const {
    // The chain is walked a bounded number of steps (a prototype loop ends the walk).
    const QVObjectBase* o = this;
    for (int depth = 0; o != nullptr && depth < 10000; ++depth) {
        // The nearest object carrying the flag decides: a true here hides a false further up the
        // prototype chain.
        if (o->m_jsFlags & JSF_HAS_EXTENSIBLE) return (o->m_jsFlags & JSF_EXTENSIBLE) != 0;
        o = o->m_proto;
    }
    return true;
}

RValue* QVObjectBase::FindSlot(const char* name) {
    if (name == nullptr) return nullptr;
    const bool global = g_VMHooks.globalObject != nullptr && g_VMHooks.globalObject() == this;
    const int32_t index = global ? Variable_FindGlobalSlot(name) : Variable_FindInstanceSlot(name);
    // An index past this object's own slots falls through to the named list: index 5 with 3 slots
    // becomes a named property.
    if (index >= 0 && index < m_slotCount) return &m_slots[index];
    // Made here for an object of any type, whereas QVObjectBase_ListToWrite makes lists only for
    // instances.
    if (m_properties == nullptr) m_properties = new CVariableList();
    CVariableListNode* node = m_properties->FindByName(name);
    if (node == nullptr) {
        node = CVariableList::NewNameNode(name);
        RValue_Release(&node->value);
        node->value = RValue_MakeUndefined();
        m_properties->InsertNode(node);
    }
    return &node->value;
}

// Declares slot and may return from the setter that uses it, so it comes first in the body.
// Extensibility is tested before FindSlot, which would otherwise add a property for a refused
// store; the test also blocks changes to existing properties. Afterwards slot is undefined with
// payload and flags zero.
#define QV_SETTER_PROLOGUE                      \
    if (!IsExtensible()) return;                \
    RValue* slot = FindSlot(name);              \
    if (slot == nullptr) return;                \
    ReleaseForStore(slot)

void QVObjectBase::AddObject(const char* name, QVObjectBase* object, uint32_t flags) {
    QV_SETTER_PROLOGUE;
    slot->pObj = object;
    slot->kind = VALUE_OBJECT;
    slot->flags = flags;
}

void QVObjectBase::AddBool(const char* name, bool value, uint32_t flags) { AddReal(name, value ? 1.0 : 0.0, flags); }
void QVObjectBase::AddInt(const char* name, int32_t value, uint32_t flags) { AddReal(name, value, flags); }

void QVObjectBase::AddReal(const char* name, double value, uint32_t flags) {
    QV_SETTER_PROLOGUE;
    slot->val = value;
    slot->kind = VALUE_REAL;
    slot->flags = flags;
}

void QVObjectBase::AddString(const char* name, const char* text, uint32_t flags) {
    QV_SETTER_PROLOGUE;
    // RValue_InitString needs a value that holds nothing, which the prologue ensures, and leaves
    // the flags alone, so they are set separately.
    RValue_InitString(slot, text);
    slot->flags = flags;
}

void QVObjectBase::AddPointer(const char* name, void* pointer, uint32_t flags) {
    QV_SETTER_PROLOGUE;
    slot->ptr = pointer;
    slot->kind = VALUE_PTR;
    slot->flags = flags;
}

void QVObjectBase::AddNull(const char* name, uint32_t flags) {
    QV_SETTER_PROLOGUE;
    slot->v64 = 0;
    slot->kind = VALUE_NULL;
    slot->flags = flags;
}

void QVObjectBase::AddRValue(const char* name, const RValue* value, uint32_t flags) {
    QV_SETTER_PROLOGUE;
    COPY_RValue(slot, value);
    // An array without an owner takes this slot as its owner.
    if (RValue_IsArray(slot) && slot->pRefArray != nullptr && slot->pRefArray->owner == nullptr)
        slot->pRefArray->owner = slot;
    // COPY_RValue also copied the source's flags; the caller's replace them, so this store has to
    // follow the copy.
    slot->flags = flags;
}
