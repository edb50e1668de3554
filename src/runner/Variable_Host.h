// What the built-in variables need of the input layer, the resources, the room order, the
// event dispatcher and the graphics device. Each module installs its entries when it starts;
// until then the defaults stand in (nothing pressed, no sprites, rooms 0..0, no events).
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

struct VariableHostHooks {
    // Rooms.
    void (*roomGoto)(int32_t index);
    int32_t (*roomFirst)();
    int32_t (*roomLast)();
    // Performs event (type, number) on every active instance of the room.
    void (*eventPerformAll)(int32_t type, int32_t number);
    // Resources: false when the index names no sprite / background.
    bool (*spriteInfo)(int32_t index, SpriteInfo* out);
    bool (*backgroundSize)(int32_t index, int32_t* width, int32_t* height);
    // Input (device 0 is the mouse).
    int32_t (*mouseRoomX)(int32_t device);
    int32_t (*mouseRoomY)(int32_t device);
    int32_t (*getButton)(int32_t device);
    int32_t (*getLastButton)(int32_t device);
    void (*setButton)(int32_t button, int32_t device);
    void (*setLastButton)(int32_t button, int32_t device);
    int32_t (*getCurrentKey)();
    int32_t (*getLastKey)();
    void (*setCurrentKey)(int32_t key);
    void (*setLastKey)(int32_t key);
    uint16_t (*getLastChar)();
    void (*setLastChar)(uint16_t character);
    const char* (*getKeyboardString)();
    void (*setKeyboardString)(const char* text);
    // Clock and calendar (local time or UTC as the date built-ins chose).
    void (*currentDate)(VariableDate* out);
    // Graphics device.
    int32_t (*applicationSurface)();
    int32_t (*displayAA)();
    // The ds_map of in-app-purchase data, -1 when none.
    int32_t (*iapData)();
};
extern VariableHostHooks g_VariableHost;

// Puts every hook back to its default.
void VariableHost_Reset();
