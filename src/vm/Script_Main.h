// Scripts: the named, callable pieces of a game's compiled code. The script chunk lists them by
// name and ties each to a code entry; the list is loaded with the game, prepared once (each
// script gets its code entry) and cleared at game end. Script ids in code are index + 100000.
#pragma once

#include <cstdint>

#include "vm/RValue.h"

class CCode;
class CInstance;
class CGameFileReader;
struct GameFileChunk;

class CScript {
public:
    explicit CScript(const char* name);
    virtual ~CScript();
    CScript(const CScript&) = delete;
    CScript& operator=(const CScript&) = delete;

    // Fills the script from its record: name, then the code index (a game file with compiled
    // code) or a copy of the source text.
    void LoadFromRecord(const char* name, int32_t codeIndex, const char* text);
    // Makes the script's code entry; false when the game file has no compiled code.
    bool Prepare();
    CCode* GetCode() const { return m_code; }
    // The source text (games without compiled code), or "" (a new empty text is never needed:
    // the answer is owned by the script).
    const char* GetText() const { return m_text != nullptr ? m_text : ""; }
    const char* Name() const { return m_name; }
    int32_t CodeIndex() const { return m_codeIndex; }

private:
    CCode* m_code = nullptr;
    int32_t m_codeIndex = -1;
    char* m_text = nullptr;        // owned
    const char* m_name = nullptr;  // in the loaded game file
};

// The script chunk loader of the chunk walk: N slots, each the file offset of a record {name
// text, code index or source text} or 0 for an empty slot. Every offset is checked against
// the file; a bad chunk fails the load with a message naming the chunk and the offset, and
// leaves no scripts.
bool Script_Load(const CGameFileReader& file, const GameFileChunk& chunk);
// Makes every script's code entry; on failure reports "COMPILATION ERROR in Script: %s\n%s"
// as a fatal error and answers false.
bool Script_Prepare();
int32_t Script_Count();
bool Script_Exists(int32_t index);
// The slot's name, or "<undefined>".
const char* Script_GetName(int32_t index);
// The first filled slot named name (case-sensitive), or -1.
int32_t Script_Find(const char* name);
CScript* Script_GetByIndex(int32_t index);
// script_execute passes at most this many arguments after the script; the rest are ignored.
constexpr int32_t SCRIPT_EXECUTE_MAX_ARGUMENTS = 15;

// Runs script index on self and other with argc arguments. The arguments belong to the call:
// they are released (each left undefined) whatever happens. False for an unknown script or
// when the script failed ("In script %s:\n%s" is then the pending error text).
bool Script_Perform(int32_t index, CInstance* self, CInstance* other, int32_t argc, RValue* result, RValue* args);
// Deletes every script (before a load, and at game end).
void Script_Free();
// The code entry of script index (with its name), null when there is no such script: what the
// interpreter's g_VMHooks.scriptCode holds unless a test replaces it.
CCode* Script_CodeOf(int32_t index, const char** name);
