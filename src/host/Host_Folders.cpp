#include "host/Host_Folders.h"

#include "host/Host_Files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <ctime>
#include <unistd.h>

namespace {

bool IsDotEntry(const char* name) {
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

// Empties the folder open as dirFd (the descriptor is consumed). Entries are removed through
// the descriptor, so nothing can redirect the walk through a symbolic link swapped in by name.
bool EmptyFolder(int dirFd, int depth) {
    if (depth > 256) {
        ::close(dirFd);
        return false;
    }
    DIR* dir = ::fdopendir(dirFd);
    if (dir == nullptr) {
        ::close(dirFd);
        return false;
    }
    // The folder must be writable for its entries to be removed.
    struct stat self;
    if (::fstat(dirFd, &self) == 0 && (self.st_mode & S_IWUSR) == 0)
        ::fchmod(dirFd, (self.st_mode & 07777) | S_IRWXU);

    bool ok = true;
    for (;;) {
        errno = 0;
        struct dirent* e = ::readdir(dir);
        if (e == nullptr) {
            if (errno != 0) ok = false;
            break;
        }
        if (IsDotEntry(e->d_name)) continue;
        struct stat st;
        if (::fstatat(dirFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = false;
            break;
        }
        if (S_ISDIR(st.st_mode)) {
            int child = ::openat(dirFd, e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0 || !EmptyFolder(child, depth + 1) || ::unlinkat(dirFd, e->d_name, AT_REMOVEDIR) != 0) {
                ok = false;
                break;
            }
        } else if (::unlinkat(dirFd, e->d_name, 0) != 0) {
            ok = false;
            break;
        }
    }
    ::closedir(dir);
    return ok;
}

int64_t BlockBytes(int64_t size, int64_t blockSize) {
    if (size <= blockSize) return blockSize;
    return (size + blockSize - 1) / blockSize * blockSize;
}

// Calls visit(dirFd, name, stat) for every entry of the folder open as dirFd and of the folders
// below it, 256 deep at most; symbolic links are reported, never followed. The descriptor is
// consumed. An entry visit removes is not walked into.
template <typename Visit>
void WalkFolder(int dirFd, int depth, Visit& visit) {
    if (depth > 256) {
        ::close(dirFd);
        return;
    }
    DIR* dir = ::fdopendir(dirFd);
    if (dir == nullptr) {
        ::close(dirFd);
        return;
    }
    while (struct dirent* e = ::readdir(dir)) {
        if (IsDotEntry(e->d_name)) continue;
        struct stat st;
        if (::fstatat(dirFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        visit(dirFd, e->d_name, st);
        if (S_ISDIR(st.st_mode)) {
            int child = ::openat(dirFd, e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0) WalkFolder(child, depth + 1, visit);
        }
    }
    ::closedir(dir);
}

// Sums the files and folders inside the folder open as dirFd (the descriptor is consumed).
int64_t SumFolder(int dirFd, int64_t blockSize) {
    int64_t total = 0;
    auto add = [&](int, const char*, const struct stat& st) {
        if (S_ISREG(st.st_mode)) total += BlockBytes(st.st_size, blockSize);
        else if (S_ISDIR(st.st_mode)) total += blockSize;
    };
    WalkFolder(dirFd, 0, add);
    return total;
}

// Removes the stale temporaries under the folder open as dirFd (the descriptor is consumed).
int32_t RemoveStale(int dirFd, time_t changedBefore) {
    int32_t removed = 0;
    const size_t prefixLength = sizeof kHost_TempFilePrefix - 1;
    auto remove = [&](int at, const char* name, const struct stat& st) {
        if (S_ISREG(st.st_mode) && std::strlen(name) == kHost_TempFileNameLength &&
            std::strncmp(name, kHost_TempFilePrefix, prefixLength) == 0 && st.st_mtime <= changedBefore &&
            ::unlinkat(at, name, 0) == 0)
            ++removed;
    };
    WalkFolder(dirFd, 0, remove);
    return removed;
}

}  // namespace

int32_t Host_Directory_RemoveStaleTemporaries(const char* path, int64_t minAgeSeconds) {
    if (path == nullptr || path[0] == '\0') return 0;
    int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return 0;
    return RemoveStale(fd, ::time(nullptr) - static_cast<time_t>(minAgeSeconds));
}

int64_t Host_Directory_UsedBytes(const char* path, int64_t blockSize) {
    if (path == nullptr || path[0] == '\0' || blockSize <= 0) return 0;
    int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return 0;
    return SumFolder(fd, blockSize);
}

bool Host_Directory_Exists(const char* path) {
    if (path == nullptr || path[0] == '\0') return false;
    struct stat st;
    return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

static bool MakeFolder(const char* path, mode_t mode) {
    if (path == nullptr || path[0] == '\0') return false;
    if (::mkdir(path, mode) == 0) return true;
    return errno == EEXIST && Host_Directory_Exists(path);
}

bool Host_Directory_Create(const char* path) { return MakeFolder(path, 0755); }

bool Host_Directory_CreatePrivate(const char* path) { return MakeFolder(path, 0700); }

bool Host_Directory_DeleteTree(const char* path) {
    if (path == nullptr || path[0] == '\0') return false;
    int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    if (!EmptyFolder(fd, 0)) return false;
    return ::rmdir(path) == 0;
}

std::string Host_Directory_MakeTemp(const char* base, const char* prefix) {
    if (base == nullptr || base[0] == '\0' || prefix == nullptr) return std::string();
    std::string pattern(base);
    while (pattern.size() > 1 && pattern.back() == '/') pattern.pop_back();
    if (pattern != "/") pattern += '/';
    pattern += prefix;
    pattern += "XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) return std::string();
    return pattern;
}
