#include "host/Host_FileFind.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// '*' and '?' over bytes, ASCII letters folded. Greedy with one backtrack point: linear in
// practice and never worse than pattern length times name length.
bool Match(const char* p, const char* n) {
    const char* starP = nullptr;
    const char* starN = nullptr;
    while (*n != '\0') {
        if (*p == '*') {
            starP = ++p;
            starN = n;
        } else if (*p == '?' || (*p != '\0' && FoldAscii(*p) == FoldAscii(*n))) {
            ++p;
            ++n;
        } else if (starP != nullptr) {
            p = starP;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (*p == '*') ++p;
    return *p == '\0';
}

// Folder and name pattern of a mask: the text before and after its last '/'. A mask without a
// folder searches the current directory.
bool SplitMask(const char* mask, std::string& folder, std::string& pattern) {
    if (mask == nullptr || mask[0] == '\0') return false;
    std::string m(mask);
    for (char& c : m)
        if (c == '\\') c = '/';
    size_t slash = m.rfind('/');
    if (slash == std::string::npos) {
        folder = ".";
        pattern = m;
    } else {
        folder = slash == 0 ? "/" : m.substr(0, slash);
        pattern = m.substr(slash + 1);
    }
    return !pattern.empty();
}

int32_t AttributesOf(const std::string& folder, const char* name) {
    std::string path = folder == "/" ? "/" + std::string(name) : folder + "/" + name;
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 && ::lstat(path.c_str(), &st) != 0) return 0;
    int32_t bits = 0;
    if (S_ISDIR(st.st_mode)) bits |= kFileAttrDirectory;
    else if (S_ISREG(st.st_mode)) bits |= kFileAttrArchive;
    if (name[0] == '.') bits |= kFileAttrHidden;
    // Not writable: no write permission is left on it (which binds even a process that may
    // write anything, as root may), or this process may not write it.
    if ((st.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0) bits |= kFileAttrReadOnly;
    return bits & kFileAttrMask;
}

struct Entry {
    std::string name;
    std::string folded;
};

// The entries of the mask's folder that match its pattern, in name order (case folded, then
// bytes), so a search gives the same order on every file system.
std::vector<Entry> Matches(const char* mask, std::string& folder) {
    std::vector<Entry> found;
    std::string pattern;
    if (!SplitMask(mask, folder, pattern)) return found;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return found;
    while (struct dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        if (!File_MatchWildcard(pattern.c_str(), e->d_name)) continue;
        Entry entry{e->d_name, e->d_name};
        for (char& c : entry.folded) c = FoldAscii(c);
        found.push_back(std::move(entry));
    }
    ::closedir(dir);
    std::sort(found.begin(), found.end(), [](const Entry& a, const Entry& b) {
        int c = a.folded.compare(b.folded);
        return c != 0 ? c < 0 : a.name < b.name;
    });
    return found;
}

void FindOne(FileFindAdd add, void* user, const char* mask, int32_t asked) {
    std::string folder;
    for (const Entry& e : Matches(mask, folder)) {
        int32_t bits = AttributesOf(folder, e.name.c_str());
        bool take;
        if (bits & kFileAttrDirectory) take = (asked & kFileAttrDirectory) != 0;
        else take = (asked & ~kFileAttrDirectory) == 0 || (bits & asked & kFileAttrMask) != 0;
        if (take) add(user, e.name.c_str());
    }
}

}  // namespace

bool File_MatchWildcard(const char* pattern, const char* name) {
    if (pattern == nullptr || name == nullptr) return false;
    if (std::strcmp(pattern, "*.*") == 0) return true;
    if (Match(pattern, name)) return true;
    // "name.*" also matches a name without any dot, and "name." only matches names without one.
    size_t n = std::strlen(pattern);
    if (std::strchr(name, '.') == nullptr && n >= 1 && pattern[n - 1] == '.' && (n < 2 || pattern[n - 2] != '.'))
        return Match(std::string(pattern, n - 1).c_str(), name);
    if (std::strchr(name, '.') == nullptr && n >= 2 && pattern[n - 2] == '.' && pattern[n - 1] == '*')
        return Match(std::string(pattern, n - 2).c_str(), name);
    return false;
}

void File_FindFirst(FileFindAdd add, void* user, const char* firstMask, const char* secondMask, double attributes) {
    if (add == nullptr) return;
    int32_t asked = (std::isfinite(attributes) && std::fabs(attributes) < 2147483648.0) ? static_cast<int32_t>(attributes) : 0;
    FindOne(add, user, firstMask, asked);
    FindOne(add, user, secondMask, asked);
}

int32_t File_GetAttributes(const char* path) {
    std::string folder, pattern;
    if (SplitMask(path, folder, pattern) && std::strpbrk(pattern.c_str(), "*?") == nullptr) {
        // A plain name: the entry of exactly that name when there is one.
        struct stat st;
        std::string exact = folder == "/" ? "/" + pattern : folder + "/" + pattern;
        if (::lstat(exact.c_str(), &st) == 0) return AttributesOf(folder, pattern.c_str());
    }
    std::vector<Entry> found = Matches(path, folder);
    if (found.empty()) return 0;
    return AttributesOf(folder, found.front().name.c_str());
}
