// File and folder helpers over the host layer. Paths are UTF-8; a backslash separates folders
// like a slash. Results that are texts are new tracked blocks the caller frees with MEM_FREE.
// Failure is reported by the result only; nothing is logged.
#pragma once

// True when the path exists and is neither a folder nor a device (a regular file).
bool File_Exists(const char* path);

// True when the path exists and is a folder.
bool Directory_Exists(const char* path);

// The process's current directory; empty when it cannot be read.
char* Directory_GetCurrent();

// Creates the folder and every missing parent. A trailing separator is ignored. Null, empty or
// longer than PATH_MAX: false. True when the folder exists afterwards; false when some part of
// the path exists as something other than a folder or cannot be created.
bool Directory_CreateRecursive(const char* path);

// Deletes the folder and everything in it, read-only entries included. Symbolic links inside
// are removed, never followed; a path that is itself a symbolic link is refused. True when the
// folder is gone.
bool Directory_Delete(const char* path);

// True for exactly "." and "..".
bool Directory_IsDotEntry(const char* name);
