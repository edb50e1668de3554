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
