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

class CGameFileReader {
public:
    CGameFileReader() = default;
    CGameFileReader(const uint8_t* base, size_t size) : m_base(base), m_size(size) {}

    const uint8_t* Base() const { return m_base; }
    size_t Size() const { return m_size; }
    // True when [offset, offset + length) lies inside the file.
    bool InFile(uint64_t offset, uint64_t length) const {
        return offset <= m_size && length <= m_size - offset;
    }
    bool ReadU8(uint64_t offset, uint8_t& out) const;
    bool ReadU16(uint64_t offset, uint16_t& out) const;
    bool ReadU32(uint64_t offset, uint32_t& out) const;
    bool ReadI32(uint64_t offset, int32_t& out) const;
    bool ReadU64(uint64_t offset, uint64_t& out) const;
    // The NUL-terminated text at a file offset, or null when the offset is outside the file or
    // no NUL follows before the end of the file.
    const char* Text(uint64_t offset) const;

private:
    const uint8_t* m_base = nullptr;
    size_t m_size = 0;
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

private:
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
