// Copy and release of counted values, and array records: element read and write with copy on
// write for a shared record.
#include "vm/RValue.h"

#include <cstring>

#include "foundation/MemoryManager.h"
#include "vm/Code_Error.h"
#include "vm/Debug_Handles.h"

ArrayIndexErrorInfo ArrayIndexError = {0, 0, 0, 0, 0};
double g_ComparisonEpsilon = 0.00001;

namespace {

int32_t s_arrayLive = 0;

// Records whose count reached 0, destroyed by one loop so that deeply nested arrays never
// recurse on the machine stack.
RefArray** s_dying = nullptr;
int32_t s_dyingCount = 0;
int32_t s_dyingCapacity = 0;
bool s_destroying = false;

void Array_Destroy(RefArray* a) {
    DebugHandle_Forget(a);
    for (int32_t r = 0; r < a->rowCount; ++r) {
        RefArrayRow& row = a->rows[r];
        for (int32_t c = 0; c < row.length; ++c) RValue_Release(&row.items[c]);
        MEM_FREE(row.items);
    }
    MEM_FREE(a->rows);
    MEM_FREE(a);
    --s_arrayLive;
}

void Array_LastReferenceGone(RefArray* a) {
    if (s_dyingCount == s_dyingCapacity) {
        int32_t cap = s_dyingCapacity == 0 ? 64 : s_dyingCapacity * 2;
        auto* list = static_cast<RefArray**>(MEM_ALLOC(size_t(cap) * sizeof(RefArray*)));
        if (s_dying != nullptr) {
            std::memcpy(list, s_dying, size_t(s_dyingCount) * sizeof(RefArray*));
            MEM_FREE(s_dying);
        }
        s_dying = list;
        s_dyingCapacity = cap;
    }
    s_dying[s_dyingCount++] = a;
    if (s_destroying) return;
    s_destroying = true;
    while (s_dyingCount > 0) Array_Destroy(s_dying[--s_dyingCount]);
    s_destroying = false;
}

inline void SplitIndex(int32_t index, int32_t* row, int32_t* column) {
    *row = index / ARRAY_COLUMNS_PER_ROW;
    *column = index % ARRAY_COLUMNS_PER_ROW;
}

void FillIndexError(const RefArray* a, int32_t row, int32_t column) {
    ArrayIndexError.failed = 1;
    ArrayIndexError.row = row;
    ArrayIndexError.column = column;
    ArrayIndexError.rowCount = a ? a->rowCount : 0;
    ArrayIndexError.rowLength = (a && row >= 0 && row < a->rowCount) ? a->rows[row].length : -1;
}

// Moves a value that was built in a temporary into its slot, keeping array ownership on the slot.
inline void MoveInto(RValue* slot, const RValue& tmp) {
    *slot = tmp;
    if ((tmp.kind & VALUE_KIND_MASK) == VALUE_ARRAY && tmp.pRefArray && tmp.pRefArray->owner == &tmp)
        tmp.pRefArray->owner = slot;
}

}  // namespace

void COPY_RValue_Counted(RValue* dst, const RValue* src) {
    switch (src->kind & VALUE_KIND_MASK) {
    case VALUE_STRING:
        if (src->pRefString != nullptr) src->pRefString->m_refCount++;
        break;
    case VALUE_ARRAY:
        if (RefArray* a = src->pRefArray) {
            a->refCount++;
            if (a->owner == nullptr) a->owner = dst;
        }
        break;
    case VALUE_PTR:
        // Only one holder may delete an owned object: the copy borrows it.
        dst->flags &= ~VALUE_FLAG_OWNED;
        break;
    default:
        break;
    }
}

void FREE_RValue_Counted(RValue* v) {
    switch (v->kind & VALUE_KIND_MASK) {
    case VALUE_STRING:
        v->pRefString = RefString_ReleasePtr(v->pRefString);
        break;
    case VALUE_ARRAY:
        if (RefArray* a = v->pRefArray) {
            v->pRefArray = nullptr;
            --a->refCount;
            if (a->owner == v) a->owner = nullptr;
            if (a->refCount <= 0) Array_LastReferenceGone(a);
        }
        break;
    case VALUE_PTR:
        if ((v->flags & VALUE_FLAG_OWNED) && v->ptr != nullptr) {
            auto* object = static_cast<COwnedObject*>(v->ptr);
            v->ptr = nullptr;
            v->flags &= ~VALUE_FLAG_OWNED;
            delete object;
        }
        break;
    default:
        break;
    }
}

RefArray* RefArray_Create(RValue* owner) {
    auto* a = static_cast<RefArray*>(MEM_ALLOCZ(sizeof(RefArray)));
    a->refCount = 1;
    a->owner = owner;
    ++s_arrayLive;
    return a;
}

RefArray* RefArray_Clone(RefArray* record, RValue* newOwner) {
    if (record == nullptr) return nullptr;
    RefArray* c = RefArray_Create(newOwner);
    if (record->rowCount > 0) {
        c->rows = static_cast<RefArrayRow*>(MEM_ALLOCZ_BUDGETED(size_t(record->rowCount) * sizeof(RefArrayRow)));
        if (c->rows == nullptr) {
            Array_Destroy(c);
            return nullptr;
        }
        c->rowCount = record->rowCount;
        for (int32_t r = 0; r < record->rowCount; ++r) {
            const RefArrayRow& from = record->rows[r];
            RefArrayRow& to = c->rows[r];
            if (from.length > 0) {
                to.items = static_cast<RValue*>(MEM_ALLOCZ_BUDGETED(size_t(from.length) * sizeof(RValue)));
                if (to.items == nullptr) {  // past the memory budget: the part copied goes again
                    Array_Destroy(c);
                    return nullptr;
                }
                to.length = from.length;
                for (int32_t i = 0; i < from.length; ++i) COPY_RValue(&to.items[i], &from.items[i]);
            }
        }
    }
    return c;
}

int32_t RefArray_LiveCount() { return s_arrayLive; }

void RefArray_ForEach(RefArray* record, void (*fn)(RValue* element, void* user), void* user) {
    if (record == nullptr) return;
    record->ForEachElement([&](RValue& e) { fn(&e, user); });
}

bool RValue_ArrayGet(RValue* result, RValue* source, int32_t index) {
    if ((source->kind & VALUE_KIND_MASK) != VALUE_ARRAY) {
        if (index != ARRAY_INDEX_NONE) Error_Fatal("trying to index a variable which is not an array");
        RValue_Assign(result, source);
        return true;
    }
    RefArray* a = source->pRefArray;
    if (a != nullptr && a->owner == nullptr) a->owner = source;
    if (index == ARRAY_INDEX_NONE) {
        RValue_Assign(result, source);
        return true;
    }
    int32_t row, column;
    SplitIndex(index, &row, &column);
    if (a != nullptr && row >= 0 && row < a->rowCount && column >= 0 && column < a->rows[row].length) {
        RValue_Assign(result, &a->rows[row].items[column]);
        return true;
    }
    FillIndexError(a, row, column);
    RValue_SetReal(result, 0.0);
    return false;
}

void RValue_ArrayStore(RValue* target, const RValue* value, int32_t index) {
    int32_t row, column;
    SplitIndex(index, &row, &column);
    if ((target->kind & VALUE_KIND_MASK) != VALUE_ARRAY) return;
    RefArray* a = target->pRefArray;
    if (a == nullptr) a = target->pRefArray = RefArray_Create(target);
    // Take the copy first: value may be an element of this very array, and growing may move it.
    RValue tmp;
    COPY_RValue(&tmp, value);
    // Growth is charged to the memory budget of script data; past it nothing is stored and the
    // store fails as an index the array cannot reach. The row table grows to a row that is not
    // negative before a negative column is refused, so the failure reports the rows it made.
    if (row >= a->rowCount) {
        auto* rows = static_cast<RefArrayRow*>(MEM_REALLOC_BUDGETED(a->rows, size_t(row + 1) * sizeof(RefArrayRow)));
        if (rows == nullptr) {
            FillIndexError(a, row, column);
            RValue_Release(&tmp);
            return;
        }
        a->rows = rows;
        a->rowCount = row + 1;
    }
    if (row < 0 || column < 0) {
        FillIndexError(a, row, column);
        RValue_Release(&tmp);
        return;
    }
    RefArrayRow& r = a->rows[row];
    if (column >= r.length) {
        RValue* old = r.items;
        RValue* items = static_cast<RValue*>(MEM_REALLOC_BUDGETED(r.items, size_t(column + 1) * sizeof(RValue)));
        if (items == nullptr) {
            FillIndexError(a, row, column);
            RValue_Release(&tmp);
            return;
        }
        r.items = items;
        // Elements that are array owners moved with the items: keep the owner links pointing at them.
        if (old != r.items) {
            for (int32_t i = 0; i < r.length; ++i) {
                RValue& e = r.items[i];
                if ((e.kind & VALUE_KIND_MASK) == VALUE_ARRAY && e.pRefArray && e.pRefArray->owner == &old[i])
                    e.pRefArray->owner = &e;
            }
        }
        r.length = column + 1;
    }
    RValue* slot = &r.items[column];
    RValue_Release(slot);
    MoveInto(slot, tmp);
}

void RValue_ArraySet(RValue* target, const RValue* value, int32_t index) {
    if (index == ARRAY_INDEX_NONE) {
        if ((target->kind & VALUE_KIND_MASK) == VALUE_ARRAY && (value->kind & VALUE_KIND_MASK) == VALUE_ARRAY &&
            value->pRefArray != nullptr && value->pRefArray->owner == nullptr)
            value->pRefArray->owner = const_cast<RValue*>(value);
        RValue_Assign(target, value);
        return;
    }
    if ((target->kind & VALUE_KIND_MASK) != VALUE_ARRAY) {
        RValue tmp;
        COPY_RValue(&tmp, value);  // value may live inside what the target releases
        RValue_Release(target);
        target->kind = VALUE_ARRAY;
        target->pRefArray = nullptr;
        RValue_ArrayStore(target, &tmp, index);
        RValue_Release(&tmp);
        return;
    }
    RefArray* a = target->pRefArray;
    if (a == nullptr) {
        target->pRefArray = RefArray_Create(target);
    } else if (a->owner != target && a->refCount != 1) {
        // Copy on write: this holder switches to its own clone and gives its reference to the
        // shared record back.
        RefArray* clone = RefArray_Clone(a, target);
        if (clone == nullptr) {  // past the memory budget: the store fails, the record stays shared
            FillIndexError(a, index / ARRAY_COLUMNS_PER_ROW, index % ARRAY_COLUMNS_PER_ROW);
            return;
        }
        RValue tmp;
        COPY_RValue(&tmp, value);
        target->pRefArray = clone;
        --a->refCount;
        if (a->refCount <= 0) Array_LastReferenceGone(a);
        RValue_ArrayStore(target, &tmp, index);
        RValue_Release(&tmp);
        return;
    } else if (a->owner == nullptr) {
        a->owner = target;
    }
    RValue_ArrayStore(target, value, index);
}
