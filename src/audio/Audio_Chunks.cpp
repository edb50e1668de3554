#include "audio/Audio_Chunks.h"

#include <cstring>

namespace {

// The table a sound chunk starts with: a count, then that many file offsets (0: an empty slot),
// all inside the chunk; entry i's offset is the payload's field 4 + 4 * i.
bool ReadTable(const CChunkReader& r, const char* what, uint32_t& count) {
    count = 0;
    if (!r.U32(0, count, what)) return false;
    if (!r.Has(4, 4ull * count)) return r.Fail(0, "%s %u too large", what, count);
    return true;
}

uint64_t Slot(uint32_t i) { return 4ull + 4ull * i; }

// The entry table of an AUDO payload read with `r`: each entry, a 32-bit length and the bytes,
// lies inside the file.
bool ReadEntryTable(const CChunkReader& r, std::vector<AudioEntry>& out) {
    out.clear();
    uint32_t count = 0;
    if (!ReadTable(r, "audio data count", count)) return false;
    out.resize(count);
    const CFileRecord table = r.Payload();
    for (uint32_t i = 0; i < count; ++i) {
        if (table.U32(Slot(i)) == 0) continue;
        CFileRecord entry, bytes;
        if (!r.Follow(table, Slot(i), 4, "audio data entry", entry)) return false;
        const uint32_t length = entry.U32(0);
        if (!r.Record(entry.At(4), length, "audio data bytes", bytes)) return false;
        out[i].bytes = bytes.Bytes(0, length);
        out[i].length = length;
    }
    return true;
}

}  // namespace

bool AudioChunk_ReadSounds(const CGameFileReader& file, const GameFileChunk& chunk, std::vector<SoundRecord>& out) {
    out.clear();
    CChunkReader r(file, chunk);
    uint32_t count = 0;
    if (!ReadTable(r, "sound count", count)) return false;
    out.resize(count);
    const CFileRecord table = r.Payload();
    for (uint32_t i = 0; i < count; ++i) {
        if (table.U32(Slot(i)) == 0) continue;
        CFileRecord rec;
        if (!r.Follow(table, Slot(i), 36, "sound record", rec)) return false;
        SoundRecord& s = out[i];
        if (!r.Text(rec, 0, &s.name, "sound name") || !r.Text(rec, 8, &s.extension, "sound extension") ||
            !r.Text(rec, 12, &s.fileName, "sound file name"))
            return false;
        s.present = true;
        s.kind = rec.I32(4);
        s.effects = rec.I32(16);
        s.volume = rec.F32(20);
        s.pan = rec.F32(24);
        s.group = rec.I32(28);
        s.audoIndex = rec.I32(32);
    }
    return true;
}

bool AudioChunk_ReadEntries(const CGameFileReader& file, const GameFileChunk& chunk, std::vector<AudioEntry>& out) {
    return ReadEntryTable(CChunkReader(file, chunk), out);
}

bool AudioChunk_ReadGroups(const CGameFileReader& file, const GameFileChunk& chunk,
                           std::vector<AudioGroupRecord>& out) {
    out.clear();
    CChunkReader r(file, chunk);
    uint32_t count = 0;
    if (!ReadTable(r, "audio group count", count)) return false;
    out.resize(count);
    const CFileRecord table = r.Payload();
    for (uint32_t i = 0; i < count; ++i) {
        if (table.U32(Slot(i)) == 0) continue;
        CFileRecord rec;
        const char* name = nullptr;
        if (!r.Follow(table, Slot(i), 4, "audio group record", rec) || !r.Text(rec, 0, &name, "audio group name"))
            return false;
        out[i].present = true;
        out[i].name = name != nullptr ? name : "";
    }
    return true;
}

bool AudioGroupFile_Read(const uint8_t* data, size_t size, std::vector<AudioEntry>& out) {
    out.clear();
    if (data == nullptr || size < 16) return false;
    if (std::memcmp(data + 8, "AUDO", 4) != 0) return false;
    CGameFileReader file(data, size);
    uint32_t chunkSize = 0;
    file.ReadU32(12, chunkSize);
    if (chunkSize == 0) return false;
    // The table is read within the file (a chunk size that overstates the file is not trusted).
    GameFileChunk chunk{};
    std::memcpy(chunk.tag, "AUDO", 4);
    std::memcpy(chunk.tagText, "AUDO", 5);
    chunk.headOffset = 8;
    chunk.payloadOffset = 16;
    chunk.size = static_cast<uint32_t>(size - 16 > UINT32_MAX ? UINT32_MAX : size - 16);
    chunk.payload = data + 16;
    // Failures here are the group file's own: they are answered by the caller's message, not
    // kept as the game file's load error.
    const bool hadError = GameFile_HasError();
    const std::string saved = GameFile_LastError();
    const bool ok = ReadEntryTable(CChunkReader(file, chunk), out);
    GameFile_ClearError();
    if (hadError) GameFile_SetError(nullptr, 0, "%s", saved.c_str());
    if (!ok) out.clear();
    return ok;
}
