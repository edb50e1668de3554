// The sound chunks of a game file: the input is the file, and one chunk (SOND, AUDO or AGRP
// by its first byte) is read from offset 8 to the end; every record, text and entry read must
// lie inside the file.
#include "audio/Audio_Chunks.h"

#include <cstdint>
#include <cstring>

namespace {
void Within(const uint8_t* base, size_t size, const void* p, uint64_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    if (b < base || b > base + size || n > static_cast<uint64_t>(base + size - b)) __builtin_trap();
}
void Text(const uint8_t* base, size_t size, const char* t) {
    if (t == nullptr) return;
    Within(base, size, t, std::strlen(t) + 1);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8 || size > (1u << 20)) return 0;
    CGameFileReader file(data, size);
    GameFileChunk chunk{};
    const char* tags[3] = {"SOND", "AUDO", "AGRP"};
    const int which = data[0] % 3;
    std::memcpy(chunk.tag, tags[which], 4);
    std::memcpy(chunk.tagText, tags[which], 5);
    chunk.headOffset = 0;
    chunk.payloadOffset = 8;
    chunk.size = static_cast<uint32_t>(size - 8);
    chunk.payload = data + 8;
    GameFile_ClearError();
    if (which == 0) {
        std::vector<SoundRecord> sounds;
        const bool ok = AudioChunk_ReadSounds(file, chunk, sounds);
        if (ok == GameFile_HasError()) __builtin_trap();
        for (const SoundRecord& s : sounds) {
            Text(data, size, s.name);
            Text(data, size, s.extension);
            Text(data, size, s.fileName);
        }
    } else if (which == 1) {
        std::vector<AudioEntry> entries;
        const bool ok = AudioChunk_ReadEntries(file, chunk, entries);
        if (ok == GameFile_HasError()) __builtin_trap();
        for (const AudioEntry& e : entries)
            if (e.bytes != nullptr) Within(data, size, e.bytes, e.length);
    } else {
        std::vector<AudioGroupRecord> groups;
        const bool ok = AudioChunk_ReadGroups(file, chunk, groups);
        if (ok == GameFile_HasError()) __builtin_trap();
    }
    return 0;
}
