// Growable list of pointers: starts with room for 32 and doubles when full. Storage comes from
// the tracked memory manager.
#pragma once

#include "foundation/MemoryManager.h"

#include <cstdint>

template <typename T>
class List {
public:
    static constexpr int32_t kInitialCapacity = 32;

    List() : m_items(nullptr), m_capacity(0), m_count(0) { Init(); }
    ~List() { Free(); }
    List(const List&) = delete;
    List& operator=(const List&) = delete;

    // Fresh storage for 32 null entries (any previous storage is freed first).
    void Init() {
        Free();
        m_items = static_cast<T**>(MemoryManager::Alloc(
            MemoryManager_ArrayBytes(kInitialCapacity, sizeof(T*)), __FILE__, __LINE__, true));
        m_capacity = kInitialCapacity;
    }

    // Grows first when full (even when the item turns out to be present), then answers the index
    // of the item, adding it at the end when it is not in the list yet.
    int32_t AddUnique(T* item) {
        if (m_count >= m_capacity) Grow();
        int32_t at = IndexOf(item);
        if (at >= 0) return at;
        m_items[m_count] = item;
        return m_count++;
    }

    // Index of the first entry equal to item, or -1.
    int32_t IndexOf(const T* item) const {
        for (int32_t i = 0; i < m_count; ++i)
            if (m_items[i] == item) return i;
        return -1;
    }

    // Removes the entry at index (later entries move down one); false for an index outside.
    bool RemoveAt(int32_t index) {
        if (index < 0 || index >= m_count) return false;
        for (int32_t i = index; i + 1 < m_count; ++i) m_items[i] = m_items[i + 1];
        m_items[--m_count] = nullptr;
        return true;
    }

    // Forgets every entry, keeping the storage.
    void Clear() {
        for (int32_t i = 0; i < m_count; ++i) m_items[i] = nullptr;
        m_count = 0;
    }

    // Frees the storage; items, capacity and count all become zero.
    void Free() {
        MemoryManager::Free(m_items);
        m_items = nullptr;
        m_capacity = 0;
        m_count = 0;
    }

    T* Get(int32_t index) const { return index >= 0 && index < m_count ? m_items[index] : nullptr; }
    T* operator[](int32_t index) const { return m_items[index]; }
    int32_t GetCount() const { return m_count; }
    int32_t GetCapacity() const { return m_capacity; }
    T** GetItems() const { return m_items; }

private:
    void Grow() {
        // A list whose storage was freed starts again at 32 entries.
        int64_t grown = m_capacity > 0 ? static_cast<int64_t>(m_capacity) * 2 : kInitialCapacity;
        m_items = static_cast<T**>(MemoryManager::ReAlloc(
            m_items, static_cast<uint32_t>(MemoryManager_ArrayBytes(grown, sizeof(T*))), __FILE__, __LINE__));
        m_capacity = static_cast<int32_t>(grown);
    }

    T** m_items;
    int32_t m_capacity;
    int32_t m_count;
};
