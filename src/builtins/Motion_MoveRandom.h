// A random free place for an instance inside the room, as move_random and the random-move action
// choose it.
#pragma once

#include <cstdint>

class CInstance;

// Up to `attempts` random places (the instance's box kept inside the room when it has a sprite or
// mask), snapped to hsnap and vsnap when they are above 0; self moves to the first free one.
void Motion_MoveRandom(CInstance* self, int32_t hsnap, int32_t vsnap, int32_t attempts);
