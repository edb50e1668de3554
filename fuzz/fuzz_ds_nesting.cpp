// Nested data structures built from the input bytes: lists and maps owning one another through
// marks (long chains, cycles, marks naming the holder itself or nothing), copies, text round
// trips, clears and destroys in any order, and arrays nested deep inside them written to text
// and to saves. Nothing may crash, recurse without bound or leak past the final teardown.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Fuzz_Reader.h"
#include "data/Buffer.h"
#include "data/Value_Save.h"
#include "data/DS_List.h"
#include "data/DS_Map.h"
#include "data/DS_Table.h"
#include "foundation/MemoryManager.h"
#include "vm/RValue.h"

namespace {

using Reader = FuzzReader;

// An id of the kind's table: mostly one in use, sometimes one just outside or a free one.
template <class T>
int32_t PickId(Reader& r, const DsTable<T>& table) {
    return static_cast<int32_t>(r.Byte() % (table.count + 2)) - 1;
}

uint32_t PickMark(Reader& r) {
    static const uint32_t marks[] = {VALUE_MARK_DS_LIST, VALUE_MARK_DS_MAP, VALUE_MARK_DS_LIST | VALUE_MARK_DS_MAP, 0};
    return marks[r.Byte() % 4];
}

RValue Marked(int32_t id, uint32_t mark) {
    RValue v = RValue_MakeReal(id);
    v.kind |= mark;
    return v;
}

int32_t NewList() {
    int32_t id = g_DsLists.NewIndex();
    g_DsLists.Store(id, new CDS_List());
    return id;
}

int32_t NewMap(Reader& r) {
    int32_t id = g_DsMaps.NewIndex();
    g_DsMaps.Store(id, new CDS_Map(1 + r.Byte() % 16));
    return id;
}

// What a destroy built-in does: the slot is freed, then the object deleted (its clear runs).
template <class T>
void Destroy(DsTable<T>& table, int32_t id) {
    T* p = table.Get(id);
    if (p == nullptr) return;
    table.Release(id);
    delete p;
}

void AddTo(Reader& r, int32_t holderKind, const RValue& value) {
    if (holderKind == 0) {
        if (CDS_List* l = g_DsLists.Get(PickId(r, g_DsLists))) l->Add(value);
    } else if (CDS_Map* m = g_DsMaps.Get(PickId(r, g_DsMaps))) {
        m->Set(RValue_MakeReal(r.Byte()), value, nullptr);
    }
}

// A chain of up to 8,192 structures, alternating lists and maps as the bytes say, each owning
// the next; its end may own a structure picked from the tables (a cycle, or a longer chain). The
// tables are kept to some 40,000 structures, so that runs stay quick.
void Chain(Reader& r) {
    int32_t links = (1 + r.Byte()) * 32;
    if (g_DsLists.count + g_DsMaps.count + links > 40000) return;
    bool holderIsMap = false;
    int32_t holder = NewList();
    for (int32_t i = 1; i < links; ++i) {
        bool map = (r.Byte() & 1) != 0;
        int32_t id = map ? NewMap(r) : NewList();
        RValue link = Marked(id, map ? VALUE_MARK_DS_MAP : VALUE_MARK_DS_LIST);
        if (holderIsMap) g_DsMaps.Get(holder)->Set(RValue_MakeReal(i), link, nullptr);
        else g_DsLists.Get(holder)->Add(link);
        holder = id;
        holderIsMap = map;
    }
    bool toMap = (r.Byte() & 1) != 0;
    RValue back = toMap ? Marked(PickId(r, g_DsMaps), VALUE_MARK_DS_MAP) : Marked(PickId(r, g_DsLists), VALUE_MARK_DS_LIST);
    if (holderIsMap) g_DsMaps.Get(holder)->Add(RValue_MakeReal(-1), back);
    else g_DsLists.Get(holder)->Add(back);
}

// An array nested as deep as the bytes say (up to 4,080 levels), possibly holding itself; it
// goes into a list, through the list's text form, and through a save.
void NestedArray(Reader& r) {
    int32_t depth = r.Byte() * 16;
    RValue v = RValue_MakeReal(depth);
    for (int32_t i = 0; i < depth; ++i) {
        RValue outer = RValue_MakeUndefined();
        RValue_ArraySet(&outer, &v, r.Byte() % 3);
        RValue_Release(&v);
        v = outer;
        v.pRefArray->owner = &v;
    }
    bool cyclic = depth > 0 && (r.Byte() & 1) != 0;
    if (cyclic) {
        RValue self;
        COPY_RValue(&self, &v);
        RValue_ArraySet(&v, &self, 3);
        RValue_Release(&self);
    }
    if (CDS_List* l = g_DsLists.Get(PickId(r, g_DsLists))) {
        l->Add(v);
        char* text = nullptr;
        l->WriteText(&text);
        CDS_List copy;
        copy.ReadText(text, false);
        MEM_FREE(text);
    }
    Buffer_Standard save(16, buffer_grow, 1);
    if (RValue_Save(&v, &save)) {
        save.Seek(0, 0);
        RValue back;
        RValue_Load(&back, &save);
        RValue_Release(&back);
    }
    char* base = nullptr;
    char* cursor = nullptr;
    int32_t capacity = 0;
    RValue_ToText(&cursor, &base, &capacity, &v);
    MEM_FREE(base);
    if (cyclic) {
        // The cycle is broken first, or the record would never be freed.
        RValue undef = RValue_MakeUndefined();
        RValue_ArraySet(&v, &undef, 3);
    }
    RValue_Release(&v);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader r{data, size};
    for (int ops = 0; ops < 256 && !r.Done(); ++ops) {
        switch (r.Byte() % 12) {
            case 0: NewList(); break;
            case 1: NewMap(r); break;
            case 2: {
                int32_t holderKind = r.Byte() & 1;
                bool toMap = (r.Byte() & 1) != 0;
                AddTo(r, holderKind, Marked(toMap ? PickId(r, g_DsMaps) : PickId(r, g_DsLists), PickMark(r)));
                break;
            }
            case 3:
                if (CDS_List* l = g_DsLists.Get(PickId(r, g_DsLists))) l->Clear();
                break;
            case 4:
                if (CDS_Map* m = g_DsMaps.Get(PickId(r, g_DsMaps))) m->Clear();
                break;
            case 5: Destroy(g_DsLists, PickId(r, g_DsLists)); break;
            case 6: Destroy(g_DsMaps, PickId(r, g_DsMaps)); break;
            case 7: {
                CDS_List* d = g_DsLists.Get(PickId(r, g_DsLists));
                CDS_List* s = g_DsLists.Get(PickId(r, g_DsLists));
                if (d != nullptr) d->Assign(s);
                CDS_Map* md = g_DsMaps.Get(PickId(r, g_DsMaps));
                CDS_Map* ms = g_DsMaps.Get(PickId(r, g_DsMaps));
                if (md != nullptr) md->Assign(ms);
                break;
            }
            case 8: {
                CDS_Map* m = g_DsMaps.Get(PickId(r, g_DsMaps));
                if (m == nullptr) break;
                char* text = nullptr;
                m->WriteText(&text);
                CDS_Map copy;
                copy.ReadText(text);
                MEM_FREE(text);
                break;
            }
            case 9: Chain(r); break;
            case 10: NestedArray(r); break;
            default:
                // Delete an element (a marked one leaves its structure alive).
                if (CDS_List* l = g_DsLists.Get(PickId(r, g_DsLists))) l->Delete(r.Byte() % (l->Size() + 1));
                break;
        }
    }
    Ds_DestroyAll();
    return 0;
}
