/*
 * Keeps a priority queue in two arrays where index i of both belongs to one pair. The pairs stay
 * unsorted: adding writes at the end, while finding or deleting the minimum or maximum scans every
 * priority. Deletions share one removal step that fills the gap with the last pair, so index order
 * is not insertion order once something is removed. Cells past the count must stay releasable,
 * because clearing walks the full capacities.
 */
#include "data/DS_Priority.h"

#include "foundation/MemoryManager.h"

#include <cstring>

CDS_Priority::~CDS_Priority() { Clear(); }

void CDS_Priority::Add(const RValue& value, const RValue& priority) {
    // Both arrays are checked: a growth the memory budget refused may have grown one alone.
    if (m_count >= m_valueCapacity || m_count >= m_priorityCapacity) {
        // Grown by an eighth (16 cells at least), as a stack grows.
        int64_t grown = static_cast<int64_t>(m_count) + (m_count / 8 > 16 ? m_count / 8 : 16);
        // A refused growth returns with m_count unchanged, so the pair is not added. An empty
        // queue asks for 16 cells, one of 200 pairs for 225.
        if (!Ds_GrowCells(m_values, m_valueCapacity, grown)) return;
        if (!Ds_GrowCells(m_priorities, m_priorityCapacity, grown)) return;
    }
    Ds_Assign(m_values[m_count], value);
    Ds_Assign(m_priorities[m_count], priority);
    ++m_count;
}

// Lowest (sign -1) or highest (sign 1) priority; the lowest index wins among equals.
int32_t CDS_Priority::Best(int sign) const {
    // An empty queue would also give 0, so callers test m_count first. Priorities 5, 2, 2 give
    // index 1 for sign -1 and 0 for sign 1.
    int32_t best = 0;
    for (int32_t i = 1; i < m_count; ++i) {
        int32_t c = DsValue_Compare(m_priorities[i], m_priorities[best], DsPrecision);
        if (sign < 0 ? c < 0 : c > 0) best = i;
    }
    return best;
}

// With duplicate values the lowest index wins, so changing or deleting by value touches one pair
// per call.
int32_t CDS_Priority::IndexOf(const RValue& value) const {
    for (int32_t i = 0; i < m_count; ++i)
        if (DsValue_Compare(m_values[i], value, DsPrecision) == 0) return i;
    return -1;
}

RValue* CDS_Priority::FindMin() { return m_count > 0 ? &m_values[Best(-1)] : nullptr; }
RValue* CDS_Priority::FindMax() { return m_count > 0 ? &m_values[Best(1)] : nullptr; }

RValue* CDS_Priority::FindPriority(const RValue& value) {
    int32_t i = IndexOf(value);
    return i >= 0 ? &m_priorities[i] : nullptr;
}

void CDS_Priority::ChangePriority(const RValue& value, const RValue& priority) {
    int32_t i = IndexOf(value);
    if (i >= 0) Ds_Assign(m_priorities[i], priority);
}

void CDS_Priority::DeleteValue(const RValue& value) {
    int32_t i = IndexOf(value);
    if (i < 0) return;
    RemoveAt(i, nullptr);
}

// Releases pair index and moves the last pair into its place.
void CDS_Priority::RemoveAt(int32_t index, RValue* out) {
    // The copy must come before the release, which may drop the value's last reference.
    if (out != nullptr) COPY_RValue(out, &m_values[index]);
    Ds_Release(m_values[index]);
    Ds_Release(m_priorities[index]);
    int32_t last = m_count - 1;
    if (index != last) {
        // The bytes are moved without a new reference, so the old cell must be zeroed below, or
        // Clear would release the same value twice.
        std::memcpy(static_cast<void*>(&m_values[index]), &m_values[last], sizeof(RValue));
        std::memcpy(static_cast<void*>(&m_priorities[index]), &m_priorities[last], sizeof(RValue));
        Ds_FixOwners(&m_values[index], 1, &m_values[last], 1);
        Ds_FixOwners(&m_priorities[index], 1, &m_priorities[last], 1);
    }
    Ds_Zero(m_values[last]);
    Ds_Zero(m_priorities[last]);
    --m_count;
}

void CDS_Priority::DeleteMin(RValue* out) {
    Ds_SetReal(*out, 0.0);
    if (m_count == 0) return;
    RemoveAt(Best(-1), out);
}

void CDS_Priority::DeleteMax(RValue* out) {
    Ds_SetReal(*out, 0.0);
    if (m_count == 0) return;
    RemoveAt(Best(1), out);
}

void CDS_Priority::Clear() {
    for (int32_t i = 0; i < m_valueCapacity; ++i) Ds_Release(m_values[i]);
    for (int32_t i = 0; i < m_priorityCapacity; ++i) Ds_Release(m_priorities[i]);
    MEM_FREE(m_values);
    MEM_FREE(m_priorities);
    m_values = m_priorities = nullptr;
    m_count = m_valueCapacity = m_priorityCapacity = 0;
}

void CDS_Priority::Assign(const CDS_Priority* source) {
    if (source == this) return;
    if (source == nullptr) {
        Clear();
        return;
    }
    if (source->m_valueCapacity > m_valueCapacity && !Ds_GrowCells(m_values, m_valueCapacity, source->m_valueCapacity)) return;
    if (source->m_priorityCapacity > m_priorityCapacity &&
        !Ds_GrowCells(m_priorities, m_priorityCapacity, source->m_priorityCapacity))
        return;
    Ds_AssignCells(m_values, m_valueCapacity, source->m_values, source->m_valueCapacity);
    Ds_AssignCells(m_priorities, m_priorityCapacity, source->m_priorities, source->m_priorityCapacity);
    // The count is set last: a refused growth above leaves the old pairs and count in place.
    m_count = source->m_count;
}
