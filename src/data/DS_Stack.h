// Last-in first-out and first-in first-out stores of script values.
#pragma once

#include "data/DS_Value.h"

#include <cstdint>

class CDS_Stack {
public:
    CDS_Stack() = default;
    virtual ~CDS_Stack();
    CDS_Stack(const CDS_Stack&) = delete;
    CDS_Stack& operator=(const CDS_Stack&) = delete;

    void Push(const RValue& value);
    // The removed top; it stays owned by the stack until the next push or clear, so the caller
    // copies it at once. Null when empty.
    RValue* Pop();
    RValue* Top();
    int32_t Size() const { return m_count; }
    bool Empty() const { return m_count == 0; }
    void Clear();
    void Assign(const CDS_Stack* source);
    // Text form; out receives a new tracked text (null for nothing written).
    void WriteText(char** out) const;
    bool ReadText(const char* text, bool legacy);

    int32_t Capacity() const { return m_capacity; }
    RValue* Values() { return m_values; }

private:
    int32_t m_count = 0;
    int32_t m_capacity = 0;
    RValue* m_values = nullptr;
};

class CDS_Queue {
public:
    CDS_Queue() = default;
    virtual ~CDS_Queue();
    CDS_Queue(const CDS_Queue&) = delete;
    CDS_Queue& operator=(const CDS_Queue&) = delete;

    void Enqueue(const RValue& value);
    // The removed head; owned by the queue until its cell is overwritten. Null when empty.
    RValue* Dequeue();
    RValue* Head();
    RValue* Tail();
    int32_t Size() const { return m_end - m_start; }
    bool Empty() const { return m_end == m_start; }
    void Clear();
    void Assign(const CDS_Queue* source);
    void WriteText(char** out) const;
    bool ReadText(const char* text, bool legacy);

    int32_t Start() const { return m_start; }
    int32_t End() const { return m_end; }
    int32_t Length() const { return m_length; }
    RValue* Values() { return m_values; }

private:
    int32_t m_end = 0;
    int32_t m_start = 0;
    int32_t m_length = 0;
    RValue* m_values = nullptr;
    int32_t m_allocated = 0;  // cells of the array; it outlives Clear and is reused
};
