// The ds_* built-ins and the C-level entry points through which other subsystems build and
// read data structures (asynchronous results arrive in scripts as ds_maps).
#pragma once

#include "data/DS_Table.h"
#include "vm/Code_Function.h"

#include <cstdint>

struct GCMarker;
// Marks every value that a data structure holds (keys, values and priorities): for the object
// collector, whose roots they are.
void DS_MarkValues(GCMarker& marker);

// Registers the 128 data-structure built-ins in their fixed order (the order fixes their ids).
void InitDSFunctions();

// ds_map_secure_save and ds_map_secure_load keep a map's JSON form, which lives on a floor above:
// their bodies come through this hook (a null entry reports that secure map files are not
// available).
struct DsSecureMapHooks {
    BuiltinRoutine save;
    BuiltinRoutine load;
};
extern DsSecureMapHooks g_DsSecureMapHooks;

// Binds ds_grid_set / ds_grid_get to the bodies that report out-of-range cells on the user
// console (true) or to the quiet release-mode bodies (false). Both check the id and the cell.
void SetGridAccessChecking(bool checked);

// Built-in bodies that other subsystems also call directly with argument arrays they build.
void F_DsMapCreate(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DsMapDestroy(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DsMapClear(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DsMapAdd(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DsMapAddList(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DsQueueEnqueue(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DsMapFindValue(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DsListSize(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DsListFindValue(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

// Items arrays of the tables, for the debugger's views and the motion-grid conversion.
CDS_Stack** DsStack_GetTable(int32_t* count);
CDS_Queue** DsQueue_GetTable(int32_t* count);
CDS_Priority** DsPriority_GetTable(int32_t* count);
CDS_Grid** DsGrid_GetTable(int32_t* count);

// A new map (4096 buckets) filled with n triples (const char* key, double real, const char*
// text or null): a string value when text is given, else the real; the first of two equal keys
// wins. Answers the new map's id.
int32_t CreateDsMap(int32_t n, ...);

// The map id is one the caller made and still owns (a map that no longer exists adds nothing).
bool DsMap_AddRealNoCheck(int32_t mapId, const char* key, double value);
bool DsMap_AddStringNoCheck(int32_t mapId, const char* key, const char* value);

int32_t DsMap_Create();
// The map object for 0 <= id < count (the slot may be null), else null.
CDS_Map* DsMap_Get(int32_t id);
void DsMap_Destroy(int32_t id);
void DsMap_Clear(int32_t id);
void DsMap_AddInt(int32_t id, const char* key, int32_t value);
void DsMap_AddReal(int32_t id, const char* key, double value);
void DsMap_AddInt64(int32_t id, const char* key, int64_t value);
void DsMap_AddString(int32_t id, const char* key, const char* value);
void DsMap_AddList(int32_t id, const char* key, int32_t listId);

int32_t DsList_Create();
void DsList_Clear(int32_t id);
void DsList_AddInt64(int32_t id, int64_t value);
// Appends the map id to the list and marks it as a map the list owns.
void DsList_AddMap(int32_t listId, int32_t mapId);

int32_t DsQueue_Create();
// n pairs (double real, const char* text or null).
void DsQueue_EnqueueValues(int32_t id, int32_t n, ...);
// n pairs (double real, void* pointer or null).
void DsQueue_EnqueuePointers(int32_t id, int32_t n, ...);
void DsQueue_Dequeue(int32_t id, RValue* result);
int32_t DsQueue_Size(int32_t id);
void DsQueue_Clear(int32_t id);
