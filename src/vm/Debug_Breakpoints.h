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
// What VM_DebugShouldStop last found for the debug loop (the block and offset it looked at): the
// offset of the first breakpoint after it in the block (0 while a step runs, 0xFFFFFFFF for none).
// Up to there the loop may join the words after an instruction that it runs by the instruction's
// own handler. Any change of the breakpoints or the step clears it.
struct VMDebugJoin {
    const VMBuffer* code = nullptr;
    uint32_t at = 0;
    uint32_t limit = 0;
};
extern VMDebugJoin g_VMDebugJoin;
// The limit for the instruction the context stands at (0, nothing joined, when it was not the
// last looked at).
inline uint32_t VM_DebugJoinLimit(const VMBuffer* code, uint32_t at) {
    return g_VMDebugJoin.code == code && g_VMDebugJoin.at == at ? g_VMDebugJoin.limit : 0u;
}
// Whether the instruction at offset at of the block lies after the last one looked at and before
// the next breakpoint (no step running): the debug loop need not ask whether it stops there.
inline bool VM_DebugClearAhead(const VMBuffer* code, uint32_t at) {
    return g_VMDebugJoin.code == code && at > g_VMDebugJoin.at && at < g_VMDebugJoin.limit;
}
