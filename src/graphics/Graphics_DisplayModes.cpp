/*
 * Answers the display queries from the host's display 0 and turns mode requests into a window
 * setting. The three single-purpose setters fill the values they don't care about with 0 and go
 * through Display_SetAll, which asks Display_TestAll first, so a mode that isn't offered never
 * reaches the window.
 */
#include "graphics/Graphics_DisplayModes.h"

#include "host/Host_Display.h"
#include "host/Host_Window.h"
#include "runner/Window_Main.h"

namespace {

bool Matches(const HostDisplayMode& m, int32_t width, int32_t height, int32_t frequency, int32_t depth) {
    return (width <= 0 || m.width == width) && (height <= 0 || m.height == height) &&
           (frequency <= 0 || m.frequency == frequency) && (depth <= 0 || m.bitsPerPixel == depth);
}

}  // namespace

int32_t Display_GetFrequency() {
    HostDisplayMode m;
    if (!Host_DisplayCurrentMode(0, &m) || m.frequency <= 0) return -1;
    return m.frequency;
}

int32_t Display_GetColourDepthOrNone() {
    HostDisplayMode m;
    return Host_DisplayCurrentMode(0, &m) ? m.bitsPerPixel : -1;
}

bool Display_TestAll(int32_t width, int32_t height, int32_t frequency, int32_t depth) {
    // The desktop's current mode counts as offered even when the driver lists no modes.
    HostDisplayMode m;
    if (Host_DisplayCurrentMode(0, &m) && Matches(m, width, height, frequency, depth)) return true;
    const int n = Host_DisplayModeCount(0);
    // An entry that cannot be read is skipped and the search goes on.
    for (int i = 0; i < n; ++i)
        if (Host_DisplayModeAt(0, i, &m) && Matches(m, width, height, frequency, depth)) return true;
    return false;
}

bool Display_SetAll(int32_t width, int32_t height, int32_t frequency, int32_t depth) {
    if (!Display_TestAll(width, height, frequency, depth)) return false;
    // Values of 0 are passed on as they are, not replaced by those of the matching mode. Depth
    // comes before frequency here, the reverse of this function's own parameters.
    return Host_WindowSetFullscreenMode(width, height, depth, frequency);
}

bool Display_SetSize(int32_t width, int32_t height) { return Display_SetAll(width, height, 0, 0); }
bool Display_SetFrequency(int32_t frequency) { return Display_SetAll(0, 0, frequency, 0); }
bool Display_SetColourDepth(int32_t depth) { return Display_SetAll(0, 0, 0, depth); }

int32_t Display_MouseGetX() {
    int x = 0;
    Host_CursorGetScreenPosition(&x, nullptr);
    return x;
}

int32_t Display_MouseGetY() {
    int y = 0;
    Host_CursorGetScreenPosition(nullptr, &y);
    return y;
}

void Display_MouseSet(int32_t x, int32_t y) {
    // The pointer is left alone while another window has the focus.
    if (g_MainWindow.focus) Host_CursorWarpGlobal(x, y);
}
