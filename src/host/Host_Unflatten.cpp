/*
 * Turns flattened file names back into folder trees in two passes: the folder is first listed into
 * a vector of candidates, then each name is split at "@" and moved. Work below the root goes
 * through directory descriptors, one level at a time, rather than through joined path strings.
 */
#include "host/Host_Unflatten.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {
// Splits a flattened name into its parts; false when any part is unusable.
bool SplitName(const std::string& name, std::vector<std::string>& parts) {
    parts.clear();
    size_t start = 0;
    for (;;) {
        // For "a@" the second round starts at the name's end, where substr gives an empty part, so
        // the name is refused.
        const size_t at = name.find('@', start);
        std::string part = name.substr(start, at == std::string::npos ? std::string::npos : at - start);
        if (part.empty() || part == "." || part == ".." || part.find('\\') != std::string::npos) return false;
        parts.push_back(std::move(part));
        if (at == std::string::npos) return true;
        start = at + 1;
    }
}

// Moves one file; the folders on the way are made or opened without following links.
bool MoveOne(int rootFd, const std::string& name, const std::vector<std::string>& parts) {
    // A duplicate, so the loop can close each level as it descends while the caller's rootFd stays
    // open.
    int dirFd = ::dup(rootFd);
    if (dirFd < 0) return false;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        // An existing entry is accepted here; if it is a file or a link, the openat below fails.
        if (::mkdirat(dirFd, parts[i].c_str(), 0777) != 0 && errno != EEXIST) {
            ::close(dirFd);
            return false;
        }
        const int next = ::openat(dirFd, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(dirFd);
        if (next < 0) return false;
        dirFd = next;
    }
    // The kernel checks for an existing target and renames in one step. On failure, folders
    // already made remain.
    const bool moved = ::renameat2(rootFd, name.c_str(), dirFd, parts.back().c_str(), RENAME_NOREPLACE) == 0;
    ::close(dirFd);
    return moved;
}
}  // namespace

int Host_Folder_Unflatten(const char* folder, const char* keep, void (*refused)(const char* name)) {
    const int rootFd = ::open(folder != nullptr ? folder : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0) return 0;
    // Collect the names first: moving files while reading the folder could skip or repeat some.
    std::vector<std::string> names;
    // closedir also closes the descriptor given to fdopendir, so it gets a duplicate; rootFd is
    // still needed for fstatat and the moves.
    if (DIR* dir = ::fdopendir(::dup(rootFd))) {
        while (struct dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.empty() || name[0] == '.' || name.find('@') == std::string::npos) continue;
            if (keep != nullptr && name == keep) continue;
            struct stat st;
            if (::fstatat(rootFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            if (!S_ISREG(st.st_mode) || (st.st_mode & S_IWUSR) == 0) continue;
            names.push_back(name);
        }
        ::closedir(dir);
    }
    int moved = 0;
    std::vector<std::string> parts;
    for (const std::string& name : names) {
        if (!SplitName(name, parts)) {
            if (refused != nullptr) refused(name.c_str());
            continue;
        }
        // A failed move is just not counted; refused hears only of unusable names.
        if (MoveOne(rootFd, name, parts)) ++moved;
    }
    ::close(rootFd);
    return moved;
}
