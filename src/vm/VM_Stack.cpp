// Stack instructions: pushes of constants and of local and global variables, duplication and
// rotation of slots. Variables reached through instance types, built-in variables and
// with-blocks are handled by the variable-access module (VM_Variables.h).
#include "vm/VM_Internal.h"

#include "vm/QVObjectBase.h"
#include "vm/JS_Exception.h"
#include "vm/Code_Error.h"
#include "vm/VM_Variables.h"

namespace {

// Falls back to a placeholder when the hook is not set or has no name, so the result can go
// straight into a %s of an error message.
const char* VarName(VMContext* ctx, int32_t inst, int32_t id) {
    const char* n = g_VMHooks.variableName ? g_VMHooks.variableName(VM_RunningName(ctx), inst, id) : nullptr;
    return n ? n : "<unknown variable>";
}

// Null when the hook is not set; SlotOf passes that null on, and the push then reports the
// variable as not set.
QVObjectBase* GlobalObject() { return g_VMHooks.globalObject ? g_VMHooks.globalObject() : nullptr; }

// The slot of id in object, or null when out of range.
RValue* SlotOf(QVObjectBase* object, int32_t id) {
    if (object == nullptr) return nullptr;
    // Slots are numbered from id 100000: 100003 is slot 3, while 5 gives -99995 and is refused.
    // The subtraction is done in 64 bits so that a very negative id cannot wrap into range.
    int64_t slot = static_cast<int64_t>(id) - 100000;
    if (slot < 0 || slot >= object->m_slotCount) return nullptr;
    return &object->m_slots[slot];
}

// Stores v as it stands, taking no reference: a caller whose value also stays elsewhere copies it
// first, as PushSlotCopy does.
uint8_t* PushValue(uint8_t* sp, const RValue& v) {
    sp -= 16;
    VM_Store(sp, v);
    return sp;
}

}  // namespace

// The stack grows downwards, so each push lowers sp by the slot's size and writes there. The plain
// cases do not grow the stack: the room must already be there.
uint8_t* Push(uint32_t w, uint8_t* sp, const uint8_t* operand, VMContext* ctx) {
    uint32_t t = VM_Type1(w);
    // Only these two types mean something without an operand: VT_VARIABLE pushes undefined, and
    // VT_ERROR carries its number in the instruction word.
    if (!VM_HasOperand(w) && t != VT_VARIABLE && t != VT_ERROR)
        return VM_Fail(ctx, "Push :: Execution Error - Instruction malformed");
    switch (t) {
        case VT_DOUBLE:
        case VT_LONG: sp -= 8; std::memcpy(sp, operand, 8); return sp;
        case VT_FLOAT:
        case VT_INT:
        case VT_BOOL: sp -= 4; std::memcpy(sp, operand, 4); return sp;
        case VT_ERROR: sp -= 4; VM_Store<int32_t>(sp, VM_Immediate(w)); return sp;
        case VT_STRING:
        case VT_DSTRING: {
            int32_t index = VM_Load<int32_t>(operand);
            int32_t length = 0;
            const char* text = nullptr;
            if (t == VT_STRING) {
                // The string record is shared, not copied, so the stack slot takes a reference of
                // its own.
                RefString* shared = Code_GetStringRecord(index);
                if (shared) shared->AddRef();
                return VM_PushString(sp, shared);
            }
            // A bad index or an empty entry is no error here: text stays null and a null string is
            // pushed.
            if (index >= 0 && index < g_VMWatchTextCount && g_VMWatchTexts) {
                text = g_VMWatchTexts[index];
                length = text ? static_cast<int32_t>(std::strlen(text)) : 0;
            }
            return VM_PushString(sp, text ? RefString_CreateN(text, length) : nullptr);
        }
        case VT_VARIABLE:
            // Without an operand there is no variable: an undefined value.
            if (!VM_HasOperand(w)) return PushValue(sp, RValue_MakeUndefined());
            return VM_PushVariable(w, sp, operand, ctx);
        default: return VM_Fail(ctx, "Push :: Execution Error - Instruction malformed");
    }
}

uint8_t* DoPushI(uint32_t w, uint8_t* sp, const uint8_t*, VMContext*) {
    sp -= 4;
    VM_Store<int32_t>(sp, VM_Immediate(w));
    return sp;
}

// Reads only the id bits of the operand and only the object's slots, as a whole value; named
// properties are not searched. A slot out of range and one never set end in the same error.
static uint8_t* PushSlotCopy(uint32_t w, uint8_t* sp, const uint8_t* operand, VMContext* ctx, bool global) {
    if (!VM_HasOperand(w)) return VM_Fail(ctx, "Push :: Execution Error - Instruction malformed");
    int32_t id = static_cast<int32_t>(VM_Load<uint32_t>(operand) & VAROP_ID_MASK);
    RValue* slot = SlotOf(global ? GlobalObject() : ctx->locals, id);
    if (slot == nullptr || RValue_Kind(slot) == VALUE_UNSET)
        return VM_Fail(ctx, global ? "global variable %s(%d, %d) not set before reading it."
                                   : "local variable %s(%d, %d) not set before reading it.",
                       VarName(ctx, global ? INST_GLOBAL : INST_LOCAL, id), id, ARRAY_INDEX_NONE);
    // The variable keeps its value, so the stack needs a copy that can be released separately.
    RValue copy;
    COPY_RValue(&copy, slot);
    return PushValue(sp, copy);
}

uint8_t* DoPushLocal(uint32_t w, uint8_t* sp, const uint8_t* operand, VMContext* ctx) {
    return PushSlotCopy(w, sp, operand, ctx, false);
}

uint8_t* DoPushGlobal(uint32_t w, uint8_t* sp, const uint8_t* operand, VMContext* ctx) {
    return PushSlotCopy(w, sp, operand, ctx, true);
}

// The getter behind this is called with a null instance and no array index.
uint8_t* DoPushBuiltin(uint32_t w, uint8_t* sp, const uint8_t* operand, VMContext* ctx) {
    return VM_PushBuiltinVariable(w, sp, operand, ctx);
}

// One opcode with two uses: first type VT_ERROR rotates the stack, and anything else is a store
// into a variable.
uint8_t* Pop(uint32_t w, uint8_t* sp, const uint8_t* operand, VMContext* ctx) {
    uint32_t t1 = VM_Type1(w), t2 = VM_Type2(w);
    if (t1 == VT_ERROR) {
        // Rotation: the top slot moves n bytes up; the stack pointer then moves by m words.
        int32_t slot = VM_StackSlotSize(t2);
        int32_t n = VM_RotateDistance(w);
        int32_t m = VM_RotateMove(w);
        // Checked before any byte moves: the slot and the n bytes above it must end at or below
        // stackStart, and a slot size of 0 means the type cannot lie on the stack.
        if (n < 0 || sp + slot + n > ctx->stackStart || sp + m > ctx->stackStart || slot == 0)
            return VM_Fail(ctx, "Pop :: Execution Error - Instruction malformed");
        uint8_t saved[16];
        // With a 16-byte slot and n = 32, the top value is saved, the next 32 bytes slide down to
        // sp, and the saved value lands at sp + 32. The ranges can overlap, hence memmove. Values
        // only change places, so no reference is taken or released.
        std::memcpy(saved, sp, static_cast<size_t>(slot));
        std::memmove(sp, sp + slot, static_cast<size_t>(n));
        std::memcpy(sp + n, saved, static_cast<size_t>(slot));
        return sp + m;
    }
    return VM_PopVariable(w, sp, operand, ctx);
}

uint8_t* DoDup(uint32_t w, uint8_t* sp, const uint8_t*, VMContext* ctx) {
    uint32_t t = VM_Type1(w);
    int32_t slot = VM_StackSlotSize(t);
    if (slot == 0) return VM_Fail(ctx, "DoDup :: Execution Error");
    if (VM_DupIsSwap(w)) {
        // The swap below counts in 16-byte values, so no other type fits it. Should Error_Fatal
        // return, the context is stopped and null ends the handler.
        if (t != VT_VARIABLE) {
            Error_Fatal("Argument type %d currently unhandled by DoDup swap mode", static_cast<int>(t));
            VM_StopContext(ctx);
            return nullptr;
        }
        // The top e values move below the next f values.
        int32_t e = static_cast<int32_t>(VM_DupSwapTop(w)), f = static_cast<int32_t>(VM_DupSwapUnder(w));
        size_t top = 16 * static_cast<size_t>(e), next = 16 * static_cast<size_t>(f);
        if (sp + top + next > ctx->stackStart) return VM_Fail(ctx, "DoDup :: Execution Error - value stack underflow");
        // Room for 15 values: e must not exceed that.
        uint8_t saved[16 * 15];
        std::memcpy(saved, sp, top);
        // With e = 1 and f = 2, the values A B C from the top down become B C A.
        std::memmove(sp, sp + top, next);
        std::memcpy(sp + next, saved, top);
        return sp;
    }
    int32_t n = static_cast<int32_t>(VM_DupCount(w));
    // Picking copies the single slot n places down; otherwise the top n + 1 slots are copied. With
    // n = 2 and 16-byte slots, a pick reads 16 bytes at sp + 32, and a plain duplicate reads 48
    // bytes at sp.
    int32_t count = VM_DupPicks(w) ? 1 : n + 1;
    const uint8_t* from = VM_DupPicks(w) ? sp + static_cast<size_t>(n) * slot : sp;
    size_t bytes = static_cast<size_t>(count) * slot;
    if (from + bytes > ctx->stackStart) return VM_Fail(ctx, "DoDup :: Execution Error - value stack underflow");
    // Growing may replace the block, which would leave from dangling. Its distance to the block's
    // high end is kept instead, and the pointer is rebuilt from it afterwards.
    int32_t fromDistance = static_cast<int32_t>(ctx->stack + ctx->stackSize - from);
    sp = VM_GrowStack(sp, ctx, static_cast<int32_t>(bytes) + 16);
    if (sp == nullptr) return nullptr;
    from = ctx->stack + ctx->stackSize - fromDistance;
    sp -= bytes;
    std::memmove(sp, from, bytes);
    // Copies of values and strings hold references of their own.
    for (int32_t i = 0; i < count; ++i) {
        uint8_t* p = sp + static_cast<size_t>(i) * slot;
        if (t == VT_VARIABLE) {
            // After the raw move both slots name the same contents. v is only a view of the
            // original's reference and is not released; c is the copy's own.
            RValue v = VM_Load<RValue>(p), c;
            COPY_RValue(&c, &v);
            VM_Store(p, c);
        } else if (t == VT_STRING) {
            RefString* s = VM_SlotString(p);
            // Unlike a constant push, this makes a new string from the text and its stored length;
            // null stays null. Slots of the remaining types are plain bytes and need no further
            // work.
            VM_Store<uint32_t>(p, RefString_Handle(s ? RefString_CreateN(s->m_pText, s->m_Size) : nullptr));
        }
    }
    return sp;
}

// Passes everything on unchanged, and the pointer that comes back, null included, is this
// handler's own result.
uint8_t* DoPushEnv(uint32_t w, uint8_t* sp, const uint8_t* operand, VMContext* ctx) {
    return VM_DoPushEnv(w, sp, operand, ctx);
}

uint8_t* DoPopEnv(uint32_t w, uint8_t* sp, const uint8_t* operand, VMContext* ctx) {
    return VM_DoPopEnv(w, sp, operand, ctx);
}
