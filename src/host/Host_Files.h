// POSIX layer for whole files: reading a regular file into memory, replacing a file's contents
// without ever leaving it half written, and the small queries the file sandbox needs. Paths are
// plain Linux paths ('/' separators); the sandbox above decides which paths are allowed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Largest file the engine reads whole unless a caller asks for less. Sizes are carried in 64
// bits, so a larger (or sparse) file is seen at its real size and refused, never wrapped.
constexpr int64_t kHostFileMaxSize = 0x7FFFFFFE;

// Size in bytes of the regular file at path (symbolic links followed), or -1 when the path is
// missing, is not a regular file or cannot be opened for reading. Never blocks on a FIFO.
int64_t Host_File_Size(const char* path);

// Where a whole-file read puts the bytes: allocate answers a block of at least the bytes asked
// for (or null), release frees a block that allocate gave. The engine passes its tracked memory
// manager (MemoryManager_HostMemory).
struct HostMemory {
    void* (*allocate)(size_t bytes);
    void (*release)(void* block);
};

// Reads the regular file at path whole into a new block of size + 1 bytes from memory, with a
// zero byte past the data (so a text read this way is always NUL-terminated). Stores the size in
// *size. Null when the file cannot be opened, is not a regular file (a FIFO or a device is never
// opened for a blocking read), is larger than maxSize (at most kHostFileMaxSize) or a read fails
// part way; *reason (when given) then says which. The size is tested before anything is
// allocated or read.
void* Host_File_ReadWhole(const char* path, int64_t* size, const HostMemory& memory, std::string* reason = nullptr,
                          int64_t maxSize = kHostFileMaxSize);

// Replaces the file at path with exactly size bytes of data. The bytes go to a new temporary
// file in the same folder, which is flushed to disk and then renamed over path, so a failed
// write (disk full, size limit, I/O error) leaves the old file as it was. A new file gets
// mode 0666 less the umask; a replaced file keeps its mode. A file this process may not write
// (read-only) is not replaced. A symbolic link at path is replaced, not followed.
// True only when every write, the flush, the close and the rename succeeded.
bool Host_File_WriteAtomic(const char* path, const void* data, size_t size);
// The name of the temporary file such a write makes beside its target: this prefix and six
// characters chosen by the system. A process killed mid-write leaves it behind.
constexpr const char kHost_TempFilePrefix[] = ".kvtmp.";
constexpr size_t kHost_TempFileNameLength = sizeof kHost_TempFilePrefix - 1 + 6;

// Writing a file piece by piece as its bytes arrive, so that it replaces its target only whole:
// Host_File_OpenTemp makes a new temporary file (named as above) in the folder of path and
// answers its descriptor, with its name in *temp (-1 when it cannot be made);
// Host_File_WriteTemp appends bytes; Host_File_FinishTemp flushes it to disk and closes it;
// Host_File_ReplaceWithTemp then renames it over path with the rules of Host_File_WriteAtomic
// (a replaced file keeps its mode, a read-only one is not replaced). Every false answer of
// FinishTemp and ReplaceWithTemp has removed the temporary file.
int Host_File_OpenTemp(const char* path, std::string* temp);
bool Host_File_WriteTemp(int fd, const void* data, size_t size);
// Starts writing size bytes from offset of the file to disk without waiting for them, so that the
// flush of FinishTemp has only the rest to wait for (a long file written piece by piece).
void Host_File_StartWriteBack(int fd, int64_t offset, int64_t size);
bool Host_File_FinishTemp(int fd, const char* temp);
bool Host_File_ReplaceWithTemp(const char* temp, const char* path);

// Removes the file (or symbolic link) at path; true when the system reports success.
bool Host_File_Delete(const char* path);

// Renames the file at from to to, never replacing an entry already at to (atomically where the
// file system allows it). True when the rename happened.
bool Host_File_RenameNoReplace(const char* from, const char* to);

// True when path names an existing regular file (symbolic links followed).
bool Host_File_IsRegular(const char* path);

// Size of the regular file at path, not following a final symbolic link; -1 when the path is
// missing or is not a regular file (a symbolic link counts as not one).
int64_t Host_File_SizeNoFollow(const char* path);

// Why lines cannot be appended to the file at path (an empty text when they can), found without
// creating the file: "it is a folder", the folder missing or not writable, the system's reason.
std::string Host_File_AppendProblem(const char* path);

// The canonical absolute path with every symbolic link resolved; empty when it cannot be
// resolved (missing, dangling link, loop).
std::string Host_Path_RealPath(const char* path);

// True when path exists without following a final symbolic link (lstat).
bool Host_Path_Exists(const char* path);
// True when path itself is a symbolic link.
bool Host_Path_IsSymlink(const char* path);

// Looks in folder for an entry whose name equals name ignoring the case of ASCII letters.
// Answers the entry's real name (the smallest by byte order when several match), or empty.
std::string Host_Path_FindNoCase(const char* folder, const char* name);

// The process's current directory; empty when it cannot be read.
std::string Host_Path_GetCurrent();

// The running executable's absolute path; empty when it cannot be read.
std::string Host_Path_GetExecutable();

// The value of an environment variable, or null when it is not set.
const char* Host_GetEnv(const char* name);
