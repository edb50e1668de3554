// The collector of script objects, run between game steps while the object runtime is on, and
// the interpreter's description of running code for the error report.
#include "vm/VM_Internal.h"

#include "foundation/MemoryManager.h"
#include "host/Host_Signals.h"
#include "vm/QVObjectBase.h"
#include "vm/Code_Error.h"
#include "vm/VM_Disasm.h"
#include "vm/VM_Exception.h"
#include "vm/VM_With.h"
#include "vm/Variable_Access.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

int32_t g_GCCollections = 0;

namespace {
std::vector<GCRootSource>& RootSources() {
    static auto* sources = new std::vector<GCRootSource>();
    return *sources;
}
}  // namespace

void GCMarker::Value(const RValue* value) { GC_MarkValue(value, marks, length); }
void GCMarker::Object(QVObjectBase* object) {
    if (object != nullptr) object->Mark(marks, length);
}

void GC_AddRootSource(GCRootSource source) {
    auto& s = RootSources();
    if (std::find(s.begin(), s.end(), source) == s.end()) s.push_back(source);
}

void GC_RemoveRootSource(GCRootSource source) {
    auto& s = RootSources();
    s.erase(std::remove(s.begin(), s.end(), source), s.end());
}

namespace {

// What the allocations since the last collection may reach before a long event collects (see
// GC_BranchSafePoint): as much again as was in use after it, at least kEventGrowthMin and at most
// kEventGrowthMax more. -1 until the first look.
constexpr int64_t kEventGrowthMin = int64_t{32} << 20;
constexpr int64_t kEventGrowthMax = int64_t{256} << 20;
int64_t s_collectAbove = -1;

void SetNextThreshold() {
    const int64_t inUse = MemoryManager::BytesInUse();
    s_collectAbove = inUse + std::clamp(inUse, kEventGrowthMin, kEventGrowthMax);
}

// Marks from every root; with a running context, that context's own roots too (see
// GC_BranchSafePoint for when they are all of them). Answers the marks (the caller frees them).
uint8_t* MarkRoots(GCMarker& marker, const VMContext* running) {
    ++g_GCCollections;
    ++g_MarkPass;
    int32_t length = g_ObjectTable.capacity;
    auto* marks = static_cast<uint8_t*>(MEM_ALLOCZ(length > 0 ? length : 1));
    marker = GCMarker{marks, length};
    // Roots: the global object, then every registered source (instances of the current room,
    // data-structure contents, persistent rooms).
    if (g_VMHooks.globalObject) marker.Object(g_VMHooks.globalObject());
    for (GCRootSource source : RootSources()) source(marker);
    if (running != nullptr) {
        marker.Object(QVObjectBase_OfInstance(running->self));
        marker.Object(QVObjectBase_OfInstance(running->other));
        marker.Object(running->locals);
        marker.Object(ScopeChain);
        for (int32_t i = 0; i < g_VMArgCount && g_VMArgs != nullptr; ++i) marker.Value(&g_VMArgs[i]);
        const VMCallFrame frame = VM_Load<VMCallFrame>(running->stackStart);
        marker.Object(frame.locals);
        marker.Object(frame.argumentsObject);
        for (auto* h = static_cast<const VMTryHandler*>(frame.tryHandlers); h != nullptr; h = h->next) {
            marker.Object(QVObjectBase_OfInstance(h->self));
            marker.Object(QVObjectBase_OfInstance(h->other));
        }
        marker.Value(&g_VMException.thrown);
    }
    return marks;
}

void Sweep(const uint8_t* marks, int32_t length) {
    for (int32_t i = 0; i < length && i < g_ObjectTable.capacity; ++i) {
        QVObjectBase* o = g_ObjectTable.items[i];
        if (o != nullptr && marks[i] == 0) QVObjectBase::Free(o);
    }
}

}  // namespace

bool GC_Collect(QVObjectBase* object) {
    if (!g_VMObjectRuntime) return false;
    GCMarker marker{nullptr, 0};
    uint8_t* marks = MarkRoots(marker, nullptr);
    const int32_t length = marker.length;
    bool garbage = false;
    if (object != nullptr) {
        garbage = object->m_tableIndex < 0 || object->m_tableIndex >= length || marks[object->m_tableIndex] == 0;
    } else {
        Sweep(marks, length);
        SetNextThreshold();
    }
    MEM_FREE(marks);
    return garbage;
}

void GC_CollectAmong(const GCCandidate* candidates, size_t count) {
    if (count == 0) return;
    GCMarker marker{nullptr, 0};
    uint8_t* marks = MarkRoots(marker, nullptr);
    // A candidate is judged only while its slot still holds it: one freed since (by a step's
    // collection) is never looked at through its old address.
    for (size_t k = 0; k < count; ++k) {
        const GCCandidate& c = candidates[k];
        if (c.index < 0 || c.index >= marker.length || c.index >= g_ObjectTable.capacity) continue;
        if (g_ObjectTable.items[c.index] == c.object && marks[c.index] == 0) QVObjectBase::Free(c.object);
    }
    MEM_FREE(marks);
}

bool g_VMOuterEventRun = false;

void GC_BranchSafePoint(VMContext* context, const uint8_t* sp) {
    if (!g_VMObjectRuntime) return;
    const int64_t inUse = MemoryManager::BytesInUse();
    if (s_collectAbove < 0) SetNextThreshold();
    if (inUse < s_collectAbove) return;
    // Every object this run can still reach must be among the roots. That holds only in the
    // outermost run of an event (no built-in is part-way through below it, holding objects of
    // its own), in the event's own code (no script frame below), with nothing on the value
    // stack (whose slots carry no kinds), no with-block open and no exception on its way.
    const bool safe = g_VMOuterEventRun && context == g_pCurrentExec && context->parent == nullptr &&
                      context->walk == nullptr && g_VMNestedRuns == 1 && context->callDepth == 0 &&
                      sp == context->stackStart && g_VMWithList.count == 0 && !g_VMException.pending &&
                      context->stopped == 0;
    if (!safe) {
        // The polls come every 4096th branch: a loop of an even number of branches would meet
        // the same one each time. One more count tries another.
        g_HostStopCountdown = g_HostStopCountdown + 1;
        return;
    }
    GCMarker marker{nullptr, 0};
    uint8_t* marks = MarkRoots(marker, context);
    Sweep(marks, marker.length);
    MEM_FREE(marks);
    SetNextThreshold();
}

// ---------------------------------------------------------------------------------------------
// Positions for the error report: frame 0 is the current context, frame k its k-th call frame.

namespace {

void Describe(ErrorCodePosition* out, const char* name, VMBuffer* lines, const char* source, int32_t offset) {
    out->codeName = name;
    out->hasLines = lines != nullptr;
    out->line = 0;
    out->unitName[0] = 0;
    std::snprintf(out->lineText, sizeof out->lineText, "%s", "<unknown source line>");
    if (lines == nullptr) return;
    const LineEntry* entry = Code_FindLineEntry(lines, offset);
    char* unit = nullptr;
    out->line = Code_GetSourceLine(entry, source, &unit);
    if (unit) {
        std::snprintf(out->unitName, sizeof out->unitName, "%s", unit);
        std::free(unit);
    }
    std::snprintf(out->lineText, sizeof out->lineText, "%s", Code_GetSourceLineText(entry, source));
}

// Where the walk over the current context's frames stands: the record of frame `reached` + 1
// lies at `next`. Asking for frames in increasing order walks the chain once.
struct FrameCursor {
    const VMContext* context;
    const uint8_t* stack;
    int32_t reached;
    const uint8_t* next;
};
FrameCursor s_cursor = {nullptr, nullptr, 0, nullptr};

}  // namespace

bool VM_ErrorPosition(int32_t frame, ErrorCodePosition* out) {
    VMContext* ctx = g_pCurrentExec;
    if (ctx == nullptr || ctx->stack == nullptr) return false;
    if (frame == 0) {
        s_cursor = {ctx, ctx->stack, 0, ctx->stackStart};
        Describe(out, VM_RunningName(ctx), VM_RunningLines(ctx), VM_RunningSource(ctx), ctx->instructionStart);
        out->callDepth = ctx->callDepth;
        out->hasCaller = ctx->callDepth > 0;
        return true;
    }
    if (frame > ctx->callDepth) return false;
    if (s_cursor.context != ctx || s_cursor.stack != ctx->stack || s_cursor.reached >= frame)
        s_cursor = {ctx, ctx->stack, 0, ctx->stackStart};
    VMCallFrame f{};
    while (s_cursor.reached < frame) {
        const uint8_t* p = s_cursor.next;
        if (p < ctx->stack || p + sizeof(VMCallFrame) > ctx->stack + ctx->stackSize) return false;
        f = VM_Load<VMCallFrame>(p);
        if (f.entry == nullptr) {
            out->hasCaller = false;
            out->codeName = nullptr;
            return false;
        }
        s_cursor.next = ctx->stack + ctx->stackSize - f.stackStart;
        ++s_cursor.reached;
    }
    Describe(out, f.entry->name, f.entry->lines, f.entry->source, f.pc);
    out->callDepth = 0;
    out->hasCaller = true;
    return true;
}
