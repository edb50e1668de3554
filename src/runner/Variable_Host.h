// What the built-in variables need of the floors above the runner, one hook struct for each
// floor that answers: the drawing layer (sprites, backgrounds), the graphics device, the date
// built-ins and the purchases (not built yet). The program's wiring fills them once at start-up;
// until then (and for an entry nothing fills) the defaults stand in: no sprites, no application
// surface, local time, no purchase data. Rooms, events and input are the runner's own and are
// called directly.
#pragma once

#include <cstdint>

class CInstance;

struct SpriteInfo {
    int32_t width;
    int32_t height;
    int32_t xorigin;
    int32_t yorigin;
    int32_t frameCount;
};

// Broken-down calendar time (as struct tm counts it).
struct VariableDate {
    int32_t year;     // since 1900
    int32_t month;    // 0..11
    int32_t day;      // 1..31
    int32_t weekday;  // 0 Sunday
    int32_t hour, minute, second;
};

// The sprite and background lists (drawing): false when the index names no sprite / background.
struct VariableDrawingHooks {
    bool (*spriteInfo)(int32_t index, SpriteInfo* out);
    bool (*backgroundSize)(int32_t index, int32_t* width, int32_t* height);
};
extern VariableDrawingHooks g_VariableDrawing;

// The graphics device: the application surface's id and the display's antialiasing level.
struct VariableGraphicsHooks {
    int32_t (*applicationSurface)();
    int32_t (*displayAA)();
};
extern VariableGraphicsHooks g_VariableGraphics;

// The date built-ins: the clock and calendar, in local time or UTC as they chose.
struct VariableDateHooks {
    void (*currentDate)(VariableDate* out);
};
extern VariableDateHooks g_VariableDates;

// In-app purchases: the ds_map of their data, -1 when none.
struct VariableStoreHooks {
    int32_t (*iapData)();
};
extern VariableStoreHooks g_VariableStore;
