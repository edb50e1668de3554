// A room at run time: its size, speed, caption and colours, its eight background slots and
// eight views, and the list of its active instances. The current room is one global pointer.
#pragma once

#include <cstdint>
#include <vector>

class CInstance;
class CCode;
class CPhysicsWorld;

constexpr int32_t ROOM_BACKGROUND_COUNT = 8;
constexpr int32_t ROOM_VIEW_COUNT = 8;

struct RoomBackground {
    uint8_t visible = 0;
    uint8_t foreground = 0;
    int32_t index = -1;  // background resource
    float x = 0.0f, y = 0.0f;
    uint8_t htiled = 0, vtiled = 0;
    float hspeed = 0.0f, vspeed = 0.0f;
    float xscale = 1.0f, yscale = 1.0f;
    int32_t blend = 0xFFFFFF;
    float alpha = 1.0f;
};

struct RoomView {
    uint8_t visible = 0;
    float xview = 0.0f, yview = 0.0f, wview = 640.0f, hview = 480.0f;
    int32_t xport = 0, yport = 0, wport = 640, hport = 480;
    float angle = 0.0f;
    int32_t hborder = 32, vborder = 32;
    int32_t hspeed = -1, vspeed = -1;
    int32_t object = -1;     // followed object
    int32_t surfaceId = -1;
};

// The instances of an active list that were placed with one depth: the first of them in the
// list, and how many there are.
struct RoomDepthRun {
    float depth;
    int32_t count;
    CInstance* first;
};

// The active instances, chained through CInstance::next.
struct RoomInstanceList {
    CInstance* head = nullptr;
    CInstance* tail = nullptr;
    int32_t count = 0;
    // The depths of the list in increasing order, each with its first instance, so that an
    // insert by depth finds its place without a walk (kept by Instance_List.cpp). Valid while
    // the list holds no instance placed with a NaN depth; an emptied list starts again.
    std::vector<RoomDepthRun> depthRuns;
    bool depthRunsValid = true;
};

// A stored instance of a room (the same 36-byte layout as in the game file).
struct RoomInstanceEntry {
    int32_t x;
    int32_t y;
    int32_t objectIndex;  // negative: the entry makes no instance
    int32_t id;
    int32_t creationCode; // position in the room-code array, -1 none
    float xscale;
    float yscale;
    uint32_t colour;      // blend in the low 24 bits, alpha 0-255 in the top byte
    float rotation;
};
static_assert(sizeof(RoomInstanceEntry) == 36, "a stored instance is 36 bytes");

// A stored tile of a room (the same 48-byte layout as in the game file).
struct RoomTileEntry {
    int32_t x, y;
    int32_t background;
    int32_t left, top, width, height;
    int32_t depth;
    int32_t id;
    float xscale, yscale;
    uint32_t colour;
};
static_assert(sizeof(RoomTileEntry) == 48, "a stored tile is 48 bytes");

// A live tile of a room: a rectangle of a background drawn at a depth among the instances.
struct RoomTile {
    float x = 0.0f, y = 0.0f;
    int32_t background = -1;
    int32_t left = 0, top = 0, width = 0, height = 0;  // the region of the background
    float depth = 0.0f;
    int32_t id = 0;
    float xscale = 1.0f, yscale = 1.0f;
    int32_t blend = 0xFFFFFF;
    float alpha = 1.0f;
    uint8_t visible = 1;
};

// The live form of a stored tile (blend and alpha from its colour word).
RoomTile RoomTile_FromEntry(const RoomTileEntry& e);

// One item of a layer description: a background (kind 1), an instance id (kind 2) or a table
// of tiles (kind 3).
struct RoomLayerItem {
    int32_t kind = 0;
    RoomBackground background;
    int32_t instanceId = 0;
    std::vector<RoomTileEntry> tiles;
};

// A layer as the room describes it; the live layers are built from these when the room starts.
struct RoomLayerDesc {
    int32_t id = 0;
    int32_t kind = 0;   // 1 background, 2 instances, 3 tiles
    int32_t depth = 0;  // (depth number + 1) * 100
    std::vector<RoomLayerItem> items;
};

class CRoom {
public:
    char* caption = nullptr;  // owned (tracked memory)
    int32_t speed = 30;
    int32_t width = 640;
    int32_t height = 480;
    uint8_t persistent = 0;
    int32_t backgroundColour = 0;
    uint8_t showColour = 1;
    RoomBackground* backgrounds[ROOM_BACKGROUND_COUNT] = {};
    uint8_t viewsEnabled = 0;
    RoomView* views[ROOM_VIEW_COUNT] = {};
    RoomInstanceList active;
    CPhysicsWorld* physicsWorld = nullptr;  // null when the room has none

    // Further settings and contents kept by the room module.
    uint8_t clearViewBackground = 0;
    uint8_t clearDisplay = 1;
    char* creationCodeName = nullptr;  // owned (tracked memory)
    CCode* creationCode = nullptr;     // held by the room-code array (not owned)
    uint8_t physicsEnabled = 0;
    int32_t gravityX = 0, gravityY = 0;
    float pixelsToMetres = 0.1f;
    RoomInstanceList deactivatedList;  // deactivated instances, in order of arrival
    std::vector<int32_t> createdIds;   // ids made from the stored table at the last instantiation
    bool hasStoredInstances = false;   // the stored instance table exists
    bool hasStoredTiles = false;
    std::vector<RoomInstanceEntry> storedInstances;
    std::vector<RoomTileEntry> storedTiles;
    char* name = nullptr;              // the room's own copy of its name (tracked memory)
    std::vector<RoomLayerDesc> layerDescs;
    // The live tiles (tracked memory), kept in draw order by SortTiles; the cached index is
    // the tile last added or found, -1 none.
    RoomTile* tiles = nullptr;
    int32_t tileCount = 0;
    int32_t tileCapacity = 0;
    int32_t cachedTile = -1;

    // Every field to its default, both instance lists deleted, stored tables kept.
    void SetDefaults();
    // Fills this room from a template: settings and stored tables are copied; with
    // createFromTable the stored instances become live instances of this room.
    void CopyFrom(const CRoom* source, bool createFromTable);
    // A new instance with the next instance id, in the active list and the id table.
    CInstance* CreateInstance(float x, float y, int32_t objectIndex);
    // An existing instance into the active list by depth and into the id table.
    void AddInstance(CInstance* instance);
    // Out of its list and the id table, then deleted.
    void DeleteInstance(CInstance* instance);
    // Both lists' instances out of the id table and deleted (active ones first).
    void DeleteAllInstances();
    void DeleteAllActive();
    void DeleteAllDeactivated();
    // Deletes the active instances marked for removal.
    void RemoveMarked();
    // Moves instances between the two lists by their deactivated flag.
    void UpdateDeactivation();
    // Appends a stored instance with a new id (room_instance_add); answers the id.
    int32_t AddStoredInstance(float x, float y, int32_t objectIndex);
    // Empties the stored instance table (room_instance_clear); the table stays present.
    void ClearStoredInstances();
    // Appends a stored tile with a new tile id (room_tile_add); answers the id.
    int32_t AddStoredTile(int32_t background, int32_t left, int32_t top, int32_t width, int32_t height, int32_t x,
                          int32_t y, int32_t depth, float xscale, float yscale, uint32_t colour);
    // Empties the stored tile table (room_tile_clear).
    void ClearStoredTiles();
    void ScrollBackgrounds();
    // The id of the first instance layer (in description order) that holds the instance id;
    // -1 when none.
    int32_t FindLayerOfInstance(int32_t instanceId) const;
    // ---- Live tiles ----
    // Appends a copy with the next tile id (the array grows by 10); answers its index.
    int32_t AddTile(const RoomTile& tile);
    // The index of the tile with that id, or -1.
    int32_t FindTile(int32_t id);
    // Removes the tile at an index (out of range: nothing), keeping the order of the rest.
    void DeleteTile(int32_t index);
    void TileLayerHide(float depth);
    void TileLayerShow(float depth);
    void TileLayerShift(float depth, float dx, float dy);
    void TileLayerDepth(float depth, float newDepth);
    void DeleteTileLayer(float depth);
    void DeleteTileLayerAt(float depth, float px, float py);
    // The index of the tile at that depth holding the point whose centre is nearest, or -1.
    int32_t TileLayerFind(float depth, float px, float py);
    // Orders the tiles by descending depth, equal depths keeping their order.
    void SortTiles();
    void FreeTiles();
    // Teardown: instances, views, backgrounds and owned texts.
    void Destroy();
};

// A new room with its defaults (backgrounds and views allocated); Room_Delete destroys it.
CRoom* Room_New();
void Room_Delete(CRoom* room);
// The room last walked clean of marked instances is forgotten (a game starts or starts again).
void Room_ForgetRemovalProof();

// The room being played, or null before the first room starts.
extern CRoom* Run_Room;
