// File handles over memory. The script file functions, game saves and the secure map reader do
// not keep operating-system files open: a handle reads the whole file into a block when it is
// opened, serves every read, write and seek from that block, and writes it back as a whole file
// when a writable handle is closed. Names go through the file sandbox.
//
// A handle's block grows by doubling, so a file written a byte at a time costs linear time, and
// it has no cap of its own below what 32-bit positions reach: the save budget and the memory
// budget are what stop a big file. A write that cannot be made marks the handle failed; closing
// a failed handle writes nothing (the old file stays) and answers false, so a file is never
// saved with a piece missing.
#pragma once

#include <cstdint>

// The largest file a handle holds: its positions are 32-bit.
constexpr int32_t FileHandle_MaxSize = 0x7FFFF000;

struct FileHandle {
    uint8_t* data;      // tracked block of capacity bytes, charged to the memory budget; may be null
    int32_t size;       // bytes of the file
    int32_t capacity;   // bytes of the block
    int32_t position;   // where the next read or write happens; may lie past the end
    uint8_t textMode;   // the mode contained 't'
    char* fileName;     // tracked copy of the name as opened; writable handles only
    uint8_t writable;   // contents are written back on close
    uint8_t failed;     // a write could not be made: nothing is written back
};

// Mode letters: 'r' read, 'w' write (replace), 'a' append (read and write after the end), '+'
// read and write back, 't' text (a UTF-8 byte-order mark at the start is skipped). A file is read
// from the save side first, so what the game wrote shadows the copy shipped with it. Null when
// nothing could be read and the mode does not write.
FileHandle* FileHandle_Open(const char* name, const char* mode);
// A read-only handle over a copy of size bytes (no byte-order mark is skipped, nothing is ever
// written back). Null for a negative size.
FileHandle* FileHandle_OpenMemory(const void* data, int32_t size);
// Writes a writable handle's contents back as a whole file, then frees the handle. True when
// nothing needed writing or the file was written; false when the write failed or an earlier
// write to the handle had failed (the old file, if any, is left as it was).
bool FileHandle_Close(FileHandle* handle);
int32_t FileHandle_Tell(const FileHandle* handle);
// origin 0 start, 1 relative, 2 end; any other origin changes nothing. Returns the position.
int32_t FileHandle_Seek(FileHandle* handle, int32_t offset, int32_t origin);
bool FileHandle_Eof(const FileHandle* handle);
bool FileHandle_Eoln(const FileHandle* handle);
// The byte at the position (0..255); at or past the end 255. The position advances either way.
int32_t FileHandle_ReadByte(FileHandle* handle);
// Skips white space, reads the longest decimal number at the position (sign, digits, point,
// exponent) into *number and returns how many characters it used (0 and 0.0 when none).
int32_t FileHandle_ReadReal(FileHandle* handle, double* number);
int32_t FileHandle_Read(void* dest, int32_t elementSize, int32_t count, FileHandle* handle);
// Writes at the position, growing the file as needed (a gap before the position reads as zeros).
// Returns the bytes written; 0 when they could not all be made room for, which marks the handle
// failed.
int32_t FileHandle_Write(const void* data, int32_t elementSize, int32_t count, FileHandle* handle);
// Writes text with every line feed not preceded by a carriage return written as CR LF; returns
// the bytes written after conversion (0 for an empty text, or a failed write).
int32_t FileHandle_WriteText(FileHandle* handle, const char* text);
