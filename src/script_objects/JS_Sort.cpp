#include "script_objects/JS_Sort.h"

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "script_objects/JS_Function.h"
#include "script_objects/JS_Object.h"

namespace {

// Conversion statuses of the default comparison as sort statuses.
int SortStatus(int conversionStatus) {
    if (conversionStatus == JS_NO_RESULT) return JS_SORT_CONVERSION_FAILED;
    if (conversionStatus == JS_EXCEPTION) return JS_SORT_EXCEPTION;
    return 0;
}

inline bool IsUndefined(const RValue* v) {
    const uint32_t k = RValue_Kind(v);
    return k == VALUE_UNDEFINED || k == VALUE_UNSET;
}

int CompareTexts(const RValue* a, const RValue* b) {
    const int32_t la = a->pRefString != nullptr ? a->pRefString->m_Size : 0;
    const int32_t lb = b->pRefString != nullptr ? b->pRefString->m_Size : 0;
    const int c = std::memcmp(la > 0 ? a->pRefString->m_pText : "", lb > 0 ? b->pRefString->m_pText : "",
                              static_cast<size_t>(la < lb ? la : lb));
    if (c != 0) return c < 0 ? -1 : 1;
    return la < lb ? -1 : la > lb ? 1 : 0;
}

// A text of a value for the default order: the cached key when there is one.
int TextFor(const RValue* v, RValue* text) {
    if (RValue_Kind(v) == VALUE_STRING) {
        COPY_RValue(text, v);
        return JS_DONE;
    }
    return F_JS_ToString(text, v);
}

int CompareDefault(void*, const RValue* x, const RValue* y) {
    if (IsUndefined(x)) return 1;
    if (IsUndefined(y)) return -1;
    RValue a = JS_Unset(), b = JS_Unset();
    int status = TextFor(x, &a);
    if (status == JS_DONE) status = TextFor(y, &b);
    const int r = status == JS_DONE ? CompareTexts(&a, &b) : SortStatus(status);
    RValue_Release(&a);
    RValue_Release(&b);
    return r;
}

int CompareFunction(void* context, const RValue* x, const RValue* y) {
    auto* f = static_cast<QVObjectBase*>(context);
    RValue args[2];
    for (int i = 0; i < 2; ++i) {
        const RValue* v = i == 0 ? x : y;
        if (JS_IsUnset(v)) args[i] = RValue_MakeUndefined();
        else COPY_RValue(&args[i], v);
        args[i].flags = 0;
    }
    RValue r = RValue_MakeUndefined();
    const int status = JS_Call(nullptr, &r, f, 2, args);
    RValue_Release(&args[0]);
    RValue_Release(&args[1]);
    if (status == JS_EXCEPTION) {
        RValue_Release(&r);
        return JS_SORT_EXCEPTION;
    }
    double d = 0.0;
    switch (RValue_Kind(&r)) {
        case VALUE_REAL:
        case VALUE_BOOL: d = r.val; break;
        case VALUE_INT32: d = r.v32; break;
        case VALUE_INT64: d = static_cast<double>(r.v64); break;
        default: {
            RValue n = RValue_MakeUndefined();
            F_JS_ToNumber(&n, &r);
            if (RValue_Kind(&n) == VALUE_REAL) d = n.val;
            RValue_Release(&n);
            break;
        }
    }
    RValue_Release(&r);
    d = std::trunc(d);
    return d < 0 ? -1 : d > 0 ? 1 : 0;
}

// The default order. The texts of primitive elements are made once, before the sort (their
// conversion runs no script code) and travel with their values; an object element is
// converted at each comparison, as its toString may answer differently each time.
struct KeyedEntry {
    RValue value;
    RValue text;  // unset for undefined and object values
};

int CompareKeyed(const KeyedEntry& x, const KeyedEntry& y) {
    if (IsUndefined(&x.value)) return 1;
    if (IsUndefined(&y.value)) return -1;
    if (!JS_IsUnset(&x.text) && !JS_IsUnset(&y.text)) return CompareTexts(&x.text, &y.text);
    return CompareDefault(nullptr, JS_IsUnset(&x.text) ? &x.value : &x.text, JS_IsUnset(&y.text) ? &y.value : &y.text);
}

// The quicksort on an explicit stack: the same partitions and comparisons, in the same order,
// as the recursive form (the lower part is sorted before the upper one).
template <typename T, typename Compare>
int QuickSort(T* values, int32_t low, int32_t high, Compare compare) {
    std::vector<std::pair<int32_t, int32_t>> stack;
    stack.emplace_back(low, high);
    while (!stack.empty()) {
        auto [lo, hi] = stack.back();
        stack.pop_back();
        if (lo >= hi) continue;
        std::swap(values[(lo + hi) / 2], values[lo]);
        int32_t j = lo;
        for (int32_t i = lo + 1; i <= hi; ++i) {
            const int r = compare(values[i], values[lo]);
            if (r == JS_SORT_EXCEPTION || r == JS_SORT_CONVERSION_FAILED) return r;
            if (r < 0) std::swap(values[++j], values[i]);
        }
        std::swap(values[lo], values[j]);
        stack.emplace_back(j + 1, hi);
        stack.emplace_back(lo, j - 1);
    }
    return JS_SORT_DONE;
}

}  // namespace

int JS_QuickSort(RValue* values, int32_t low, int32_t high, void* context, JS_SortCompare compare) {
    return QuickSort(values, low, high, [&](const RValue& x, const RValue& y) { return compare(context, &x, &y); });
}

int JS_SortElements(QVObjectBase* o, QVObjectBase* compareFn) {
    QVObjectBase* storage = JS_ElementStorage(o);
    if (storage == nullptr || storage->m_slotCount < 2) return JS_SORT_DONE;
    const int32_t count = storage->m_slotCount;
    // A copy: a comparison function may change the Array while the sort runs. An element
    // defined with a getter takes part with the value the getter answers, and is stored back as
    // that value.
    std::vector<KeyedEntry> entries(static_cast<size_t>(count));
    int32_t limit = count;  // slots there to copy (a getter may shorten the storage)
    int32_t copied = 0;
    for (; copied < limit; ++copied) {
        KeyedEntry& e = entries[static_cast<size_t>(copied)];
        e.text = JS_Unset();
        const RValue* slot = &storage->m_slots[copied];
        if (const RValue* v = JS_Array_ElementValue(o, slot, &e.value); v == slot) {
            COPY_RValue(&e.value, slot);
            RValue_DisownArray(&e.value, slot);
        } else if (v == nullptr) {
            // Nothing is sorted yet: the Array stays as it was.
            for (int32_t j = 0; j < copied; ++j) {
                RValue_Release(&entries[static_cast<size_t>(j)].value);
                RValue_Release(&entries[static_cast<size_t>(j)].text);
            }
            RValue_Release(&e.value);
            return JS_SORT_EXCEPTION;
        } else if (storage->m_slotCount < limit) {
            limit = storage->m_slotCount;
        }
        const uint32_t k = RValue_Kind(&e.value);
        if (compareFn == nullptr && k != VALUE_OBJECT && !IsUndefined(&e.value) && TextFor(&e.value, &e.text) != JS_DONE) {
            RValue_Release(&e.text);
            e.text = JS_Unset();
        }
    }
    // The slots a getter took away take part as absent.
    for (; copied < count; ++copied) {
        KeyedEntry& e = entries[static_cast<size_t>(copied)];
        e.value = e.text = JS_Unset();
    }
    int status;
    if (compareFn != nullptr) {
        status = QuickSort(entries.data(), 0, count - 1, [compareFn](const KeyedEntry& x, const KeyedEntry& y) {
            return CompareFunction(compareFn, &x.value, &y.value);
        });
    } else {
        status = QuickSort(entries.data(), 0, count - 1, CompareKeyed);
    }
    // Stored back as far as the sort came, the order of a stopped sort included.
    storage = JS_ElementStorage(o);
    for (int32_t i = 0; i < count; ++i) {
        KeyedEntry& e = entries[static_cast<size_t>(i)];
        if (storage != nullptr) JS_Array_Store(storage, i, &e.value);
        RValue_Release(&e.value);
        RValue_Release(&e.text);
    }
    return status;
}
