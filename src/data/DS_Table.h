// Per-kind tables of data structures. Scripts hold a structure by its integer id, the index of
// its slot; a null slot is a free id and the lowest free id is always handed out first.
#pragma once

#include "data/DS_Value.h"
#include "data/Table_FreeIds.h"
#include "foundation/MemoryManager.h"

#include <cstdint>

class CDS_Map;
class CDS_Stack;
class CDS_Queue;
class CDS_List;
class CDS_Priority;
class CDS_Grid;

template <class T>
struct DsTable {
    int32_t capacity = 0;  // slots the table counts as allocated: grows 16 at a time
    T** items = nullptr;
    int32_t count = 0;  // highest id handed out plus one; never decreases
    // Slots really allocated (at least capacity): grown by half again each time, so that a long
    // run of creations copies the array a logarithmic number of times.
    int32_t allocated = 0;
    // Every null slot below count is among these.
    CFreeIds freeIds;

    // The id a new structure is to be stored under: the lowest null slot, else a new slot at
    // the end. The id stays free until Store fills it, so asking twice gives the same id.
    int32_t NewIndex() {
        int32_t id = freeIds.Lowest([this](int32_t i) { return items[i] != nullptr; });
        if (id >= 0) return id;
        if (count >= capacity) Grow(count + 16);
        freeIds.Push(count);
        return count++;
    }
    // A negative id compares as a large unsigned one: one test for both ends.
    bool InRange(int32_t id) const { return static_cast<uint32_t>(id) < static_cast<uint32_t>(count); }
    // The structure named by id, or null when the id names nothing.
    T* Get(int32_t id) const { return InRange(id) ? items[id] : nullptr; }
    // The same for an id as the 64-bit conversion of a real gives it, without narrowing it
    // first: one outside the int32 range names nothing.
    T* GetWide(int64_t id) const {
        return static_cast<uint64_t>(id) < static_cast<uint64_t>(static_cast<uint32_t>(count)) ? items[id] : nullptr;
    }
    bool Exists(int32_t id) const { return Get(id) != nullptr; }
    void Store(int32_t id, T* p) { items[id] = p; }
    // Frees the slot of id; the caller deletes the object.
    void Release(int32_t id) {
        if (!InRange(id) || items[id] == nullptr) return;
        items[id] = nullptr;
        freeIds.Push(id);
    }
    // Empties every slot without deleting anything (the caller has deleted the objects).
    void ReleaseAll() {
        for (int32_t i = 0; i < count; ++i) items[i] = nullptr;
        freeIds.Reset(count);
    }

private:
    void Grow(int32_t slots) {
        if (slots > allocated) {
            int64_t grown = static_cast<int64_t>(allocated) + allocated / 2;
            if (grown < slots) grown = slots;
            items = static_cast<T**>(MEM_REALLOC(items, static_cast<uint64_t>(grown) * sizeof(T*)));
            for (int64_t i = allocated; i < grown; ++i) items[i] = nullptr;
            allocated = static_cast<int32_t>(grown);
        }
        capacity = slots;
    }
};

extern DsTable<CDS_Map> g_DsMaps;
extern DsTable<CDS_Stack> g_DsStacks;
extern DsTable<CDS_Queue> g_DsQueues;
extern DsTable<CDS_List> g_DsLists;
extern DsTable<CDS_Priority> g_DsPriorities;
extern DsTable<CDS_Grid> g_DsGrids;

int32_t DsMap_NewIndex();
int32_t DsList_NewIndex();

// Destroys every structure of every kind and empties the tables' slots (ids start again at the
// lowest free slot). Used at game end and by tests.
void Ds_DestroyAll();


// Clears a list or map: each marked value's ds_list or ds_map is destroyed, its own marked
// values first, depth first in element order (list elements by index, map values in iteration
// order); then the values are released. A mark naming nothing, or a structure that is itself
// being cleared (a cycle of marks), destroys nothing. Any depth of nesting is safe.
void Ds_ClearNested(CDS_List* list);
void Ds_ClearNested(CDS_Map* map);
