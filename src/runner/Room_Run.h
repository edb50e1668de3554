// Starting and ending rooms and the game: the order of the create, game start, room start,
// room end and game end events and of the creation codes; the live copies of the rooms; the
// persistent instances carried from one room to the next.
#pragma once

#include <cstdint>
#include <vector>

class CRoom;
class CInstance;

// The live copy of each room (null until it starts; a persistent room keeps its copy).
extern std::vector<CRoom*> g_RoomCopies;
// Persistent instances waiting for the next room.
extern std::vector<CInstance*> g_HeldOverInstances;

void StartGame();
// Starts the first room of the room order (and the room it changes to at once); false when a
// headless run ended inside it. StartGame does this unless the game waits for a debugger.
bool Run_StartFirstRoom();
void Room_Start(int32_t room, bool first);
void Room_End(bool ending);
void Room_Goto(int32_t room);
void Game_End();
void Room_SetCurrent(CRoom* room);
void Run_InitState();
// Deletes the room copies and the held-over instances (shutdown and tests).
void Room_FreeRunState();

// room_goto: a change to an existing room, else the fatal error and the quit code.
void Command_RoomGoto(int32_t room);

// The current room's speed word, or null outside a room (the main loop reads it).
int32_t* Room_CurrentSpeedField();
// The type, number, object and action of the event running now (the error report's context).
void Event_GetCurrentInfo(int32_t* type, int32_t* number, int32_t* object, int32_t* action);

// Empties the object and room lists and makes the instances roots of the object collector.
// Called before a game file is read.
void ObjectRoom_Init();
// Frees the rooms, instances, object types and requests of the run (shutdown).
void ObjectRoom_Shutdown();
