// Code entries from untrusted game data: loading (offsets, lengths, names), listing, and running
// the bytecode through the interpreter with every run cut off after a bounded number of steps.
//
// Input: u8 entry count, u8 string count, u8 format version, u8 flags (bit 0: the object runtime
// is on, its operators are function ids 0 to 20 and a global object exists; bit 1: the entries are
// made as a game file's load makes them, their words left in the data until their first run),
// then the u32 offsets of the entries and of the strings; the whole input is the game data those
// offsets point into.
#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/Console.h"
#include "vm/QVObjectBase.h"
#include "runner/Runner_Globals.h"
#include "vm/Code_Entry.h"
#include "vm/Code_Error.h"
#include "vm/VM_Context.h"
#include "vm/VM_Disasm.h"
#include "vm/Code_Function.h"
#include "vm/Variable_Access.h"
#include "script_objects/JS_Runtime.h"

namespace {

class NullConsole : public tagIConsole {
public:
    bool Check(int, int) override { return true; }
    void Output(const char*, ...) override {}
};

std::vector<CCode*>* s_entries = nullptr;

CCode* ScriptByIndex(int32_t index, const char** name) {
    if (s_entries == nullptr || index < 0 || index >= static_cast<int32_t>(s_entries->size())) return nullptr;
    CCode* c = (*s_entries)[static_cast<size_t>(index)];
    if (c && name) *name = c->name;
    return c;
}

// Called every 20000 instructions by the debug loop: ends the run.
void StopRun() {
    if (g_pCurrentExec) VM_StopContext(g_pCurrentExec);
}

void NoExit(int) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static NullConsole console;
    g_pUserConsole = &console;
    g_pRunnerLog = &console;
    g_bHeadless = true;
    g_ErrorExitProcess = NoExit;
    g_VMSettings.stackLimit = 1 << 20;
    g_VMDebuggerAttached = true;
    g_VMHooks.debugTick = StopRun;
    g_VMHooks.scriptCode = ScriptByIndex;
    Error_Reset();
    if (size < 4 || size > (1 << 20)) return 0;

    uint32_t entries = data[0] % 9, strings = data[1] % 9;
    size_t header = 4 + 4 * static_cast<size_t>(entries + strings);
    if (size < header) return 0;
    std::vector<uint32_t> codeOffsets(entries), stringOffsets(strings);
    if (entries) std::memcpy(codeOffsets.data(), data + 4, 4 * entries);
    if (strings) std::memcpy(stringOffsets.data(), data + 4 + 4 * entries, 4 * strings);
    CodeGameData g;
    g.data = data;
    g.size = static_cast<uint32_t>(size);
    g.codeOffsets = codeOffsets.data();
    g.codeCount = static_cast<int32_t>(entries);
    g.version = data[2] & 1 ? 14 : 15;
    g.stringOffsets = stringOffsets.data();
    g.stringCount = static_cast<int32_t>(strings);
    Code_SetGameData(g);

    const bool objectRuntime = (data[3] & 1) != 0;
    if (objectRuntime) {
        // Only the operators in the function table: ids 0 .. 20.
        Function_Free();
        JS_RegisterOperators();
        Variable_CreateGlobalObject(4);
        JS_StartRuntime();
    }

    const bool held = (data[3] & 2) != 0;
    if (held) Code_HoldWords();
    std::vector<CCode*> codes;
    for (uint32_t i = 0; i < entries; ++i) codes.push_back(new CCode(static_cast<int32_t>(i), 0));
    if (held) Code_ReleaseWords();
    s_entries = &codes;
    for (CCode* c : codes) {
        VM_DumpCode(c->name, c->code, &console);
        RValue result = RValue_MakeUndefined();
        Error_Reset();
        Code_Execute(nullptr, nullptr, c, &result);
        RValue_Release(&result);
    }
    s_entries = nullptr;
    if (objectRuntime) {
        JS_StopRuntime();
        Variable_FreeGlobalObject();
        g_VMObjectRuntime = true;
        GC_Collect();  // everything the run made is garbage now
        g_VMObjectRuntime = false;
        Function_Free();
    }
    for (CCode* c : codes) delete c;
    Code_SetGameData(CodeGameData());
    QVObjectBase_PurgePool();
    return 0;
}
