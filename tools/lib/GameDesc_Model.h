// What a description declares, gathered line by line before any name is resolved: variables,
// scripts, the code blocks' lines, objects and rooms with the words that name other things, and
// the room order. GameDesc.cpp reads it; GameDesc_World.cpp reads and resolves the objects and
// rooms blocks.
#pragma once

#include "GameBuilder_Objects.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CDescReader;
class CGameBuilder;

struct DescName {
    std::string word;  // a name or a number as written
    int line = 0;
};

struct DescEvent {
    ObjectEventDesc event;
    std::string label;     // "step normal", for messages
    DescName collision;    // the other object of a collision event
    DescName code;
    int line = 0;
};

struct DescObject {
    ObjectDesc object;
    DescName parent;
    std::vector<DescEvent> events;
    int line = 0;
};

struct DescInstance {
    RoomInstanceDesc instance;
    bool idGiven = false;
    int32_t layer = -1;  // the instance layer (by id) that lists it; -1 none
    DescName object, creation;
    int line = 0;
};

struct DescView {
    RoomViewDesc view;
    DescName follow;
};

struct DescTile {
    RoomTileFields fields;
    bool idGiven = false;
    int32_t layer = -1;  // the tile layer (by id) that holds it; -1: the room's stored tiles
    int line = 0;
};

struct DescRoom {
    RoomDesc room;
    std::vector<DescTile> tiles;
    DescName creation;
    std::vector<DescInstance> instances;
    std::vector<DescView> views;
    int line = 0;
};

struct DescGame {
    std::vector<std::string> codeLines;  // one per description line: the line in a code block, else ""
    int codeLine = 0;                    // the first code block's line (0: none)
    std::vector<DescObject> objects;
    int objectsLine = 0;
    std::vector<DescRoom> rooms;
    int roomsLine = 0;
};

// The names code and descriptions may use for things the description defines, with their
// indices (objects, rooms, scripts) and the code entries in CODE order.
struct DescNames {
    std::map<std::string, int32_t> objects, rooms, scripts, entries;
    bool hasCode = false;
    bool checkNumbers = true;  // object, room and code numbers must name one the description has
};

// "line N: reason"
std::string DescError(int line, const std::string& reason);
// A number, or the name of a constant the runner knows (c_white, vk_left); false otherwise.
bool DescNumberOrConstant(const std::string& word, int64_t& value);

// Reads an "objects" or "rooms" block up to its "end" (the block's own line is reader's current).
bool DescWorld_ReadObjects(DescGame& game, CDescReader& reader, std::string& error);
bool DescWorld_ReadRooms(DescGame& game, CDescReader& reader, std::string& error);
// Resolves the blocks' names and adds the OBJT and ROOM chunks (instance ids follow the header's
// last instance id, which is moved past them).
bool DescWorld_Build(const DescGame& game, const DescNames& names, CGameBuilder& builder, std::string& error);
