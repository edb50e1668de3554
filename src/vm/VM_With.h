// The with-block record and the with-list, for the run loop's popenv: taking the next instance
// of a block over three or more is a few loads and stores, inline.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "vm/VM_Context.h"
#include "vm/VM_Variables.h"

// The with-list: the instances waiting in open blocks of three or more. Each such block owns
// the entries from its base up, and gives them back when it ends.
struct VMWithList {
    CInstance** items;
    int32_t count;
    int32_t capacity;
};
extern VMWithList g_VMWithList;

enum : int64_t { VM_WITH_ONE = 1, VM_WITH_TWO = 2, VM_WITH_LIST = 3 };

// The record on the value stack, from the stack pointer up.
struct VMWithRecord {
    int64_t form;
    int64_t a;  // two: the second instance (0 once taken); list: entries left to visit
    int64_t b;  // list: the block's base in the with-list
    CInstance* other;
    CInstance* self;
};
static_assert(sizeof(VMWithRecord) == VM_WITH_RECORD_SIZE, "the with record is 40 bytes");

// Entries this far ahead of the one taken are asked into the cache, so that the body finds its
// instance there.
constexpr int64_t VM_WITH_PREFETCH = 4;

// The common popenv: when the with record at sp (below the frame's end) is a list with an
// instance left, that instance becomes self and the answer is true (the caller jumps back to
// the body); false changes nothing. Lists run from their last entry to their first.
inline bool VM_WithNextOfList(uint8_t* sp, const uint8_t* frameEnd, VMContext* ctx) {
    if (sp + VM_WITH_RECORD_SIZE > frameEnd) return false;
    int64_t form, left, base;
    std::memcpy(&form, sp + offsetof(VMWithRecord, form), sizeof form);
    std::memcpy(&left, sp + offsetof(VMWithRecord, a), sizeof left);
    std::memcpy(&base, sp + offsetof(VMWithRecord, b), sizeof base);
    if (form != VM_WITH_LIST || left <= 0) return false;
    const uint64_t at = static_cast<uint64_t>(base + left - 1);
    if (at >= static_cast<uint64_t>(g_VMWithList.count)) return false;
    --left;
    std::memcpy(sp + offsetof(VMWithRecord, a), &left, sizeof left);
    CInstance* const* items = g_VMWithList.items;
    if (at >= static_cast<uint64_t>(VM_WITH_PREFETCH)) __builtin_prefetch(items[at - VM_WITH_PREFETCH]);
    ctx->self = items[at];
    return true;
}

// Blocks that a run leaves open (an exit or a return from inside one, an error, an exception
// taken to a handler outside it) give their part of the with-list back when the run ends: mark
// is the count when the run started.
inline void VM_WithListTrim(int32_t mark) {
    if (g_VMWithList.count > mark) g_VMWithList.count = mark;
}
