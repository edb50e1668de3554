// The sort of Array.prototype.sort: a quicksort (middle element as pivot, not stable) run on
// an explicit stack, so equal or sorted values cannot exhaust the machine stack, over a copy of
// the element storage that is stored back when the sort ends.
#pragma once

#include <cstdint>

#include "vm/RValue.h"

class QVObjectBase;

enum : int {
    JS_SORT_DONE = 0,
    JS_SORT_EXCEPTION = -4,          // a comparison raised an exception (left pending)
    JS_SORT_CONVERSION_FAILED = -5,  // a value could not be converted or compared
};

// A comparison: negative, zero or positive, or one of the failure statuses above.
typedef int (*JS_SortCompare)(void* context, const RValue* x, const RValue* y);

// Sorts values[low .. high] in place with the comparison; the first failure stops the sort
// and is answered.
int JS_QuickSort(RValue* values, int32_t low, int32_t high, void* context, JS_SortCompare compare);

// Sorts the element storage of o: by compareFn when given (called with no this object and two
// arguments), else by the default order (undefined last, the rest as strings by bytes).
int JS_SortElements(QVObjectBase* o, QVObjectBase* compareFn);
