#include "vm/Debug_Breakpoints.h"

#include "foundation/Console.h"
#include "vm/Code_Entry.h"
#include "vm/Debug_Address.h"
#include "vm/VM_Bytecode.h"
#include "vm/VM_Context.h"
#include "vm/VM_Internal.h"

VMDebugStep g_VMDebugStep;

namespace {

struct Slot {
    uint32_t address = 0;
    bool used = false;
};
Slot s_slots[kBreakpointSlots];
int32_t s_count = 0;

// The debug loop looks before every instruction while there is something to stop at.
void Refresh() { g_VMBreakRequest = s_count > 0 || g_VMDebugStep.kind >= 0; }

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
    const VMDebugStep& step = g_VMDebugStep;
    if (step.kind >= 0) {
        const int32_t line = LineOf(ctx);
        const bool otherCode = ctx->code != step.code;
        const bool moved = otherCode || line != step.line;
        const bool stops = moved && (step.kind == 0 || (step.kind == 1 && ctx->callDepth <= step.depth) ||
                                     (step.kind == 2 && ctx->callDepth <= step.depth && otherCode));
        if (stops) {
            VM_DebugEndStep();
            return true;
        }
    }
    if (s_count == 0) return false;
    const uint32_t base = DebugAddress_Base(ctx->code);
    if (base == 0) return false;
    const uint32_t address = base + static_cast<uint32_t>(ctx->pc);
    for (const Slot& s : s_slots)
        if (s.used && s.address == address) return true;
    return false;
}
