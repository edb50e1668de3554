// Display queries over SDL: the displays, their current modes and their mode lists.
#pragma once

#include <cstdint>

struct HostDisplayMode {
    int32_t x, y;          // position of the display on the desktop (current mode only)
    int32_t width, height;
    int32_t bitsPerPixel;  // 24-bit desktops report 32
    int32_t frequency;     // 0 when the driver tells none
};

// Number of displays (0 before video starts).
int Host_DisplayCount();
// The current mode of a display; false when it cannot be read.
bool Host_DisplayCurrentMode(int display, HostDisplayMode* out);
// Number of modes of a display, and mode i of it.
int Host_DisplayModeCount(int display);
bool Host_DisplayModeAt(int display, int index, HostDisplayMode* out);
// The name of a display (never null).
const char* Host_DisplayName(int display);
