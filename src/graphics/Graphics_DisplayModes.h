// The display built-ins' view of the primary display: its size, frequency and colour depth,
// tests of its mode list, the full-screen mode, and the mouse in screen pixels.
#pragma once

#include <cstdint>

// -1 when the current mode cannot be read or tells no frequency.
int32_t Display_GetFrequency();
// The current mode's colour depth; -1 when it cannot be read.
int32_t Display_GetColourDepthOrNone();
// True when the display offers a mode with the given values (values of 0 or less match any).
bool Display_TestAll(int32_t width, int32_t height, int32_t frequency, int32_t depth);
// Makes that mode the window's full-screen mode; true when the display offers it and it was set.
bool Display_SetAll(int32_t width, int32_t height, int32_t frequency, int32_t depth);
bool Display_SetSize(int32_t width, int32_t height);
bool Display_SetFrequency(int32_t frequency);
bool Display_SetColourDepth(int32_t depth);
int32_t Display_MouseGetX();
int32_t Display_MouseGetY();
void Display_MouseSet(int32_t x, int32_t y);
