// The paths of the run loop that run out of line: script calls and returns made through the
// handlers, built-in calls that the loop does not make itself, stack growth and failures, and
// the slow and cold cases of the loop's own steps. None of them runs per instruction of the hot
// cases; keeping them apart keeps the loop's file small and quick to compile.
#include "vm/Debug_Breakpoints.h"
#include "vm/VM_ExecFrame.h"

#include "foundation/Console.h"
#include "foundation/MemoryManager.h"
#include "foundation/Timing.h"
#include "vm/Argument_Convert.h"
#include "vm/Code_Error.h"
#include "vm/Code_Function.h"
#include "vm/VM_Exception.h"
#include "vm/VM_Settings.h"
#include "vm/VM_StackPool.h"
#include "vm/JS_Hooks.h"
#include "vm/Script_Main.h"
#include "vm/Variable_List.h"

#include <cstdarg>
#include <cstdio>

using namespace vm_exec_detail;

void VM_StopContext(VMContext* ctx) {
    if (ctx == nullptr) return;
    ctx->stopped = 1;
    ctx->pc = ctx->codeSize;
}

uint8_t* VM_Fail(VMContext* ctx, const char* format, ...) {
    char message[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    VM_Error(ctx, "%s", message);
    VM_StopContext(ctx);
    return nullptr;
}

uint8_t* VM_FailException(VMContext* ctx) {
    // With a handler found the run loop moves to it; without one the report has been made.
    if (g_VMException.pending) return ctx->stackStart;
    VM_StopContext(ctx);
    return nullptr;
}

QVObjectBase* VM_AllocLocals(int32_t count) { return QVObjectBase::Alloc(count, VALUE_UNSET); }

uint8_t* VM_GrowStack(uint8_t* sp, VMContext* ctx, int32_t need) {
    if (sp - ctx->stack >= static_cast<ptrdiff_t>(need) + VM_STACK_LOW_WATER) return sp;
    // Grow by at least the fixed step, doubling for deep recursion so that the copies stay
    // linear in the final size; past the limit the run ends in a run-time error.
    int64_t used = ctx->stack + ctx->stackSize - sp;
    int64_t size = ctx->stackSize;
    while (size - used < static_cast<int64_t>(need) + VM_STACK_LOW_WATER)
        size += size > VM_STACK_GROWTH ? size : VM_STACK_GROWTH;
    if (size > g_VMSettings.stackLimit) {
        return VM_Fail(ctx, "Stack overflow: the script calls went %d deep and filled the %d-byte value stack",
                       ctx->callDepth, g_VMSettings.stackLimit);
    }
    // The old block's bytes move to the top of the new one; the free part below is not read
    // before it is written, so it is not cleared.
    auto* block = static_cast<uint8_t*>(MEM_ALLOC(size));
    int64_t delta = size - ctx->stackSize;
    std::memcpy(block + delta, ctx->stack, static_cast<size_t>(ctx->stackSize));
    uint8_t* old = ctx->stack;
    int32_t oldSize = ctx->stackSize;
    ctx->stack = block;
    ctx->stackSize = static_cast<int32_t>(size);
    ctx->stackStart = block + delta + (ctx->stackStart - old);
    auto* args = reinterpret_cast<uint8_t*>(g_VMArgs);
    if (args >= old && args <= old + oldSize) g_VMArgs = reinterpret_cast<RValue*>(block + delta + (args - old));
    MEM_FREE(old);
    return block + delta + (sp - old);
}

// Runs the bytecode check once per entry; false (with the reason in why) when refused. The
// words that lie in the game file until then are copied first: what runs is the copy.
bool vm_exec_detail::CodeChecked(CCode* code, char* why, size_t length) {
    if (code->checked == 0) {
        code->TakeWords();
        code->checked = VM_VerifyCode(code->code, code->startOffset, why, length, &code->usesLocals) ? 1 : -1;
    } else if (code->checked < 0) {
        std::snprintf(why, length, "refused before");
    }
    return code->checked > 0;
}

uint8_t* VM_CallScript(CCode* script, const char* scriptName, int32_t argc, uint8_t* args, VMContext* ctx,
                       QVObjectBase* locals, QVObjectBase* argumentsObject) {
    if (script == nullptr) return VM_Fail(ctx, "call to non-existent script\n");
    char why[160];
    if (script->code != nullptr && script->checked <= 0 && !CodeChecked(script, why, sizeof why))
        return VM_Fail(ctx, "Malformed code in %s: %s", script->name ? script->name : "<unknown>", why);
    if (script->code == nullptr || script->code->size <= 0) {
        ReleaseValues(args, argc);
        uint8_t* result = args + 16 * static_cast<size_t>(argc) - 16;
        VM_Store(result, RValue_MakeReal(0.0));
        return result;
    }
    if (g_VMSettings.trace)
        g_pUserConsole->Output("script call = %s\n", scriptName ? scriptName : script->name ? script->name : "");
    if (VM_UNLIKELY(args - ctx->stack < kCallRoom + VM_STACK_LOW_WATER)) {
        int32_t argsDistance = DistanceFromTop(ctx, args);
        if (VM_GrowStack(args, ctx, kCallRoom) == nullptr) return nullptr;
        args = FromTop(ctx, argsDistance);
    }
    uint8_t* framePtr = PushFrame(ctx, ctx->pc, script, argc, args, argumentsObject);
    SetCalleeLocals(ctx, script, locals, argumentsObject);
    ++ctx->callDepth;
    if (VM_UNLIKELY(g_ProfilerRecording)) Profiler::PushCode(static_cast<uint32_t>(script->index));
    return framePtr;
}

uint8_t* VM_ReturnFromScript(uint8_t*, VMContext* ctx) {
    ProfilerLeaveFrame(ctx);
    uint8_t* end = PopFrame(ctx);
    uint8_t* result = end - 16;
    VM_Store(result, RValue_MakeReal(0.0));
    return result;
}

uint8_t* DoRet(uint32_t w, uint8_t* sp, const uint8_t*, VMContext* ctx) {
    uint32_t typeByte = VM_TypeByte(w);
    if (ctx->callDepth == 0) {
        // The value stays on the stack as the run's result.
        RValue v;
        if (typeByte != VT_ERROR && typeByte <= VT_STRING)
            sp = VM_StackSlotToValue(&v, typeByte, sp);
        else
            v = RValue_MakeUndefined();
        sp -= 16;
        VM_Store(sp, v);
        ctx->returnedValue = 1;
        ctx->pc = ctx->codeSize;
        return sp;
    }
    // The return value, whatever its slot type, reaches the caller as a 16-byte value.
    RValue v;
    if (typeByte <= VT_STRING) {
        if (sp + VM_StackSlotSize(typeByte) > ctx->stackStart)
            return VM_Fail(ctx, "DoRet :: Execution Error - stack underflow");
        VM_StackSlotToValue(&v, typeByte, sp);
    } else {
        v = RValue_MakeUndefined();
    }
    ProfilerLeaveFrame(ctx);
    uint8_t* end = PopFrame(ctx);
    uint8_t* result = end - 16;
    VM_Store(result, v);
    return result;
}

uint8_t* DoExit(uint32_t, uint8_t* sp, const uint8_t*, VMContext* ctx) {
    if (ctx->callDepth > 0) return VM_ReturnFromScript(sp, ctx);
    ctx->pc = ctx->codeSize;
    return sp;
}

// Calls built-in d with argc arguments at sp; answers the stack pointer with the result on top.
uint8_t* vm_exec_detail::CallBuiltin(int32_t id, int32_t argc, uint8_t* sp, VMContext* ctx) {
    BuiltinFunction* rec = Function_GetRecord(id);
    if (rec == nullptr) return VM_Fail(ctx, "DoCall :: call to unknown function %d", id);
    CurrentBuiltinName = rec->name;
    RValue result = RValue_MakeReal(0.0);
    int32_t spDistance = DistanceFromTop(ctx, sp);
    // Built-ins read their arguments as an RValue array: pass them aligned.
    RValue local[8];
    RValue* args;
    RValue* heap = nullptr;
    bool aligned = (reinterpret_cast<uintptr_t>(sp) & 7) == 0;
    if (aligned || argc == 0) {
        args = reinterpret_cast<RValue*>(sp);
    } else if (argc <= 8) {
        std::memcpy(static_cast<void*>(local), sp, 16 * static_cast<size_t>(argc));
        args = local;
    } else {
        heap = static_cast<RValue*>(MEM_ALLOC(16 * argc));
        std::memcpy(static_cast<void*>(heap), sp, 16 * static_cast<size_t>(argc));
        args = heap;
    }
    const bool profiled = VM_UNLIKELY(g_ProfilerRecording);
    const bool timed = profiled && Profiler::PushBuiltin(static_cast<uint32_t>(id));
    rec->fn(&result, VM_BuiltinSelf(ctx->self, rec), VM_BuiltinSelf(ctx->other, rec), argc, args);
    g_pCurrentExec = ctx;
    if (profiled) Profiler::PopBuiltin(timed);
    // The call may have grown this stack through a nested run of the same context: positions are
    // kept as distances from the top.
    sp = FromTop(ctx, spDistance);
    if (args == reinterpret_cast<RValue*>(sp) || argc == 0) {
        ReleaseValues(sp, argc);
    } else {
        for (int32_t i = 0; i < argc; ++i) FREE_RValue(&args[i]);
    }
    MEM_FREE(heap);
    if (ctx->stopped || g_VMException.pending) {
        // A pending exception moves the run to its handler: the stack is cut back there.
        FREE_RValue(&result);
        return g_VMException.pending ? sp : nullptr;
    }
    sp += 16 * static_cast<size_t>(argc);
    sp -= 16;
    VM_Store(sp, result);
    return VM_GrowStack(sp, ctx);
}

uint8_t* DoCall(uint32_t w, uint8_t* sp, const uint8_t* operand, VMContext* ctx) {
    int32_t argc = VM_Immediate(w);
    uint32_t t1 = VM_Type1(w);
    if (t1 == VT_VARIABLE && !VM_HasOperand(w) && g_JSHooks.callValue != nullptr && g_VMObjectRuntime) {
        // callv: the function value on top, the this value beneath, then the arguments.
        if (argc < 0 || sp + 16 * (static_cast<size_t>(argc) + 2) > ctx->stackStart)
            return VM_Fail(ctx, "DoCall :: Execution Error - bad argument count %d", argc);
        return g_JSHooks.callValue(argc, sp, ctx);
    }
    if (t1 != VT_INT || !VM_HasOperand(w)) return VM_Fail(ctx, "DoCall :: Execution Engine type error");
    if (argc < 0 || sp + 16 * static_cast<size_t>(argc) > ctx->stackStart)
        return VM_Fail(ctx, "DoCall :: Execution Error - bad argument count %d", argc);
    int32_t id = VM_Load<int32_t>(operand);
    if (id >= 0 && id < FUNCTION_ID_SCRIPT_BASE) return CallBuiltin(id, argc, sp, ctx);
    // Ids from 500000 are extension functions (500000 itself is extension function 0).
    if (id >= FUNCTION_ID_SCRIPT_BASE && id < FUNCTION_ID_EXTENSION_BASE) {
        uint8_t* args = sp;
        if (id == FUNCTION_ID_SCRIPT_EXECUTE) {
            if (argc < 1) return VM_Fail(ctx, "call to non-existent script\n");
            RValue first = VM_Load<RValue>(args);
            int32_t index = Argument_GetInt32(&first, 0);
            ReleaseValues(args, 1);
            if (ctx->stopped) return nullptr;
            args += 16;
            --argc;
            id = FUNCTION_ID_SCRIPT_BASE + index;
            if (index < 0) return VM_Fail(ctx, "call to non-existent script\n");
            if (argc > SCRIPT_EXECUTE_MAX_ARGUMENTS) {
                // The rest are dropped; those passed move down onto them, so that the script's
                // result still lands where the call's first value lay.
                const int32_t dropped = argc - SCRIPT_EXECUTE_MAX_ARGUMENTS;
                ReleaseValues(args + 16 * static_cast<size_t>(SCRIPT_EXECUTE_MAX_ARGUMENTS), dropped);
                std::memmove(args + 16 * static_cast<size_t>(dropped), args,
                             16 * static_cast<size_t>(SCRIPT_EXECUTE_MAX_ARGUMENTS));
                args += 16 * static_cast<size_t>(dropped);
                argc = SCRIPT_EXECUTE_MAX_ARGUMENTS;
            }
        }
        const char* scriptName = nullptr;
        CCode* script =
            g_VMHooks.scriptCode ? g_VMHooks.scriptCode(id - FUNCTION_ID_SCRIPT_BASE, &scriptName) : nullptr;
        return VM_CallScript(script, scriptName, argc, args, ctx, nullptr, nullptr);
    }
    if (id >= FUNCTION_ID_EXTENSION_BASE) {
        RValue result = RValue_MakeReal(0.0);
        int32_t spDistance = DistanceFromTop(ctx, sp);
        // The arguments are read where they lie when the stack is aligned; else from a copy on
        // this frame (a library function takes at most 16), on the heap beyond that.
        RValue local[16];
        RValue* heap = nullptr;
        RValue* args = reinterpret_cast<RValue*>(sp);
        const bool copied = (reinterpret_cast<uintptr_t>(sp) & 7) != 0 && argc > 0;
        if (copied) {
            args = argc <= 16 ? local : (heap = static_cast<RValue*>(MEM_ALLOC(16 * argc)));
            std::memcpy(static_cast<void*>(args), sp, 16 * static_cast<size_t>(argc));
        }
        bool found =
            g_VMHooks.extensionCall && g_VMHooks.extensionCall(id - FUNCTION_ID_EXTENSION_BASE, argc, args, &result);
        g_pCurrentExec = ctx;
        sp = FromTop(ctx, spDistance);
        if (copied) {
            for (int32_t i = 0; i < argc; ++i) FREE_RValue(&args[i]);
        } else {
            ReleaseValues(sp, argc);
        }
        MEM_FREE(heap);
        if (!found) {
            FREE_RValue(&result);
            return VM_Fail(ctx, "DoCall :: call to unknown extension function %d", id - FUNCTION_ID_EXTENSION_BASE);
        }
        sp += 16 * static_cast<size_t>(argc) - 16;
        VM_Store(sp, result);
        return VM_GrowStack(sp, ctx);
    }
    return VM_Fail(ctx, "DoCall :: call to unknown function %d", id);
}

namespace vm_exec_detail {

// The ending of a call of the loop's own (CallBuiltinMade) that did not end as the loop left it,
// with argc arguments at distance from the block's top (a block that grew kept it): as
// CallBuiltinKnown ends it. Answers the stack pointer with the result on top, or null when the
// run stops or an exception is pending (result released).
uint8_t* EndMadeCall(VMContext* ctx, int32_t distance, int32_t argc, RValue* result) {
    uint8_t* sp = FromTop(ctx, distance);
    ReleaseBuiltinArguments(sp, argc);
    if (ctx->stopped || g_VMException.pending) {
        FREE_RValue(result);
        return nullptr;
    }
    sp += 16 * static_cast<size_t>(argc - 1);
    VM_Store(sp, *result);
    return VM_GrowStack(sp, ctx);
}

// The debug loop's look, before an instruction, at the debugger: every 20000th instruction
// (count) its tick, at most every half second (lastPoll), and a breakpoint or the end of a step
// there, before the instruction, which then runs. False when the run was stopped there.
bool DebugPause(VMContext* ctx, uint32_t* count, int64_t* lastPoll) {
    if (*count > 20000) {
        *count = 0;
        const int64_t now = Timing_Time();
        if (now - *lastPoll > 500000 && g_VMHooks.debugTick) {
            *lastPoll = now;
            g_VMHooks.debugTick();
            if (ctx->stopped) return false;
        }
    }
    // Set while a breakpoint or a step is set (the instruction about to run may be where the
    // debugger stops), or once by a request to pause before the next instruction.
    if (g_VMBreakRequest) {
        bool stop;
        if (Breakpoint_Count() > 0 || g_VMDebugStep.kind >= 0) {
            stop = VM_DebugShouldStop(ctx);
        } else {
            g_VMBreakRequest = false;
            stop = true;
        }
        if (stop && g_VMHooks.debugBreak) g_VMHooks.debugBreak(ctx);
        if (ctx->stopped) return false;
    }
    return true;
}

// obj.name of the object value at sp that holds the variable in its own slot and has no named
// property (which would come first): the value takes the object value's place. False (nothing
// changed) for anything else, which the general push takes.
bool PushObjectField(uint8_t* sp, uint32_t slot) {
    if ((VM_SlotKind(sp) & VALUE_KIND_MASK) != VALUE_OBJECT) return false;
    const QVObjectBase* o = VM_Load<QVObjectBase*>(sp);
    if (o == nullptr || slot >= static_cast<uint32_t>(o->m_slotCount) ||
        (o->m_properties != nullptr && o->m_properties->Count() != 0))
        return false;
    const RValue* value = &o->m_slots[slot];
    const uint32_t kind = value->kind & VALUE_KIND_MASK;
    if (kind == VALUE_UNSET || kind == VALUE_ARRAY || kind == VALUE_PTR ||
        (kind == VALUE_OBJECT && value->pObj != nullptr && value->pObj->m_objectType == QVObjectBase::TYPE_ACCESSOR))
        return false;
    RValue copy;
    COPY_RValue(&copy, value);
    copy.flags = 0;
    VM_Store(sp, copy);
    return true;
}

// obj.name = value (the value at sp, the object value above it) into the object's own writable
// slot, the object holding no named property: the value moves in. False (nothing changed) for
// anything else, which the general pop takes.
bool PopIntoObjectField(uint8_t* sp, uint32_t slot) {
    if ((VM_SlotKind(sp + 16) & VALUE_KIND_MASK) != VALUE_OBJECT) return false;
    QVObjectBase* o = VM_Load<QVObjectBase*>(sp + 16);
    if (o == nullptr || slot >= static_cast<uint32_t>(o->m_slotCount) ||
        (o->m_properties != nullptr && o->m_properties->Count() != 0))
        return false;
    RValue* into = &o->m_slots[slot];
    const uint32_t oldKind = into->kind & VALUE_KIND_MASK;
    const uint32_t newKind = VM_SlotKind(sp) & VALUE_KIND_MASK;
    if (oldKind == VALUE_UNSET || oldKind == VALUE_ARRAY || oldKind == VALUE_PTR || !(into->flags & PROP_WRITABLE) ||
        (oldKind == VALUE_OBJECT && into->pObj != nullptr && into->pObj->m_objectType == QVObjectBase::TYPE_ACCESSOR) ||
        newKind == VALUE_ARRAY || newKind == VALUE_PTR || newKind == VALUE_UNSET)
        return false;
    RefString* old = oldKind == VALUE_STRING ? into->pRefString : nullptr;
    const uint32_t flags = into->flags;
    Copy16(into, sp);
    into->flags = flags;
    if (old) old->Release();
    return true;
}

// The push of a value holding a reference at p: from a variable's slot (variable) as the
// general push copies it, else one of the arguments on the stack. The copy goes onto the stack,
// which never holds an array as its owner.
void PushCountedCopy(uint8_t* p, const RValue* v, bool variable) {
    RValue copy;
    if (variable) {
        RValue_CopyFromVariable(&copy, const_cast<RValue*>(v));
    } else {
        RValue from;
        std::memcpy(static_cast<void*>(&from), v, 16);
        COPY_RValue(&copy, &from);
    }
    RValue_DisownArray(&copy, &copy);
    VM_Store(p, copy);
}

}  // namespace vm_exec_detail
