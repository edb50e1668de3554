// Bounds-checked access to a game file held in memory. The game file is outside input: every
// offset, size and count read from it is checked against the file before use, and a failed check
// records one message that names the chunk and the offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

// One chunk of the container: its tag (four bytes; `tagText` is printable), where its 8-byte
// head starts, and its payload inside the file.
struct GameFileChunk {
    char tag[4];
    char tagText[5];
    uint32_t headOffset;
    uint32_t payloadOffset;
    uint32_t size;
    const uint8_t* payload;
    bool Is(const char* t) const { return std::memcmp(tag, t, 4) == 0; }
};

class CPatchableBlock;

class CGameFileReader {
public:
    CGameFileReader() = default;
    // A reader over the game file's own block, which the load may rewrite (Patchable).
    CGameFileReader(uint8_t* base, size_t size) : m_base(base), m_writable(base), m_size(size) {}
    // A reader over bytes that stay as they are: Patchable refuses.
    CGameFileReader(const uint8_t* base, size_t size) : m_base(base), m_size(size) {}

    const uint8_t* Base() const { return m_base; }
    size_t Size() const { return m_size; }
    // True when [offset, offset + length) lies inside the file.
    bool InFile(uint64_t offset, uint64_t length) const { return offset <= m_size && length <= m_size - offset; }
    bool ReadU16(uint64_t offset, uint16_t& out) const;
    bool ReadU32(uint64_t offset, uint32_t& out) const;
    bool ReadI32(uint64_t offset, int32_t& out) const;
    // The NUL-terminated text at a file offset, or null when the offset is outside the file or
    // no NUL follows before the end of the file.
    const char* Text(uint64_t offset) const;
    // The payload of a chunk as a block the load may rewrite in place; false (and an empty block)
    // when the reader was made over read-only bytes.
    bool Patchable(const GameFileChunk& chunk, CPatchableBlock& out) const;
    // The stretch [offset, end of file) as a block the load may rewrite (texture pages whose
    // pixels are put into the device's byte order); false as for Patchable.
    bool PatchableTail(uint64_t offset, CPatchableBlock& out) const;

private:
    const uint8_t* m_base = nullptr;
    uint8_t* m_writable = nullptr;
    size_t m_size = 0;
};

// A stretch of the game file that the load rewrites in place: the code chunk, whose
// instructions receive their variable and function ids (and, in old files, the current
// encoding). Offsets are file offsets; words outside the block read as 0 and are not written.
class CPatchableBlock {
public:
    uint64_t Start() const { return m_start; }
    uint64_t End() const { return m_start + m_size; }
    bool Contains(uint64_t fileOffset, uint64_t length) const {
        return fileOffset >= m_start && fileOffset - m_start <= m_size && length <= m_size - (fileOffset - m_start);
    }
    uint32_t Get32(uint64_t fileOffset) const {
        uint32_t v = 0;
        if (Contains(fileOffset, 4)) std::memcpy(&v, m_bytes + (fileOffset - m_start), 4);
        return v;
    }
    void Put32(uint64_t fileOffset, uint32_t v) {
        if (Contains(fileOffset, 4)) std::memcpy(m_bytes + (fileOffset - m_start), &v, 4);
    }
    // The `length` bytes at a file offset, to rewrite in place; null when they are not inside.
    uint8_t* Bytes(uint64_t fileOffset, uint64_t length) const {
        return Contains(fileOffset, length) ? m_bytes + (fileOffset - m_start) : nullptr;
    }

private:
    friend class CGameFileReader;
    uint8_t* m_bytes = nullptr;
    uint64_t m_start = 0;
    uint64_t m_size = 0;
};

// A record of the game file that a chunk's tables point at, checked once to lie inside the file
// (CChunkReader::Record and Follow). Its fields are then read at named offsets from the
// record's start; a field that does not lie inside the record is a fault of the loader and
// reads as 0.
class CFileRecord {
public:
    uint64_t Offset() const { return m_offset; }
    uint64_t Size() const { return m_size; }
    // The file offset of a field.
    uint64_t At(uint64_t field) const { return m_offset + field; }
    uint8_t U8(uint64_t field) const { return Get<uint8_t>(field); }
    uint16_t U16(uint64_t field) const { return Get<uint16_t>(field); }
    int16_t I16(uint64_t field) const { return Get<int16_t>(field); }
    uint32_t U32(uint64_t field) const { return Get<uint32_t>(field); }
    int32_t I32(uint64_t field) const { return Get<int32_t>(field); }
    float F32(uint64_t field) const { return Get<float>(field); }
    // An int32 flag: non-zero is true.
    bool Flag(uint64_t field) const { return I32(field) != 0; }
    // `length` bytes from a field, in place (null when they do not lie inside the record).
    const uint8_t* Bytes(uint64_t field, uint64_t length) const {
        return field <= m_size && length <= m_size - field ? m_bytes + field : nullptr;
    }

private:
    friend class CChunkReader;
    template <typename T>
    T Get(uint64_t field) const {
        T v{};
        if (const uint8_t* p = Bytes(field, sizeof(T))) std::memcpy(&v, p, sizeof(T));
        return v;
    }
    const uint8_t* m_bytes = nullptr;
    uint64_t m_offset = 0;
    uint64_t m_size = 0;
};

// Reads within one chunk's payload: offsets are relative to the payload start and must stay
// inside the payload; every failure is recorded with the chunk's tag and the file offset.
class CChunkReader {
public:
    CChunkReader(const CGameFileReader& file, const GameFileChunk& chunk) : m_file(file), m_chunk(chunk) {}
    const CGameFileReader& File() const { return m_file; }
    const GameFileChunk& Chunk() const { return m_chunk; }
    uint32_t Size() const { return m_chunk.size; }
    bool Has(uint64_t offset, uint64_t length) const {
        return offset <= m_chunk.size && length <= m_chunk.size - offset;
    }
    // Each read fails (and records "what" with the offset) when the field is not in the payload.
    bool U8(uint32_t offset, uint8_t& out, const char* what) const;
    bool U32(uint32_t offset, uint32_t& out, const char* what) const;
    bool I32(uint32_t offset, int32_t& out, const char* what) const;
    bool U64(uint32_t offset, uint64_t& out, const char* what) const;
    // A text field: reads the file offset stored at `offset` in the payload. A zero offset gives
    // `*out` = null and succeeds; an offset that does not lead to a NUL-terminated text inside
    // the file fails.
    bool TextField(uint32_t offset, const char** out, const char* what) const;
    // Records a failure at a payload offset.
    bool Fail(uint32_t offset, const char* format, ...) const __attribute__((format(printf, 3, 4)));
    // Records a failure at a file offset.
    bool FailAt(uint64_t fileOffset, const char* format, ...) const __attribute__((format(printf, 3, 4)));

    // The payload itself as a record (its fields at payload offsets).
    CFileRecord Payload() const;
    // The `size` bytes at a file offset; fails (naming `what`) at that offset when they do not
    // lie inside the file.
    bool Record(uint64_t fileOffset, uint64_t size, const char* what, CFileRecord& out) const {
        // The common case in line (a game of thousands of objects reads a dozen records for each);
        // the out-of-line form checks again and records the failure.
        if (!m_file.InFile(fileOffset, size)) return RecordChecked(fileOffset, size, what, out);
        out.m_bytes = m_file.Base() + fileOffset;
        out.m_offset = fileOffset;
        out.m_size = size;
        return true;
    }
    // The record of `size` bytes whose file offset is stored in the uint32 field `field` of
    // `from`; fails at the field when it does not lie inside the file.
    bool Follow(const CFileRecord& from, uint64_t field, uint64_t size, const char* what, CFileRecord& out) const {
        const uint8_t* p = from.Bytes(field, 4);
        if (p != nullptr) {
            uint32_t at;
            std::memcpy(&at, p, 4);
            if (m_file.InFile(at, size)) return Record(at, size, what, out);
        }
        return FollowChecked(from, field, size, what, out);
    }
    // A list of the file: a uint32 count, then that many uint32 file offsets of its entries. Its
    // offset is stored in the field `field` of `from` (0: an empty list); `offsets` then holds
    // the entry offsets (entry i at 4 * i, for Follow). Fails at the field when the list does not
    // lie inside the file.
    bool List(const CFileRecord& from, uint64_t field, const char* what, CFileRecord& offsets, uint32_t& count) const {
        const uint8_t* p = from.Bytes(field, 4);
        if (p != nullptr) {
            uint32_t at;
            std::memcpy(&at, p, 4);
            if (at == 0) {
                offsets = CFileRecord();
                count = 0;
                return true;
            }
            if (m_file.InFile(at, 4)) {
                uint32_t n;
                std::memcpy(&n, m_file.Base() + at, 4);
                if (m_file.InFile(static_cast<uint64_t>(at) + 4, 4ull * n)) {
                    count = n;
                    return Record(static_cast<uint64_t>(at) + 4, 4ull * n, what, offsets);
                }
            }
        }
        return ListChecked(from, field, what, offsets, count);
    }
    // The `count` entries of `size` bytes each at a file offset, their count read from the int32
    // field `countField` of `from`; fails at the count field when the count is negative or the
    // entries do not lie inside the file.
    bool Array(const CFileRecord& from, uint64_t countField, uint64_t fileOffset, uint64_t size, const char* what,
               CFileRecord& out) const;
    // A text field of a record: reads the file offset stored in the field. A zero offset gives
    // `*out` = null; an offset that does not lead to a NUL-terminated text inside the file fails
    // at the field.
    bool Text(const CFileRecord& from, uint64_t field, const char** out, const char* what) const;

private:
    // The full forms, which record a failure.
    bool RecordChecked(uint64_t fileOffset, uint64_t size, const char* what, CFileRecord& out) const;
    bool FollowChecked(const CFileRecord& from, uint64_t field, uint64_t size, const char* what,
                       CFileRecord& out) const;
    bool ListChecked(const CFileRecord& from, uint64_t field, const char* what, CFileRecord& offsets,
                     uint32_t& count) const;

    const CGameFileReader& m_file;
    const GameFileChunk& m_chunk;
};

// The first failure recorded since the last clear: "chunk TAG at offset N: what". Empty when
// nothing failed.
void GameFile_ClearError();
bool GameFile_HasError();
const std::string& GameFile_LastError();
// Records a failure; only the first one is kept (later ones are usually its consequences).
void GameFile_SetError(const char* chunkTag, uint64_t fileOffset, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// A printable form of a 4-byte tag: bytes outside the printable ASCII range become '?'.
void GameFile_TagText(const uint8_t* tag, char out[5]);
