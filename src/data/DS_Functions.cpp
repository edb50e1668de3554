// The ds_* built-ins: each converts its arguments, turns the id into the structure through its
// kind's table and calls one operation. A refused id raises the non-fatal error
// "Data structure with index does not exist." and changes nothing.
#include "data/DS_Functions.h"

#include "data/DS_Grid.h"
#include "data/DS_List.h"
#include "data/DS_Map.h"
#include "data/DS_Priority.h"
#include "data/DS_Stack.h"
#include "foundation/Console.h"
#include "foundation/MemoryBudget.h"
#include "foundation/MemoryManager.h"
#include "vm/Argument_Convert.h"
#include "vm/Code_Error.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <emmintrin.h>
#include <iterator>

DsSecureMapHooks g_DsSecureMapHooks = {};

namespace {

const char kIdError[] = "Data structure with index does not exist.";

void IdError() { Code_Error(kIdError, false); }

// A call whose structure the memory budget cannot hold: a non-fatal error, the structure as it was.
void BudgetError(const char* name) {
    char message[160];
    std::snprintf(message, sizeof message, "%s: out of memory (the memory budget of %lld bytes is full)", name,
                  static_cast<long long>(MemoryBudget_Limit()));
    Code_Error(message, false);
}

// True, with the budget's error, when key is new to m and the memory budget has no room for
// what adding it with value would allocate: the map is left as it was.
bool MapRefusesKey(const CDS_Map* m, const RValue& key, const RValue& value, const char* name) {
    if (m->RoomFor(key, value) || m->Exists(key)) return false;
    BudgetError(name);
    return true;
}

template <class T>
T* Lookup(DsTable<T>& table, int32_t id) {
    T* p = table.Get(id);
    if (p == nullptr) IdError();
    return p;
}

// Ids that the few rounding built-ins take: a real rounded to the nearest integer, halves to
// even; any other kind through the usual converter.
int32_t RoundedIdOf(const RValue* args, int32_t i);
inline int32_t RoundedId(const RValue* args, int32_t i) {
    // A whole number (the usual id) is its own rounding: truncated and converted back it keeps
    // every bit (-0, NaN and reals out of range take the general path).
    const RValue& v = args[i];
    if (v.kind == VALUE_REAL) {
        const int32_t whole = _mm_cvttsd_si32(_mm_set_sd(v.val));
        const double back = whole;
        if (std::memcmp(&back, &v.val, sizeof back) == 0) return whole;
    }
    return RoundedIdOf(args, i);
}
int32_t RoundedIdOf(const RValue* args, int32_t i) {
    const RValue& v = args[i];
    uint32_t k = v.kind & VALUE_KIND_MASK;
    if (k != VALUE_REAL && k != VALUE_BOOL) return Argument_GetInt32(args, i);
    double d = v.val;
    if (!(d > -2147483649.0 && d < 2147483648.0)) return INT32_MIN;
    // A whole number (the usual id) is its own rounding.
    const int32_t whole = static_cast<int32_t>(d);
    if (static_cast<double>(whole) == d) return whole;
    int64_t t = static_cast<int64_t>(d);
    double f = d - static_cast<double>(t);
    if (f > 0.5 || (f == 0.5 && (t & 1) != 0)) ++t;
    else if (f < -0.5 || (f == -0.5 && (t & 1) != 0)) --t;
    return VM_TruncInt32(static_cast<double>(t), INT32_MIN);
}

// A plain real truncates in one instruction, which answers INT32_MIN for NaN and reals out of
// range: those, INT32_MIN itself and every other kind take the general converter.
inline int32_t Int(const RValue* args, int32_t i) {
    const RValue& v = args[i];
    if (v.kind == VALUE_REAL) {
        const int32_t t = _mm_cvttsd_si32(_mm_set_sd(v.val));
        if (t != INT32_MIN) return t;
    }
    return Argument_GetInt32(args, i);
}
inline double Real(const RValue* args, int32_t i) { return Argument_GetReal(args, i); }

void SetReal(RValue* result, double d) { RValue_SetReal(result, d); }

// A copy of a value with the nested-structure marks cleared: marks never reach a script.
void SetUnmarked(RValue* result, const RValue& value) {
    Ds_Assign(*result, value);
    result->kind &= 0x00FFFFFFu;
}

void SetUnmarkedOrUndefined(RValue* result, const RValue* value) {
    if (value != nullptr) SetUnmarked(result, *value);
    else RValue_Release(result);
}

void SetCopyOrUndefined(RValue* result, const RValue* value) {
    if (value != nullptr) Ds_Assign(*result, *value);
    else RValue_Release(result);
}

// The text of a write built-in into the result.
void SetText(RValue* result, char* text) {
    RValue_SetString(result, text != nullptr ? text : "");
    MEM_FREE(text);
}

// (id, text[, legacy]) of the read built-ins.
bool ReadLegacyFlag(int32_t argc, const RValue* args) { return argc == 3 && Argument_GetInt32(args, 2) > 0; }

template <class T>
void CreateIn(DsTable<T>& table, RValue* result, T* object) {
    int32_t id = table.NewIndex();
    table.Store(id, object);
    SetReal(result, id);
}

// Destroy built-ins of stacks, queues and priority queues: the error also for a free slot.
template <class T>
void DestroyChecked(DsTable<T>& table, int32_t id) {
    T* p = Lookup(table, id);
    if (p == nullptr) return;
    table.Release(id);
    delete p;
}

// List and map destroy: the error only outside the table; a free slot is passed over.
template <class T>
void DestroyLenient(DsTable<T>& table, int32_t id) {
    if (!table.InRange(id)) {
        IdError();
        return;
    }
    T* p = table.items[id];
    if (p == nullptr) return;
    table.Release(id);
    delete p;
}

// A call always passes at least the registered count (checked before the calling code first
// runs): only the built-ins with a variable count, or an optional argument, read argc.
#define DS_BUILTIN(name) void name(RValue* result, CInstance*, CInstance*, [[maybe_unused]] int32_t argc, RValue* args)
#define UNUSED_RESULT (void)result
#define UNUSED_ARGS (void)args

// ---------------------------------------------------------------------------------------------
// General.

DS_BUILTIN(F_DsSetPrecision) {
    UNUSED_RESULT;
    Ds_SetPrecision(Real(args, 0));
}

DS_BUILTIN(F_DsExists) {
    int32_t id = Int(args, 0);
    int32_t kind = Int(args, 1);
    bool exists = false;
    switch (kind) {
        case 1: exists = g_DsMaps.Exists(id); break;
        case 2: exists = g_DsLists.Exists(id); break;
        case 3: exists = g_DsStacks.Exists(id); break;
        case 4: exists = g_DsQueues.Exists(id); break;
        case 5: exists = g_DsGrids.Exists(id); break;
        case 6: exists = g_DsPriorities.Exists(id); break;
        default: break;
    }
    SetReal(result, exists ? 1.0 : 0.0);
}

// ---------------------------------------------------------------------------------------------
// Stacks.

DS_BUILTIN(F_DsStackCreate) {
    UNUSED_ARGS;
    CreateIn(g_DsStacks, result, new CDS_Stack());
}

DS_BUILTIN(F_DsStackDestroy) {
    UNUSED_RESULT;
    DestroyChecked(g_DsStacks, Int(args, 0));
}

DS_BUILTIN(F_DsStackClear) {
    UNUSED_RESULT;
    if (CDS_Stack* s = Lookup(g_DsStacks, Int(args, 0))) s->Clear();
}

DS_BUILTIN(F_DsStackCopy) {
    UNUSED_RESULT;
    CDS_Stack* d = g_DsStacks.Get(Int(args, 0));
    CDS_Stack* s = g_DsStacks.Get(Int(args, 1));
    if (d == nullptr || s == nullptr) IdError();
    else d->Assign(s);
}

DS_BUILTIN(F_DsStackSize) {
    if (CDS_Stack* s = Lookup(g_DsStacks, Int(args, 0))) SetReal(result, s->Size());
}

DS_BUILTIN(F_DsStackEmpty) {
    if (CDS_Stack* s = Lookup(g_DsStacks, Int(args, 0))) SetReal(result, s->Empty() ? 1.0 : 0.0);
}

DS_BUILTIN(F_DsStackPush) {
    UNUSED_RESULT;
    if (argc < 2) {
        IdError();
        return;
    }
    if (CDS_Stack* s = Lookup(g_DsStacks, Int(args, 0)))
        for (int32_t i = 1; i < argc; ++i) {
            const int32_t before = s->Size();
            s->Push(args[i]);
            if (s->Size() == before) {
                BudgetError("ds_stack_push");
                return;
            }
        }
}

DS_BUILTIN(F_DsStackPop) {
    if (CDS_Stack* s = Lookup(g_DsStacks, Int(args, 0))) SetCopyOrUndefined(result, s->Pop());
}

DS_BUILTIN(F_DsStackTop) {
    if (CDS_Stack* s = Lookup(g_DsStacks, Int(args, 0))) SetCopyOrUndefined(result, s->Top());
}

DS_BUILTIN(F_DsStackWrite) {
    if (CDS_Stack* s = Lookup(g_DsStacks, Int(args, 0))) {
        char* text = nullptr;
        s->WriteText(&text);
        SetText(result, text);
    }
}

DS_BUILTIN(F_DsStackRead) {
    UNUSED_RESULT;
    int32_t id = Int(args, 0);
    const char* text = Argument_GetString(args, 1);
    bool legacy = ReadLegacyFlag(argc, args);
    CDS_Stack* s = Lookup(g_DsStacks, id);
    if (s != nullptr && text != nullptr && !s->ReadText(text, legacy) && Ds_ReadRefused()) BudgetError("ds_stack_read");
}

// ---------------------------------------------------------------------------------------------
// Queues.

DS_BUILTIN(F_DsQueueCreate) {
    UNUSED_ARGS;
    CreateIn(g_DsQueues, result, new CDS_Queue());
}

DS_BUILTIN(F_DsQueueDestroy) {
    UNUSED_RESULT;
    DestroyChecked(g_DsQueues, Int(args, 0));
}

DS_BUILTIN(F_DsQueueClear) {
    UNUSED_RESULT;
    if (CDS_Queue* q = Lookup(g_DsQueues, Int(args, 0))) q->Clear();
}

DS_BUILTIN(F_DsQueueCopy) {
    UNUSED_RESULT;
    CDS_Queue* d = g_DsQueues.Get(Int(args, 0));
    CDS_Queue* s = g_DsQueues.Get(RoundedId(args, 1));
    if (d == nullptr || s == nullptr) IdError();
    else d->Assign(s);
}

DS_BUILTIN(F_DsQueueSize) {
    if (CDS_Queue* q = Lookup(g_DsQueues, Int(args, 0))) SetReal(result, q->Size());
}

DS_BUILTIN(F_DsQueueEmpty) {
    if (CDS_Queue* q = Lookup(g_DsQueues, Int(args, 0))) SetReal(result, q->Empty() ? 1.0 : 0.0);
}

}  // namespace

DS_BUILTIN(F_DsQueueEnqueue) {
    UNUSED_RESULT;
    if (argc < 2) return;
    if (CDS_Queue* q = Lookup(g_DsQueues, Int(args, 0)))
        for (int32_t i = 1; i < argc; ++i) {
            const int32_t before = q->Size();
            q->Enqueue(args[i]);
            if (q->Size() == before) {
                BudgetError("ds_queue_enqueue");
                return;
            }
        }
}

namespace {

DS_BUILTIN(F_DsQueueDequeue) {
    if (CDS_Queue* q = Lookup(g_DsQueues, Int(args, 0))) SetCopyOrUndefined(result, q->Dequeue());
}

DS_BUILTIN(F_DsQueueHead) {
    if (CDS_Queue* q = Lookup(g_DsQueues, Int(args, 0))) SetCopyOrUndefined(result, q->Head());
}

DS_BUILTIN(F_DsQueueTail) {
    if (CDS_Queue* q = Lookup(g_DsQueues, Int(args, 0))) SetCopyOrUndefined(result, q->Tail());
}

DS_BUILTIN(F_DsQueueWrite) {
    if (CDS_Queue* q = Lookup(g_DsQueues, Int(args, 0))) {
        char* text = nullptr;
        q->WriteText(&text);
        SetText(result, text);
    }
}

DS_BUILTIN(F_DsQueueRead) {
    UNUSED_RESULT;
    int32_t id = Int(args, 0);
    const char* text = Argument_GetString(args, 1);
    bool legacy = ReadLegacyFlag(argc, args);
    CDS_Queue* q = Lookup(g_DsQueues, id);
    if (q != nullptr && text != nullptr && !q->ReadText(text, legacy) && Ds_ReadRefused()) BudgetError("ds_queue_read");
}

// ---------------------------------------------------------------------------------------------
// Lists.

DS_BUILTIN(F_DsListCreate) {
    UNUSED_ARGS;
    CreateIn(g_DsLists, result, new CDS_List());
}

DS_BUILTIN(F_DsListDestroy) {
    UNUSED_RESULT;
    DestroyLenient(g_DsLists, Int(args, 0));
}

DS_BUILTIN(F_DsListClear) {
    UNUSED_RESULT;
    if (CDS_List* l = Lookup(g_DsLists, Int(args, 0))) l->Clear();
}

DS_BUILTIN(F_DsListCopy) {
    UNUSED_RESULT;
    CDS_List* d = g_DsLists.Get(Int(args, 0));
    CDS_List* s = g_DsLists.Get(Int(args, 1));
    if (d == nullptr || s == nullptr) IdError();
    else if (!d->Assign(s)) BudgetError("ds_list_copy");
}

}  // namespace

DS_BUILTIN(F_DsListSize) {
    if (CDS_List* l = Lookup(g_DsLists, Int(args, 0))) SetReal(result, l->Size());
}

namespace {

DS_BUILTIN(F_DsListEmpty) {
    if (CDS_List* l = Lookup(g_DsLists, Int(args, 0))) SetReal(result, l->Empty() ? 1.0 : 0.0);
}

DS_BUILTIN(F_DsListAdd) {
    UNUSED_RESULT;
    if (argc < 2) {
        IdError();
        return;
    }
    if (CDS_List* l = Lookup(g_DsLists, Int(args, 0)))
        for (int32_t i = 1; i < argc; ++i)
            if (!l->Add(args[i])) {
                BudgetError("ds_list_add");
                return;
            }
}

DS_BUILTIN(F_DsListInsert) {
    UNUSED_RESULT;
    CDS_List* l = Lookup(g_DsLists, Int(args, 0));
    int32_t pos = Int(args, 1);
    if (l && pos >= 0 && pos <= l->Size() && !l->Insert(pos, args[2])) BudgetError("ds_list_insert");
}

DS_BUILTIN(F_DsListReplace) {
    UNUSED_RESULT;
    CDS_List* l = Lookup(g_DsLists, Int(args, 0));
    int32_t pos = Int(args, 1);
    if (l) l->Replace(pos, args[2]);
}

DS_BUILTIN(F_DsListDelete) {
    UNUSED_RESULT;
    CDS_List* l = Lookup(g_DsLists, Int(args, 0));
    int32_t pos = Int(args, 1);
    if (l) l->Delete(pos);
}

DS_BUILTIN(F_DsListFindIndex) {
    if (CDS_List* l = Lookup(g_DsLists, Int(args, 0))) SetReal(result, l->FindIndex(args[1]));
}

}  // namespace

namespace {

// A whole number that a plain real truncates to, or false for any other value (which the
// routine's converter then takes): NaN and reals out of range truncate to INT32_MIN, which the
// converter also takes.
inline bool PlainInt(const RValue* v, int32_t* out) {
    if (v->kind != VALUE_REAL) return false;
    *out = _mm_cvttsd_si32(_mm_set_sd(v->val));
    return *out != INT32_MIN;
}

// A copy of a value that holds no reference, with its nested-structure marks cleared when
// unmark is set: false for a value that holds one.
inline bool StorePlainCopy(RValue* result, const RValue* v, bool unmark) {
    if (RValue_KindHoldsReference(v->kind & VALUE_KIND_MASK)) return false;
    *result = *v;
    if (unmark) result->kind &= VALUE_KIND_MASK;
    return true;
}

inline void StoreUndefined(RValue* result) {
    result->v64 = 0;
    result->flags = 0;
    result->kind = VALUE_UNDEFINED;
}

// ds_list_find_value of a list named by a whole number at a whole-number position.
bool Q_DsListFindValue(RValue* result, CInstance*, int32_t argc, const RValue* a0, const RValue* a1, const RValue*) {
    int32_t id, pos;
    if (argc < 2 || !PlainInt(a0, &id) || !PlainInt(a1, &pos)) return false;
    CDS_List* l = g_DsLists.Get(id);
    if (l == nullptr) return false;
    const RValue* v = l->At(pos);
    if (v == nullptr) {
        StoreUndefined(result);
        return true;
    }
    return StorePlainCopy(result, v, true);
}

}  // namespace

DS_BUILTIN(F_DsListFindValue) {
    if (Function_TryQuick(Q_DsListFindValue, result, nullptr, argc, args)) return;
    CDS_List* l = Lookup(g_DsLists, Int(args, 0));
    int32_t pos = Int(args, 1);
    if (l) SetUnmarkedOrUndefined(result, l->At(pos));
}

namespace {

void MarkListElement(RValue* result, RValue* args, uint32_t mark) {
    CDS_List* l = Lookup(g_DsLists, RoundedId(args, 0));
    int32_t pos = Int(args, 1);
    if (l == nullptr) return;
    RValue* v = l->At(pos);
    if (v != nullptr) v->kind |= mark;
    SetUnmarkedOrUndefined(result, v);
}

DS_BUILTIN(F_DsListMarkAsList) { MarkListElement(result, args, VALUE_MARK_DS_LIST); }
DS_BUILTIN(F_DsListMarkAsMap) { MarkListElement(result, args, VALUE_MARK_DS_MAP); }

DS_BUILTIN(F_DsListSort) {
    UNUSED_RESULT;
    CDS_List* l = Lookup(g_DsLists, Int(args, 0));
    bool ascending = Argument_GetBool(args, 1);
    if (l) l->Sort(ascending);
}

DS_BUILTIN(F_DsListShuffle) {
    UNUSED_RESULT;
    if (CDS_List* l = Lookup(g_DsLists, Int(args, 0))) l->Shuffle();
}

DS_BUILTIN(F_DsListWrite) {
    if (CDS_List* l = Lookup(g_DsLists, Int(args, 0))) {
        char* text = nullptr;
        l->WriteText(&text);
        SetText(result, text);
    }
}

DS_BUILTIN(F_DsListRead) {
    UNUSED_RESULT;
    int32_t id = Int(args, 0);
    const char* text = Argument_GetString(args, 1);
    bool legacy = ReadLegacyFlag(argc, args);
    CDS_List* l = Lookup(g_DsLists, id);
    if (l != nullptr && text != nullptr && !l->ReadText(text, legacy) && Ds_ReadRefused()) BudgetError("ds_list_read");
}

DS_BUILTIN(F_DsListSet) {
    UNUSED_RESULT;
    CDS_List* l = Lookup(g_DsLists, Int(args, 0));
    int32_t pos = Int(args, 1);
    if (l && !l->Set(pos, args[2], nullptr)) BudgetError("ds_list_set");
}

DS_BUILTIN(F_DsListSetPost) {
    CDS_List* l = Lookup(g_DsLists, Int(args, 0));
    int32_t pos = Int(args, 1);
    if (l == nullptr) return;
    if (!l->Set(pos, args[2], result)) BudgetError("ds_list_set");
    result->kind &= 0x00FFFFFFu;
}

DS_BUILTIN(F_DsListSetPre) {
    CDS_List* l = Lookup(g_DsLists, RoundedId(args, 0));
    int32_t pos = Int(args, 1);
    if (l == nullptr) return;
    if (!l->Set(pos, args[2], nullptr)) BudgetError("ds_list_set");
    Ds_Assign(*result, args[2]);
}

// ---------------------------------------------------------------------------------------------
// Maps.

}  // namespace

DS_BUILTIN(F_DsMapCreate) {
    if (!MemoryBudget_Fits(static_cast<int64_t>(sizeof(CDS_Map)))) {
        BudgetError("ds_map_create");
        SetReal(result, -1.0);
        return;
    }
    CDS_Map* m = argc == 1 ? new CDS_Map(Int(args, 0)) : new CDS_Map();
    int32_t id = DsMap_NewIndex();
    g_DsMaps.Store(id, m);
    SetReal(result, id);
}

DS_BUILTIN(F_DsMapDestroy) {
    UNUSED_RESULT;
    DestroyLenient(g_DsMaps, Int(args, 0));
}

DS_BUILTIN(F_DsMapClear) {
    UNUSED_RESULT;
    if (CDS_Map* m = Lookup(g_DsMaps, Int(args, 0))) m->Clear();
}

namespace {

DS_BUILTIN(F_DsMapCopy) {
    UNUSED_RESULT;
    CDS_Map* d = g_DsMaps.Get(Int(args, 0));
    CDS_Map* s = g_DsMaps.Get(Int(args, 1));
    if (d == nullptr || s == nullptr) IdError();
    else if (d != s && !MemoryBudget_Fits(s->MemoryBytes() - d->MemoryBytes())) BudgetError("ds_map_copy");
    else d->Assign(s);
}

DS_BUILTIN(F_DsMapSize) {
    if (CDS_Map* m = Lookup(g_DsMaps, Int(args, 0))) SetReal(result, m->Size());
}

DS_BUILTIN(F_DsMapEmpty) {
    if (CDS_Map* m = Lookup(g_DsMaps, Int(args, 0))) SetReal(result, m->Empty() ? 1.0 : 0.0);
}

}  // namespace

namespace {

// The map a plain real id names, or null for any other id (which the general path then
// converts and checks): truncated, NaN and reals out of range give INT32_MIN, out of the table.
inline CDS_Map* MapOfPlainId(const RValue& id) {
    if (id.kind != VALUE_REAL) return nullptr;
    return g_DsMaps.Get(_mm_cvttsd_si32(_mm_set_sd(id.val)));
}

// A real over a result that holds no reference, which a plain store may overwrite.
inline bool ResultIsPlain(const RValue* result) { return !RValue_KindHoldsReference(result->kind & VALUE_KIND_MASK); }

inline void StoreReal(RValue* result, double d) {
    result->val = d;
    result->flags = 0;
    result->kind = VALUE_REAL;
}

// The general form of ds_map_add.
[[gnu::noinline]] DS_BUILTIN(MapAddGeneral) {
    CDS_Map* m = Lookup(g_DsMaps, Int(args, 0));
    if (m != nullptr && MapRefusesKey(m, args[1], args[2], "ds_map_add")) m = nullptr;
    SetReal(result, m != nullptr && m->Add(args[1], args[2]) ? 1.0 : 0.0);
}

}  // namespace

namespace {

// The real 1 in one store of its sixteen bytes.
__attribute__((always_inline)) inline void StoreOne(RValue* result) {
    static_assert(sizeof(RValue) == sizeof(__m128i) && offsetof(RValue, kind) == 12 && VALUE_REAL == 0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(result), _mm_castpd_si128(_mm_set_sd(1.0)));
}

// The quick add of a key past the cleared cells, apart so that the quick add's own path saves
// nothing for a call.
[[gnu::noinline]] bool QuickAddPastCleared(RValue* result, CDS_Map* m, const RValue* key, const RValue* value) {
    if (!m->AddRealPastCleared(key->val, *value)) return false;
    StoreOne(result);
    return true;
}

// The commonest add, which calls nothing: a plain real key and value into a free cell of a map
// named by a plain real (a key or value of another kind refused at once).
bool Q_DsMapAdd(RValue* result, CInstance*, int32_t argc, const RValue* a0, const RValue* a1, const RValue* a2) {
    if (argc < 3) return false;
    // The key's flags and kind words, the value's and the id's kind words, all zero at once.
    uint64_t keyTail;
    std::memcpy(&keyTail, reinterpret_cast<const uint8_t*>(a1) + 8, sizeof keyTail);
    if ((keyTail | a2->kind | a0->kind) != 0) return false;
    // The id truncated as the general form truncates it, kept in the conversion's whole register.
    CDS_Map* m = g_DsMaps.GetWide(_mm_cvttsd_si64(_mm_set_sd(a0->val)));
    if (m == nullptr) return false;
    const CDS_Map::FreeCellAdd added = m->AddRealToFreeCell(a1->val, *a2);
    if (added == CDS_Map::kFreeCellPastCleared) return QuickAddPastCleared(result, m, a1, a2);
    if (added != CDS_Map::kFreeCellAdded) return false;
    StoreOne(result);
    return true;
}

}  // namespace

void F_DsMapAdd(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
    if (Function_TryQuick(Q_DsMapAdd, result, nullptr, argc, args)) return;
    MapAddGeneral(result, self, other, argc, args);
}

namespace {

DS_BUILTIN(F_DsMapSet) {
    UNUSED_RESULT;
    CDS_Map* m = Lookup(g_DsMaps, Int(args, 0));
    if (m != nullptr && !MapRefusesKey(m, args[1], args[2], "ds_map_set")) m->Set(args[1], args[2], nullptr);
}

DS_BUILTIN(F_DsMapSetPre) {
    Ds_Assign(*result, args[2]);
    CDS_Map* m = Lookup(g_DsMaps, Int(args, 0));
    if (m != nullptr && !MapRefusesKey(m, args[1], args[2], "ds_map_set")) m->Set(args[1], args[2], nullptr);
}

DS_BUILTIN(F_DsMapSetPost) {
    CDS_Map* m = Lookup(g_DsMaps, Int(args, 0));
    if (m == nullptr) return;
    // A new key leaves the result as the caller set it.
    RValue spare;
    if (const RValue* v = m->FindValue(args[1], &spare)) SetUnmarked(result, *v);
    if (!MapRefusesKey(m, args[1], args[2], "ds_map_set")) m->Set(args[1], args[2], nullptr);
}

// The nested-structure forms: the value must be a plain real naming a list (or map); it is
// marked in the caller's argument array and then stored, so the map owns the structure.
void AddNested(RValue* result, RValue* args, bool isMap, bool replace) {
    SetReal(result, 0.0);
    CDS_Map* m = Lookup(g_DsMaps, Int(args, 0));
    if (m == nullptr) return;
    RValue& v = args[2];
    bool valid = v.kind == VALUE_REAL &&
                 (isMap ? g_DsMaps.Exists(Ds_TruncInt32(v.val)) : g_DsLists.Exists(Ds_TruncInt32(v.val)));
    if (!valid) {
        Code_Error(isMap ? "Invalid map index for value" : "Invalid list index for value", false);
        return;
    }
    if (MapRefusesKey(m, args[1], v,
                      replace ? (isMap ? "ds_map_replace_map" : "ds_map_replace_list")
                              : (isMap ? "ds_map_add_map" : "ds_map_add_list")))
        return;
    v.kind = VALUE_REAL | (isMap ? VALUE_MARK_DS_MAP : VALUE_MARK_DS_LIST);
    bool done = replace ? m->Replace(args[1], v) : m->Add(args[1], v);
    SetReal(result, done ? 1.0 : 0.0);
}

}  // namespace

DS_BUILTIN(F_DsMapAddList) { AddNested(result, args, false, false); }

namespace {

DS_BUILTIN(F_DsMapAddMap) { AddNested(result, args, true, false); }
DS_BUILTIN(F_DsMapReplaceList) { AddNested(result, args, false, true); }
DS_BUILTIN(F_DsMapReplaceMap) { AddNested(result, args, true, true); }

DS_BUILTIN(F_DsMapReplace) {
    if (CDS_Map* m = Lookup(g_DsMaps, Int(args, 0)))
        SetReal(result,
                !MapRefusesKey(m, args[1], args[2], "ds_map_replace") && m->Replace(args[1], args[2]) ? 1.0 : 0.0);
}

DS_BUILTIN(F_DsMapDelete) {
    UNUSED_RESULT;
    if (CDS_Map* m = Lookup(g_DsMaps, Int(args, 0))) m->Delete(args[1]);
}

// ds_map_exists of a real or string key in a map named by a plain real.
bool Q_DsMapExists(RValue* result, CInstance*, int32_t argc, const RValue* a0, const RValue* a1, const RValue*) {
    if (argc < 2) return false;
    const uint32_t kind = a1->kind & VALUE_KIND_MASK;
    if (kind != VALUE_REAL && kind != VALUE_STRING) return false;
    const CDS_Map* m = MapOfPlainId(*a0);
    if (m == nullptr) return false;
    StoreReal(result, m->Exists(*a1) ? 1.0 : 0.0);
    return true;
}

DS_BUILTIN(F_DsMapExists) {
    if (Function_TryQuick(Q_DsMapExists, result, nullptr, argc, args)) return;
    if (CDS_Map* m = Lookup(g_DsMaps, Int(args, 0))) SetReal(result, m->Exists(args[1]) ? 1.0 : 0.0);
}

}  // namespace

namespace {

// A value without a reference (its kind word differing by flip) is a plain copy, its kind word
// restored and its marks cleared, written over result (which holds no reference either) as the
// two words the caller reads back: true when so copied.
inline bool CopyPlainValue(RValue* result, const RValue* v, uint32_t flip) {
    uint64_t low, high;
    std::memcpy(&low, v, sizeof low);
    std::memcpy(&high, reinterpret_cast<const uint8_t*>(v) + 8, sizeof high);
    high = (high ^ (uint64_t{flip} << 32)) & (uint64_t{VALUE_KIND_MASK} << 32 | 0xFFFFFFFFu);
    if (RValue_KindHoldsReference(static_cast<uint32_t>(high >> 32))) return false;
    std::memcpy(result, &low, sizeof low);
    std::memcpy(reinterpret_cast<uint8_t*>(result) + 8, &high, sizeof high);
    return true;
}

// The general form of ds_map_find_value.
[[gnu::noinline]] DS_BUILTIN(MapFindValueGeneral) {
    CDS_Map* m = Lookup(g_DsMaps, RoundedId(args, 0));
    if (m == nullptr) return;
    uint32_t flip;
    const RValue* v = m->FindStored(args[1], &flip);
    if (v == nullptr) {
        RValue_Release(result);
        return;
    }
    if (ResultIsPlain(result) && CopyPlainValue(result, v, flip)) return;
    RValue spare;
    if (flip != 0) {
        spare = *v;
        spare.kind ^= flip;
        v = &spare;
    }
    SetUnmarked(result, *v);
}

// The quick lookup's cell holding anything but a plain real: a value kept there without a
// reference is copied; false for a node or an empty cell. Apart, so that the quick lookup's own
// path saves nothing for a call.
[[gnu::noinline]] bool QuickFindOtherCell(RValue* result, const RValue* c) {
    return (c->kind & VALUE_KIND_MASK) > kDsMapCellNode && CopyPlainValue(result, c, kDsMapCellBias);
}

// A value kept in its cell, without a reference, found by a plain real id, is copied calling
// nothing: every other lookup goes to the general form (a key of another kind at once).
bool Q_DsMapFindValue(RValue* result, CInstance*, int32_t argc, const RValue* a0, const RValue* a1, const RValue*) {
    // A key whose kind word carries marks takes the general form too.
    if (argc < 2 || (a1->kind | a0->kind) != VALUE_REAL) return false;
    // The id rounded as the general form rounds it, to the nearest whole number and a half to
    // the even one: the conversion under the default rounding mode, which the runner never
    // changes. NaN and reals out of range convert to INT64_MIN, which names no map.
    const CDS_Map* m = g_DsMaps.GetWide(_mm_cvtsd_si64(_mm_set_sd(a0->val)));
    const RValue* c;
    if (m == nullptr || !m->CellOfReal(a1->val, &c)) return false;
    if (__builtin_expect(c->kind == kDsMapCellBias, 1)) {
        // A real without marks kept in the cell, the commonest value: its sixteen bytes at
        // once, the kind word flipped back to that of a real (0).
        static_assert(sizeof(RValue) == sizeof(__m128i) && offsetof(RValue, kind) == 12 && VALUE_REAL == 0);
        const __m128i flip = _mm_set_epi32(static_cast<int32_t>(kDsMapCellBias), 0, 0, 0);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(result),
                         _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c)), flip));
        return true;
    }
    return QuickFindOtherCell(result, c);
}

}  // namespace

void F_DsMapFindValue(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
    if (Function_TryQuick(Q_DsMapFindValue, result, nullptr, argc, args)) return;
    MapFindValueGeneral(result, self, other, argc, args);
}

namespace {

DS_BUILTIN(F_DsMapFindPrevious) {
    CDS_Map* m = Lookup(g_DsMaps, Int(args, 0));
    if (m == nullptr) return;
    DsMapEntry* e = m->FindPrevious(args[1]);
    SetUnmarkedOrUndefined(result, e ? &e->key : nullptr);
}

DS_BUILTIN(F_DsMapFindNext) {
    CDS_Map* m = Lookup(g_DsMaps, Int(args, 0));
    if (m == nullptr) return;
    DsMapEntry* e = m->FindNext(args[1]);
    SetUnmarkedOrUndefined(result, e ? &e->key : nullptr);
}

DS_BUILTIN(F_DsMapFindFirst) {
    CDS_Map* m = Lookup(g_DsMaps, Int(args, 0));
    if (m == nullptr) return;
    DsMapEntry* e = m->FindFirst();
    SetUnmarkedOrUndefined(result, e ? &e->key : nullptr);
}

DS_BUILTIN(F_DsMapFindLast) {
    CDS_Map* m = Lookup(g_DsMaps, Int(args, 0));
    if (m == nullptr) return;
    DsMapEntry* e = m->FindLast();
    SetUnmarkedOrUndefined(result, e ? &e->key : nullptr);
}

DS_BUILTIN(F_DsMapWrite) {
    if (CDS_Map* m = Lookup(g_DsMaps, Int(args, 0))) {
        char* text = nullptr;
        m->WriteText(&text);
        SetText(result, text);
    }
}

DS_BUILTIN(F_DsMapRead) {
    UNUSED_RESULT;
    int32_t id = Int(args, 0);
    const char* text = Argument_GetString(args, 1);
    if (argc == 3) (void)Argument_GetInt32(args, 2);  // the legacy flag: one map form only
    CDS_Map* m = Lookup(g_DsMaps, id);
    if (m != nullptr && !CDS_Map::RoomForKey()) BudgetError("ds_map_read");
    else if (m != nullptr && text != nullptr) m->ReadText(text);
}

// Secure map files hold a map's JSON form; without the module that writes it both say so rather
// than answer as if a map had been saved or found.
DS_BUILTIN(F_DsMapSecureSave) {
    if (g_DsSecureMapHooks.save != nullptr) return g_DsSecureMapHooks.save(result, nullptr, nullptr, argc, args);
    SetReal(result, 0.0);
    Code_Error("ds_map_secure_save: secure map files are not available", false);
}

DS_BUILTIN(F_DsMapSecureLoad) {
    if (g_DsSecureMapHooks.load != nullptr) return g_DsSecureMapHooks.load(result, nullptr, nullptr, argc, args);
    SetReal(result, -1.0);
    Code_Error("ds_map_secure_load: secure map files are not available", false);
}

// ---------------------------------------------------------------------------------------------
// Priority queues.

DS_BUILTIN(F_DsPriorityCreate) {
    UNUSED_ARGS;
    CreateIn(g_DsPriorities, result, new CDS_Priority());
}

DS_BUILTIN(F_DsPriorityDestroy) {
    UNUSED_RESULT;
    DestroyChecked(g_DsPriorities, Int(args, 0));
}

DS_BUILTIN(F_DsPriorityClear) {
    UNUSED_RESULT;
    if (CDS_Priority* p = Lookup(g_DsPriorities, Int(args, 0))) p->Clear();
}

DS_BUILTIN(F_DsPriorityCopy) {
    UNUSED_RESULT;
    CDS_Priority* d = g_DsPriorities.Get(Int(args, 0));
    CDS_Priority* s = g_DsPriorities.Get(Int(args, 1));
    if (d == nullptr || s == nullptr) IdError();
    else d->Assign(s);
}

DS_BUILTIN(F_DsPrioritySize) {
    if (CDS_Priority* p = Lookup(g_DsPriorities, Int(args, 0))) SetReal(result, p->Size());
}

DS_BUILTIN(F_DsPriorityEmpty) {
    if (CDS_Priority* p = Lookup(g_DsPriorities, Int(args, 0))) SetReal(result, p->Empty() ? 1.0 : 0.0);
}

DS_BUILTIN(F_DsPriorityAdd) {
    UNUSED_RESULT;
    if (CDS_Priority* p = Lookup(g_DsPriorities, Int(args, 0))) {
        const int32_t before = p->Size();
        p->Add(args[1], args[2]);
        if (p->Size() == before) BudgetError("ds_priority_add");
    }
}

DS_BUILTIN(F_DsPriorityChangePriority) {
    UNUSED_RESULT;
    if (CDS_Priority* p = Lookup(g_DsPriorities, Int(args, 0))) p->ChangePriority(args[1], args[2]);
}

DS_BUILTIN(F_DsPriorityFindPriority) {
    if (CDS_Priority* p = Lookup(g_DsPriorities, Int(args, 0))) SetCopyOrUndefined(result, p->FindPriority(args[1]));
}

DS_BUILTIN(F_DsPriorityDeleteValue) {
    UNUSED_RESULT;
    if (CDS_Priority* p = Lookup(g_DsPriorities, Int(args, 0))) p->DeleteValue(args[1]);
}

DS_BUILTIN(F_DsPriorityDeleteMin) {
    if (CDS_Priority* p = Lookup(g_DsPriorities, Int(args, 0))) p->DeleteMin(result);
}

DS_BUILTIN(F_DsPriorityFindMin) {
    if (CDS_Priority* p = Lookup(g_DsPriorities, Int(args, 0))) SetCopyOrUndefined(result, p->FindMin());
}

DS_BUILTIN(F_DsPriorityDeleteMax) {
    if (CDS_Priority* p = Lookup(g_DsPriorities, Int(args, 0))) p->DeleteMax(result);
}

DS_BUILTIN(F_DsPriorityFindMax) {
    if (CDS_Priority* p = Lookup(g_DsPriorities, Int(args, 0))) SetCopyOrUndefined(result, p->FindMax());
}

DS_BUILTIN(F_DsPriorityWrite) {
    if (CDS_Priority* p = Lookup(g_DsPriorities, RoundedId(args, 0))) {
        char* text = nullptr;
        p->WriteText(&text);
        SetText(result, text);
    }
}

DS_BUILTIN(F_DsPriorityRead) {
    UNUSED_RESULT;
    int32_t id = Int(args, 0);
    const char* text = Argument_GetString(args, 1);
    bool legacy = argc == 3 && Argument_GetBool(args, 2);
    CDS_Priority* p = Lookup(g_DsPriorities, id);
    if (p != nullptr && text != nullptr && !p->ReadText(text, legacy) && Ds_ReadRefused()) BudgetError("ds_priority_read");
}

// ---------------------------------------------------------------------------------------------
// Grids.

DS_BUILTIN(F_DsGridCreate) {
    int32_t w = Int(args, 0);
    int32_t h = Int(args, 1);
    // A size that cannot be held (negative, or more cells than a grid may have) is refused
    // instead of wrapping or asking for gigabytes.
    if (!CDS_Grid::SizeAllowed(w, h)) {
        char message[160];
        std::snprintf(message, sizeof message, "Error: Can not create a grid of size [%d,%d]", w, h);
        Code_Error(message, false);
        SetReal(result, -1.0);
        return;
    }
    CreateIn(g_DsGrids, result, new CDS_Grid(w, h));
}

DS_BUILTIN(F_DsGridDestroy) {
    UNUSED_RESULT;
    int32_t id = Int(args, 0);
    CDS_Grid* g = Lookup(g_DsGrids, id);
    if (g == nullptr) return;
    g->Destroy();
    g_DsGrids.Release(id);
    delete g;
}

DS_BUILTIN(F_DsGridCopy) {
    UNUSED_RESULT;
    CDS_Grid* d = g_DsGrids.Get(Int(args, 0));
    CDS_Grid* s = g_DsGrids.Get(Int(args, 1));
    if (d == nullptr || s == nullptr) IdError();
    else d->Assign(s);
}

DS_BUILTIN(F_DsGridResize) {
    UNUSED_RESULT;
    CDS_Grid* g = Lookup(g_DsGrids, Int(args, 0));
    int32_t w = Int(args, 1);
    int32_t h = Int(args, 2);
    if (g == nullptr) return;
    if (w <= 0 || h <= 0) {
        Code_Error("Error: Can not resize a grid with a dimension of <=0\n", true);
        return;
    }
    if (!CDS_Grid::SizeAllowed(w, h)) {
        char message[160];
        std::snprintf(message, sizeof message, "Error: Can not resize a grid to size [%d,%d]", w, h);
        Code_Error(message, false);
        return;
    }
    g->Resize(w, h);
}

DS_BUILTIN(F_DsGridWidth) {
    SetReal(result, 0.0);
    if (CDS_Grid* g = Lookup(g_DsGrids, Int(args, 0))) SetReal(result, g->Width());
}

DS_BUILTIN(F_DsGridHeight) {
    SetReal(result, 0.0);
    if (CDS_Grid* g = Lookup(g_DsGrids, Int(args, 0))) SetReal(result, g->Height());
}

DS_BUILTIN(F_DsGridClear) {
    UNUSED_RESULT;
    if (CDS_Grid* g = Lookup(g_DsGrids, Int(args, 0))) g->Clear(args[1]);
}

// The single-cell accessors. The checked forms report an out-of-range cell on the user
// console; the release-mode forms stay silent but still test the id and the cell, so a bad
// index never reaches memory outside the grid.
CDS_Grid* GridCell(RValue* args, bool loud, bool writing, int32_t& x, int32_t& y) {
    int32_t id = Int(args, 0);
    x = Int(args, 1);
    y = Int(args, 2);
    CDS_Grid* g = loud ? Lookup(g_DsGrids, id) : g_DsGrids.Get(id);
    if (g == nullptr) return nullptr;
    if (!g->InGrid(x, y)) {
        if (loud)
            g_pUserConsole->Output(writing ? "Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n"
                                           : "Grid %d, index out of bounds reading [%d,%d] - size is [%d,%d]\n",
                                   id, x, y, g->Width(), g->Height());
        return nullptr;
    }
    return g;
}

DS_BUILTIN(F_DsGridSet) {
    UNUSED_RESULT;
    int32_t x, y;
    if (CDS_Grid* g = GridCell(args, true, true, x, y)) g->DsGrid_SetCell(x, y, args[3]);
}

DS_BUILTIN(F_DsGridSetQuiet) {
    UNUSED_RESULT;
    int32_t x, y;
    if (CDS_Grid* g = GridCell(args, false, true, x, y)) g->DsGrid_SetCell(x, y, args[3]);
}

// ds_grid_get of a cell inside a grid named by a whole number, holding no reference: the
// checked and the quiet form alike.
bool Q_DsGridGet(RValue* result, CInstance*, int32_t argc, const RValue* a0, const RValue* a1, const RValue* a2) {
    int32_t id, x, y;
    if (argc < 3 || !PlainInt(a0, &id) || !PlainInt(a1, &x) || !PlainInt(a2, &y)) return false;
    CDS_Grid* g = g_DsGrids.Get(id);
    return g != nullptr && g->InGrid(x, y) && StorePlainCopy(result, &g->Cell(x, y), false);
}

DS_BUILTIN(F_DsGridGet) {
    if (Function_TryQuick(Q_DsGridGet, result, nullptr, argc, args)) return;
    int32_t x, y;
    CDS_Grid* g = GridCell(args, true, false, x, y);
    if (g != nullptr) Ds_Assign(*result, g->Cell(x, y));
    else if (g_DsGrids.Exists(Int(args, 0))) RValue_Release(result);
}

DS_BUILTIN(F_DsGridGetQuiet) {
    if (Function_TryQuick(Q_DsGridGet, result, nullptr, argc, args)) return;
    int32_t x, y;
    CDS_Grid* g = GridCell(args, false, false, x, y);
    if (g != nullptr) Ds_Assign(*result, g->Cell(x, y));
    else RValue_Release(result);
}

DS_BUILTIN(F_DsGridSetPre) {
    int32_t x, y;
    if (CDS_Grid* g = GridCell(args, true, true, x, y)) {
        g->DsGrid_SetCell(x, y, args[3]);
        Ds_Assign(*result, args[3]);
    }
}

DS_BUILTIN(F_DsGridSetPost) {
    int32_t x, y;
    if (CDS_Grid* g = GridCell(args, true, true, x, y)) {
        Ds_Assign(*result, g->Cell(x, y));
        g->DsGrid_SetCell(x, y, args[3]);
    }
}

void GridCellOp(RValue* args, int32_t op) {
    int32_t id = Int(args, 0);
    CDS_Grid* g = Lookup(g_DsGrids, id);
    int32_t x = Int(args, 1);
    int32_t y = Int(args, 2);
    if (g) g->CellOp(id, op, x, y, args[3]);
}

DS_BUILTIN(F_DsGridAdd) {
    UNUSED_RESULT;
    GridCellOp(args, DSGRID_ADD);
}
DS_BUILTIN(F_DsGridMultiply) {
    UNUSED_RESULT;
    GridCellOp(args, DSGRID_MULTIPLY);
}

void GridRegion(RValue* args, int32_t op) {
    CDS_Grid* g = Lookup(g_DsGrids, Int(args, 0));
    int32_t x1 = Int(args, 1), y1 = Int(args, 2), x2 = Int(args, 3), y2 = Int(args, 4);
    if (g) g->RegionOp(op, x1, y1, x2, y2, args[5]);
}

DS_BUILTIN(F_DsGridSetRegion) {
    UNUSED_RESULT;
    GridRegion(args, DSGRID_SET);
}
DS_BUILTIN(F_DsGridAddRegion) {
    UNUSED_RESULT;
    GridRegion(args, DSGRID_ADD);
}
DS_BUILTIN(F_DsGridMultiplyRegion) {
    UNUSED_RESULT;
    GridRegion(args, DSGRID_MULTIPLY);
}

void GridDisk(RValue* args, int32_t op) {
    CDS_Grid* g = Lookup(g_DsGrids, Int(args, 0));
    double cx = Real(args, 1), cy = Real(args, 2), r = Real(args, 3);
    if (g) g->DiskOp(op, cx, cy, r, args[4]);
}

DS_BUILTIN(F_DsGridSetDisk) {
    UNUSED_RESULT;
    GridDisk(args, DSGRID_SET);
}
DS_BUILTIN(F_DsGridAddDisk) {
    UNUSED_RESULT;
    GridDisk(args, DSGRID_ADD);
}
DS_BUILTIN(F_DsGridMultiplyDisk) {
    UNUSED_RESULT;
    GridDisk(args, DSGRID_MULTIPLY);
}

void GridGridRegion(RValue* args, int32_t op) {
    CDS_Grid* d = g_DsGrids.Get(Int(args, 0));
    CDS_Grid* s = g_DsGrids.Get(Int(args, 1));
    int32_t x1 = Int(args, 2), y1 = Int(args, 3), x2 = Int(args, 4), y2 = Int(args, 5);
    int32_t xpos = Int(args, 6), ypos = Int(args, 7);
    if (d == nullptr || s == nullptr) {
        IdError();
        return;
    }
    d->GridRegionOp(op, s, x1, y1, x2, y2, xpos, ypos);
}

DS_BUILTIN(F_DsGridSetGridRegion) {
    UNUSED_RESULT;
    GridGridRegion(args, DSGRID_SET);
}
DS_BUILTIN(F_DsGridAddGridRegion) {
    UNUSED_RESULT;
    GridGridRegion(args, DSGRID_ADD);
}
DS_BUILTIN(F_DsGridMultiplyGridRegion) {
    UNUSED_RESULT;
    GridGridRegion(args, DSGRID_MULTIPLY);
}

using RectStat = void (CDS_Grid::*)(RValue*, int32_t, int32_t, int32_t, int32_t);
using DiskStat = void (CDS_Grid::*)(RValue*, double, double, double);
using RectSearch = void (CDS_Grid::*)(RValue*, int32_t, int32_t, int32_t, int32_t, const RValue&);
using DiskSearch = void (CDS_Grid::*)(RValue*, double, double, double, const RValue&);

void GridRectStat(RValue* result, RValue* args, RectStat fn) {
    CDS_Grid* g = Lookup(g_DsGrids, Int(args, 0));
    int32_t x1 = Int(args, 1), y1 = Int(args, 2), x2 = Int(args, 3), y2 = Int(args, 4);
    if (g) (g->*fn)(result, x1, y1, x2, y2);
}

void GridDiskStat(RValue* result, RValue* args, DiskStat fn) {
    CDS_Grid* g = Lookup(g_DsGrids, Int(args, 0));
    double cx = Real(args, 1), cy = Real(args, 2), r = Real(args, 3);
    if (g) (g->*fn)(result, cx, cy, r);
}

void GridRectSearch(RValue* result, RValue* args, RectSearch fn) {
    CDS_Grid* g = Lookup(g_DsGrids, Int(args, 0));
    int32_t x1 = Int(args, 1), y1 = Int(args, 2), x2 = Int(args, 3), y2 = Int(args, 4);
    if (g) (g->*fn)(result, x1, y1, x2, y2, args[5]);
}

void GridDiskSearch(RValue* result, RValue* args, DiskSearch fn) {
    CDS_Grid* g = Lookup(g_DsGrids, Int(args, 0));
    double cx = Real(args, 1), cy = Real(args, 2), r = Real(args, 3);
    if (g) (g->*fn)(result, cx, cy, r, args[4]);
}

DS_BUILTIN(F_DsGridGetSum) { GridRectStat(result, args, &CDS_Grid::GetSum); }
DS_BUILTIN(F_DsGridGetMax) { GridRectStat(result, args, &CDS_Grid::GetMax); }
DS_BUILTIN(F_DsGridGetMin) { GridRectStat(result, args, &CDS_Grid::GetMin); }
DS_BUILTIN(F_DsGridGetMean) { GridRectStat(result, args, &CDS_Grid::GetMean); }
DS_BUILTIN(F_DsGridGetDiskSum) { GridDiskStat(result, args, &CDS_Grid::GetDiskSum); }
DS_BUILTIN(F_DsGridGetDiskMax) { GridDiskStat(result, args, &CDS_Grid::GetDiskMax); }
DS_BUILTIN(F_DsGridGetDiskMin) { GridDiskStat(result, args, &CDS_Grid::GetDiskMin); }
DS_BUILTIN(F_DsGridGetDiskMean) { GridDiskStat(result, args, &CDS_Grid::GetDiskMean); }
DS_BUILTIN(F_DsGridValueExists) { GridRectSearch(result, args, &CDS_Grid::ValueExists); }
DS_BUILTIN(F_DsGridValueX) { GridRectSearch(result, args, &CDS_Grid::ValueX); }
DS_BUILTIN(F_DsGridValueY) { GridRectSearch(result, args, &CDS_Grid::ValueY); }
DS_BUILTIN(F_DsGridValueDiskExists) { GridDiskSearch(result, args, &CDS_Grid::ValueDiskExists); }
DS_BUILTIN(F_DsGridValueDiskX) { GridDiskSearch(result, args, &CDS_Grid::ValueDiskX); }
DS_BUILTIN(F_DsGridValueDiskY) { GridDiskSearch(result, args, &CDS_Grid::ValueDiskY); }

DS_BUILTIN(F_DsGridShuffle) {
    UNUSED_RESULT;
    if (CDS_Grid* g = Lookup(g_DsGrids, Int(args, 0))) g->Shuffle();
}

DS_BUILTIN(F_DsGridWrite) {
    if (CDS_Grid* g = Lookup(g_DsGrids, Int(args, 0))) {
        char* text = nullptr;
        g->WriteText(&text);
        SetText(result, text);
    }
}

DS_BUILTIN(F_DsGridRead) {
    UNUSED_RESULT;
    int32_t id = Int(args, 0);
    const char* text = Argument_GetString(args, 1);
    bool legacy = ReadLegacyFlag(argc, args);
    CDS_Grid* g = Lookup(g_DsGrids, id);
    if (g != nullptr && text != nullptr) g->ReadText(text, legacy);
}

DS_BUILTIN(F_DsGridSort) {
    UNUSED_RESULT;
    CDS_Grid* g = Lookup(g_DsGrids, Int(args, 0));
    int32_t column = Int(args, 1);
    bool ascending = Argument_GetBool(args, 2);
    if (g) g->SortColumn(column, ascending ? 1 : -1);
}

}  // namespace

void SetGridAccessChecking(bool checked) {
    Function_Replace("ds_grid_set", checked ? F_DsGridSet : F_DsGridSetQuiet);
    Function_Replace("ds_grid_get", checked ? F_DsGridGet : F_DsGridGetQuiet, Q_DsGridGet);
}

namespace {

// Every row carries the flag 1.
const BuiltinRegistration kFunctions[] = {
    {"ds_set_precision", F_DsSetPrecision, 1, 1},
    {"ds_exists", F_DsExists, 2, 1},

    {"ds_stack_create", F_DsStackCreate, 0, 1},
    {"ds_stack_destroy", F_DsStackDestroy, 1, 1},
    {"ds_stack_clear", F_DsStackClear, 1, 1},
    {"ds_stack_copy", F_DsStackCopy, 2, 1},
    {"ds_stack_size", F_DsStackSize, 1, 1},
    {"ds_stack_empty", F_DsStackEmpty, 1, 1},
    {"ds_stack_push", F_DsStackPush, -1, 1},
    {"ds_stack_pop", F_DsStackPop, 1, 1},
    {"ds_stack_top", F_DsStackTop, 1, 1},
    {"ds_stack_write", F_DsStackWrite, 1, 1},
    {"ds_stack_read", F_DsStackRead, 2, 1},

    {"ds_queue_create", F_DsQueueCreate, 0, 1},
    {"ds_queue_destroy", F_DsQueueDestroy, 1, 1},
    {"ds_queue_clear", F_DsQueueClear, 1, 1},
    {"ds_queue_copy", F_DsQueueCopy, 2, 1},
    {"ds_queue_size", F_DsQueueSize, 1, 1},
    {"ds_queue_empty", F_DsQueueEmpty, 1, 1},
    {"ds_queue_enqueue", F_DsQueueEnqueue, -1, 1},
    {"ds_queue_dequeue", F_DsQueueDequeue, 1, 1},
    {"ds_queue_head", F_DsQueueHead, 1, 1},
    {"ds_queue_tail", F_DsQueueTail, 1, 1},
    {"ds_queue_write", F_DsQueueWrite, 1, 1},
    {"ds_queue_read", F_DsQueueRead, 2, 1},

    {"ds_list_create", F_DsListCreate, 0, 1},
    {"ds_list_destroy", F_DsListDestroy, 1, 1},
    {"ds_list_clear", F_DsListClear, 1, 1},
    {"ds_list_copy", F_DsListCopy, 2, 1},
    {"ds_list_size", F_DsListSize, 1, 1},
    {"ds_list_empty", F_DsListEmpty, 1, 1},
    {"ds_list_add", F_DsListAdd, -1, 1},
    {"ds_list_insert", F_DsListInsert, 3, 1},
    {"ds_list_replace", F_DsListReplace, 3, 1},
    {"ds_list_delete", F_DsListDelete, 2, 1},
    {"ds_list_find_index", F_DsListFindIndex, 2, 1},
    {"ds_list_find_value", F_DsListFindValue, 2, 1, Q_DsListFindValue},
    {"ds_list_mark_as_list", F_DsListMarkAsList, 2, 1},
    {"ds_list_mark_as_map", F_DsListMarkAsMap, 2, 1},
    {"ds_list_sort", F_DsListSort, 2, 1},
    {"ds_list_shuffle", F_DsListShuffle, 1, 1},
    {"ds_list_write", F_DsListWrite, 1, 1},
    {"ds_list_read", F_DsListRead, 2, 1},
    {"ds_list_set", F_DsListSet, 3, 1},
    {"ds_list_set_post", F_DsListSetPost, 3, 1},
    {"ds_list_set_pre", F_DsListSetPre, 3, 1},

    {"ds_map_create", F_DsMapCreate, 0, 1},
    {"ds_map_destroy", F_DsMapDestroy, 1, 1},
    {"ds_map_clear", F_DsMapClear, 1, 1},
    {"ds_map_copy", F_DsMapCopy, 2, 1},
    {"ds_map_size", F_DsMapSize, 1, 1},
    {"ds_map_empty", F_DsMapEmpty, 1, 1},
    {"ds_map_add", F_DsMapAdd, 3, 1, Q_DsMapAdd, nullptr, true},
    {"ds_map_set", F_DsMapSet, 3, 1},
    {"ds_map_set_pre", F_DsMapSetPre, 3, 1},
    {"ds_map_set_post", F_DsMapSetPost, 3, 1},
    {"ds_map_add_list", F_DsMapAddList, 3, 1},
    {"ds_map_add_map", F_DsMapAddMap, 3, 1},
    {"ds_map_replace", F_DsMapReplace, 3, 1},
    {"ds_map_replace_list", F_DsMapReplaceList, 3, 1},
    {"ds_map_replace_map", F_DsMapReplaceMap, 3, 1},
    {"ds_map_delete", F_DsMapDelete, 2, 1},
    {"ds_map_exists", F_DsMapExists, 2, 1, Q_DsMapExists},
    {"ds_map_find_value", F_DsMapFindValue, 2, 1, Q_DsMapFindValue, nullptr, true},
    {"ds_map_find_previous", F_DsMapFindPrevious, 2, 1},
    {"ds_map_find_next", F_DsMapFindNext, 2, 1},
    {"ds_map_find_first", F_DsMapFindFirst, 1, 1},
    {"ds_map_find_last", F_DsMapFindLast, 1, 1},
    {"ds_map_write", F_DsMapWrite, 1, 1},
    {"ds_map_read", F_DsMapRead, 2, 1},
    {"ds_map_secure_save", F_DsMapSecureSave, 2, 1},
    {"ds_map_secure_load", F_DsMapSecureLoad, 1, 1},

    {"ds_priority_create", F_DsPriorityCreate, 0, 1},
    {"ds_priority_destroy", F_DsPriorityDestroy, 1, 1},
    {"ds_priority_clear", F_DsPriorityClear, 1, 1},
    {"ds_priority_copy", F_DsPriorityCopy, 2, 1},
    {"ds_priority_size", F_DsPrioritySize, 1, 1},
    {"ds_priority_empty", F_DsPriorityEmpty, 1, 1},
    {"ds_priority_add", F_DsPriorityAdd, 3, 1},
    {"ds_priority_change_priority", F_DsPriorityChangePriority, 3, 1},
    {"ds_priority_find_priority", F_DsPriorityFindPriority, 2, 1},
    {"ds_priority_delete_value", F_DsPriorityDeleteValue, 2, 1},
    {"ds_priority_delete_min", F_DsPriorityDeleteMin, 1, 1},
    {"ds_priority_find_min", F_DsPriorityFindMin, 1, 1},
    {"ds_priority_delete_max", F_DsPriorityDeleteMax, 1, 1},
    {"ds_priority_find_max", F_DsPriorityFindMax, 1, 1},
    {"ds_priority_write", F_DsPriorityWrite, 1, 1},
    {"ds_priority_read", F_DsPriorityRead, 2, 1},

    {"ds_grid_create", F_DsGridCreate, 2, 1},
    {"ds_grid_destroy", F_DsGridDestroy, 1, 1},
    {"ds_grid_copy", F_DsGridCopy, 2, 1},
    {"ds_grid_resize", F_DsGridResize, 3, 1},
    {"ds_grid_width", F_DsGridWidth, 1, 1},
    {"ds_grid_height", F_DsGridHeight, 1, 1},
    {"ds_grid_clear", F_DsGridClear, 2, 1},
    {"ds_grid_set", F_DsGridSet, 4, 1},
    {"ds_grid_set_pre", F_DsGridSetPre, 4, 1},
    {"ds_grid_set_post", F_DsGridSetPost, 4, 1},
    {"ds_grid_add", F_DsGridAdd, 4, 1},
    {"ds_grid_multiply", F_DsGridMultiply, 4, 1},
    {"ds_grid_set_region", F_DsGridSetRegion, 6, 1},
    {"ds_grid_add_region", F_DsGridAddRegion, 6, 1},
    {"ds_grid_multiply_region", F_DsGridMultiplyRegion, 6, 1},
    {"ds_grid_set_disk", F_DsGridSetDisk, 5, 1},
    {"ds_grid_add_disk", F_DsGridAddDisk, 5, 1},
    {"ds_grid_multiply_disk", F_DsGridMultiplyDisk, 5, 1},
    {"ds_grid_set_grid_region", F_DsGridSetGridRegion, 8, 1},
    {"ds_grid_add_grid_region", F_DsGridAddGridRegion, 8, 1},
    {"ds_grid_multiply_grid_region", F_DsGridMultiplyGridRegion, 8, 1},
    {"ds_grid_get", F_DsGridGet, 3, 1, Q_DsGridGet},
    {"ds_grid_get_sum", F_DsGridGetSum, 5, 1},
    {"ds_grid_get_max", F_DsGridGetMax, 5, 1},
    {"ds_grid_get_min", F_DsGridGetMin, 5, 1},
    {"ds_grid_get_mean", F_DsGridGetMean, 5, 1},
    {"ds_grid_get_disk_sum", F_DsGridGetDiskSum, 4, 1},
    {"ds_grid_get_disk_max", F_DsGridGetDiskMax, 4, 1},
    {"ds_grid_get_disk_min", F_DsGridGetDiskMin, 4, 1},
    {"ds_grid_get_disk_mean", F_DsGridGetDiskMean, 4, 1},
    {"ds_grid_value_exists", F_DsGridValueExists, 6, 1},
    {"ds_grid_value_x", F_DsGridValueX, 6, 1},
    {"ds_grid_value_y", F_DsGridValueY, 6, 1},
    {"ds_grid_value_disk_exists", F_DsGridValueDiskExists, 5, 1},
    {"ds_grid_value_disk_x", F_DsGridValueDiskX, 5, 1},
    {"ds_grid_value_disk_y", F_DsGridValueDiskY, 5, 1},
    {"ds_grid_shuffle", F_DsGridShuffle, 1, 1},
    {"ds_grid_write", F_DsGridWrite, 1, 1},
    {"ds_grid_read", F_DsGridRead, 2, 1},
    {"ds_grid_sort", F_DsGridSort, 3, 1},
};
static_assert(std::size(kFunctions) == 128, "128 data-structure built-ins");

}  // namespace

void InitDSFunctions() { Function_AddFamily(kFunctions, std::size(kFunctions)); }
