#include "host/Host_Files.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Opens path for reading without blocking on FIFOs and devices, and only when it is a regular
// file. Answers the descriptor (or -1) and fills st.
// errno is 0 when the path exists but is not a regular file.
int OpenRegular(const char* path, struct stat* st) {
    if (path == nullptr || path[0] == '\0') {
        errno = ENOENT;
        return -1;
    }
    int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return -1;
    if (::fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
        ::close(fd);
        errno = 0;
        return -1;
    }
    return fd;
}

// Equality ignoring the case of ASCII letters only, whatever the process locale.
bool EqualNoCaseAscii(const char* a, const char* b) {
    for (;; ++a, ++b) {
        unsigned char ca = static_cast<unsigned char>(*a), cb = static_cast<unsigned char>(*b);
        if (ca >= 'A' && ca <= 'Z') ca = static_cast<unsigned char>(ca + 32);
        if (cb >= 'A' && cb <= 'Z') cb = static_cast<unsigned char>(cb + 32);
        if (ca != cb) return false;
        if (ca == 0) return true;
    }
}

bool WriteAll(int fd, const unsigned char* p, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The process's file-creation mask, read without changing it (umask() would race with other
// threads creating files). When it cannot be read, the strictest usual mask is assumed.
mode_t CurrentUmask() {
    int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 077;
    char text[4096];
    ssize_t n = ::read(fd, text, sizeof(text) - 1);
    ::close(fd);
    if (n <= 0) return 077;
    text[n] = '\0';
    const char* line = std::strstr(text, "\nUmask:");
    if (line == nullptr) return 077;
    char* end = nullptr;
    unsigned long mask = std::strtoul(line + 7, &end, 8);
    if (end == line + 7 || mask > 0777) return 077;
    return static_cast<mode_t>(mask);
}

// Whether the file at path may be replaced (it is missing, or this process may write it), and
// the mode its replacement takes in *mode.
bool MayReplace(const char* path, mode_t* mode) {
    mode_t m = 0666 & ~CurrentUmask();
    struct stat old;
    if (::stat(path, &old) == 0 && S_ISREG(old.st_mode)) {
        if (::faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) != 0) return false;
        m = old.st_mode & 07777;
    }
    if (mode != nullptr) *mode = m;
    return true;
}

}  // namespace

int64_t Host_File_Size(const char* path) {
    struct stat st;
    int fd = OpenRegular(path, &st);
    if (fd < 0) return -1;
    ::close(fd);
    return static_cast<int64_t>(st.st_size);
}

void* Host_File_ReadWhole(const char* path, int64_t* size, const HostMemory& memory, std::string* reason,
                          int64_t maxSize) {
    if (size != nullptr) *size = 0;
    auto fail = [reason](const char* why) -> void* {
        if (reason != nullptr) *reason = why;
        return nullptr;
    };
    struct stat st;
    int fd = OpenRegular(path, &st);
    if (fd < 0) return fail(errno != 0 ? std::strerror(errno) : "not a regular file");
    if (maxSize > kHostFileMaxSize || maxSize < 0) maxSize = kHostFileMaxSize;
    if (st.st_size < 0 || static_cast<int64_t>(st.st_size) > maxSize) {
        ::close(fd);
        return fail("file too large");
    }
    size_t want = static_cast<size_t>(st.st_size);
    auto* block = static_cast<unsigned char*>(memory.allocate(want + 1));
    if (block == nullptr) {
        ::close(fd);
        return fail("out of memory");
    }
    size_t got = 0;
    bool ok = true;
    while (got < want) {
        ssize_t n = ::read(fd, block + got, want - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        if (n == 0) break;  // the file shrank while being read
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    if (!ok || got != want) {
        memory.release(block);
        return fail("read error");
    }
    block[want] = 0;
    if (size != nullptr) *size = static_cast<int64_t>(want);
    return block;
}

bool Host_File_WriteAtomic(const char* path, const void* data, size_t size) {
    if (path == nullptr || path[0] == '\0') return false;
    if (size > 0 && data == nullptr) return false;
    if (size > static_cast<size_t>(kHostFileMaxSize)) return false;
    // A file this process may not write is refused before anything is written.
    if (!MayReplace(path, nullptr)) return false;
    std::string temp;
    const int fd = Host_File_OpenTemp(path, &temp);
    if (fd < 0) return false;
    if (!WriteAll(fd, static_cast<const unsigned char*>(data), size)) {
        ::close(fd);
        ::unlink(temp.c_str());
        return false;
    }
    return Host_File_FinishTemp(fd, temp.c_str()) && Host_File_ReplaceWithTemp(temp.c_str(), path);
}

int Host_File_OpenTemp(const char* path, std::string* temp) {
    if (path == nullptr || path[0] == '\0' || temp == nullptr) return -1;
    const std::string target(path);
    const size_t slash = target.rfind('/');
    if (slash != std::string::npos && slash + 1 == target.size()) return -1;  // names a folder
    const std::string folder = slash == std::string::npos ? std::string("./") : target.substr(0, slash + 1);
    *temp = folder + kHost_TempFilePrefix + "XXXXXX";
    const int fd = ::mkostemp(temp->data(), O_CLOEXEC);
    if (fd < 0) temp->clear();
    return fd;
}

bool Host_File_WriteTemp(int fd, const void* data, size_t size) {
    return fd >= 0 && (size == 0 || WriteAll(fd, static_cast<const unsigned char*>(data), size));
}

void Host_File_StartWriteBack(int fd, int64_t offset, int64_t size) {
    if (fd < 0 || offset < 0 || size <= 0) return;
    // Only a hint: the flush at the end still waits for every byte.
    ::sync_file_range(fd, offset, size, SYNC_FILE_RANGE_WRITE);
}

bool Host_File_FinishTemp(int fd, const char* temp) {
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0;
    if (::close(fd) != 0) ok = false;
    if (!ok && temp != nullptr) ::unlink(temp);
    return ok;
}

bool Host_File_ReplaceWithTemp(const char* temp, const char* path) {
    if (temp == nullptr || temp[0] == '\0') return false;
    mode_t mode = 0;
    // A replaced file keeps its permissions; a new one gets what the umask allows, as a file
    // opened for writing would. A file this process may not write (made read-only) is left
    // alone, as opening it for writing would fail, even though its folder allows replacing it.
    bool ok = path != nullptr && path[0] != '\0' && MayReplace(path, &mode);
    if (ok && ::chmod(temp, mode) != 0) ok = false;
    if (ok && ::rename(temp, path) != 0) ok = false;
    if (!ok) ::unlink(temp);
    return ok;
}

bool Host_File_Delete(const char* path) {
    if (path == nullptr || path[0] == '\0') return false;
    return ::unlink(path) == 0;
}

bool Host_File_RenameNoReplace(const char* from, const char* to) {
    if (from == nullptr || from[0] == '\0' || to == nullptr || to[0] == '\0') return false;
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the no-replace flag: a hard link fails on an existing target just
    // the same; the old name is removed once the new one stands.
    if (::link(from, to) != 0) return false;
    ::unlink(from);
    return true;
}

bool Host_File_IsRegular(const char* path) {
    if (path == nullptr || path[0] == '\0') return false;
    struct stat st;
    return ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

int64_t Host_File_SizeNoFollow(const char* path) {
    if (path == nullptr || path[0] == '\0') return -1;
    struct stat st;
    if (::lstat(path, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return static_cast<int64_t>(st.st_size);
}

std::string Host_File_AppendProblem(const char* path) {
    const std::string name = path != nullptr ? path : "";
    struct stat st;
    if (::stat(name.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return "it is a folder";
        if (::access(name.c_str(), W_OK) != 0) return std::strerror(errno);
        return std::string();
    }
    if (errno != ENOENT) return std::strerror(errno);
    const size_t slash = name.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return "its folder " + folder + " does not exist";
    if (::access(folder.c_str(), W_OK | X_OK) != 0) return "its folder " + folder + ": " + std::strerror(errno);
    return std::string();
}

std::string Host_Path_RealPath(const char* path) {
    if (path == nullptr || path[0] == '\0') return std::string();
    char* real = ::realpath(path, nullptr);
    if (real == nullptr) return std::string();
    std::string result(real);
    std::free(real);
    return result;
}

bool Host_Path_Exists(const char* path) {
    if (path == nullptr || path[0] == '\0') return false;
    struct stat st;
    return ::lstat(path, &st) == 0;
}

bool Host_Path_IsSymlink(const char* path) {
    if (path == nullptr || path[0] == '\0') return false;
    struct stat st;
    return ::lstat(path, &st) == 0 && S_ISLNK(st.st_mode);
}

std::string Host_Path_FindNoCase(const char* folder, const char* name) {
    std::string best;
    if (folder == nullptr || name == nullptr || name[0] == '\0') return best;
    DIR* dir = ::opendir(folder[0] != '\0' ? folder : ".");
    if (dir == nullptr) return best;
    while (struct dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        if (!EqualNoCaseAscii(e->d_name, name)) continue;
        if (best.empty() || std::strcmp(e->d_name, best.c_str()) < 0) best = e->d_name;
    }
    ::closedir(dir);
    return best;
}

std::string Host_Path_GetCurrent() {
    char* cwd = ::getcwd(nullptr, 0);
    if (cwd == nullptr) return std::string();
    std::string result(cwd);
    std::free(cwd);
    return result;
}

std::string Host_Path_GetExecutable() { return Host_Path_RealPath("/proc/self/exe"); }

const char* Host_GetEnv(const char* name) {
    if (name == nullptr || name[0] == '\0') return nullptr;
    return std::getenv(name);
}
