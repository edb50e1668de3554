#include "vm/Debug_Breakpoints.h"

#include "foundation/Console.h"
#include "vm/Code_Entry.h"
#include "vm/Debug_Address.h"
#include "vm/VM_Bytecode.h"
#include "vm/VM_Disasm.h"
#include "vm/VM_Context.h"
#include "vm/VM_Internal.h"

VMDebugStep g_VMDebugStep;
VMDebugJoin g_VMDebugJoin;
const VMBuffer* g_VMQuietBlock = nullptr;

namespace {

struct Slot {
    uint32_t address = 0;
    bool used = false;
};
Slot s_slots[kBreakpointSlots];
int32_t s_count = 0;

// While a breakpoint is set the debug loop asks before every instruction whether it stops there.
// The answer for most instructions is known from their block alone: the last block asked about
// is remembered with its base and whether any breakpoint lies inside it, until a breakpoint or a
// block's base changes. Only a block with breakpoints has its instruction's address looked up
// among the set ones (a short list of their addresses).
struct SeenBlock {
    const VMBuffer* block = nullptr;
    uint32_t base = 0;
    uint32_t addressGeneration = 0;
    uint32_t stamp = 0;
    bool holds = false;
};
SeenBlock s_seen;
uint32_t s_stamp = 1;  // moves on at every change of the breakpoints
uint32_t s_addresses[kBreakpointSlots];

// The step's line as last worked out: the line entry of the code it came from.
struct SeenLine {
    const CCode* entry = nullptr;
    const LineEntry* at = nullptr;
    int32_t line = -1;
};
SeenLine s_seenLine;

// The debug loop looks before every instruction while there is something to stop at.
void Refresh() {
    g_VMBreakRequest = s_count > 0 || g_VMDebugStep.kind >= 0;
    g_VMQuietBlock = nullptr;
    g_VMDebugJoin = VMDebugJoin();
    if (++s_stamp == 0) s_stamp = 1;
    int32_t n = 0;
    for (const Slot& slot : s_slots)
        if (slot.used) s_addresses[n++] = slot.address;
    s_seenLine = SeenLine();
}

bool InstructionStart(const VMBuffer* block, uint32_t offset) {
    if (block == nullptr || block->words == nullptr || offset % 4 != 0) return false;
    const uint32_t size = static_cast<uint32_t>(block->size);
    uint32_t at = 0;
    while (at < size && at < offset) {
        const int32_t length = VM_InstructionLength(block->words[at / 4]);
        if (length <= 0) return false;
        at += static_cast<uint32_t>(length);
    }
    return at == offset && at < size;
}

int32_t LineOf(const VMContext* ctx) { return ctx->entry != nullptr ? Code_GetSourceLine(ctx->entry, ctx->pc) : -1; }

// LineOf for the instructions of a step: the line entry is found by a binary search, and its
// line (a walk over the source text) worked out once for as long as the step stays in it.
int32_t StepLineOf(const VMContext* ctx) {
    const CCode* entry = ctx->entry;
    if (entry == nullptr || entry->lines == nullptr) return LineOf(ctx);
    const LineEntry* at = Code_FindLineEntry(entry->lines, ctx->pc);
    if (entry != s_seenLine.entry || at != s_seenLine.at) s_seenLine = {entry, at, LineOf(ctx)};
    return s_seenLine.line;
}

// Whether a breakpoint may lie in the block (see SeenBlock); its base in *base.
bool BlockHoldsBreakpoints(const VMBuffer* block, uint32_t* base) {
    const uint32_t generation = DebugAddress_Generation();
    if (block != s_seen.block || s_seen.stamp != s_stamp || s_seen.addressGeneration != generation) {
        s_seen.block = block;
        s_seen.stamp = s_stamp;
        s_seen.addressGeneration = generation;
        s_seen.base = DebugAddress_Base(block);
        const uint64_t from = s_seen.base, to = from + static_cast<uint64_t>(block->size > 0 ? block->size : 0);
        s_seen.holds = false;
        for (int32_t i = 0; i < s_count && s_seen.base != 0; ++i)
            if (s_addresses[i] >= from && s_addresses[i] < to) s_seen.holds = true;
    }
    *base = s_seen.base;
    return s_seen.holds;
}

}  // namespace

int32_t Breakpoint_Set(uint64_t address) {
    VMBuffer* block = nullptr;
    uint32_t offset = 0;
    if (address > 0xFFFFFFFFull || !DebugAddress_Find(static_cast<uint32_t>(address), &block, &offset) ||
        !InstructionStart(block, offset)) {
        g_pRunnerLog->Output("Breakpoint_Set: 0x%llx is not an instruction of the game's code (255)\n",
                             static_cast<unsigned long long>(address));
        return kBreakpointNone;
    }
    int32_t free = -1;
    for (int32_t i = 0; i < kBreakpointSlots; ++i) {
        if (s_slots[i].used && s_slots[i].address == address) return i;
        if (!s_slots[i].used && free < 0) free = i;
    }
    if (free < 0) {
        g_pRunnerLog->Output("Breakpoint_Set: every one of the %d breakpoints is taken (255)\n", kBreakpointSlots);
        return kBreakpointNone;
    }
    s_slots[free] = {static_cast<uint32_t>(address), true};
    ++s_count;
    Refresh();
    return free;
}

int32_t Breakpoint_Clear(uint64_t address) {
    for (int32_t i = 0; i < kBreakpointSlots; ++i) {
        if (!s_slots[i].used || s_slots[i].address != address) continue;
        s_slots[i] = Slot();
        --s_count;
        Refresh();
        return i;
    }
    return kBreakpointNone;
}

void Breakpoint_Reset() {
    for (Slot& s : s_slots) s = Slot();
    s_count = 0;
    Refresh();
}

int32_t Breakpoint_Count() { return s_count; }

void VM_DebugStartStep(int32_t kind) {
    g_VMDebugStep = VMDebugStep();
    g_VMDebugStep.kind = kind;
    if (const VMContext* ctx = g_pCurrentExec) {
        g_VMDebugStep.line = LineOf(ctx);
        g_VMDebugStep.code = ctx->code;
        g_VMDebugStep.depth = ctx->callDepth;
    }
    Refresh();
}

void VM_DebugEndStep() {
    g_VMDebugStep = VMDebugStep();
    Refresh();
}

bool VM_DebugShouldStop(const VMContext* ctx) {
    if (ctx == nullptr || ctx->code == nullptr) return false;
    // Nothing joined while a step runs (below: up to the next breakpoint).
    g_VMDebugJoin = {ctx->code, static_cast<uint32_t>(ctx->pc), 0};
    const VMDebugStep& step = g_VMDebugStep;
    if (step.kind >= 0) {
        // Into stops where the line or the code changes; over too, at the starting depth or
        // above; out at other code at the starting depth or above. The line is worked out only
        // where it decides.
        const bool otherCode = ctx->code != step.code;
        const bool above = ctx->callDepth <= step.depth;
        bool stops;
        if (step.kind == 2)
            stops = otherCode && above;
        else if (step.kind == 1 && !above)
            stops = false;
        else
            stops = otherCode || StepLineOf(ctx) != step.line;
        if (stops) {
            VM_DebugEndStep();
            return true;
        }
    }
    if (s_count == 0) return false;
    uint32_t base = 0;
    if (!BlockHoldsBreakpoints(ctx->code, &base)) {
        // Nothing in this block stops the loop while no step runs: it need not ask again.
        if (step.kind < 0) {
            g_VMQuietBlock = ctx->code;
            g_VMDebugJoin.limit = 0xFFFFFFFFu;
        }
        return false;
    }
    const uint32_t address = base + static_cast<uint32_t>(ctx->pc);
    bool stops = false;
    uint32_t after = 0xFFFFFFFFu;  // the distance to the next breakpoint after this one
    for (int32_t i = 0; i < s_count; ++i) {
        // (One before it, as the loop's head often holds, limits nothing ahead.)
        if (s_addresses[i] < address) continue;
        const uint32_t distance = s_addresses[i] - address;
        if (distance == 0)
            stops = true;
        else if (distance < after)
            after = distance;
    }
    // (A breakpoint past the block's end, in a later block, lies beyond every offset in it.)
    if (step.kind < 0) g_VMDebugJoin.limit = after == 0xFFFFFFFFu ? after : static_cast<uint32_t>(ctx->pc) + after;
    return stops;
}
