// C-level entry points through which other subsystems make and fill data structures: the
// asynchronous results (HTTP, dialogs, audio groups, gamepads, purchases) reach scripts as maps
// built here. Entry points that go through a built-in call its body, so its checks and error
// texts apply.
#include "data/DS_Functions.h"

#include "data/DS_Grid.h"
#include "data/DS_List.h"
#include "data/DS_Map.h"
#include "data/DS_Priority.h"
#include "data/DS_Stack.h"
#include "vm/Code_Error.h"
#include "vm/VM_Context.h"

#include <cmath>
#include <cstdarg>

namespace {

// The caller has to release the result, directly or through a helper such as MapAddVia.
RValue StringValue(const char* text) {
    RValue v = RValue_MakeUndefined();
    RValue_InitString(&v, text);
    v.flags = 0;
    return v;
}

// Calls a built-in body with a result that starts as the real 0; answers the result's number.
double CallBody(BuiltinRoutine fn, int32_t argc, RValue* args) {
    RValue result = RValue_MakeReal(0.0);
    fn(&result, nullptr, nullptr, argc, args);
    // Only a real result is read and any other kind counts as 0; the number is copied out before
    // the result is released.
    double d = (result.kind & VALUE_KIND_MASK) == VALUE_REAL ? result.val : 0.0;
    RValue_Release(&result);
    return d;
}

void ReleaseAll(RValue* values, int32_t n) {
    for (int32_t i = 0; i < n; ++i) RValue_Release(&values[i]);
}

// Releases value together with the id and key arguments, so callers pass a fresh value and must
// not release it again. DsMap_AddString relies on this for its temporary string.
void MapAddVia(int32_t id, const char* key, const RValue& value) {
    RValue args[3] = {RValue_MakeReal(id), StringValue(key), value};
    CallBody(F_DsMapAdd, 3, args);
    ReleaseAll(args, 3);
}

void IdError() { Code_Error("Data structure with index does not exist.", false); }

}  // namespace

// Hands out the table's own array. The count is the number of slots to walk, and a slot may be
// null where no structure has that id.
CDS_Stack** DsStack_GetTable(int32_t* count) {
    *count = g_DsStacks.count;
    return g_DsStacks.items;
}
CDS_Queue** DsQueue_GetTable(int32_t* count) {
    *count = g_DsQueues.count;
    return g_DsQueues.items;
}
CDS_Priority** DsPriority_GetTable(int32_t* count) {
    *count = g_DsPriorities.count;
    return g_DsPriorities.items;
}
CDS_Grid** DsGrid_GetTable(int32_t* count) {
    *count = g_DsGrids.count;
    return g_DsGrids.items;
}

// Takes n triples of key, double and text, where a null text selects the number. Variadic
// arguments are not converted, so a number must be written as a double: CreateDsMap(2, "id", 5.0,
// nullptr, "status", 0.0, "ok") is right, while a plain 5 would be misread.
int32_t CreateDsMap(int32_t n, ...) {
    CDS_Map* map = new CDS_Map();
    va_list ap;
    va_start(ap, n);
    for (int32_t i = 0; i < n; ++i) {
        const char* key = va_arg(ap, const char*);
        double real = va_arg(ap, double);
        const char* text = va_arg(ap, const char*);
        map->AddEntry(key, real, text);
    }
    va_end(ap);
    int32_t id = DsMap_NewIndex();
    g_DsMaps.Store(id, map);
    return id;
}

// Works on the map directly instead of through the built-in, so an unknown map gives false and
// raises no error.
bool DsMap_AddRealNoCheck(int32_t mapId, const char* key, double value) {
    CDS_Map* m = g_DsMaps.Get(mapId);
    return m != nullptr && m->AddEntry(key, value, nullptr);
}

bool DsMap_AddStringNoCheck(int32_t mapId, const char* key, const char* value) {
    CDS_Map* m = g_DsMaps.Get(mapId);
    // Null becomes an empty text here, since a null text would make AddEntry store the number 0.0
    // instead.
    return m != nullptr && m->AddEntry(key, 0.0, value != nullptr ? value : "");
}

int32_t DsMap_Create() {
    int32_t id = DsMap_NewIndex();
    g_DsMaps.Store(id, new CDS_Map());
    return id;
}

CDS_Map* DsMap_Get(int32_t id) { return g_DsMaps.Get(id); }

void DsMap_Destroy(int32_t id) {
    RValue args[1] = {RValue_MakeReal(id)};
    CallBody(F_DsMapDestroy, 1, args);
}

void DsMap_Clear(int32_t id) {
    if (CDS_Map* m = g_DsMaps.Get(id)) m->Clear();
    else IdError();
}

// The integer is stored as a real, which holds every 32-bit value exactly.
void DsMap_AddInt(int32_t id, const char* key, int32_t value) { MapAddVia(id, key, RValue_MakeReal(value)); }
void DsMap_AddReal(int32_t id, const char* key, double value) { MapAddVia(id, key, RValue_MakeReal(value)); }

// Keeps the value as a 64-bit integer, because a real is exact only up to 2^53: 9007199254740993
// would come back as 9007199254740992.
void DsMap_AddInt64(int32_t id, const char* key, int64_t value) {
    RValue v = RValue_MakeUndefined();
    RValue_SetInt64(&v, value);
    MapAddVia(id, key, v);
}

void DsMap_AddString(int32_t id, const char* key, const char* value) { MapAddVia(id, key, StringValue(value)); }

void DsMap_AddList(int32_t id, const char* key, int32_t listId) {
    RValue args[3] = {RValue_MakeReal(id), StringValue(key), RValue_MakeReal(listId)};
    // Through ds_map_add_list, which checks the list and marks the value.
    CallBody(F_DsMapAddList, 3, args);
    ReleaseAll(args, 3);
}

int32_t DsList_Create() {
    int32_t id = DsList_NewIndex();
    g_DsLists.Store(id, new CDS_List());
    return id;
}

void DsList_Clear(int32_t id) {
    if (CDS_List* l = g_DsLists.Get(id)) l->Clear();
    else IdError();
}

void DsList_AddInt64(int32_t id, int64_t value) {
    CDS_List* l = g_DsLists.Get(id);
    if (l == nullptr) {
        IdError();
        return;
    }
    RValue v = RValue_MakeUndefined();
    RValue_SetInt64(&v, value);
    l->Add(v);
}

// The list must exist, but the map id is stored without a check.
void DsList_AddMap(int32_t listId, int32_t mapId) {
    CDS_List* l = g_DsLists.Get(listId);
    if (l == nullptr) {
        IdError();
        return;
    }
    l->Add(RValue_MakeReal(mapId));
    // The entry is a plain real, so this extra bit in its kind is what tells a map id from an
    // ordinary number. It goes on the stored element, which is the last one after Add: the fourth
    // entry is marked at index 3.
    if (RValue* v = l->At(l->Size() - 1)) v->kind |= VALUE_MARK_DS_MAP;
}

int32_t DsQueue_Create() {
    int32_t id = g_DsQueues.NewIndex();
    g_DsQueues.Store(id, new CDS_Queue());
    return id;
}

namespace {

// Unlike MapAddVia this leaves v unreleased, so a caller that passes a string releases it
// afterwards.
void EnqueueOne(int32_t id, const RValue& v) {
    RValue args[2] = {RValue_MakeReal(id), v};
    CallBody(F_DsQueueEnqueue, 2, args);
}

}  // namespace

// Takes n pairs of double and text, a non-null text winning over the number. A negative id or an n
// below 1 does nothing and raises no error.
void DsQueue_EnqueueValues(int32_t id, int32_t n, ...) {
    if (id < 0 || n < 1) return;
    va_list ap;
    va_start(ap, n);
    for (int32_t i = 0; i < n; ++i) {
        // Both halves of the pair are read on every pass, even though one goes unused, or the next
        // pass would start at the wrong argument.
        double real = va_arg(ap, double);
        const char* text = va_arg(ap, const char*);
        RValue v = text != nullptr ? StringValue(text) : RValue_MakeReal(real);
        EnqueueOne(id, v);
        RValue_Release(&v);
    }
    va_end(ap);
}

void DsQueue_EnqueuePointers(int32_t id, int32_t n, ...) {
    if (id < 0 || n < 1) return;
    va_list ap;
    va_start(ap, n);
    for (int32_t i = 0; i < n; ++i) {
        double real = va_arg(ap, double);
        void* ptr = va_arg(ap, void*);
        RValue v = RValue_MakeReal(real);
        if (ptr != nullptr) {
            // Clears all 8 payload bytes first, as a pointer may be only 4 bytes wide and would
            // leave part of the real behind.
            v.v64 = 0;
            v.ptr = ptr;
            v.flags = 0;
            v.kind = VALUE_PTR;
        }
        EnqueueOne(id, v);
    }
    va_end(ap);
}

// An empty queue releases whatever result held. A negative id returns silently and an unknown one
// raises the error, and both leave result as it was.
void DsQueue_Dequeue(int32_t id, RValue* result) {
    if (id < 0) return;
    if (CDS_Queue* q = g_DsQueues.Get(id)) {
        RValue* v = q->Dequeue();
        if (v != nullptr) RValue_Assign(result, v);
        else RValue_Release(result);
    } else {
        IdError();
    }
}

// A negative id counts as an empty queue without an error; an unknown id from 0 up raises the
// error and also answers 0.
int32_t DsQueue_Size(int32_t id) {
    if (id < 0) return 0;
    if (CDS_Queue* q = g_DsQueues.Get(id)) return q->Size();
    IdError();
    return 0;
}

void DsQueue_Clear(int32_t id) {
    if (id < 0) return;
    if (CDS_Queue* q = g_DsQueues.Get(id)) q->Clear();
    else IdError();
}

// Shows the garbage collector the values held by lists, stacks, queues, priority queues, grids and
// maps, so that something referenced only from one of them is still found. Ids without a structure
// are skipped.
void DS_MarkValues(GCMarker& marker) {
    // Marks the half-open range from..to-1, and accepts a null array for a structure that has no
    // storage.
    const auto markAll = [&marker](const RValue* values, int32_t from, int32_t to) {
        if (values == nullptr) return;
        for (int32_t i = from; i < to; ++i) marker.Value(&values[i]);
    };
    for (int32_t id = 0; id < g_DsLists.count; ++id) {
        CDS_List* l = g_DsLists.Get(id);
        if (l == nullptr) continue;
        for (int32_t i = 0; i < l->Size(); ++i) marker.Value(l->At(i));
    }
    for (int32_t id = 0; id < g_DsStacks.count; ++id)
        if (CDS_Stack* s = g_DsStacks.Get(id)) markAll(s->Values(), 0, s->Size());
    // A queue's live values lie between Start and End, not from 0: with Start 3 and End 5, slots 3
    // and 4 are marked.
    for (int32_t id = 0; id < g_DsQueues.count; ++id)
        if (CDS_Queue* q = g_DsQueues.Get(id)) markAll(q->Values(), q->Start(), q->End());
    for (int32_t id = 0; id < g_DsPriorities.count; ++id) {
        if (CDS_Priority* p = g_DsPriorities.Get(id)) {
            markAll(p->Values(), 0, p->Size());
            // Priorities are script values in an array of their own, parallel to the values, so
            // they need marking as well.
            markAll(p->Priorities(), 0, p->Size());
        }
    }
    for (int32_t id = 0; id < g_DsGrids.count; ++id) {
        CDS_Grid* g = g_DsGrids.Get(id);
        // The cells form one flat array, so a grid 4 wide and 3 high is covered by indices 0 to
        // 11.
        if (g != nullptr) markAll(g->Cells(), 0, g->Width() * g->Height());
    }
    for (int32_t id = 0; id < g_DsMaps.count; ++id) {
        CDS_Map* m = g_DsMaps.Get(id);
        if (m == nullptr) continue;
        CDS_Map::Iterator it;
        for (DsMapEntry* e = it.Begin(m); e != nullptr; e = it.Next()) {
            // Keys are script values too and can hold references of their own, so marking the
            // value alone would not be enough.
            marker.Value(&e->key);
            marker.Value(&e->value);
        }
    }
}
