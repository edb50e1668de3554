// The run-time layers of a room: built at room start from the room's layer descriptions, one
// global list in ascending depth, each layer holding elements for its background, its tiles and
// the instances placed on it. Layers, elements and the tiles of tile elements come from pools
// made once and reused across rooms. Layers are membership only: nothing draws through them.
#pragma once

#include <cstdint>

#include "vm/QVObjectBase.h"

class CInstance;
class CRoom;
struct RoomBackground;
struct RoomTile;
struct RoomTileEntry;

enum LayerElementKind : int32_t { LAYER_ELEMENT_BACKGROUND = 1, LAYER_ELEMENT_INSTANCE = 2, LAYER_ELEMENT_TILES = 3 };

class CLayer;

struct CLayerElement {
    int32_t kind = 0;
    CLayerElement* next = nullptr;
    CLayerElement* prev = nullptr;
    CLayer* owner = nullptr;  // the layer whose list holds it; null once given back
    // Background elements: the description item's background (not owned).
    RoomBackground* background = nullptr;
    // Instance elements.
    int32_t instanceId = -1;
    CInstance* instance = nullptr;
    // Tile elements: the description item's tiles and the run of the tile store they became.
    const RoomTileEntry* tileTable = nullptr;
    int32_t tileCount = 0;
    RoomTile* tiles = nullptr;
};

struct LayerElementList {
    CLayerElement* head = nullptr;
    CLayerElement* tail = nullptr;
    int32_t count = 0;
};

class CLayer : public QVObjectBase {
public:
    CLayer() : QVObjectBase(0, 0) {}
    int32_t id = -1;
    int32_t depth = 0;
    LayerElementList elements;
    CLayer* next = nullptr;
    CLayer* prev = nullptr;
};

// The layer list, lowest depth first.
CLayer* Layers_First();
int32_t Layers_Count();

// Makes the pools and the tile store on first use.
void Layers_EnsurePools();
// Builds the layers of a room's descriptions and places every instance of the id table.
void Layers_BuildForRoom(CRoom* room);
// Room end: every layer and element back to its pool; the tile store is emptied for reuse.
void Layers_RemoveAll();
// Puts an instance on the layer of its layer id (the lowest layer when it has none).
void Layer_AddInstance(CInstance* instance);
// Takes an instance off its layer.
void Layer_RemoveInstance(CInstance* instance);

// The layer of an id; null for an unknown id.
CLayer* Layer_Find(int32_t id);
// Process end: the pools, their records and the tile store are freed.
void Layers_ReleaseAll();

// What the pools and the tile store hold: records made so far per pool (layers, background,
// instance and tile elements), and the tile store's capacity and use.
struct LayerPoolStats {
    int32_t layersMade = 0, backgroundsMade = 0, instancesMade = 0, tileElementsMade = 0;
    int32_t tileCapacity = 0, tilesUsed = 0;
};
LayerPoolStats Layers_PoolStats();
