/*
 * Checks each offset and count taken from the game file before the bytes behind it are used, and
 * keeps the first failure as text. The file reader tests ranges against the whole file and fails
 * silently; the chunk reader adds the chunk's tag and a description and records the failure.
 * Records and patchable blocks point into the file's own memory, so that memory must outlive them.
 * The inline forms in the header handle good data, and the checked forms here repeat the tests to
 * find which one failed.
 */
#include "foundation/GameFile_Reader.h"

#include <cstdarg>
#include <cstdio>

#include "foundation/String_Format.h"

namespace {
// Shared by all readers, so a failure stays visible until GameFile_ClearError is called, whichever
// reader caused it.
std::string s_lastError;

// The message is kept whole: a name in it is never cut.
void VSetError(const char* chunkTag, uint64_t fileOffset, const char* format, va_list args) {
    // Returns before formatting, so later failures cost little and cannot replace the first.
    if (!s_lastError.empty()) return;
    const std::string what = String_FormatV(format, args);
    if (chunkTag != nullptr)
        s_lastError = String_Format("chunk %s at offset %llu: %s", chunkTag, static_cast<unsigned long long>(fileOffset),
                                    what.c_str());
    else
        s_lastError = String_Format("at offset %llu: %s", static_cast<unsigned long long>(fileOffset), what.c_str());
}
}  // namespace

void GameFile_ClearError() { s_lastError.clear(); }
// An empty text can stand for "no error" because each recorded message contains at least its
// offset.
bool GameFile_HasError() { return !s_lastError.empty(); }
const std::string& GameFile_LastError() { return s_lastError; }

void GameFile_SetError(const char* chunkTag, uint64_t fileOffset, const char* format, ...) {
    va_list args;
    va_start(args, format);
    VSetError(chunkTag, fileOffset, format, args);
    va_end(args);
}

void GameFile_TagText(const uint8_t* tag, char out[5]) {
    for (int i = 0; i < 4; ++i) out[i] = (tag[i] >= 0x20 && tag[i] < 0x7F) ? static_cast<char>(tag[i]) : '?';
    out[4] = '\0';
}

// Copies the bytes instead of casting the pointer, since a file offset need not be aligned. On
// failure out keeps its old value. In a file of 10 bytes, offset 8 is the last that succeeds.
bool CGameFileReader::ReadU16(uint64_t offset, uint16_t& out) const {
    if (!InFile(offset, 2)) return false;
    std::memcpy(&out, m_base + offset, 2);
    return true;
}

bool CGameFileReader::ReadU32(uint64_t offset, uint32_t& out) const {
    if (!InFile(offset, 4)) return false;
    std::memcpy(&out, m_base + offset, 4);
    return true;
}

bool CGameFileReader::ReadI32(uint64_t offset, int32_t& out) const {
    if (!InFile(offset, 4)) return false;
    std::memcpy(&out, m_base + offset, 4);
    return true;
}

const char* CGameFileReader::Text(uint64_t offset) const {
    // An offset equal to the size is refused too: not even a terminator could stand there.
    if (offset >= m_size) return nullptr;
    // The search is limited to the bytes left in the file, so the returned text can be read up to
    // its NUL without leaving it.
    const void* end = std::memchr(m_base + offset, 0, m_size - offset);
    if (end == nullptr) return nullptr;
    return reinterpret_cast<const char*>(m_base + offset);
}

bool CGameFileReader::Patchable(const GameFileChunk& chunk, CPatchableBlock& out) const {
    // Cleared first, so after a refusal the block contains no bytes and its writes do nothing.
    out = CPatchableBlock();
    if (m_writable == nullptr || !InFile(chunk.payloadOffset, chunk.size)) return false;
    // The block aliases the file's memory: what is written through it is seen by later reads of
    // the same bytes.
    out.m_bytes = m_writable + chunk.payloadOffset;
    out.m_start = chunk.payloadOffset;
    out.m_size = chunk.size;
    return true;
}

bool CGameFileReader::PatchableTail(uint64_t offset, CPatchableBlock& out) const {
    out = CPatchableBlock();
    // An offset exactly at the end of the file succeeds with a block of size 0.
    if (m_writable == nullptr || offset > m_size) return false;
    out.m_bytes = m_writable + offset;
    out.m_start = offset;
    out.m_size = m_size - offset;
    return true;
}

// Turns a payload offset into a file offset and returns false, so a caller can report and leave in
// one statement. A failure at payload offset 8 of a chunk whose payload starts at 100 is recorded
// at 108.
bool CChunkReader::Fail(uint32_t offset, const char* format, ...) const {
    va_list args;
    va_start(args, format);
    const std::string what = String_FormatV(format, args);
    va_end(args);
    GameFile_SetError(m_chunk.tagText, static_cast<uint64_t>(m_chunk.payloadOffset) + offset, "%s", what.c_str());
    return false;
}

bool CChunkReader::FailAt(uint64_t fileOffset, const char* format, ...) const {
    va_list args;
    va_start(args, format);
    const std::string what = String_FormatV(format, args);
    va_end(args);
    // The finished text goes through "%s", so a percent sign in a name from the file is not taken
    // as a format.
    GameFile_SetError(m_chunk.tagText, fileOffset, "%s", what.c_str());
    return false;
}

// Makes no check of its own: the chunk's payload pointer and size must already describe bytes
// inside the file.
CFileRecord CChunkReader::Payload() const {
    CFileRecord r;
    r.m_bytes = m_chunk.payload;
    r.m_offset = m_chunk.payloadOffset;
    r.m_size = m_chunk.size;
    return r;
}

bool CChunkReader::RecordChecked(uint64_t fileOffset, uint64_t size, const char* what, CFileRecord& out) const {
    out = CFileRecord();
    if (!m_file.InFile(fileOffset, size))
        return FailAt(fileOffset, "%s (%llu bytes) lies outside the file", what, static_cast<unsigned long long>(size));
    out.m_bytes = m_file.Base() + fileOffset;
    out.m_offset = fileOffset;
    out.m_size = size;
    return true;
}

// Reached when the inline Follow fails, to tell a field outside its record from a target outside
// the file. The out record is cleared before the source is read, so the two must be different
// objects.
bool CChunkReader::FollowChecked(const CFileRecord& from, uint64_t field, uint64_t size, const char* what,
                                 CFileRecord& out) const {
    out = CFileRecord();
    if (from.Bytes(field, 4) == nullptr) return FailAt(from.At(field), "the offset of %s lies outside its record", what);
    const uint32_t at = from.U32(field);
    if (!m_file.InFile(at, size))
        return FailAt(from.At(field), "%s at offset %u (%llu bytes) lies outside the file", what, at,
                      static_cast<unsigned long long>(size));
    return Record(at, size, what, out);
}

bool CChunkReader::ListChecked(const CFileRecord& from, uint64_t field, const char* what, CFileRecord& offsets,
                               uint32_t& count) const {
    offsets = CFileRecord();
    count = 0;
    if (from.Bytes(field, 4) == nullptr)
        return FailAt(from.At(field), "the offset of the %s list lies outside its record", what);
    // Offset 0 means no list: success, with count 0 and an empty record.
    if (from.U32(field) == 0) return true;
    CFileRecord head;
    // The 4 bytes of the count must be inside the file before the count can be read and used to
    // size the entries.
    if (!Follow(from, field, 4, what, head)) return false;
    const uint32_t n = head.U32(0);
    // The product is taken in 64 bits. In 32 bits a count of 0x40000000 would wrap to 0 bytes and
    // pass.
    if (!m_file.InFile(head.At(4), 4ull * n))
        return FailAt(head.Offset(), "the %s list's count %u runs past the end of the file", what, n);
    count = n;
    return Record(head.At(4), 4ull * n, what, offsets);
}

bool CChunkReader::Array(const CFileRecord& from, uint64_t countField, uint64_t fileOffset, uint64_t size,
                         const char* what, CFileRecord& out) const {
    out = CFileRecord();
    if (from.Bytes(countField, 4) == nullptr)
        return FailAt(from.At(countField), "the count of %s lies outside its record", what);
    const int32_t count = from.I32(countField);
    // The sign is tested before the cast, which would turn -1 into 4294967295. A count of 3 with
    // entries of 12 bytes needs 36 bytes inside the file.
    if (count < 0 || !m_file.InFile(fileOffset, size * static_cast<uint32_t>(count)))
        return FailAt(from.At(countField), "%d %s do not fit the file", count, what);
    return Record(fileOffset, size * static_cast<uint32_t>(count), what, out);
}

bool CChunkReader::Text(const CFileRecord& from, uint64_t field, const char** out, const char* what) const {
    *out = nullptr;
    if (from.Bytes(field, 4) == nullptr) return FailAt(from.At(field), "%s lies past the end of its record", what);
    const uint32_t textOffset = from.U32(field);
    // A missing text is not a failure, so callers must handle a null result even when this returns
    // true.
    if (textOffset == 0) return true;
    // The stored value is an offset from the start of the file, so the text may lie outside the
    // record and the chunk.
    const char* text = m_file.Text(textOffset);
    if (text == nullptr)
        return FailAt(from.At(field), "%s: text offset %u is outside the file or has no terminator", what, textOffset);
    *out = text;
    return true;
}

// This and the wider reads below leave out unchanged on failure, so the result must be tested
// before the value is used.
bool CChunkReader::U8(uint32_t offset, uint8_t& out, const char* what) const {
    if (!Has(offset, 1)) return Fail(offset, "%s lies past the end of the chunk", what);
    out = m_chunk.payload[offset];
    return true;
}

bool CChunkReader::U32(uint32_t offset, uint32_t& out, const char* what) const {
    if (!Has(offset, 4)) return Fail(offset, "%s lies past the end of the chunk", what);
    std::memcpy(&out, m_chunk.payload + offset, 4);
    return true;
}

bool CChunkReader::I32(uint32_t offset, int32_t& out, const char* what) const {
    if (!Has(offset, 4)) return Fail(offset, "%s lies past the end of the chunk", what);
    std::memcpy(&out, m_chunk.payload + offset, 4);
    return true;
}

bool CChunkReader::U64(uint32_t offset, uint64_t& out, const char* what) const {
    if (!Has(offset, 8)) return Fail(offset, "%s lies past the end of the chunk", what);
    std::memcpy(&out, m_chunk.payload + offset, 8);
    return true;
}

bool CChunkReader::TextField(uint32_t offset, const char** out, const char* what) const {
    if (!Has(offset, 4)) {
        *out = nullptr;
        return Fail(offset, "%s lies past the end of the chunk", what);
    }
    // The payload serves as the record, so its field offsets equal payload offsets and both text
    // readers follow the same rules.
    return Text(Payload(), offset, out, what);
}
