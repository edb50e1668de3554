// Pairs of a value and its priority in two parallel unsorted arrays; the value of the lowest or
// highest priority is found by a linear scan.
#pragma once

#include "data/DS_Value.h"

#include <cstdint>

class CDS_Priority {
public:
    CDS_Priority() = default;
    virtual ~CDS_Priority();
    CDS_Priority(const CDS_Priority&) = delete;
    CDS_Priority& operator=(const CDS_Priority&) = delete;

    void Add(const RValue& value, const RValue& priority);
    int32_t Size() const { return m_count; }
    bool Empty() const { return m_count == 0; }
    RValue* FindMin();
    RValue* FindMax();
    RValue* FindPriority(const RValue& value);
    void ChangePriority(const RValue& value, const RValue& priority);
    void DeleteValue(const RValue& value);
    // out (holding nothing yet) receives the removed value; the real 0 for an empty queue.
    void DeleteMin(RValue* out);
    void DeleteMax(RValue* out);
    void Clear();
    void Assign(const CDS_Priority* source);
    void WriteText(char** out) const;
    bool ReadText(const char* text, bool legacy);

    int32_t ValueCapacity() const { return m_valueCapacity; }
    int32_t PriorityCapacity() const { return m_priorityCapacity; }
    RValue* Values() { return m_values; }
    RValue* Priorities() { return m_priorities; }

private:
    int32_t Best(int sign) const;
    int32_t IndexOf(const RValue& value) const;
    void RemoveAt(int32_t index, RValue* out);

    int32_t m_count = 0;
    int32_t m_valueCapacity = 0;
    RValue* m_values = nullptr;
    int32_t m_priorityCapacity = 0;
    RValue* m_priorities = nullptr;
};
