// A growable array of script values addressed by a zero-based index. An element may own a
// nested list or map through a mark; clearing or destroying the list destroys those children.
#pragma once

#include "data/DS_Value.h"

#include <cstdint>

class CDS_List {
public:
    CDS_List() = default;
    virtual ~CDS_List();
    CDS_List(const CDS_List&) = delete;
    CDS_List& operator=(const CDS_List&) = delete;

    int32_t Size() const { return m_count; }
    bool Empty() const { return m_count == 0; }
    RValue* At(int32_t index) { return index >= 0 && index < m_count ? &m_values[index] : nullptr; }
    // Add, Insert and Set answer false when the memory budget refused the list's growth (the
    // list is then unchanged); Insert also when the index is out of range.
    bool Add(const RValue& value);
    bool Insert(int32_t index, const RValue& value);
    // old, when given, receives a copy of the cell's previous value.
    bool Set(int32_t index, const RValue& value, RValue* old);
    void Replace(int32_t index, const RValue& value);
    void Delete(int32_t index);
    int32_t FindIndex(const RValue& value) const;
    void Sort(bool ascending);
    void Shuffle();
    void Clear();
    // False when the memory budget refused the copy (the list is then unchanged).
    bool Assign(const CDS_List* source);
    void WriteText(char** out) const;
    bool ReadText(const char* text, bool legacy);

    int32_t Capacity() const { return m_capacity; }
    bool Clearing() const { return m_clearing; }

private:
    friend class DsNestedClear;

    int32_t m_count = 0;
    int32_t m_capacity = 0;
    RValue* m_values = nullptr;
    bool m_clearing = false;  // guards against marks that name this list while it clears
};
