/*
 * Reads the general header and the strings table in place, leaving pointers into the game file
 * that hold only as long as its data does. The header's version byte decides which later fields
 * are read and where the room order starts. The strings are all checked up front, which lets
 * GameStrings follow its offsets afterwards without testing them against the file.
 */
#include "runner/GameFile_Header.h"

const char* const kDefaultDisplayName = "Korvane Runner";

namespace {
// The general header's fields by payload offset; the later ones come with later format versions
// (the window from 8, the display name from 10, then one field a version up to 14).
enum HeaderField : uint32_t {
    kDebuggerDisabled = 0,
    kVersion = 1,
    kOverlayName = 4,
    kConfigName = 8,
    kLastInstanceId = 12,
    kLastTileId = 16,
    kGameId = 20,
    kBuildId = 24,
    kGameName = 40,
    kWindowWidth = 60,
    kWindowHeight = 64,
    kFlags = 68,
    kDisplayName = 100,
    kValue104 = 104,
    kFeatureBits = 112,
    kSteamAppId = 120,
    kDebuggerPort = 124,
};
constexpr uint32_t kBuildIdSize = 16;
}  // namespace

// The room order follows the last field of each version, so these offsets must agree with the
// version tests in GameHeader_Read. Version 11, for example, adds 8 bytes at 104, which moves the
// count to 112.
uint32_t GameHeader_RoomOrderOffset(uint8_t version) {
    if (version < 8) return 36;
    if (version < 10) return 100;
    switch (version) {
    case 10: return 104;
    case 11: return 112;
    case 12: return 120;
    case 13: return 124;
    default: return 128;
    }
}

bool GameHeader_Read(const CGameFileReader& file, const GameFileChunk& chunk, GameHeader& out) {
    // Starting from the defaults gives a value to each field that an older version lacks, such as
    // the 800x480 window below version 8.
    out = GameHeader();
    CChunkReader r(file, chunk);
    out.payload = chunk.payload;
    out.payloadSize = chunk.size;
    if (!r.U8(kDebuggerDisabled, out.debuggerDisabled, "debugger-disabled byte")) return false;
    if (!r.U8(kVersion, out.version, "format version")) return false;
    const uint8_t v = out.version;
    if (!r.TextField(kOverlayName, &out.overlayName, "overlay name")) return false;
    if (!r.TextField(kConfigName, &out.configName, "configuration name")) return false;
    if (!r.I32(kLastInstanceId, out.lastInstanceId, "last instance id")) return false;
    if (!r.I32(kLastTileId, out.lastTileId, "last tile id")) return false;
    if (!r.I32(kGameId, out.gameId, "game id")) return false;
    // The identifier is raw bytes, so only its range, 24 to 39, is checked.
    if (!r.Has(kBuildId, kBuildIdSize)) return r.Fail(kBuildId, "build identifier lies past the end of the chunk");
    out.buildId = chunk.payload + kBuildId;
    if (!r.TextField(kGameName, &out.gameName, "game name")) return false;
    if (v >= 8) {
        if (!r.I32(kWindowWidth, out.windowWidth, "window width")) return false;
        if (!r.I32(kWindowHeight, out.windowHeight, "window height")) return false;
        if (!r.U32(kFlags, out.flags, "flags")) return false;
    }
    if (v >= 10 && !r.TextField(kDisplayName, &out.displayName, "display name")) return false;
    if (v >= 11 && !r.U64(kValue104, out.value104, "value at 104")) return false;
    if (v >= 12 && !r.U64(kFeatureBits, out.featureBits, "feature bits")) return false;
    if (v >= 13 && !r.U32(kSteamAppId, out.steamAppId, "Steam application id")) return false;
    if (v >= 14) {
        if (!r.I32(kDebuggerPort, out.debuggerPort, "debugger port")) return false;
        // An unusable port falls back to the default instead of failing the load.
        if (out.debuggerPort <= 0 || out.debuggerPort > 65535) out.debuggerPort = 6502;
    }
    const uint32_t orderAt = GameHeader_RoomOrderOffset(v);
    if (!r.I32(orderAt, out.roomOrderCount, "room order count")) return false;
    // The sign is tested before the cast, and the product is 64-bit so that a huge count cannot
    // wrap. With version 14 and 3 rooms, the count sits at 128 and the indices fill 132 to 143, so
    // the payload needs at least 144 bytes.
    if (out.roomOrderCount < 0 || !r.Has(orderAt + 4, static_cast<uint64_t>(out.roomOrderCount) * 4))
        return r.Fail(orderAt, "room order count %d does not fit the chunk", out.roomOrderCount);
    out.roomOrder = chunk.payload + orderAt + 4;
    // A size above what the screen holds is the window's to clamp; only a size that makes no
    // window at all is refused.
    if (out.windowWidth <= 0 || out.windowHeight <= 0)
        return r.Fail(kWindowWidth, "window size %dx%d is out of range", out.windowWidth, out.windowHeight);
    // Set last, so a read that failed partway leaves it false even though some fields are filled.
    out.present = true;
    return true;
}

bool GameStrings_Read(const CGameFileReader& file, const GameFileChunk& chunk, GameStrings& out) {
    out = GameStrings();
    CChunkReader r(file, chunk);
    int32_t count = 0;
    if (!r.I32(0, count, "string count")) return false;
    if (count < 0 || !r.Has(4, static_cast<uint64_t>(count) * 4))
        return r.Fail(0, "string count %d does not fit the chunk", count);
    const uint8_t* table = chunk.payload + 4;
    const uint8_t* base = file.Base();
    for (int32_t i = 0; i < count; ++i) {
        uint32_t off;
        std::memcpy(&off, table + 4 * static_cast<size_t>(i), 4);
        // Stays -1 when the offset leads outside the file, so the test below rejects that case
        // together with negative lengths.
        int32_t length = -1;
        if (file.InFile(off, 4)) std::memcpy(&length, base + off, 4);
        // The extra byte is the terminator. For offset 1000 and length 5, the text fills 1004 to
        // 1008 and the NUL must be at 1009; the range test comes first so that this byte can be
        // read.
        if (length < 0 || !file.InFile(static_cast<uint64_t>(off) + 4, static_cast<uint64_t>(length) + 1) ||
            base[static_cast<uint64_t>(off) + 4 + static_cast<uint64_t>(length)] != 0)
            return r.Fail(4 + 4 * static_cast<uint32_t>(i), "string %d: offset %u does not lead to a text inside the file",
                          i, off);
    }
    // Filled in only after every entry has passed; a failure leaves an empty table, for which Text
    // returns null.
    out.count = count;
    out.offsets = chunk.payload + 4;
    out.base = file.Base();
    return true;
}
