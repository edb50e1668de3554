// POSIX layer for mapping a whole regular file into memory: the pages come from the file as
// they are first touched, so a large file starts to be used at once instead of after a copy.
// The mapping is private: writes to it stay in this process and never reach the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct HostMappedFile {
    uint8_t* data = nullptr;  // the file's bytes, followed by at least one zero byte
    size_t size = 0;          // the file's size
    size_t mapped = 0;        // bytes mapped from data on
};

// Maps the regular file at path (size at most maxSize bytes) into *out. False with a reason (the
// system's message, "not a regular file" or "file too large") when it cannot.
bool Host_MapFile(const char* path, size_t maxSize, HostMappedFile* out, std::string* reason);

// Unmaps a file that Host_MapFile mapped and clears *file; nothing happens to a cleared one.
void Host_UnmapFile(HostMappedFile* file);
