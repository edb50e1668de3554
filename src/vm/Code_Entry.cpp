#include "vm/Code_Entry.h"
#include "vm/Debug_Address.h"
#include "vm/VM_Disasm.h"

#include "foundation/Console.h"
#include "foundation/MemoryManager.h"
#include "foundation/RecordPool.h"
#include "vm/Code_Error.h"
#include "vm/Profiler.h"
#include "vm/VM_Bytecode.h"
#include "vm/VM_Context.h"
#include "vm/VM_Settings.h"
#include "foundation/UTF8.h"

#include <cstring>

CodeGameData g_CodeGameData;
const char* const* g_VMWatchTexts = nullptr;
int32_t g_VMWatchTextCount = 0;
CCode* g_pFirstCode = nullptr;
int32_t g_TotalCodeBlocks = 0;

namespace {

CCode** s_codeArray = nullptr;
int32_t s_codeArrayCount = 0;
int32_t s_codeArrayCapacity = 0;

bool InData(uint64_t offset, uint64_t length) {
    return offset <= g_CodeGameData.size && length <= g_CodeGameData.size - offset;
}

uint32_t Read32(uint32_t offset) {
    uint32_t v;
    std::memcpy(&v, g_CodeGameData.data + offset, 4);
    return v;
}

// A NUL-terminated text at offset inside the data, or null; *length gets its length.
const char* TextAt(uint32_t offset, size_t* length) {
    if (offset == 0 || g_CodeGameData.data == nullptr || offset >= g_CodeGameData.size) return nullptr;
    const auto* text = reinterpret_cast<const char*>(g_CodeGameData.data + offset);
    const void* nul = std::memchr(text, 0, g_CodeGameData.size - offset);
    if (nul == nullptr) return nullptr;
    *length = static_cast<size_t>(static_cast<const char*>(nul) - text);
    return text;
}

// Words are copied into a block of our own: the data may not be 4-byte aligned, and a block of
// our own can never be read past by a bad offset.
// `extra` bytes follow the padding in the block, for the caller.
void SetWords(VMBuffer* b, const uint8_t* bytes, int32_t size, size_t extra = 0) {
    b->size = size;
    // Four "exit" words past the end: the run loop needs no bounds test per fetch, and an
    // operand cut short by the end of the words reads them instead of memory beyond the block.
    const size_t blockBytes = static_cast<size_t>(size) + VM_WORD_PADDING + extra;
    b->words = static_cast<uint32_t*>(MEM_ALLOC(blockBytes));
    b->ownsWords = true;
    if (size > 0) std::memcpy(b->words, bytes, static_cast<size_t>(size));
    for (int32_t i = 0; i < VM_WORD_PADDING / 4; ++i) b->words[size / 4 + i] = VM_END_WORD;
}

// The text of an entry without source: shared, never freed (every entry without debug
// information has it).
char s_noSource[1] = {0};

char* SourceText(const char* text) { return (text == nullptr || *text == '\0') ? s_noSource : String_Duplicate(text); }

void FreeSource(char* text) {
    if (text != s_noSource) MEM_FREE(text);
}

void LinkCode(CCode* c) {
    c->next = g_pFirstCode;
    c->prev = nullptr;
    if (g_pFirstCode != nullptr) g_pFirstCode->prev = c;
    g_pFirstCode = c;
    ++g_TotalCodeBlocks;
}

}  // namespace

VMBuffer::~VMBuffer() {
    // An address the debugger was given for these words names nothing from now on.
    DebugAddress_Forget(this);
    if (ownsWords) MEM_FREE(words);
    words = nullptr;
    // Its records may be remembered by call sites and frames.
    if (fastOps != nullptr) VM_CodeChanged();
    MEM_FREE(fastOps);
    fastOps = nullptr;
    MEM_FREE(debugOps);
    debugOps = nullptr;
}

void VMWriteBuffer::Reserve(int32_t bytes) {
    int32_t used = Used();
    while (size - used < bytes) {
        int32_t cap = size == 0 ? 64 : size * 2;
        auto* block = static_cast<uint32_t*>(MEM_ALLOC(cap));
        if (used > 0) std::memcpy(block, words, static_cast<size_t>(used));
        if (ownsWords) MEM_FREE(words);
        words = block;
        ownsWords = true;
        end = words + used / 4;
        size = cap;
    }
}

void VMWriteBuffer::Write(uint32_t word) {
    Reserve(4);
    *end++ = word;
}

void VMWriteBuffer::Write(uint32_t word, uint32_t operand) {
    Reserve(8);
    *end++ = word;
    *end++ = operand;
}

// One shared record per string-table entry: pushing a string constant adds a reference
// instead of copying the text.
RefString** g_CodeStringRecords = nullptr;
int32_t g_CodeStringRecordCount = 0;

void Code_ReleaseStrings() {
    for (int32_t i = 0; i < g_CodeStringRecordCount; ++i) RefString_ReleasePtr(g_CodeStringRecords[i]);
    MEM_FREE(g_CodeStringRecords);
    g_CodeStringRecords = nullptr;
    g_CodeStringRecordCount = 0;
}

RefString* Code_GetStringRecord(int32_t index) {
    if (index < 0 || index >= g_CodeGameData.stringCount) return nullptr;
    if (g_CodeStringRecords == nullptr) {
        g_CodeStringRecordCount = g_CodeGameData.stringCount;
        g_CodeStringRecords =
            static_cast<RefString**>(MEM_ALLOCZ(static_cast<size_t>(g_CodeStringRecordCount) * sizeof(RefString*)));
    }
    if (g_CodeStringRecords[index] == nullptr) {
        int32_t length = 0;
        const char* text = Code_GetString(index, &length);
        if (text == nullptr) return nullptr;
        g_CodeStringRecords[index] = RefString_CreateN(text, length);
    }
    return g_CodeStringRecords[index];
}

void Code_SetGameData(const CodeGameData& data) {
    Code_ReleaseStrings();
    g_CodeGameData = data;
}

const char* Code_GetString(int32_t index, int32_t* length) {
    const CodeGameData& g = g_CodeGameData;
    if (index < 0 || index >= g.stringCount || g.stringOffsets == nullptr || g.data == nullptr) return nullptr;
    uint32_t at = g.stringOffsets[index];
    if (!InData(at, 4)) return nullptr;
    uint32_t len = Read32(at);
    // The text and its NUL must lie inside the data.
    if (!InData(static_cast<uint64_t>(at) + 4, static_cast<uint64_t>(len) + 1) || len > 0x7FFFFFF0u) return nullptr;
    if (g.data[at + 4 + len] != 0) return nullptr;  // the text must end in its NUL
    if (length) *length = static_cast<int32_t>(len);
    return reinterpret_cast<const char*>(g.data + at + 4);
}

namespace {
// Set while the loader still writes ids and opcodes into the game file's bytecode.
bool s_holdWords = false;
// Set while Code_ReleaseWords gives the held entries their words in the file.
bool s_wordsInPlace = false;
}  // namespace

CCode::CCode(int32_t idx, int32_t flag) {
    constant = RValue_MakeUndefined();
    kind = flag == 1 ? 2 : 1;
    index = idx;
    if (s_holdWords && idx >= 0) {
        // No copy of the words yet: Code_ReleaseWords takes it once the file is final.
        wordsHeld = true;
        source = s_noSource;
    } else {
        LoadFromGameData();
    }
    if (idx >= 0)
        LinkCode(this);
    else
        unlisted = 1;
}

void CCode::LoadFromGameData() {
    wordsHeld = false;
    const int32_t idx = index;
    const CodeGameData& g = g_CodeGameData;
    bool loaded = false;
    if (idx >= 0 && idx < g.codeCount && g.codeOffsets != nullptr && g.data != nullptr) {
        uint32_t at = g.codeOffsets[idx];
        if (InData(at, 8)) {
            size_t nameLength = 0;
            const char* n = TextAt(Read32(at), &nameLength);
            uint32_t length = Read32(at + 4);
            code = &ownWords;
            const size_t nameBytes = n != nullptr ? nameLength + 1 : 0;
            const auto setWords = [&](const uint8_t* bytes) {
                // In the file, the words stay where the fix-ups left them while they lie on
                // whole words (a run copies them first); the name stays there too.
                if (s_wordsInPlace && reinterpret_cast<uintptr_t>(bytes) % alignof(uint32_t) == 0) {
                    code->size = static_cast<int32_t>(length);
                    code->words = const_cast<uint32_t*>(reinterpret_cast<const uint32_t*>(bytes));
                    code->ownsWords = false;
                    wordsInFile = true;
                    name = const_cast<char*>(n);
                    nameBorrowed = true;
                    return;
                }
                // Else the name goes after the words and their padding, in the same block.
                SetWords(code, bytes, static_cast<int32_t>(length), nameBytes);
                if (n == nullptr) return;
                name = reinterpret_cast<char*>(code->words) + length + VM_WORD_PADDING;
                std::memcpy(name, n, nameBytes);
                nameBorrowed = true;
            };
            if (g.version <= 14) {
                if (InData(static_cast<uint64_t>(at) + 8, length) && length % 4 == 0 &&
                    length <= 0x7FFFFFF0u - nameBytes) {
                    setWords(g.data + at + 8);
                    loaded = true;
                }
            } else if (InData(at, 20)) {
                uint32_t counts = Read32(at + 8);
                int32_t rel = static_cast<int32_t>(Read32(at + 12));
                uint32_t start = Read32(at + 16);
                int64_t block = static_cast<int64_t>(at) + 12 + rel;
                if (block >= 0 && InData(static_cast<uint64_t>(block), length) && length % 4 == 0 && start % 4 == 0 &&
                    start <= length && length <= 0x7FFFFFF0u - nameBytes) {
                    setWords(g.data + block);
                    code->locals = static_cast<int32_t>(counts & 0xFFFF);
                    code->arguments = static_cast<int32_t>(counts >> 16);
                    localsCount = code->locals;
                    argsCount = code->arguments;
                    startOffset = static_cast<int32_t>(start);
                    loaded = true;
                }
            }
            if (!loaded) {
                g_pRunnerLog->Output("Code entry %d is malformed and will not run\n", idx);
                code = nullptr;
                // The name alone, as before the words were read.
                if (n != nullptr) name = String_Duplicate(n);
            }
        }
    }
    // Debug information: source text and line table.
    const char* src = nullptr;
    if (loaded && idx < g.debugCount && g.debugData != nullptr) {
        const uint8_t* d = g.debugData;
        const uint64_t size = g.debugSize;
        auto word = [&](uint64_t at) {
            return static_cast<uint32_t>(d[at]) | (static_cast<uint32_t>(d[at + 1]) << 8) |
                   (static_cast<uint32_t>(d[at + 2]) << 16) | (static_cast<uint32_t>(d[at + 3]) << 24);
        };
        const uint64_t so = g.debugSourceOffsets ? g.debugSourceOffsets[idx] : 0;
        if (so != 0 && so + 4 <= size) {
            const uint64_t length = word(so);
            if (length < size && so + 4 + length < size && d[so + 4 + length] == 0)
                src = reinterpret_cast<const char*>(d + so + 4);
        }
        const uint64_t lt = g.debugLineOffsets ? g.debugLineOffsets[idx] : 0;
        if (lt != 0 && lt + 4 <= size) {
            const uint64_t count = word(lt);
            if (count > 0 && count % 2 == 0 && count <= (size - lt - 4) / 4 && count * 4 <= INT32_MAX) {
                lines = new VMBuffer();
                SetWords(lines, d + lt + 4, static_cast<int32_t>(count * 4));
            }
        }
    }
    FreeSource(source);
    source = SourceText(src);
}

void Code_HoldWords() { s_holdWords = true; }

void Code_ReleaseWords() {
    s_holdWords = false;
    s_wordsInPlace = true;
    for (CCode* c = g_pFirstCode; c != nullptr; c = c->next)
        if (c->wordsHeld) c->LoadFromGameData();
    s_wordsInPlace = false;
}

void CCode::TakeWords() {
    if (!wordsInFile) return;
    wordsInFile = false;
    SetWords(&ownWords, reinterpret_cast<const uint8_t*>(ownWords.words), ownWords.size);
}

CCode::CCode(const char* entryName, const uint32_t* words, int32_t byteSize, int32_t locals, int32_t args) {
    constant = RValue_MakeUndefined();
    unlisted = 1;
    if (entryName) name = String_Duplicate(entryName);
    code = &ownWords;
    if (byteSize < 0) byteSize = 0;
    byteSize &= ~3;
    SetWords(code, reinterpret_cast<const uint8_t*>(words), byteSize);
    code->locals = locals;
    code->arguments = args;
    localsCount = locals;
    argsCount = args;
    source = s_noSource;
}

namespace {
using CodePool = CRecordPool<sizeof(CCode), alignof(CCode), 256>;
}  // namespace

void* CCode::operator new(size_t size) { return CodePool::Take(size); }
void CCode::operator delete(void* record, size_t size) { CodePool::Give(record, size); }

CCode::~CCode() {
    // Unlinked in place: a game of many entries frees them all at its end, and a walk of the
    // list for each one took time growing with the square of their number.
    if (!unlisted && (prev != nullptr || g_pFirstCode == this)) {
        (prev != nullptr ? prev->next : g_pFirstCode) = next;
        if (next != nullptr) next->prev = prev;
        --g_TotalCodeBlocks;
    }
    RValue_Release(&constant);
    delete lines;
    FreeSource(source);
    if (!nameBorrowed) MEM_FREE(name);
    // ownWords frees the words (and a name among them) as a member; words in the file stay.
}

int32_t Code_Create(int32_t idx, int32_t flag) {
    if (s_codeArrayCount >= s_codeArrayCapacity) {
        int32_t cap = (3 * s_codeArrayCapacity + 1) / 2;
        if (cap <= s_codeArrayCapacity)
            cap = g_CodeGameData.codeCount > s_codeArrayCapacity ? g_CodeGameData.codeCount : s_codeArrayCapacity + 1;
        s_codeArray = static_cast<CCode**>(MEM_REALLOC(s_codeArray, static_cast<size_t>(cap) * sizeof(CCode*)));
        s_codeArrayCapacity = cap;
    }
    CCode* c = nullptr;
    if (g_CodeGameData.codeOffsets != nullptr && idx != -1) c = new CCode(idx, flag);
    s_codeArray[s_codeArrayCount] = c;
    return s_codeArrayCount++;
}

int32_t Code_GetSourceLine(const CCode* code, int32_t offset) {
    if (code == nullptr || code->lines == nullptr) return -1;
    return Code_GetSourceLine(Code_FindLineEntry(code->lines, offset), code->source, nullptr);
}

CCode* Code_GetByIndex(int32_t position) {
    if (position < 0 || position >= s_codeArrayCount) return nullptr;
    return s_codeArray[position];
}

void Code_FreeArray() {
    for (int32_t i = 0; i < s_codeArrayCount; ++i) delete s_codeArray[i];
    MEM_FREE(s_codeArray);
    s_codeArray = nullptr;
    s_codeArrayCount = s_codeArrayCapacity = 0;
}

bool Code_Execute(CInstance* self, CInstance* other, CCode* code, RValue* result, uint32_t flags) {
    // -oldexec: nothing runs, and every run answers success.
    if (!g_VMSettings.newExecution) return true;
    Error_CodeFailed = false;
    if (code == nullptr || code->kind <= 0) return true;
    if (code->kind == 1 || code->kind == 2) {
        if (code->code != nullptr && code->code->size > 0) {
            CProfilerScope marker(kProfilerCode, static_cast<uint32_t>(code->index));
            // The code of an event or a creation code that no other run is under: only the
            // runner's own loops are below it, holding no object of their own.
            const bool outerBefore = g_VMOuterEventRun;
            if (g_pCurrentExec == nullptr) g_VMOuterEventRun = true;
            if (result == nullptr && flags == 0)
                VM_RunCode(code, self, other);
            else
                VMExec(code, self, other, result, nullptr, 0, nullptr, flags);
            g_VMOuterEventRun = outerBefore;
        }
    } else if (code->kind == 3 && result != nullptr) {
        RValue_Release(result);
        COPY_RValue(result, &code->constant);
    }
    return true;
}

bool Code_ExecuteChecked(CInstance* self, CInstance* other, CCode* code, RValue* result, uint32_t flags) {
    return Code_Execute(self, other, code, result, flags);
}

void* Code_Alloc(int32_t size) { return MEM_ALLOC(size); }
void Code_Free(void* block) { MEM_FREE(block); }
void Code_Shutdown() {}
