// Shared libraries loaded on first use. A library that only some games need (the zip reader)
// is not linked into the program: every start would pay for binding its symbols and those of
// the libraries it pulls in. Instead its user opens it here the first time it is needed.
#pragma once

#include <string>

// Opens the shared library with this file name (a soname, searched the system's usual way) and
// keeps it loaded for the rest of the process; null with the loader's reason in `error`.
void* Host_LibraryOpen(const char* name, std::string* error);

// The address of a symbol of an opened library; null with the reason in `error`.
void* Host_LibrarySymbol(void* library, const char* symbol, std::string* error);

// Native libraries a game brings along. They are opened by full path only (never searched for),
// with every symbol bound at once and kept to themselves, and they can be closed again.
// The codes a failed open answers: the file is not there, or it is no library this process loads.
constexpr int kHostLibraryMissing = 126;
constexpr int kHostLibraryNotLoadable = 193;
// Opens the library at fullPath (an absolute path); null with the code in *code.
void* Host_LibraryOpenPath(const char* fullPath, int* code);
// Opens the library of a bare file name (no '/') the way the system looks libraries up, with
// the same binding as Host_LibraryOpenPath; null with kHostLibraryMissing when none is found.
void* Host_LibraryOpenSearched(const char* name, int* code);
// The file of that name in the first folder of LD_LIBRARY_PATH holding one (an empty entry is
// the current folder), where the system's look-up would take it from before its own folders;
// the empty text when none holds it.
std::string Host_LibraryFindInEnvironment(const char* name);
// Closes a library opened by Host_LibraryOpenPath or Host_LibraryOpenSearched.
void Host_LibraryClose(void* library);

// How the symbols of game libraries are looked up: dlsym unless a test puts its own in place
// (and puts it back after), for names no linker can export, such as ones with an '@'.
using HostLibraryLookup = void* (*)(void* library, const char* symbol);
extern HostLibraryLookup g_HostLibraryLookup;
