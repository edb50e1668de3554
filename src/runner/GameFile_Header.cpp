#include "runner/GameFile_Header.h"

const char* const kDefaultDisplayName = "Korvane Runner";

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
    out = GameHeader();
    CChunkReader r(file, chunk);
    out.payload = chunk.payload;
    out.payloadSize = chunk.size;
    if (!r.U8(0, out.debuggerDisabled, "debugger-disabled byte")) return false;
    if (!r.U8(1, out.version, "format version")) return false;
    const uint8_t v = out.version;
    if (!r.TextField(4, &out.overlayName, "overlay name")) return false;
    if (!r.TextField(8, &out.configName, "configuration name")) return false;
    if (!r.I32(12, out.lastInstanceId, "last instance id")) return false;
    if (!r.I32(16, out.lastTileId, "last tile id")) return false;
    if (!r.I32(20, out.gameId, "game id")) return false;
    if (!r.Has(24, 16)) return r.Fail(24, "build identifier lies past the end of the chunk");
    out.buildId = chunk.payload + 24;
    if (!r.TextField(40, &out.gameName, "game name")) return false;
    if (v >= 8) {
        if (!r.I32(60, out.windowWidth, "window width")) return false;
        if (!r.I32(64, out.windowHeight, "window height")) return false;
        if (!r.U32(68, out.flags, "flags")) return false;
    }
    if (v >= 10 && !r.TextField(100, &out.displayName, "display name")) return false;
    if (v >= 11 && !r.U64(104, out.value104, "value at 104")) return false;
    if (v >= 12 && !r.U64(112, out.featureBits, "feature bits")) return false;
    if (v >= 13 && !r.U32(120, out.steamAppId, "Steam application id")) return false;
    if (v >= 14) {
        if (!r.I32(124, out.debuggerPort, "debugger port")) return false;
        if (out.debuggerPort <= 0 || out.debuggerPort > 65535) out.debuggerPort = 6502;
    }
    const uint32_t orderAt = GameHeader_RoomOrderOffset(v);
    if (!r.I32(orderAt, out.roomOrderCount, "room order count")) return false;
    if (out.roomOrderCount < 0 || !r.Has(orderAt + 4, static_cast<uint64_t>(out.roomOrderCount) * 4))
        return r.Fail(orderAt, "room order count %d does not fit the chunk", out.roomOrderCount);
    out.roomOrder = chunk.payload + orderAt + 4;
    // A size above what the screen holds is the window's to clamp; only a size that makes no
    // window at all is refused.
    if (out.windowWidth <= 0 || out.windowHeight <= 0)
        return r.Fail(60, "window size %dx%d is out of range", out.windowWidth, out.windowHeight);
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
    for (int32_t i = 0; i < count; ++i) {
        uint32_t off = 0;
        std::memcpy(&off, chunk.payload + 4 + 4 * static_cast<size_t>(i), 4);
        int32_t length = 0;
        if (!file.ReadI32(off, length) || length < 0 ||
            !file.InFile(static_cast<uint64_t>(off) + 4, static_cast<uint64_t>(length) + 1) ||
            file.Base()[static_cast<uint64_t>(off) + 4 + static_cast<uint64_t>(length)] != 0)
            return r.Fail(4 + 4 * static_cast<uint32_t>(i), "string %d: offset %u does not lead to a text inside the file",
                          i, off);
    }
    out.count = count;
    out.offsets = chunk.payload + 4;
    out.base = file.Base();
    return true;
}
