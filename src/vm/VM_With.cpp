// With-blocks: "pushenv" collects the instances a block runs on and starts the body on the
// first; "popenv" moves to the next one or ends the block and restores self and other.
#include <cstddef>
#include <cstring>

#include "foundation/MemoryManager.h"
#include "vm/Code_Error.h"
#include "vm/QVObjectBase.h"
#include "vm/VM_Internal.h"
#include "vm/VM_Variables.h"
#include "vm/Variable_Access.h"

namespace {

// The with-list: instances waiting in open blocks of three or more; each block owns the
// entries from its base up.
CInstance** s_with = nullptr;
int32_t s_withCount = 0;
int32_t s_withCapacity = 0;

enum : int64_t { FORM_ONE = 1, FORM_TWO = 2, FORM_LIST = 3 };

struct WithRecord {
    int64_t form;
    int64_t a;  // two: the second instance (0 once taken); list: the next entry to visit + 1
    int64_t b;  // list: the block's base in the with-list
    CInstance* other;
    CInstance* self;
};
static_assert(sizeof(WithRecord) == VM_WITH_RECORD_SIZE, "the with record is 40 bytes");

void Append(CInstance* instance) {
    if (s_withCount >= s_withCapacity) {
        int32_t capacity = s_withCapacity > 0 ? s_withCapacity * 2 : 32;
        auto** grown = static_cast<CInstance**>(MEM_ALLOC(MemoryManager_ArrayBytes(capacity, sizeof(CInstance*))));
        if (s_withCount > 0) std::memcpy(grown, s_with, static_cast<size_t>(s_withCount) * sizeof(CInstance*));
        MEM_FREE(s_with);
        s_with = grown;
        s_withCapacity = capacity;
    }
    s_with[s_withCount++] = instance;
}

// Adds the instance unless the block (from base) already holds it.
void AppendUnique(CInstance* instance, int32_t base) {
    for (int32_t i = base; i < s_withCount; ++i)
        if (s_with[i] == instance) return;
    Append(instance);
}

// Collects a block's instances from its base up; pending ones may have come already.
void Collect(CInstance* instance, bool pending, void* base) {
    if (pending)
        AppendUnique(instance, *static_cast<const int32_t*>(base));
    else
        Append(instance);
}

// Jumps by the branch offset of the instruction being executed.
inline void Jump(VMContext* ctx, uint32_t w) {
    ctx->pc = ctx->instructionStart + VM_BranchOffset(w) * 4;
}

uint8_t* PushRecord(uint8_t* sp, const WithRecord& rec) {
    sp -= sizeof(WithRecord);
    VM_Store(sp, rec);
    return sp;
}

}  // namespace

void VM_FreeWithList() {
    MEM_FREE(s_with);
    s_with = nullptr;
    s_withCount = s_withCapacity = 0;
}

int32_t VM_WithListCount() { return s_withCount; }

uint8_t* VM_DoPushEnv(uint32_t w, uint8_t* sp, const uint8_t*, VMContext* ctx) {
    WithRecord rec{};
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
        rec.form = FORM_ONE;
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
            rec.form = FORM_ONE;
            ctx->other = ctx->self;
            return PushRecord(sp, rec);
        case -2:
            rec.form = FORM_ONE;
            ctx->self = rec.other;
            ctx->other = rec.self;
            return PushRecord(sp, rec);
        default: break;
    }
    // Collect the set into the with-list above this block's base.
    int32_t base = s_withCount;
    if (g_InstanceReferences.collectWith != nullptr && (target == -3 || target >= 0))
        g_InstanceReferences.collectWith(target, Collect, &base);
    const int32_t k = s_withCount - base;
    if (k == 0) {
        // Nothing to run on (noone, an object without instances): continue after the popenv.
        Jump(ctx, w);
        return sp;
    }
    if (k <= 2) {
        rec.form = k == 1 ? FORM_ONE : FORM_TWO;
        rec.a = k == 2 ? reinterpret_cast<int64_t>(s_with[base + 1]) : 0;
        ctx->self = s_with[base];
        s_withCount = base;
    } else {
        // Three or more run from the last to the first.
        rec.form = FORM_LIST;
        rec.a = k - 1;
        rec.b = base;
        ctx->self = s_with[base + k - 1];
    }
    ctx->other = rec.self;
    return PushRecord(sp, rec);
}

bool VM_WithNextOfList(uint8_t* sp, VMContext* ctx) {
    if (sp + VM_WITH_RECORD_SIZE > ctx->stackStart) return false;
    int64_t form, left, base;
    std::memcpy(&form, sp + offsetof(WithRecord, form), sizeof form);
    std::memcpy(&left, sp + offsetof(WithRecord, a), sizeof left);
    std::memcpy(&base, sp + offsetof(WithRecord, b), sizeof base);
    if (form != FORM_LIST || left <= 0) return false;
    const int64_t at = base + left - 1;
    if (at < 0 || at >= s_withCount) return false;
    --left;
    std::memcpy(sp + offsetof(WithRecord, a), &left, sizeof left);
    ctx->self = s_with[at];
    return true;
}

uint8_t* VM_DoPopEnv(uint32_t w, uint8_t* sp, const uint8_t*, VMContext* ctx) {
    if (sp + VM_WITH_RECORD_SIZE > ctx->stackStart) return VM_Fail(ctx, "DoPopEnv :: Execution Error - no with-block is open");
    WithRecord rec = VM_Load<WithRecord>(sp);
    if (rec.form < FORM_ONE || rec.form > FORM_LIST) return VM_Fail(ctx, "DoPopEnv :: Execution Error - no with-block is open");
    const bool leave = VM_PopEnvLeaves(w);
    if (!leave) {
        CInstance* next = nullptr;
        if (rec.form == FORM_TWO && rec.a != 0) {
            next = reinterpret_cast<CInstance*>(rec.a);
            rec.a = 0;
        } else if (rec.form == FORM_LIST && rec.a > 0) {
            --rec.a;
            int64_t at = rec.b + rec.a;
            if (at >= 0 && at < s_withCount) next = s_with[at];
        }
        if (next != nullptr) {
            VM_Store(sp, rec);
            ctx->self = next;
            Jump(ctx, w);
            return sp;
        }
    }
    if (rec.form == FORM_LIST && rec.b >= 0 && rec.b <= s_withCount) s_withCount = static_cast<int32_t>(rec.b);
    ctx->self = rec.self;
    ctx->other = rec.other;
    return sp + VM_WITH_RECORD_SIZE;
}
