// With-blocks: "pushenv" collects the instances a block runs on and starts the body on the
// first; "popenv" moves to the next one or ends the block and restores self and other.
#include <cstddef>
#include <cstring>

#include "foundation/MemoryManager.h"
#include "vm/Code_Error.h"
#include "vm/QVObjectBase.h"
#include "vm/VM_Internal.h"
#include "vm/VM_Variables.h"
#include "vm/VM_With.h"
#include "vm/Variable_Access.h"

VMWithList g_VMWithList = {nullptr, 0, 0};

void VM_WithSetReserve(VMWithSet* set, int32_t more) {
    VMWithList& list = g_VMWithList;
    const int64_t used = set->at - list.items;
    const int64_t start = set->start - list.items;
    if (used + more > list.capacity) {
        int64_t capacity = list.capacity > 0 ? list.capacity : 32;
        while (capacity < used + more) capacity *= 2;
        // A size past what one block can hold ends in the out-of-memory report.
        auto** grown = static_cast<CInstance**>(MEM_ALLOC(MemoryManager_ArrayBytes(capacity, sizeof(CInstance*))));
        if (used > 0) std::memcpy(grown, list.items, static_cast<size_t>(used) * sizeof(CInstance*));
        MEM_FREE(list.items);
        list.items = grown;
        list.capacity = static_cast<int32_t>(capacity);
    }
    set->start = list.items + start;
    set->at = list.items + used;
    set->end = list.items + list.capacity;
}

namespace {

// Jumps by the branch offset of the instruction being executed.
inline void Jump(VMContext* ctx, uint32_t w) {
    ctx->pc = ctx->instructionStart + VM_BranchOffset(w) * 4;
}

uint8_t* PushRecord(uint8_t* sp, const VMWithRecord& rec) {
    sp -= sizeof(VMWithRecord);
    VM_Store(sp, rec);
    return sp;
}

}  // namespace

void VM_FreeWithList() {
    MEM_FREE(g_VMWithList.items);
    g_VMWithList = {nullptr, 0, 0};
}

int32_t VM_WithListCount() { return g_VMWithList.count; }

uint8_t* VM_DoPushEnv(uint32_t w, uint8_t* sp, const uint8_t*, VMContext* ctx) {
    VMWithRecord rec{};
    rec.other = ctx->other;
    rec.self = ctx->self;
    if (VM_PushEnvOnObject(w)) {
        // A with over an object value: the object becomes self for the body.
        if (sp + 16 > ctx->stackStart) return VM_Fail(ctx, "DoPushEnv :: Execution Error - value stack underflow");
        RValue v = VM_Load<RValue>(sp);
        sp += 16;
        // Any object: built-in instance variables read undefined on one that is no instance,
        // and built-ins other than the object runtime's operators get no self for it.
        QVObjectBase* o = RValue_Kind(&v) == VALUE_OBJECT ? v.pObj : nullptr;
        if (o == nullptr) {
            FREE_RValue(&v);
            return VM_Fail(ctx, "FOo");
        }
        rec.form = VM_WITH_ONE;
        ctx->other = ctx->self;
        ctx->self = QVObjectBase_AsInstance(o);
        return PushRecord(sp, rec);
    }
    if (sp + 4 > ctx->stackStart) return VM_Fail(ctx, "DoPushEnv :: Execution Error - value stack underflow");
    int32_t target = VM_Load<int32_t>(sp);
    sp += 4;
    switch (target) {
        case -7: return VM_Fail(ctx, "Cannot use local in with statement");
        case -5: return VM_Fail(ctx, "Cannot use global in with statement");
        case -1:
        case -6:
            rec.form = VM_WITH_ONE;
            ctx->other = ctx->self;
            return PushRecord(sp, rec);
        case -2:
            rec.form = VM_WITH_ONE;
            ctx->self = rec.other;
            ctx->other = rec.self;
            return PushRecord(sp, rec);
        default: break;
    }
    // Collect the set into the with-list above this block's base.
    VMWithList& list = g_VMWithList;
    const int32_t base = list.count;
    if (g_InstanceReferences.collectWith != nullptr && (target == -3 || target >= 0)) {
        VMWithSet set = {list.items + base, list.items + base, list.items + list.capacity};
        g_InstanceReferences.collectWith(target, &set);
        list.count = static_cast<int32_t>(set.at - list.items);
    }
    const int32_t k = list.count - base;
    if (k == 0) {
        // Nothing to run on (noone, an object without instances): continue after the popenv.
        Jump(ctx, w);
        return sp;
    }
    if (k <= 2) {
        rec.form = k == 1 ? VM_WITH_ONE : VM_WITH_TWO;
        rec.a = k == 2 ? reinterpret_cast<int64_t>(list.items[base + 1]) : 0;
        ctx->self = list.items[base];
        list.count = base;
    } else {
        // Three or more run from the last to the first.
        rec.form = VM_WITH_LIST;
        rec.a = k - 1;
        rec.b = base;
        ctx->self = list.items[base + k - 1];
    }
    ctx->other = rec.self;
    return PushRecord(sp, rec);
}

uint8_t* VM_DoPopEnv(uint32_t w, uint8_t* sp, const uint8_t*, VMContext* ctx) {
    if (sp + VM_WITH_RECORD_SIZE > ctx->stackStart) return VM_Fail(ctx, "DoPopEnv :: Execution Error - no with-block is open");
    VMWithRecord rec = VM_Load<VMWithRecord>(sp);
    if (rec.form < VM_WITH_ONE || rec.form > VM_WITH_LIST) return VM_Fail(ctx, "DoPopEnv :: Execution Error - no with-block is open");
    const bool leave = VM_PopEnvLeaves(w);
    if (!leave) {
        CInstance* next = nullptr;
        if (rec.form == VM_WITH_TWO && rec.a != 0) {
            next = reinterpret_cast<CInstance*>(rec.a);
            rec.a = 0;
        } else if (rec.form == VM_WITH_LIST && rec.a > 0) {
            --rec.a;
            int64_t at = rec.b + rec.a;
            if (at >= 0 && at < g_VMWithList.count) next = g_VMWithList.items[at];
        }
        if (next != nullptr) {
            VM_Store(sp, rec);
            ctx->self = next;
            Jump(ctx, w);
            return sp;
        }
    }
    if (rec.form == VM_WITH_LIST && rec.b >= 0 && rec.b <= g_VMWithList.count) g_VMWithList.count = static_cast<int32_t>(rec.b);
    ctx->self = rec.self;
    ctx->other = rec.other;
    return sp + VM_WITH_RECORD_SIZE;
}
