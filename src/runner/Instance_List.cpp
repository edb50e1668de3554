#include "runner/Instance_List.h"

#include <algorithm>

#include "foundation/HashIndex.h"
#include "foundation/Intrusive_Unlink.h"
#include "foundation/MemoryManager.h"
#include "foundation/Never_Destroyed.h"
#include "host/Host_HeapPages.h"
#include "runner/Instance.h"
#include "runner/Instance_StepStart.h"
#include "runner/Room.h"
#include "vm/Variable_Access.h"

int32_t g_LastInstanceId = 100000;
uint64_t g_InstanceMarkSerial = 1;
int32_t g_LastTileId = 10000000;
uint64_t g_InstanceListSerial = 0;
int32_t g_InstanceWalksOpen = 0;

namespace {

constexpr int32_t kBuckets = 512;

struct HashNode {
    HashNode* prev;
    HashNode* next;
    int32_t key;
    CInstance* instance;
};
struct Bucket {
    HashNode* head;
    HashNode* tail;
};

// Nodes are made this many at a time, from one block each.
constexpr int32_t kNodeBlock = 256;

Bucket s_buckets[kBuckets];
int32_t s_count = 0;
HashNode* s_freeNodes = nullptr;

// The buckets keep the order of a walk of the table; lookups go through this index from id to
// node, so that they cost the same however many instances share a bucket. Set up before any
// code runs (no check on each use) and never destroyed: instances may be deleted by static
// destructors after main returns.
constinit CNeverDestroyed<CHashIndex<HashNode>> s_index;
inline CHashIndex<HashNode>& Index() { return s_index.value; }

inline Bucket& BucketOf(int32_t id) { return s_buckets[static_cast<uint32_t>(id) & (kBuckets - 1)]; }

HashNode* FirstOf(int32_t id) {
    return Index().Find(static_cast<uint32_t>(id), [](const HashNode*) { return true; });
}

HashNode* NewNode() {
    if (s_freeNodes == nullptr) {
        auto* block = static_cast<HashNode*>(MEM_ALLOC(MemoryManager_ArrayBytes(kNodeBlock, sizeof(HashNode))));
        Host_HeapPagesAdvise();
        for (int32_t i = kNodeBlock - 1; i >= 0; --i) {
            block[i].next = s_freeNodes;
            s_freeNodes = &block[i];
        }
    }
    HashNode* n = s_freeNodes;
    s_freeNodes = n->next;
    return n;
}

void Unlink(Bucket& b, HashNode* n) {
    --n->instance->idEntries;
    Intrusive_Unlink(b.head, b.tail, n);
    Index().Remove(static_cast<uint32_t>(n->key), n);
    n->next = s_freeNodes;
    s_freeNodes = n;
    --s_count;
}

}  // namespace

CInstance* Instance_Lookup(int32_t id) {
    if (id < 0) return nullptr;
    HashNode* n = FirstOf(id);
    return n != nullptr ? n->instance : nullptr;
}

void Instance_HashInsert(CInstance* instance) {
    Variable_InstanceIdsChanged();
    HashNode* n = NewNode();
    Bucket& b = BucketOf(instance->id);
    n->key = instance->id;
    n->instance = instance;
    n->next = nullptr;
    n->prev = b.tail;
    if (b.tail != nullptr)
        b.tail->next = n;
    else
        b.head = n;
    b.tail = n;
    Index().Add(static_cast<uint32_t>(n->key), n);
    ++instance->idEntries;
    ++s_count;
}

bool Instance_HashRemove(int32_t id) {
    Variable_InstanceIdsChanged();
    HashNode* n = FirstOf(id);
    if (n == nullptr) return false;
    Unlink(BucketOf(id), n);
    return true;
}

bool Instance_HashRemoveInstance(CInstance* instance) {
    Variable_InstanceIdsChanged();
    HashNode* n = Index().Find(static_cast<uint32_t>(instance->id),
                               [instance](const HashNode* node) { return node->instance == instance; });
    if (n == nullptr) return false;
    Unlink(BucketOf(instance->id), n);
    return true;
}

int32_t Instance_HashCount() { return s_count; }

void Instance_HashReserve(int32_t more) {
    if (more > 0) Index().Reserve(static_cast<int64_t>(s_count) + more);
}

void Instance_ForEach(void (*fn)(CInstance* instance, void* user), void* user) {
    for (Bucket& b : s_buckets) {
        HashNode* n = b.head;
        while (n != nullptr) {
            HashNode* next = n->next;
            fn(n->instance, user);
            n = next;
        }
    }
}

void Instance_HashClear() {
    Variable_InstanceIdsChanged();
    for (int32_t i = kBuckets - 1; i >= 0; --i) {
        Bucket& b = s_buckets[i];
        while (b.head != nullptr) Unlink(b, b.head);
    }
    Index().Reset();
}

bool Instance_HashDropInstancesOf(const RoomInstanceList& a, const RoomInstanceList& b) {
    int64_t entries = 0;
    for (const RoomInstanceList* list : {&a, &b})
        for (const CInstance* i = list->head; i != nullptr; i = i->next) entries += i->idEntries;
    if (entries != s_count) return false;
    if (s_count == 0) return true;
    // Every entry names one of those instances: the chains go back to the free nodes whole, and
    // the index keeps its slots for the next room.
    for (Bucket& bucket : s_buckets) {
        if (bucket.head == nullptr) continue;
        bucket.tail->next = s_freeNodes;
        s_freeNodes = bucket.head;
        bucket.head = bucket.tail = nullptr;
    }
    s_count = 0;
    Index().Clear();
    return true;
}

void Instance_DeleteAll() {
    for (int32_t i = kBuckets - 1; i >= 0; --i) {
        Bucket& b = s_buckets[i];
        while (b.head != nullptr) {
            CInstance* instance = b.head->instance;
            Unlink(b, b.head);
            Instance_Delete(instance);
        }
    }
    Index().Reset();
}

namespace {

// One array, for the list walked last (the current room's active list, in practice).
struct CachedOrder {
    std::vector<CInstance*> order;
    const RoomInstanceList* list = nullptr;
    uint64_t serial = ~uint64_t(0);
};

// Set up before any code runs (no check on each use, the inserts ask for it too) and never
// destroyed: walks may run from static destructors after main returns.
constinit CNeverDestroyed<CachedOrder> s_cachedOrder;
inline CachedOrder& TheCachedOrder() { return s_cachedOrder.value; }

// Whether the array holds the list as it stands: no list changed since it was read, and its
// ends and length agree with the list's.
__attribute__((always_inline)) inline bool HoldsList(const CachedOrder& c, const RoomInstanceList& list) {
    return c.list == &list && c.serial == g_InstanceListSerial && !c.order.empty() && c.order.front() == list.head &&
           c.order.back() == list.tail && static_cast<int64_t>(c.order.size()) == list.count;
}

}  // namespace

const std::vector<CInstance*>& InstanceList_Order(const RoomInstanceList& list) {
    CachedOrder& c = TheCachedOrder();
    if (HoldsList(c, list)) return c.order;
    c.order.clear();
    c.order.reserve(static_cast<size_t>(list.count));
    for (CInstance* i = list.head; i != nullptr; i = i->next) c.order.push_back(i);
    c.list = &list;
    c.serial = g_InstanceListSerial;
    return c.order;
}

void InstanceList_ForgetOrder() {
    // The array itself stays as it is: a walk still open reads it.
    CachedOrder& c = TheCachedOrder();
    c.list = nullptr;
    c.serial = ~uint64_t(0);
}

namespace {

// The marked instances noted since the last removal pass (see InstanceList_NoteMarked), and the
// list they answer for: while trusted, every marked instance of that list is among them (with
// perhaps marked instances of other lists, and some more than once). Nothing among them has
// been deleted: a marked instance deleted, or a mark taken off, outside a removal pass ends the
// trust and empties them. Set up before any code runs and never destroyed, as the walks' array.
struct MarkedNotes {
    std::vector<CInstance*> noted;
    const RoomInstanceList* list = nullptr;
    // The most notes the next pass reads (see InstanceList_RemoveMarked): past it they stop.
    size_t most = 0;
    bool trusted = false;
    bool removing = false;  // a removal pass deletes the instances it found
    // The instances a pass removes, by address: an open table of a power of two slots.
    std::vector<CInstance*> table;
};
constinit CNeverDestroyed<MarkedNotes> s_markedNotes;
inline MarkedNotes& TheMarkedNotes() { return s_markedNotes.value; }

inline size_t SlotOfInstance(const CInstance* i, size_t mask) {
    return static_cast<size_t>((reinterpret_cast<uintptr_t>(i) >> 4) * 0x9E3779B97F4A7C15ull >> 32) & mask;
}

// Fills the table with the noted instances that are marked and in list (each once); the noted
// instances of other lists stay noted. The number put in the table.
size_t TableOfMarked(MarkedNotes& m, const RoomInstanceList& list) {
    size_t slots = 16;
    while (slots < 2 * m.noted.size()) slots *= 2;
    m.table.assign(slots, nullptr);
    const size_t mask = slots - 1;
    size_t found = 0, kept = 0;
    const size_t count = m.noted.size();
    constexpr size_t kAhead = 16;
    for (size_t k = 0; k < count; ++k) {
        if (k + kAhead < count) {
            __builtin_prefetch(&m.noted[k + kAhead]->marked);
            __builtin_prefetch(&m.noted[k + kAhead]->listing);
        }
        CInstance* const i = m.noted[k];
        if (!i->marked) continue;
        if (i->listing.roomList != &list) {
            m.noted[kept++] = i;
            continue;
        }
        size_t at = SlotOfInstance(i, mask);
        while (m.table[at] != nullptr && m.table[at] != i) at = (at + 1) & mask;
        if (m.table[at] == nullptr) {
            m.table[at] = i;
            ++found;
        }
    }
    m.noted.resize(kept);
    return found;
}

inline bool InTable(const MarkedNotes& m, const CInstance* i) {
    const size_t mask = m.table.size() - 1;
    for (size_t at = SlotOfInstance(i, mask);; at = (at + 1) & mask) {
        const CInstance* t = m.table[at];
        if (t == i) return true;
        if (t == nullptr) return false;
    }
}

// Removes the marked instances from first on, following the links; each next link is read
// before its instance's removal.
void RemoveMarkedByLinks(RoomInstanceList& list, CInstance* first,
                         void (*remove)(RoomInstanceList& list, CInstance* instance)) {
    for (CInstance* i = first; i != nullptr;) {
        CInstance* next = i->next;
        if (i->marked) remove(list, i);
        i = next;
    }
}

}  // namespace

void InstanceList_NoteMarked(CInstance* instance) {
    MarkedNotes& m = TheMarkedNotes();
    if (!m.trusted) return;
    if (m.noted.size() < m.most) {
        m.noted.push_back(instance);
        return;
    }
    // Too many for the next pass to take them by the notes: it reads every instance instead.
    m.trusted = false;
    m.noted.clear();
}

void InstanceList_MarkedGone() {
    MarkedNotes& m = TheMarkedNotes();
    if (m.removing) return;
    m.trusted = false;
    m.noted.clear();
}

namespace {

// The removal pass over the walks' array of list, holding it, with or without the noted
// instances (by table, or by the instances' own marks).
template <bool kByTable>
void RemoveMarkedInOrder(RoomInstanceList& list, void (*remove)(RoomInstanceList& list, CInstance* instance)) {
    CachedOrder& c = TheCachedOrder();
    const MarkedNotes& m = TheMarkedNotes();
    std::vector<CInstance*>& order = c.order;
    const size_t n = order.size();
    size_t kept = 0, k = 0;
    constexpr size_t kAhead = 32;
    for (; k < n; ++k) {
        CInstance* i = order[k];
        if constexpr (kByTable) {
            // Only the addresses are read: the instances the table holds are marked.
            if (!InTable(m, i)) {
                order[kept++] = i;
                continue;
            }
        } else {
            if (k + kAhead < n) __builtin_prefetch(&order[k + kAhead]->x);
            if (!i->marked) {
                order[kept++] = i;
                continue;
            }
        }
        const uint64_t before = g_InstanceListSerial;
        remove(list, i);
        if (g_InstanceListSerial != before + 1) break;
    }
    if (k == n) {
        // Only the removals changed the list: the array holds the rest, in order.
        order.resize(kept);
        c.serial = g_InstanceListSerial;
        return;
    }
    // The removal changed more than its own instance's place: until then the array's next entry
    // was that instance's next link, the links lead on from there, and the array is read again
    // when next asked for.
    CInstance* next = k + 1 < n ? order[k + 1] : nullptr;
    c.list = nullptr;
    c.order.clear();
    RemoveMarkedByLinks(list, next, remove);
}

}  // namespace

void InstanceList_RemoveMarked(RoomInstanceList& list, void (*remove)(RoomInstanceList& list, CInstance* instance)) {
    if (list.head == nullptr) return;
    MarkedNotes& m = TheMarkedNotes();
    // The pass deletes marked instances of this list, which the notes leave out from here on:
    // they keep those of other lists only.
    struct Removing {
        MarkedNotes& m;
        explicit Removing(MarkedNotes& notes) : m(notes) { m.removing = true; }
        ~Removing() { m.removing = false; }
    } removing(m);
    // The notes serve while they are few beside the list: the instances they name are read once
    // to fill the table and again as they are removed, which costs more than one read of every
    // instance once they are many.
    const bool byNotes = m.trusted && m.list == &list && g_InstanceWalksOpen == 0 &&
                         static_cast<int64_t>(m.noted.size()) * 4 <= list.count && HoldsList(TheCachedOrder(), list);
    // A quarter of the list as it is left, but at least a few.
    struct NextMost {
        MarkedNotes& m;
        const RoomInstanceList& list;
        ~NextMost() { m.most = static_cast<size_t>(list.count / 4) + 16; }
    } nextMost{m, list};
    if (byNotes) {
        // Only the array of addresses is walked, and only when something of the list is marked.
        if (TableOfMarked(m, list) != 0) RemoveMarkedInOrder<true>(list, remove);
        return;
    }
    // Every instance's own mark. From now on the notes are trusted for this list, none of whose
    // instances is left marked: those of other lists are dropped, since a marked instance that
    // joins this list is noted again as it joins.
    m.noted.clear();
    m.list = &list;
    m.trusted = true;
    // An open walk reads the array as it stands: the links alone.
    if (g_InstanceWalksOpen > 0) return RemoveMarkedByLinks(list, list.head, remove);
    InstanceList_Order(list);
    RemoveMarkedInOrder<false>(list, remove);
}

namespace {

// The first run of the list whose depth is not less than d (d not a NaN).
std::vector<RoomDepthRun>::iterator RunAtOrAbove(RoomInstanceList& list, float d) {
    return std::lower_bound(list.depthRuns.begin(), list.depthRuns.end(), d,
                            [](const RoomDepthRun& r, float v) { return r.depth < v; });
}

// Counts an instance just placed in a list whose runs are valid.
void AddToRun(RoomInstanceList& list, CInstance* i) {
    const float d = i->sortedDepth;
    if (d != d) {
        // A NaN depth has no place among the others: from now on the list is walked.
        list.depthRunsValid = false;
        list.depthRuns.clear();
        return;
    }
    // Most instances join the run of the last depth.
    if (!list.depthRuns.empty() && list.depthRuns.back().depth == d) {
        ++list.depthRuns.back().count;
        return;
    }
    auto at = RunAtOrAbove(list, d);
    if (at != list.depthRuns.end() && at->depth == d)
        ++at->count;
    else
        list.depthRuns.insert(at, RoomDepthRun{d, 1, i});
}

// Takes an instance about to leave a list whose runs are valid out of its run.
void RemoveFromRun(RoomInstanceList& list, CInstance* i) {
    auto at = RunAtOrAbove(list, i->sortedDepth);
    if (at == list.depthRuns.end() || at->depth != i->sortedDepth) return;
    if (--at->count == 0) {
        list.depthRuns.erase(at);
        return;
    }
    // The list is in order of depth: the rest of the run follows its first.
    if (at->first == i) at->first = i->next;
}

}  // namespace

void InstanceList_InsertByDepth(RoomInstanceList& list, CInstance* i) {
    // The walks' array of this list, as it stands before the insert, takes an instance that
    // joins at the tail as well, unless an open walk is reading it.
    CachedOrder& c = TheCachedOrder();
    const bool keepOrder = g_InstanceWalksOpen == 0 && HoldsList(c, list);
    ++g_InstanceListSerial;
    if (i->marked) {
        ++g_InstanceMarkSerial;
        InstanceList_NoteMarked(i);
    }
    if (!Instance_AtRest(i)) ++g_InstanceMotionSerial;
    ++list.count;
    i->listing.roomList = &list;
    i->sortedDepth = i->depth;
    // The current room's active list is the one that the step starts take.
    if (Run_Room != nullptr && &list == &Run_Room->active)
        Instance_JoinStepStarts(i);
    else
        Instance_LeaveStepStarts(i);
    // The instance goes before the first one whose sorted depth is greater than its depth.
    // Most go to the end (equal depths keep their arrival order): no search for them.
    CInstance* p = nullptr;
    if (list.tail != nullptr && list.tail->sortedDepth > i->depth) {
        if (list.depthRunsValid) {
            // The list is in order of depth: the first instance of the first deeper run.
            auto above = std::upper_bound(list.depthRuns.begin(), list.depthRuns.end(), i->depth,
                                          [](float v, const RoomDepthRun& r) { return v < r.depth; });
            p = above->first;
        } else {
            p = list.head;
            while (p != nullptr && !(p->sortedDepth > i->depth)) p = p->next;
        }
    }
    if (p == nullptr) {
        i->next = nullptr;
        i->prev = list.tail;
        if (list.tail != nullptr)
            list.tail->next = i;
        else
            list.head = i;
        list.tail = i;
        if (keepOrder) {
            c.order.push_back(i);
            c.serial = g_InstanceListSerial;
        }
    } else {
        i->next = p;
        i->prev = p->prev;
        if (p->prev != nullptr)
            p->prev->next = i;
        else
            list.head = i;
        p->prev = i;
    }
    if (list.depthRunsValid) AddToRun(list, i);
}

void InstanceList_Append(RoomInstanceList& list, CInstance* i) {
    ++g_InstanceListSerial;
    if (i->marked) ++g_InstanceMarkSerial;
    if (!Instance_AtRest(i)) ++g_InstanceMotionSerial;
    ++list.count;
    i->listing.roomList = &list;
    Instance_LeaveStepStarts(i);
    i->next = nullptr;
    i->prev = list.tail;
    if (list.tail != nullptr)
        list.tail->next = i;
    else
        list.head = i;
    list.tail = i;
}

CInstance* InstanceList_DetachAll(RoomInstanceList& list) {
    CInstance* first = list.head;
    if (first == nullptr) return nullptr;
    ++g_InstanceListSerial;
    list.head = list.tail = nullptr;
    list.count = 0;
    list.depthRuns.clear();
    list.depthRunsValid = true;
    return first;
}

bool InstanceList_Remove(RoomInstanceList& list, CInstance* i) {
    // The instance knows its list: one in another list (or in none) is left alone.
    if (i->listing.roomList != &list) return false;
    ++g_InstanceListSerial;
    i->listing.roomList = nullptr;
    Instance_LeaveStepStarts(i);
    if (!list.depthRuns.empty()) RemoveFromRun(list, i);
    Intrusive_Unlink(list.head, list.tail, i);
    --list.count;
    i->next = i->prev = nullptr;
    if (list.count == 0) {
        list.depthRuns.clear();
        list.depthRunsValid = true;
    }
    return true;
}
