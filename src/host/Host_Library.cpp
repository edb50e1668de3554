/*
 * Wraps the system's dynamic loader in two styles. One pair of calls opens a library for good,
 * finds its symbols and reports failures as text; the other opens libraries that can be closed
 * again and reports failures as numeric codes. A separate search walks LD_LIBRARY_PATH by hand and
 * yields a path without loading anything.
 */
#include "host/Host_Library.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

namespace {

void SetReason(std::string* error, const char* fallback) {
    if (error == nullptr) return;
    // dlerror returns null when no error is pending, and a std::string cannot be assigned from
    // null, hence the fallback.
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
    // Clears an error left by an earlier call, so that the reason read after a failed look-up
    // belongs to this symbol.
    dlerror();
    void* address = dlsym(library, symbol);
    if (address == nullptr) SetReason(error, "the symbol is missing");
    return address;
}

namespace {
void* LookUpWithDlsym(void* library, const char* symbol) {
    if (library == nullptr || symbol == nullptr) return nullptr;
    return dlsym(library, symbol);
}
}  // namespace

HostLibraryLookup g_HostLibraryLookup = LookUpWithDlsym;

void* Host_LibraryOpenPath(const char* fullPath, int* code) {
    int dummy = 0;
    int* out = code != nullptr ? code : &dummy;
    *out = 0;
    struct stat info {};
    // stat follows symbolic links, so a link to a regular file passes while a folder does not.
    // Checking first is what separates a missing file from one that dlopen refuses below.
    if (fullPath == nullptr || fullPath[0] != '/' || stat(fullPath, &info) != 0 || !S_ISREG(info.st_mode)) {
        *out = kHostLibraryMissing;
        return nullptr;
    }
    void* library = dlopen(fullPath, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) *out = kHostLibraryNotLoadable;
    return library;
}

void* Host_LibraryOpenSearched(const char* name, int* code) {
    int dummy = 0;
    int* out = code != nullptr ? code : &dummy;
    *out = 0;
    // dlopen takes a name with a slash as a path and skips its search, so such names are turned
    // away.
    if (name == nullptr || name[0] == '\0' || std::strchr(name, '/') != nullptr) {
        *out = kHostLibraryMissing;
        return nullptr;
    }
    void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) *out = kHostLibraryMissing;
    return library;
}

std::string Host_LibraryFindInEnvironment(const char* name) {
    const char* list = std::getenv("LD_LIBRARY_PATH");
    if (list == nullptr || name == nullptr || name[0] == '\0') return {};
    const std::string folders = list;
    // The <= lets a trailing separator count as an empty entry: for "/a:" the second round starts
    // at 3, the length, and looks in the current folder; then at becomes 4 and the loop ends.
    for (size_t at = 0; at <= folders.size();) {
        size_t end = folders.find_first_of(":;", at);
        if (end == std::string::npos) end = folders.size();
        std::string folder = folders.substr(at, end - at);
        at = end + 1;
        if (folder.empty()) folder = ".";
        std::string path = folder + "/" + name;
        struct stat info {};
        if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return path;
    }
    return {};
}

void Host_LibraryClose(void* library) {
    if (library != nullptr) dlclose(library);
}
