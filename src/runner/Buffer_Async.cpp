#include "runner/Buffer_Async.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "data/Buffer.h"
#include "data/DS_Functions.h"
#include "foundation/Console.h"
#include "foundation/LoadSave.h"
#include "foundation/MemoryBudget.h"
#include "foundation/MemoryManager.h"
#include "foundation/Runner_Paths.h"
#include "foundation/TempDirectory.h"
#include "host/Host_Files.h"
#include "runner/Async_Request.h"
#include "vm/Argument_Convert.h"
#include "vm/Code_Error.h"

namespace {

// Bytes charged to the memory budget of script data, given back when the holder goes.
class ChargedBytes {
public:
    ChargedBytes() = default;
    explicit ChargedBytes(int64_t bytes) : m_bytes(bytes) {}
    ChargedBytes(ChargedBytes&& other) noexcept : m_bytes(other.m_bytes) { other.m_bytes = 0; }
    ChargedBytes& operator=(ChargedBytes&& other) noexcept {
        if (this != &other) {
            MemoryBudget_Give(m_bytes);
            m_bytes = other.m_bytes;
            other.m_bytes = 0;
        }
        return *this;
    }
    ChargedBytes(const ChargedBytes&) = delete;
    ChargedBytes& operator=(const ChargedBytes&) = delete;
    ~ChargedBytes() { MemoryBudget_Give(m_bytes); }

private:
    int64_t m_bytes = 0;
};

// One queued file. A save holds a copy of its bytes taken when it was queued; a load holds its
// buffer (by id and object, its in-use count raised). An entry whose range was bad when queued
// fails at processing: its file is neither written nor read. (An id that names no buffer queues
// nothing.)
struct AsyncEntry {
    std::string fileName;
    std::vector<uint8_t> data;
    ChargedBytes dataCharge;  // data's bytes, while the entry holds them
    int32_t bufferId = -1;
    IBuffer* buffer = nullptr;
    // Scripts' sizes and offsets are taken in 64 bits, so one past the 32-bit range is refused
    // rather than wrapped into a small one.
    int64_t size = 0;
    int64_t offset = 0;
    bool bad = false;
};

// Newest first, as the lists are walked.
std::vector<AsyncEntry> s_pendingSaves;
std::vector<AsyncEntry> s_pendingLoads;
bool s_groupOpen = false;
std::string s_groupName;

struct GroupSettings {
    std::string subtitle, slotTitle;
    uint8_t showDialog = 0;
    int32_t savePadIndex = 0, saveSlotSize = 0;
};
GroupSettings s_settings;

class ASYNC_SAVE_LOAD_REQ_CONTEXT : public HTTP_REQ_CONTEXT {
public:
    ASYNC_SAVE_LOAD_REQ_CONTEXT(bool save, std::vector<AsyncEntry> list, std::string group);
    ~ASYNC_SAVE_LOAD_REQ_CONTEXT() override;
    std::vector<AsyncEntry> entries;
    std::string groupName;
    uint8_t isSave;
    int32_t saveStatus = 1;
    int32_t error = 0;
};

// The buffer of a load entry, when it is still the one queued.
IBuffer* EntryBuffer(const AsyncEntry& e) {
    IBuffer* b = Buffer_Get(e.bufferId);
    return (b != nullptr && b == e.buffer) ? b : nullptr;
}

void ReleaseEntries(std::vector<AsyncEntry>& list) {
    for (AsyncEntry& e : list) {
        IBuffer* b = EntryBuffer(e);
        if (b != nullptr && b->m_InUseCount > 0) --b->m_InUseCount;
        e.buffer = nullptr;
    }
    list.clear();
}

ASYNC_SAVE_LOAD_REQ_CONTEXT::~ASYNC_SAVE_LOAD_REQ_CONTEXT() { ReleaseEntries(entries); }

void Process(HTTP_REQ_CONTEXT* context);
int32_t Complete(HTTP_REQ_CONTEXT* context, void* userData, int32_t* asyncLoad);

ASYNC_SAVE_LOAD_REQ_CONTEXT::ASYNC_SAVE_LOAD_REQ_CONTEXT(bool save, std::vector<AsyncEntry> list, std::string group)
    : HTTP_REQ_CONTEXT(nullptr, 0, Complete, nullptr, nullptr, false),
      entries(std::move(list)),
      groupName(std::move(group)),
      isSave(save ? 1 : 0) {
    poll = Process;
}

void ProcessSave(ASYNC_SAVE_LOAD_REQ_CONTEXT* r) {
    const std::string folder = LoadSave_ResolveSavePath(r->groupName.c_str());
    for (const AsyncEntry& e : r->entries) {
        const std::string path = folder + "/" + e.fileName;
        if (e.bad || folder.empty() || !LoadSave_WriteSaveFile(path.c_str(), e.data.data(), e.data.size()))
            r->saveStatus = 0;
    }
}

void* ReadEither(const std::string& name, int64_t* size, int64_t maxSize) {
    if (LoadSave_SaveFileExists(name.c_str())) return LoadSave_ReadSaveFile(name.c_str(), size, maxSize);
    return LoadSave_ReadBundleFile(name.c_str(), size, maxSize);
}

void ProcessLoad(ASYNC_SAVE_LOAD_REQ_CONTEXT* r) {
    for (const AsyncEntry& e : r->entries) {
        IBuffer* b = EntryBuffer(e);
        if (e.bad || b == nullptr) {
            r->saveStatus = 0;
            continue;
        }
        // A whole-file load (size -1) must fit the buffer limit from its offset: a larger file is
        // refused before it is read.
        const int64_t maxRead = e.size < 0 ? Buffer_MaxSize - e.offset : kLoadSave_ReadMaxSize;
        int64_t length = 0;
        void* bytes = ReadEither(r->groupName + "/" + e.fileName, &length, maxRead);
        if (bytes == nullptr) bytes = ReadEither(e.fileName, &length, maxRead);
        if (bytes == nullptr) {
            g_pRunnerLog->Output("buffer_load_async: %s could not be read (missing, or more than buffer %d can hold)\n",
                                 e.fileName.c_str(), e.bufferId);
            r->saveStatus = 0;
            continue;
        }
        // The buffer grows to fit, within the buffer size limit; the range was checked when the
        // file was queued, so offset and size fit 32 bits here.
        const int32_t end = Buffer_CopyFromMemory(b, bytes, length, 0, static_cast<int32_t>(e.size),
                                                  static_cast<int32_t>(e.offset), true, false, false);
        MEM_FREE(bytes);
        if (end < 0 && length > 0) {
            g_pRunnerLog->Output("buffer_load_async: %s does not fit in buffer %d\n", e.fileName.c_str(), e.bufferId);
            r->saveStatus = 0;
        }
    }
}

void Process(HTTP_REQ_CONTEXT* context) {
    auto* r = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(context);
    if (r->state == ASYNC_STATE_DONE) return;
    if (r->isSave)
        ProcessSave(r);
    else
        ProcessLoad(r);
    ReleaseEntries(r->entries);
    r->state = ASYNC_STATE_DONE;
}

int32_t Complete(HTTP_REQ_CONTEXT* context, void*, int32_t* asyncLoad) {
    auto* r = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(context);
    *asyncLoad = CreateDsMap(3, "id", static_cast<double>(r->id), nullptr, "status", static_cast<double>(r->saveStatus),
                             nullptr, "error", static_cast<double>(r->error), nullptr);
    return kAsyncSaveLoadEvent;
}

int32_t Start(bool save, std::vector<AsyncEntry>& list, const std::string& group) {
    std::vector<AsyncEntry> taken = std::move(list);
    list.clear();
    s_pendingSaves.clear();
    s_pendingLoads.clear();
    auto* r = new ASYNC_SAVE_LOAD_REQ_CONTEXT(save, std::move(taken), group);
    return r->id;
}

// The four arguments of a save or load; a missing one reads as 0.
struct EntryArgs {
    const char* name;
    int32_t buffer;
    int64_t offset, size;
};

bool ReadEntryArgs(int32_t argc, RValue* args, EntryArgs* out) {
    RValue padded[4];
    for (int32_t i = 0; i < 4; ++i) padded[i] = i < argc ? args[i] : RValue_MakeReal(0.0);
    out->name = Argument_GetString(padded, 1);
    out->buffer = Argument_GetInt32(padded, 0);
    out->offset = Argument_GetInt64(padded, 2);
    out->size = Argument_GetInt64(padded, 3);
    return out->name != nullptr;
}

void LogBad(const char* builtin, const EntryArgs& a, const char* why) {
    g_pRunnerLog->Output("%s: %s fails: %s (buffer %d, offset %lld, size %lld)\n", builtin, a.name, why, a.buffer,
                         static_cast<long long>(a.offset), static_cast<long long>(a.size));
}

// A save or load of an id that names no buffer is the buffer built-ins' error: nothing is
// queued and no request starts, so the call answers -1.
void ReportNoBuffer() { Code_Error("Illegal Buffer Index", false); }

// The start of buffer_save_async and buffer_load_async: the arguments read, a group that already
// holds entries of the other kind refused. False when nothing is to be queued.
bool BeginEntry(int32_t argc, RValue* args, const std::vector<AsyncEntry>& otherKind, EntryArgs* a, AsyncEntry* e) {
    if (!ReadEntryArgs(argc, args, a)) return false;
    if (!otherKind.empty()) {
        Error_Fatal("mixing async save and loads in the same group");
        return false;
    }
    e->fileName = a->name;
    e->size = a->size;
    e->offset = a->offset;
    return true;
}

}  // namespace

void BufferAsync_Save(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    RValue_SetReal(result, -1.0);
    EntryArgs a{};
    AsyncEntry e;
    if (!BeginEntry(argc, args, s_pendingLoads, &a, &e)) return;
    const IBuffer* b = Buffer_Get(a.buffer);
    if (b == nullptr) {
        ReportNoBuffer();
        return;
    }
    if (a.offset < 0 || a.size < 0 || a.offset > b->m_Size || a.size > b->m_Size - a.offset) {
        LogBad("buffer_save_async", a, "the range is outside the buffer");
        e.bad = true;
    } else if (!MemoryBudget_Take(a.size)) {
        // The copy would pass the memory budget: nothing is queued.
        char message[160];
        std::snprintf(message, sizeof message,
                      "buffer_save_async: out of memory (the memory budget of %lld bytes is full)",
                      static_cast<long long>(MemoryBudget_Limit()));
        Code_Error(message, false);
        return;
    } else {
        e.dataCharge = ChargedBytes(a.size);
        // The bytes as they are now: later changes to the buffer do not reach the file.
        e.data.assign(b->m_pData + a.offset, b->m_pData + a.offset + a.size);
    }
    s_pendingSaves.insert(s_pendingSaves.begin(), std::move(e));
    if (!s_groupOpen) RValue_SetReal(result, Start(true, s_pendingSaves, "default"));
}

void BufferAsync_Load(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    RValue_SetReal(result, -1.0);
    EntryArgs a{};
    AsyncEntry e;
    if (!BeginEntry(argc, args, s_pendingSaves, &a, &e)) return;
    e.bufferId = a.buffer;
    IBuffer* b = Buffer_Get(a.buffer);
    if (b == nullptr) {
        ReportNoBuffer();
        return;
    }
    if (a.offset < 0 || a.size < -1 || a.offset > Buffer_MaxSize || a.size > Buffer_MaxSize - a.offset) {
        LogBad("buffer_load_async", a, "the range is outside what a buffer can hold");
        e.bad = true;
    } else {
        // In use until the load is done: buffer_delete refuses meanwhile.
        e.buffer = b;
        ++b->m_InUseCount;
    }
    s_pendingLoads.insert(s_pendingLoads.begin(), std::move(e));
    if (!s_groupOpen) RValue_SetReal(result, Start(false, s_pendingLoads, "default"));
}

void BufferAsync_GroupBegin(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
    RValue padded = argc > 0 ? args[0] : RValue_MakeReal(0.0);
    const char* name = Argument_GetString(&padded, 0);
    if (name == nullptr) return;
    if (s_groupOpen) {
        Error_Fatal("only one buffer group at a time");
        return;
    }
    if (std::strpbrk(name, " \t\r\n\\/") != nullptr) {
        Error_Fatal("Group name should not contain whitespace or slash characters.");
        return;
    }
    s_groupOpen = true;
    s_groupName = name;
}

void BufferAsync_GroupEnd(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
    RValue_SetReal(result, -1.0);
    if (!s_groupOpen) {
        Error_Fatal("no matching buffer_group_begin");
        return;
    }
    const std::string group = s_groupName;
    s_groupOpen = false;
    s_groupName.clear();
    if (!s_pendingLoads.empty())
        RValue_SetReal(result, Start(false, s_pendingLoads, group));
    else if (!s_pendingSaves.empty())
        RValue_SetReal(result, Start(true, s_pendingSaves, group));
    else
        Error_Fatal("no content in group to save");
}

namespace {

// A folder given to "temprloc" is taken only inside the save area or the per-run temporary
// folder (after resolving links, compared by whole components).
bool Inside(const std::string& path, const std::string& root) {
    if (root.empty()) return false;
    std::string r = root;
    while (r.size() > 1 && r.back() == '/') r.pop_back();
    return path == r || (path.size() > r.size() && path.compare(0, r.size(), r) == 0 && path[r.size()] == '/');
}

// The resolved folder, or the empty text when it is refused.
std::string AllowedTempFolder(const char* text) {
    const std::string path = Host_Path_RealPath(text);
    if (path.empty()) return path;
    const std::string saveArea = Host_Path_RealPath(GetSavePrePend());
    char* temp = TempDirectory_Get();
    const std::string tempFolder = temp != nullptr && *temp != '\0' ? Host_Path_RealPath(temp) : std::string();
    MEM_FREE(temp);
    return (Inside(path, saveArea) || Inside(path, tempFolder)) ? path : std::string();
}

}  // namespace

void BufferAsync_GroupOption(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    RValue_SetReal(result, 0.0);
    if (argc < 2 || (args[0].kind & VALUE_KIND_MASK) != VALUE_STRING) return;
    const char* option = RValue_GetString(&args[0]);
    if (option == nullptr) return;
    const bool textValue = (args[1].kind & VALUE_KIND_MASK) == VALUE_STRING;
    const char* text = textValue ? RValue_GetString(&args[1]) : nullptr;
    const double number = textValue ? 0.0 : RValue_ConvertReal(&args[1]);
    if (std::strcmp(option, "subtitle") == 0) {
        s_settings.subtitle = text != nullptr ? text : "";
        RValue_SetReal(result, 1.0);
    } else if (std::strcmp(option, "slottitle") == 0) {
        s_settings.slotTitle = text != nullptr ? text : "";
        RValue_SetReal(result, 1.0);
    } else if (std::strcmp(option, "showdialog") == 0) {
        s_settings.showDialog = number > 0.0 ? 1 : 0;
        RValue_SetReal(result, 1.0);
    } else if (std::strcmp(option, "temprloc") == 0) {
        const std::string folder = text != nullptr ? AllowedTempFolder(text) : std::string();
        if (!folder.empty())
            LoadSave_AddToWhitelist(LOADSAVE_WHITELIST_WRITE, folder.c_str(), true);
        else
            g_pRunnerLog->Output("buffer_async_group_option: temprloc %s refused: only a folder inside the save area "
                                 "or the temporary folder may be added\n",
                                 text != nullptr ? text : "(no text)");
    } else if (std::strcmp(option, "savepadindex") == 0) {
        s_settings.savePadIndex = VM_TruncInt32(number, INT32_MIN);
    } else if (std::strcmp(option, "saveslotsize") == 0) {
        s_settings.saveSlotSize = VM_TruncInt32(number, INT32_MIN);
    } else {
        g_pRunnerLog->Output("unknown option %s passed to F_BUFFER_Async_Group_Option\n", option);
    }
}

void BufferAsync_Reset() {
    ReleaseEntries(s_pendingSaves);
    ReleaseEntries(s_pendingLoads);
    s_groupOpen = false;
    s_groupName.clear();
    s_settings = GroupSettings();
}
