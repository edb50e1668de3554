// Small value helpers shared by every data-structure kind: kind tests, release-then-copy
// stores and the ordering used by searches, sorts and minimum/maximum.
#pragma once

#include "vm/Argument_Convert.h"
#include "vm/RValue.h"

#include <cstdint>
#include <cstring>

// Low 24 bits of the kind word: the value's kind without the nested-structure marks.
inline uint32_t Ds_Kind(const RValue& v) { return v.kind & 0xFFFFFFu; }

// Releases whatever the value holds and leaves it undefined.
inline void Ds_Release(RValue& v) { RValue_Release(&v); }

// Releases the destination, then stores a reference-counted copy of the source (safe when the
// source is held by the destination).
inline void Ds_Assign(RValue& dst, const RValue& src) { RValue_Assign(&dst, &src); }

inline void Ds_SetReal(RValue& v, double d) {
    Ds_Release(v);
    v.kind = VALUE_REAL;
    v.val = d;
}

// A cell that holds nothing: the all-zero bits (the real 0).
inline void Ds_Zero(RValue& v) { std::memset(static_cast<void*>(&v), 0, sizeof(RValue)); }

// Text and byte length of a string value; null text for a value without a record.
inline const char* Ds_StringText(const RValue& v, int32_t* length) {
    const RefString* r = v.pRefString;
    if (r == nullptr || r->m_pText == nullptr) {
        if (length) *length = 0;
        return nullptr;
    }
    if (length) *length = r->m_Size;
    return r->m_pText;
}

// Mark bits (bit 30 list, bit 31 map) on a real value.
constexpr uint32_t kDsMarkMask = 0xC0000000u;
inline bool Ds_IsMarked(const RValue& v) { return (v.kind & 0xFFFFu) == 0 && (v.kind & kDsMarkMask) != 0; }

// Truncation of a double toward zero into an int32; NaN and values outside the range give
// INT32_MIN.
inline int32_t Ds_TruncInt32(double d) { return VM_TruncInt32(d, INT32_MIN); }
inline int64_t Ds_TruncInt64(double d) { return VM_TruncInt64(d, INT64_MIN); }

// The precision of real comparisons inside data structures (ds_set_precision).
extern double DsPrecision;
void Ds_SetPrecision(double x);

// Ordering and equality of two values inside data structures: -1 a before b, 0 equal, 1 after.
int32_t DsValue_Compare(const RValue& a, const RValue& b, double precision);

// The most cells one structure may hold (512 MiB of values). Growth past it is refused: a
// script number must never make the runner ask for gigabytes.
constexpr int32_t kDsMaxCells = 1 << 25;

// Grows a tracked cell array to newCapacity cells (new cells zero: the real 0) and updates the
// capacity. False, with nothing changed, when newCapacity is above kDsMaxCells.
bool Ds_GrowCells(RValue*& cells, int32_t& capacity, int64_t newCapacity);
// True when the last read of a structure's text (ReadText) failed because the memory budget
// refused its cells rather than because the text was malformed.
bool Ds_ReadRefused();

// Copies source's first sourceCells cells over cells (grown to sourceCells first) and releases
// the cells past them. False, with nothing changed, when the growth is refused.
bool Ds_AssignCells(RValue*& cells, int32_t& capacity, const RValue* source, int32_t sourceCells);

// Cells are moved bytewise (growth, insert, delete, sort, shuffle); an array record owned by a
// moved cell must follow it. For each of the n cells whose array record's owner lay anywhere in
// the old block [oldBase, oldBase + oldCount), the cell becomes the owner.
void Ds_FixOwners(RValue* cells, int64_t n, const RValue* oldBase, int64_t oldCount);
