// Object types and rooms for the game-file builder: the OBJT and ROOM chunks laid out as the
// runner reads them, with events whose code is given by CODE index.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CGameBuilder;

struct ObjectEventDesc {
    int32_t type = 0;
    int32_t number = 0;
    int32_t codeIndex = -1;
};

struct ObjectDesc {
    bool present = true;  // false: an empty slot (offset 0)
    std::string name;
    int32_t sprite = -1;
    bool visible = true;
    bool solid = false;
    bool persistent = false;
    int32_t depth = 0;
    int32_t parent = -1;
    int32_t mask = -1;
    std::vector<ObjectEventDesc> events;
    // Physics settings (format 6 and above; friction, awake and kinematic from format 9).
    bool physics = false;
    bool sensor = false;
    int32_t shape = 1;  // 0 circle (points: centre, then radius in x), 1 box, 2 polygon
    float density = 0.5f, restitution = 0.1f, linearDamping = 0.1f, angularDamping = 0.1f, friction = 0.2f;
    int32_t group = 0;
    bool awake = true, kinematic = false;
    std::vector<float> points;  // x, y pairs
};

struct RoomInstanceDesc {
    int32_t x = 0, y = 0;
    int32_t object = 0;
    int32_t id = 0;
    int32_t creationCode = -1;
    float xscale = 1.0f, yscale = 1.0f;
    uint32_t colour = 0xFFFFFFFFu;
    float rotation = 0.0f;
};

struct RoomViewDesc {
    bool visible = true;
    int32_t xview = 0, yview = 0, wview = 640, hview = 480;
    int32_t xport = 0, yport = 0, wport = 640, hport = 480;
    int32_t hborder = 32, vborder = 32, hspeed = -1, vspeed = -1, follow = -1;
};

// A background slot of a room.
struct RoomBackgroundDesc {
    bool visible = true, foreground = false;
    int32_t index = -1;
    int32_t x = 0, y = 0;
    bool htiled = true, vtiled = true;
    int32_t hspeed = 0, vspeed = 0;
    bool stretch = false;
};

// A stored tile as written: x, y, background, left, top, width, height, depth, id, the bits of
// the float x and y scales, and the colour word (alpha in the top byte).
using RoomTileFields = std::vector<int32_t>;
RoomTileFields RoomTile_Fields(int32_t x, int32_t y, int32_t background, int32_t left, int32_t top, int32_t width,
                               int32_t height, int32_t depth, int32_t id, float xscale = 1.0f, float yscale = 1.0f,
                               uint32_t colour = 0xFFFFFFFFu);

// A layer description (room entries of version 2): kind 1 background, 2 instances, 3 tiles.
struct RoomLayerSpec {
    int32_t id = 0;
    int32_t kind = 2;
    int32_t depthNumber = 0;        // the layer's depth is (number + 1) * 100
    std::vector<int32_t> instanceIds;  // kind 2
    int32_t background = -1;           // kind 1
    bool visible = true;
    uint32_t colour = 0xFFFFFFFFu;
    std::vector<RoomTileFields> tiles;  // kind 3
};

struct RoomDesc {
    bool present = true;
    std::string name;
    std::string caption;
    int32_t width = 640, height = 480, speed = 30;
    bool persistent = false;
    int32_t colour = 0xC0C0C0;
    bool showColour = true;
    int32_t creationCode = -1;
    uint16_t flags = 0;  // bit 0 views enabled
    std::vector<RoomInstanceDesc> instances;
    std::vector<RoomViewDesc> views;
    std::vector<RoomBackgroundDesc> backgrounds;  // up to eight slots
    std::vector<RoomTileFields> tiles;
    std::vector<RoomLayerSpec> layers;  // non-empty: the entry is written as version 2
    // The physics world: on, gravity (written as floats) and metres per pixel.
    bool physics = false;
    float gravityX = 0.0f, gravityY = 10.0f;
    float pixelsToMetres = 0.1f;
};

// Adds an OBJT chunk with the objects in index order (the header's version decides the layout).
void GameBuilder_AddObjects(CGameBuilder& builder, const std::vector<ObjectDesc>& objects);
// Adds a ROOM chunk with the rooms in index order.
void GameBuilder_AddRooms(CGameBuilder& builder, const std::vector<RoomDesc>& rooms);
