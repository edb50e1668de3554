// The sprite and background rows of the "Resource.." family, and what both share: rectangles of
// the screen and of surfaces as platform bitmaps, and the walk over an array of indices of the
// prefetch rows.
#pragma once

#include <cstdint>

#include "builtins/Function_Resource.h"

class TBitmap;
struct RValue;

ResourceRoutineSet Sprite_ResourceRoutines();
ResourceRoutineSet Background_ResourceRoutines();

// A new 32-bit bitmap (bytes B, G, R, A) of a back-buffer rectangle clipped to the view bounds,
// or null when nothing is left or no device exists.
TBitmap* Image_GrabScreenRect(int32_t x, int32_t y, int32_t width, int32_t height);
// The same of a surface rectangle (the part outside the surface transparent black); null for a
// missing surface, an empty rectangle or no device.
TBitmap* Image_SurfaceToBitmap(int32_t surface, int32_t x, int32_t y, int32_t width, int32_t height);
// The prefetch rows' walk over args[0], a one-row array of indices: visit answers false to stop
// the walk. False when the argument is refused or a visit stopped it (after the row's message).
bool Image_ForEachArrayIndex(RValue* args, const char* row, const char* kind, bool (*visit)(int32_t index));
