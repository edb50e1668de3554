// The remote debugger's breakpoints and steps as the interpreter's debug loop sees them. A
// breakpoint is an instruction start inside a block of code words, named by its debugger address;
// nothing is written into the words: while a breakpoint or a step is set, the debug loop looks
// before every instruction whether it must stop there.
#pragma once

#include <cstdint>

struct VMBuffer;
struct VMContext;

constexpr int32_t kBreakpointSlots = 255;
// What Breakpoint_Set and Breakpoint_Clear answer when they did nothing.
constexpr int32_t kBreakpointNone = 255;

// The slot of a new (or already set) breakpoint at the address; kBreakpointNone, logged, when the
// address is not an instruction start in a live block or every slot is taken.
int32_t Breakpoint_Set(uint64_t address);
// The slot freed; kBreakpointNone when no breakpoint had the address.
int32_t Breakpoint_Clear(uint64_t address);
void Breakpoint_Reset();
int32_t Breakpoint_Count();

// The step the debugger asked for: kind 0 into, 1 over, 2 out; -1 none. It ends at the first
// instruction of another line (into), of another line at the starting depth or above (over), of
// other code at the starting depth or above (out).
struct VMDebugStep {
    int32_t kind = -1;
    int32_t line = -1;
    const VMBuffer* code = nullptr;
    int32_t depth = 0;
};
extern VMDebugStep g_VMDebugStep;
// Starts a step from where the current context stands (or from nowhere when no code runs).
void VM_DebugStartStep(int32_t kind);
void VM_DebugEndStep();

// The debug loop, before the instruction at ctx->pc: whether it stops there (the step, if any,
// then ends). Only called while the loop was asked to look (g_VMBreakRequest).
bool VM_DebugShouldStop(const VMContext* ctx);
// Whether the debug loop, running the instruction before byte offset from of the context's block
// by its own handler, must leave the 16 bytes of words from there to run one by one: a step runs,
// or a breakpoint lies among them.
bool VM_DebugBreakNear(const VMContext* ctx, uint32_t from);
