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

// Installs the object and room modules' hooks into the chunk walk, the main loop, the built-in
// variables and the error report. Called before a game file is read.
void ObjectRoom_Init();
// Frees the rooms, instances, object types and requests of the run (shutdown).
void ObjectRoom_Shutdown();
