// The live tiles of a room: one array in draw order, grown ten slots at a time, with the index
// of the tile last added or found cached for runs of tile_get_* and tile_set_* on one id.
#include "runner/Room.h"

#include "foundation/MemoryManager.h"
#include "runner/Instance_List.h"

#include <cfloat>
#include <cstring>

namespace {

constexpr int32_t kTileGrowth = 10;

// Depths match exactly, without tolerance: a tile at 100.5 is not part of layer 100.
bool AtDepth(const RoomTile& t, float depth) { return static_cast<double>(t.depth) == static_cast<double>(depth); }

// The left and top edges belong to the tile, the right and bottom ones do not, so neighbours never
// both claim a shared edge. A tile at x 32, 16 wide with xscale 2, covers 32 up to but not
// including 64. A zero or negative scale contains no point.
bool Contains(const RoomTile& t, float px, float py) {
    const double x = px, y = py;
    return x >= t.x && x < t.x + static_cast<double>(t.width) * t.xscale && y >= t.y &&
           y < t.y + static_cast<double>(t.height) * t.yscale;
}

}  // namespace

RoomTile RoomTile_FromEntry(const RoomTileEntry& e) {
    RoomTile t;
    t.x = static_cast<float>(e.x);
    t.y = static_cast<float>(e.y);
    t.background = e.background;
    t.left = e.left;
    t.top = e.top;
    t.width = e.width;
    t.height = e.height;
    t.depth = static_cast<float>(e.depth);
    t.id = e.id;
    t.xscale = e.xscale;
    t.yscale = e.yscale;
    // The entry packs both values in one word: the low 24 bits are the blend colour, the top 8 the
    // alpha. A top byte of 0x80 gives 128 / 255, about 0.5.
    t.blend = static_cast<int32_t>(e.colour & 0xFFFFFFu);
    t.alpha = static_cast<float>(e.colour >> 24) / 255.0f;
    t.visible = 1;
    return t;
}

int32_t CRoom::AddTile(const RoomTile& tile) {
    if (tileCount >= tileCapacity) {
        const int32_t capacity = tileCapacity + kTileGrowth;
        // Growing may move the array, so pointers and references to tiles do not last across an
        // add; indices do.
        tiles = static_cast<RoomTile*>(MEM_REALLOC(tiles, MemoryManager_ArrayBytes(capacity, sizeof(RoomTile))));
        tileCapacity = capacity;
    }
    const int32_t index = tileCount++;
    tiles[index] = tile;
    // The id in the passed tile is ignored. The counter is global and raised first, so with the
    // last id at 100 this tile gets 101.
    tiles[index].id = ++g_LastTileId;
    cachedTile = index;
    return index;
}

int32_t CRoom::FindTile(int32_t id) {
    // The cached index is only a hint, tested against the count and the id before use. That is why
    // deleting and sorting may move tiles without resetting it; a stale hint just leads to the
    // full scan.
    if (cachedTile >= 0 && cachedTile < tileCount && tiles[cachedTile].id == id) return cachedTile;
    for (int32_t i = 0; i < tileCount; ++i) {
        if (tiles[i].id == id) {
            cachedTile = i;
            return i;
        }
    }
    return -1;
}

void CRoom::FreeTiles() {
    MEM_FREE(tiles);
    tiles = nullptr;
    tileCount = tileCapacity = 0;
    cachedTile = -1;
}

void CRoom::DeleteTile(int32_t index) {
    if (index < 0 || index >= tileCount) return;
    // The ranges overlap, hence memmove. Deleting index 1 of 5 tiles moves 5 - 1 - 1 = 3 tiles
    // down; deleting the last moves none.
    std::memmove(tiles + index, tiles + index + 1, sizeof(RoomTile) * static_cast<size_t>(tileCount - index - 1));
    if (--tileCount == 0) FreeTiles();
}

// A layer is no object of its own, only the tiles that share a depth, so each layer call walks the
// whole array.
void CRoom::TileLayerHide(float depth) {
    for (int32_t i = 0; i < tileCount; ++i)
        if (AtDepth(tiles[i], depth)) tiles[i].visible = 0;
}

void CRoom::TileLayerShow(float depth) {
    for (int32_t i = 0; i < tileCount; ++i)
        if (AtDepth(tiles[i], depth)) tiles[i].visible = 1;
}

void CRoom::TileLayerShift(float depth, float dx, float dy) {
    for (int32_t i = 0; i < tileCount; ++i) {
        if (!AtDepth(tiles[i], depth)) continue;
        tiles[i].x += dx;
        tiles[i].y += dy;
    }
}

// The tiles join any already at the new depth. Only the depth changes here: the array keeps its
// order until SortTiles runs.
void CRoom::TileLayerDepth(float depth, float newDepth) {
    for (int32_t i = 0; i < tileCount; ++i)
        if (AtDepth(tiles[i], depth)) tiles[i].depth = newDepth;
}

namespace {

// Keeps the tiles `drop` refuses, in order; the array goes when none is left.
template <typename Drop>
void CompactTiles(CRoom& room, Drop drop) {
    // Marks where the next kept tile goes and never passes i, so nothing unread is overwritten.
    // Dropping indices 1 and 3 of five tiles copies 2 to 1 and 4 to 2, leaving three.
    int32_t kept = 0;
    for (int32_t i = 0; i < room.tileCount; ++i) {
        if (drop(room.tiles[i])) continue;
        if (kept != i) room.tiles[kept] = room.tiles[i];
        ++kept;
    }
    room.tileCount = kept;
    if (kept == 0) room.FreeTiles();
}

}  // namespace

void CRoom::DeleteTileLayer(float depth) {
    CompactTiles(*this, [depth](const RoomTile& t) { return AtDepth(t, depth); });
}

void CRoom::DeleteTileLayerAt(float depth, float px, float py) {
    CompactTiles(*this, [=](const RoomTile& t) { return AtDepth(t, depth) && Contains(t, px, py); });
}

int32_t CRoom::TileLayerFind(float depth, float px, float py) {
    float best = FLT_MAX;
    int32_t found = -1;
    for (int32_t i = 0; i < tileCount; ++i) {
        const RoomTile& t = tiles[i];
        if (!Contains(t, px, py) || !AtDepth(t, depth)) continue;
        const float dx = static_cast<float>((t.x + static_cast<float>(t.width) * t.xscale * 0.5f) - px);
        const float dy = static_cast<float>((t.y + static_cast<float>(t.height) * t.yscale * 0.5f) - py);
        const float d = dx * dx + dy * dy;
        // Squared distances to the tile centres rank the same as real ones, without a root. The
        // strict comparison gives a tie to the tile earlier in the array.
        if (d < best) {
            best = d;
            found = i;
        }
    }
    if (found >= 0) cachedTile = found;
    return found;
}

// Puts the greatest depth first. Depths 100, 50, 80, 50 become 100, 80, 50, 50: the scan stops at
// the 80, and the strict comparison while shifting keeps equal depths in their former order.
void CRoom::SortTiles() {
    int32_t i = 1;
    while (i < tileCount && tiles[i - 1].depth >= tiles[i].depth) ++i;
    if (i >= tileCount) return;
    // Insertion sort from the first tile out of order: stable, cheap when little moved.
    for (; i < tileCount; ++i) {
        const RoomTile t = tiles[i];
        int32_t j = i;
        while (j > 0 && tiles[j - 1].depth < t.depth) {
            tiles[j] = tiles[j - 1];
            --j;
        }
        tiles[j] = t;
    }
}
