#include "foundation/GameFile_Reader.h"

#include <cstdarg>
#include <cstdio>

#include "foundation/String_Format.h"

namespace {
std::string s_lastError;

// The message is kept whole: a name in it is never cut.
void VSetError(const char* chunkTag, uint64_t fileOffset, const char* format, va_list args) {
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

bool CGameFileReader::ReadU8(uint64_t offset, uint8_t& out) const {
    if (!InFile(offset, 1)) return false;
    out = m_base[offset];
    return true;
}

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

bool CGameFileReader::ReadU64(uint64_t offset, uint64_t& out) const {
    if (!InFile(offset, 8)) return false;
    std::memcpy(&out, m_base + offset, 8);
    return true;
}

const char* CGameFileReader::Text(uint64_t offset) const {
    if (offset >= m_size) return nullptr;
    const void* end = std::memchr(m_base + offset, 0, m_size - offset);
    if (end == nullptr) return nullptr;
    return reinterpret_cast<const char*>(m_base + offset);
}

bool CChunkReader::Fail(uint32_t offset, const char* format, ...) const {
    va_list args;
    va_start(args, format);
    const std::string what = String_FormatV(format, args);
    va_end(args);
    GameFile_SetError(m_chunk.tagText, static_cast<uint64_t>(m_chunk.payloadOffset) + offset, "%s", what.c_str());
    return false;
}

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
    uint32_t textOffset = 0;
    if (!U32(offset, textOffset, what)) return false;
    if (textOffset == 0) {
        *out = nullptr;
        return true;
    }
    const char* text = m_file.Text(textOffset);
    if (text == nullptr)
        return Fail(offset, "%s: text offset %u is outside the file or has no terminator", what, textOffset);
    *out = text;
    return true;
}
