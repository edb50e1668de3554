// The room list (the template of every room of the game file and of rooms added at run time,
// with their names), the room order from the general header, the ROOM chunk loader and the
// operations that make rooms at run time.
#pragma once

#include <cstdint>
#include <vector>

class CRoom;
class CGameFileReader;
struct GameFileChunk;

extern std::vector<CRoom*> g_RoomTemplates;  // slots may be empty
extern std::vector<int32_t> g_RoomOrder;
// The highest layer id met in the rooms' layer descriptions (the layers start above it).
extern int32_t g_RoomLastLayerId;

// Empties the lists (before a game file is read) and installs the ROOM chunk loader.
void Room_Init();
bool Room_Load(const CGameFileReader& file, const GameFileChunk& chunk);
// Copies the room order and the id counters out of the general header.
void Room_LoadOrder();
bool Room_Prepare();
int32_t Room_Count();
bool Room_Exists(int32_t index);
CRoom* Room_Get(int32_t index);
const char* Room_GetName(int32_t index);
int32_t Room_Find(const char* name);
// Ends of the room order; -1 when the order is empty.
int32_t Room_First();
int32_t Room_Last();
// The room before / after a room of the order; -1 when the room is not in the order or has no
// neighbour there.
int32_t Room_Previous(int32_t room);
int32_t Room_Next(int32_t room);
int32_t Room_Add();
int32_t Room_Duplicate(int32_t index);
bool Room_Assign(int32_t destination, int32_t source);
void Room_FreeAll();
