/*
 * Keeps the table of a game's scripts and runs them by index. Script_Load checks the chunk and
 * fills two parallel arrays, script objects and their names, which become the shared table once
 * every record has been read. Script_Prepare then gives each filled slot its code entry, and
 * Script_Perform passes that entry to the interpreter. Until a script is prepared it has no code
 * entry, and performing it runs nothing. Loading, preparing and freeing each report the change
 * through VM_CodeChanged, because they replace or delete code entries.
 */
#include "vm/Script_Main.h"

#include <cstdio>
#include <cstring>

#include "foundation/MemoryManager.h"
#include "foundation/GameFile_Reader.h"
#include "vm/Code_Entry.h"
#include "vm/Code_Error.h"
#include "vm/Code_Function.h"
#include "vm/VM_Context.h"
#include "vm/VM_Settings.h"

namespace {

// A script record: the name, then the index of its compiled code (or, in a file without
// compiled code, the offset of its source text).
enum ScriptRecord : uint32_t { kScriptName = 0, kScriptCodeOrText = 4, kScriptRecordSize = 8 };

// Slot i of both arrays describes the same script; an empty slot is null in both. The table owns
// the objects and the name copies.
CScript** s_scripts = nullptr;
char** s_names = nullptr;
int32_t s_count = 0;

}  // namespace

// name is written only when the script exists, and the answer is also null for a script not yet
// prepared.
CCode* Script_CodeOf(int32_t index, const char** name) {
    CScript* s = Script_GetByIndex(index);
    if (s == nullptr) return nullptr;
    if (name != nullptr) *name = s->Name();
    return s->GetCode();
}

CScript::CScript(const char* name) : m_name(name) {}

CScript::~CScript() {
    delete m_code;
    MEM_FREE(m_text);
}

void CScript::LoadFromRecord(const char* name, int32_t codeIndex, const char* text) {
    m_name = name;
    m_codeIndex = codeIndex;
    // The old text is freed before the new one is copied, so text must not be this script's own
    // GetText().
    MEM_FREE(m_text);
    m_text = text != nullptr ? VM_StrDup(text) : nullptr;
}

bool CScript::Prepare() {
    if (!g_VMSettings.game.compiledCodePresent) return false;
    // Preparing again deletes the earlier entry, so a pointer taken from GetCode() before this is
    // no longer valid.
    delete m_code;
    m_code = new CCode(m_codeIndex, 0);
    return true;
}

void Script_Free() {
    for (int32_t i = 0; i < s_count; ++i) {
        delete s_scripts[i];
        MEM_FREE(s_names[i]);
    }
    MEM_FREE(s_scripts);
    MEM_FREE(s_names);
    s_scripts = nullptr;
    s_names = nullptr;
    s_count = 0;
    VM_CodeChanged();
}

bool Script_Load(const CGameFileReader& file, const GameFileChunk& chunk) {
    // Clearing first means a failed load leaves an empty table, not the previous game's scripts.
    Script_Free();
    CChunkReader r(file, chunk);
    uint32_t n = 0;
    if (!r.U32(0, n, "script count")) return false;
    // Each slot is a 4-byte offset inside the chunk.
    if (n > (chunk.size - 4) / 4) return r.Fail(0, "script count %u does not fit the chunk", n);
    if (n == 0) return true;
    // Zeroed so that the fail path can walk all n slots, including those not yet filled.
    CScript** scripts = static_cast<CScript**>(MEM_ALLOCZ(MemoryManager_ArrayBytes(n, sizeof(CScript*))));
    char** names = static_cast<char**>(MEM_ALLOCZ(MemoryManager_ArrayBytes(n, sizeof(char*))));
    // Frees what was made; a message at a file offset is recorded first when given.
    auto fail = [&](uint64_t at = 0, const char* what = nullptr) {
        for (uint32_t i = 0; i < n; ++i) {
            delete scripts[i];
            MEM_FREE(names[i]);
        }
        MEM_FREE(scripts);
        MEM_FREE(names);
        return what != nullptr ? r.FailAt(at, "%s", what) : false;
    };
    const CFileRecord table = r.Payload();
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t at = 4 + 4 * i;
        // The slot stays null but keeps its place, so the indices of later scripts do not shift.
        // Offsets follow the 4-byte count: slot 2 is read at 12.
        if (table.U32(at) == 0) continue;
        CFileRecord record;
        if (!r.Follow(table, at, kScriptRecordSize, "script record", record)) return fail();
        const char* name = nullptr;
        if (!r.Text(record, kScriptName, &name, "script name")) return fail();
        if (name == nullptr) return fail(record.At(kScriptName), "script name is missing");
        const char* text = nullptr;
        if (!g_VMSettings.game.compiledCodePresent && !r.Text(record, kScriptCodeOrText, &text, "script text"))
            return fail();
        CScript* s = new CScript(name);
        if (g_VMSettings.game.compiledCodePresent)
            s->LoadFromRecord(name, record.I32(kScriptCodeOrText), nullptr);
        else
            s->LoadFromRecord(name, -1, text != nullptr ? text : "");
        scripts[i] = s;
        names[i] = VM_StrDup(name);
    }
    s_scripts = scripts;
    s_names = names;
    s_count = static_cast<int32_t>(n);
    VM_CodeChanged();
    return true;
}

bool Script_Prepare() {
    // Every script gets a new code entry: calls that remembered the old ones look again.
    VM_CodeChanged();
    for (int32_t i = 0; i < s_count; ++i) {
        CScript* s = s_scripts[i];
        if (s == nullptr) continue;
        // Prepare fails only when the game has no compiled code, so the message names the first
        // filled slot. A table with no filled slot succeeds.
        if (!s->Prepare()) {
            const char* pending = Error_PendingText != nullptr && Error_PendingText->m_pText ? Error_PendingText->m_pText : "";
            char text[1024];
            std::snprintf(text, sizeof text, "COMPILATION ERROR in Script: %s\n%s", s->Name(), pending);
            Error_Show(text, true);
            return false;
        }
    }
    return true;
}

int32_t Script_Count() { return s_count; }

bool Script_Exists(int32_t index) { return index >= 0 && index < s_count && s_scripts[index] != nullptr; }

const char* Script_GetName(int32_t index) { return Script_Exists(index) ? s_names[index] : "<undefined>"; }

int32_t Script_Find(const char* name) {
    if (name == nullptr) return -1;
    for (int32_t i = 0; i < s_count; ++i)
        if (s_scripts[i] != nullptr && std::strcmp(s_names[i], name) == 0) return i;
    return -1;
}

CScript* Script_GetByIndex(int32_t index) { return (index >= 0 && index < s_count) ? s_scripts[index] : nullptr; }

bool Script_Perform(int32_t index, CInstance* self, CInstance* other, int32_t argc, RValue* result, RValue* args) {
    // Without an argument array the count drops to 0, so releaseArgs touches nothing.
    if (argc < 0 || args == nullptr) argc = 0;
    auto releaseArgs = [&]() {
        for (int32_t i = 0; i < argc; ++i) RValue_Release(&args[i]);
    };
    CScript* s = Script_GetByIndex(index);
    if (s == nullptr) {
        releaseArgs();
        return false;
    }
    CCode* code = s->GetCode();
    if (code == nullptr || code->code == nullptr || code->code->size <= 0) {
        // Nothing runs; the arguments still belong to the call.
        releaseArgs();
        // An empty script counts as success, and result is left as the caller set it.
        return true;
    }
    // The run copies the arguments and makes them the current ones; the caller's come back
    // when it ends.
    Error_CodeFailed = false;
    if (g_VMSettings.newExecution) VMExec(code, self, other, result, nullptr, argc, args, 1);
    const bool failed = Error_CodeFailed;
    if (failed) {
        const char* pending = Error_PendingText != nullptr && Error_PendingText->m_pText ? Error_PendingText->m_pText : "";
        char text[1024];
        // The message is built before the pending string is released, since pending points into
        // it. When a script fails inside another, each level puts its own "In script" line in
        // front.
        std::snprintf(text, sizeof text, "In script %s:\n%s", s->Name(), pending);
        RefString_ReleasePtr(Error_PendingText);
        Error_PendingText = RefString_Create(text);
    }
    releaseArgs();
    return !failed;
}
