// Which sound system runs, and the frame count of a fade: what every file of the sound layers
// asks before it plays anything.
#pragma once

#include <cstdint>

// Whether the current system runs: the game options chose it and audio is not disabled.
bool Audio_NewSystem();
bool Audio_Disabled();

// The number of frames of a fade: milliseconds over the frame time of the current room's speed
// (30 without a room), at least 1.
int32_t Audio_FadeFrames(double milliseconds);
