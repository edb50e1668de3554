// POSIX layer for folders: existence, creation, recursive deletion that never follows symbolic
// links, and private temporary folders.
#pragma once

#include <cstdint>
#include <string>

// True when path exists and is a folder (symbolic links followed).
bool Host_Directory_Exists(const char* path);

// Creates one folder (mode 0755 before the umask). True when it was made, or when a folder of
// that name already exists (another thread or process may have just made it).
bool Host_Directory_Create(const char* path);

// The same with mode 0700: a folder only this user may enter (the XDG rule for data folders).
bool Host_Directory_CreatePrivate(const char* path);

// The bytes the regular files and folders under path take: each file its size rounded up to a
// whole number of blocks of blockSize bytes, and at least one block (an empty file still takes
// an entry on the disk), each folder one block (path itself not counted). Symbolic links are not
// followed and count nothing. A missing path gives 0. The walk stops 256 folders deep: a folder
// there counts its own block, not what it holds.
int64_t Host_Directory_UsedBytes(const char* path, int64_t blockSize);
// Removes from the folder tree at path the temporary files of whole-file writes that never
// finished (Host_File_WriteAtomic's names: regular files of kHost_TempFilePrefix and six more
// characters) when they were last changed at least minAgeSeconds ago: a younger one may be
// another process's write still going on. Symbolic links are not followed; the walk stops 256
// folders deep. Returns how many files were removed.
int32_t Host_Directory_RemoveStaleTemporaries(const char* path, int64_t minAgeSeconds);

// Deletes the folder at path and everything in it. Symbolic links inside are removed as links,
// never followed; a path that is itself a symbolic link is refused. Read-only folders on the way
// are made writable so their entries can be removed. False on the first entry that cannot be
// removed (what was removed before it stays removed).
bool Host_Directory_DeleteTree(const char* path);

// Makes a new folder named prefix followed by six random characters inside base, readable only
// by this user (mode 0700). Answers its path, or empty on failure.
std::string Host_Directory_MakeTemp(const char* base, const char* prefix);
