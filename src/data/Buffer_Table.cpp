/*
 * Hands out integer ids for buffers through one growable table of pointers, where a null slot
 * means the id is unused. Creation asks for an id first and fills the slot only once the buffer
 * exists, so a refused buffer leaves the id available. Deletion destroys the buffer, empties the
 * slot and returns the id for reuse.
 */
#include <cstring>

#include "data/Buffer.h"
#include "foundation/MemoryManager.h"
#include "vm/Code_Error.h"

BufferTable g_BufferTable;

int32_t Buffer_NewIndex() {
    BufferTable& t = g_BufferTable;
    // The test tells the free list which candidate ids already have a buffer; a negative answer
    // means none is left.
    int32_t id = t.freeIds.Lowest([](int32_t i) { return g_BufferTable.slots[i] != nullptr; });
    if (id >= 0) return id;
    // Every slot is taken: double the table (32 slots to start with); the old size is the id.
    int32_t old = t.size;
    int32_t grown = old == 0 ? 32 : old * 2;
    auto** slots = static_cast<IBuffer**>(MEM_ALLOCZ(static_cast<int64_t>(grown) * sizeof(IBuffer*)));
    if (old > 0) std::memcpy(slots, t.slots, static_cast<size_t>(old) * sizeof(IBuffer*));
    MemoryManager::Free(t.slots);
    t.slots = slots;
    t.size = grown;
    // The returned id is pushed too, because it counts as taken only when its slot is filled. A
    // full table of 32 grows to 64, pushes 32 to 63 and answers 32.
    for (int32_t i = old; i < grown; ++i) t.freeIds.Push(i);
    return old;
}

int32_t Buffer_Create(int32_t size, int32_t kind, int32_t alignment) {
    // Callers check sizes from scripts; anything else out of range is refused here too rather
    // than allocated.
    if (size < 0 || size > Buffer_MaxSize) return -1;
    int32_t id = Buffer_NewIndex();
    // The unsigned cast turns a negative kind into a huge number, so one comparison refuses both
    // ends.
    if (static_cast<uint32_t>(kind) > buffer_vbuffer) {
        Error_Fatal("Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, "
                    "buffer_fast, buffer_vbuffer");
        return id;
    }
    IBuffer* buffer;
    if (kind == buffer_fast)
        buffer = new Buffer_Fast(size, kind, alignment);
    else
        buffer = new Buffer_Standard(size, kind, alignment);
    if (buffer->m_Size != size) {  // past the memory budget: refused, the id stays free
        delete buffer;
        return -1;
    }
    g_BufferTable.slots[id] = buffer;
    return id;
}

int32_t Buffer_CreateFromMemory(void* data, int32_t size, bool owns) {
    int32_t id = Buffer_NewIndex();
    g_BufferTable.slots[id] = new Buffer_Standard(data, size, buffer_fixed, 1, owns);
    return id;
}

IBuffer* Buffer_Get(int32_t id) {
    if (id < 0 || id >= g_BufferTable.size) return nullptr;
    return g_BufferTable.slots[id];
}

void Buffer_Delete(int32_t id) {
    if (id < 0 || id >= g_BufferTable.size || g_BufferTable.slots[id] == nullptr) return;
    delete g_BufferTable.slots[id];
    g_BufferTable.slots[id] = nullptr;
    g_BufferTable.freeIds.Push(id);
}

// Size goes back to 0 together with the table, so Buffer_Get answers null for old ids instead of
// reading freed slots.
void Buffer_FreeAll() {
    for (int32_t i = 0; i < g_BufferTable.size; ++i) delete g_BufferTable.slots[i];
    MemoryManager::Free(g_BufferTable.slots);
    g_BufferTable.slots = nullptr;
    g_BufferTable.size = 0;
    g_BufferTable.freeIds.Reset(0);
}
