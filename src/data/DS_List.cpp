#include "data/DS_List.h"

#include "data/DS_Sort.h"
#include "data/DS_Table.h"
#include "foundation/Console.h"
#include "foundation/MemoryManager.h"
#include "foundation/Random.h"
#include "host/Host_Signals.h"

#include <cmath>
#include <cstring>

CDS_List::~CDS_List() {
    Clear();
    MEM_FREE(m_values);
    m_values = nullptr;
    m_capacity = 0;
}

bool CDS_List::Add(const RValue& value) {
    if (m_count >= m_capacity) {
        int32_t grow = m_capacity / 8 > 16 ? m_capacity / 8 : 16;
        if (!Ds_GrowCells(m_values, m_capacity, static_cast<int64_t>(m_count) + grow)) return false;
    }
    Ds_Assign(m_values[m_count], value);
    ++m_count;
    return true;
}

bool CDS_List::Insert(int32_t index, const RValue& value) {
    if (index < 0 || index > m_count) return false;
    if (m_count >= m_capacity && !Ds_GrowCells(m_values, m_capacity, static_cast<int64_t>(m_count) + 16)) return false;
    // The cell at count may still hold a value left by Set beyond a cleared end.
    Ds_Release(m_values[m_count]);
    std::memmove(static_cast<void*>(&m_values[index + 1]), static_cast<void*>(&m_values[index]),
                 sizeof(RValue) * static_cast<size_t>(m_count - index));
    Ds_Zero(m_values[index]);
    Ds_FixOwners(&m_values[index + 1], m_count - index, &m_values[index], m_count - index);
    COPY_RValue(&m_values[index], &value);
    ++m_count;
    return true;
}

bool CDS_List::Set(int32_t index, const RValue& value, RValue* old) {
    if (index < 0) return true;
    if (index >= m_count) {
        if (index >= kDsMaxCells) {
            g_pRunnerLog->Output("ds_list: index %d is beyond the largest list\n", index);
            return true;
        }
        if (index + 1 >= m_capacity &&
            !Ds_GrowCells(m_values, m_capacity, static_cast<int64_t>(index) + 1 + 16))
            return false;
        m_count = index + 1;
    } else if (m_count >= m_capacity) {
        Ds_GrowCells(m_values, m_capacity, static_cast<int64_t>(m_count) + 16);
    }
    if (old != nullptr) Ds_Assign(*old, m_values[index]);
    Ds_Assign(m_values[index], value);
    return true;
}

void CDS_List::Replace(int32_t index, const RValue& value) {
    if (index < 0 || index >= m_count) return;
    Ds_Assign(m_values[index], value);
}

void CDS_List::Delete(int32_t index) {
    if (index < 0 || index >= m_count) return;
    Ds_Release(m_values[index]);
    std::memmove(static_cast<void*>(&m_values[index]), static_cast<void*>(&m_values[index + 1]),
                 sizeof(RValue) * static_cast<size_t>(m_count - index - 1));
    Ds_Zero(m_values[m_count - 1]);
    --m_count;
    Ds_FixOwners(&m_values[index], m_count - index, &m_values[index + 1], m_count - index);
}

int32_t CDS_List::FindIndex(const RValue& value) const {
    const double precision = DsPrecision;
    const uint32_t kind = value.kind & VALUE_KIND_MASK;
    if (kind == VALUE_REAL || kind == VALUE_BOOL) {
        // A number among numbers, the usual search: DsValue_Compare's rule for two of them
        // (both as floats, their difference as a float, equal within the precision), inline.
        const double wanted = static_cast<float>(value.val);
        for (int32_t i = 0; i < m_count; ++i) {
            const RValue& cell = m_values[i];
            const uint32_t k = cell.kind & VALUE_KIND_MASK;
            if (k == VALUE_REAL || k == VALUE_BOOL) {
                const double have = static_cast<float>(cell.val);
                if (precision > std::fabs(static_cast<double>(static_cast<float>(have - wanted)))) return i;
            } else if (DsValue_Compare(cell, value, precision) == 0) {
                return i;
            }
        }
        return -1;
    }
    for (int32_t i = 0; i < m_count; ++i)
        if (DsValue_Compare(m_values[i], value, precision) == 0) return i;
    return -1;
}

namespace {

bool IsNaNNumber(const RValue& v) {
    uint32_t k = v.kind & VALUE_KIND_MASK;
    return (k == VALUE_REAL || k == VALUE_BOOL) && std::isnan(v.val);
}

bool IsNumber(const RValue& v) {
    uint32_t k = v.kind & VALUE_KIND_MASK;
    return k == VALUE_REAL || k == VALUE_BOOL || k == VALUE_INT32 || k == VALUE_INT64;
}

// The sort's comparison: the values' own ordering, except that NaN, which compares "after"
// every number in both orders, is ranked after every number.
int32_t SortCompare(const RValue& a, const RValue& b, double p) {
    bool an = IsNaNNumber(a), bn = IsNaNNumber(b);
    if (an || bn) {
        if (an && bn) return 0;
        if (an && IsNumber(b)) return 1;
        if (bn && IsNumber(a)) return -1;
    }
    return DsValue_Compare(a, b, p);
}

}  // namespace

void CDS_List::Sort(bool ascending) {
    const double p = DsPrecision;
    // Ascending moves a later value before an earlier one while the earlier is greater;
    // descending while the earlier is less or equal (equal values end reversed). A stable
    // merge sort gives the result of that insertion sort in O(n log n).
    if (ascending)
        Ds_StableSort(m_values, m_count, [p](const RValue& a, const RValue& b) { return SortCompare(a, b, p) > 0; });
    else
        Ds_StableSort(m_values, m_count, [p](const RValue& a, const RValue& b) { return SortCompare(a, b, p) <= 0; });
    Ds_FixOwners(m_values, m_count, m_values, m_count);
}

void CDS_List::Shuffle() {
    if (m_count <= 0) return;
    int64_t steps = static_cast<int64_t>(m_count) * 8;
    for (int64_t s = 0; s < steps; ++s) {
        // A huge list takes minutes: a stop signal leaves it half shuffled.
        if ((s & 0xFFFF) == 0 && Host_StopPending()) break;
        int32_t i = static_cast<int32_t>(Random_IRandom(m_count));
        int32_t j = static_cast<int32_t>(Random_IRandom(m_count));
        if (i < 0 || i >= m_count) {
            g_pRunnerLog->Output("ind1=%d\n", i);
            continue;
        }
        if (j < 0 || j >= m_count) {
            g_pRunnerLog->Output("ind2=%d\n", j);
            continue;
        }
        RValue t;
        std::memcpy(static_cast<void*>(&t), &m_values[i], sizeof(RValue));
        std::memcpy(static_cast<void*>(&m_values[i]), &m_values[j], sizeof(RValue));
        std::memcpy(static_cast<void*>(&m_values[j]), &t, sizeof(RValue));
    }
    Ds_FixOwners(m_values, m_count, m_values, m_count);
}

void CDS_List::Clear() { Ds_ClearNested(this); }

bool CDS_List::Assign(const CDS_List* source) {
    if (source == this) return true;
    if (source == nullptr) {
        Clear();
        return true;
    }
    if (!Ds_AssignCells(m_values, m_capacity, source->m_values, source->m_capacity)) return false;
    m_count = source->m_count;
    return true;
}
