// Script exceptions as the interpreter sees them: the one global exception state, the handler
// records that entered try blocks hang on call frames, and the transfer of a pending exception
// to its handler that the run loops complete. Throwing and finding the handler are the object
// runtime's (script_objects/JS_Throw); this is only what the loops and frames need.
#pragma once

#include <cstdint>

#include "vm/RValue.h"
#include "vm/VM_RunGate.h"

class CInstance;
struct VMContext;
struct VMBuffer;

// One entered try block, newest first from the call frame that entered it.
struct VMTryHandler {
    VMTryHandler* next;
    int32_t catchPosition;    // code position of the catch block; -1 when there is none
    int32_t finallyPosition;  // code position of the finally block; -1 when there is none
    CInstance* self;          // self and other when the try was entered (a with-block in the
    CInstance* other;         // try body is left by the transfer)
};

struct VMExceptionState {
    RValue thrown;             // the value last thrown (holds a reference)
    VMContext* target;         // the context that holds the handler; null when none
    int32_t unwindPosition;    // the handler frame's position, as a distance from the stack top
    VMGateFlag pending;        // a handler was found: control is being moved to it
    bool uncaught;             // the thrown value has not been caught yet
    CInstance* resumeSelf;     // self and other the handler runs on
    CInstance* resumeOther;
};
extern VMExceptionState g_VMException;

// Frees a frame's list of handler records (null is ignored).
void VM_FreeTryHandlers(void* list);
// The transfer in the target context: the stack is cut back to the handler frame, a counted
// copy of the thrown value becomes its only value, pending ends and self and other are those
// of the try. pc is where the unwinding set it. Answers the new stack pointer.
uint8_t* VM_TakeException(VMContext* context);
// Whether position may take a handler of the code entry whose words are buffer and which starts
// at start: it begins one of the entry's instructions, and every path from it, entered with the
// thrown value as the only value of the frame, uses the stack as the run loop trusts it to.
bool VM_VerifyHandler(const VMBuffer* buffer, int32_t start, int32_t position);
// Clears the whole state and releases the thrown value (start of a game, tests).
void VM_ResetException();
