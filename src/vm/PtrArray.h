// A growable array of pointers {capacity, items, count}: the runner's per-step lists of
// instances (depth changed, object changed, activation changed) are of this form.
#pragma once

#include <cstdint>

struct PtrArray {
    int32_t capacity;
    void** items;
    int32_t count;
};

// The index of pointer when the array already holds it (linear search); otherwise appends it
// and answers its new index. A full array doubles its capacity first (an empty one starts at 8).
int32_t PtrArray_AddUnique(PtrArray* array, void* pointer);
// Frees the items block; the array is left empty.
void PtrArray_Free(PtrArray* array);
