// Per-kind tables of data structures. Scripts hold a structure by its integer id, the index of
// its slot; a null slot is a free id and the lowest free id is always handed out first.
#pragma once

#include "data/DS_Value.h"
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
    int32_t capacity = 0;
    T** items = nullptr;
    int32_t count = 0;  // highest id handed out plus one; never decreases

    // The id a new structure is to be stored under: the first null slot, else a new slot at
    // the end (the array grows 16 slots at a time).
    int32_t NewIndex() {
        for (int32_t i = 0; i < count; ++i)
            if (items[i] == nullptr) return i;
        if (count >= capacity) {
            int32_t grown = count + 16;
            items = static_cast<T**>(MEM_REALLOC(items, static_cast<uint32_t>(grown) * sizeof(T*)));
            for (int32_t i = capacity; i < grown; ++i) items[i] = nullptr;
            capacity = grown;
        }
        return count++;
    }
    bool InRange(int32_t id) const { return id >= 0 && id < count; }
    // The structure named by id, or null when the id names nothing.
    T* Get(int32_t id) const { return InRange(id) ? items[id] : nullptr; }
    bool Exists(int32_t id) const { return Get(id) != nullptr; }
    void Store(int32_t id, T* p) { items[id] = p; }
    // Frees the slot of id; the caller deletes the object.
    void Release(int32_t id) {
        if (InRange(id)) items[id] = nullptr;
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
