#include "runner/Object_Class.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <unordered_set>

#include "foundation/Intrusive_Unlink.h"
#include "foundation/MemoryManager.h"
#include "host/Host_HeapPages.h"
#include "runner/Instance.h"
#include "runner/Instance_List.h"
#include "runner/Object_Names.h"
#include "runner/Event_Class.h"
#include "foundation/GameFile_Reader.h"
#include "vm/Code_Error.h"
#include "vm/VM_Context.h"
#include "vm/Variable_Access.h"

std::vector<CObject*> g_Objects;
int32_t g_ObjectCount = 0;
CEvent** g_ObjectEventSlots = nullptr;
ObjectEventList g_ObjectEventLists[11][EVENT_SUBEVENT_COUNT];
namespace {
// Whether the lists describe the objects of the running game (built at its start).
bool s_objectListsBuilt = false;

// The sub-events that have per-frame dispatchers, and the draw events up to post-draw. Keys go
// to 255, so the keyboard, key press and key release lists cover every key code.
struct Range {
    int32_t type, last;
};
constexpr Range kRanges[] = {{EVENT_CREATE, 0},     {EVENT_DESTROY, 0},     {EVENT_ALARM, 12},  {EVENT_STEP, 16},
                             {EVENT_KEYBOARD, 255}, {EVENT_MOUSE, 128},     {EVENT_OTHER, 128}, {EVENT_DRAW, 77},
                             {EVENT_KEYPRESS, 255}, {EVENT_KEYRELEASE, 255}};
// The last sub-event of the ranges by type (-1 for a type without a range), and the types that
// have one as bits.
struct RangeLasts {
    int32_t last[EVENT_TYPE_COUNT];
    uint32_t types;
};
constexpr RangeLasts kRangeLasts = [] {
    RangeLasts r{};
    for (int32_t& l : r.last) l = -1;
    r.types = 0;
    for (const Range& range : kRanges) {
        r.last[range.type] = range.last;
        r.types |= 1u << range.type;
    }
    return r;
}();
}  // namespace
std::vector<CollisionPair> g_CollisionPairs;

namespace {

// Nodes come from blocks of many, so that the nodes of instances made one after another lie
// next to each other in memory (the dispatch walks them every step); freed nodes are kept for
// reuse, as instances come and go every step. Blocks live until the process ends. Each kind of
// list has its own pool: an instance joins its own object's list and the all-instances lists of
// the object and its ancestors at once, and nodes of one kind taken from one pool would leave the
// nodes of a walk of one list spread over twice the memory, or more.
constexpr int32_t kNodesPerBlock = 1024;
struct NodePool {
    ObjectInstanceNode* freeNodes = nullptr;
    ObjectInstanceNode* block = nullptr;
    int32_t blockUsed = kNodesPerBlock;
};
NodePool s_ownPool;
NodePool s_allPool;

inline NodePool& PoolOf(const ObjectInstanceList& list) { return list.kind == OBJECT_LIST_OWN ? s_ownPool : s_allPool; }

// A new block for the pool, whose last is used up.
__attribute__((noinline)) void RefillPool(NodePool& pool) {
    pool.block = static_cast<ObjectInstanceNode*>(MEM_ALLOC(sizeof(ObjectInstanceNode) * kNodesPerBlock));
    Host_HeapPagesAdvise();
    pool.blockUsed = 0;
}

__attribute__((always_inline)) inline ObjectInstanceNode* NewNode(NodePool& pool) {
    if (pool.freeNodes != nullptr) {
        ObjectInstanceNode* n = pool.freeNodes;
        pool.freeNodes = n->next;
        // Nodes come back in the order their instances went: the next one is asked for now.
        if (pool.freeNodes != nullptr) __builtin_prefetch(pool.freeNodes, 1);
        return n;
    }
    if (__builtin_expect(pool.blockUsed == kNodesPerBlock, 0)) RefillPool(pool);
    return &pool.block[pool.blockUsed++];
}

// Back to the pool of the list that the node was in.
void FreeNode(ObjectInstanceNode* n, const ObjectInstanceList& list) {
    NodePool& pool = PoolOf(list);
    n->next = pool.freeNodes;
    n->prev = nullptr;
    n->instance = nullptr;
    n->sibling = nullptr;
    n->owner = nullptr;
    pool.freeNodes = n;
}

// The parent walk is bounded by the number of objects, so a cycle made at run time can never
// hold the runner in a loop.
int32_t WalkLimit() { return static_cast<int32_t>(g_Objects.size()) + 1; }

}  // namespace

namespace {

// The stamp the instance's nodes keep (ObjectInstanceNode::stamp): its own while a walk over its
// object's own instances may hand it over as it stands, else the highest.
uint64_t WalkStampOf(const CInstance* instance) {
    const CObject* o = instance->object;
    if (Instance_MarkedOrDeactivated(instance) || instance->oldObject != nullptr || o == nullptr || o->retired)
        return UINT64_MAX;
    return instance->stamp;
}

}  // namespace

namespace {

// Appends a node of the pool to the list (the list's own pool, which the caller may know), with
// the instance's stamp (WalkStampOf), which a caller adding the instance to several lists works
// out once.
__attribute__((always_inline)) inline void AppendFrom(NodePool& pool, ObjectInstanceList& list, CInstance* instance,
                                                      uint64_t stamp) {
    Variable_InstanceIdsChanged();
    ObjectInstanceNode* n = NewNode(pool);
    n->instance = instance;
    n->owner = &list;
    n->stamp = stamp;
    n->next = nullptr;
    n->prev = list.tail;
    if (list.tail != nullptr)
        list.tail->next = n;
    else
        list.head = n;
    list.tail = n;
    ++list.count;
    n->sibling = instance->objectNodes;
    instance->objectNodes = n;
}

}  // namespace

void ObjectInstanceList::Append(CInstance* instance) {
    AppendFrom(PoolOf(*this), *this, instance, WalkStampOf(instance));
}

namespace {

// Unlinks the node *at of its instance's chain from the chain and from its list, and frees it.
void UnlinkNode(ObjectInstanceNode** at) {
    Variable_InstanceIdsChanged();
    ObjectInstanceNode* n = *at;
    *at = n->sibling;
    ObjectInstanceList& list = *n->owner;
    Intrusive_Unlink(list.head, list.tail, n);
    --list.count;
    FreeNode(n, list);
}

}  // namespace

bool ObjectInstanceList::Remove(CInstance* instance) {
    // The instance's own chain leads to its node in this list.
    for (ObjectInstanceNode** at = &instance->objectNodes; *at != nullptr; at = &(*at)->sibling) {
        if ((*at)->owner == this) {
            UnlinkNode(at);
            return true;
        }
    }
    return false;
}

void ObjectInstanceList::Clear() {
    Variable_InstanceIdsChanged();
    ObjectInstanceNode* n = head;
    while (n != nullptr) {
        ObjectInstanceNode* next = n->next;
        ObjectInstanceNode** at = &n->instance->objectNodes;
        while (*at != n) at = &(*at)->sibling;
        *at = n->sibling;
        FreeNode(n, *this);
        n = next;
    }
    head = tail = nullptr;
    count = 0;
}

void ObjectInstanceList_NoteStamp(CInstance* instance) {
    const uint64_t stamp = WalkStampOf(instance);
    for (ObjectInstanceNode* n = instance->objectNodes; n != nullptr; n = n->sibling) n->stamp = stamp;
}

void ObjectInstanceList_RemoveEverywhere(CInstance* instance) {
    while (instance->objectNodes != nullptr) UnlinkNode(&instance->objectNodes);
}

namespace {
// The blocks of loaded names (Object_KeepName), freed after every record that may name them.
constexpr size_t kNameBlockBytes = 64 * 1024;
std::vector<char*> s_nameBlocks;
size_t s_nameBlockLeft = 0;
char* s_nameBlockNext = nullptr;

// With release false the blocks are left to the system at the process's end (Object_LeaveAtExit).
void FreeNameBlocks(bool release = true) {
    if (release)
        for (char* block : s_nameBlocks) MEM_FREE(block);
    s_nameBlocks.clear();
    s_nameBlockLeft = 0;
    s_nameBlockNext = nullptr;
}

// The records of the loaded objects, one slot for each index of the file's table (a slot
// without an object stays raw memory).
CObject* s_loadedRecords = nullptr;
size_t s_loadedSlots = 0;

bool IsLoadedRecord(const CObject* o) {
    return s_loadedRecords != nullptr && o >= s_loadedRecords && o < s_loadedRecords + s_loadedSlots;
}

// A record of the table, loaded or made at run time.
void DestroyRecord(CObject* o) {
    if (o == nullptr) return;
    if (IsLoadedRecord(o))
        o->~CObject();
    else
        delete o;
}

// The handler slots (Object_KeepTable): used, and allocated.
size_t s_eventSlotsUsed = 0;
size_t s_eventSlotsRoom = 0;

void FreeRecordBlocks(bool release = true) {
    if (release) {
        ::operator delete (static_cast<void*>(s_loadedRecords), std::align_val_t{alignof(CObject)});
        MEM_FREE(g_ObjectEventSlots);
    }
    s_loadedRecords = nullptr;
    s_loadedSlots = 0;
    g_ObjectEventSlots = nullptr;
    s_eventSlotsUsed = 0;
    s_eventSlotsRoom = 0;
}
}  // namespace

void Object_ReserveLoaded(uint32_t count) {
    // The table's records, if any, went with Object_FreeAll before a load.
    ::operator delete (static_cast<void*>(s_loadedRecords), std::align_val_t{alignof(CObject)});
    s_loadedRecords =
        count > 0 ? static_cast<CObject*>(::operator new (sizeof(CObject) * count, std::align_val_t{alignof(CObject)}))
                  : nullptr;
    s_loadedSlots = count;
    // The records are written one after another at once.
    Host_HeapPagesAdvise();
}

CObject* Object_NewLoaded(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= s_loadedSlots) return new CObject(index);
    return new (&s_loadedRecords[index]) CObject(index);
}

uint32_t Object_KeepTable(uint32_t slots) {
    if (slots == 0) return 0;
    if (slots > s_eventSlotsRoom - s_eventSlotsUsed) {
        // Slot 0 stays unused, the first of every empty table.
        const size_t need = (s_eventSlotsUsed > 0 ? s_eventSlotsUsed : 1) + slots;
        size_t room = s_eventSlotsRoom > 0 ? 2 * s_eventSlotsRoom : 1024;
        while (room < need) room *= 2;
        // No larger than the tables may ever take (with the unused slot 0).
        room = std::min(room, std::max<size_t>(OBJECT_TABLE_SLOT_LIMIT + 1, need));
        g_ObjectEventSlots = static_cast<CEvent**>(
            MEM_REALLOC(g_ObjectEventSlots, MemoryManager_ArrayBytes(static_cast<int64_t>(room), sizeof(CEvent*))));
        if (s_eventSlotsUsed == 0) {
            g_ObjectEventSlots[0] = nullptr;
            s_eventSlotsUsed = 1;
        }
        s_eventSlotsRoom = room;
    }
    const size_t first = s_eventSlotsUsed;
    std::memset(static_cast<void*>(g_ObjectEventSlots + first), 0, sizeof(CEvent*) * slots);
    s_eventSlotsUsed += slots;
    return static_cast<uint32_t>(first);
}

char* Object_KeepName(const char* text) {
    const size_t bytes = std::strlen(text) + 1;
    if (bytes > s_nameBlockLeft) {
        const size_t size = bytes > kNameBlockBytes ? bytes : kNameBlockBytes;
        s_nameBlockNext = static_cast<char*>(MEM_ALLOC(size));
        s_nameBlocks.push_back(s_nameBlockNext);
        s_nameBlockLeft = size;
    }
    char* name = s_nameBlockNext;
    std::memcpy(name, text, bytes);
    s_nameBlockNext += bytes;
    s_nameBlockLeft -= bytes;
    return name;
}

CObject::~CObject() {
    for (uint32_t types = eventTypes; types != 0; types &= types - 1)
        for (CEvent* e : events[__builtin_ctz(types)]) delete e;
    if (ownInstances.head != nullptr) ownInstances.Clear();
    if (allInstances.head != nullptr) allInstances.Clear();
    // The name and the handler tables lie in the table's blocks.
}

CEvent* CObject::GetOwnEvent(int32_t type, int32_t number) const {
    if (type < 0 || type >= EVENT_TYPE_COUNT || number < 0) {
        Code_Error("Invalid event argument", true);
        return nullptr;
    }
    const ObjectEventTable& table = events[type];
    if (static_cast<size_t>(number) >= table.size()) return nullptr;
    CEvent* e = table[static_cast<size_t>(number)];
    return (e != nullptr && e->name != nullptr) ? e : nullptr;
}

bool CObject::HasEvent(int32_t type, int32_t number) const {
    if (type < 0 || type >= EVENT_TYPE_COUNT || number < 0) return false;
    int32_t limit = WalkLimit();
    for (const CObject* o = this; o != nullptr && limit-- > 0; o = Object_Parent(o)) {
        const ObjectEventTable& table = o->events[type];
        if (static_cast<size_t>(number) < table.size()) {
            const CEvent* e = table[static_cast<size_t>(number)];
            if (e != nullptr && e->name != nullptr) return true;
        }
    }
    return false;
}

bool CObject::IsDescendantOf(int32_t ancestor) const {
    int32_t limit = WalkLimit();
    for (const CObject* o = Object_Parent(this); o != nullptr && limit-- > 0; o = Object_Parent(o))
        if (o->index == ancestor) return true;
    return false;
}

void CObject::AddInstance(CInstance* instance) {
    const uint64_t stamp = WalkStampOf(instance);
    AppendFrom(s_ownPool, ownInstances, instance, stamp);
    int32_t limit = WalkLimit();
    for (CObject* o = this; o != nullptr && limit-- > 0; o = Object_Parent(o))
        AppendFrom(s_allPool, o->allInstances, instance, stamp);
}

void CObject::RemoveInstance(CInstance* instance) {
    ownInstances.Remove(instance);
    int32_t limit = WalkLimit();
    for (CObject* o = this; o != nullptr && limit-- > 0; o = Object_Parent(o)) o->allInstances.Remove(instance);
}

const char* Object_GetName(int32_t index) {
    CObject* o = Object_Lookup(index);
    if (o == nullptr) return "<undefined>";
    return o->name != nullptr ? o->name : "";
}

int32_t Object_Find(const char* name) {
    if (name == nullptr) return -1;
    for (CObject* o : g_Objects)
        if (o != nullptr && o->name != nullptr && std::strcmp(o->name, name) == 0) return o->index;
    return -1;
}

int32_t Object_Add() {
    Variable_InstanceIdsChanged();
    int32_t index = g_ObjectCount;
    CObject* o = new CObject(index);
    char text[48];
    std::snprintf(text, sizeof text, "__newobject%d", index);
    o->name = Object_KeepName(text);
    if (static_cast<int32_t>(g_Objects.size()) <= index) g_Objects.resize(static_cast<size_t>(index) + 1, nullptr);
    g_Objects[static_cast<size_t>(index)] = o;
    ++g_ObjectCount;
    return index;
}

namespace {

// Deleted records whose handlers still wait to be freed, and the records whose handlers are
// freed: those stay until game end, as an instance kept outside the id table (in a persistent
// room) may still name one.
std::vector<CObject*> s_retired;
std::vector<CObject*> s_shells;

// The instances of the object and of its descendants leave (or join) the all-instances lists of
// the object's ancestors.
void LeaveAncestors(CObject* o) {
    int32_t limit = WalkLimit();
    for (CObject* a = Object_Parent(o); a != nullptr && a != o && limit-- > 0; a = Object_Parent(a))
        for (ObjectInstanceNode* n = o->allInstances.head; n != nullptr; n = n->next)
            a->allInstances.Remove(n->instance);
}

void JoinAncestors(CObject* o) {
    int32_t limit = WalkLimit();
    for (CObject* a = Object_Parent(o); a != nullptr && a != o && limit-- > 0; a = Object_Parent(a))
        for (ObjectInstanceNode* n = o->allInstances.head; n != nullptr; n = n->next)
            a->allInstances.Append(n->instance);
}

}  // namespace

bool Object_Delete(int32_t index) {
    CObject* o = Object_Lookup(index);
    if (o == nullptr) return true;
    Variable_InstanceIdsChanged();
    // The ancestors' lists drop its instances now (no walk of them runs code); its own lists stay
    // whole while a dispatch may still be walking them.
    LeaveAncestors(o);
    g_Objects[static_cast<size_t>(index)] = nullptr;
    o->retired = true;
    // A walk under way over its own instances takes no further quick step (ObjectInstanceNode::stamp).
    for (ObjectInstanceNode* n = o->ownInstances.head; n != nullptr; n = n->next) n->stamp = UINT64_MAX;
    // Records that named it as their parent now stop there.
    for (CObject* other : g_Objects)
        if (other != nullptr && other->parentObject == o) other->parentObject = nullptr;
    s_retired.push_back(o);
    if (s_objectListsBuilt) ObjectLists_Rebuild();
    return true;
}

void Object_FreeRetired() {
    if (s_retired.empty()) return;
    std::vector<CObject*> retired;
    retired.swap(s_retired);
    // Instances made or changed into it since it was deleted may have joined lists that its
    // chain still reaches: those let go of them again.
    for (CObject* o : retired) LeaveAncestors(o);
    // Every instance of the id table (deactivated ones too) that names a freed record is
    // detached from it.
    Instance_ForEach(
        [](CInstance* i, void* user) {
            const auto& gone = *static_cast<const std::vector<CObject*>*>(user);
            for (CObject* o : gone) {
                if (i->object == o) i->object = nullptr;
                if (i->oldObject == o) i->oldObject = nullptr;
            }
        },
        &retired);
    for (CObject* o : retired) {
        for (ObjectEventTable& table : o->events) {
            for (CEvent* e : table) delete e;
            table = ObjectEventTable{};
        }
        o->eventTypes = 0;
        s_shells.push_back(o);
    }
}

namespace {
// Set when a scan of the parents found no cycle, until a parent changes or the table goes: the
// load's check and the resolves after it look once.
bool s_parentsAcyclic = false;
// Set once every record's parent pointer is resolved, until the table goes: from then on the
// changes of parents (Object_SetParent, Object_Delete) keep the pointers themselves.
bool s_parentsResolved = false;
}  // namespace

void Object_SetParent(CObject* o, int32_t parent) {
    s_parentsAcyclic = false;
    LeaveAncestors(o);
    o->parent = parent;
    o->parentObject = Object_Parent(o);
    JoinAncestors(o);
}

void Object_ClearInstanceLists() {
    for (CObject* o : g_Objects) {
        if (o == nullptr) continue;
        o->ownInstances.Clear();
        o->allInstances.Clear();
    }
}

namespace {
// Empties the table. With release, every record, handler and block is freed; without, they are
// left to the system (no destructor runs) and only the table forgets them.
void ForgetObjects(bool release) {
    Variable_InstanceIdsChanged();
    ObjectLists_Free();
    if (release) {
        Object_FreeRetired();
        for (CObject* o : s_shells) DestroyRecord(o);
        for (CObject* o : g_Objects) DestroyRecord(o);
    }
    s_retired.clear();
    s_shells.clear();
    g_Objects.clear();
    g_ObjectCount = 0;
    s_parentsAcyclic = false;
    s_parentsResolved = false;
    FreeNameBlocks(release);
    FreeRecordBlocks(release);
}
}  // namespace

void Object_FreeAll() { ForgetObjects(true); }

void Object_LeaveAtExit() { ForgetObjects(false); }

int32_t Object_FindParentCycle() {
    if (s_parentsAcyclic) return -1;
    const int32_t n = static_cast<int32_t>(g_Objects.size());
    for (int32_t i = 0; i < n; ++i) {
        Object_PrefetchAhead(static_cast<size_t>(i));
        const CObject* o = g_Objects[static_cast<size_t>(i)];
        if (o == nullptr) continue;
        // A chain of parents longer than the number of objects must come back to some object.
        int32_t steps = 0;
        for (const CObject* p = Object_Parent(o); p != nullptr; p = Object_Parent(p))
            if (p == o || ++steps > n) return i;
    }
    s_parentsAcyclic = true;
    return -1;
}

bool Object_ResolveParents() {
    const int32_t cycle = Object_FindParentCycle();
    if (cycle >= 0) {
        const CObject* o = g_Objects[static_cast<size_t>(cycle)];
        GameFile_SetError("OBJT", 0, "object %d (%s) is its own ancestor: the parent chain forms a cycle", cycle,
                          o->name != nullptr ? o->name : "");
        return false;
    }
    if (s_parentsResolved) return true;
    for (size_t i = 0; i < g_Objects.size(); ++i) {
        Object_PrefetchAhead(i);
        if (CObject* o = g_Objects[i])
            if (CObject* parent = Object_Parent(o)) o->parentObject = parent;
    }
    s_parentsResolved = true;
    return true;
}

namespace {

// The last question ObjectLists_ObjectLacks answered: a room start or an event performed on every
// instance asks it for one object after another, mostly the same one. Forgotten whenever the
// lists are freed or rebuilt.
struct LacksAnswer {
    int32_t type = -1, number = -1, objectIndex = -1;
    bool lacks = false;
};
LacksAnswer s_lastLacks;

}  // namespace

void ObjectLists_Free() {
    s_lastLacks = LacksAnswer{};
    for (auto& type : g_ObjectEventLists)
        for (ObjectEventList& list : type) {
            list.objects.clear();
            list.objects.shrink_to_fit();
        }
    g_CollisionPairs.clear();
    s_objectListsBuilt = false;
}

bool ObjectLists_NoneHas(int32_t type, int32_t number) {
    if (!s_objectListsBuilt || number < 0) return false;
    for (const Range& r : kRanges)
        if (r.type == type) return number <= r.last && g_ObjectEventLists[type][number].objects.empty();
    return false;
}

bool ObjectLists_ObjectLacks(int32_t type, int32_t number, int32_t objectIndex) {
    if (!s_objectListsBuilt || number < 0) return false;
    LacksAnswer& last = s_lastLacks;
    if (last.objectIndex == objectIndex && last.type == type && last.number == number) return last.lacks;
    bool lacks = false;
    for (const Range& r : kRanges) {
        if (r.type != type) continue;
        if (number > r.last) break;
        const std::vector<int32_t>& list = g_ObjectEventLists[type][number].objects;
        lacks = !std::binary_search(list.begin(), list.end(), objectIndex);
        break;
    }
    last = LacksAnswer{type, number, objectIndex, lacks};
    return lacks;
}

void ObjectLists_Rebuild() {
    ObjectLists_Free();
    const int32_t count = static_cast<int32_t>(g_Objects.size());
    auto handles = [](const CEvent* e) { return e != nullptr && e->name != nullptr; };
    // Each object joins the list of every event that it or an ancestor handles, objects in the
    // order of their indices (the lists are searched by halves). Asking every object about every
    // event of the ranges took time a game of many objects felt at its start.
    for (int32_t i = 0; i < count; ++i) {
        Object_PrefetchAhead(static_cast<size_t>(i));
        const CObject* o = g_Objects[static_cast<size_t>(i)];
        int32_t limit = WalkLimit();
        for (const CObject* a = o; a != nullptr && limit-- > 0; a = Object_Parent(a)) {
            // Only the types whose tables have slots, in the order of the ranges (by type).
            for (uint32_t types = a->eventTypes & kRangeLasts.types; types != 0; types &= types - 1) {
                const int32_t type = __builtin_ctz(types);
                const ObjectEventTable& table = a->events[type];
                const size_t end = std::min(table.size(), static_cast<size_t>(kRangeLasts.last[type]) + 1);
                for (size_t n = 0; n < end; ++n) {
                    if (!handles(table[n])) continue;
                    std::vector<int32_t>& list = g_ObjectEventLists[type][n].objects;
                    if (list.empty() || list.back() != i) list.push_back(i);
                }
            }
        }
    }
    // Collision pairs: each unordered pair once, in the order of the first object and then the
    // second. The first object collides with each object it (or an ancestor) has a collision
    // event for, and with their descendants, which fall back on their ancestors' events.
    std::vector<std::vector<int32_t>> children;
    std::vector<int32_t> others, stack;
    std::vector<uint8_t> seen;
    std::unordered_set<uint64_t> listed;
    for (int32_t i = 0; i < count; ++i) {
        Object_PrefetchAhead(static_cast<size_t>(i));
        CObject* o = g_Objects[static_cast<size_t>(i)];
        if (o == nullptr || ((o->eventTypes & 1u << EVENT_COLLISION) == 0 && Object_Parent(o) == nullptr)) continue;
        if (children.empty()) {
            children.resize(static_cast<size_t>(count));
            seen.resize(static_cast<size_t>(count));
            for (int32_t k = 0; k < count; ++k)
                if (const CObject* p = Object_Parent(Object_Lookup(k)))
                    if (p->index >= 0 && p->index < count) children[static_cast<size_t>(p->index)].push_back(k);
        }
        others.clear();
        int32_t limit = WalkLimit();
        for (const CObject* a = o; a != nullptr && limit-- > 0; a = Object_Parent(a)) {
            const ObjectEventTable& table = a->events[EVENT_COLLISION];
            const size_t end = std::min(table.size(), static_cast<size_t>(count));
            for (size_t k = 0; k < end; ++k) {
                if (!handles(table[k]) || seen[k]) continue;
                stack.assign(1, static_cast<int32_t>(k));
                while (!stack.empty()) {
                    const int32_t j = stack.back();
                    stack.pop_back();
                    if (seen[static_cast<size_t>(j)]) continue;
                    seen[static_cast<size_t>(j)] = 1;
                    others.push_back(j);
                    for (int32_t c : children[static_cast<size_t>(j)]) stack.push_back(c);
                }
            }
        }
        std::sort(others.begin(), others.end());
        for (int32_t j : others) {
            seen[static_cast<size_t>(j)] = 0;
            if (Object_Lookup(j) == nullptr) continue;
            const int32_t a = i < j ? i : j, b = i < j ? j : i;
            if (!listed.insert(static_cast<uint64_t>(a) << 32 | static_cast<uint32_t>(b)).second) continue;
            g_CollisionPairs.push_back({i, j, o, Object_Lookup(j)});
        }
    }
    s_objectListsBuilt = true;
}
