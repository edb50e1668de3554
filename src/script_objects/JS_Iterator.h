// The one enumeration of an object's properties (for-in and the enumerating natives): variable
// slots from 2, then the elements of an Array or Arguments object, then the named properties,
// and, when asked, the prototype chain after the object's own properties (a name the object
// shadows is not reported again).
//
// An iterator stands on list nodes of the object it walks: the object is marked while it is
// iterated, and a property removed meanwhile leaves its node in place (emptied) so the cursor
// is never left on freed memory. The objects an iterator walks stay alive while it lives.
#pragma once

#include <cstdint>

#include "vm/RValue.h"

class QVObjectBase;
struct CVariableListNode;

struct JS_PropertyIterator {
    QVObjectBase* object = nullptr;
    int32_t state = 3;       // 0 slots, 1 elements, 2 named properties, 3 finished
    int32_t index = 2;
    uint32_t mask = 0;
    bool walkPrototypes = false;
    QVObjectBase* origin = nullptr;  // the object the enumeration started from (prototype levels)
    int32_t bucket = 0;              // cursor: bucket of node
    CVariableListNode* node = nullptr;
    JS_PropertyIterator* next = nullptr;  // the level of the prototype, made on demand

    JS_PropertyIterator() = default;
    ~JS_PropertyIterator();
    JS_PropertyIterator(const JS_PropertyIterator&) = delete;
    JS_PropertyIterator& operator=(const JS_PropertyIterator&) = delete;

    void Init(QVObjectBase* o, uint32_t attributeMask);
    // The next name (a new string value in name, released first) and true, or false at the end.
    bool Next(RValue* name);
    // Stops every level that walks o (o is going away).
    void Forget(QVObjectBase* o);
};

// Iterator values of for-in loops are checked handles: a value whose iterator was deleted, or
// that was never made, finds nothing.
RValue JS_IteratorNew(QVObjectBase* o, uint32_t mask, bool walkPrototypes);
JS_PropertyIterator* JS_IteratorFind(const RValue* value);
void JS_IteratorDelete(const RValue* value);
// Deletes every iterator (game end).
void JS_IteratorFreeAll();
// Called when an object marked as iterated is freed.
void JS_IteratorObjectGone(QVObjectBase* o);
