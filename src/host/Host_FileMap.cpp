#include "host/Host_FileMap.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

bool Host_MapFile(const char* path, size_t maxSize, HostMappedFile* out, std::string* reason) {
    *out = HostMappedFile();
    // Never waits on a FIFO or a terminal: such a path is refused below, not opened for ever.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        *reason = std::strerror(errno);
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *reason = "not a regular file";
        ::close(fd);
        return false;
    }
    if (static_cast<uint64_t>(st.st_size) > maxSize) {
        *reason = "file too large";
        ::close(fd);
        return false;
    }
    const size_t size = static_cast<size_t>(st.st_size);
    // Zeroed pages for the file and at least one byte more; the file goes over their start.
    // The rest of the file's last page reads as zero too, so the byte after the data is always 0.
    const auto page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    const size_t mapped = (size + 1 + page - 1) / page * page;
    void* block = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) {
        *reason = std::strerror(errno);
        ::close(fd);
        return false;
    }
    if (size > 0 && ::mmap(block, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED, fd, 0) == MAP_FAILED) {
        *reason = std::strerror(errno);
        ::munmap(block, mapped);
        ::close(fd);
        return false;
    }
    ::close(fd);
    out->data = static_cast<uint8_t*>(block);
    out->size = size;
    out->mapped = mapped;
    return true;
}

void Host_UnmapFile(HostMappedFile* file) {
    if (file->data != nullptr) ::munmap(file->data, file->mapped);
    *file = HostMappedFile();
}
