#include "host/Host_Library.h"

#include <dlfcn.h>

namespace {

void SetReason(std::string* error, const char* fallback) {
    if (error == nullptr) return;
    const char* reason = dlerror();
    *error = reason != nullptr ? reason : fallback;
}

}  // namespace

void* Host_LibraryOpen(const char* name, std::string* error) {
    if (name == nullptr || *name == '\0') {
        if (error != nullptr) *error = "no library name";
        return nullptr;
    }
    // Never closed: the symbols handed out stay valid, and the leak checker can still read the
    // library's symbols at exit.
    void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (library == nullptr) SetReason(error, "the library cannot be loaded");
    return library;
}

void* Host_LibrarySymbol(void* library, const char* symbol, std::string* error) {
    if (library == nullptr || symbol == nullptr) {
        if (error != nullptr) *error = "no library or symbol";
        return nullptr;
    }
    dlerror();
    void* address = dlsym(library, symbol);
    if (address == nullptr) SetReason(error, "the symbol is missing");
    return address;
}
