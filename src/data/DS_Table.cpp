#include "data/DS_Table.h"

#include "data/DS_Grid.h"
#include "data/DS_List.h"
#include "data/DS_Map.h"
#include "data/DS_Priority.h"
#include "data/DS_Stack.h"

#include <cmath>
#include <cstring>
#include <vector>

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
    // The cells are script data: charged to the memory budget, which may refuse them.
    auto* grown = static_cast<RValue*>(
        MEM_REALLOC_BUDGETED(cells, static_cast<uint32_t>(newCapacity * static_cast<int64_t>(sizeof(RValue)))));
    if (grown == nullptr) return false;
    cells = grown;
    if (old != nullptr && old != cells) Ds_FixOwners(cells, capacity, old, capacity);
    capacity = static_cast<int32_t>(newCapacity);
    return true;
}

bool Ds_AssignCells(RValue*& cells, int32_t& capacity, const RValue* source, int32_t sourceCells) {
    if (!Ds_GrowCells(cells, capacity, sourceCells)) return false;
    for (int32_t i = 0; i < capacity; ++i) {
        if (i < sourceCells)
            Ds_Assign(cells[i], source[i]);
        else
            Ds_Release(cells[i]);
    }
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
    table.ReleaseAll();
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

// Clearing a list or map destroys the structures its marked values own, each with its own clear
// first, so their marked values go too: a depth-first walk in element order. The walk keeps its
// place in every structure it is inside on a work list of its own, so a chain of any length
// costs heap memory, never machine stack.
class DsNestedClear {
public:
    static void Run(CDS_List* list, CDS_Map* map) {
        if (list != nullptr ? list->m_clearing : map->m_clearing) return;
        // Nothing to walk in an empty structure (as each destroyed one is when deleted below).
        if (list != nullptr ? list->m_count == 0 : map->Count() == 0) return;
        // A map without marked values owns nothing to destroy: its entries are only released.
        if (map != nullptr && map->m_markedValues == 0) {
            map->m_clearing = true;
            map->ReleaseAll();
            map->m_clearing = false;
            return;
        }
        std::vector<Frame> work;
        if (list != nullptr) {
            Enter(work, list, false);
        } else {
            Enter(work, map, false);
        }
        while (!work.empty()) {
            if (work.back().list != nullptr ? StepList(work) : StepMap(work)) continue;
            Frame done = work.back();
            work.pop_back();
            if (done.list != nullptr) {
                done.list->m_count = 0;
                done.list->m_clearing = false;
            } else {
                done.map->ReleaseAll();
                done.map->m_clearing = false;
            }
            // Its destructor finds it empty and frees the rest.
            if (done.owned) {
                delete done.list;
                delete done.map;
            }
        }
    }

private:
    struct Frame {
        CDS_List* list;   // the structure being cleared: a list ...
        CDS_Map* map;     // ... or a map
        bool owned;       // taken out of its table: deleted once cleared
        int32_t index;    // list: the next element; map: the bucket of node
        DsMapNode* node;  // map: the next node to look at (null: the head of bucket index)
    };

    static void Enter(std::vector<Frame>& work, CDS_List* list, bool owned) {
        list->m_clearing = true;
        work.push_back(Frame{list, nullptr, owned, 0, nullptr});
    }

    static void Enter(std::vector<Frame>& work, CDS_Map* map, bool owned) {
        map->m_clearing = true;
        map->LinkPending();
        work.push_back(Frame{nullptr, map, owned, 0, nullptr});
    }

    // The structure a marked value owns is taken out of its table and entered. A mark naming
    // nothing, or a structure already being cleared (a cycle of marks), destroys nothing.
    static void EnterChild(std::vector<Frame>& work, const RValue& value) {
        int32_t id = Ds_TruncInt32(value.val);
        if (value.kind & VALUE_MARK_DS_MAP) {
            CDS_Map* m = g_DsMaps.Get(id);
            if (m == nullptr || m->m_clearing) return;
            g_DsMaps.Release(id);
            Enter(work, m, true);
        } else {
            CDS_List* l = g_DsLists.Get(id);
            if (l == nullptr || l->m_clearing) return;
            g_DsLists.Release(id);
            Enter(work, l, true);
        }
    }

    // One element of the list on top; false when it has none left. The element (a real when it
    // is marked) is released before the structure it named is entered.
    static bool StepList(std::vector<Frame>& work) {
        Frame& f = work.back();
        if (f.index >= f.list->m_count) return false;
        RValue& v = f.list->m_values[f.index++];
        RValue owner = v;
        bool marked = Ds_IsMarked(v);
        v.kind &= 0x0000FFFFu;
        Ds_Release(v);
        if (marked) EnterChild(work, owner);
        return true;
    }

    // One entry of the map on top, in iteration order; false when it has none left. The entries
    // are released when the walk leaves the map.
    static bool StepMap(std::vector<Frame>& work) {
        Frame& f = work.back();
        CDS_Map* m = f.map;
        DsMapNode* n = f.node;
        while (n == nullptr && f.index <= m->m_lastSlot) {
            n = m->m_buckets[f.index].head;
            if (n == nullptr) ++f.index;
        }
        if (n == nullptr) return false;
        f.node = n->next;
        if (f.node == nullptr) ++f.index;
        if (Ds_IsMarked(n->entry.value)) EnterChild(work, n->entry.value);
        return true;
    }
};

void Ds_ClearNested(CDS_List* list) { DsNestedClear::Run(list, nullptr); }
void Ds_ClearNested(CDS_Map* map) { DsNestedClear::Run(nullptr, map); }

void Ds_DestroyAll() {
    // Lists and maps first: their clears may destroy children through marks.
    DestroyTable(g_DsLists);
    DestroyTable(g_DsMaps);
    DestroyTable(g_DsStacks);
    DestroyTable(g_DsQueues);
    DestroyTable(g_DsPriorities);
    DestroyTable(g_DsGrids);
}
