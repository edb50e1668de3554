/*
 * Reads the ROOM chunk into room templates and answers questions about rooms by index, name and
 * place in the room order. Room_Load makes one template per used table slot; LoadRoom fills it
 * from its entry, then from the lists of backgrounds, views, instances, tiles and layers, and
 * Room_LoadOrder finishes by copying the order from the general header. A room's index is its
 * position in g_RoomTemplates, which owns the templates and may hold empty slots. Rooms made at
 * run time are appended there, so existing indices do not shift.
 */
#include "runner/Room_List.h"

#include <cstdio>
#include <cstring>

#include "foundation/MemoryManager.h"
#include "host/Host_HeapPages.h"
#include "runner/GameFile_Load.h"
#include "runner/Instance_List.h"
#include "runner/Room.h"
#include "runner/Runner_Graphics.h"
#include "runner/Runner_MainLoop.h"
#include "vm/Code_Entry.h"
#include "vm/RValue.h"
#include "runner/Variable_Host.h"

// Owns its rooms. A pointer taken from it dies when Room_Assign replaces that template or the list
// is freed, while the index stays usable after an assignment.
std::vector<CRoom*> g_RoomTemplates;
std::vector<int32_t> g_RoomOrder;
// Raised by LoadLayer and set back to 0 only in Room_Init.
int32_t g_RoomLastLayerId = 0;

namespace {

// A room entry of the ROOM chunk; the layer list's offset is there only from entry version 2.
enum RoomEntry : uint32_t {
    kName = 0,
    kCaption = 4,
    kWidth = 8,
    kHeight = 12,
    kSpeed = 16,
    kPersistent = 20,
    kColour = 24,
    kShowColour = 28,
    kCreationCode = 32,
    kFlags = 36,
    // Read as 16 bits; it shares a four-byte word with kFlags.
    kEntryVersion = 38,
    kBackgrounds = 40,
    kViews = 44,
    kInstances = 48,
    kTiles = 52,
    kPhysicsWorld = 56,
    kGravityX = 76,
    kGravityY = 80,
    kPixelsToMetres = 84,
    kRoomEntrySize = 88,
    // Lies directly behind the 88 bytes of the basic entry, so the record must be widened to 92
    // bytes before this field is read.
    kLayers = 88,
    kRoomEntryWithLayers = 92,
};
// A background: a room's background entry, and from offset 12 a background layer, which adds
// its colour after the stretch flag (kLayerColour).
enum BackgroundFields : uint32_t {
    kBgVisible = 0,
    kBgForeground = 4,
    kBgIndex = 8,
    kBgX = 12,
    kBgY = 16,
    kBgHTiled = 20,
    kBgVTiled = 24,
    kBgHSpeed = 28,
    kBgVSpeed = 32,
    kBgStretch = 36,
    kBackgroundEntrySize = 40,
};
enum ViewEntry : uint32_t {
    kViewVisible = 0,
    kViewX = 4,
    kViewY = 8,
    kViewWidth = 12,
    kViewHeight = 16,
    kPortX = 20,
    kPortY = 24,
    kPortWidth = 28,
    kPortHeight = 32,
    kHBorder = 36,
    kVBorder = 40,
    kViewHSpeed = 44,
    kViewVSpeed = 48,
    kFollow = 52,
    kViewEntrySize = 56,
};
// A layer entry: its id, kind and depth number, then by kind a background, the instance ids
// (a count and the ids) or the offset of a tile list.
enum LayerEntry : uint32_t {
    kLayerId = 0,
    kLayerKind = 4,
    kLayerDepth = 8,
    kLayerBackground = 12,
    // The background fields start at 12 and take 40 bytes, which puts the colour at 52 and the end
    // at 56.
    kLayerColour = 52,
    kLayerBackgroundSize = 56,
    kLayerInstanceCount = 12,
    kLayerInstanceIds = 16,
    kLayerTiles = 12,
    // The three common fields and the first word of the part that depends on the kind; a
    // background layer needs the larger size above.
    kLayerEntrySize = 16,
};

// Drops the fraction, so 9.8 gives 9 and -0.5 gives 0. Values outside the range of int32_t, and
// NaN, which fails both comparisons, give 0 because casting them is undefined.
int32_t TruncFloat(float f) { return (f > -2147483648.0f && f < 2147483647.0f) ? static_cast<int32_t>(f) : 0; }

// The stretch scale of a background to the room size.
void StretchBackground(RoomBackground* b, const CRoom* room) {
    int32_t w = 0, h = 0;
    // Without the size hook, or when it reports failure, the scales keep the values they had.
    if (g_VariableDrawing.backgroundSize == nullptr || !g_VariableDrawing.backgroundSize(b->index, &w, &h)) return;
    // A room 1024 wide with a background 256 wide gives 4.0. A width or height of zero is skipped,
    // which avoids a division by zero.
    if (w > 0) b->xscale = static_cast<float>(static_cast<double>(static_cast<float>(room->width)) / static_cast<float>(w));
    if (h > 0) b->yscale = static_cast<float>(static_cast<double>(static_cast<float>(room->height)) / static_cast<float>(h));
}

// The background fields that start at `base` of a record.
void ReadBackground(const CFileRecord& r, uint32_t base, RoomBackground* b, const CRoom* room) {
    // Blend and alpha are not touched here; each caller sets them, because only background layers
    // store a colour.
    b->visible = r.Flag(base + kBgVisible);
    b->foreground = r.Flag(base + kBgForeground);
    b->index = r.I32(base + kBgIndex);
    b->x = static_cast<float>(r.I32(base + kBgX));
    b->y = static_cast<float>(r.I32(base + kBgY));
    b->htiled = r.Flag(base + kBgHTiled);
    b->vtiled = r.Flag(base + kBgVTiled);
    b->hspeed = static_cast<float>(r.I32(base + kBgHSpeed));
    b->vspeed = static_cast<float>(r.I32(base + kBgVSpeed));
    // Comes last because stretching needs the index read above; the room's width and height must
    // be loaded by then too.
    if (r.Flag(base + kBgStretch)) StretchBackground(b, room);
}

// The view rectangle becomes float while the port rectangle stays integer. The angle is not part
// of the entry and starts at 0.
void ReadView(const CFileRecord& r, RoomView* v) {
    v->visible = r.Flag(kViewVisible);
    v->xview = static_cast<float>(r.I32(kViewX));
    v->yview = static_cast<float>(r.I32(kViewY));
    v->wview = static_cast<float>(r.I32(kViewWidth));
    v->hview = static_cast<float>(r.I32(kViewHeight));
    v->xport = r.I32(kPortX);
    v->yport = r.I32(kPortY);
    v->wport = r.I32(kPortWidth);
    v->hport = r.I32(kPortHeight);
    v->hborder = r.I32(kHBorder);
    v->vborder = r.I32(kVBorder);
    v->hspeed = r.I32(kViewHSpeed);
    v->vspeed = r.I32(kViewVSpeed);
    v->object = r.I32(kFollow);
    v->angle = 0.0f;
}

// Copies the entries of the list whose offset is at `field` of `from` (entries of the stored
// layout, kept as they are in the file).
template <typename Entry>
bool CopyEntries(const CChunkReader& chunk, const CFileRecord& from, uint32_t field, const char* what,
                 std::vector<Entry>& out) {
    CFileRecord offsets, entry;
    uint32_t count = 0;
    // Cleared before anything can fail, so old entries never survive. A failure further down can
    // leave `out` partly filled, and the caller has to give up on false.
    out.clear();
    if (!chunk.List(from, field, what, offsets, count)) return false;
    // The count was checked against the file: its offsets lie in it.
    out.reserve(count);
    Host_HeapPagesAdvise();
    for (uint32_t i = 0; i < count; ++i) {
        // The list holds four-byte offsets, each leading to one entry; the 64-bit product keeps
        // the position from wrapping.
        if (!chunk.Follow(offsets, 4ull * i, sizeof(Entry), what, entry)) return false;
        Entry e;
        // Copied bytewise, since file data need not be aligned for Entry. Entry must therefore
        // match the file layout exactly.
        std::memcpy(&e, entry.Bytes(0, sizeof e), sizeof e);
        out.push_back(e);
    }
    return true;
}

// One layer description of a room entry of version 2 or more.
bool LoadLayer(const CChunkReader& chunk, const CFileRecord& offsets, uint32_t i, CRoom* room) {
    // The description is built in a local and added to the room at the end, so a failed read adds
    // no half-filled layer.
    CFileRecord r;
    if (!chunk.Follow(offsets, 4ull * i, kLayerEntrySize, "layer entry", r)) return false;
    RoomLayerDesc d;
    d.id = r.I32(kLayerId);
    d.kind = r.I32(kLayerKind);
    const int32_t number = r.I32(kLayerDepth);
    // Spreads the stored numbers 100 apart: -1 becomes 0, 0 becomes 100 and 5 becomes 600. The
    // limits keep the product within int32_t, as 21474834 gives 2147483500; numbers beyond them
    // get depth 0.
    d.depth = (number > -21474836 && number < 21474835) ? (number + 1) * 100 : 0;
    if (d.kind == 1) {
        // Takes the same entry again at its full size, since the 16 bytes followed so far end
        // before most of the background fields.
        if (!chunk.Record(r.Offset(), kLayerBackgroundSize, "background layer", r)) return false;
        RoomLayerItem item;
        item.kind = 1;
        RoomBackground& b = item.background;
        ReadBackground(r, kLayerBackground, &b, room);
        const uint32_t colour = r.U32(kLayerColour);
        // The low 24 bits are the blend colour and the top byte is the alpha: 0x80FFFFFF gives
        // blend 0xFFFFFF and alpha 128/255, about 0.5.
        b.blend = static_cast<int32_t>(colour & 0xFFFFFFu);
        b.alpha = static_cast<float>(colour >> 24) / 255.0f;
        d.items.push_back(item);
    } else if (d.kind == 2) {
        const int32_t ids = r.I32(kLayerInstanceCount);
        CFileRecord idList;
        // The id list must pass this check before the loop uses the count to index it.
        if (!chunk.Array(r, kLayerInstanceCount, r.At(kLayerInstanceIds), 4, "instance layer ids", idList)) return false;
        for (int32_t k = 0; k < ids; ++k) {
            // Layers_BuildForRoom makes no element from these items, but they keep the description
            // from being empty, and an empty one would get no layer.
            RoomLayerItem item;
            item.kind = 2;
            item.instanceId = idList.I32(4ull * static_cast<uint32_t>(k));
            d.items.push_back(item);
        }
    } else if (d.kind == 3) {
        RoomLayerItem item;
        item.kind = 3;
        if (!CopyEntries(chunk, r, kLayerTiles, "layer tile", item.tiles)) return false;
        // A tile layer without tiles is still recorded below, only without an item.
        if (!item.tiles.empty()) d.items.push_back(item);
    }
    // Counts layers without items too, so their ids are also covered by the maximum.
    if (d.id > g_RoomLastLayerId) g_RoomLastLayerId = d.id;
    room->layerDescs.push_back(d);
    return true;
}

// The room whose entry's offset is stored at `slot` of the chunk's table.
bool LoadRoom(const CChunkReader& chunk, uint32_t slot, CRoom* room) {
    CFileRecord r;
    if (!chunk.Follow(chunk.Payload(), slot, kRoomEntrySize, "room entry", r)) return false;
    // Has to come before the fields are read: parts that depend on a version may be skipped below
    // and then keep these defaults.
    room->SetDefaults();
    const char* name = nullptr;
    const char* caption = nullptr;
    if (!chunk.Text(r, kName, &name, "room name") || !chunk.Text(r, kCaption, &caption, "room caption")) return false;
    // A missing name becomes an empty string. The copy belongs to the room and is released with
    // MEM_FREE when the room is renamed.
    room->name = VM_StrDup(name != nullptr ? name : "");
    room->caption = VM_StrDup(caption);
    room->width = r.I32(kWidth);
    room->height = r.I32(kHeight);
    room->speed = r.I32(kSpeed);
    room->persistent = r.Flag(kPersistent);
    room->backgroundColour = r.I32(kColour);
    room->showColour = r.Flag(kShowColour);
    if (g_VMSettings.game.compiledCodePresent) {
        const int32_t code = r.I32(kCreationCode);
        room->creationCodeName = VM_StrDup("");
        // -1 means that the room has no creation code. Any other index is first turned into an
        // entry by Code_Create, whose result is then looked up.
        room->creationCode = code == -1 ? nullptr : Code_GetByIndex(Code_Create(code, 0));
    }
    const uint16_t flags = r.U16(kFlags);
    room->viewsEnabled = (flags & 1) != 0;
    room->clearViewBackground = (flags & 2) != 0;
    // This bit works the other way round: flags 0 clears the display, while flags 5 enables the
    // views and does not clear it.
    room->clearDisplay = (flags & 4) == 0;
    // Older game files leave the physics settings at their defaults.
    if (g_GameHeader.version >= 6) {
        room->physicsEnabled = r.Flag(kPhysicsWorld);
        room->gravityX = TruncFloat(r.F32(kGravityX));
        room->gravityY = TruncFloat(r.F32(kGravityY));
        room->pixelsToMetres = r.F32(kPixelsToMetres);
    }

    CFileRecord offsets, entry;
    uint32_t count = 0;
    // Backgrounds and views: the record has eight slots each; further entries are ignored.
    if (!chunk.List(r, kBackgrounds, "background", offsets, count)) return false;
    for (uint32_t i = 0; i < count && i < static_cast<uint32_t>(ROOM_BACKGROUND_COUNT); ++i) {
        if (!chunk.Follow(offsets, 4ull * i, kBackgroundEntrySize, "background entry", entry)) return false;
        RoomBackground* b = room->backgrounds[i];
        // A room's own background entry stores no colour, so it starts white and opaque.
        b->blend = 0xFFFFFF;
        b->alpha = 1.0f;
        ReadBackground(entry, 0, b, room);
    }
    if (!chunk.List(r, kViews, "view", offsets, count)) return false;
    for (uint32_t i = 0; i < count && i < static_cast<uint32_t>(ROOM_VIEW_COUNT); ++i) {
        if (!chunk.Follow(offsets, 4ull * i, kViewEntrySize, "view entry", entry)) return false;
        ReadView(entry, room->views[i]);
    }
    if (!CopyEntries(chunk, r, kInstances, "instance", room->storedInstances)) return false;
    room->hasStoredInstances = !room->storedInstances.empty();
    // The code index becomes the position of its entry in the room-code array; an instance
    // without creation code (most of them) keeps -1, which names no entry.
    for (RoomInstanceEntry& e : room->storedInstances)
        if (e.creationCode != -1) e.creationCode = Code_Create(e.creationCode, 0);
    if (!CopyEntries(chunk, r, kTiles, "tile", room->storedTiles)) return false;
    room->hasStoredTiles = true;
    if (r.I16(kEntryVersion) >= 2) {
        // Reads the entry again with four more bytes, because the record used so far ends where
        // the layer list's offset begins.
        if (!chunk.Record(r.Offset(), kRoomEntryWithLayers, "room entry with its layer list", r) ||
            !chunk.List(r, kLayers, "layer", offsets, count))
            return false;
        for (uint32_t i = 0; i < count; ++i)
            if (!LoadLayer(chunk, offsets, i, room)) return false;
    }
    return true;
}

// Leaves g_RoomOrder alone; callers clear or reload it themselves.
void FreeTemplates() {
    for (CRoom*& r : g_RoomTemplates) {
        Room_Delete(r);
        r = nullptr;
    }
    g_RoomTemplates.clear();
}

// A new empty room at the end of the list, named after its index.
int32_t AppendRoom(CRoom* room) {
    // The size before the push is the new index, with empty slots counted: after 12 slots the room
    // gets index 12 and the name __newroom12. It is not entered in g_RoomOrder, so stepping
    // through the order does not reach it.
    const int32_t index = static_cast<int32_t>(g_RoomTemplates.size());
    char text[128];
    std::snprintf(text, sizeof text, "__newroom%d", index);
    MEM_FREE(room->name);
    room->name = VM_StrDup(text);
    g_RoomTemplates.push_back(room);
    return index;
}

}  // namespace

void Room_Init() {
    FreeTemplates();
    g_RoomOrder.clear();
    g_RoomLastLayerId = 0;
    // The hook is optional and is skipped when no graphics code has set it.
    if (g_RunnerGraphics.resetGui != nullptr) g_RunnerGraphics.resetGui();
}

bool Room_Load(const CGameFileReader& file, const GameFileChunk& chunk) {
    CChunkReader r(file, chunk);
    uint32_t count = 0;
    if (!r.U32(0, count, "room count")) return false;
    // Checked before the resize, so a damaged count cannot ask for a huge list. The old templates
    // are also still intact if this fails.
    if (!r.Has(4, 4ull * count)) return r.Fail(0, "room count %u does not fit the chunk", count);
    FreeTemplates();
    // Sized in advance so that each room's index equals its position in the file's table, even
    // when slots before it are empty.
    g_RoomTemplates.resize(count, nullptr);
    const CFileRecord table = r.Payload();
    for (uint32_t i = 0; i < count; ++i) {
        // A zero offset leaves the slot empty.
        if (table.U32(4ull + 4ull * i) == 0) continue;
        CRoom* room = Room_New();
        // Stored before loading, so a room whose load fails is already owned by the list and is
        // freed with it.
        g_RoomTemplates[i] = room;
        if (!LoadRoom(r, 4 + 4 * i, room)) return false;
    }
    // An order entry naming no room is kept: the room commands check the rooms they go to.
    Room_LoadOrder();
    return true;
}

void Room_LoadOrder() {
    g_RoomOrder.clear();
    for (int32_t i = 0; i < g_GameHeader.roomOrderCount; ++i) g_RoomOrder.push_back(g_GameHeader.RoomOrder(i));
    // Overwrites both id counters with the header's values, whatever they have reached since.
    g_LastInstanceId = g_GameHeader.lastInstanceId;
    g_LastTileId = g_GameHeader.lastTileId;
}

bool Room_Prepare() { return true; }

int32_t Room_Count() { return static_cast<int32_t>(g_RoomTemplates.size()); }

// Gives null both for an index out of range and for an empty slot, so callers need only one test.
CRoom* Room_Get(int32_t index) {
    if (index < 0 || index >= Room_Count()) return nullptr;
    return g_RoomTemplates[static_cast<size_t>(index)];
}

bool Room_Exists(int32_t index) { return Room_Get(index) != nullptr; }

const char* Room_GetName(int32_t index) {
    CRoom* r = Room_Get(index);
    // The text belongs to the room or is a constant: callers must not free it, and it lasts only
    // as long as the room keeps that name.
    return r != nullptr && r->name != nullptr ? r->name : "<undefined>";
}

// Compares exactly, including case, and returns the lowest matching index; empty slots are passed
// over.
int32_t Room_Find(const char* name) {
    if (name == nullptr) return -1;
    for (int32_t i = 0; i < Room_Count(); ++i) {
        CRoom* r = g_RoomTemplates[static_cast<size_t>(i)];
        if (r != nullptr && r->name != nullptr && std::strcmp(r->name, name) == 0) return i;
    }
    return -1;
}

int32_t Room_First() { return g_RoomOrder.empty() ? -1 : g_RoomOrder.front(); }
int32_t Room_Last() { return g_RoomOrder.empty() ? -1 : g_RoomOrder.back(); }

int32_t Room_Previous(int32_t room) {
    // Starts at the second entry because the first has nothing before it. In the order 4, 7, 9 the
    // room before 7 is 4, and 4 itself gives -1.
    for (size_t i = 1; i < g_RoomOrder.size(); ++i)
        if (g_RoomOrder[i] == room) return g_RoomOrder[i - 1];
    return -1;
}

int32_t Room_Next(int32_t room) {
    // Searches from the end, so a repeated room counts at its last place that has a successor: in
    // 3, 5, 3, 8 the room after 3 is 8. The test precedes the decrement, so an empty order ends at
    // once and index 0 is the lowest one compared.
    for (size_t i = g_RoomOrder.size(); i-- > 1;)
        if (g_RoomOrder[i - 1] == room) return g_RoomOrder[i];
    return -1;
}

int32_t Room_Add() {
    CRoom* room = Room_New();
    // Both tables are marked as present although they are still empty.
    room->hasStoredInstances = room->hasStoredTiles = true;
    return AppendRoom(room);
}

int32_t Room_Duplicate(int32_t index) {
    CRoom* source = Room_Get(index);
    if (source == nullptr) return -1;
    CRoom* room = Room_New();
    // The name the copy may bring along is replaced in AppendRoom, so two rooms do not end up
    // sharing it.
    room->CopyFrom(source, false);
    return AppendRoom(room);
}

bool Room_Assign(int32_t destination, int32_t source) {
    CRoom* d = Room_Get(destination);
    CRoom* s = Room_Get(source);
    if (d == nullptr || s == nullptr) return false;
    // The template receives the settings and the stored tables only: its instances are made
    // when the room starts, never inside the template.
    CRoom* room = Room_New();
    // Everything needed from both rooms is copied before `d` is deleted, so assigning a room to
    // itself works as well.
    room->CopyFrom(s, false);
    MEM_FREE(room->name);
    // The destination keeps its own name and index; pointers to its old template are invalid after
    // the delete below.
    room->name = VM_StrDup(d->name);
    Room_Delete(d);
    g_RoomTemplates[static_cast<size_t>(destination)] = room;
    return true;
}

void Room_FreeAll() {
    // Cleared first so that it does not point at a deleted room.
    Run_Room = nullptr;
    FreeTemplates();
    g_RoomOrder.clear();
    g_StepCounter = 0;
}
