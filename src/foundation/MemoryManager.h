// The tracked heap: every block the engine's own code allocates carries a 16-byte header
// (size, two magic words, a reserved word) and moves the global counters.
#pragma once

#include <cstddef>
#include <cstdint>

class MemoryManager {
public:
    // size 0 gives null and leaves the counters alone.
    static void* Alloc(int32_t size, const char* file, int32_t line, bool zeroFill);
    // Null: nothing. Tracked: counters fall, block released. Anything else goes to free().
    static void Free(void* p);
    // Grows a tracked block (never shrinks); null makes a new zero-filled block.
    static void* ReAlloc(void* p, uint32_t size, const char* file, int32_t line);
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

#define MEM_ALLOC(size) MemoryManager::Alloc((int32_t)(size), __FILE__, __LINE__, false)
#define MEM_ALLOCZ(size) MemoryManager::Alloc((int32_t)(size), __FILE__, __LINE__, true)
#define MEM_REALLOC(p, size) MemoryManager::ReAlloc((p), (uint32_t)(size), __FILE__, __LINE__)
#define MEM_FREE(p) MemoryManager::Free(p)
