// A stable merge sort that stays inside its arrays and ends whatever the comparator answers
// (comparators of data structures are not strict weak orderings: precision-based equality,
// NaN, mixed kinds). For a consistent comparator it gives the result of an insertion sort.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

// before(a, b): true when b must be placed before a, i.e. the insertion sort would move b
// in front of a. Elements are moved bytewise (trivially relocatable).
template <class T, class Before>
void Ds_StableSort(T* items, int32_t n, Before mustSwap) {
    if (n < 2) return;
    // Short runs by insertion sort, bounded by the run start.
    const int32_t kRun = 16;
    alignas(T) unsigned char tmp[sizeof(T)];
    for (int32_t lo = 0; lo < n; lo += kRun) {
        int32_t hi = lo + kRun < n ? lo + kRun : n;
        for (int32_t i = lo + 1; i < hi; ++i) {
            int32_t j = i;
            while (j > lo && mustSwap(items[j - 1], items[j])) {
                std::memcpy(tmp, static_cast<void*>(&items[j - 1]), sizeof(T));
                std::memcpy(static_cast<void*>(&items[j - 1]), static_cast<void*>(&items[j]), sizeof(T));
                std::memcpy(static_cast<void*>(&items[j]), tmp, sizeof(T));
                --j;
            }
        }
    }
    if (n <= kRun) return;
    std::vector<unsigned char> buffer(static_cast<size_t>(n) * sizeof(T));
    T* src = items;
    T* dst = reinterpret_cast<T*>(buffer.data());
    for (int32_t width = kRun; width < n; width *= 2) {
        for (int32_t lo = 0; lo < n; lo += 2 * width) {
            int32_t mid = lo + width < n ? lo + width : n;
            int32_t hi = lo + 2 * width < n ? lo + 2 * width : n;
            int32_t a = lo, b = mid, o = lo;
            while (a < mid && b < hi) {
                // Take the right element first only when it must pass the left one.
                if (mustSwap(src[a], src[b]))
                    std::memcpy(static_cast<void*>(&dst[o++]), static_cast<void*>(&src[b++]), sizeof(T));
                else
                    std::memcpy(static_cast<void*>(&dst[o++]), static_cast<void*>(&src[a++]), sizeof(T));
            }
            if (a < mid) std::memcpy(static_cast<void*>(&dst[o]), static_cast<void*>(&src[a]), sizeof(T) * (mid - a)), o += mid - a;
            if (b < hi) std::memcpy(static_cast<void*>(&dst[o]), static_cast<void*>(&src[b]), sizeof(T) * (hi - b));
        }
        T* t = src;
        src = dst;
        dst = t;
    }
    if (src != items) std::memcpy(static_cast<void*>(items), static_cast<void*>(src), sizeof(T) * static_cast<size_t>(n));
}
