#include "runner/Instance_List.h"

#include <algorithm>

#include "foundation/Intrusive_Unlink.h"
#include "foundation/Never_Destroyed.h"
#include "runner/Instance.h"
#include "runner/Instance_StepStart.h"
#include "runner/Object_Class.h"
#include "runner/Room.h"

int32_t g_LastInstanceId = 100000;
uint64_t g_InstanceMarkSerial = 1;
int32_t g_LastTileId = 10000000;
uint64_t g_InstanceListSerial = 0;
int32_t g_InstanceWalksOpen = 0;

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
    // The places in the walks' array of the instances of the table (RemoveTabledInOrder).
    std::vector<size_t> hits;
};
constinit CNeverDestroyed<MarkedNotes> s_markedNotes;
inline MarkedNotes& TheMarkedNotes() { return s_markedNotes.value; }

inline size_t SlotOfInstance(const CInstance* i, size_t mask) {
    return static_cast<size_t>((reinterpret_cast<uintptr_t>(i) >> 4) * 0x9E3779B97F4A7C15ull >> 32) & mask;
}

// Fills the table with the noted instances that are still marked (each once) and empties the
// notes. The instances' lists are not read (another line of each record): one of another list
// is never met by the pass over this list, which then removes fewer than the table holds. The
// number put in the table.
size_t TableOfMarked(MarkedNotes& m) {
    size_t slots = 16;
    while (slots < 2 * m.noted.size()) slots *= 2;
    m.table.assign(slots, nullptr);
    const size_t mask = slots - 1;
    size_t found = 0;
    const size_t count = m.noted.size();
    constexpr size_t kAhead = 16;
    for (size_t k = 0; k < count; ++k) {
        if (k + kAhead < count) __builtin_prefetch(&m.noted[k + kAhead]->marked);
        CInstance* const i = m.noted[k];
        if (!i->marked) continue;
        size_t at = SlotOfInstance(i, mask);
        while (m.table[at] != nullptr && m.table[at] != i) at = (at + 1) & mask;
        if (m.table[at] == nullptr) {
            m.table[at] = i;
            ++found;
        }
    }
    m.noted.clear();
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

// The removal pass over the walks' array of list, holding it, by the instances' own marks.
void RemoveMarkedInOrder(RoomInstanceList& list, void (*remove)(RoomInstanceList& list, CInstance* instance)) {
    CachedOrder& c = TheCachedOrder();
    std::vector<CInstance*>& order = c.order;
    const size_t n = order.size();
    size_t kept = 0, k = 0;
    constexpr size_t kAhead = 32;
    for (; k < n; ++k) {
        CInstance* i = order[k];
        if (k + kAhead < n) __builtin_prefetch(&order[k + kAhead]->x);
        if (!i->marked) {
            order[kept++] = i;
            continue;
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

// Asks for the lines of an instance's record that its removal reads.
inline void PrefetchRecord(const CInstance* i) {
    const char* at = reinterpret_cast<const char*>(i);
    for (size_t line = 0; line < sizeof(CInstance); line += 64) __builtin_prefetch(at + line);
}

// Asks for what its removal reads through its record: its neighbours in the room's list, its
// object list nodes, and its variables.
inline void PrefetchLinks(const CInstance* i) {
    if (i->next != nullptr) __builtin_prefetch(&i->next->next);
    if (i->prev != nullptr) __builtin_prefetch(&i->prev->next);
    if (i->objectNodes != nullptr) __builtin_prefetch(i->objectNodes);
    if (i->m_slots != nullptr) __builtin_prefetch(i->m_slots);
}

// Asks for the neighbours of its object list nodes.
inline void PrefetchNodeLinks(const CInstance* i) {
    for (const ObjectInstanceNode* node = i->objectNodes; node != nullptr; node = node->sibling) {
        if (node->next != nullptr) __builtin_prefetch(node->next);
        if (node->prev != nullptr) __builtin_prefetch(node->prev);
        if (node->sibling != nullptr) __builtin_prefetch(node->sibling);
    }
}

// The removal pass over the walks' array of list, holding it, by the table: the places of the
// instances to remove are found first, reading only addresses, so that what each removal reads
// (its record, its neighbours in the lists, one after another) is asked for a few removals
// ahead: spread over a large list, each removal would otherwise wait for memory at every step.
// The number removed, or SIZE_MAX once a removal changed the list beyond its own instance (the
// rest then followed the links).
size_t RemoveTabledInOrder(RoomInstanceList& list, void (*remove)(RoomInstanceList& list, CInstance* instance)) {
    CachedOrder& c = TheCachedOrder();
    MarkedNotes& m = TheMarkedNotes();
    std::vector<CInstance*>& order = c.order;
    const size_t n = order.size();
    std::vector<size_t>& hits = m.hits;
    hits.clear();
    for (size_t k = 0; k < n; ++k)
        if (InTable(m, order[k])) hits.push_back(k);
    const size_t count = hits.size();
    constexpr size_t kRecordAhead = 12, kLinksAhead = 6, kNodeLinksAhead = 3;
    size_t kept = 0, from = 0;
    for (size_t h = 0; h < count; ++h) {
        // Each instance ahead is still listed: every removal so far took only its own.
        if (h + kRecordAhead < count) PrefetchRecord(order[hits[h + kRecordAhead]]);
        if (h + kLinksAhead < count) PrefetchLinks(order[hits[h + kLinksAhead]]);
        if (h + kNodeLinksAhead < count) PrefetchNodeLinks(order[hits[h + kNodeLinksAhead]]);
        const size_t k = hits[h];
        for (; from < k; ++from) order[kept++] = order[from];
        from = k + 1;
        const uint64_t before = g_InstanceListSerial;
        remove(list, order[k]);
        if (g_InstanceListSerial == before + 1) continue;
        // Until then the array's next entry was that instance's next link: the links lead on from
        // there, and the array is read again when next asked for.
        CInstance* next = k + 1 < n ? order[k + 1] : nullptr;
        c.list = nullptr;
        c.order.clear();
        RemoveMarkedByLinks(list, next, remove);
        return SIZE_MAX;
    }
    for (; from < n; ++from) order[kept++] = order[from];
    order.resize(kept);
    c.serial = g_InstanceListSerial;
    return count;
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
        // Only the array of addresses is walked, and only when something is marked. The notes
        // of other lists went into the table too: when the pass leaves some of the table (or
        // leaves the array), they are lost, and the next pass reads every instance's mark.
        const size_t found = TableOfMarked(m);
        if (found != 0 && RemoveTabledInOrder(list, remove) != found) {
            m.trusted = false;
            m.noted.clear();
        }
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
    RemoveMarkedInOrder(list, remove);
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

CInstance* InstanceList_RunFirst(const RoomInstanceList& list, CInstance* last) {
    using instance_list_detail::SameSortedDepth;
    const float d = last->sortedDepth;
    CInstance* p = last->prev;
    // A run of one (instances at depths of their own): nothing to look up.
    if (p == nullptr || !SameSortedDepth(p->sortedDepth, d)) return last;
    if (list.depthRunsValid && d == d) {
        auto at = std::lower_bound(list.depthRuns.begin(), list.depthRuns.end(), d,
                                   [](const RoomDepthRun& r, float v) { return r.depth < v; });
        // The run's first as the runs know it, taken when it is one: in this list, at this
        // depth, after an instance of another depth.
        if (at != list.depthRuns.end() && at->depth == d) {
            CInstance* f = at->first;
            if (f != nullptr && f->listing.roomList == &list && f->sortedDepth == d &&
                (f->prev == nullptr || f->prev->sortedDepth != d))
                return f;
        }
    }
    while (p->prev != nullptr && SameSortedDepth(p->prev->sortedDepth, d)) p = p->prev;
    return p;
}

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
    // The notes may grow with the list they answer for (a quarter of it, see
    // InstanceList_RemoveMarked): a step that makes many instances and a later one that destroys
    // some of them keep to the notes.
    if (MarkedNotes& m = TheMarkedNotes(); &list == m.list)
        m.most = std::max(m.most, static_cast<size_t>(list.count / 4) + 16);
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
