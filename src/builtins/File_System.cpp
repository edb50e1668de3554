// The file-system built-ins (existence, delete, rename, copy, folders, the file search and
// attributes) and the file-name text functions. Writing, deleting and renaming happen only in
// the save area; reading may also use the game's own files.
#include "builtins/File_Builtins.h"
#include "builtins/Function_File.h"

#include "foundation/Console.h"
#include "foundation/Directory.h"
#include "foundation/Filename.h"
#include "foundation/LoadSave.h"
#include "foundation/MemoryManager.h"
#include "host/Host_FileFind.h"
#include "foundation/Runner_Paths.h"
#include "vm/Argument_Convert.h"
#include "vm/Code_Error.h"

#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

// Answers the file and file-name questions of scripts by turning a name into a path first. A name
// can stand for a place in the save area or for one among the game's own files, and lookups of
// existing files try the save area first. The file search is the part that keeps state between
// calls: the first call gathers the whole list into one shared object, the later calls step
// through it, and closing empties it. Text returned by the file-name helpers is owned here and
// must be freed once it has been handed on.
void SetReal(RValue* result, double d) { RValue_SetReal(result, d); }

// Takes over a tracked text and makes it the result.
void SetOwnedText(RValue* result, char* text) {
    // The text is freed on the next line, so the result must be set first. A null text gives the
    // empty string.
    RValue_SetString(result, text != nullptr ? text : "");
    MEM_FREE(text);
}

// The pointer can be null, so callers test it or pass it to a helper that does.
const char* Text(const RValue* args, int32_t i) { return Argument_GetString(args, i); }

// The save-area path of name, refusing the save area itself (a folder, never a file).
std::string SaveFilePath(const char* name) {
    // A null name becomes the empty path, which callers treat as a refusal.
    std::string path = name != nullptr ? LoadSave_ResolveSavePath(name) : std::string();
    // The root goes through the same resolver as the name, so that both are in the same form when
    // they are compared.
    std::string root = LoadSave_ResolveSavePath(GetSavePrePend());
    if (!path.empty() && path == root) return std::string();
    return path;
}

// ---- The file search ------------------------------------------------------------------------

struct FindList {
    // Index of the name returned last. It stops at names.size(), which means the end was reached.
    int32_t cursor = 0;
    // Keeps the order in which the names arrived, which the set below does not.
    std::vector<std::string> names;
    // The names already listed, so that a name reported twice keeps just its first place.
    std::unordered_set<std::string> seen;
    // True once a search has found at least one name; while it is false the next-file call answers
    // with the empty text.
    bool open = false;
};
// The one search shared by the built-ins. Starting another discards the previous list and
// position.
FindList s_find;

// Appends a copy of name unless it is "." or ".." or already listed (exact bytes).
void FileFind_AddName(void* user, const char* name) {
    // The pointer is the one F_FileFindFirst hands to File_FindFirst, the address of s_find.
    auto* list = static_cast<FindList*>(user);
    if (Directory_IsDotEntry(name)) return;
    // insert reports false in second when the name is already in the set.
    if (!list->seen.insert(name).second) return;
    list->names.emplace_back(name);
}

}  // namespace

// A file in the save area hides a game file of the same name. A null name and a name found in
// neither place both give the empty path.
std::string FileSys_ResolveExisting(const char* name) {
    if (name == nullptr) return std::string();
    if (LoadSave_SaveFileExists(name)) return LoadSave_ResolveSavePath(name);
    if (LoadSave_BundleFileExists(name)) return LoadSave_ResolveBundlePath(name);
    return std::string();
}

// An existing file is opened where it lies, which may be among the game's own files; a name not
// found yet is placed in the save area. The result is empty for a null name or for the save area
// itself.
std::string FileSys_ResolveForOpen(const char* name) {
    std::string path = FileSys_ResolveExisting(name);
    return !path.empty() ? path : SaveFilePath(name);
}

void FileFind_Reset() { s_find = FindList(); }

// Makes the folder that a file name needs, in the save area. For "logs/a/run.txt" the text is cut
// to "logs/a" and that folder is created.
void CreateDirectoryForPath(const char* path) {
    if (path == nullptr) return;
    // At most 2047 bytes of the name are looked at.
    std::string copy(path, ::strnlen(path, 2047));
    size_t cut = copy.rfind('\\');
    if (cut == std::string::npos) cut = copy.rfind('/');
    // Without a separator, or with one only at the very start, there is no folder to make:
    // "save.txt" and "/save.txt" both end here.
    if (cut == std::string::npos || cut == 0) return;
    copy.resize(cut);
    std::string folder = LoadSave_ResolveSavePath(copy.c_str());
    if (!folder.empty()) LoadSave_CreateFolder(folder.c_str());
}

// ---- Files and folders ----------------------------------------------------------------------

FILE_BUILTIN(F_FileExists) {
    const char* name = Text(args, 0);
    bool exists = name != nullptr && (LoadSave_SaveFileExists(name) || LoadSave_BundleFileExists(name));
    SetReal(result, exists ? 1.0 : 0.0);
}

FILE_BUILTIN(F_FileDelete) {
    const char* name = Text(args, 0);
    // The existence test comes first, so a file found only among the game's own files gives 0 and
    // is not touched.
    bool deleted = name != nullptr && LoadSave_SaveFileExists(name) && LoadSave_DeleteSaveFile(name);
    SetReal(result, deleted ? 1.0 : 0.0);
}

FILE_BUILTIN(F_FileRename) {
    const char* from = Text(args, 0);
    const char* to = Text(args, 1);
    if (from == nullptr || to == nullptr || !LoadSave_SaveFileExists(from)) return;
    std::string oldPath = LoadSave_ResolveSavePath(from);
    // The new name passes the save-area check too; a refused name leaves newPath empty and the
    // result becomes 0.
    std::string newPath = SaveFilePath(to);
    // An existing file is never replaced: the rename fails instead.
    bool renamed = !newPath.empty() && LoadSave_RenameFile(oldPath.c_str(), newPath.c_str());
    SetReal(result, renamed ? 1.0 : 0.0);
}

FILE_BUILTIN(F_FileCopy) {
    // Set first so that each failing path below leaves -1. Success is 0 here, unlike the 1 of the
    // other file calls.
    SetReal(result, -1.0);
    const char* source = Text(args, 0);
    const char* destination = Text(args, 1);
    std::string from = FileSys_ResolveExisting(source);
    int64_t size = 0;
    // The buffer belongs to this function from here on. A null covers both a source that was not
    // found and a read that failed.
    void* bytes = from.empty() ? nullptr : LoadSave_ReadFile(from.c_str(), &size);
    if (bytes == nullptr) {
        g_pRunnerLog->Output("Unable to open source file %s\n", source != nullptr ? source : "");
        return;
    }
    std::string to = SaveFilePath(destination);
    // This branch must not return early, because the buffer is still to be freed at the end.
    if (to.empty()) {
        g_pRunnerLog->Output("Unable to open destination file %s\n", destination != nullptr ? destination : "");
    } else if (LoadSave_WriteFile(to.c_str(), bytes, static_cast<size_t>(size))) {
        // The checked writer puts the copy in place only once every byte is on disk.
        SetReal(result, 0.0);
    }
    MemoryManager::Free(bytes);
}

FILE_BUILTIN(F_DirectoryExists) {
    const char* name = Text(args, 0);
    // A folder in either place counts, while creating and destroying folders work on the save area
    // alone.
    bool exists = name != nullptr && (Directory_Exists(LoadSave_ResolveSavePath(name).c_str()) ||
                                      Directory_Exists(LoadSave_ResolveBundlePath(name).c_str()));
    SetReal(result, exists ? 1.0 : 0.0);
}

FILE_BUILTIN(F_DirectoryCreate) {
    const char* name = Text(args, 0);
    std::string path = name != nullptr ? LoadSave_ResolveSavePath(name) : std::string();
    SetReal(result, !path.empty() && LoadSave_CreateFolder(path.c_str()) ? 1.0 : 0.0);
}

FILE_BUILTIN(F_DirectoryDestroy) {
    const char* name = Text(args, 0);
    std::string path = name != nullptr ? LoadSave_ResolveSavePath(name) : std::string();
    // Nothing is deleted for a null name or for one that resolves to the empty path.
    if (!path.empty()) LoadSave_DeleteFolder(path.c_str());
}

// ---- The file search ------------------------------------------------------------------------

FILE_BUILTIN(F_FileFindFirst) {
    // The result and the old search are cleared before the mask is checked, so a call with a null
    // mask also ends the earlier search.
    RValue_SetString(result, "");
    FileFind_Reset();
    const char* mask = Text(args, 0);
    double attributes = Argument_GetReal(args, 1);
    if (mask == nullptr) return;
    std::string saveMask = LoadSave_ResolveSavePath(mask);
    std::string bundleMask = LoadSave_ResolveBundlePath(mask);
    // The whole list is built during this call, through the callback. Files made or removed later
    // do not change what F_FileFindNext returns.
    File_FindFirst(FileFind_AddName, &s_find, saveMask.c_str(), bundleMask.c_str(), attributes);
    if (s_find.names.empty()) return;
    s_find.open = true;
    RValue_SetString(result, s_find.names[0].c_str());
}

FILE_BUILTIN(F_FileFindNext) {
    RValue_SetString(result, "");
    if (!s_find.open) return;
    int32_t count = static_cast<int32_t>(s_find.names.size());
    // The cursor moves before the read because the first name was already returned. With two
    // names, the first call here gives names[1], the second moves the cursor to 2 and gives the
    // empty text, and further calls stay there.
    if (s_find.cursor < count) ++s_find.cursor;
    if (s_find.cursor < count) RValue_SetString(result, s_find.names[s_find.cursor].c_str());
}

FILE_BUILTIN(F_FileFindClose) { FileFind_Reset(); }

FILE_BUILTIN(F_FileAttributes) {
    std::string path = FileSys_ResolveExisting(Text(args, 0));
    // A file found in neither place gives 0, and File_GetAttributes is not called with an empty
    // path.
    SetReal(result, path.empty() ? 0.0 : File_GetAttributes(path.c_str()));
}

// ---- File names -----------------------------------------------------------------------------

FILE_BUILTIN(F_FilenameName) {
    RValue_SetString(result, "");
    if (const char* path = Text(args, 0)) SetOwnedText(result, Filename_GetName(path));
}

namespace {

// The folder part of path; when it has none, the folder of the file it names (save area first,
// then the game's own files). Empty when there is neither.
char* FolderOf(const char* path) {
    // The text is allocated by the helper, and whoever calls FolderOf must free what it returns.
    char* dir = Filename_GetDir(path);
    if (dir[0] != '\0') return dir;
    std::string full = FileSys_ResolveExisting(path);
    // The empty text is returned rather than null, so the caller has a text to copy and free in
    // this case as well.
    if (full.empty()) return dir;
    // The first text is released here because the one returned below takes its place.
    MEM_FREE(dir);
    return Filename_GetDir(full.c_str());
}

}  // namespace

namespace {

// The folder text of filename_path and filename_dir; false after the fatal error for a missing
// path.
bool FolderArg(const RValue* args, const char* function, std::string& folder) {
    const char* path = Text(args, 0);
    if (path == nullptr) {
        // The caller has already set its result to the empty text, which stands if the error call
        // returns.
        Code_Error((std::string("null string passed to ") + function).c_str(), true);
        return false;
    }
    char* dir = FolderOf(path);
    // Copied into the string before the helper's text is freed.
    folder = dir;
    MEM_FREE(dir);
    return true;
}

}  // namespace

FILE_BUILTIN(F_FilenamePath) {
    RValue_SetString(result, "");
    std::string folder;
    if (!FolderArg(args, "filename_path", folder)) return;
    // The folder "maps" becomes "maps\", ready for a file name to be added. An empty folder stays
    // empty, so it does not turn into a root.
    if (!folder.empty()) folder += '\\';
    RValue_SetString(result, folder.c_str());
}

FILE_BUILTIN(F_FilenameDir) {
    RValue_SetString(result, "");
    std::string folder;
    if (!FolderArg(args, "filename_dir", folder)) return;
    // One trailing separator of either kind is removed, so "maps\" becomes "maps".
    if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
    RValue_SetString(result, folder.c_str());
}

FILE_BUILTIN(F_FilenameDrive) {
    RValue_SetString(result, "");
    if (const char* path = Text(args, 0)) SetOwnedText(result, Filename_GetDrive(path));
}

FILE_BUILTIN(F_FilenameExt) {
    RValue_SetString(result, "");
    if (const char* path = Text(args, 0)) SetOwnedText(result, Filename_GetExt(path));
}

FILE_BUILTIN(F_FilenameChangeExt) {
    RValue_SetString(result, "");
    const char* path = Text(args, 0);
    const char* ext = Text(args, 1);
    if (path == nullptr) return;
    // A missing extension counts as an empty one, which strips the old extension.
    if (ext == nullptr) ext = "";
    std::string text;
    // The text from the last dot on is replaced and ext is added just as given: "save.old.dat"
    // with ".bak" gives "save.old.bak".
    if (const char* dot = std::strrchr(path, '.')) {
        text.assign(path, static_cast<size_t>(dot - path));
        text += ext;
    } else {
        text = path;
        // A path without a dot gets one if the extension lacks it: "save" with "bak" or with
        // ".bak" gives "save.bak", and with an empty extension it stays "save".
        if (ext[0] != '\0' && ext[0] != '.') text += '.';
        text += ext;
    }
    RValue_SetString(result, text.c_str());
}
