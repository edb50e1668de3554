/*
 * Serves file access out of one memory block per handle. FileHandle_Open fills the block from the
 * save or bundle side, the read, write and seek functions share its position and size, and
 * FileHandle_Close saves the block of a writable handle and frees everything. Writes go through
 * MakeRoom, the one place that enlarges the block; a refusal there sets the failed flag, which
 * nothing clears and which makes the close skip the save. The position may lie past the end, so
 * the readers test it against the size before touching data. Only FileHandle_Close tests for a
 * null handle.
 */
#include "data/FileHandle.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "foundation/LoadSave.h"
#include "foundation/MemoryManager.h"
#include "foundation/UTF8.h"

namespace {

bool HasLetter(const char* mode, char c) { return mode != nullptr && std::strchr(mode, c) != nullptr; }

bool IsCSpace(uint8_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// Makes room for bytes up to end, doubling the block; false (the handle marked failed) when
// the file would pass what a handle holds or the block cannot be had within the memory budget.
bool MakeRoom(FileHandle* h, int64_t end) {
    if (end <= h->capacity) return true;
    if (end > FileHandle_MaxSize) {
        h->failed = 1;
        return false;
    }
    // Computed in 64 bits, so doubling cannot overflow before the clamp: capacity 5000 and end
    // 12000 give 10000, then 20000. The clamp still leaves room for end, which was checked against
    // the same limit above.
    int64_t grown = h->capacity > 4096 ? h->capacity : 4096;
    while (grown < end) grown *= 2;
    if (grown > FileHandle_MaxSize) grown = FileHandle_MaxSize;
    void* block = MEM_REALLOC_BUDGETED(h->data, grown);
    if (block == nullptr && grown > end) {
        // The doubled block may not fit the memory budget where the exact size still does.
        grown = end;
        block = MEM_REALLOC_BUDGETED(h->data, grown);
    }
    // Data and capacity change only after success. The retry and the later close both use the old
    // pointer, so a refused reallocation must leave the old block valid.
    if (block == nullptr) {
        h->failed = 1;
        return false;
    }
    h->data = static_cast<uint8_t*>(block);
    h->capacity = static_cast<int32_t>(grown);
    return true;
}

}  // namespace

FileHandle* FileHandle_Open(const char* name, const char* mode) {
    if (name == nullptr) return nullptr;
    bool text = HasLetter(mode, 't');
    // 'w' alone does not load the old contents, so the handle starts empty; 'r+' and 'a' load them
    // first.
    bool readable = HasLetter(mode, 'r') || HasLetter(mode, 'a');
    bool writable = HasLetter(mode, 'w') || HasLetter(mode, 'a') || HasLetter(mode, '+');
    bool append = HasLetter(mode, 'a');

    uint8_t* bytes = nullptr;
    int64_t size = 0;
    bool found = false;
    if (readable) {
        // The save side first: a file the game has written must shadow the one it shipped
        // with, or the game would never see its own saves.
        void* block = LoadSave_ReadSaveFile(name, &size, FileHandle_MaxSize);
        if (block == nullptr) block = LoadSave_ReadBundleFile(name, &size, FileHandle_MaxSize);
        found = block != nullptr;
        bytes = static_cast<uint8_t*>(block);
        if (!found) size = 0;
    }
    // A missing file is an error only for a mode that cannot write: 'r' gives null, while 'r+' and
    // 'a' start an empty file.
    if (!found && !writable) return nullptr;

    auto* handle = static_cast<FileHandle*>(MEM_ALLOCZ(sizeof(FileHandle)));
    // The handle takes over the block the file was read into.
    handle->data = bytes;
    handle->size = static_cast<int32_t>(size);
    handle->capacity = static_cast<int32_t>(size);
    // Only the position skips the mark. Its three bytes stay in the block and are saved again on
    // close.
    if (text && size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) handle->position = 3;
    if (writable) {
        // Must follow the mark test, whose position it replaces. It is set once, so a later seek
        // can move writes away from the end.
        if (append) handle->position = handle->size;
        handle->fileName = String_Duplicate(name);
        handle->writable = 1;
    }
    handle->textMode = text ? 1 : 0;
    return handle;
}

FileHandle* FileHandle_OpenMemory(const void* data, int32_t size) {
    if (size < 0 || (size > 0 && data == nullptr)) return nullptr;
    // The extra byte gives even an empty handle a block; size and capacity do not count it.
    auto* bytes = static_cast<uint8_t*>(MEM_ALLOCZ(static_cast<size_t>(size) + 1));
    if (size > 0) std::memcpy(bytes, data, static_cast<size_t>(size));
    auto* handle = static_cast<FileHandle*>(MEM_ALLOCZ(sizeof(FileHandle)));
    handle->data = bytes;
    handle->size = size;
    handle->capacity = size;
    return handle;
}

bool FileHandle_Close(FileHandle* handle) {
    if (handle == nullptr) return false;
    bool ok = true;
    // Saves even when nothing was written through the handle, so opening with 'w' and closing at
    // once leaves an empty file.
    if (handle->writable && handle->fileName != nullptr) {
        if (handle->failed)
            ok = false;
        else if (handle->size > 0)
            ok = LoadSave_WriteSaveFile(handle->fileName, handle->data, static_cast<size_t>(handle->size));
        else
            ok = LoadSave_WriteSaveFile(handle->fileName, "", 0);
    }
    MemoryManager::Free(handle->fileName);
    MemoryManager::Free(handle->data);
    MemoryManager::Free(handle);
    return ok;
}

int32_t FileHandle_Tell(const FileHandle* handle) { return handle->position; }

int32_t FileHandle_Seek(FileHandle* handle, int32_t offset, int32_t origin) {
    switch (origin) {
        case 0:
            handle->position = offset > 0 ? offset : 0;
            break;
        case 1: {
            // Summed in 64 bits, then clamped: position 10 with offset -25 gives 0, and a huge
            // offset stops at INT32_MAX instead of wrapping negative.
            int64_t p = static_cast<int64_t>(handle->position) + offset;
            handle->position = static_cast<int32_t>(p < 0 ? 0 : p > INT32_MAX ? INT32_MAX : p);
            break;
        }
        case 2: {
            // A positive offset counts back from the end, never before the start.
            int32_t back = offset > 0 ? offset : 0;
            // With 100 bytes, offset 10 gives position 90, 250 gives 0, and a negative offset
            // gives 100.
            if (back > handle->size) back = handle->size;
            handle->position = handle->size - back;
            break;
        }
        default:
            break;
    }
    return handle->position;
}

// True as soon as the last byte has been consumed, without a failed read first, and at once for an
// empty file.
bool FileHandle_Eof(const FileHandle* handle) { return handle->position >= handle->size; }

bool FileHandle_Eoln(const FileHandle* handle) {
    if (handle->position < 0 || handle->position >= handle->size) return true;
    uint8_t c = handle->data[handle->position];
    return c == '\r' || c == '\n';
}

// A stored byte of 255 looks the same as the end, so a caller that must tell them apart asks
// FileHandle_Eof first.
int32_t FileHandle_ReadByte(FileHandle* handle) {
    int32_t pos = handle->position;
    if (pos < INT32_MAX) handle->position = pos + 1;
    if (pos < 0 || pos >= handle->size) return 255;
    return handle->data[pos];
}

int32_t FileHandle_ReadReal(FileHandle* handle, double* number) {
    *number = 0.0;
    int64_t pos = handle->position;
    const int64_t end = handle->size;
    if (pos < 0) return 0;
    const uint8_t* d = handle->data;
    while (pos < end && IsCSpace(d[pos])) ++pos;
    // Stored before parsing, so the white space stays consumed even when no number follows.
    handle->position = static_cast<int32_t>(pos < INT32_MAX ? pos : INT32_MAX);

    // The longest prefix that forms a decimal number: sign, digits, point, digits, exponent.
    int64_t i = pos;
    bool negative = false;
    if (i < end && (d[i] == '+' || d[i] == '-')) negative = d[i++] == '-';
    int64_t mantissaStart = i;
    int64_t digits = 0;
    while (i < end && IsDigit(d[i])) ++i, ++digits;
    if (i < end && d[i] == '.') {
        ++i;
        while (i < end && IsDigit(d[i])) ++i, ++digits;
    }
    // Digits on either side of the point count together: "5." and ".5" are numbers, "-" and "."
    // are not.
    if (digits == 0) return 0;
    bool negativeExponent = false;
    if (i < end && (d[i] == 'e' || d[i] == 'E')) {
        int64_t j = i + 1;
        bool neg = false;
        if (j < end && (d[j] == '+' || d[j] == '-')) neg = d[j++] == '-';
        // The exponent is taken only if it has a digit. For "2e+" the value is 2, one character is
        // used and the position stays on the 'e'.
        if (j < end && IsDigit(d[j])) {
            while (j < end && IsDigit(d[j])) ++j;
            i = j;
            negativeExponent = neg;
        }
    }
    // from_chars reads the C locale's form whatever the process locale; it takes no '+'.
    std::string textForm(reinterpret_cast<const char*>(d + mantissaStart), static_cast<size_t>(i - mantissaStart));
    double value = 0.0;
    auto r = std::from_chars(textForm.data(), textForm.data() + textForm.size(), value, std::chars_format::general);
    // from_chars leaves value unchanged when the result does not fit, so the exponent's sign picks
    // the outcome: 1e-999 gives 0, 1e999 gives HUGE_VAL.
    if (r.ec == std::errc::result_out_of_range) value = negativeExponent ? 0.0 : HUGE_VAL;
    *number = negative ? -value : value;
    // Leading white space is not counted: "  -1.5e3" returns 6 though the position moves by 8.
    int64_t used = i - pos;
    handle->position = static_cast<int32_t>(i);
    return static_cast<int32_t>(used);
}

int32_t FileHandle_Read(void* dest, int32_t elementSize, int32_t count, FileHandle* handle) {
    int64_t n = static_cast<int64_t>(elementSize) * count;
    int64_t pos = handle->position;
    if (dest == nullptr || n <= 0 || n > INT32_MAX || pos < 0 || pos >= handle->size) return 0;
    // The result counts bytes, not elements, and may end inside one: three 4-byte elements with 10
    // bytes left return 10.
    if (n > handle->size - pos) n = handle->size - pos;
    std::memcpy(dest, handle->data + pos, static_cast<size_t>(n));
    handle->position = static_cast<int32_t>(pos + n);
    return static_cast<int32_t>(n);
}

int32_t FileHandle_Write(const void* data, int32_t elementSize, int32_t count, FileHandle* handle) {
    int64_t n = static_cast<int64_t>(elementSize) * count;
    if (data == nullptr || n <= 0) return 0;
    int64_t pos = handle->position > 0 ? handle->position : 0;
    // Room is made before anything changes, so a refused write leaves position, size and contents
    // as they were.
    if (!MakeRoom(handle, pos + n)) return 0;
    // A write past the end leaves zeros in the gap, as the file would on disk.
    if (pos > handle->size) std::memset(handle->data + handle->size, 0, static_cast<size_t>(pos - handle->size));
    std::memcpy(handle->data + pos, data, static_cast<size_t>(n));
    handle->position = static_cast<int32_t>(pos + n);
    // Overwriting inside the file keeps its size. Two bytes written at position 10 of a 4-byte
    // file make it 12 bytes long.
    if (pos + n > handle->size) handle->size = static_cast<int32_t>(pos + n);
    return static_cast<int32_t>(n);
}

int32_t FileHandle_WriteText(FileHandle* handle, const char* text) {
    if (text == nullptr || text[0] == '\0') return 0;
    std::string converted;
    size_t len = std::strlen(text);
    converted.reserve(len + len / 8 + 2);
    for (size_t i = 0; i < len; ++i) {
        // "a\nb\r\n" grows from 5 to 6 bytes, because the second line feed already has its
        // carriage return.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) converted.push_back('\r');
        converted.push_back(text[i]);
    }
    // Tested on the converted length, before the cast to int32_t below could cut it short.
    if (converted.size() > static_cast<size_t>(FileHandle_MaxSize)) {
        handle->failed = 1;
        return 0;
    }
    return FileHandle_Write(converted.data(), 1, static_cast<int32_t>(converted.size()), handle);
}
