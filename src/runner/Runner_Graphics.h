// What the runner needs of the graphics device and the room drawing, filled once at start-up by
// the program's wiring (until then there is no device: start-up runs without one and frames draw
// nothing).
#pragma once

#include <cstdint>

struct RunnerGraphicsHooks {
    // The graphics start-up on the main window (width, height and the header's flags).
    bool (*init)(int32_t width, int32_t height, uint32_t flags);
    // The background, sprite and font texture passes and the graphics start-up hook.
    void (*initTextures)();
    bool (*startFrame)();
    bool (*endFrame)(bool present);
    // A presented frame the window still holds back (the window standing in for the application
    // surface keeps it until the next frame starts over it) is shown now: for a frame followed
    // by idle time, which should not reach the screen a frame late.
    void (*showHeldFrame)();
    // The window-resize countdown: apply the wanted window size / reset the device.
    void (*applyWindowSize)();
    bool (*resetDevice)();
    // Alt+Enter: full screen on or off.
    void (*toggleFullscreen)();
    // The splash: clear to a colour (0xAABBGGRR of the design), draw frame `index` of
    // "splash.png" (a negative index frees it), and the texture interpolation switch.
    void (*clear)(uint32_t colour);
    void (*drawSplash)(int32_t index);
    bool (*getInterpolation)();
    void (*setInterpolation)(bool on);
    // The back buffer's size, and white rectangles drawn over the frame in window pixels
    // (x0, y0, x1, y1 each; the virtual buttons).
    void (*backBufferSize)(int32_t* width, int32_t* height);
    void (*drawOverlayRects)(const float* rects, int32_t count);
    // Shutdown of the device and the texture table.
    void (*shutdown)();
    // The draw phase of a step: one frame of the current room (null: nothing is drawn).
    void (*drawRoom)();
    // The render size of a room that starts.
    void (*updateRenderSize)();
    // The GUI settings and port scales back to their start when the game data loads.
    void (*resetGui)();
    // A game ends (also before a restart): the drawing state it set goes.
    void (*gameEnd)();
    // The window's cursor kind (0 the arrow, -1 none; window_set_cursor's kinds).
    void (*setCursor)(int32_t kind);
};
extern RunnerGraphicsHooks g_RunnerGraphics;
