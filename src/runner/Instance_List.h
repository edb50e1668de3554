// The instance containers: the game-wide instance id table (512 buckets of chained nodes, key
// the instance id, which keep the order of a walk of the table, with an index from id to node
// for lookups) and the room's depth-ordered active list and arrival-ordered deactivated list,
// both chained through the instances' own next and prev links.
#pragma once

#include <cstdint>

class CInstance;
struct RoomInstanceList;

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
