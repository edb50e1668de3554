/*
 * Keeps a growable list of distinct pointers; freeing it releases only the block, not what the
 * pointers refer to.
 */
#include "vm/PtrArray.h"

#include "foundation/MemoryManager.h"

int32_t PtrArray_AddUnique(PtrArray* array, void* pointer) {
    for (int32_t i = 0; i < array->count; ++i)
        if (array->items[i] == pointer) return i;
    if (array->count >= array->capacity || array->items == nullptr) {
        // With 8 of 8 places taken, a ninth distinct pointer grows the block to 16.
        int32_t capacity = array->capacity > 0 ? array->capacity * 2 : 8;
        array->items = static_cast<void**>(MEM_REALLOC(array->items, MemoryManager_ArrayBytes(capacity, sizeof(void*))));
        array->capacity = capacity;
    }
    array->items[array->count] = pointer;
    return array->count++;
}

void PtrArray_Free(PtrArray* array) {
    MEM_FREE(array->items);
    array->items = nullptr;
    array->capacity = 0;
    array->count = 0;
}
