// The collector of script objects, run between game steps while the object runtime is on, and
// the interpreter's description of running code for the error report.
#include "vm/VM_Internal.h"

#include "foundation/MemoryManager.h"
#include "vm/QVObjectBase.h"
#include "vm/Code_Error.h"
#include "vm/VM_Disasm.h"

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

bool GC_Collect(QVObjectBase* object) {
    if (!g_VMObjectRuntime) return false;
    ++g_GCCollections;
    ++g_MarkPass;
    int32_t length = g_ObjectTable.capacity;
    auto* marks = static_cast<uint8_t*>(MEM_ALLOCZ(length > 0 ? length : 1));
    GCMarker marker{marks, length};
    // Roots: the global object, then every registered source (instances of the current room,
    // data-structure contents, persistent rooms).
    if (g_VMHooks.globalObject) marker.Object(g_VMHooks.globalObject());
    for (GCRootSource source : RootSources()) source(marker);
    bool garbage = false;
    if (object != nullptr) {
        garbage = object->m_tableIndex < 0 || object->m_tableIndex >= length || marks[object->m_tableIndex] == 0;
    } else {
        for (int32_t i = 0; i < length && i < g_ObjectTable.capacity; ++i) {
            QVObjectBase* o = g_ObjectTable.items[i];
            if (o != nullptr && marks[i] == 0) QVObjectBase::Free(o);
        }
    }
    MEM_FREE(marks);
    return garbage;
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
