#include "data/DS_Stack.h"

#include "foundation/MemoryManager.h"

CDS_Stack::~CDS_Stack() { Clear(); }

void CDS_Stack::Push(const RValue& value) {
    // Grown by an eighth (16 cells at least), so that a long run of pushes copies each cell a
    // few times only.
    if (m_count >= m_capacity &&
        !Ds_GrowCells(m_values, m_capacity, static_cast<int64_t>(m_count) + (m_count / 8 > 16 ? m_count / 8 : 16)))
        return;
    Ds_Assign(m_values[m_count], value);
    ++m_count;
}

RValue* CDS_Stack::Pop() {
    if (m_count <= 0) return nullptr;
    --m_count;
    return &m_values[m_count];
}

RValue* CDS_Stack::Top() { return m_count > 0 ? &m_values[m_count - 1] : nullptr; }

void CDS_Stack::Clear() {
    // Popped cells above the count still hold their values until overwritten.
    for (int32_t i = 0; i < m_capacity; ++i) Ds_Release(m_values[i]);
    MEM_FREE(m_values);
    m_values = nullptr;
    m_count = 0;
    m_capacity = 0;
}

void CDS_Stack::Assign(const CDS_Stack* source) {
    if (source == this) return;
    if (source == nullptr) {
        Clear();
        return;
    }
    if (!Ds_AssignCells(m_values, m_capacity, source->m_values, source->m_capacity)) return;
    m_count = source->m_count;
}

CDS_Queue::~CDS_Queue() {
    Clear();
    MEM_FREE(m_values);
}

void CDS_Queue::Enqueue(const RValue& value) {
    if (m_end >= m_length) {
        // The array memory survives Clear; a grow only ever extends it.
        // Grown by an eighth (16 cells at least), as a stack grows.
        if (m_allocated < m_end + 16 &&
            !Ds_GrowCells(m_values, m_allocated, static_cast<int64_t>(m_end) + (m_end / 8 > 16 ? m_end / 8 : 16)))
            return;
        m_length = m_end + 16;
    }
    Ds_Assign(m_values[m_end], value);
    ++m_end;
}

RValue* CDS_Queue::Dequeue() {
    if (m_start == m_end) return nullptr;
    int32_t h = m_start++;
    if (m_start > 16 && m_start > m_end / 2) {
        // Move the live cells to the front instead of wrapping around.
        int32_t live = m_end - m_start;
        for (int32_t i = 0; i < live; ++i) Ds_Assign(m_values[i], m_values[m_start + i]);
        m_end = live;
        m_start = 0;
    }
    return &m_values[h];
}

RValue* CDS_Queue::Head() { return m_start == m_end ? nullptr : &m_values[m_start]; }
RValue* CDS_Queue::Tail() { return m_start == m_end ? nullptr : &m_values[m_end - 1]; }

void CDS_Queue::Clear() {
    for (int32_t i = 0; i < m_allocated; ++i) Ds_Release(m_values[i]);
    m_end = 0;
    m_start = 0;
    m_length = 0;
}

void CDS_Queue::Assign(const CDS_Queue* source) {
    if (source == this) return;
    if (source == nullptr) {
        Clear();
        return;
    }
    if (!Ds_AssignCells(m_values, m_allocated, source->m_values, source->m_length)) return;
    m_end = source->m_end;
    m_start = source->m_start;
    m_length = source->m_length;
}
