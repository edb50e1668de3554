// File slots: up to 31 binary files (file_bin_*), up to 31 text files (file_text_*) and the one
// legacy text file (file_open_*, file_read_*, file_write_*). An open slot holds the whole file in
// memory; a slot open for writing saves it as a whole file when it is closed, rewritten, or the
// runner shuts down, so a failed save never leaves a half-written file behind.
//
// The legacy file keeps the text mode it has always had: a line feed written becomes a carriage
// return and line feed on disk, and a carriage return and line feed read back is one line feed.
#include "builtins/File_Builtins.h"
#include "builtins/File_NumberText.h"
#include "builtins/File_Slots.h"
#include "builtins/Function_File.h"

#include "foundation/Console.h"
#include "foundation/Directory.h"
#include "data/FileHandle.h"
#include "foundation/LoadSave.h"
#include "foundation/MemoryManager.h"
#include "vm/Argument_Convert.h"
#include "vm/Code_Error.h"

#include <cstring>
#include <string>

namespace {

constexpr int32_t kSlotCount = 32;  // index 0 is never handed out

struct BinarySlot {
    std::string path;
    int32_t mode = 0;
    FileHandle* handle = nullptr;
    bool inUse = false;
};

constexpr int32_t kTextFree = 0, kTextReading = 1, kTextWriting = 2;

struct TextSlot {
    std::string path;
    FileHandle* handle = nullptr;
    int32_t state = kTextFree;
};

BinarySlot s_binary[kSlotCount];
TextSlot s_text[kSlotCount];
TextSlot s_legacy;  // the legacy file: the text table's entry 0

const char kTooMany[] = "Cannot open another file (maximum exceeded).";

void SetReal(RValue* result, double d) { RValue_SetReal(result, d); }

void SetText(RValue* result, const std::string& text) { RValue_SetString(result, text.c_str()); }

// The text of a string argument, "" for a string without text; null when the argument is of
// another kind (the converter has reported it).
const char* Text(const RValue* args, int32_t i) { return Argument_GetString(args, i); }

// Closes (saving a writable handle); false when the file that should have been saved was not,
// which the runner log names.
bool CloseHandle(FileHandle*& handle, const std::string& path) {
    bool ok = true;
    if (handle != nullptr) {
        const bool writable = handle->writable != 0;
        ok = FileHandle_Close(handle);
        if (!ok && writable) g_pRunnerLog->Output("Error! file '%s' was not written\n", path.c_str());
    }
    handle = nullptr;
    return ok;
}

// The first write a handle cannot make is a non-fatal error; the handle then saves nothing when
// it is closed, and its later writes fail quietly.
void ReportFailedWrite(const FileHandle* h, bool failedBefore) {
    if (h->failed && !failedBefore)
        Code_Error("File write failed: no room for the file's contents (memory budget or 2 GiB); the file will not be saved.",
                   false);
}

void WriteText(FileHandle* h, const char* text) {
    const bool before = h->failed != 0;
    FileHandle_WriteText(h, text);
    ReportFailedWrite(h, before);
}

// The lowest free slot of a table, or -1 after "Cannot open another file (maximum exceeded).".
int32_t FreeSlot(bool binary) {
    for (int32_t i = 1; i < kSlotCount; ++i)
        if (binary ? !s_binary[i].inUse : s_text[i].state == kTextFree) return i;
    Code_Error(kTooMany, false);
    return -1;
}

// The open binary slot named by argument 0, or null after "File is not opened." (or the
// caller's message).
BinarySlot* OpenBinary(const RValue* args, const char* message = "File is not opened.") {
    int32_t n = Argument_GetInt32(args, 0);
    if (n >= 1 && n < kSlotCount && s_binary[n].inUse && s_binary[n].handle != nullptr) return &s_binary[n];
    Code_Error(message, false);
    return nullptr;
}

// The text slot named by argument 0 when it is open in the state wanted, or null after the
// message.
TextSlot* OpenText(const RValue* args, int32_t state) {
    int32_t n = Argument_GetInt32(args, 0);
    if (n >= 1 && n < kSlotCount && s_text[n].state == state && s_text[n].handle != nullptr) return &s_text[n];
    Code_Error(state == kTextReading ? "File is not opened for reading." : "File not opened for writing.", false);
    return nullptr;
}

bool CloseText(TextSlot& slot) {
    const bool ok = CloseHandle(slot.handle, slot.path);
    slot.path.clear();
    slot.state = kTextFree;
    return ok;
}

// Opens name for writing (empty, or at its end for append) in the save area. Null when the
// sandbox refuses the name.
FileHandle* OpenForWriting(const char* name, bool append, std::string& path) {
    path = name != nullptr ? LoadSave_ResolveSavePath(name) : std::string();
    if (path.empty()) return nullptr;
    CreateDirectoryForPath(path.c_str());
    return FileHandle_Open(path.c_str(), append ? "a+" : "w");
}

// ---- The legacy file's text mode ------------------------------------------------------------

// The next character with a carriage return and line feed read as one line feed; -1 at the end.
int32_t LegacyGetc(FileHandle* h) {
    if (FileHandle_Eof(h)) return -1;
    int32_t c = FileHandle_ReadByte(h);
    if (c == '\r' && !FileHandle_Eof(h)) {
        int32_t next = FileHandle_ReadByte(h);
        if (next == '\n') return '\n';
        FileHandle_Seek(h, -1, 1);
    }
    return c;
}

// Writes text with every line feed as a carriage return and line feed.
void LegacyWrite(FileHandle* h, const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8 + 2);
    for (char c : text) {
        if (c == '\n') out.push_back('\r');
        out.push_back(c);
    }
    if (out.empty()) return;
    const bool before = h->failed != 0;
    if (out.size() > static_cast<size_t>(FileHandle_MaxSize))
        h->failed = 1;
    else
        FileHandle_Write(out.data(), 1, static_cast<int32_t>(out.size()), h);
    ReportFailedWrite(h, before);
}

// At most 1023 bytes are stored; the rest of a longer line is left for the next read.
constexpr size_t kLegacyLineMax = 1023;

bool LegacyReady(int32_t state, const char* message) {
    if (s_legacy.state == state && s_legacy.handle != nullptr) return true;
    Code_Error(message, false);
    return false;
}

void LegacyOpenForWriting(const RValue* args, bool append) {
    CloseText(s_legacy);
    const char* name = Text(args, 0);
    std::string path;
    FileHandle* h = name != nullptr ? OpenForWriting(name, append, path) : nullptr;
    if (h == nullptr) {
        Code_Error(append ? "Error opening file for appending." : "Error opening file for writing.", false);
        return;
    }
    s_legacy.handle = h;
    s_legacy.path = path;
    s_legacy.state = kTextWriting;
}

}  // namespace

// ---- Text reads over a handle ---------------------------------------------------------------

std::string FileSlot_ReadString(FileHandle* handle) {
    std::string text;
    while (!FileHandle_Eof(handle)) {
        int32_t c = FileHandle_ReadByte(handle);
        if (c == '\r' || c == '\n') {
            FileHandle_Seek(handle, -1, 1);
            break;
        }
        if (c != 255) text.push_back(static_cast<char>(c));
    }
    return text;
}

std::string FileSlot_ReadLine(FileHandle* handle) {
    std::string text;
    while (!FileHandle_Eof(handle)) {
        int32_t c = FileHandle_ReadByte(handle);
        text.push_back(static_cast<char>(c));
        if (c == '\n') break;
    }
    return text;
}

// ---- Binary files ---------------------------------------------------------------------------

FILE_BUILTIN(F_FileBinOpen) {
    SetReal(result, -1.0);
    const char* name = Text(args, 0);
    int32_t mode = Argument_GetInt32(args, 1);
    int32_t n = FreeSlot(true);
    if (n < 0) return;
    std::string path = name != nullptr ? FileSys_ResolveForOpen(name) : std::string();
    FileHandle* h = nullptr;
    if (!path.empty()) {
        if (mode != 0) CreateDirectoryForPath(path.c_str());
        h = FileHandle_Open(path.c_str(), mode == 0 ? "rb" : mode == 1 ? "wb" : "rw");
    }
    if (h == nullptr) {
        g_pRunnerLog->Output("Error opening binary file %s\n", name != nullptr ? name : "");
        return;
    }
    BinarySlot& slot = s_binary[n];
    slot.path = path;
    slot.mode = mode;
    slot.handle = h;
    slot.inUse = true;
    SetReal(result, n);
}

FILE_BUILTIN(F_FileBinRewrite) {
    BinarySlot* slot = OpenBinary(args, "Trying to rewrite unopened file.");
    if (slot == nullptr) return;
    CloseHandle(slot->handle, slot->path);
    slot->handle = FileHandle_Open(slot->path.c_str(), "wb+");
    slot->mode = 1;
    if (slot->handle == nullptr) slot->inUse = false;
}

FILE_BUILTIN(F_FileBinClose) {
    BinarySlot* slot = OpenBinary(args, "Trying to close unopened file.");
    if (slot == nullptr) return;
    // A file that could not be saved answers -1; the old file stays as it was.
    if (!CloseHandle(slot->handle, slot->path)) SetReal(result, -1.0);
    slot->path.clear();
    slot->inUse = false;
}

FILE_BUILTIN(F_FileBinPosition) {
    if (BinarySlot* slot = OpenBinary(args)) SetReal(result, FileHandle_Tell(slot->handle));
}

FILE_BUILTIN(F_FileBinSize) {
    BinarySlot* slot = OpenBinary(args);
    if (slot == nullptr) return;
    int32_t at = FileHandle_Tell(slot->handle);
    int32_t size = FileHandle_Seek(slot->handle, 0, 2);
    FileHandle_Seek(slot->handle, at, 0);
    SetReal(result, size);
}

FILE_BUILTIN(F_FileBinSeek) {
    BinarySlot* slot = OpenBinary(args);
    int32_t position = Argument_GetInt32(args, 1);
    if (slot != nullptr) FileHandle_Seek(slot->handle, position, 0);
}

FILE_BUILTIN(F_FileBinReadByte) {
    BinarySlot* slot = OpenBinary(args);
    if (slot == nullptr) return;
    uint8_t byte = 0;
    if (slot->mode == 1 || FileHandle_Read(&byte, 1, 1, slot->handle) != 1) {
        Code_Error("Error reading byte.", false);
        return;
    }
    SetReal(result, byte);
}

FILE_BUILTIN(F_FileBinWriteByte) {
    BinarySlot* slot = OpenBinary(args);
    uint8_t byte = static_cast<uint8_t>(Argument_GetInt32(args, 1) & 0xFF);
    if (slot == nullptr || (slot->mode != 1 && slot->mode != 2)) return;
    const bool before = slot->handle->failed != 0;
    FileHandle_Write(&byte, 1, 1, slot->handle);
    ReportFailedWrite(slot->handle, before);
}

// ---- Text files -----------------------------------------------------------------------------

FILE_BUILTIN(F_FileTextOpenFromString) {
    SetReal(result, -1.0);
    if (args[0].kind != VALUE_STRING) {
        g_pRunnerLog->Output("ERROR!!! :: wrong type for filename\n");
        return;
    }
    int32_t n = FreeSlot(false);
    if (n < 0) return;
    const RefString* record = args[0].pRefString;
    const char* text = record != nullptr ? record->m_pText : nullptr;
    // The text ends at its first NUL, as every script string does for the file functions.
    size_t size = text != nullptr ? ::strnlen(text, static_cast<size_t>(record->m_Size)) : 0;
    TextSlot& slot = s_text[n];
    slot.handle = FileHandle_OpenMemory(text, static_cast<int32_t>(size));
    slot.path = "FileFromString";
    slot.state = kTextReading;
    SetReal(result, n);
}

FILE_BUILTIN(F_FileTextOpenRead) {
    SetReal(result, -1.0);
    const char* name = Text(args, 0);
    int32_t n = FreeSlot(false);
    if (n < 0) return;
    std::string path = name != nullptr ? FileSys_ResolveExisting(name) : std::string();
    if (path.empty()) {
        g_pRunnerLog->Output("ERROR!!! :: Failed to open file: %s\n", name != nullptr ? name : "");
        return;
    }
    FileHandle* h = FileHandle_Open(path.c_str(), "rt");
    if (h == nullptr) {
        g_pRunnerLog->Output("ERROR!!! :: Failed to open file: %s\n", path.c_str());
        return;
    }
    s_text[n] = TextSlot{path, h, kTextReading};
    SetReal(result, n);
}

namespace {

void OpenTextForWriting(RValue* result, const RValue* args, bool append) {
    SetReal(result, -1.0);
    const char* name = Text(args, 0);
    int32_t n = FreeSlot(false);
    if (n < 0) return;
    // Appending to a file that ships with the game starts from a copy of it in the save area.
    if (append && name != nullptr && !LoadSave_SaveFileExists(name) && LoadSave_BundleFileExists(name)) {
        int64_t size = 0;
        void* bytes = LoadSave_ReadBundleFile(name, &size);
        if (bytes != nullptr) LoadSave_WriteSaveFile(name, bytes, static_cast<size_t>(size));
        MemoryManager::Free(bytes);
    }
    std::string path;
    FileHandle* h = name != nullptr ? OpenForWriting(name, append, path) : nullptr;
    if (h == nullptr) {
        g_pRunnerLog->Output("ERROR!!! :: Failed to open file: %s\n",
                             !path.empty() ? path.c_str() : name != nullptr ? name : "");
        return;
    }
    s_text[n] = TextSlot{path, h, kTextWriting};
    SetReal(result, n);
}

}  // namespace

FILE_BUILTIN(F_FileTextOpenWrite) { OpenTextForWriting(result, args, false); }
FILE_BUILTIN(F_FileTextOpenAppend) { OpenTextForWriting(result, args, true); }

FILE_BUILTIN(F_FileTextClose) {
    int32_t n = Argument_GetInt32(args, 0);
    if (n < 1 || n >= kSlotCount) {
        Code_Error("Trying to close text file that has not been opened.", false);
        return;
    }
    // A file that could not be saved answers -1; the old file stays as it was.
    if (!CloseText(s_text[n])) SetReal(result, -1.0);
}

FILE_BUILTIN(F_FileTextReadString) {
    if (TextSlot* slot = OpenText(args, kTextReading)) SetText(result, FileSlot_ReadString(slot->handle));
}

FILE_BUILTIN(F_FileTextReadReal) {
    TextSlot* slot = OpenText(args, kTextReading);
    if (slot == nullptr) return;
    double d = 0.0;
    FileHandle_ReadReal(slot->handle, &d);
    SetReal(result, d);
}

FILE_BUILTIN(F_FileTextReadln) {
    if (TextSlot* slot = OpenText(args, kTextReading)) SetText(result, FileSlot_ReadLine(slot->handle));
}

FILE_BUILTIN(F_FileTextEof) {
    if (TextSlot* slot = OpenText(args, kTextReading)) SetReal(result, FileHandle_Eof(slot->handle) ? 1.0 : 0.0);
}

FILE_BUILTIN(F_FileTextEoln) {
    if (TextSlot* slot = OpenText(args, kTextReading)) SetReal(result, FileHandle_Eoln(slot->handle) ? 1.0 : 0.0);
}

FILE_BUILTIN(F_FileTextWriteString) {
    TextSlot* slot = OpenText(args, kTextWriting);
    const char* text = Text(args, 1);
    if (slot != nullptr && text != nullptr) WriteText(slot->handle, text);
}

FILE_BUILTIN(F_FileTextWriteReal) {
    TextSlot* slot = OpenText(args, kTextWriting);
    double x = Argument_GetReal(args, 1);
    if (slot != nullptr) WriteText(slot->handle, (NumberText_General(x) + " ").c_str());
}

FILE_BUILTIN(F_FileTextWriteln) {
    if (TextSlot* slot = OpenText(args, kTextWriting)) WriteText(slot->handle, "\r\n");
}

// ---- The legacy file ------------------------------------------------------------------------

FILE_BUILTIN(F_FileOpenRead) {
    CloseText(s_legacy);
    const char* name = Text(args, 0);
    std::string path = name != nullptr ? FileSys_ResolveExisting(name) : std::string();
    if (path.empty() || !File_Exists(path.c_str())) return;
    if (FileHandle* h = FileHandle_Open(path.c_str(), "r")) s_legacy = TextSlot{path, h, kTextReading};
}

FILE_BUILTIN(F_FileOpenWrite) {
    LegacyOpenForWriting(args, false);
}

FILE_BUILTIN(F_FileOpenAppend) {
    LegacyOpenForWriting(args, true);
}

FILE_BUILTIN(F_FileClose) { CloseText(s_legacy); }

FILE_BUILTIN(F_FileEof) {
    if (!LegacyReady(kTextReading, "File is not opened for reading.")) return;
    SetReal(result, FileHandle_Eof(s_legacy.handle) ? 1.0 : 0.0);
}

FILE_BUILTIN(F_FileReadString) {
    if (!LegacyReady(kTextReading, "File not opened for reading.")) return;
    std::string text;
    while (text.size() < kLegacyLineMax) {
        int32_t c = LegacyGetc(s_legacy.handle);
        if (c < 0 || c == '\r' || c == '\n') break;
        text.push_back(static_cast<char>(c));
    }
    SetText(result, text);
}

FILE_BUILTIN(F_FileReadReal) {
    if (!LegacyReady(kTextReading, "File not opened for reading.")) return;
    double d = 0.0;
    FileHandle_ReadReal(s_legacy.handle, &d);
    SetReal(result, d);
}

FILE_BUILTIN(F_FileReadln) {
    if (!LegacyReady(kTextReading, "File not opened for reading.")) return;
    std::string text;
    while (text.size() < kLegacyLineMax) {
        int32_t c = LegacyGetc(s_legacy.handle);
        if (c < 0) break;
        text.push_back(static_cast<char>(c));
        if (c == '\n') break;
    }
    SetText(result, text);
}

FILE_BUILTIN(F_FileWriteString) {
    const char* text = Text(args, 0);
    if (!LegacyReady(kTextWriting, "File not opened for writing.")) return;
    if (text != nullptr) LegacyWrite(s_legacy.handle, text);
}

FILE_BUILTIN(F_FileWriteReal) {
    double x = Argument_GetReal(args, 0);
    if (!LegacyReady(kTextWriting, "File not opened for writing.")) return;
    std::string text = NumberText_Fixed(x, 4);
    if (text.size() < 10) text.insert(0, 10 - text.size(), ' ');
    LegacyWrite(s_legacy.handle, text);
}

FILE_BUILTIN(F_FileWriteln) {
    if (!LegacyReady(kTextWriting, "File not opened for writing.")) return;
    LegacyWrite(s_legacy.handle, "\n");
}

// ---- Shutdown -------------------------------------------------------------------------------

void File_CloseAll() {
    for (BinarySlot& slot : s_binary) {
        CloseHandle(slot.handle, slot.path);
        slot.path.clear();
        slot.inUse = false;
        slot.mode = 0;
    }
    // Text files open for writing are saved too: what a game wrote is never dropped at exit.
    for (TextSlot& slot : s_text) CloseText(slot);
    CloseText(s_legacy);
    FileIni_Discard();
    FileFind_Reset();
}
