// Helpers shared by the interpreter's files: typed stack slot access (slots are only 4-byte
// aligned, so every access goes through memcpy) and the out-of-line handlers that the run loop
// calls for everything but its hot cases.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>

#include "vm/Code_Entry.h"
#include "vm/RValue.h"
#include "vm/VM_Bytecode.h"
#include "vm/VM_Context.h"

template <typename T>
inline T VM_Load(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}
template <typename T>
inline void VM_Store(uint8_t* p, const T& v) {
    std::memcpy(p, &v, sizeof(T));
}

// The running entry's name (reports, traces), line table and source text; null without one.
inline const char* VM_RunningName(const VMContext* context) { return context->entry ? context->entry->name : nullptr; }
inline VMBuffer* VM_RunningLines(const VMContext* context) { return context->entry ? context->entry->lines : nullptr; }
inline const char* VM_RunningSource(const VMContext* context) { return context->entry ? context->entry->source : nullptr; }

// The kind word of the value at p, read with its flags as the 8 bytes that the stores of values
// write last (a 4-byte read out of a recent 8-byte store can miss the store's forwarding and
// wait for it to reach the cache). The compiler would narrow the read to the kind's 4 bytes on
// its own: the empty asm keeps all 8.
inline uint32_t VM_SlotKind(const uint8_t* p) {
    uint64_t kindAndFlags = VM_Load<uint64_t>(p + 8);
#if defined(__GNUC__) && defined(__x86_64__)
    __asm__("" : "+r"(kindAndFlags));
#endif
    return static_cast<uint32_t>(kindAndFlags >> 32);
}

// Reports a run-time error inside a running context and stops the context (the run loop then
// unwinds and leaves). Always answers null so handlers can "return VM_Fail(...)".
uint8_t* VM_Fail(VMContext* context, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Stops the run after a script exception has been raised (there is no handler yet).
uint8_t* VM_FailException(VMContext* context);

// The value a typed slot stands for (numbers become reals, bools VALUE_BOOL, a string slot a
// string value that takes over the slot's reference). Answers the stack pointer past the slot.
uint8_t* VM_StackSlotToValue(RValue* value, uint32_t type, uint8_t* sp);
// Pushes a string slot taking over one reference of record (null: a slot without record).
inline uint8_t* VM_PushString(uint8_t* sp, RefString* record) {
    sp -= 4;
    VM_Store<uint32_t>(sp, RefString_Handle(record));
    return sp;
}
inline RefString* VM_SlotString(const uint8_t* p) { return RefString_FromHandle(VM_Load<uint32_t>(p)); }

// Out-of-line handlers: (instruction word, stack pointer, operand pointer, context) -> new
// stack pointer; null when the run was stopped by an error.
typedef uint8_t* (*VMHandler)(uint32_t word, uint8_t* sp, const uint8_t* operand, VMContext* context);
uint8_t* DoConv(uint32_t, uint8_t*, const uint8_t*, VMContext*);
uint8_t* VM_DoArithmetic(uint32_t, uint8_t*, const uint8_t*, VMContext*);  // mul .. shr but neg, not
uint8_t* DoNeg(uint32_t, uint8_t*, const uint8_t*, VMContext*);
uint8_t* DoNot(uint32_t, uint8_t*, const uint8_t*, VMContext*);
uint8_t* DoSet(uint32_t, uint8_t*, const uint8_t*, VMContext*);
uint8_t* DoPopNull(uint32_t, uint8_t*, const uint8_t*, VMContext*);
uint8_t* Push(uint32_t, uint8_t*, const uint8_t*, VMContext*);
uint8_t* DoPushLocal(uint32_t, uint8_t*, const uint8_t*, VMContext*);
uint8_t* DoPushGlobal(uint32_t, uint8_t*, const uint8_t*, VMContext*);
uint8_t* DoPushBuiltin(uint32_t, uint8_t*, const uint8_t*, VMContext*);
uint8_t* DoPushI(uint32_t, uint8_t*, const uint8_t*, VMContext*);
uint8_t* Pop(uint32_t, uint8_t*, const uint8_t*, VMContext*);
uint8_t* DoDup(uint32_t, uint8_t*, const uint8_t*, VMContext*);
uint8_t* DoCall(uint32_t, uint8_t*, const uint8_t*, VMContext*);
uint8_t* DoRet(uint32_t, uint8_t*, const uint8_t*, VMContext*);
uint8_t* DoExit(uint32_t, uint8_t*, const uint8_t*, VMContext*);
uint8_t* DoPushEnv(uint32_t, uint8_t*, const uint8_t*, VMContext*);
uint8_t* DoPopEnv(uint32_t, uint8_t*, const uint8_t*, VMContext*);
uint8_t* VM_CheckArrayIndex(uint32_t, uint8_t*, const uint8_t*, VMContext*);

// Stack type of the result of a two-operand instruction (mul .. shr) for its operand types, or
// -1 when the instruction can only fail.
int32_t VM_ArithResultSlot(uint32_t op, uint32_t word, uint32_t t1, uint32_t t2);
// Checks before the first run that every path through an entry uses each stack slot as the
// type it was pushed with: compiled code always does, and this is what keeps corrupt code from
// reading a number as a string handle or a value. False with the reason when it does not.
// touchesLocals, when given, learns whether any instruction reached may use the run's locals
// object (true unless the check passed and none can).
bool VM_VerifyCode(const VMBuffer* code, int32_t start, char* why, size_t whyLength, bool* touchesLocals = nullptr);

// Break requested by the debugger: the debug loop runs a break word before the next instruction.
extern std::atomic<bool> g_VMBreakRequest;
// While breakpoints but no step are set: the block of code words last found to hold none of them,
// whose instructions the debug loop runs without asking (null: none). A change of the breakpoints
// or a step clears it; so must anything else that sets g_VMBreakRequest.
extern const VMBuffer* g_VMQuietBlock;
// Whether the debug loop asks the debugger before the context's next instruction (besides its
// tick).
inline bool VM_DebugLooks(const VMContext* context) { return g_VMBreakRequest && context->code != g_VMQuietBlock; }
// Nested runs currently open (each VMExec on the machine stack, and each call of a native of
// the object runtime that a native or an accessor makes, which nests as deep).
extern int32_t g_VMNestedRuns;
// Whether one more run may nest: true below the limit; past it the stack overflow is reported
// for name (the runner log, a message box when there is a display, the error of the running
// code, which then stops) and the answer is false.
bool VM_NestedRunAllowed(const char* name);
