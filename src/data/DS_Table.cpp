#include "data/DS_Table.h"

#include "data/DS_Grid.h"
#include "data/DS_List.h"
#include "data/DS_Map.h"
#include "data/DS_Priority.h"
#include "data/DS_Stack.h"

#include <cmath>
#include <cstring>

DsTable<CDS_Map> g_DsMaps;
DsTable<CDS_Stack> g_DsStacks;
DsTable<CDS_Queue> g_DsQueues;
DsTable<CDS_List> g_DsLists;
DsTable<CDS_Priority> g_DsPriorities;
DsTable<CDS_Grid> g_DsGrids;

double DsPrecision = 0.00000001;

void Ds_SetPrecision(double x) { DsPrecision = std::fabs(x); }

int32_t DsMap_NewIndex() { return g_DsMaps.NewIndex(); }
int32_t DsList_NewIndex() { return g_DsLists.NewIndex(); }

bool Ds_GrowCells(RValue*& cells, int32_t& capacity, int64_t newCapacity) {
    if (newCapacity <= capacity) return true;
    if (newCapacity > kDsMaxCells) return false;
    RValue* old = cells;
    cells = static_cast<RValue*>(MEM_REALLOC(cells, static_cast<uint32_t>(newCapacity * static_cast<int64_t>(sizeof(RValue)))));
    if (old != nullptr && old != cells) Ds_FixOwners(cells, capacity, old, capacity);
    capacity = static_cast<int32_t>(newCapacity);
    return true;
}

void Ds_FixOwners(RValue* cells, int64_t n, const RValue* oldBase, int64_t oldCount) {
    // Addresses are compared as numbers: the old block may already be freed.
    uintptr_t lo = reinterpret_cast<uintptr_t>(oldBase);
    uintptr_t hi = lo + static_cast<uintptr_t>(oldCount) * sizeof(RValue);
    for (int64_t i = 0; i < n; ++i) {
        RValue& c = cells[i];
        if ((c.kind & VALUE_KIND_MASK) != VALUE_ARRAY || c.pRefArray == nullptr) continue;
        uintptr_t o = reinterpret_cast<uintptr_t>(c.pRefArray->owner);
        if (o >= lo && o < hi) c.pRefArray->owner = &c;
    }
}

namespace {

int32_t RealRule(float d, double precision) {
    double ad = std::fabs(static_cast<double>(d));
    if (precision > ad) return 0;
    if (d >= 0.0f || std::isnan(d)) return 1;
    return -1;
}

int32_t Sign64(int64_t a, int64_t b) {
    int64_t d = static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
    return d == 0 ? 0 : (d > 0 ? 1 : -1);
}

int32_t Sign32(int32_t a, int32_t b) {
    int32_t d = static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
    return d == 0 ? 0 : (d > 0 ? 1 : -1);
}

int64_t AsInt64(const RValue& v) { return (v.kind & VALUE_KIND_MASK) == VALUE_INT32 ? v.v32 : v.v64; }

bool IsRealOrBool(uint32_t k) { return k == VALUE_REAL || k == VALUE_BOOL; }

template <class T>
void DestroyTable(DsTable<T>& table) {
    for (int32_t i = 0; i < table.count; ++i) {
        T* p = table.items[i];
        table.items[i] = nullptr;
        delete p;
    }
}

}  // namespace

int32_t DsValue_Compare(const RValue& a, const RValue& b, double precision) {
    uint32_t ka = a.kind & VALUE_KIND_MASK, kb = b.kind & VALUE_KIND_MASK;
    if (IsRealOrBool(ka) && IsRealOrBool(kb)) {
        double fa = static_cast<float>(a.val), fb = static_cast<float>(b.val);
        return RealRule(static_cast<float>(fa - fb), precision);
    }
    if (ka == VALUE_REAL && kb == VALUE_INT32)
        return RealRule(static_cast<float>(a.val - static_cast<double>(static_cast<float>(b.v32))), precision);
    if (ka == VALUE_INT32 && kb == VALUE_REAL)
        return RealRule(static_cast<float>(static_cast<double>(static_cast<float>(a.v32)) - b.val), precision);
    if (IsRealOrBool(ka) && kb == VALUE_INT64) return Sign64(Ds_TruncInt64(a.val), b.v64);
    if (ka == VALUE_INT64 && IsRealOrBool(kb)) return Sign64(a.v64, Ds_TruncInt64(b.val));
    if (ka == VALUE_INT32 && kb == VALUE_BOOL) return Sign32(a.v32, Ds_TruncInt32(b.val));
    if (ka == VALUE_BOOL && kb == VALUE_INT32) return Sign32(Ds_TruncInt32(a.val), b.v32);
    if (ka == VALUE_INT32 && kb == VALUE_INT32) return Sign32(a.v32, b.v32);
    if ((ka == VALUE_INT32 || ka == VALUE_INT64) && (kb == VALUE_INT32 || kb == VALUE_INT64))
        return Sign64(AsInt64(a), AsInt64(b));
    if (ka == VALUE_UNDEFINED && kb == VALUE_UNDEFINED) return 0;
    if (ka == VALUE_STRING && kb == VALUE_STRING) {
        if (a.pRefString == nullptr || b.pRefString == nullptr) return 1;
        int32_t la = 0, lb = 0;
        const char* ta = Ds_StringText(a, &la);
        const char* tb = Ds_StringText(b, &lb);
        int32_t n = la < lb ? la : lb;
        int c = n > 0 ? std::memcmp(ta, tb, static_cast<size_t>(n)) : 0;
        if (c != 0) return c < 0 ? -1 : 1;
        return la == lb ? 0 : (la < lb ? -1 : 1);
    }
    if (ka == VALUE_PTR && kb == VALUE_PTR) {
        uintptr_t pa = reinterpret_cast<uintptr_t>(a.ptr), pb = reinterpret_cast<uintptr_t>(b.ptr);
        return pa == pb ? 0 : (pa < pb ? 1 : -1);
    }
    return ka == VALUE_REAL ? -1 : 1;
}

void Ds_DestroyMarkedChild(const RValue& value) {
    if (!Ds_IsMarked(value)) return;
    int32_t id = Ds_TruncInt32(value.val);
    if (value.kind & VALUE_MARK_DS_MAP) {
        CDS_Map* m = g_DsMaps.Get(id);
        // A map in the middle of its own clear (a cycle of marks) is left to that clear.
        if (m == nullptr || m->Clearing()) return;
        g_DsMaps.Release(id);
        delete m;
    } else {
        CDS_List* l = g_DsLists.Get(id);
        if (l == nullptr || l->Clearing()) return;
        g_DsLists.Release(id);
        delete l;
    }
}

void Ds_DestroyAll() {
    // Lists and maps first: their clears may destroy children through marks.
    DestroyTable(g_DsLists);
    DestroyTable(g_DsMaps);
    DestroyTable(g_DsStacks);
    DestroyTable(g_DsQueues);
    DestroyTable(g_DsPriorities);
    DestroyTable(g_DsGrids);
}
