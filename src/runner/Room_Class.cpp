// The room record: defaults, copying from a template, and the room's two instance lists.
#include "runner/Room.h"

#include "foundation/MemoryManager.h"
#include "host/Host_HeapPages.h"
#include "runner/Instance.h"
#include "runner/Instance_List.h"
#include "runner/Object_Class.h"
#include "runner/Room_Layers.h"
#include "runner/Runner_Physics.h"
#include "vm/Code_Entry.h"
#include "vm/RValue.h"

#include <cstring>
#include <unordered_map>

CRoom* Room_New() {
    CRoom* r = new CRoom();
    for (auto& b : r->backgrounds) b = new RoomBackground();
    for (auto& v : r->views) v = new RoomView();
    r->SetDefaults();
    return r;
}

void Room_Delete(CRoom* room) {
    if (room == nullptr) return;
    room->Destroy();
    delete room;
}

void CRoom::SetDefaults() {
    MEM_FREE(caption);
    caption = nullptr;
    speed = 30;
    width = 640;
    height = 480;
    persistent = 0;
    backgroundColour = 0xC0C0C0;
    showColour = 1;
    for (auto& b : backgrounds) {
        if (b == nullptr) b = new RoomBackground();
        *b = RoomBackground();
        b->htiled = b->vtiled = 1;
    }
    viewsEnabled = 0;
    clearViewBackground = 0;
    clearDisplay = 1;
    for (auto& v : views) {
        if (v == nullptr) v = new RoomView();
        *v = RoomView();
    }
    MEM_FREE(creationCodeName);
    creationCodeName = nullptr;
    creationCode = nullptr;
    // The world goes first: its bodies leave their instances before the instances go.
    if (physicsWorld != nullptr && g_PhysicsHooks.destroyWorld != nullptr) g_PhysicsHooks.destroyWorld(this);
    physicsWorld = nullptr;
    physicsEnabled = 0;
    gravityX = gravityY = 0;
    pixelsToMetres = 0.1f;
    DeleteAllInstances();
    createdIds.clear();
    layerDescs.clear();
    FreeTiles();
}

void CRoom::Destroy() {
    SetDefaults();
    storedInstances.clear();
    storedTiles.clear();
    hasStoredInstances = hasStoredTiles = false;
    MEM_FREE(name);
    name = nullptr;
    for (auto& b : backgrounds) {
        delete b;
        b = nullptr;
    }
    for (auto& v : views) {
        delete v;
        v = nullptr;
    }
}

void CRoom::CopyFrom(const CRoom* source, bool createFromTable) {
    SetDefaults();
    if (source == nullptr) return;
    caption = VM_StrDup(source->caption);
    creationCodeName = VM_StrDup(source->creationCodeName);
    width = source->width;
    height = source->height;
    speed = source->speed;
    persistent = source->persistent;
    backgroundColour = source->backgroundColour;
    showColour = source->showColour;
    creationCode = source->creationCode;
    physicsEnabled = source->physicsEnabled;
    gravityX = source->gravityX;
    gravityY = source->gravityY;
    pixelsToMetres = source->pixelsToMetres;
    if (g_PhysicsHooks.createWorld != nullptr && (source->physicsWorld != nullptr || source->physicsEnabled))
        g_PhysicsHooks.createWorld(this, source);
    for (int32_t i = 0; i < ROOM_BACKGROUND_COUNT; ++i)
        if (source->backgrounds[i] != nullptr) *backgrounds[i] = *source->backgrounds[i];
    viewsEnabled = source->viewsEnabled;
    clearViewBackground = source->clearViewBackground;
    clearDisplay = source->clearDisplay;
    for (int32_t i = 0; i < ROOM_VIEW_COUNT; ++i)
        if (source->views[i] != nullptr) *views[i] = *source->views[i];
    // The stored tables are copied: a room filled from another never shares them, so editing
    // one room's tables leaves the other's alone. A live room made from the table keeps no
    // instance table of its own: only templates are read and edited (room_instance_add), and
    // its instances come straight from the template's.
    hasStoredInstances = source->hasStoredInstances;
    hasStoredTiles = source->hasStoredTiles;
    if (!createFromTable) storedInstances = source->storedInstances;
    storedTiles = source->storedTiles;
    layerDescs = source->layerDescs;

    if (createFromTable && hasStoredInstances) {
        const std::vector<RoomInstanceEntry>& table = source->storedInstances;
        createdIds.clear();
        createdIds.reserve(table.size());
        ObjectTable_Reserve(static_cast<int32_t>(table.size()));
        Host_HeapPagesAdvise();
        // The layer of each listed instance id, the first layer that lists it winning: one pass
        // over the layers instead of one per instance.
        std::unordered_map<int32_t, int32_t> layerOf;
        for (const RoomLayerDesc& d : layerDescs) {
            if (d.kind != 2) continue;
            for (const RoomLayerItem& item : d.items)
                if (item.kind == 2) layerOf.emplace(item.instanceId, d.id);
        }
        bool refused = false;
        for (const RoomInstanceEntry& e : table) {
            if (e.objectIndex < 0) continue;
            if (!Instance_BudgetHasRoom()) {  // the rest of the room's instances are left out
                if (!refused) Instance_ReportBudgetFull("room instances");
                refused = true;
                continue;
            }
            CInstance* i = new CInstance(static_cast<float>(e.x), static_cast<float>(e.y), e.id, e.objectIndex, true);
            i->creationCode = Code_GetByIndex(e.creationCode);
            i->SetImageScaleX(e.xscale);
            i->SetImageScaleY(e.yscale);
            i->imageBlend = static_cast<int32_t>(e.colour & 0xFFFFFFu);
            i->imageAlpha = static_cast<float>(e.colour >> 24) / 255.0f;
            i->SetImageAngle(e.rotation);
            // Most rooms list no instance on a layer: no look-up for them.
            const auto layer = layerOf.empty() ? layerOf.end() : layerOf.find(e.id);
            i->layer = layer != layerOf.end() ? layer->second : -1;
            RunnerPhysics_CreateBody(i, this);
            InstanceList_InsertByDepth(active, i);
            Instance_HashInsert(i);
            createdIds.push_back(e.id);
        }
    }
    if (createFromTable && hasStoredTiles) {
        if (!storedTiles.empty()) {
            const int32_t n = static_cast<int32_t>(storedTiles.size());
            tiles = static_cast<RoomTile*>(MEM_ALLOC(MemoryManager_ArrayBytes(n, sizeof(RoomTile))));
            for (int32_t k = 0; k < n; ++k) tiles[k] = RoomTile_FromEntry(storedTiles[static_cast<size_t>(k)]);
            tileCount = tileCapacity = n;
        }
    } else if (createFromTable && source->tileCount > 0) {
        // A room without stored tiles (made at run time) passes on its live ones.
        tiles = static_cast<RoomTile*>(MEM_ALLOC(MemoryManager_ArrayBytes(source->tileCount, sizeof(RoomTile))));
        std::memcpy(tiles, source->tiles, sizeof(RoomTile) * static_cast<size_t>(source->tileCount));
        tileCount = tileCapacity = source->tileCount;
    }
}

CInstance* CRoom::CreateInstance(float px, float py, int32_t objectIndex) {
    ++g_LastInstanceId;
    CInstance* i = new CInstance(px, py, g_LastInstanceId, objectIndex, true);
    RunnerPhysics_CreateBody(i, this);
    InstanceList_InsertByDepth(active, i);
    Instance_HashInsert(i);
    Layer_AddInstance(i);
    return i;
}

void CRoom::AddInstance(CInstance* instance) {
    InstanceList_InsertByDepth(active, instance);
    Instance_HashInsert(instance);
    Layer_AddInstance(instance);
}

void CRoom::DeleteInstance(CInstance* instance) {
    Layer_RemoveInstance(instance);
    Instance_HashRemoveInstance(instance);
    // The flag may have changed during this phase: the list the instance is in decides.
    InstanceList_Remove(instance->listing.roomList == &deactivatedList ? deactivatedList : active, instance);
    Instance_Delete(instance);
}

void CRoom::DeleteAllInstances() {
    // The id table holds nothing but this room's instances (the current room's end): it is
    // emptied in one step and the lists let go of their instances whole, so that each instance
    // is only deleted, in the order the lists give.
    if (!Instance_HashDropInstancesOf(active, deactivatedList)) {
        DeleteAllActive();
        DeleteAllDeactivated();
        return;
    }
    for (RoomInstanceList* list : {&active, &deactivatedList}) {
        CInstance* i = InstanceList_DetachAll(*list);
        while (i != nullptr) {
            CInstance* next = i->next;
            i->next = i->prev = nullptr;
            i->listing.roomList = nullptr;
            Layer_RemoveInstance(i);
            Instance_Delete(i);
            i = next;
        }
    }
}

void CRoom::DeleteAllActive() {
    while (active.head != nullptr) {
        CInstance* i = active.head;
        Layer_RemoveInstance(i);
        Instance_HashRemoveInstance(i);
        InstanceList_Remove(active, i);
        Instance_Delete(i);
    }
}

void CRoom::DeleteAllDeactivated() {
    while (deactivatedList.head != nullptr) {
        CInstance* i = deactivatedList.head;
        Layer_RemoveInstance(i);
        Instance_HashRemoveInstance(i);
        InstanceList_Remove(deactivatedList, i);
        Instance_Delete(i);
    }
}

namespace {
// The room whose list was last walked clean of marked instances, and the mark count then.
const CRoom* s_walked = nullptr;
uint64_t s_walkedAt = 0;
}  // namespace

void Room_ForgetRemovalProof() {
    s_walked = nullptr;
    s_walkedAt = 0;
}

void CRoom::RemoveMarked() {
    // No instance was marked (nor a marked one listed) since this room's list was last walked
    // clean: nothing to remove, and no walk of every instance.
    const uint64_t serial = g_InstanceMarkSerial;
    if (s_walked == this && s_walkedAt == serial) return;
    InstanceList_RemoveMarked(active, [](RoomInstanceList& list, CInstance* i) {
        Layer_RemoveInstance(i);
        Instance_HashRemoveInstance(i);
        InstanceList_Remove(list, i);
        Instance_Delete(i);
    });
    s_walked = this;
    s_walkedAt = serial;
}

void CRoom::UpdateDeactivation() {
    CInstance* i = deactivatedList.head;
    while (i != nullptr) {
        CInstance* next = i->next;
        if (!i->deactivated) {
            InstanceList_Remove(deactivatedList, i);
            InstanceList_InsertByDepth(active, i);
            if (i->object != nullptr) i->object->AddInstance(i);
        }
        i = next;
    }
    i = active.head;
    while (i != nullptr) {
        CInstance* next = i->next;
        if (i->deactivated) {
            InstanceList_Remove(active, i);
            InstanceList_Append(deactivatedList, i);
            if (i->object != nullptr) i->object->RemoveInstance(i);
        }
        i = next;
    }
}

int32_t CRoom::AddStoredInstance(float px, float py, int32_t objectIndex) {
    ++g_LastInstanceId;
    auto trunc = [](float f) -> int32_t {
        return (f > -2147483648.0f && f < 2147483647.0f) ? static_cast<int32_t>(f) : 0;
    };
    RoomInstanceEntry e{trunc(px), trunc(py), objectIndex, g_LastInstanceId, -1, 1.0f, 1.0f, 0xFFFFFFFFu, 0.0f};
    storedInstances.push_back(e);
    hasStoredInstances = true;
    return e.id;
}

void CRoom::ClearStoredInstances() {
    storedInstances.clear();
    hasStoredInstances = true;
}

int32_t CRoom::AddStoredTile(int32_t background, int32_t left, int32_t top, int32_t width, int32_t height, int32_t px,
                             int32_t py, int32_t depth, float xscale, float yscale, uint32_t colour) {
    ++g_LastTileId;
    storedTiles.push_back({px, py, background, left, top, width, height, depth, g_LastTileId, xscale, yscale, colour});
    hasStoredTiles = true;
    return g_LastTileId;
}

void CRoom::ClearStoredTiles() {
    storedTiles.clear();
    hasStoredTiles = true;
}

void CRoom::ScrollBackgrounds() {
    for (RoomBackground* b : backgrounds) {
        if (b == nullptr) continue;
        b->x += b->hspeed;
        b->y += b->vspeed;
    }
}

int32_t CRoom::FindLayerOfInstance(int32_t instanceId) const {
    for (const RoomLayerDesc& d : layerDescs) {
        if (d.kind != 2) continue;
        for (const RoomLayerItem& item : d.items)
            if (item.kind == 2 && item.instanceId == instanceId) return d.id;
    }
    return -1;
}
