// The instance commands behind the instance built-ins and actions: create, destroy and change
// an instance, set its sprite, count instances. The built-ins resolve their arguments and hand
// these plain values; errors are the run-time errors of the texts below followed by the number.
#pragma once

#include <cstdint>

class CInstance;

// A new instance of an object in the current room with its create event run; null (after the
// error) when the object does not exist or no room is current.
CInstance* Command_CreateInstance(int32_t objectIndex, float x, float y);
// Runs the destroy event once and marks the instance for removal.
void Command_DestroyInstance(CInstance* instance);
void Command_ChangeInstance(CInstance* instance, int32_t objectIndex, bool performEvents);
// Gives the instance the sprite; a sprite that does not exist is reported (not fatal) instead.
void Command_SetSprite(CInstance* instance, int32_t sprite);
// The live instances a reference names: all (-3), an instance id, an object and its descendants.
int32_t Command_InstanceNumber(int32_t reference);
// Snaps x and y to the grid (ties to even); a grid of 0 or less leaves its axis alone.
void Command_MoveSnap(CInstance* instance, float h, float v);
// Wraps an instance that left the room moving outwards to the other side (the sprite's scaled
// size beyond the edge).
void Command_MoveWrap(CInstance* instance, bool horizontal, bool vertical);
// Heads for the point at that speed (direction 0 at the point itself).
void Command_MoveTowardsPoint(CInstance* instance, float x, float y, float speed);
