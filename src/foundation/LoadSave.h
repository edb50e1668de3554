// The file sandbox. A game never reaches the file system by the names its scripts give: every
// name is made a full path and resolved on one of two sides.
//  - The bundle side (reading): the game's own folder, beside the game file.
//  - The save side (writing, and reading first): the game's folder in the user's data area.
// A name under the game folder or the current directory maps to the same relative path on
// either side; a name already inside the save area stays there; anything else is refused unless
// the user picked it in a file dialog (the whitelists). A backslash separates folders, "." and
// ".." are removed before any check, prefix checks compare whole path components, and a
// symbolic link inside the game or save folder never leads out of it. On the bundle side a name
// that is not found as given is looked up ignoring the case of ASCII letters.
//
// On top of the resolvers sit the whole-file operations: read a file into memory, write a block
// as a file (never leaving a half-written file), test existence, get the size, delete.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The two whitelists: files and folders the user or the platform allowed outside the sandbox.
enum LoadSave_WhitelistKind : int32_t { LOADSAVE_WHITELIST_READ = 0, LOADSAVE_WHITELIST_WRITE = 1 };

// The read-side path of name into out (outSize bytes with the NUL). True with the path, or
// false with the empty text when the name is refused, longer than PATH_MAX, or does not fit.
bool LoadSave_ResolveBundlePath(char* out, size_t outSize, const char* name);
std::string LoadSave_ResolveBundlePath(const char* name);

// The write-side path of name, as above. A refused name logs
// "Error! not allowing save with filename '%s'\n".
bool LoadSave_ResolveSavePath(char* out, size_t outSize, const char* name);
std::string LoadSave_ResolveSavePath(const char* name);

// Whitelists. An exact entry matches only the full path equal to it byte for byte (never its
// case-twin); a prefix entry matches every path inside its folder (whole components).
bool LoadSave_IsWhitelisted(int32_t list, const char* fullPath);
bool LoadSave_IsWhitelistedPrefix(int32_t list, const char* fullPath);
void LoadSave_AddToWhitelist(int32_t list, const char* path, bool prefix);
void LoadSave_ClearWhitelists();

// True when the file at path, wherever its links lead, lies in a folder a game can write: the
// folder of every game's save area, this game's save area (a game switch may have put it
// elsewhere), the per-run temporary folder, or a file or folder the user allowed writing to. A
// path that does not exist is judged by where it would be made. Native code is never taken from
// such a place: a game could have written it.
bool LoadSave_IsGameWritable(const char* path);

// Whole files by full path, unresolved. ReadFile answers a new tracked block (the caller frees
// it) holding the file and a NUL after it, with the size in *size; an empty file gives a
// zeroed 1-byte block and size 0; null when the file cannot be read whole or is larger than
// maxSize bytes (tested before anything is read). Sizes are 64-bit: a file of 4 GiB and a few
// bytes is refused as too large, never read as a few bytes.
constexpr int64_t kLoadSave_ReadMaxSize = 0x7FFFFFFE;
void* LoadSave_ReadFile(const char* name, int64_t* size, int64_t maxSize = kLoadSave_ReadMaxSize);
bool LoadSave_FileExists(const char* name);
// The file's size, or -1 when it is missing or no regular file.
int64_t LoadSave_FileSize(const char* name);

// Replaces the file at fullPath (unresolved) with exactly size bytes, creating its missing
// folders. The bytes go to a temporary file in the same folder that is renamed over the old
// one, so a failed write never destroys the file that was there. True only when everything
// was written, flushed and closed; a failure is logged on the runner log. This is the one
// writer of whole files: inside the save area the file and the folders made for it are
// charged to the save budget first, and a write past it fails as on a full disk (logged
// "Error! save area full, not writing '%s'\n").
bool LoadSave_WriteFile(const char* fullPath, const void* data, size_t size);

// The same after resolving name on one side.
void* LoadSave_ReadBundleFile(const char* name, int64_t* size, int64_t maxSize = kLoadSave_ReadMaxSize);
bool LoadSave_BundleFileExists(const char* name);
void* LoadSave_ReadSaveFile(const char* name, int64_t* size, int64_t maxSize = kLoadSave_ReadMaxSize);
bool LoadSave_SaveFileExists(const char* name);

// Makes the save area, and every folder missing on the way to it, each one only this user may
// enter; folders that exist are left as they are. Whatever writes into the area first makes it
// through this.
void LoadSave_MakeSaveArea();
// Creates a folder (a resolved path) with the folders missing above it; inside the save area
// the area itself is made first, as LoadSave_MakeSaveArea makes it, and each new folder takes a
// block of the save budget: past it nothing is made (logged
// "Error! save area full, not creating folder '%s'\n").
bool LoadSave_CreateFolder(const char* path);
// Deletes a folder (a resolved path) with everything in it; what it held inside the save area
// is given back to the budget.
bool LoadSave_DeleteFolder(const char* path);
// Renames the file at from to to (resolved paths), never replacing an entry at to. A file moved
// into the save area from outside it is charged to the budget first (refused as a write is);
// one moved out gives its blocks back.
bool LoadSave_RenameFile(const char* from, const char* to);
// Resolves name on the save side and writes it whole with LoadSave_WriteFile. A write into the
// save area first creates the area's missing folders (mode 0700).
bool LoadSave_WriteSaveFile(const char* name, const void* data, size_t size);
// The same for a file already written whole: the finished temporary file temp (made beside the
// target by Host_File_OpenTemp, size bytes) is renamed over the resolved name, charged to the
// budget as a write of size bytes. On false (refused, over the budget, failed; logged as a write
// is) the temporary file has been removed.
bool LoadSave_ReplaceSaveFileWithTemp(const char* temp, const char* name, int64_t size);
// The largest file the budget lets a save replace the file at the resolved path with now (what
// is left, with what that file counts already): -1 when nothing bounds it (no budget, or a path
// outside the save area). A file written piece by piece stops at it instead of growing past what
// its replacement would be refused for.
int64_t LoadSave_SaveFileRoom(const char* path);
// Resolves name on the save side and deletes the file; true when the system reports success.
bool LoadSave_DeleteSaveFile(const char* name);

// Opening the save area at start: removes the temporary files of saves that a killed process
// never finished (anywhere in the area, when untouched for a minute, so that another runner's
// save still going on is left alone), which would otherwise take space and budget for ever.
// Returns how many were removed (the runner log counts them).
int32_t LoadSave_RemoveStaleTemporaries();

// Hook the runner calls after reading its options file; nothing to configure.
void LoadSave_Configure();

// The save budget: the bytes the files of the save area may take together (each file counted
// in whole 4 KiB blocks). 0 means no budget. -savebudget and options.ini SaveBudget set it.
constexpr int64_t kLoadSave_DefaultSaveBudget = int64_t(1) << 30;
void LoadSave_SetSaveBudget(int64_t bytes);
int64_t LoadSave_SaveBudget();
