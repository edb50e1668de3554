#include "runner/Room_List.h"

#include <cstdio>
#include <cstring>

#include "foundation/MemoryManager.h"
#include "runner/GameFile_Load.h"
#include "runner/Instance_List.h"
#include "runner/Room.h"
#include "runner/Runner_MainLoop.h"
#include "vm/Code_Entry.h"
#include "vm/RValue.h"
#include "runner/Variable_Host.h"

std::vector<CRoom*> g_RoomTemplates;
std::vector<int32_t> g_RoomOrder;
int32_t g_RoomLastLayerId = 0;

namespace {

// A list of the file: u32 count, then count u32 offsets, all inside the file.
bool ReadList(const CGameFileReader& file, uint32_t offset, uint32_t& count, const char* what) {
    count = 0;
    if (offset == 0) return true;
    if (!file.ReadU32(offset, count) || !file.InFile(offset + 4ull, 4ull * count)) {
        GameFile_SetError("ROOM", offset, "%s list lies outside the file", what);
        return false;
    }
    return true;
}

bool EntryOffset(const CGameFileReader& file, uint32_t list, uint32_t i, uint32_t size, uint32_t& out,
                 const char* what) {
    if (!file.ReadU32(list + 4ull + 4ull * i, out) || !file.InFile(out, size)) {
        GameFile_SetError("ROOM", list + 4ull + 4ull * i, "%s entry %u lies outside the file", what, i);
        return false;
    }
    return true;
}

int32_t I32At(const CGameFileReader& file, uint64_t at) {
    int32_t v = 0;
    file.ReadI32(at, v);
    return v;
}

float F32At(const CGameFileReader& file, uint64_t at) {
    uint32_t bits = 0;
    file.ReadU32(at, bits);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

int32_t TruncFloat(float f) { return (f > -2147483648.0f && f < 2147483647.0f) ? static_cast<int32_t>(f) : 0; }

// The stretch scale of a background to the room size.
void StretchBackground(RoomBackground* b, const CRoom* room) {
    int32_t w = 0, h = 0;
    if (g_VariableHost.backgroundSize == nullptr || !g_VariableHost.backgroundSize(b->index, &w, &h)) return;
    if (w > 0) b->xscale = static_cast<float>(static_cast<double>(static_cast<float>(room->width)) / static_cast<float>(w));
    if (h > 0) b->yscale = static_cast<float>(static_cast<double>(static_cast<float>(room->height)) / static_cast<float>(h));
}

// A tile list (count and offsets of 48-byte entries) copied out of the file.
bool ReadTiles(const CGameFileReader& file, uint32_t list, std::vector<RoomTileEntry>& out) {
    uint32_t count = 0, entry = 0;
    out.clear();
    if (!ReadList(file, list, count, "tile")) return false;
    for (uint32_t i = 0; i < count; ++i) {
        if (!EntryOffset(file, list, i, sizeof(RoomTileEntry), entry, "tile")) return false;
        RoomTileEntry t;
        std::memcpy(&t, file.Base() + entry, sizeof t);
        out.push_back(t);
    }
    return true;
}

// The layer descriptions of a room entry of version 2 or more.
bool LoadLayers(const CGameFileReader& file, uint32_t list, CRoom* room) {
    uint32_t count = 0, entry = 0;
    if (!ReadList(file, list, count, "layer")) return false;
    for (uint32_t i = 0; i < count; ++i) {
        if (!EntryOffset(file, list, i, 16, entry, "layer")) return false;
        RoomLayerDesc d;
        d.id = I32At(file, entry);
        d.kind = I32At(file, entry + 4);
        const int32_t number = I32At(file, entry + 8);
        d.depth = (number > -21474836 && number < 21474835) ? (number + 1) * 100 : 0;
        if (d.kind == 1) {
            if (!file.InFile(entry, 56)) {
                GameFile_SetError("ROOM", entry, "background layer %u lies outside the file", i);
                return false;
            }
            RoomLayerItem item;
            item.kind = 1;
            RoomBackground& b = item.background;
            b.visible = I32At(file, entry + 12) != 0;
            b.foreground = I32At(file, entry + 16) != 0;
            b.index = I32At(file, entry + 20);
            b.x = static_cast<float>(I32At(file, entry + 24));
            b.y = static_cast<float>(I32At(file, entry + 28));
            b.htiled = I32At(file, entry + 32) != 0;
            b.vtiled = I32At(file, entry + 36) != 0;
            b.hspeed = static_cast<float>(I32At(file, entry + 40));
            b.vspeed = static_cast<float>(I32At(file, entry + 44));
            if (I32At(file, entry + 48) != 0) StretchBackground(&b, room);
            uint32_t colour = 0;
            file.ReadU32(entry + 52, colour);
            b.blend = static_cast<int32_t>(colour & 0xFFFFFFu);
            b.alpha = static_cast<float>(colour >> 24) / 255.0f;
            d.items.push_back(item);
        } else if (d.kind == 2) {
            int32_t ids = 0;
            if (!file.ReadI32(entry + 12ull, ids) || ids < 0 || !file.InFile(entry + 16ull, 4ull * static_cast<uint32_t>(ids))) {
                GameFile_SetError("ROOM", entry + 12ull, "instance layer %u lies outside the file", i);
                return false;
            }
            for (int32_t k = 0; k < ids; ++k) {
                RoomLayerItem item;
                item.kind = 2;
                item.instanceId = I32At(file, entry + 16ull + 4ull * static_cast<uint32_t>(k));
                d.items.push_back(item);
            }
        } else if (d.kind == 3) {
            uint32_t tiles = 0;
            file.ReadU32(entry + 12, tiles);
            RoomLayerItem item;
            item.kind = 3;
            if (!ReadTiles(file, tiles, item.tiles)) return false;
            if (!item.tiles.empty()) d.items.push_back(item);
        }
        if (d.id > g_RoomLastLayerId) g_RoomLastLayerId = d.id;
        room->layerDescs.push_back(d);
    }
    return true;
}

bool LoadRoom(const CGameFileReader& file, uint32_t at, CRoom* room) {
    constexpr uint32_t kEntrySize = 88;  // the layer offset at 88 is checked on its own
    if (!file.InFile(at, kEntrySize)) {
        GameFile_SetError("ROOM", at, "room entry lies outside the file");
        return false;
    }
    room->SetDefaults();
    uint32_t nameOffset = 0, captionOffset = 0;
    file.ReadU32(at, nameOffset);
    file.ReadU32(at + 4ull, captionOffset);
    const char* name = nameOffset != 0 ? file.Text(nameOffset) : "";
    const char* caption = captionOffset != 0 ? file.Text(captionOffset) : nullptr;
    if (name == nullptr || (captionOffset != 0 && caption == nullptr)) {
        GameFile_SetError("ROOM", at, "room name or caption is not a text inside the file");
        return false;
    }
    room->name = VM_StrDup(name);
    room->caption = VM_StrDup(caption);
    room->width = I32At(file, at + 8);
    room->height = I32At(file, at + 12);
    room->speed = I32At(file, at + 16);
    room->persistent = I32At(file, at + 20) != 0;
    room->backgroundColour = I32At(file, at + 24);
    room->showColour = I32At(file, at + 28) != 0;
    if (g_bCompiledCodePresent) {
        const int32_t code = I32At(file, at + 32);
        room->creationCodeName = VM_StrDup("");
        room->creationCode = code == -1 ? nullptr : Code_GetByIndex(Code_Create(code, 0));
    }
    uint16_t flags = 0;
    file.ReadU16(at + 36, flags);
    room->viewsEnabled = (flags & 1) != 0;
    room->clearViewBackground = (flags & 2) != 0;
    room->clearDisplay = (flags & 4) == 0;
    if (g_GameHeader.version >= 6) {
        room->physicsEnabled = I32At(file, at + 56) != 0;
        room->gravityX = TruncFloat(F32At(file, at + 76));
        room->gravityY = TruncFloat(F32At(file, at + 80));
        room->pixelsToMetres = F32At(file, at + 84);
    }

    uint32_t list = 0, count = 0, entry = 0;
    // Backgrounds: the record has eight slots; further entries are ignored.
    file.ReadU32(at + 40, list);
    if (!ReadList(file, list, count, "background")) return false;
    for (uint32_t i = 0; i < count && i < static_cast<uint32_t>(ROOM_BACKGROUND_COUNT); ++i) {
        if (!EntryOffset(file, list, i, 40, entry, "background")) return false;
        RoomBackground* b = room->backgrounds[i];
        b->visible = I32At(file, entry) != 0;
        b->foreground = I32At(file, entry + 4) != 0;
        b->index = I32At(file, entry + 8);
        b->x = static_cast<float>(I32At(file, entry + 12));
        b->y = static_cast<float>(I32At(file, entry + 16));
        b->htiled = I32At(file, entry + 20) != 0;
        b->vtiled = I32At(file, entry + 24) != 0;
        b->hspeed = static_cast<float>(I32At(file, entry + 28));
        b->vspeed = static_cast<float>(I32At(file, entry + 32));
        b->blend = 0xFFFFFF;
        b->alpha = 1.0f;
        if (I32At(file, entry + 36) != 0) StretchBackground(b, room);
    }
    file.ReadU32(at + 44, list);
    if (!ReadList(file, list, count, "view")) return false;
    for (uint32_t i = 0; i < count && i < static_cast<uint32_t>(ROOM_VIEW_COUNT); ++i) {
        if (!EntryOffset(file, list, i, 56, entry, "view")) return false;
        RoomView* v = room->views[i];
        v->visible = I32At(file, entry) != 0;
        v->xview = static_cast<float>(I32At(file, entry + 4));
        v->yview = static_cast<float>(I32At(file, entry + 8));
        v->wview = static_cast<float>(I32At(file, entry + 12));
        v->hview = static_cast<float>(I32At(file, entry + 16));
        v->xport = I32At(file, entry + 20);
        v->yport = I32At(file, entry + 24);
        v->wport = I32At(file, entry + 28);
        v->hport = I32At(file, entry + 32);
        v->hborder = I32At(file, entry + 36);
        v->vborder = I32At(file, entry + 40);
        v->hspeed = I32At(file, entry + 44);
        v->vspeed = I32At(file, entry + 48);
        v->object = I32At(file, entry + 52);
        v->angle = 0.0f;
    }
    file.ReadU32(at + 48, list);
    if (!ReadList(file, list, count, "instance")) return false;
    room->storedInstances.clear();
    room->hasStoredInstances = count > 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (!EntryOffset(file, list, i, sizeof(RoomInstanceEntry), entry, "instance")) return false;
        RoomInstanceEntry e;
        std::memcpy(&e, file.Base() + entry, sizeof e);
        // The code index becomes the position of its entry in the room-code array.
        e.creationCode = Code_Create(e.creationCode, 0);
        room->storedInstances.push_back(e);
    }
    file.ReadU32(at + 52, list);
    if (!ReadTiles(file, list, room->storedTiles)) return false;
    room->hasStoredTiles = true;
    int16_t entryVersion = 0;
    uint16_t versionWord = 0;
    file.ReadU16(at + 38, versionWord);
    entryVersion = static_cast<int16_t>(versionWord);
    if (entryVersion >= 2) {
        uint32_t layers = 0;
        if (!file.ReadU32(at + 88, layers)) {
            GameFile_SetError("ROOM", at + 88, "room layer list offset lies outside the file");
            return false;
        }
        if (!LoadLayers(file, layers, room)) return false;
    }
    return true;
}

void FreeTemplates() {
    for (CRoom*& r : g_RoomTemplates) {
        Room_Delete(r);
        r = nullptr;
    }
    g_RoomTemplates.clear();
}

// A new empty room at the end of the list, named after its index.
int32_t AppendRoom(CRoom* room) {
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
    GameFile_SetChunkLoader("ROOM", Room_Load);
}

bool Room_Load(const CGameFileReader& file, const GameFileChunk& chunk) {
    CChunkReader r(file, chunk);
    uint32_t count = 0;
    if (!r.U32(0, count, "room count")) return false;
    if (!r.Has(4, 4ull * count)) return r.Fail(0, "room count %u does not fit the chunk", count);
    FreeTemplates();
    g_RoomTemplates.resize(count, nullptr);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t at = 0;
        r.U32(4 + 4 * i, at, "room offset");
        if (at == 0) continue;
        CRoom* room = Room_New();
        g_RoomTemplates[i] = room;
        if (!LoadRoom(file, at, room)) return false;
    }
    // An order entry naming no room is kept: the room commands check the rooms they go to.
    Room_LoadOrder();
    return true;
}

void Room_LoadOrder() {
    g_RoomOrder.clear();
    for (int32_t i = 0; i < g_GameHeader.roomOrderCount; ++i) g_RoomOrder.push_back(g_GameHeader.RoomOrder(i));
    g_LastInstanceId = g_GameHeader.lastInstanceId;
    g_LastTileId = g_GameHeader.lastTileId;
}

bool Room_Prepare() { return true; }

int32_t Room_Count() { return static_cast<int32_t>(g_RoomTemplates.size()); }

CRoom* Room_Get(int32_t index) {
    if (index < 0 || index >= Room_Count()) return nullptr;
    return g_RoomTemplates[static_cast<size_t>(index)];
}

bool Room_Exists(int32_t index) { return Room_Get(index) != nullptr; }

const char* Room_GetName(int32_t index) {
    CRoom* r = Room_Get(index);
    return r != nullptr && r->name != nullptr ? r->name : "<undefined>";
}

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
    for (size_t i = 1; i < g_RoomOrder.size(); ++i)
        if (g_RoomOrder[i] == room) return g_RoomOrder[i - 1];
    return -1;
}

int32_t Room_Next(int32_t room) {
    for (size_t i = g_RoomOrder.size(); i-- > 1;)
        if (g_RoomOrder[i - 1] == room) return g_RoomOrder[i];
    return -1;
}

int32_t Room_Add() {
    CRoom* room = Room_New();
    room->hasStoredInstances = room->hasStoredTiles = true;
    return AppendRoom(room);
}

int32_t Room_Duplicate(int32_t index) {
    CRoom* source = Room_Get(index);
    if (source == nullptr) return -1;
    CRoom* room = Room_New();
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
    room->CopyFrom(s, false);
    MEM_FREE(room->name);
    room->name = VM_StrDup(d->name);
    Room_Delete(d);
    g_RoomTemplates[static_cast<size_t>(destination)] = room;
    return true;
}

void Room_FreeAll() {
    Run_Room = nullptr;
    FreeTemplates();
    g_RoomOrder.clear();
    g_StepCounter = 0;
}
