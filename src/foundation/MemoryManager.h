// The tracked heap: every block the engine's own code allocates carries a 16-byte header
// (size, two magic words, a reserved word) and moves the global counters. The reserved word
// marks a block charged to the memory budget of script-made data (MemoryBudget.h): freeing
// such a block gives its bytes back to the budget.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

class MemoryManager {
public:
    // size 0 gives null and leaves the counters alone.
    static void* Alloc(int32_t size, const char* file, int32_t line, bool zeroFill);
    // Null: nothing. Tracked: counters fall, block released. Anything else goes to free().
    static void Free(void* p);
    // Grows a tracked block (never shrinks); null makes a new zero-filled block.
    static void* ReAlloc(void* p, uint32_t size, const char* file, int32_t line);
    // The same for script-made data (buffers, grids, strings, arrays): the block is charged to
    // the memory budget, and null is returned, with nothing allocated (and, for ReAlloc, the
    // old block untouched), when the budget cannot hold it. Out of memory still ends the process.
    static void* AllocBudgeted(int32_t size, const char* file, int32_t line, bool zeroFill);
    static void* ReAllocBudgeted(void* p, uint32_t size, const char* file, int32_t line);
    template <typename T>
    static T* SetLength(T*& p, uint32_t size, const char* file, int32_t line) {
        p = static_cast<T*>(ReAlloc(p, size, file, line));
        return p;
    }
    // True only for live blocks handed out by this manager. Ownership is recorded on the
    // side, so this never reads memory around a pointer it did not hand out.
    static bool IsAllocated(const void* p);
    static void PrintTotalUsed();
    static void DumpMemory() {}
    static void FrameTick() {}
    [[noreturn]] static void OutOfMemory(int64_t requested);

    // Counters (statistics).
    static int64_t BytesInUse();
    static int64_t BytesTotalA();
    static int64_t BytesTotalB();
    static int64_t BlockCount();
};

// Turns a caller's size of any integer type into the manager's 32-bit size. A size that does
// not fit (negative, or 2 GB and above) is a request the manager can never satisfy, so it ends
// in the out-of-memory handler instead of being silently truncated to a smaller block.
template <typename N>
inline int32_t MemoryManager_CheckedSize(N size) {
    static_assert(std::is_integral_v<N> || std::is_enum_v<N>, "sizes are integers");
    if constexpr (std::is_signed_v<N>) {
        if (size < 0) MemoryManager::OutOfMemory(static_cast<int64_t>(size));
    }
    if (static_cast<uint64_t>(size) > 0x7FFFFFFFull) {
        MemoryManager::OutOfMemory(static_cast<uint64_t>(size) > 0x7FFFFFFFFFFFFFFFull
                                       ? INT64_MAX
                                       : static_cast<int64_t>(size));
    }
    return static_cast<int32_t>(size);
}

// Bytes for count elements of elemSize bytes each, through the same check (count * elemSize
// is computed in 64 bits so it cannot wrap).
inline int32_t MemoryManager_ArrayBytes(int64_t count, size_t elemSize) {
    if (count < 0) MemoryManager::OutOfMemory(count);
    if (elemSize == 0) return 0;
    if (count > 0 && static_cast<uint64_t>(count) > 0x7FFFFFFFull / elemSize)
        MemoryManager::OutOfMemory(count > INT64_MAX / static_cast<int64_t>(elemSize)
                                       ? INT64_MAX
                                       : count * static_cast<int64_t>(elemSize));
    return static_cast<int32_t>(count * static_cast<int64_t>(elemSize));
}

#define MEM_ALLOC(size) MemoryManager::Alloc(MemoryManager_CheckedSize(size), __FILE__, __LINE__, false)
#define MEM_ALLOCZ(size) MemoryManager::Alloc(MemoryManager_CheckedSize(size), __FILE__, __LINE__, true)
#define MEM_REALLOC(p, size) \
    MemoryManager::ReAlloc((p), static_cast<uint32_t>(MemoryManager_CheckedSize(size)), __FILE__, __LINE__)
#define MEM_FREE(p) MemoryManager::Free(p)
#define MEM_ALLOC_BUDGETED(size) \
    MemoryManager::AllocBudgeted(MemoryManager_CheckedSize(size), __FILE__, __LINE__, false)
#define MEM_ALLOCZ_BUDGETED(size) \
    MemoryManager::AllocBudgeted(MemoryManager_CheckedSize(size), __FILE__, __LINE__, true)
#define MEM_REALLOC_BUDGETED(p, size) \
    MemoryManager::ReAllocBudgeted((p), static_cast<uint32_t>(MemoryManager_CheckedSize(size)), __FILE__, __LINE__)

// The tracked heap as the host layer's whole-file reads take it (host/Host_Files.h): blocks
// read that way are freed with MEM_FREE like any other.
struct HostMemory;
const HostMemory& MemoryManager_HostMemory();
