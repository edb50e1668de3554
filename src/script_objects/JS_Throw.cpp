// Script exceptions: throw, the handler records of try blocks, finding the handler across call
// frames and interpreter contexts, and the Error objects the runtime throws itself. The run
// loops complete the transfer (vm/VM_Exception.h).
#include <cstddef>
#include <set>
#include <utility>

#include "script_objects/JS_Function.h"
#include "script_objects/JS_Object.h"
#include "script_objects/JS_Runtime.h"
#include "vm/Argument_Convert.h"
#include "vm/Code_Entry.h"
#include "vm/Code_Error.h"
#include "vm/VM_Exception.h"
#include "vm/VM_Internal.h"

namespace {

// Handler positions already found to be sound, per code entry words.
std::set<std::pair<const void*, int32_t>>* s_checkedHandlers = nullptr;

// Frame positions are stored as distances from the high end of the stack. With a stackSize of
// 4096, distance 96 gives the byte at offset 4000.
inline uint8_t* FrameAt(VMContext* ctx, int32_t distance) { return ctx->stack + ctx->stackSize - distance; }

// Head of the frame's linked list of try records, the innermost try first; null when the frame has
// none.
VMTryHandler* HandlersOf(const uint8_t* frame) {
    return static_cast<VMTryHandler*>(VM_Load<void*>(frame + offsetof(VMCallFrame, tryHandlers)));
}
void SetHandlers(uint8_t* frame, VMTryHandler* h) { VM_Store<void*>(frame + offsetof(VMCallFrame, tryHandlers), h); }

// A handler position of the running entry is taken only when it begins one of its
// instructions and the code from there is sound with the thrown value on the stack.
bool HandlerSound(VMContext* ctx, int32_t position) {
    // -1 stands for an absent catch or finally, so there is nothing to verify.
    if (position == -1) return true;
    if (ctx->code == nullptr || ctx->entry == nullptr) return false;
    if (s_checkedHandlers == nullptr) s_checkedHandlers = new std::set<std::pair<const void*, int32_t>>();
    // Only successes are remembered, so a position that failed is verified again each time. The
    // entry's words are identified by address alone.
    const auto key = std::make_pair(static_cast<const void*>(ctx->code->words), position);
    if (s_checkedHandlers->count(key)) return true;
    if (!VM_VerifyHandler(ctx->code, ctx->entry->startOffset, position)) return false;
    s_checkedHandlers->insert(key);
    return true;
}

}  // namespace

// The keys are raw addresses: if a result outlived its code words, other code later placed at the
// same address would pass as checked.
void JS_ForgetHandlerChecks() {
    if (s_checkedHandlers != nullptr) s_checkedHandlers->clear();
}

void JS_Op_TryHook(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
    VMContext* ctx = g_pCurrentExec;
    if (ctx == nullptr || ctx->stackStart == nullptr) return;
    const int32_t catchAt = argc > 0 ? Argument_GetInt32(args, 0) : -1;
    const int32_t finallyAt = argc > 1 ? Argument_GetInt32(args, 1) : -1;
    // Tested after the arguments are converted, so a context that is stopped by then gets no
    // record.
    if (ctx->stopped) return;
    if (!HandlerSound(ctx, catchAt) || !HandlerSound(ctx, finallyAt)) {
        VM_Fail(ctx, "@@try_hook@@ :: handler position %d / %d is not an instruction of %s", catchAt, finallyAt,
                VM_RunningName(ctx) != nullptr ? VM_RunningName(ctx) : "<unknown>");
        return;
    }
    // The new record links to the former head and then becomes the head, so nested tries are found
    // innermost first. It keeps self and other as they are now, for JS_Unwind to hand back. The
    // frame's list owns it until JS_Op_TryUnhook deletes it.
    auto* h = new VMTryHandler{HandlersOf(ctx->stackStart), catchAt, finallyAt, ctx->self, ctx->other};
    SetHandlers(ctx->stackStart, h);
}

// Takes off the innermost record only; a frame without records is left alone.
void JS_Op_TryUnhook(RValue*, CInstance*, CInstance*, int32_t, RValue*) {
    VMContext* ctx = g_pCurrentExec;
    if (ctx == nullptr || ctx->stackStart == nullptr) return;
    VMTryHandler* h = HandlersOf(ctx->stackStart);
    if (h == nullptr) return;
    SetHandlers(ctx->stackStart, h->next);
    delete h;
}

// The copy is made before the old thrown value is released, because value may be that very value
// or something only it keeps alive. uncaught stays true until JS_Op_FinishCatch, which is how a
// finally block knows that it must throw again.
void JS_Throw(const RValue* value) {
    RValue copy;
    COPY_RValue(&copy, value);
    RValue_DisownArray(&copy, value);
    RValue_Release(&g_VMException.thrown);
    g_VMException.thrown = copy;
    g_VMException.uncaught = true;
    JS_Unwind();
}

// Expects g_VMException.thrown to be set already; JS_Op_FinishFinally calls this again for the
// same value. The search changes nothing. When a handler is found, its frame is made the innermost
// one and the resume data is left in g_VMException. The handler's record stays on its frame's
// list.
void JS_Unwind() {
    // The nearest handler: the frames of the running context from the innermost out, then the
    // contexts outward. Frames are popped only once a handler is known, so a report of an
    // unhandled exception still shows the whole call stack.
    VMContext* target = nullptr;
    int32_t targetDepth = 0;
    for (VMContext* ctx = g_pCurrentExec; ctx != nullptr && target == nullptr; ctx = ctx->parent) {
        if (ctx->stack == nullptr || ctx->stackStart == nullptr) continue;
        const uint8_t* frame = ctx->stackStart;
        for (int32_t depth = ctx->callDepth; depth >= 0; --depth) {
            // The frame address comes from a distance read off the stack, so the whole frame
            // record must lie inside the stack before it is read.
            if (frame < ctx->stack || frame + sizeof(VMCallFrame) > ctx->stack + ctx->stackSize) break;
            if (VMTryHandler* h = HandlersOf(frame)) {
                // A handler without catch and finally catches nothing; unwinding goes on to
                // the outer contexts.
                if (h->catchPosition != -1 || h->finallyPosition != -1) {
                    target = ctx;
                    targetDepth = depth;
                }
                break;
            }
            if (depth == 0) break;
            // Each frame holds its caller's start as a distance from the stack's high end; a
            // negative one ends the walk in this context.
            const int32_t callerStart = VM_Load<int32_t>(frame + offsetof(VMCallFrame, stackStart));
            if (callerStart < 0) break;
            frame = FrameAt(ctx, callerStart);
        }
    }
    // Nothing was popped, so the contexts are as they were at the throw. pending is cleared so
    // that no transfer is left over should Error_Fatal return.
    if (target == nullptr) {
        g_VMException.pending = false;
        g_VMException.target = nullptr;
        RValue text;
        text.v64 = 0;
        text.flags = 0;
        text.kind = VALUE_UNSET;
        F_JS_ToString(&text, &g_VMException.thrown);
        const char* t = RValue_GetString(&text);
        Error_Fatal("Unable to find a handler for exception %s", t != nullptr ? t : "");
        RValue_Release(&text);
        return;
    }
    while (target->callDepth > targetDepth) VM_ReturnFromScript(nullptr, target);
    // The handler is read again through stackStart, which is the handler's frame once the calls
    // above it have returned. With callDepth 3 and a handler at depth 1, two returns are made.
    VMTryHandler* h = HandlersOf(target->stackStart);
    // A try with both parts enters its catch first; the finally position is used only when there
    // is no catch.
    target->pc = h->catchPosition != -1 ? h->catchPosition : h->finallyPosition;
    g_VMException.target = target;
    // The inverse of FrameAt: a frame at offset 4000 of a 4096-byte stack gives 96.
    g_VMException.unwindPosition = static_cast<int32_t>(target->stack + target->stackSize - target->stackStart);
    g_VMException.resumeSelf = h->self;
    g_VMException.resumeOther = h->other;
    g_VMException.pending = true;
}

void JS_Op_Throw(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
    RValue undefined = RValue_MakeUndefined();
    JS_Throw(argc > 0 ? &args[0] : &undefined);
}

// With uncaught cleared, a JS_Op_FinishFinally that follows does nothing and execution goes on
// after the try.
void JS_Op_FinishCatch(RValue*, CInstance*, CInstance*, int32_t, RValue*) {
    g_VMException.uncaught = false;
    g_VMException.target = nullptr;
}

// An exception still uncaught here resumes its way outward. JS_Unwind takes the first record it
// meets, so the finished try's own record must be unhooked before this, or the same handler would
// be found again.
void JS_Op_FinishFinally(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
    if (!g_VMException.uncaught) return;
    JS_Unwind();
    RValue_Release(result);
    COPY_RValue(result, &g_VMException.thrown);
    RValue_DisownArray(result, &g_VMException.thrown);
}

QVObjectBase* JS_CreateError(const char* className, QVObjectBase* prototype, int32_t argc, RValue* args) {
    const char* message = argc > 0 ? RValue_GetString(&args[0]) : nullptr;
    QVObjectBase* e = JS_NewObject();
    JS_SetPrototype(e, prototype);
    e->m_class = JSC_ERROR;
    JS_SetExtensible(e, true);
    JS_AddStringProperty(e, "message", message != nullptr ? message : "", 0);
    JS_AddStringProperty(e, "name", className, 0);
    // The error also gets a new object of its own in slot 0, whose constructor property points
    // back at the error, so the two refer to each other.
    QVObjectBase* proto = JS_AllocObject();
    JS_SetPrototype(proto, g_JSProto.object);
    JS_AddObjectProperty(proto, "constructor", e, PROP_CONFIGURABLE | PROP_WRITABLE);
    RValue* slot = JS_EnsureSlot(e, 0);
    *slot = JS_ObjectValue(proto);
    slot->flags = PROP_CONFIGURABLE | PROP_WRITABLE;
    return e;
}

void JS_ThrowError(JSErrorClass errorClass, const char* message) {
    static const char* const kNames[] = {"TypeError", "RangeError", "ReferenceError", "SyntaxError"};
    QVObjectBase* const protos[] = {g_JSProto.typeError, g_JSProto.rangeError, g_JSProto.referenceError,
                                    g_JSProto.syntaxError};
    // The mask keeps the index within the four entries of both tables, which must stay in the same
    // order: 1 picks "RangeError" together with g_JSProto.rangeError.
    const int k = static_cast<int>(errorClass) & 3;
    RValue text = RValue_MakeUndefined();
    RValue_SetString(&text, message);
    RValue error = JS_ObjectValue(JS_CreateError(kNames[k], protos[k], 1, &text));
    JS_Throw(&error);
    RValue_Release(&text);
}
