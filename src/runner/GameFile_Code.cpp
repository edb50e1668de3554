#include "runner/GameFile_Code.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/Console.h"
#include "foundation/MemoryManager.h"
#include "runner/GameFile_Container.h"
#include "runner/GameFile_Load.h"
#include "runner/Http_Get.h"
#include "runner/RunnerGameState.h"
#include "runner/Runner_Startup.h"
#include "script_objects/JS_Function.h"
#include "vm/Code_Entry.h"
#include "vm/Code_Function.h"
#include "vm/Code_Variable.h"
#include "vm/Script_Main.h"
#include "vm/VM_Bytecode.h"
#include "vm/VM_Context.h"
#include "vm/VM_Variables.h"
#include "vm/Variable_Access.h"
#include "vm/Variable_BuiltIn.h"

namespace {

// Slot counts above this are impossible (ids must fit the 28 bits of a variable operand, and
// no game comes near it); they mark a corrupt chunk.
constexpr int32_t kMaxVariableCount = 1000000;

// A code entry of the code chunk. Below format 15 the bytecode follows the length; from format
// 15 it lies at the entry + kBlock + the value stored there, and an entry that shares another's
// bytecode starts `kStart` bytes into it.
enum CodeEntry : uint32_t {
    kEntryName = 0,
    kLength = 4,
    kOldBytecode = 8,
    kOldEntryHead = 8,
    kBlock = 12,
    kStart = 16,
    kEntryHead = 20,
};

CodeGameData s_data;
uint32_t* s_codeOffsets = nullptr;
uint32_t* s_stringOffsets = nullptr;
// The code chunk's payload, which the fix-ups rewrite: the only place references may point into.
CPatchableBlock s_code;
bool s_opcodesRewritten = false;

void FreeTables() {
    MEM_FREE(s_codeOffsets);
    MEM_FREE(s_stringOffsets);
    s_codeOffsets = nullptr;
    s_stringOffsets = nullptr;
    s_data = CodeGameData();
}

// Finds the code chunk of the file, the block that the fix-ups rewrite (empty when there is
// none, or when the reader's bytes may not be rewritten).
void FindCodeChunk(const CGameFileReader& file) {
    s_code = CPatchableBlock();
    GameFile_ForEachChunk(file, [&](const GameFileChunk& c) {
        if (!c.Is("CODE")) return true;
        file.Patchable(c, s_code);
        return false;
    });
}

// A name that cannot be bound is a fatal load error: its report, then the load stops.
bool BindFailure(const CChunkReader& r, uint32_t at, const char* kind, const char* name) {
    Runner_ReportLoadError("Error on load\nUnable to find %s %s\n", kind, name);
    return r.Fail(at, "Unable to find %s %s", kind, name);
}

enum class ChainKind { Variable15, VariableOld, Function };

// Writes id into every instruction of a reference chain. recordAt is the payload offset of the
// record (for messages).
bool PatchChain(const CChunkReader& r, uint32_t recordAt, const char* name, uint32_t first, int32_t count, int32_t id,
                ChainKind kind) {
    if (count == 0) return true;
    const uint64_t codeBytes = s_code.End() - s_code.Start();
    if (count < 0 || static_cast<uint64_t>(count) > codeBytes / 8)
        return r.Fail(recordAt, "\"%s\" has an impossible reference count %d", name, count);
    int64_t at = first;
    for (int32_t k = 0; k < count; ++k) {
        if (at < 0 || !s_code.Contains(static_cast<uint64_t>(at), 8) || (static_cast<uint64_t>(at) - s_code.Start()) % 4 != 0)
            return r.Fail(recordAt, "reference %d of \"%s\" at file offset %lld lies outside the code", k, name,
                          static_cast<long long>(at));
        const uint64_t instruction = static_cast<uint64_t>(at);
        if (!(s_code.Get32(instruction) & 0x40000000u))
            return r.Fail(recordAt, "reference %d of \"%s\" at file offset %lld is not an instruction with an operand", k,
                          name, static_cast<long long>(at));
        const uint32_t old = s_code.Get32(instruction + 4);
        int64_t delta;
        switch (kind) {
            case ChainKind::Variable15:
                s_code.Put32(instruction + 4, (old & 0xF0000000u) | (static_cast<uint32_t>(id) & 0x0FFFFFFFu));
                delta = static_cast<int32_t>(old << 4) >> 4;
                break;
            case ChainKind::VariableOld:
                s_code.Put32(instruction + 4, (old & 0xF0000000u) | (static_cast<uint32_t>(id) & 0x0FFFFFFFu));
                delta = static_cast<int32_t>(old << 3) >> 3;
                break;
            default:
                s_code.Put32(instruction + 4, static_cast<uint32_t>(id));
                delta = static_cast<int32_t>(old);
                break;
        }
        at += delta;
    }
    return true;
}

// Rewrites the old instruction encoding of one entry's bytecode in place.
void RewriteOldOpcodes(CPatchableBlock& code, uint64_t start, uint32_t length) {
    uint64_t at = start;
    const uint64_t end = start + length;
    while (at + 4 <= end) {
        uint32_t w = code.Get32(at);
        const uint32_t b = w >> 24;
        const uint32_t low = b & 0x1F;
        uint32_t op;
        if (low == 0) op = 0;
        else if (low <= 16) op = low + 4;
        else if (low <= 22) op = 21;
        else if (low <= 29) op = low - 1;
        else if (low == 30) op = 29;
        else op = 31;
        w = (w & 0x00FFFFFFu) | ((op | (b & 0xE0u)) << 24);
        if (op == 21) w = (w & 0xFFFF00FFu) | (((low - 16) & 0xFFu) << 8);
        code.Put32(at, w);
        at += 4;
        if (b & 0x40u) at += static_cast<uint64_t>(VM_OperandSize(VM_Type1(w)));
    }
}

// A code entry lies inside the code chunk with its bytecode, whose length is a whole number of
// words; a shared block's start lies inside the block.
bool EntryInChunk(const CChunkReader& r, uint32_t at, bool format15) {
    const uint32_t payloadAt = r.Chunk().payloadOffset;
    const uint64_t rel = static_cast<uint64_t>(at) - payloadAt;
    if (at < payloadAt || !r.Has(rel, format15 ? kEntryHead : kOldEntryHead)) return false;
    const CFileRecord payload = r.Payload();
    const uint32_t length = payload.U32(rel + kLength);
    if (length % 4 != 0 || length > 0x7FFFFFF0u) return false;
    if (!format15) return r.Has(rel + kOldBytecode, length);
    const int64_t block = static_cast<int64_t>(rel) + kBlock + payload.I32(rel + kBlock);
    const uint32_t start = payload.U32(rel + kStart);
    return block >= 0 && r.Has(static_cast<uint64_t>(block), length) && start % 4 == 0 && start <= length;
}

}  // namespace

bool GameFile_PrepareScripts() {
    if (GlobalObject == nullptr) Variable_CreateGlobalObject(0);
    if (!Script_Prepare()) return false;
    // With the object runtime every script is also a function of the global object.
    if (g_VMObjectRuntime) JS_AddScriptFunctions();
    return true;
}

bool VARI_Load(const CGameFileReader& file, const GameFileChunk& chunk) {
    CChunkReader r(file, chunk);
    FindCodeChunk(file);
    s_opcodesRewritten = false;
    // Names of built-in variables are bound to the table's ids: it must be filled first.
    if (g_BuiltinVariables.count == 0) BuiltinVariable_Init();
    s_data.data = file.Base();
    s_data.size = static_cast<uint32_t>(file.Size());
    s_data.version = g_GameHeader.version;
    Code_SetGameData(s_data);
    if (g_bFormat15) {
        int32_t globals = 0, instances = 0, locals = 0;
        if (!r.I32(0, globals, "global count") || !r.I32(4, instances, "instance count") || !r.I32(8, locals, "local count"))
            return false;
        if (instances == 0) instances = 2;
        if (globals < 0 || globals > kMaxVariableCount) return r.Fail(0, "impossible global variable count %d", globals);
        if (instances < 0 || instances > kMaxVariableCount) return r.Fail(4, "impossible instance variable count %d", instances);
        if (locals < 0 || locals > kMaxVariableCount) return r.Fail(8, "impossible local variable count %d", locals);
        if ((chunk.size - 12) % 20 != 0) return r.Fail(12, "variable records do not fill the chunk");
        g_pRunnerLog->Output("got %d global variables\n", globals);
        g_pRunnerLog->Output("got %d instance variables\n", instances);
        g_pRunnerLog->Output("got %d local variables\n", locals);
        Variable_InitNameTables(globals, instances, locals);
        g_VMLocalsCount = locals;
        g_RunnerGameState.globalVariableCount = globals;
        Variable_CreateGlobalObject(globals > instances ? globals : instances);
        for (uint32_t at = 12; at + 20 <= chunk.size; at += 20) {
            const char* name = nullptr;
            int32_t kind = 0, index = 0, count = 0;
            uint32_t first = 0;
            if (!r.TextField(at, &name, "variable name") || !r.I32(at + 4, kind, "instance kind") ||
                !r.I32(at + 8, index, "variable index") || !r.I32(at + 12, count, "reference count") ||
                !r.U32(at + 16, first, "first reference"))
                return false;
            if (name == nullptr) return r.Fail(at, "variable record without a name");
            if (index == -6) kind = -6;
            const int32_t id = Variable_SetName(name, kind, index);
            if (id < 0) return BindFailure(r, at, "variable", name);
            if (!PatchChain(r, at, name, first, count, id, ChainKind::Variable15)) return false;
        }
    } else {
        if (chunk.size % 12 != 0) return r.Fail(0, "variable records do not fill the chunk");
        Variable_CreateGlobalObject(0);
        for (uint32_t at = 0; at + 12 <= chunk.size; at += 12) {
            const char* name = nullptr;
            int32_t count = 0;
            uint32_t first = 0;
            if (!r.TextField(at, &name, "variable name") || !r.I32(at + 4, count, "reference count") ||
                !r.U32(at + 8, first, "first reference"))
                return false;
            if (name == nullptr) return r.Fail(at, "variable record without a name");
            const int32_t id = Variable_FindOrAddName(name);
            if (id < 0) return BindFailure(r, at, "variable", name);
            if (!PatchChain(r, at, name, first, count, id, ChainKind::VariableOld)) return false;
        }
    }
    return true;
}

namespace {
// The debug-information file's offsets per code entry (pairs in its DBGI chunk), for the
// entries' source texts and line tables; every offset is checked by the code entry that reads it.
std::vector<uint32_t> s_debugSourceOffsets, s_debugLineOffsets;

void AttachDebugInfo() {
    s_debugSourceOffsets.clear();
    s_debugLineOffsets.clear();
    s_data.debugData = nullptr;
    s_data.debugSize = 0;
    s_data.debugSourceOffsets = s_data.debugLineOffsets = nullptr;
    s_data.debugCount = 0;
    const DebugInfo& d = g_DebugInfo;
    if (d.file == nullptr || d.info == nullptr || d.infoCount <= 0) return;
    const uint64_t pairs = std::min<uint64_t>(static_cast<uint64_t>(d.infoCount), d.infoSize / 8);
    for (uint64_t i = 0; i < pairs; ++i) {
        const uint8_t* p = d.info + i * 8;
        s_debugSourceOffsets.push_back(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                       (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
        s_debugLineOffsets.push_back(static_cast<uint32_t>(p[4]) | (static_cast<uint32_t>(p[5]) << 8) |
                                     (static_cast<uint32_t>(p[6]) << 16) | (static_cast<uint32_t>(p[7]) << 24));
    }
    s_data.debugData = d.file;
    s_data.debugSize = d.fileSize;
    s_data.debugSourceOffsets = s_debugSourceOffsets.data();
    s_data.debugLineOffsets = s_debugLineOffsets.data();
    s_data.debugCount = static_cast<int32_t>(pairs);
}
}  // namespace

bool Code_LoadEntries(const CGameFileReader& file, const GameFileChunk& chunk) {
    CChunkReader r(file, chunk);
    MEM_FREE(s_codeOffsets);
    s_codeOffsets = nullptr;
    s_opcodesRewritten = false;
    uint32_t count = 0;
    if (!r.U32(0, count, "code entry count")) return false;
    if (count > (chunk.size - 4) / 4) return r.Fail(0, "code entry count %u does not fit the chunk", count);
    const bool format15 = g_GameHeader.version > 14;
    const CFileRecord table = r.Payload();
    uint32_t* offsets = static_cast<uint32_t*>(MEM_ALLOC(MemoryManager_ArrayBytes(count > 0 ? count : 1, 4)));
    for (uint32_t i = 0; i < count; ++i) {
        offsets[i] = table.U32(4 + 4ull * i);
        if (!EntryInChunk(r, offsets[i], format15)) {
            const uint32_t bad = offsets[i];
            MEM_FREE(offsets);
            return r.Fail(4 + 4 * i, "code entry %u at file offset %u lies outside the chunk or is malformed", i, bad);
        }
    }
    s_codeOffsets = offsets;
    s_data.data = file.Base();
    s_data.size = static_cast<uint32_t>(file.Size());
    s_data.version = g_GameHeader.version;
    s_data.codeOffsets = s_codeOffsets;
    s_data.codeCount = static_cast<int32_t>(count);
    AttachDebugInfo();
    Code_SetGameData(s_data);
    return true;
}

bool Code_FixUp(const CGameFileReader& file, const GameFileChunk& chunk) {
    // The entries were checked by the header pass: rewrite the old encoding once per load.
    if (s_data.version <= 14 && !s_opcodesRewritten) {
        CPatchableBlock code;
        if (!file.Patchable(chunk, code)) return CChunkReader(file, chunk).Fail(0, "the code cannot be rewritten");
        for (int32_t i = 0; i < s_data.codeCount; ++i) {
            const uint64_t at = s_codeOffsets[i];
            RewriteOldOpcodes(code, at + kOldBytecode, code.Get32(at + kLength));
        }
    }
    s_opcodesRewritten = true;
    // The interpreter reads string constants through the strings chunk's table.
    MEM_FREE(s_stringOffsets);
    s_stringOffsets = nullptr;
    const int32_t strings = g_GameStrings.count;
    if (strings > 0) {
        s_stringOffsets = static_cast<uint32_t*>(MEM_ALLOC(MemoryManager_ArrayBytes(strings, 4)));
        for (int32_t i = 0; i < strings; ++i) s_stringOffsets[i] = g_GameStrings.Offset(i);
    }
    s_data.stringOffsets = s_stringOffsets;
    s_data.stringCount = strings;
    Code_SetGameData(s_data);
    return true;
}

bool FUNC_Load(const CGameFileReader& file, const GameFileChunk& chunk) {
    CChunkReader r(file, chunk);
    if (s_code.End() == 0) FindCodeChunk(file);
    uint32_t begin = 0, end = chunk.size;
    if (g_bFormat15) {
        uint32_t count = 0;
        if (!r.U32(0, count, "function count")) return false;
        if (count > (chunk.size - 4) / 12) return r.Fail(0, "function count %u does not fit the chunk", count);
        begin = 4;
        end = 4 + 12 * count;
    } else if (chunk.size % 12 != 0) {
        return r.Fail(0, "function records do not fill the chunk");
    }
    bool callsHttp = false;
    for (uint32_t at = begin; at + 12 <= end; at += 12) {
        const char* name = nullptr;
        int32_t count = 0;
        uint32_t first = 0;
        if (!r.TextField(at, &name, "function name") || !r.I32(at + 4, count, "reference count") ||
            !r.U32(at + 8, first, "first reference"))
            return false;
        if (name == nullptr) return r.Fail(at, "function record without a name");
        int32_t id = -1;
        if (!Function_Find(name, &id) || id < 0) return BindFailure(r, at, "function", name);
        if (!PatchChain(r, at, name, first, count, id, ChainKind::Function)) return false;
        if (count > 0 && Http_IsRequestFunction(name)) callsHttp = true;
    }
    // A game that makes requests has the HTTP library readied beside the rest of its start.
    if (callsHttp) Http_Prepare();
    if (g_bFormat15 && end < chunk.size) {
        if (!Code_LoadLocals(file.Base(), static_cast<uint32_t>(file.Size()), chunk.payloadOffset + end, chunk.size - end))
            return r.Fail(end, "the local variable names lie outside the chunk");
    }
    return true;
}

void GameFile_FreeCode() {
    Script_Free();
    Variable_FreeGlobalObject();
    VM_FreeWithList();
    Code_SetGameData(CodeGameData());
    FreeTables();
    s_code = CPatchableBlock();
    s_opcodesRewritten = false;
}
