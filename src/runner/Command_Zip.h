// Unpacking zip archives into the save area (zip_unzip). Entry names and sizes come from the
// archive, which is outside input: a name that could leave the target folder (absolute, "..",
// a backslash, a NUL) and an entry larger than kZipMaxEntrySize are refused; entries are read in
// chunks, never trusting the size an archive claims for an allocation.
#pragma once

#include <cstddef>
#include <cstdint>

// The largest entry unpacked (256 MiB).
constexpr uint64_t kZipMaxEntrySize = 256ull << 20;

// Writes one unpacked file (path is "folder/entry name"); true on success.
typedef bool (*ZipEntryWriter)(void* user, const char* path, const void* data, size_t size);

// True when an entry name may be written below the target folder: not empty, not absolute (no
// leading '/' and no drive letter), no backslash and no ".." part.
bool Zip_EntryNameIsSafe(const char* name, size_t length);

// Walks every entry of the archive held in bytes and hands each file (empty ones included;
// folder entries are skipped) to write. Answers the number of entries when every file was
// written, 0 when one failed (the others are still written), and -1 when the bytes are not an
// archive.
int64_t Zip_ExtractFromMemory(const void* bytes, size_t size, const char* folder, ZipEntryWriter write, void* user);

// Unpacks the archive at archivePath (a full path) into folder (a full path in the save area),
// each file through the save area's whole-file writer. "Unable to open %s for decompression"
// when the archive cannot be read; the result is then 0. Otherwise as Zip_ExtractFromMemory.
int64_t Command_ZipUnzip(const char* archivePath, const char* folder);
