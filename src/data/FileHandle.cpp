#include "data/FileHandle.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "data/Buffer.h"
#include "foundation/LoadSave.h"
#include "foundation/MemoryManager.h"
#include "foundation/UTF8.h"

namespace {

bool HasLetter(const char* mode, char c) { return mode != nullptr && std::strchr(mode, c) != nullptr; }

bool IsCSpace(uint8_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

}  // namespace

FileHandle* FileHandle_Open(const char* name, const char* mode) {
    if (name == nullptr) return nullptr;
    bool text = HasLetter(mode, 't');
    bool readable = HasLetter(mode, 'r') || HasLetter(mode, 'a');
    bool writable = HasLetter(mode, 'w') || HasLetter(mode, 'a') || HasLetter(mode, '+');
    bool append = HasLetter(mode, 'a');

    IBuffer* contents = nullptr;
    if (readable) {
        // The save side first: a file the game has written must shadow the one it shipped
        // with, or the game would never see its own saves.
        int64_t size = 0;
        void* bytes = LoadSave_ReadSaveFile(name, &size);
        if (bytes == nullptr) bytes = LoadSave_ReadBundleFile(name, &size);
        if (bytes != nullptr) {
            // The buffer takes over the block the file was read into.
            contents = new Buffer_Standard(bytes, static_cast<int32_t>(size), buffer_grow, 1, true);
            const uint8_t* p = static_cast<const uint8_t*>(bytes);
            if (text && size >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) contents->m_Position = 3;
        }
    }
    if (contents == nullptr && !writable) return nullptr;

    auto* handle = static_cast<FileHandle*>(MEM_ALLOCZ(sizeof(FileHandle)));
    if (writable) {
        if (contents == nullptr)
            contents = new Buffer_Standard();
        else if (append)
            contents->m_Position = contents->m_Size;
        handle->fileName = String_Duplicate(name);
        handle->writable = 1;
    }
    handle->contents = contents;
    handle->textMode = text ? 1 : 0;
    return handle;
}

FileHandle* FileHandle_OpenMemory(const void* data, int32_t size) {
    if (size < 0 || (size > 0 && data == nullptr)) return nullptr;
    auto* bytes = static_cast<uint8_t*>(MEM_ALLOCZ(static_cast<size_t>(size) + 1));
    if (size > 0) std::memcpy(bytes, data, static_cast<size_t>(size));
    auto* handle = static_cast<FileHandle*>(MEM_ALLOCZ(sizeof(FileHandle)));
    handle->contents = new Buffer_Standard(bytes, static_cast<int32_t>(size), buffer_grow, 1, true);
    return handle;
}

bool FileHandle_Close(FileHandle* handle) {
    if (handle == nullptr) return false;
    bool ok = true;
    if (handle->writable && handle->fileName != nullptr)
        ok = handle->contents->Save(handle->fileName, 0, handle->contents->m_UsedSize);
    MemoryManager::Free(handle->fileName);
    delete handle->contents;
    MemoryManager::Free(handle);
    return ok;
}

int32_t FileHandle_Tell(const FileHandle* handle) { return handle->contents->m_Position; }

int32_t FileHandle_Seek(FileHandle* handle, int32_t offset, int32_t origin) {
    if (origin < 0 || origin > 2) return handle->contents->m_Position;
    return handle->contents->Seek(origin, offset);
}

bool FileHandle_Eof(const FileHandle* handle) {
    return handle->contents->m_Position >= handle->contents->m_Size;
}

bool FileHandle_Eoln(const FileHandle* handle) {
    const IBuffer* b = handle->contents;
    if (b->m_Position < 0 || b->m_Position >= b->m_Size) return true;
    uint8_t c = b->m_pData[b->m_Position];
    return c == '\r' || c == '\n';
}

int32_t FileHandle_ReadByte(FileHandle* handle) {
    IBuffer* b = handle->contents;
    int32_t pos = b->m_Position;
    if (pos < INT32_MAX) b->m_Position = pos + 1;
    if (pos < 0 || pos >= b->m_Size) return 255;
    return b->m_pData[pos];
}

int32_t FileHandle_ReadReal(FileHandle* handle, double* number) {
    *number = 0.0;
    IBuffer* b = handle->contents;
    int64_t pos = b->m_Position;
    const int64_t end = b->m_Size;
    if (pos < 0) return 0;
    const uint8_t* d = b->m_pData;
    while (pos < end && IsCSpace(d[pos])) ++pos;
    b->m_Position = static_cast<int32_t>(pos < INT32_MAX ? pos : INT32_MAX);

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
    if (digits == 0) return 0;
    bool negativeExponent = false;
    if (i < end && (d[i] == 'e' || d[i] == 'E')) {
        int64_t j = i + 1;
        bool neg = false;
        if (j < end && (d[j] == '+' || d[j] == '-')) neg = d[j++] == '-';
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
    if (r.ec == std::errc::result_out_of_range) value = negativeExponent ? 0.0 : HUGE_VAL;
    *number = negative ? -value : value;
    int64_t used = i - pos;
    b->m_Position = static_cast<int32_t>(i);
    return static_cast<int32_t>(used);
}

int32_t FileHandle_Read(void* dest, int32_t elementSize, int32_t count, FileHandle* handle) {
    return handle->contents->ReadBytes(dest, elementSize, count);
}

int32_t FileHandle_Write(const void* data, int32_t elementSize, int32_t count, FileHandle* handle) {
    return handle->contents->WriteBytes(data, elementSize, count);
}

int32_t FileHandle_WriteText(FileHandle* handle, const char* text) {
    if (text == nullptr || text[0] == '\0') return 0;
    std::string converted;
    size_t len = std::strlen(text);
    converted.reserve(len + len / 8 + 2);
    for (size_t i = 0; i < len; ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) converted.push_back('\r');
        converted.push_back(text[i]);
    }
    if (converted.size() > static_cast<size_t>(INT32_MAX)) return 0;
    return handle->contents->WriteBytes(converted.data(), 1, static_cast<int32_t>(converted.size()));
}
