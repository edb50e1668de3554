#include "vm/QVObjectBase.h"

#include "foundation/MemoryManager.h"
#include "foundation/RecordPool.h"
#include "host/Host_HeapPages.h"
#include "vm/Debug_Handles.h"
#include "vm/JS_Hooks.h"
#include "vm/Variable_List.h"

#include <cstdint>
#include <cstring>
#include <unordered_set>
#include <vector>

ObjectTable g_ObjectTable = {nullptr, 0, 0, 0, nullptr, 0};
uint32_t g_MarkPass = 0;

namespace {

QVObjectBase* s_pool = nullptr;
// The most slots a released plain object keeps for its next use.
constexpr int32_t kPooledSlotsKept = 256;

// Marking walks an explicit work list, so long chains of objects or nested arrays never
// exhaust the machine stack.
std::vector<QVObjectBase*>* s_markQueue = nullptr;
std::unordered_set<const RefArray*>* s_markedArrays = nullptr;
uint32_t s_markedArraysPass = 0;
// Set while the work list is drained: marking asked for from inside (the named-property hook)
// only queues, so a chain of objects linked by properties never nests drains.
bool s_draining = false;

void ReleaseSlot(RValue* slot) {
    // An array whose owner link points at this slot loses it before the release.
    if (RValue_IsArray(slot) && slot->pRefArray != nullptr && slot->pRefArray->owner == slot)
        slot->pRefArray->owner = nullptr;
    RValue_Release(slot);
}

void GrowSlots(QVObjectBase* o, int32_t n) { QVObjectBase_ResizeSlots(o, n); }

// Slot arrays of one length come from blocks of many, kept for reuse (one pool per length; a
// game's instances all have the same). Under the address sanitizer every array is a block of the
// memory manager, so that use after release is still caught.
struct SlotPool {
    int32_t length;
    void* free;      // free arrays, linked through their first bytes
    SlotPool* next;  // the pool made before this one
};
// Never destroyed: instances may outlive main. Pools stay where they were made, so that the one
// asked for last is remembered by its address.
SlotPool* s_slotPools = nullptr;
constexpr size_t kSlotBlockBytes = 64 * 1024;

// The pool asked for last: a room's instances all take arrays of one length.
SlotPool* s_lastPool = nullptr;

SlotPool& SlotPoolOf(int32_t n) {
    if (s_lastPool != nullptr && s_lastPool->length == n) return *s_lastPool;
    SlotPool* pool = s_slotPools;
    while (pool != nullptr && pool->length != n) pool = pool->next;
    if (pool == nullptr) {
        pool = new SlotPool{n, nullptr, s_slotPools};
        s_slotPools = pool;
    }
    s_lastPool = pool;
    return *pool;
}

RValue* TakePooledSlots(int32_t n) {
    SlotPool& pool = SlotPoolOf(n);
    if (pool.free == nullptr) {
        const size_t stride = static_cast<size_t>(n) * sizeof(RValue);
        const size_t count = stride >= kSlotBlockBytes / 16 ? 16 : kSlotBlockBytes / stride;
        auto* block = static_cast<char*>(::operator new(stride * count));
        Host_HeapPagesAdvise();
        for (size_t k = count; k-- > 0;) {
            void* a = block + k * stride;
            *static_cast<void**>(a) = pool.free;
            pool.free = a;
        }
    }
    void* a = pool.free;
    pool.free = *static_cast<void**>(a);
    // The next array is asked for while this one is filled: arrays given back in any order lie
    // spread over the blocks.
    if (pool.free != nullptr) __builtin_prefetch(pool.free, 1);
    return static_cast<RValue*>(a);
}

void GivePooledSlots(RValue* slots, int32_t n) {
    SlotPool& pool = SlotPoolOf(n);
    *reinterpret_cast<void**>(slots) = pool.free;
    pool.free = slots;
}

void QueueObject(QVObjectBase* o) {
    if (o == nullptr || o->m_markPass >= g_MarkPass) return;
    o->m_markPass = g_MarkPass;
    s_markQueue->push_back(o);
}

void MarkValueInto(const RValue* v) {
    uint32_t kind = RValue_Kind(v);
    if ((kind == VALUE_OBJECT || kind == VALUE_ACCESSOR) && v->ptr != nullptr) {
        QueueObject(static_cast<QVObjectBase*>(v->ptr));
    } else if (kind == VALUE_ARRAY && v->pRefArray != nullptr) {
        // Elements of arrays reach objects too; a record shared or nested (even within itself)
        // is walked once per pass.
        std::vector<const RefArray*> arrays{v->pRefArray};
        while (!arrays.empty()) {
            RefArray* a = const_cast<RefArray*>(arrays.back());
            arrays.pop_back();
            if (!s_markedArrays->insert(a).second) continue;
            a->ForEachElement([&](RValue& e) {
                uint32_t k = RValue_Kind(&e);
                if ((k == VALUE_OBJECT || k == VALUE_ACCESSOR) && e.ptr != nullptr)
                    QueueObject(static_cast<QVObjectBase*>(e.ptr));
                else if (k == VALUE_ARRAY && e.pRefArray != nullptr)
                    arrays.push_back(e.pRefArray);
            });
        }
    }
}

void BeginMarkState() {
    if (s_markQueue == nullptr) s_markQueue = new std::vector<QVObjectBase*>();
    if (s_markedArrays == nullptr) s_markedArrays = new std::unordered_set<const RefArray*>();
    if (s_markedArraysPass != g_MarkPass) {
        s_markedArrays->clear();
        s_markedArraysPass = g_MarkPass;
    }
}

void Drain(uint8_t* marks, int32_t length) {
    if (s_draining) return;
    s_draining = true;
    while (!s_markQueue->empty()) {
        QVObjectBase* o = s_markQueue->back();
        s_markQueue->pop_back();
        if (o->m_tableIndex >= 0 && o->m_tableIndex < length) marks[o->m_tableIndex] = 1;
        QueueObject(o->m_proto);
        QueueObject(o->m_scope);
        if (o->m_extra != nullptr) o->m_extra->Trace(QueueObject);
        for (int32_t i = 0; i < o->m_slotCount; ++i) MarkValueInto(&o->m_slots[i]);
        if (o->m_properties != nullptr && o->m_properties->Count() > 0) VariableList_MarkProperties(o, marks, length);
    }
    s_draining = false;
}

}  // namespace

QVObjectBase::QVObjectBase(int32_t n, uint32_t kind) {
    if (n > 0) {
        GrowSlots(this, n);
        m_slotCount = n;
        for (int32_t i = 0; i < n; ++i) {
            m_slots[i].v64 = 0;
            m_slots[i].flags = 0;
            m_slots[i].kind = kind;
        }
    }
}

QVObjectBase::QVObjectBase(int32_t n, uint32_t kind, PooledSlots) {
    if (n <= 0) return;
    if (!KORVANE_RECORD_POOL) {
        GrowSlots(this, n);
    } else {
        m_slots = TakePooledSlots(n);
        m_slotCapacity = n;
        m_jsFlags |= JSF_POOLED_SLOTS;
    }
    m_slotCount = n;
    for (int32_t i = 0; i < n; ++i) {
        m_slots[i].v64 = 0;
        m_slots[i].flags = 0;
        m_slots[i].kind = kind;
    }
}

RValue* QVObjectBase_ResizeSlots(QVObjectBase* o, int32_t capacity) {
    const size_t bytes = static_cast<size_t>(capacity) * sizeof(RValue);
    if ((o->m_jsFlags & QVObjectBase::JSF_POOLED_SLOTS) == 0) {
        o->m_slots = static_cast<RValue*>(MEM_REALLOC(o->m_slots, bytes));
    } else {
        // Out of the pool into a block of the memory manager, which grows as any other.
        auto* fresh = static_cast<RValue*>(MEM_ALLOCZ(bytes));
        const int32_t kept = capacity < o->m_slotCapacity ? capacity : o->m_slotCapacity;
        if (kept > 0) std::memcpy(static_cast<void*>(fresh), o->m_slots, static_cast<size_t>(kept) * sizeof(RValue));
        GivePooledSlots(o->m_slots, o->m_slotCapacity);
        o->m_slots = fresh;
        o->m_jsFlags &= static_cast<uint16_t>(~QVObjectBase::JSF_POOLED_SLOTS);
    }
    o->m_slotCapacity = capacity;
    return o->m_slots;
}

QVObjectBase::~QVObjectBase() {
    DebugHandle_Forget(this);
    if ((m_jsFlags & JSF_ITERATED) && g_JSHooks.objectGone != nullptr) g_JSHooks.objectGone(this);
    delete m_extra;
    m_extra = nullptr;
    // The array is given back below: only slots that hold something are released (their
    // release may run code that reads the others), the rest are left as they are.
    for (int32_t i = 0; i < m_slotCount; ++i)
        if (RValue_HoldsResource(&m_slots[i])) ReleaseSlot(&m_slots[i]);
    delete m_properties;
    m_properties = nullptr;
    if (m_jsFlags & JSF_POOLED_SLOTS)
        GivePooledSlots(m_slots, m_slotCapacity);
    else
        MEM_FREE(m_slots);
    m_slots = nullptr;
    m_slotCount = 0;
}

QVObjectBase* QVObjectBase::Alloc(int32_t n, uint32_t kind) {
    QVObjectBase* o = AllocUnlisted(n, kind);
    o->m_tableIndex = ObjectTable_Add(o);
    return o;
}

QVObjectBase* QVObjectBase::AllocUnlisted(int32_t n, uint32_t kind) {
    if (n < 0) n = 0;
    QVObjectBase* o;
    if (s_pool != nullptr) {
        o = s_pool;
        s_pool = o->m_poolNext;
        o->m_poolNext = nullptr;
        if (o->m_slotCapacity < n) {
            int32_t old = o->m_slotCapacity;
            GrowSlots(o, n);
            for (int32_t i = old; i < n; ++i) {
                o->m_slots[i].v64 = 0;
                o->m_slots[i].flags = 0;
                o->m_slots[i].kind = VALUE_UNDEFINED;
            }
        }
        o->m_slotCount = n;
        if (kind != VALUE_UNDEFINED)
            for (int32_t i = 0; i < n; ++i) o->m_slots[i].kind = kind;
        o->m_scope = nullptr;
        o->m_markPass = 0;
    } else {
        o = new QVObjectBase(n, kind);
    }
    return o;
}

void QVObjectBase::Free(QVObjectBase* o) {
    if (o == nullptr) return;
    DebugHandle_Forget(o);
    if (o->m_tableIndex >= 0) {
        ObjectTable_Remove(o->m_tableIndex);
        o->m_tableIndex = -1;
    }
    if ((o->m_jsFlags & JSF_ITERATED) && g_JSHooks.objectGone != nullptr) {
        g_JSHooks.objectGone(o);
        o->m_jsFlags &= static_cast<uint16_t>(~JSF_ITERATED);
    }
    if (o->m_objectType != TYPE_PLAIN) {
        delete o;
        return;
    }
    for (int32_t i = 0; i < o->m_slotCount; ++i) ReleaseSlot(&o->m_slots[i]);
    // A long slot array (an Array's elements) goes back to the heap: kept with the pooled object,
    // it would stay out of use until an object of as many slots came, and the memory of a game
    // that drops its large Arrays would only grow.
    if (o->m_slotCapacity > kPooledSlotsKept && (o->m_jsFlags & QVObjectBase::JSF_POOLED_SLOTS) == 0) {
        MEM_FREE(o->m_slots);
        o->m_slots = nullptr;
        o->m_slotCount = 0;
        o->m_slotCapacity = 0;
    }
    // The property list goes with the values: a pooled object comes back without one (lists
    // are made on demand), so nothing of its last use can be seen again.
    delete o->m_properties;
    o->m_properties = nullptr;
    delete o->m_extra;
    o->m_extra = nullptr;
    o->m_proto = nullptr;
    o->m_class = 0;
    o->m_methods = 0;
    o->m_jsFlags = 0;
    o->m_scope = nullptr;
    o->m_poolWord = 0;
    o->m_poolNext = s_pool;
    s_pool = o;
}

void QVObjectBase::Mark(uint8_t* marks, int32_t length) {
    BeginMarkState();
    QueueObject(this);
    Drain(marks, length);
}

void GC_MarkValue(const RValue* value, uint8_t* marks, int32_t length) {
    BeginMarkState();
    MarkValueInto(value);
    Drain(marks, length);
}

namespace {

// Capacity for at least `needed` entries: the slots past the old capacity are null and unused.
void GrowTable(ObjectTable& t, int32_t needed) {
    int64_t cap = t.capacity == 0 ? 128 : t.capacity;
    while (cap < needed) cap = cap * 3 / 2;
    if (cap > INT32_MAX) cap = INT32_MAX;
    if (cap <= t.capacity) return;
    t.items = static_cast<QVObjectBase**>(MEM_REALLOC(t.items, static_cast<size_t>(cap) * sizeof(QVObjectBase*)));
    std::memset(static_cast<void*>(t.items + t.capacity), 0, static_cast<size_t>(cap - t.capacity) * sizeof(QVObjectBase*));
    // Room for every slot to be free at once: a removal never grows the stack. Only the
    // waiting entries are copied, so that the fresh block's pages stay untouched until used.
    auto* stack = static_cast<int32_t*>(MEM_ALLOC(static_cast<size_t>(cap) * sizeof(int32_t)));
    if (t.freeCount > 0) std::memcpy(stack, t.freeSlots, static_cast<size_t>(t.freeCount) * sizeof(int32_t));
    MEM_FREE(t.freeSlots);
    t.freeSlots = stack;
    t.capacity = static_cast<int32_t>(cap);
}

}  // namespace

int32_t ObjectTable_Add(QVObjectBase* o) {
    ObjectTable& t = g_ObjectTable;
    // The slot freed last, else the first one never used: no walk over the table.
    int32_t i;
    if (t.freeCount > 0) {
        i = t.freeSlots[--t.freeCount];
        // The slot the next object takes, freed in any order.
        if (t.freeCount > 0) __builtin_prefetch(&t.items[t.freeSlots[t.freeCount - 1]], 1);
    } else {
        if (t.used >= t.capacity) GrowTable(t, t.used + 1);
        i = t.used++;
    }
    t.items[i] = o;
    ++t.count;
    return i;
}

void ObjectTable_Reserve(int32_t more) {
    ObjectTable& t = g_ObjectTable;
    const int64_t needed = static_cast<int64_t>(t.count) + more;
    if (more <= 0 || needed <= t.capacity || needed > INT32_MAX) return;
    GrowTable(t, static_cast<int32_t>(needed));
}

void ObjectTable_Remove(int32_t index) {
    ObjectTable& t = g_ObjectTable;
    if (index < 0 || index >= t.used || t.items[index] == nullptr) return;
    t.items[index] = nullptr;
    --t.count;
    t.freeSlots[t.freeCount++] = index;
}

CVariableList* QVObjectBase_ListToWrite(QVObjectBase* o) {
    if (o->m_properties == nullptr && o->m_objectType == QVObjectBase::TYPE_INSTANCE)
        o->m_properties = new CVariableList();
    return o->m_properties;
}

const CVariableList* QVObjectBase_ListToRead(const QVObjectBase* o) {
    if (o->m_properties != nullptr) return o->m_properties;
    return o->m_objectType == QVObjectBase::TYPE_INSTANCE ? &CVariableList_Empty() : nullptr;
}

void QVObjectBase_PurgePool() {
    while (s_pool != nullptr) {
        QVObjectBase* o = s_pool;
        s_pool = o->m_poolNext;
        delete o;
    }
}
