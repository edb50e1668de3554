#include "foundation/LoadSave.h"

#include "foundation/Console.h"
#include "foundation/Directory.h"
#include "foundation/LoadSave_Budget.h"
#include "foundation/MemoryManager.h"
#include "foundation/UTF8.h"
#include "host/Host_Files.h"
#include "host/Host_Folders.h"
#include "foundation/Runner_Paths.h"
#include "foundation/TempDirectory.h"

#include <climits>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// ---- Paths -----------------------------------------------------------------------------------

// The full path of name as the system would open it: backslashes are separators, a relative
// name is taken against the current directory, empty, "." and ".." components are removed
// ("/.." stays "/"). No trailing '/' except for the root itself. False for null, empty, or a
// name or result of PATH_MAX bytes or more.
bool FullPath(const char* name, std::string& out) {
    out.clear();
    if (name == nullptr || name[0] == '\0') return false;
    size_t length = std::strlen(name);
    if (length >= PATH_MAX) return false;
    std::string raw(name, length);
    for (char& c : raw)
        if (c == '\\') c = '/';
    if (raw[0] != '/') {
        std::string cwd = Host_Path_GetCurrent();
        if (cwd.empty() || cwd[0] != '/') return false;
        cwd += '/';
        raw.insert(0, cwd);
    }
    std::vector<std::string> parts;
    size_t pos = 0;
    while (pos <= raw.size()) {
        size_t end = raw.find('/', pos);
        if (end == std::string::npos) end = raw.size();
        std::string part = raw.substr(pos, end - pos);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(std::move(part));
        }
        pos = end + 1;
    }
    for (const std::string& part : parts) {
        out += '/';
        out += part;
    }
    if (out.empty()) out = "/";
    if (out.size() >= PATH_MAX) {
        out.clear();
        return false;
    }
    return true;
}

// A folder the runner gave us (game folder, save area), as a full path; empty when unset.
std::string Root(const char* folder) {
    std::string root;
    if (folder == nullptr || folder[0] == '\0') return root;
    FullPath(folder, root);
    return root;
}

// True when full lies inside root or is root itself, comparing whole components; rest gets the
// part after root and its separator.
bool Within(const std::string& full, const std::string& root, std::string* rest) {
    if (root.empty()) return false;
    if (root == "/") {
        if (full.empty() || full[0] != '/') return false;
        if (rest != nullptr) *rest = full.substr(1);
        return true;
    }
    if (full.compare(0, root.size(), root) != 0) return false;
    if (full.size() == root.size()) {
        if (rest != nullptr) rest->clear();
        return true;
    }
    if (full[root.size()] != '/') return false;
    if (rest != nullptr) *rest = full.substr(root.size() + 1);
    return true;
}

std::string Join(const std::string& root, const std::string& rest) {
    if (rest.empty()) return root;
    if (root == "/") return "/" + rest;
    return root + "/" + rest;
}

// True when no symbolic link on the way from root down through rest leads outside root. Parts
// that do not exist yet cannot be links; a dangling link is refused, since writing through it
// would create its target wherever it points.
bool StaysInside(const std::string& root, const std::string& rest) {
    if (rest.empty() || !Host_Path_Exists(root.c_str())) return true;
    std::string realRoot = Host_Path_RealPath(root.c_str());
    if (realRoot.empty()) return false;
    std::string cur = root;
    size_t pos = 0;
    while (pos < rest.size()) {
        size_t end = rest.find('/', pos);
        if (end == std::string::npos) end = rest.size();
        cur = Join(cur, rest.substr(pos, end - pos));
        pos = end + 1;
        if (!Host_Path_Exists(cur.c_str())) return true;
        if (Host_Path_IsSymlink(cur.c_str())) {
            std::string real = Host_Path_RealPath(cur.c_str());
            if (real.empty() || !Within(real, realRoot, nullptr)) return false;
        }
    }
    return true;
}

// The path of rest inside the game folder, where any part not found as given is matched
// ignoring the case of ASCII letters (games made on other systems name files loosely).
std::string FindInGameFolder(const std::string& root, const std::string& rest) {
    std::string exact = Join(root, rest);
    if (rest.empty() || Host_Path_Exists(exact.c_str())) return exact;
    std::string cur = root;
    size_t pos = 0;
    while (pos < rest.size()) {
        size_t end = rest.find('/', pos);
        if (end == std::string::npos) end = rest.size();
        std::string part = rest.substr(pos, end - pos);
        std::string next = Join(cur, part);
        if (!Host_Path_Exists(next.c_str())) {
            std::string found = Host_Path_FindNoCase(cur.c_str(), part.c_str());
            if (found.empty()) return exact;
            next = Join(cur, found);
        }
        cur = next;
        pos = end + 1;
    }
    return cur;
}

bool CopyOut(char* out, size_t outSize, const std::string& path) {
    if (out == nullptr || outSize == 0) return false;
    if (path.empty() || path.size() + 1 > outSize) {
        out[0] = '\0';
        return false;
    }
    std::memcpy(out, path.c_str(), path.size() + 1);
    return true;
}

// ---- Whitelists ------------------------------------------------------------------------------

struct WhitelistEntry {
    WhitelistEntry* next;
    char* path;
    uint8_t prefix;
};

std::mutex s_whitelistLock;
WhitelistEntry* s_whitelists[2] = {nullptr, nullptr};

WhitelistEntry** ListHead(int32_t list) {
    if (list != LOADSAVE_WHITELIST_READ && list != LOADSAVE_WHITELIST_WRITE) return nullptr;
    return &s_whitelists[list];
}

bool MatchWhitelist(int32_t list, const std::string& full, bool prefixOnly) {
    std::lock_guard<std::mutex> g(s_whitelistLock);
    WhitelistEntry** head = ListHead(list);
    if (head == nullptr || full.empty()) return false;
    for (WhitelistEntry* e = *head; e != nullptr; e = e->next) {
        if (e->prefix) {
            if (Within(full, e->path, nullptr)) return true;
        } else if (!prefixOnly && std::strcmp(e->path, full.c_str()) == 0) {
            // Byte for byte: a file whose name differs only in letter case is another file.
            return true;
        }
    }
    return false;
}

std::string ResolveBundle(const char* name) {
    std::string full;
    if (!FullPath(name, full)) return std::string();
    std::string game = Root(GetGameDirectory());
    std::string rest;
    bool inside = Within(full, game, &rest);
    // A file the user picked is read where it is, even when it lies under the current
    // directory (which on this platform is often the home folder).
    if (!inside && MatchWhitelist(LOADSAVE_WHITELIST_READ, full, false)) return full;
    // Any other name under the current directory is taken from the game folder.
    if (!inside && !game.empty()) inside = Within(full, Root(Host_Path_GetCurrent().c_str()), &rest);
    if (!inside) return std::string();
    std::string path = FindInGameFolder(game, rest);
    if (path.size() >= PATH_MAX) return std::string();
    std::string realRest;
    Within(path, game, &realRest);
    return StaysInside(game, realRest) ? path : std::string();
}

std::string ResolveSave(const char* name) {
    std::string full;
    if (!FullPath(name, full)) {
        if (name != nullptr && name[0] != '\0' && std::strlen(name) < PATH_MAX)
            g_pRunnerLog->Output("Error! not allowing save with filename '%s'\n", name);
        return std::string();
    }
    bool whitelisted = MatchWhitelist(LOADSAVE_WHITELIST_WRITE, full, false);
    std::string save = Root(GetSavePrePend());
    if (!save.empty()) {
        // Most specific first: already in the save area, then the game folder (so a shipped
        // file and the game's rewritten copy share one relative path). A file the user picked
        // outside both is written where it is; any other name under the current directory
        // maps into the save area.
        std::string rest;
        bool mapped = Within(full, save, &rest) || Within(full, Root(GetGameDirectory()), &rest) ||
                      (!whitelisted && Within(full, Root(Host_Path_GetCurrent().c_str()), &rest));
        if (mapped) {
            std::string path = Join(save, rest);
            if (path.size() >= PATH_MAX || !StaysInside(save, rest)) {
                g_pRunnerLog->Output("Error! not allowing save with filename '%s'\n", full.c_str());
                return std::string();
            }
            if (whitelisted) g_pRunnerLog->Output("Warning! Save location - redirected to: '%s'\n", path.c_str());
            return path;
        }
    }
    if (whitelisted) return full;
    g_pRunnerLog->Output("Error! not allowing save with filename '%s'\n", full.c_str());
    return std::string();
}

// Creates the missing folders of path, each only this user may enter (the save area and, as the
// XDG rules ask, a data folder that does not exist yet). Folders that exist are left as they are.
void MakePrivateFolders(const std::string& path) {
    if (path.empty() || path[0] != '/' || Host_Directory_Exists(path.c_str())) return;
    size_t pos = 1;
    while (pos <= path.size()) {
        size_t end = path.find('/', pos);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(0, end);
        if (!Host_Directory_Exists(part.c_str()) && !Host_Directory_CreatePrivate(part.c_str())) return;
        pos = end + 1;
    }
}

std::string HostPath(const char* name) {
    std::string p(name != nullptr ? name : "");
    for (char& c : p)
        if (c == '\\') c = '/';
    return p;
}

// The save area when the full path of name lies inside it (or is the area itself), with that
// full path in *full; empty otherwise. What goes there counts against the save budget.
std::string AreaOf(const char* name, std::string* full) {
    if (!FullPath(name, *full)) return std::string();
    std::string save = Root(GetSavePrePend());
    return Within(*full, save, nullptr) ? save : std::string();
}

// How many folders on the way down from the save area to folder (a full path inside it,
// itself included) do not exist yet.
int64_t MissingFolders(const std::string& save, std::string folder) {
    int64_t missing = 0;
    while (folder.size() > save.size() && Within(folder, save, nullptr) && !Host_Path_Exists(folder.c_str())) {
        ++missing;
        folder.resize(folder.rfind('/'));
    }
    return missing;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
}

bool WriteWhole(const std::string& path, const void* data, size_t size) {
    const std::string folder = FolderOf(path);
    if (!folder.empty()) Directory_CreateRecursive(folder.c_str());
    if (Host_File_WriteAtomic(path.c_str(), data, size)) return true;
    g_pRunnerLog->Output("Error! failed to write file '%s'\n", path.c_str());
    return false;
}

}  // namespace

bool LoadSave_ResolveBundlePath(char* out, size_t outSize, const char* name) {
    return CopyOut(out, outSize, ResolveBundle(name));
}

std::string LoadSave_ResolveBundlePath(const char* name) { return ResolveBundle(name); }

bool LoadSave_ResolveSavePath(char* out, size_t outSize, const char* name) {
    return CopyOut(out, outSize, ResolveSave(name));
}

std::string LoadSave_ResolveSavePath(const char* name) { return ResolveSave(name); }

bool LoadSave_IsWhitelisted(int32_t list, const char* fullPath) {
    std::string full;
    if (!FullPath(fullPath, full)) return false;
    return MatchWhitelist(list, full, false);
}

bool LoadSave_IsWhitelistedPrefix(int32_t list, const char* fullPath) {
    std::string full;
    if (!FullPath(fullPath, full)) return false;
    return MatchWhitelist(list, full, true);
}

void LoadSave_AddToWhitelist(int32_t list, const char* path, bool prefix) {
    std::string full;
    if (!FullPath(path, full)) return;
    std::lock_guard<std::mutex> g(s_whitelistLock);
    WhitelistEntry** head = ListHead(list);
    if (head == nullptr) return;
    auto* entry = static_cast<WhitelistEntry*>(MEM_ALLOCZ(sizeof(WhitelistEntry)));
    entry->path = static_cast<char*>(MEM_ALLOC(full.size() + 1));
    std::memcpy(entry->path, full.c_str(), full.size() + 1);
    entry->prefix = prefix ? 1 : 0;
    entry->next = *head;
    *head = entry;
}

namespace {

// The real path of full (a full path): its links resolved; the part that does not exist yet is
// appended to the real path of what exists above it.
std::string RealPathOf(const std::string& full) {
    std::string real = Host_Path_RealPath(full.c_str());
    if (!real.empty() || full == "/") return real.empty() ? full : real;
    const size_t slash = full.rfind('/');
    const std::string parent = slash == 0 ? std::string("/") : full.substr(0, slash);
    return Join(RealPathOf(parent), full.substr(slash + 1));
}

// True when real lies in folder, taken as given and with its links resolved.
bool InsideFolder(const std::string& real, const char* folder) {
    const std::string root = Root(folder);
    if (root.empty()) return false;
    return Within(real, root, nullptr) || Within(real, RealPathOf(root), nullptr);
}

}  // namespace

bool LoadSave_IsGameWritable(const char* path) {
    std::string full;
    // A name no full path can be made of is nowhere a game can reach; it cannot be opened either.
    if (!FullPath(path, full)) return false;
    const std::string real = RealPathOf(full);
    if (InsideFolder(real, GetSaveAreaRoot().c_str()) || InsideFolder(real, GetSavePrePend())) return true;
    char* temp = TempDirectory_Get();
    const bool inTemp = InsideFolder(real, temp);
    MEM_FREE(temp);
    if (inTemp) return true;
    std::lock_guard<std::mutex> g(s_whitelistLock);
    for (WhitelistEntry* e = s_whitelists[LOADSAVE_WHITELIST_WRITE]; e != nullptr; e = e->next) {
        const std::string entry = e->path;
        const std::string realEntry = RealPathOf(entry);
        if (e->prefix ? (Within(real, entry, nullptr) || Within(real, realEntry, nullptr))
                      : (real == entry || real == realEntry || full == entry))
            return true;
    }
    return false;
}

void LoadSave_ClearWhitelists() {
    std::lock_guard<std::mutex> g(s_whitelistLock);
    for (WhitelistEntry*& head : s_whitelists) {
        while (head != nullptr) {
            WhitelistEntry* next = head->next;
            MEM_FREE(head->path);
            MEM_FREE(head);
            head = next;
        }
    }
}

void* LoadSave_ReadFile(const char* name, int64_t* size, int64_t maxSize) {
    if (size != nullptr) *size = 0;
    if (name == nullptr || name[0] == '\0') return nullptr;
    return Host_File_ReadWhole(HostPath(name).c_str(), size, MemoryManager_HostMemory(), nullptr, maxSize);
}

bool LoadSave_FileExists(const char* name) {
    if (name == nullptr || name[0] == '\0') return false;
    return Host_File_Size(HostPath(name).c_str()) >= 0;
}

int64_t LoadSave_FileSize(const char* name) {
    if (name == nullptr || name[0] == '\0') return -1;
    const int64_t size = Host_File_Size(HostPath(name).c_str());
    return size < 0 ? -1 : size;
}

bool LoadSave_WriteFile(const char* fullPath, const void* data, size_t size) {
    if (fullPath == nullptr || fullPath[0] == '\0') return false;
    std::string path;
    const std::string save = AreaOf(fullPath, &path);
    if (save.empty()) return WriteWhole(HostPath(fullPath), data, size);
    // Inside the save area the file and every folder made on the way to it are paid for first.
    LoadSave_MakeSaveArea();
    const std::string folder = FolderOf(path);
    const int64_t folders = MissingFolders(save, folder);
    int64_t change = 0;
    const int64_t bytes = LoadSave_BudgetCharge(size) - LoadSave_BudgetFileBytes(path) + folders * kSaveBudgetBlock;
    if (!LoadSave_BudgetReserveBytes(save, bytes, &change)) {
        g_pRunnerLog->Output("Error! save area full, not writing '%s'\n", path.c_str());
        return false;
    }
    if (WriteWhole(path, data, size)) return true;
    // The file's blocks come back; folders made on the way stay, and so does their charge.
    LoadSave_BudgetAdjust(save, -(change - (folders - MissingFolders(save, folder)) * kSaveBudgetBlock));
    return false;
}

void* LoadSave_ReadBundleFile(const char* name, int64_t* size, int64_t maxSize) {
    if (size != nullptr) *size = 0;
    std::string path = ResolveBundle(name);
    if (path.empty()) return nullptr;
    return Host_File_ReadWhole(path.c_str(), size, MemoryManager_HostMemory(), nullptr, maxSize);
}

bool LoadSave_BundleFileExists(const char* name) {
    std::string path = ResolveBundle(name);
    return !path.empty() && Host_File_Size(path.c_str()) >= 0;
}

void* LoadSave_ReadSaveFile(const char* name, int64_t* size, int64_t maxSize) {
    if (size != nullptr) *size = 0;
    std::string path = ResolveSave(name);
    if (path.empty()) return nullptr;
    return Host_File_ReadWhole(path.c_str(), size, MemoryManager_HostMemory(), nullptr, maxSize);
}

bool LoadSave_SaveFileExists(const char* name) {
    std::string path = ResolveSave(name);
    return !path.empty() && Host_File_Size(path.c_str()) >= 0;
}

void LoadSave_MakeSaveArea() { MakePrivateFolders(Root(GetSavePrePend())); }

bool LoadSave_CreateFolder(const char* path) {
    if (path == nullptr || path[0] == '\0') return false;
    std::string full;
    const std::string save = AreaOf(path, &full);
    if (save.empty()) return Directory_CreateRecursive(HostPath(path).c_str());
    LoadSave_MakeSaveArea();
    // Each new folder takes a block of the budget.
    const int64_t folders = MissingFolders(save, full);
    int64_t change = 0;
    if (!LoadSave_BudgetReserveBytes(save, folders * kSaveBudgetBlock, &change)) {
        g_pRunnerLog->Output("Error! save area full, not creating folder '%s'\n", full.c_str());
        return false;
    }
    const bool made = Directory_CreateRecursive(full.c_str());
    // What could not be made is given back.
    if (!made) LoadSave_BudgetAdjust(save, -MissingFolders(save, full) * kSaveBudgetBlock);
    return made;
}

bool LoadSave_DeleteFolder(const char* path) {
    if (path == nullptr || path[0] == '\0') return false;
    std::string full;
    const std::string save = AreaOf(path, &full);
    if (save.empty()) return Directory_Delete(HostPath(path).c_str());
    int64_t bytes = LoadSave_BudgetFolderBytes(full);
    if (full == save && bytes > 0) bytes -= kSaveBudgetBlock;  // the area itself is not counted
    const bool deleted = Directory_Delete(full.c_str());
    if (deleted)
        LoadSave_BudgetAdjust(save, -bytes);
    else
        LoadSave_BudgetForget();  // part of it may be gone
    return deleted;
}

bool LoadSave_RenameFile(const char* from, const char* to) {
    if (from == nullptr || to == nullptr || from[0] == '\0' || to[0] == '\0') return false;
    std::string fullFrom, fullTo;
    const std::string fromArea = AreaOf(from, &fullFrom);
    const std::string toArea = AreaOf(to, &fullTo);
    if (fullFrom.empty() || fullTo.empty()) return false;
    // A move within the area changes nothing; a file brought in from outside is paid for first,
    // one taken out gives its blocks back.
    const int64_t bytes = LoadSave_BudgetFileBytes(fullFrom);
    int64_t change = 0;
    if (fromArea.empty() && !toArea.empty() && !LoadSave_BudgetReserveBytes(toArea, bytes, &change)) {
        g_pRunnerLog->Output("Error! save area full, not writing '%s'\n", fullTo.c_str());
        return false;
    }
    if (!Host_File_RenameNoReplace(fullFrom.c_str(), fullTo.c_str())) {
        if (change != 0) LoadSave_BudgetAdjust(toArea, -change);
        return false;
    }
    if (!fromArea.empty() && toArea.empty()) LoadSave_BudgetAdjust(fromArea, -bytes);
    return true;
}

bool LoadSave_WriteSaveFile(const char* name, const void* data, size_t size) {
    std::string path = ResolveSave(name);
    if (path.empty()) return false;
    const std::string save = Root(GetSavePrePend());
    // A name that resolves to the save area itself names the folder, not a file in it: writing
    // it would put a file where the save area belongs and every later save would fail.
    if (path == save) {
        g_pRunnerLog->Output("Error! not allowing save with filename '%s'\n", path.c_str());
        return false;
    }
    return LoadSave_WriteFile(path.c_str(), data, size);
}

bool LoadSave_ReplaceSaveFileWithTemp(const char* temp, const char* name, int64_t size) {
    if (temp == nullptr || temp[0] == '\0') return false;
    const std::string path = ResolveSave(name);
    const std::string save = Root(GetSavePrePend());
    if (path.empty() || path == save || size < 0) {
        if (!path.empty() && path == save)
            g_pRunnerLog->Output("Error! not allowing save with filename '%s'\n", path.c_str());
        Host_File_Delete(temp);
        return false;
    }
    std::string inside;
    const std::string area = AreaOf(path.c_str(), &inside);
    int64_t change = 0;
    if (!area.empty()) {
        // The file is paid for as a write of its size; its folders were made (and paid for) before
        // the temporary file could be made in them.
        const int64_t bytes = LoadSave_BudgetCharge(static_cast<size_t>(size)) - LoadSave_BudgetFileBytes(inside);
        if (!LoadSave_BudgetReserveBytes(area, bytes, &change)) {
            g_pRunnerLog->Output("Error! save area full, not writing '%s'\n", inside.c_str());
            Host_File_Delete(temp);
            return false;
        }
    }
    if (Host_File_ReplaceWithTemp(temp, path.c_str())) return true;
    if (change != 0) LoadSave_BudgetAdjust(area, -change);
    g_pRunnerLog->Output("Error! failed to write file '%s'\n", path.c_str());
    return false;
}

int64_t LoadSave_SaveFileRoom(const char* path) {
    if (path == nullptr || path[0] == '\0') return -1;
    std::string inside;
    const std::string area = AreaOf(path, &inside);
    if (area.empty()) return -1;
    const int64_t left = LoadSave_BudgetLeft(area);
    if (left < 0) return -1;
    // Whole blocks: a file of this size is charged no more than it.
    return (left + LoadSave_BudgetFileBytes(inside)) / kSaveBudgetBlock * kSaveBudgetBlock;
}

bool LoadSave_DeleteSaveFile(const char* name) {
    std::string path = ResolveSave(name);
    if (path.empty()) return false;
    const std::string save = Root(GetSavePrePend());
    const int64_t bytes = Within(path, save, nullptr) ? LoadSave_BudgetFileBytes(path) : 0;
    if (!Host_File_Delete(path.c_str())) return false;
    if (bytes > 0) LoadSave_BudgetAdjust(save, -bytes);
    return true;
}

int32_t LoadSave_RemoveStaleTemporaries() {
    const std::string save = Root(GetSavePrePend());
    if (save.empty()) return 0;
    constexpr int64_t kStaleSeconds = 60;
    const int32_t removed = Host_Directory_RemoveStaleTemporaries(save.c_str(), kStaleSeconds);
    if (removed > 0) {
        g_pRunnerLog->Output("Removed %d unfinished temporary file(s) from the save area\n", removed);
        LoadSave_BudgetForget();
    }
    return removed;
}

void LoadSave_Configure() {}
