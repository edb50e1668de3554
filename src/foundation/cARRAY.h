// Length-plus-array templates: {int32 length, items}. They grow to exactly the length asked for
// and never give storage back until set to length 0; shrinking only lowers the length, so a
// later growth shows the old entries again. Storage comes from the tracked memory manager.
#pragma once

#include "foundation/MemoryManager.h"

#include <cstdint>
#include <type_traits>

namespace carray_detail {
// Grows items to hold n entries of elemSize bytes (new entries zero; never shrinks).
inline void* Grow(void* items, int32_t n, size_t elemSize, const char* file, int32_t line) {
    return MemoryManager::ReAlloc(items, static_cast<uint32_t>(MemoryManager_ArrayBytes(n, elemSize)), file,
                                  line);
}
}  // namespace carray_detail

// Items are owned objects: length 0 destroys and deletes each non-null one.
template <typename T>
struct cARRAY_CLASS {
    int32_t length = 0;
    T** items = nullptr;

    cARRAY_CLASS() = default;
    ~cARRAY_CLASS() { SetLength(0); }
    cARRAY_CLASS(const cARRAY_CLASS&) = delete;
    cARRAY_CLASS& operator=(const cARRAY_CLASS&) = delete;

    // A negative length is ignored.
    void SetLength(int32_t n) {
        if (n == length || n < 0) return;
        if (n > 0) {
            items = static_cast<T**>(carray_detail::Grow(items, n, sizeof(T*), __FILE__, __LINE__));
            length = n;
            return;
        }
        for (int32_t i = 0; i < length; ++i) {
            delete items[i];
            items[i] = nullptr;
        }
        MemoryManager::Free(items);
        items = nullptr;
        length = 0;
    }

    T*& operator[](int32_t i) { return items[i]; }
    T* operator[](int32_t i) const { return items[i]; }
    int32_t GetLength() const { return length; }
};

// Items point at tracked blocks: length 0 frees each element the manager owns and forgets the
// others.
template <typename T>
struct cARRAY_MEMORY {
    int32_t length = 0;
    T** items = nullptr;

    cARRAY_MEMORY() = default;
    ~cARRAY_MEMORY() { SetLength(0); }
    cARRAY_MEMORY(const cARRAY_MEMORY&) = delete;
    cARRAY_MEMORY& operator=(const cARRAY_MEMORY&) = delete;

    void SetLength(int32_t n) {
        if (n == length || n < 0) return;
        if (n > 0) {
            items = static_cast<T**>(carray_detail::Grow(items, n, sizeof(T*), __FILE__, __LINE__));
            length = n;
            return;
        }
        for (int32_t i = 0; i < length; ++i) {
            if (MemoryManager::IsAllocated(items[i])) MemoryManager::Free(items[i]);
            items[i] = nullptr;
        }
        MemoryManager::Free(items);
        items = nullptr;
        length = 0;
    }

    T*& operator[](int32_t i) { return items[i]; }
    T* operator[](int32_t i) const { return items[i]; }
    int32_t GetLength() const { return length; }
};

// Items are plain structures stored by value (copied bytewise when the storage moves).
template <typename T>
struct cARRAY_STRUCTURE {
    static_assert(std::is_trivially_copyable_v<T>, "cARRAY_STRUCTURE moves its items bytewise");
    int32_t length = 0;
    T* items = nullptr;

    cARRAY_STRUCTURE() = default;
    ~cARRAY_STRUCTURE() { SetLength(0); }
    cARRAY_STRUCTURE(const cARRAY_STRUCTURE&) = delete;
    cARRAY_STRUCTURE& operator=(const cARRAY_STRUCTURE&) = delete;

    void SetLength(int32_t n) {
        if (n < 0) return;
        if (n > 0) {
            items = static_cast<T*>(carray_detail::Grow(items, n, sizeof(T), __FILE__, __LINE__));
            length = n;
            return;
        }
        MemoryManager::Free(items);
        items = nullptr;
        length = 0;
    }

    T& operator[](int32_t i) { return items[i]; }
    const T& operator[](int32_t i) const { return items[i]; }
    int32_t GetLength() const { return length; }
};
