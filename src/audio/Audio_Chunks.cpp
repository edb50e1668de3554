/*
 * Turns sound, audio-data and group chunks into plain record lists whose index is the position in
 * the chunk's offset table. The readers share one pattern: check that the table fits, size the
 * list, then follow each offset, leaving a default entry where the offset is 0. Sound texts and
 * audio bytes are pointers into the file image, which must therefore outlive the lists. A false
 * return from a chunk reader can leave a partly filled list, so the result has to be tested before
 * the list is used.
 */
#include "audio/Audio_Chunks.h"

#include <cstring>

namespace {

// Reinterprets the bits instead of converting the number: 0x3F800000 becomes 1.0. The copy avoids
// reading an integer through a float pointer, which the language does not allow.
float AsFloat(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// The entry table of an AUDO payload read with `chunk`: offsets are checked against the file.
bool ReadEntryTable(const CChunkReader& r, std::vector<AudioEntry>& out) {
    out.clear();
    uint32_t count = 0;
    if (!r.U32(0, count, "audio data count")) return false;
    // The product is taken in 64 bits: a count of 0x40000001 times 4 would wrap to 4 in 32 bits
    // and pass. Testing before the resize also keeps a false count from asking for a huge list.
    if (!r.Has(4, static_cast<uint64_t>(count) * 4)) return r.Fail(0, "audio data count %u too large", count);
    out.resize(count);
    const CGameFileReader& file = r.File();
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t offset = 0;
        // The result can be ignored because the whole table was checked above.
        r.U32(4 + i * 4, offset, "audio data offset");
        if (offset == 0) continue;
        uint32_t length = 0;
        // The length is read first, and the range test then uses it. The range starts 4 bytes on,
        // past the length field itself.
        if (!file.ReadU32(offset, length) || !file.InFile(static_cast<uint64_t>(offset) + 4, length))
            return r.Fail(4 + i * 4, "audio data entry %u at %u runs past the end of the file", i, offset);
        // Points at the bytes in place, without a copy.
        out[i].bytes = file.Base() + offset + 4;
        out[i].length = length;
    }
    return true;
}

}  // namespace

bool AudioChunk_ReadSounds(const CGameFileReader& file, const GameFileChunk& chunk, std::vector<SoundRecord>& out) {
    out.clear();
    CChunkReader r(file, chunk);
    uint32_t count = 0;
    if (!r.U32(0, count, "sound count")) return false;
    if (!r.Has(4, static_cast<uint64_t>(count) * 4)) return r.Fail(0, "sound count %u too large", count);
    out.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t offset = 0;
        r.U32(4 + i * 4, offset, "sound offset");
        if (offset == 0) continue;
        // 36 bytes cover the nine 32-bit fields, so the reads below need no checks of their own.
        if (!file.InFile(offset, 36)) return r.Fail(4 + i * 4, "sound record %u at %u runs past the end of the file", i, offset);
        SoundRecord& s = out[i];
        uint32_t nameAt = 0, kind = 0, extAt = 0, fileAt = 0, effects = 0, volume = 0, pan = 0, group = 0, audo = 0;
        file.ReadU32(offset, nameAt);
        file.ReadU32(offset + 4, kind);
        file.ReadU32(offset + 8, extAt);
        file.ReadU32(offset + 12, fileAt);
        file.ReadU32(offset + 16, effects);
        file.ReadU32(offset + 20, volume);
        file.ReadU32(offset + 24, pan);
        file.ReadU32(offset + 28, group);
        file.ReadU32(offset + 32, audo);
        const char* texts[3] = {nullptr, nullptr, nullptr};
        const uint32_t at[3] = {nameAt, extAt, fileAt};
        for (int t = 0; t < 3; ++t) {
            // An offset of 0 leaves the text null, so even a present record can have a null name,
            // extension or file name.
            if (at[t] == 0) continue;
            texts[t] = file.Text(at[t]);
            if (texts[t] == nullptr)
                return r.Fail(4 + i * 4, "sound record %u: text at %u is not inside the file", i, at[t]);
        }
        // Set only once the texts have passed, so a record that fails stays marked as absent.
        s.present = true;
        s.name = texts[0];
        s.kind = static_cast<int32_t>(kind);
        s.extension = texts[1];
        s.fileName = texts[2];
        s.effects = static_cast<int32_t>(effects);
        s.volume = AsFloat(volume);
        s.pan = AsFloat(pan);
        s.group = static_cast<int32_t>(group);
        s.audoIndex = static_cast<int32_t>(audo);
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
    if (!r.U32(0, count, "audio group count")) return false;
    if (!r.Has(4, static_cast<uint64_t>(count) * 4)) return r.Fail(0, "audio group count %u too large", count);
    out.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t offset = 0;
        r.U32(4 + i * 4, offset, "audio group offset");
        if (offset == 0) continue;
        uint32_t nameAt = 0;
        if (!file.ReadU32(offset, nameAt))
            return r.Fail(4 + i * 4, "audio group record %u at %u runs past the end of the file", i, offset);
        // A name offset of 0 gives a present group with an empty name; only an offset that leads
        // to no valid text is a failure.
        const char* name = nameAt != 0 ? file.Text(nameAt) : "";
        if (name == nullptr) return r.Fail(4 + i * 4, "audio group record %u: name at %u is not inside the file", i, nameAt);
        out[i].present = true;
        // The name is copied into the record, so unlike the sound texts it does not depend on the
        // file image.
        out[i].name = name;
    }
    return true;
}

bool AudioGroupFile_Read(const uint8_t* data, size_t size, std::vector<AudioEntry>& out) {
    out.clear();
    if (data == nullptr || size < 16) return false;
    if (std::memcmp(data + 8, "AUDO", 4) != 0) return false;
    // The reader spans the whole image, header included, because the entry offsets count from the
    // start of the file.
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
    // The payload runs to the end of the image: a 116-byte file gives 100. The cap keeps a larger
    // size from wrapping in the 32-bit field.
    chunk.size = static_cast<uint32_t>(size - 16 > UINT32_MAX ? UINT32_MAX : size - 16);
    chunk.payload = data + 16;
    // Failures here are the group file's own: they are answered by the caller's message, not
    // kept as the game file's load error.
    const bool hadError = GameFile_HasError();
    // The message is copied before the read, since a failing read may replace it and the clear
    // below removes it.
    const std::string saved = GameFile_LastError();
    const bool ok = ReadEntryTable(CChunkReader(file, chunk), out);
    GameFile_ClearError();
    // Passing the old text through "%s" keeps percent signs in it from being taken as format
    // codes.
    if (hadError) GameFile_SetError(nullptr, 0, "%s", saved.c_str());
    if (!ok) out.clear();
    return ok;
}
