// The interpreter's private helpers shared by the run loop (VM_Exec.cpp) and its out-of-line
// paths (VM_ExecPaths.cpp): positions on the value stack, the call frame record, the ending of a
// built-in call, and the paths the loop leaves to ordinary functions.
#pragma once

#include "vm/VM_Internal.h"

#include "vm/Code_Function.h"
#include "vm/QVObjectBase.h"
#include "vm/VM_Exception.h"
#include "vm/VM_Context.h"
#include "vm/VM_Predecode.h"
#include "vm/Profiler.h"

#include <cstddef>

#define VM_LIKELY(x) __builtin_expect(!!(x), 1)
#define VM_UNLIKELY(x) __builtin_expect(!!(x), 0)

namespace vm_exec_detail {

inline int32_t DistanceFromTop(const VMContext* ctx, const void* p) {
    return static_cast<int32_t>(ctx->stack + ctx->stackSize - static_cast<const uint8_t*>(p));
}
inline uint8_t* FromTop(const VMContext* ctx, int32_t distance) { return ctx->stack + ctx->stackSize - distance; }

// Releases the n values at p (arguments of a call).
__attribute__((always_inline)) inline void ReleaseValues(uint8_t* p, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        uint8_t* slot = p + 16 * i;
        uint32_t kind = VM_SlotKind(slot) & VALUE_KIND_MASK;
        if (VM_UNLIKELY(RValue_KindHoldsReference(kind))) {
            RValue v = VM_Load<RValue>(slot);
            FREE_RValue(&v);
        }
        VM_Store(slot, RValue_MakeUndefined());
    }
}

// Releases the n arguments at p of a returning call from the first that holds a reference:
// each such value is released and left undefined (no dead slot names a freed record).
__attribute__((noinline)) inline void ReleaseArgumentsFrom(uint8_t* p, int32_t n) {
    for (int32_t i = 0; i < n; ++i, p += 16) {
        if (RValue_KindHoldsReference(VM_SlotKind(p) & VALUE_KIND_MASK)) {
            RValue v = VM_Load<RValue>(p);
            FREE_RValue(&v);
            VM_Store(p, RValue_MakeUndefined());
        }
    }
}
// The arguments of a returning call: only values holding a reference need work. The slots are
// below the caller's values from then on and are never read as they are, so plain values stay.
__attribute__((always_inline)) inline void ReleaseArguments(uint8_t* p, int32_t n) {
    for (uint8_t* const end = p + 16 * static_cast<ptrdiff_t>(n); p < end; p += 16) {
        if (VM_UNLIKELY(RValue_KindHoldsReference(VM_SlotKind(p) & VALUE_KIND_MASK))) {
            ReleaseArgumentsFrom(p, static_cast<int32_t>((end - p) / 16));
            return;
        }
    }
}

// The record is written and read field by field: each load of a popped field is then served
// straight from its store (a whole-record copy would stall on that).
#define FRAME_STORE(frame, field, value) \
    VM_Store<decltype(VMCallFrame::field)>((frame) + offsetof(VMCallFrame, field), (value))
#define FRAME_FIELD(frame, field) VM_Load<decltype(VMCallFrame::field)>((frame) + offsetof(VMCallFrame, field))

// Room a script call needs below its arguments: the frame and the callee's first values.
constexpr int32_t kCallRoom = static_cast<int32_t>(sizeof(VMCallFrame)) + 64;

// Switches the context to the running code of entry (a checked entry with words).
__attribute__((always_inline)) inline void SetRunning(VMContext* ctx, CCode* entry) {
    VMBuffer* buffer = entry->code;
    ctx->entry = entry;
    ctx->code = buffer;
    ctx->words = buffer->words;
    ctx->codeSize = buffer->size;
}

// Fills a frame directly below the argc arguments at args from the context (whose pc is
// callerPc) and switches the context to script at its start. Locals and the call depth are
// the caller's business. Answers the frame (the new stack pointer).
__attribute__((always_inline)) inline uint8_t* PushFrame(VMContext* ctx, int32_t callerPc, CCode* script, int32_t argc,
                                                         uint8_t* args, QVObjectBase* argumentsObject) {
    uint8_t* framePtr = args - sizeof(VMCallFrame);
    const uint8_t* top = ctx->stack + ctx->stackSize;
    FRAME_STORE(framePtr, pc, callerPc);
    FRAME_STORE(framePtr, argCount, g_VMArgCount);
    FRAME_STORE(framePtr, stackStart, static_cast<int32_t>(top - ctx->stackStart));
    // The caller's arguments lie in the block (or are none): one unsigned test for both ends.
    const uintptr_t argDistance = static_cast<uintptr_t>(top - reinterpret_cast<const uint8_t*>(g_VMArgs));
    FRAME_STORE(framePtr, argPosition,
                argDistance <= static_cast<uintptr_t>(ctx->stackSize) ? static_cast<int32_t>(argDistance) : -1);
    FRAME_STORE(framePtr, self, ctx->self);
    FRAME_STORE(framePtr, other, ctx->other);
    FRAME_STORE(framePtr, entry, ctx->entry);
    FRAME_STORE(framePtr, locals, ctx->locals);
    FRAME_STORE(framePtr, argumentsObject, argumentsObject);
    FRAME_STORE(framePtr, tryHandlers, nullptr);
    FRAME_STORE(framePtr, localsGiven, ctx->localsGiven);
    FRAME_STORE(framePtr, resumeEpoch, 0u);
    SetRunning(ctx, script);
    ctx->pc = script->startOffset;
    ctx->stackStart = framePtr;
    g_VMArgCount = argc;
    g_VMArgs = reinterpret_cast<RValue*>(args);
    return framePtr;
}

// A run's own locals object of count slots, unset. While the object runtime is off no
// collection runs and nothing but the run can hold its locals, so the object stays out of the
// collector's table (registering and unregistering it cost about as much as a small event).
inline QVObjectBase* OwnLocals(int32_t count) {
    return g_VMObjectRuntime ? QVObjectBase::Alloc(count, VALUE_UNSET)
                             : QVObjectBase::AllocUnlisted(count, VALUE_UNSET);
}

// The callee's locals: the given object, else one of its own when it has locals or the object
// runtime is on; local slot 0 holds the arguments object while the object runtime is on (so
// there is a slot 0 then even for code that declares no local: the functions it makes reach
// its arguments through it).
inline void SetCalleeLocals(VMContext* ctx, CCode* script, QVObjectBase* locals, QVObjectBase* argumentsObject) {
    if (locals != nullptr) {
        ctx->locals = locals;
        ctx->localsGiven = 1;
    } else {
        const int32_t count = g_VMObjectRuntime && script->localsCount < 1 ? 1 : script->localsCount;
        ctx->locals = count > 0 ? OwnLocals(count) : nullptr;
        ctx->localsGiven = 0;
    }
    if (g_VMObjectRuntime && ctx->locals != nullptr && ctx->locals->m_slotCount > 0) {
        RValue_Release(&ctx->locals->m_slots[0]);
        ctx->locals->m_slots[0].pObj = argumentsObject;
        ctx->locals->m_slots[0].flags = PROP_ENUMERABLE | PROP_WRITABLE;
        ctx->locals->m_slots[0].kind = VALUE_OBJECT;
    }
}

// A script call made by the loop itself: the frame below the argc arguments at args (the caller
// at callerPc), the records the return goes on with (epoch 0: none), one call deeper, the
// callee's locals. Answers the frame.
__attribute__((always_inline)) inline uint8_t* EnterScript(VMContext* ctx, uint32_t callerPc, CCode* script,
                                                           uint32_t argc, uint8_t* args, uint32_t epoch,
                                                           const void* resumeOps) {
    uint8_t* const frame =
        PushFrame(ctx, static_cast<int32_t>(callerPc), script, static_cast<int32_t>(argc), args, nullptr);
    FRAME_STORE(frame, resumeEpoch, epoch);
    FRAME_STORE(frame, resumeOps, resumeOps);
    ++ctx->callDepth;
    if (script->localsCount > 0 || g_VMObjectRuntime) {
        SetCalleeLocals(ctx, script, nullptr, nullptr);
    } else {
        ctx->locals = nullptr;
        ctx->localsGiven = 0;
    }
    return frame;
}

// The return of the loop itself to a caller whose frame kept its records and holds no handlers
// (see EnterScript): the frame is popped as PopFrame pops it, the caller's frame at base and its
// arguments (largs, largc) already read from it. Answers the end of the callee's arguments.
__attribute__((always_inline)) inline uint8_t* LeaveScript(VMContext* ctx, uint8_t* frame, uint8_t* base,
                                                           const uint8_t* largs, int32_t largc) {
    const int32_t argc = g_VMArgCount;
    uint8_t* const args = frame + sizeof(VMCallFrame);
    --ctx->callDepth;
    ctx->self = FRAME_FIELD(frame, self);
    ctx->other = FRAME_FIELD(frame, other);
    SetRunning(ctx, FRAME_FIELD(frame, entry));
    ctx->stackStart = base;
    // A locals object that a function captured stays for the collector.
    if (QVObjectBase* calleeLocals = ctx->locals; VM_UNLIKELY(calleeLocals != nullptr) && !ctx->localsGiven &&
                                                  !(calleeLocals->m_jsFlags & QVObjectBase::JSF_CAPTURED))
        QVObjectBase::Free(calleeLocals);
    ctx->locals = FRAME_FIELD(frame, locals);
    ctx->localsGiven = FRAME_FIELD(frame, localsGiven);
    // (The one argument of a call in one test.)
    if (VM_LIKELY(argc == 1)) {
        if (VM_UNLIKELY(RValue_KindHoldsReference(VM_SlotKind(args) & VALUE_KIND_MASK))) ReleaseArgumentsFrom(args, 1);
    } else {
        ReleaseArguments(args, argc);
    }
    g_VMArgCount = largc;
    g_VMArgs = reinterpret_cast<RValue*>(const_cast<uint8_t*>(largs));
    return args + 16 * static_cast<size_t>(argc);
}

// Closes the profiler's marker of the script frame at the context's stackStart, which the call
// opened: while the profiler records, every script call of either loop opens one.
inline void ProfilerLeaveFrame(VMContext* ctx) {
    if (VM_UNLIKELY(g_ProfilerRecording) && FRAME_FIELD(ctx->stackStart, entry) != nullptr) Profiler::PopCode();
}

// Pops the frame at the context's stackStart (see VM_ReturnFromScript and DoRet). Answers
// the end of the callee's arguments (where the call's result goes).
__attribute__((always_inline)) inline uint8_t* PopFrame(VMContext* ctx) {
    uint8_t* framePtr = ctx->stackStart;
    uint8_t* args = framePtr + sizeof(VMCallFrame);
    int32_t argc = g_VMArgCount;
    --ctx->callDepth;
    CCode* entry = FRAME_FIELD(framePtr, entry);
    if (entry == nullptr) return args;
    ctx->self = FRAME_FIELD(framePtr, self);
    ctx->other = FRAME_FIELD(framePtr, other);
    ctx->pc = FRAME_FIELD(framePtr, pc);
    SetRunning(ctx, entry);
    ctx->stackStart = FromTop(ctx, FRAME_FIELD(framePtr, stackStart));
    if (VM_UNLIKELY(FRAME_FIELD(framePtr, tryHandlers) != nullptr))
        VM_FreeTryHandlers(FRAME_FIELD(framePtr, tryHandlers));
    // A locals object that a function captured stays for the collector.
    if (ctx->locals != nullptr && !ctx->localsGiven && !(ctx->locals->m_jsFlags & QVObjectBase::JSF_CAPTURED))
        QVObjectBase::Free(ctx->locals);
    ctx->locals = FRAME_FIELD(framePtr, locals);
    ctx->localsGiven = FRAME_FIELD(framePtr, localsGiven);
    ReleaseArguments(args, argc);
    g_VMArgCount = FRAME_FIELD(framePtr, argCount);
    const int32_t argPosition = FRAME_FIELD(framePtr, argPosition);
    g_VMArgs = argPosition >= 0 ? reinterpret_cast<RValue*>(FromTop(ctx, argPosition)) : nullptr;
    return args + 16 * static_cast<size_t>(argc);
}

// Runs the bytecode check once per entry; false (with the reason in why) when refused.
bool CodeChecked(CCode* code, char* why, size_t length);

// The self or other a built-in receives: an object that is not an instance (self of a function
// called on an object, of a with over an object) reaches only the object runtime's operators,
// which take any object; the others, which read instance fields, get none.
__attribute__((always_inline)) inline CInstance* VM_BuiltinSelf(CInstance* who, const BuiltinFunction* rec) {
    // The flag first: the families that take any object (the data structures, most of the
    // others) then pass self and other on without reading them.
    if ((rec->flag & 1) || who == nullptr ||
        VM_LIKELY(reinterpret_cast<QVObjectBase*>(who)->m_objectType == QVObjectBase::TYPE_INSTANCE))
        return who;
    return nullptr;
}

// Calls built-in id with argc arguments at sp; answers the stack pointer with the result on top.
uint8_t* CallBuiltin(int32_t id, int32_t argc, uint8_t* sp, VMContext* ctx);

// The string value at p released and left undefined, all in line: the loop's size would
// otherwise keep the value's maker and the record's release out of it, a call for each (only
// the last reference's free is a call).
__attribute__((always_inline)) inline void ReleaseStringAt(uint8_t* p) {
    RefString* const s = VM_Load<RefString*>(p);
    VM_Store<uint64_t>(p, 0);
    VM_Store<uint64_t>(p + 8, static_cast<uint64_t>(VALUE_UNDEFINED) << 32);  // flags 0, undefined
    if (s != nullptr && --s->m_refCount <= 0) RefString_Free(s);
}

// One argument of a built-in that has returned, at p: a plain real (kind word 0, the commonest)
// needs nothing, a string is released here and left undefined. False, with the value untouched,
// for anything else holding a reference, which the general release takes.
__attribute__((always_inline)) inline bool ReleaseBuiltinArgument(uint8_t* p) {
    const uint32_t word = VM_SlotKind(p);
    if (VM_LIKELY(word == 0)) return true;
    const uint32_t kind = word & VALUE_KIND_MASK;
    if (kind == VALUE_STRING) {
        ReleaseStringAt(p);
        return true;
    }
    return !RValue_KindHoldsReference(kind);
}
// The arguments of a built-in that has returned: one test of all three of a call's first
// arguments (most calls have no more), then each of them on its own; more than three as
// ReleaseArguments takes them.
__attribute__((always_inline)) inline void ReleaseBuiltinArguments(uint8_t* p, int32_t n) {
    if (n > 3) {
        ReleaseArguments(p, n);
        return;
    }
    // Plain reals without marks have a kind word of 0: one test of all three when they are.
    uint64_t kinds = VM_Load<uint64_t>(p + 8);
    if (n > 1) kinds |= VM_Load<uint64_t>(p + 24);
    if (n > 2) kinds |= VM_Load<uint64_t>(p + 40);
    if (VM_LIKELY((kinds >> 32) == 0)) return;
    // A value the general release takes is left to it with those after it.
    if (n > 0 && !ReleaseBuiltinArgument(p)) {
        ReleaseArgumentsFrom(p, n);
    } else if (n > 1 && !ReleaseBuiltinArgument(p + 16)) {
        ReleaseArgumentsFrom(p + 16, n - 1);
    } else if (n > 2 && !ReleaseBuiltinArgument(p + 32)) {
        ReleaseArgumentsFrom(p + 32, n - 2);
    }
}

// Values move in two 8-byte halves: the halves are what the handlers store (payload, then flags
// and kind), and a 16-byte load of two recent 8-byte stores would stall on store forwarding.
inline void Copy16(void* dst, const void* src) {
    uint64_t a, b;
    std::memcpy(&a, src, 8);
    std::memcpy(&b, static_cast<const uint8_t*>(src) + 8, 8);
    asm("" : "+r"(a), "+r"(b));
    std::memcpy(dst, &a, 8);
    std::memcpy(static_cast<uint8_t*>(dst) + 8, &b, 8);
}
// The paths of the run loop that run out of line (VM_ExecPaths.cpp).
// The ending of a call of the loop's own (CallBuiltinMade) that did not end as the loop left it,
// with argc arguments at distance from the block's top (a block that grew kept it): as
// CallBuiltinKnown ends it. Answers the stack pointer with the result on top, or null when the
// run stops or an exception is pending (result released).
uint8_t* EndMadeCall(VMContext* ctx, int32_t distance, int32_t argc, RValue* result);

// The debug loop's look, before an instruction, at the debugger: every 20000th instruction
// (count) its tick, at most every half second (lastPoll), and a pause it asked for, before the
// instruction, which then runs. False when the run was stopped there.
bool DebugPause(VMContext* ctx, uint32_t* count, int64_t* lastPoll);

// obj.name of the object value at sp that holds the variable in its own slot and has no named
// property (which would come first): the value takes the object value's place. False (nothing
// changed) for anything else, which the general push takes.
bool PushObjectField(uint8_t* sp, uint32_t slot);

// obj.name = value (the value at sp, the object value above it) into the object's own writable
// slot, the object holding no named property: the value moves in. False (nothing changed) for
// anything else, which the general pop takes.
bool PopIntoObjectField(uint8_t* sp, uint32_t slot);

// The push of a value holding a reference at p: from a variable's slot (variable) as the
// general push copies it, else one of the arguments on the stack. The copy goes onto the stack,
// which never holds an array as its owner.
void PushCountedCopy(uint8_t* p, const RValue* v, bool variable);

}  // namespace vm_exec_detail
