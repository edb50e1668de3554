// Code entries: the runner's handle on one piece of compiled code of the game file (an event,
// a script, a timeline moment, a creation code), the global list and array of entries, and
// Code_Execute, the one door through which the runner runs an entry.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vm/RValue.h"

class CInstance;

struct VMBuffer {
    int32_t size = 0;       // bytes of the words
    int32_t locals = 0;     // local variable slots (0 for old-format entries)
    int32_t arguments = 0;  // declared arguments (0 for old-format entries)
    uint32_t* words = nullptr;
    bool ownsWords = false;  // words allocated here (freed by the destructor)
    // The run loop's pre-decoded form of the words, made on their first run (freed here).
    void* fastOps = nullptr;
    const uint32_t* fastWords = nullptr;  // the words and size it was made from
    int32_t fastSize = 0;
    // The same made for the debug loop, whose code addresses differ (made while a debugger is
    // connected; freed here).
    void* debugOps = nullptr;
    const uint32_t* debugWords = nullptr;
    int32_t debugSize = 0;

    VMBuffer() = default;
    virtual ~VMBuffer();
    VMBuffer(const VMBuffer&) = delete;
    VMBuffer& operator=(const VMBuffer&) = delete;
};

// Emits words into a growing block (capacity doubles when short).
struct VMWriteBuffer : VMBuffer {
    uint32_t* end = nullptr;  // next free word; size holds the capacity in bytes
    void Write(uint32_t word);
    void Write(uint32_t word, uint32_t operand);
    int32_t Used() const { return words ? static_cast<int32_t>((end - words) * 4) : 0; }

private:
    void Reserve(int32_t bytes);
};

class CCode {
public:
    CCode* next = nullptr;      // global list of entries
    CCode* prev = nullptr;      // the entry before it in that list (null for the first)
    int32_t kind = 1;           // 1 (or 2) bytecode, 3 a constant value
    char* source = nullptr;     // source text from the debug information, "" when none (never written)
    RValue constant;            // value of a kind-3 entry
    VMBuffer* code = nullptr;   // null when the index is outside the CODE chunk, else ownWords
    VMBuffer* lines = nullptr;  // (code offset, source position) pairs, or null
    char* name = nullptr;       // entry's name, null when it has none (never written)
    int32_t index = -1;       // position in the CODE chunk
    uint8_t unlisted = 0;     // the destructor leaves the global list alone
    bool wordsInFile = false;  // ownWords' words still lie in the game file, until TakeWords
    int32_t startOffset = 0;  // byte offset where execution starts
    int32_t localsCount = 0;
    int32_t argsCount = 0;
    int8_t checked = 0;      // bytecode check before the first run: 0 not yet, 1 passed, -1 refused
    bool usesLocals = true;  // some instruction may use the locals object (learnt by the check)
    bool wordsHeld = false;  // made while the file's fix-ups were pending: no words yet
    bool nameBorrowed = false;  // name lies in ownWords' block or in the game file (never freed here)
    // The entry's words. A game of thousands of entries makes them all at its start, and runs
    // few of them soon: the entries of the file's load leave their words and name where the
    // file holds them, and take a copy of the words before their first run.
    VMBuffer ownWords;

    // The entry for CODE index (from the game data installed with Code_SetGameData); kind 2
    // when flag is 1. Links itself into the global list when index >= 0.
    CCode(int32_t index, int32_t flag);
    // Takes the name, a copy of the words and the debug information of the entry's CODE index
    // from the installed game data.
    void LoadFromGameData();
    // Gives words that still lie in the game file a block of the entry's own, with the padding
    // the run loop reads past the end; the bytecode check calls it before the first run, and
    // nothing changes for an entry whose words are its own already.
    void TakeWords();
    // An unlisted entry over words given by the caller (copied), for code made at run time.
    CCode(const char* name, const uint32_t* words, int32_t byteSize, int32_t locals, int32_t args);
    virtual ~CCode();
    // Entries come from a pool of records: a game's start makes one for each of its thousands of
    // events and scripts, and its end frees them all.
    static void* operator new(size_t size);
    static void operator delete(void* record, size_t size);
    CCode(const CCode&) = delete;
    CCode& operator=(const CCode&) = delete;
};

// The parts of the game file the code modules read, installed by the loader. Every offset is
// from data and is checked against size before use.
struct CodeGameData {
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    const uint32_t* codeOffsets = nullptr;  // CODE chunk: offset of each entry
    int32_t codeCount = 0;
    int32_t version = 15;                     // format version (above 14: locals, args, shared blocks)
    const uint32_t* stringOffsets = nullptr;  // STRG: offset of each u32 length + text
    int32_t stringCount = 0;
    // Debug information per CODE index (0 when none), offsets into debugData: source text
    // (u32 length, the bytes, a NUL), line table (s32 word count followed by the words: pairs
    // of instruction byte offset and source position).
    const uint8_t* debugData = nullptr;
    uint32_t debugSize = 0;
    const uint32_t* debugSourceOffsets = nullptr;
    const uint32_t* debugLineOffsets = nullptr;
    int32_t debugCount = 0;
};
extern CodeGameData g_CodeGameData;
void Code_SetGameData(const CodeGameData& data);

// Text of string-table entry index with its length; null when the index or the entry is
// outside the data.
const char* Code_GetString(int32_t index, int32_t* length);
// The shared record of string-table entry index (null when none); the caller adds its own
// reference. Released when other game data is installed, or by Code_ReleaseStrings.
RefString* Code_GetStringRecord(int32_t index);
void Code_ReleaseStrings();
// The records made so far, by string-table index (none: null), and their count (0, or the
// string table's); Code_GetStringRecord makes them.
extern RefString** g_CodeStringRecords;
extern int32_t g_CodeStringRecordCount;
// Code_GetStringRecord, a record already made read in line.
inline RefString* Code_StringRecord(int32_t index) {
    if (static_cast<uint32_t>(index) < static_cast<uint32_t>(g_CodeStringRecordCount) &&
        g_CodeStringRecords[index] != nullptr)
        return g_CodeStringRecords[index];
    return Code_GetStringRecord(index);
}
// Texts of the watch expression being evaluated (".ds" operands); set by the debugger.
extern const char* const* g_VMWatchTexts;
extern int32_t g_VMWatchTextCount;

// The loader writes variable and function ids (and, for old files, the current opcodes) into
// the game file's bytecode as its chunks come, and the chunks that make code entries (objects,
// rooms) may come before those fix-ups. Between Code_HoldWords and Code_ReleaseWords an entry
// made from the file takes no copy of its words; Code_ReleaseWords, called once every fix-up of
// the file is done, gives every such entry its words and name where the file holds them (the
// file stays until the game's code is freed); TakeWords copies the words before their first run.
// Entries made outside that span copy at once.
void Code_HoldWords();
void Code_ReleaseWords();

// Global list of entries (newest first) and the code array of rooms and instances.
extern CCode* g_pFirstCode;
extern int32_t g_TotalCodeBlocks;
int32_t Code_Create(int32_t index, int32_t flag);
CCode* Code_GetByIndex(int32_t position);
void Code_FreeArray();
// The source line of the instruction at byte offset in the entry, from its line table and source
// text: the line of the last instruction at or before it; -1 when the entry has no line table.
int32_t Code_GetSourceLine(const CCode* code, int32_t offset);

// Runs an entry on self and other (Error_CodeFailed is cleared first). Answers true.
bool Code_Execute(CInstance* self, CInstance* other, CCode* code, RValue* result, uint32_t flags = 0);
bool Code_ExecuteChecked(CInstance* self, CInstance* other, CCode* code, RValue* result, uint32_t flags = 0);

void* Code_Alloc(int32_t size);
void Code_Free(void* block);
void Code_Shutdown();
