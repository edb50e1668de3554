/*
 * Holds the global exception state and the steps that hand a thrown value to its handler, free
 * handler lists and reset everything.
 */
#include "vm/VM_Exception.h"

#include "vm/VM_Internal.h"

VMExceptionState g_VMException = {RValue_MakeUndefined(), nullptr, 0, false, false, nullptr, nullptr};

void VM_FreeTryHandlers(void* list) {
    auto* h = static_cast<VMTryHandler*>(list);
    while (h != nullptr) {
        // The link is read first, since the record is gone after the delete.
        VMTryHandler* next = h->next;
        delete h;
        h = next;
    }
}

uint8_t* VM_TakeException(VMContext* ctx) {
    // Counted from the top, so stack growth does not matter: size 4096 and position 160 put the
    // value at 3920, just below the frame at 3936.
    uint8_t* sp = ctx->stack + ctx->stackSize - g_VMException.unwindPosition - 16;
    RValue copy;
    COPY_RValue(&copy, &g_VMException.thrown);
    RValue_DisownArray(&copy, &copy);
    VM_Store(sp, copy);
    g_VMException.pending = false;
    g_VMException.target = nullptr;
    ctx->self = g_VMException.resumeSelf;
    ctx->other = g_VMException.resumeOther;
    ctx->stopped = 0;
    return sp;
}

void VM_ResetException() {
    RValue_Release(&g_VMException.thrown);
    g_VMException.target = nullptr;
    g_VMException.unwindPosition = 0;
    g_VMException.pending = false;
    g_VMException.uncaught = false;
    g_VMException.resumeSelf = nullptr;
    g_VMException.resumeOther = nullptr;
}
