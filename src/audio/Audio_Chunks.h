// The sound chunks of a game file (SOND sounds, AUDO sound data, AGRP audio groups) and the
// audio-group files beside it, read with every count, offset and length checked against the
// file in 64 bits.
#pragma once

#include "foundation/GameFile_Reader.h"

#include <cstdint>
#include <string>
#include <vector>

// One SOND record (36 bytes).
struct SoundRecord {
    bool present = false;  // false: an empty slot (offset 0)
    const char* name = nullptr;
    int32_t kind = 0;
    const char* extension = nullptr;
    const char* fileName = nullptr;
    int32_t effects = 0;
    float volume = 1.0f;
    float pan = 0.0f;
    int32_t group = 0;
    int32_t audoIndex = -1;
};
bool AudioChunk_ReadSounds(const CGameFileReader& file, const GameFileChunk& chunk, std::vector<SoundRecord>& out);

// One AUDO entry: its bytes inside the file (null for offset 0).
struct AudioEntry {
    const uint8_t* bytes = nullptr;
    uint32_t length = 0;
};
// A count, that many offsets (from the start of `file`), each to a 32-bit length and the
// bytes, all inside `file`.
bool AudioChunk_ReadEntries(const CGameFileReader& file, const GameFileChunk& chunk, std::vector<AudioEntry>& out);

// AGRP: a count, then offsets to records that begin with the offset of the group's name. An
// empty slot (offset 0) has no name (present false).
struct AudioGroupRecord {
    bool present = false;
    std::string name;
};
bool AudioChunk_ReadGroups(const CGameFileReader& file, const GameFileChunk& chunk,
                           std::vector<AudioGroupRecord>& out);

// An audio-group file: an 8-byte container head, the tag "AUDO" at 8, a chunk size other than
// 0 at 12 and the AUDO payload from 16, its offsets counted from the file's start. False when
// the file is shorter than 16 bytes, has another tag or a size of 0, or its table or one of its
// entries lies past its end.
bool AudioGroupFile_Read(const uint8_t* data, size_t size, std::vector<AudioEntry>& out);
