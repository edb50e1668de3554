// The "Game.." and "Misc.." groups of built-ins that the runner core serves: instances, rooms,
// the game, events, alarms and debug messages.
#pragma once

#include <cstdint>

class CInstance;

void InitGameFunctions();
void InitMiscFunctions();

// The commands behind the instance built-ins.
// A new instance of an object in the current room with its create event run; null (after the
// error) when the object does not exist or no room is current.
CInstance* Command_CreateInstance(int32_t objectIndex, float x, float y);
// Runs the destroy event once and marks the instance for removal.
void Command_DestroyInstance(CInstance* instance);
void Command_ChangeInstance(CInstance* instance, int32_t objectIndex, bool performEvents);
// Gives the instance the sprite; a sprite that does not exist is reported (not fatal) instead.
void Command_SetSprite(CInstance* instance, int32_t sprite);
int32_t Command_InstanceNumber(int32_t reference);
