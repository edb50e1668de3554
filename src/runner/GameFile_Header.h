// The general header chunk ("GEN8", also "GEN7" and "GENL") and the strings chunk ("STRG").
#pragma once

#include "foundation/GameFile_Reader.h"

#include <cstdint>

// Flags of the general header.
constexpr uint32_t kHeaderFlagSteam = 0x1000;
constexpr uint32_t kHeaderFlagRoamingSaves = 0x2000;
constexpr uint32_t kHeaderFlagObjectRuntime = 0x8000;
// Feature bit: poll XInput gamepads.
constexpr uint64_t kFeaturePollGamepads = 0x4;

// The fields of the general header, read in place: texts point into the game file.
struct GameHeader {
    bool present = false;
    const uint8_t* payload = nullptr;
    uint32_t payloadSize = 0;
    uint8_t debuggerDisabled = 0;
    uint8_t version = 0;
    const char* overlayName = nullptr;
    const char* configName = nullptr;
    const char* gameName = nullptr;
    const char* displayName = nullptr;  // null: the default caption
    int32_t lastInstanceId = 0;
    int32_t lastTileId = 0;
    int32_t gameId = 0;
    const uint8_t* buildId = nullptr;   // 16 bytes
    int32_t windowWidth = 800;
    int32_t windowHeight = 480;
    uint32_t flags = 2;
    uint64_t value104 = 0;
    uint64_t featureBits = ~uint64_t(0);
    uint32_t steamAppId = 0;
    int32_t debuggerPort = 6502;
    int32_t roomOrderCount = 0;
    const uint8_t* roomOrder = nullptr;  // roomOrderCount little-endian int32 room indices

    int32_t RoomOrder(int32_t i) const {
        int32_t v = 0;
        if (i >= 0 && i < roomOrderCount) std::memcpy(&v, roomOrder + 4 * static_cast<size_t>(i), 4);
        return v;
    }
};

// The text shown when the header carries no display name.
extern const char* const kDefaultDisplayName;

// Payload offset of the room order's count for a header format version.
uint32_t GameHeader_RoomOrderOffset(uint8_t version);

// Reads a general header chunk; false (with the error naming the field's offset) when a field the
// version names lies outside the payload or a text offset does not lead to a text in the file.
bool GameHeader_Read(const CGameFileReader& file, const GameFileChunk& chunk, GameHeader& out);

// The strings chunk: int32 count, then count int32 file offsets, each to an int32 byte length,
// the UTF-8 text and a NUL. Read in place: the table is the offset array inside the file.
struct GameStrings {
    int32_t count = 0;
    const uint8_t* offsets = nullptr;
    const uint8_t* base = nullptr;
    // The text of string `index`, or null outside 0 .. count - 1. Checked at load.
    const char* Text(int32_t index) const {
        if (index < 0 || index >= count) return nullptr;
        uint32_t off;
        std::memcpy(&off, offsets + 4 * static_cast<size_t>(index), 4);
        return reinterpret_cast<const char*>(base + off + 4);
    }
    // The file offset of string `index` (its length word), 0 outside the table.
    uint32_t Offset(int32_t index) const {
        if (index < 0 || index >= count) return 0;
        uint32_t off;
        std::memcpy(&off, offsets + 4 * static_cast<size_t>(index), 4);
        return off;
    }
};

// Reads and checks the strings chunk: the count fits the payload and every string's length word,
// text and terminator lie inside the file.
bool GameStrings_Read(const CGameFileReader& file, const GameFileChunk& chunk, GameStrings& out);
