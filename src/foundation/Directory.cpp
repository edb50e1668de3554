#include "foundation/Directory.h"

#include "foundation/MemoryManager.h"
#include "host/Host_Files.h"
#include "host/Host_Folders.h"
#include "foundation/UTF8.h"

#include <climits>
#include <cstring>
#include <string>

namespace {

// A backslash separates folders on every path a game hands us.
std::string HostPath(const char* path) {
    std::string p(path);
    for (char& c : p)
        if (c == '\\') c = '/';
    return p;
}

bool CreateRecursive(const std::string& path, int depth) {
    if (path.empty()) return false;
    if (path == "/" || Host_Directory_Exists(path.c_str())) return true;
    if (Host_Path_Exists(path.c_str()) && !Host_Path_IsSymlink(path.c_str())) return false;  // a file
    if (depth > PATH_MAX / 2) return false;
    size_t slash = path.rfind('/');
    // A relative name without a separator has no parent to make it in: it is never created in
    // whatever folder the process happens to be working in.
    if (slash == std::string::npos) return false;
    if (slash > 0 && !CreateRecursive(path.substr(0, slash), depth + 1)) return false;
    // Separator first: a folder of the root.
    return Host_Directory_Create(path.c_str());
}

}  // namespace

bool File_Exists(const char* path) {
    if (path == nullptr || path[0] == '\0') return false;
    return Host_File_IsRegular(HostPath(path).c_str());
}

bool Directory_Exists(const char* path) {
    if (path == nullptr || path[0] == '\0') return false;
    return Host_Directory_Exists(HostPath(path).c_str());
}

char* Directory_GetCurrent() { return String_Duplicate(Host_Path_GetCurrent().c_str()); }

bool Directory_CreateRecursive(const char* path) {
    if (path == nullptr || path[0] == '\0' || std::strlen(path) >= PATH_MAX) return false;
    std::string p = HostPath(path);
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return CreateRecursive(p, 0);
}

bool Directory_Delete(const char* path) {
    if (path == nullptr || path[0] == '\0' || std::strlen(path) >= PATH_MAX) return false;
    std::string p = HostPath(path);
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return Host_Directory_DeleteTree(p.c_str());
}

bool Directory_IsDotEntry(const char* name) {
    if (name == nullptr) return false;
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}
