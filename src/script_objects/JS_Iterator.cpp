/*
 * Lists an object's property names one at a time for for-in loops. JS_IteratorNew stores a walker
 * in a shared table and returns a handle value, JS_IteratorFind turns the handle back into the
 * walker, and JS_IteratorDelete frees it. Next goes through the object's slots, then its elements
 * or string characters, then its named list, and can carry on up the prototype chain through a
 * nested walker for each level. Walkers hold plain object pointers, so the collector marks them
 * through the table, and JS_IteratorObjectGone detaches walkers from an object that goes away.
 */
#include "script_objects/JS_Iterator.h"

#include <cstdio>
#include <vector>

#include "script_objects/JS_Object.h"
#include "script_objects/JS_String.h"
#include "vm/Code_Variable.h"
#include "vm/QVObjectBase.h"
#include "vm/VM_Context.h"
#include "vm/Variable_List.h"

namespace {

// The live iterators of for-in loops: a handle is the table index and a generation that
// changes whenever the entry is freed, so a stale or forged value finds nothing.
struct IteratorEntry {
    // Null while the entry is free; its index is then in s_freeEntries.
    JS_PropertyIterator* iterator;
    uint32_t generation;
};
std::vector<IteratorEntry>* s_entries = nullptr;
std::vector<uint32_t>* s_freeEntries = nullptr;

void MarkIterators(GCMarker& marker) {
    if (s_entries == nullptr) return;
    for (const IteratorEntry& e : *s_entries)
        for (JS_PropertyIterator* it = e.iterator; it != nullptr; it = it->next) {
            marker.Object(it->object);
            marker.Object(it->origin);
        }
}

// The first node from bucket b on (b included) of o's named list, or null.
CVariableListNode* FirstNodeFrom(const QVObjectBase* o, int32_t* b) {
    if (o->m_properties == nullptr || o->m_properties->m_buckets == nullptr) return nullptr;
    for (; *b < VARIABLE_LIST_BUCKETS; ++*b)
        if (CVariableListNode* n = o->m_properties->m_buckets[*b]) return n;
    return nullptr;
}

void SetName(RValue* name, const char* text) {
    RValue_Release(name);
    RValue_SetString(name, text);
}

}  // namespace

// Each level owns the one after it, so deleting the first walker frees the whole chain.
JS_PropertyIterator::~JS_PropertyIterator() { delete next; }

void JS_PropertyIterator::Init(QVObjectBase* o, uint32_t attributeMask) {
    object = o;
    mask = attributeMask;
    // The slot walk begins at 2, so slots 0 and 1 are not listed by it: with three slots only slot
    // 2 is read.
    index = 2;
    walkPrototypes = false;
    origin = nullptr;
    delete next;
    next = nullptr;
    // The states run in order: 0 slots, 1 elements or characters, 2 named list, 3 finished. A null
    // object starts out finished.
    state = o == nullptr ? 3 : (o->m_slotCount > 0 ? 0 : 1);
    if (state == 1) index = 0;
    if (o != nullptr) o->m_jsFlags |= QVObjectBase::JSF_ITERATED;
    bucket = 0;
    node = o != nullptr ? FirstNodeFrom(o, &bucket) : nullptr;
}

bool JS_PropertyIterator::Next(RValue* name) {
    char text[32];
    // Each pass moves its cursor on before the filters below, so a rejected candidate is skipped
    // with a plain continue.
    while (state != 3) {
        const RValue* value = nullptr;
        const char* nameText = nullptr;
        if (state == 0) {
            if (index >= object->m_slotCount) {
                state = 1;
                index = 0;
                continue;
            }
            value = &object->m_slots[index];
            // Slot n carries variable id 100000 + n, so slot 2 is looked up as 100002.
            nameText = Variable_GetName(nullptr, -1, index + 100000);
            ++index;
        } else if (state == 1) {
            // Elements of Array and Arguments objects only: slot 1 of any other object is an
            // ordinary variable.
            QVObjectBase* storage =
                (object->m_class == JSC_ARRAY || object->m_class == JSC_ARGUMENTS) ? JS_ElementStorage(object) : nullptr;
            if (storage == nullptr) {
                // The characters of a String object stand as its index properties.
                if (index < JS_String_UnitCount(object)) {
                    value = JS_String_IndexAt(object, index);
                    std::snprintf(text, sizeof text, "%d", index);
                    nameText = text;
                    ++index;
                } else {
                    state = 2;
                    continue;
                }
            } else if (index >= storage->m_slotCount) {
                state = 2;
                continue;
            } else {
                value = &storage->m_slots[index];
                std::snprintf(text, sizeof text, "%d", index);
                nameText = text;
                ++index;
            }
        } else {
            if (node == nullptr) {
                state = 3;
                break;
            }
            value = &node->value;
            nameText = RValue_GetString(&node->key);
            // The cursor leaves the node before its name is handed out, so it no longer points at
            // a property that the loop body may delete.
            node = node->next;
            if (node == nullptr) {
                // FirstNodeFrom includes the bucket it is given, so without this step it would
                // return the same chain again.
                ++bucket;
                node = FirstNodeFrom(object, &bucket);
            }
        }
        // Unset values are holes: elements 7, unset, 9 give the names "0" and "2".
        if (nameText == nullptr || RValue_Kind(value) == VALUE_UNSET) continue;
        // One shared bit is enough to pass, and a mask of 0 lets every attribute through.
        if (mask != 0 && (value->flags & mask) == 0) continue;
        // If the first object and its prototype both hold x, the lookup from the first object
        // stops at its own x, so the prototype's is skipped, even when the mask kept the nearer
        // one from being listed.
        if (origin != nullptr) {
            // Reported on this level only when the lookup from the first object lands here.
            if (JS_FindProperty(origin, nameText, nullptr) != JS_FindProperty(object, nameText, nullptr)) continue;
        }
        SetName(name, nameText);
        return true;
    }
    // The state stays 3 once this object's own names are done, so later calls come straight here.
    if (!walkPrototypes || object == nullptr) return false;
    if (next == nullptr) {
        QVObjectBase* proto = object->m_proto;
        if (proto == nullptr || proto == object) return false;
        next = new JS_PropertyIterator();
        next->Init(proto, mask);
        next->walkPrototypes = true;
        // Every deeper level gets the first object of the chain, not its direct child, because a
        // name may be hidden by any level before it.
        next->origin = origin != nullptr ? origin : object;
    }
    if (next->Next(name)) return true;
    // The chain is done (a loop in it ends where the lookup from the origin stops finding).
    walkPrototypes = false;
    // walkPrototypes is cleared as well as next; with only next null, the following call would
    // start the prototype's walk again.
    delete next;
    next = nullptr;
    return false;
}

// Ends the walk at the first level that refers to o and drops the levels beyond it. Levels before
// it keep listing their own names, and then find the nested walker finished.
void JS_PropertyIterator::Forget(QVObjectBase* o) {
    for (JS_PropertyIterator* it = this; it != nullptr; it = it->next) {
        if (it->object == o || it->origin == o) {
            it->state = 3;
            it->node = nullptr;
            it->walkPrototypes = false;
            delete it->next;
            it->next = nullptr;
            if (it->object == o) it->object = nullptr;
            if (it->origin == o) it->origin = nullptr;
            return;
        }
    }
}

RValue JS_IteratorNew(QVObjectBase* o, uint32_t mask, bool walkPrototypes) {
    if (s_entries == nullptr) {
        s_entries = new std::vector<IteratorEntry>();
        s_freeEntries = new std::vector<uint32_t>();
        GC_AddRootSource(MarkIterators);
    }
    auto* it = new JS_PropertyIterator();
    it->Init(o, mask);
    it->walkPrototypes = walkPrototypes;
    uint32_t index;
    if (!s_freeEntries->empty()) {
        index = s_freeEntries->back();
        s_freeEntries->pop_back();
        (*s_entries)[index].iterator = it;
    } else {
        index = static_cast<uint32_t>(s_entries->size());
        s_entries->push_back({it, 1});
    }
    RValue v;
    // The generation fills the high 32 bits and the index the low 32: generation 2 at index 5
    // gives 0x200000005.
    v.v64 = static_cast<int64_t>((static_cast<uint64_t>((*s_entries)[index].generation) << 32) | index);
    v.flags = 0;
    v.kind = VALUE_ITERATOR;
    return v;
}

JS_PropertyIterator* JS_IteratorFind(const RValue* value) {
    if (s_entries == nullptr || RValue_Kind(value) != VALUE_ITERATOR) return nullptr;
    const auto bits = static_cast<uint64_t>(value->v64);
    const auto index = static_cast<uint32_t>(bits);
    const auto generation = static_cast<uint32_t>(bits >> 32);
    if (index >= s_entries->size()) return nullptr;
    const IteratorEntry& e = (*s_entries)[index];
    // Both tests matter: a freed entry has no iterator, and a reused one has a newer generation
    // than the old handle.
    return e.iterator != nullptr && e.generation == generation ? e.iterator : nullptr;
}

void JS_IteratorDelete(const RValue* value) {
    JS_PropertyIterator* it = JS_IteratorFind(value);
    // A handle that was already deleted stops here, so its index cannot enter the free list twice
    // and be given to two loops.
    if (it == nullptr) return;
    const auto index = static_cast<uint32_t>(static_cast<uint64_t>(value->v64));
    IteratorEntry& e = (*s_entries)[index];
    delete e.iterator;
    e.iterator = nullptr;
    ++e.generation;
    s_freeEntries->push_back(index);
}

void JS_IteratorFreeAll() {
    if (s_entries == nullptr) return;
    for (uint32_t i = 0; i < s_entries->size(); ++i) {
        IteratorEntry& e = (*s_entries)[i];
        // Free entries are already listed in s_freeEntries. The table itself stays, with raised
        // generations, so handles from before this call find nothing even after their index is
        // reused.
        if (e.iterator == nullptr) continue;
        delete e.iterator;
        e.iterator = nullptr;
        ++e.generation;
        s_freeEntries->push_back(i);
    }
}

void JS_IteratorObjectGone(QVObjectBase* o) {
    if (s_entries == nullptr) return;
    for (IteratorEntry& e : *s_entries)
        if (e.iterator != nullptr) e.iterator->Forget(o);
}
