// The instance containers: the game-wide instance id table (a direct table from id to instance,
// Instance_IdTable.cpp, whose walk goes by id modulo 512 and then in the order of adding) and the
// room's depth-ordered active list and arrival-ordered deactivated list, both chained through the
// instances' own next and prev links (Instance_List.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "runner/Instance.h"
#include "runner/Room.h"

// The last instance id handed out; a new instance takes the next one.
extern int32_t g_LastInstanceId;
extern int32_t g_LastTileId;

// The instance with that id, or null (a negative id is never looked up).
CInstance* Instance_Lookup(int32_t id);
// Adds an instance under its id (no check for an existing key).
void Instance_HashInsert(CInstance* instance);
// Removes the first entry of the id; the instance is not touched. False when there is none.
bool Instance_HashRemove(int32_t id);
// Removes the entry of the id that holds exactly this instance.
bool Instance_HashRemoveInstance(CInstance* instance);
int32_t Instance_HashCount();
// Calls fn for every entry of the id table: by id modulo 512, then in the order they were added.
void Instance_ForEach(void (*fn)(CInstance* instance, void* user), void* user);
// Empties the id table at once when every entry it holds names an instance of the two lists;
// false, and nothing changes, when some entry names another instance. Only for a room about to
// delete all of those instances: their counts of entries are left as they were.
bool Instance_HashDropInstancesOf(const RoomInstanceList& a, const RoomInstanceList& b);
// Game end: deletes every instance of the id table and empties it.
void Instance_DeleteAll();
// Empties the id table without deleting the instances.
void Instance_HashClear();

// Inserts into an active list after every instance whose sorted depth is not greater than the
// instance's depth; the instance's sorted depth becomes its depth.
void InstanceList_InsertByDepth(RoomInstanceList& list, CInstance* instance);
// Appends at the tail (the deactivated list).
void InstanceList_Append(RoomInstanceList& list, CInstance* instance);
// Empties the list at once and answers its first instance: the instances keep their links to
// each other (for the caller's walk) but are no longer in the list.
CInstance* InstanceList_DetachAll(RoomInstanceList& list);
// Unlinks from the list; the instance's links are cleared. False (and nothing changes) when
// the instance is not in this list.
bool InstanceList_Remove(RoomInstanceList& list, CInstance* instance);

// Counts every change of an instance list (an insert, an append, a removal).
extern uint64_t g_InstanceListSerial;

// The instances of a list in order, as one array of pointers: kept from one walk to the next
// while no list changes, else read again from the list's links.
const std::vector<CInstance*>& InstanceList_Order(const RoomInstanceList& list);
// The array of the list walked last is forgotten (a game starts or starts again).
void InstanceList_ForgetOrder();

// Calls remove on every instance of the list marked for removal, in the list's order; remove
// takes it out of the list (and may delete it). The pass goes through the array of
// InstanceList_Order, asking for the instances ahead, and leaves the array holding the rest, so
// that the next walk finds it ready instead of following every link again. Within an open walk
// of InstanceList_Walk, or once a removal has changed a list beyond its own instance, it
// follows the links.
void InstanceList_RemoveMarked(RoomInstanceList& list, void (*remove)(RoomInstanceList& list, CInstance* instance));

// The instances marked for removal, kept beside the lists so that a removal pass over a list
// whose walks' array holds it need not read every instance to find them: each marking notes its
// instance (and a marked instance that joins an active list is noted again), an instance whose
// mark is taken off or that is deleted while marked ends the notes' trust until the next pass
// has walked the whole list.
void InstanceList_NoteMarked(CInstance* instance);
// An instance's mark was taken off, or a marked instance is being deleted.
void InstanceList_MarkedGone();

// The walks of InstanceList_Walk under way: a walk started by an event of another walk follows
// the links, so that the outer walk's array stays as it was read.
extern int32_t g_InstanceWalksOpen;

namespace instance_list_detail {
// Counts a walk by the array as open for as long as it lives.
struct WalkOpen {
    WalkOpen() { ++g_InstanceWalksOpen; }
    ~WalkOpen() { --g_InstanceWalksOpen; }
    WalkOpen(const WalkOpen&) = delete;
    WalkOpen& operator=(const WalkOpen&) = delete;
};

// Calls fn on an instance; true unless fn answers false, which it may do to say that it ran
// nothing that could change a list (no event, no built-in).
template <typename Fn>
inline bool Visit(Fn& fn, CInstance* inst) {
    if constexpr (std::is_same_v<decltype(fn(inst)), bool>) {
        return fn(inst);
    } else {
        fn(inst);
        return true;
    }
}

// The walk by the links, from `next` on.
template <bool kNextAfter, typename Fn>
void WalkLinks(CInstance* next, Fn& fn) {
    while (next != nullptr) {
        CInstance* inst = next;
        if (!kNextAfter) next = inst->next;
        Visit(fn, inst);
        if (kNextAfter) next = inst->next;
    }
}
}  // namespace instance_list_detail

// Calls fn for each instance of the list in order, as a walk of the links would: one that reads
// each instance's next link before fn runs or, with kNextAfter, once fn is done. The walk goes
// through the array of InstanceList_Order, asking for the hot line of the instances ahead (the
// fields the passes over every instance read, CInstance) while fn works on this one (a list of
// many instances does not fit in the cache, and following the links waits for each instance in
// turn); once fn has changed a list, the rest of the walk follows the links. fn may answer a
// bool: false says that it ran nothing, so that the lists need no look.
template <bool kNextAfter = false, typename Fn>
void InstanceList_Walk(const RoomInstanceList& list, Fn fn) {
    if (list.head == nullptr) return;
    if (g_InstanceWalksOpen > 0) {
        instance_list_detail::WalkLinks<kNextAfter>(list.head, fn);
        return;
    }
    const instance_list_detail::WalkOpen open;
    const std::vector<CInstance*>& order = InstanceList_Order(list);
    const uint64_t listSerial = g_InstanceListSerial;
    CInstance* const* at = order.data();
    CInstance* const* const end = at + order.size();
    // Visits *at; false when a list changed while fn ran, and the rest of the walk has then
    // followed the links: until then the array's next entry was the instance's next link (the
    // array itself stays as it was, nested walks take the links).
    auto visit = [&](CInstance* const* at) {
        CInstance* inst = *at;
        if (!instance_list_detail::Visit(fn, inst) || g_InstanceListSerial == listSerial) return true;
        instance_list_detail::WalkLinks<kNextAfter>(kNextAfter ? inst->next : (at + 1 != end ? at[1] : nullptr), fn);
        return false;
    };
    // The instances with one kAhead places further on, then the last kAhead without.
    constexpr ptrdiff_t kAhead = 32;
    CInstance* const* const lastAhead = end - at > kAhead ? end - kAhead : at;
    for (; at != lastAhead; ++at) {
        __builtin_prefetch(&at[kAhead]->x);
        if (!visit(at)) return;
    }
    for (; at != end; ++at)
        if (!visit(at)) return;
}

// Drawing goes from the back to the front: from the highest depth to the lowest. The active list
// is in increasing depth, so the drawing walks take its runs of equal sorted depth from the
// tail's run to the head's, and the instances of each run in list order (instances of equal
// depth draw in the order they joined).

namespace instance_list_detail {
// Sorted depths that share a run (a NaN depth only with another NaN).
inline bool SameSortedDepth(float a, float b) { return a == b || (a != a && b != b); }
}  // namespace instance_list_detail

// The first instance of the run of equal sorted depth that ends with last (an instance of list),
// found through the list's runs when they know it, else by walking back from last.
CInstance* InstanceList_RunFirst(const RoomInstanceList& list, CInstance* last);

// A cursor over an active list from the back to the front, reading the links as they stand when
// it moves on: an instance that joins the list while the walk is under way is met when its place
// is still ahead (one of the current run's depth joins after the run's last, one of a lower depth
// before the run's first), and one that joins behind the walk is not.
struct InstanceBackToFront {
    const RoomInstanceList* list = nullptr;
    CInstance* at = nullptr;        // the instance under the cursor; null once the walk is done
    CInstance* runFirst = nullptr;  // the first instance of its run

    void Start(const RoomInstanceList& l) {
        list = &l;
        StartRunEndingAt(l.tail);
    }
    // Moves on to the next instance (at must not be null).
    void Next() {
        CInstance* n = at->next;
        if (n != nullptr && instance_list_detail::SameSortedDepth(n->sortedDepth, runFirst->sortedDepth))
            at = n;
        else
            StartRunEndingAt(runFirst->prev);
    }
    void StartRunEndingAt(CInstance* last) {
        runFirst = last == nullptr ? nullptr : InstanceList_RunFirst(*list, last);
        at = runFirst;
    }
};

namespace instance_list_detail {
// The walk back to front by the links, from the cursor's instance on; each next link is read
// once fn is done.
template <typename Fn>
void WalkBackToFrontLinks(InstanceBackToFront& c, Fn& fn) {
    while (c.at != nullptr) {
        Visit(fn, c.at);
        c.Next();
    }
}
}  // namespace instance_list_detail

// Calls fn for each instance of an active list from the back to the front (see above), taking
// the next instance once fn is done. While no list changes, the walk goes through the array of
// InstanceList_Order by the list's runs, asking for the instances ahead as InstanceList_Walk
// does; once fn has changed a list (or without runs to go by), it follows the links. fn may
// answer a bool: false says that it ran nothing.
template <typename Fn>
void InstanceList_WalkBackToFront(const RoomInstanceList& list, Fn fn) {
    if (list.head == nullptr) return;
    InstanceBackToFront c;
    c.list = &list;
    if (g_InstanceWalksOpen > 0 || !list.depthRunsValid || list.depthRuns.empty()) {
        c.StartRunEndingAt(list.tail);
        instance_list_detail::WalkBackToFrontLinks(c, fn);
        return;
    }
    const instance_list_detail::WalkOpen open;
    const std::vector<CInstance*>& order = InstanceList_Order(list);
    const std::vector<RoomDepthRun>& runs = list.depthRuns;
    const uint64_t listSerial = g_InstanceListSerial;
    // The places of the array in the walk's order: the runs from the last to the first, each
    // from its start. A lead position kAhead places on asks for its instance.
    struct Place {
        size_t k = 0, start = 0, end = 0, run = 0;
        bool done = false;
        // Starts the run before the one that starts at end (false past the first run, or when
        // the runs do not add up to the array).
        bool Back(const std::vector<RoomDepthRun>& runs, size_t at) {
            end = at;
            if (run == 0 || runs[run - 1].count <= 0 || static_cast<size_t>(runs[run - 1].count) > end) return false;
            --run;
            start = end - static_cast<size_t>(runs[run].count);
            k = start;
            return true;
        }
        void Step(const std::vector<RoomDepthRun>& runs) {
            if (++k == end && !Back(runs, start)) done = true;
        }
    };
    Place place, lead;
    place.run = runs.size();
    if (!place.Back(runs, order.size())) {
        c.StartRunEndingAt(list.tail);
        instance_list_detail::WalkBackToFrontLinks(c, fn);
        return;
    }
    lead = place;
    constexpr int kAhead = 32;
    for (int n = 0; n < kAhead && !lead.done; ++n) lead.Step(runs);
    while (!place.done) {
        if (place.k == place.start && order[place.k] != runs[place.run].first) break;  // the runs are off
        if (!lead.done) {
            __builtin_prefetch(&order[lead.k]->x);
            lead.Step(runs);
        }
        CInstance* inst = order[place.k];
        if (instance_list_detail::Visit(fn, inst) && g_InstanceListSerial != listSerial) {
            // A list changed while fn ran: until then the array held the links, and the rest of
            // the walk follows them from here.
            c.at = inst;
            c.runFirst = order[place.start];
            c.Next();
            instance_list_detail::WalkBackToFrontLinks(c, fn);
            return;
        }
        place.Step(runs);
    }
    if (place.done) {
        if (place.start != 0) {
            // The runs covered less than the array: the rest by the links.
            c.StartRunEndingAt(order[place.start - 1]);
            instance_list_detail::WalkBackToFrontLinks(c, fn);
        }
        return;
    }
    // The runs do not match the array from this run on: the rest by the links.
    c.StartRunEndingAt(order[place.end - 1]);
    instance_list_detail::WalkBackToFrontLinks(c, fn);
}
