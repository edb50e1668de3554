// The instance containers: the game-wide instance id table (512 buckets of chained nodes, key
// the instance id, which keep the order of a walk of the table, with an index from id to node
// for lookups) and the room's depth-ordered active list and arrival-ordered deactivated list,
// both chained through the instances' own next and prev links.
#pragma once

#include <cstddef>
#include <cstdint>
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
// Makes room for that many more instances in the id table (a room start about to make them).
void Instance_HashReserve(int32_t more);
// Calls fn for every instance of the id table, bucket by bucket.
void Instance_ForEach(void (*fn)(CInstance* instance, void* user), void* user);
// Game end: deletes every instance of the id table and empties it.
void Instance_DeleteAll();
// Empties the id table without deleting the instances.
void Instance_HashClear();

// Inserts into an active list after every instance whose sorted depth is not greater than the
// instance's depth; the instance's sorted depth becomes its depth.
void InstanceList_InsertByDepth(RoomInstanceList& list, CInstance* instance);
// Appends at the tail (the deactivated list).
void InstanceList_Append(RoomInstanceList& list, CInstance* instance);
// Unlinks from the list; the instance's links are cleared.
bool InstanceList_Remove(RoomInstanceList& list, CInstance* instance);

// Counts every change of an instance list (an insert, an append, a removal).
extern uint64_t g_InstanceListSerial;

// The instances of a list in order, as one array of pointers: kept from one walk to the next
// while no list changes, else read again from the list's links.
const std::vector<CInstance*>& InstanceList_Order(const RoomInstanceList& list);
// Counts every time the array of InstanceList_Order is read again (a walk nested in a walk may
// take it over).
extern uint64_t g_InstanceOrderReads;

// Calls fn for each instance of the list in order, as a walk of the links would: one that reads
// each instance's next link before fn runs or, with kNextAfter, once fn is done. The walk goes
// through the array of InstanceList_Order, asking for the instances ahead while fn works on this
// one (a list of many instances does not fit in the cache, and following the links waits for
// each instance in turn); once fn has changed a list, the rest of the walk follows the links.
template <bool kNextAfter = false, typename Fn>
void InstanceList_Walk(const RoomInstanceList& list, Fn fn) {
    if (list.head == nullptr) return;
    const std::vector<CInstance*>& order = InstanceList_Order(list);
    const uint64_t listSerial = g_InstanceListSerial, reads = g_InstanceOrderReads;
    const size_t n = order.size();
    constexpr size_t kAhead = 8;
    for (size_t k = 0; k < n; ++k) {
        if (k + kAhead < n) {
            const char* ahead = reinterpret_cast<const char*>(order[k + kAhead]);
            for (size_t line = 64; line <= 320; line += 64) __builtin_prefetch(ahead + line);
        }
        CInstance* inst = order[k];
        // No list has changed since the array was read: the instance's next link is the
        // array's next entry (taken now, as fn may have the array read again).
        CInstance* next = k + 1 < n ? order[k + 1] : nullptr;
        fn(inst);
        if (g_InstanceListSerial != listSerial || g_InstanceOrderReads != reads) {
            if (kNextAfter) next = inst->next;
            while (next != nullptr) {
                inst = next;
                if (!kNextAfter) next = inst->next;
                fn(inst);
                if (kNextAfter) next = inst->next;
            }
            return;
        }
    }
}
