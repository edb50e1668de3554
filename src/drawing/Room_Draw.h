// The drawing of one frame of the current room: the application surface's upkeep, the pre-draw
// event, every visible view (clear, draw begin, backgrounds, the depth-ordered instances,
// foregrounds, draw end) drawn into the application surface, the post-draw event, the check that
// scripts left no surface target set, the copy of the application surface onto the window, the
// GUI events and the cursor sprite.
#pragma once

#include <cstdint>

class CInstance;

// Sub-events of the draw event that room drawing runs.
enum DrawSubEvent : int32_t {
    DRAW_NORMAL = 0,
    DRAW_GUI = 64,
    DRAW_BEGIN = 72,
    DRAW_END = 73,
    DRAW_GUI_BEGIN = 74,
    DRAW_GUI_END = 75,
    DRAW_PRE = 76,
    DRAW_POST = 77,
};

// The instance being drawn by its sprite (null outside a default draw or draw_self).
extern CInstance* g_InstanceDrawnByDefault;

void DrawRoom();
// What the drawing remembers of the last list it walked is forgotten (a game ends).
void RoomDraw_ForgetProofs();
// Draws the room through the view whose viewport and view area are set; rect is its bounds
// (left, top, right, bottom in room coordinates).
void DrawTheRoom(const int32_t rect[4]);
// Runs a draw sub-event for every drawable instance that has it, from the highest depth to the
// lowest (equal depths in the order the instances joined the room's list).
void Room_PerformDrawEvent(const int32_t rect[4], int32_t type, int32_t number);
// As above; with clear set the target is cleared to the window colour before the first handler
// runs. True when that clear happened.
bool Room_PerformDrawEventClear(const int32_t rect[4], int32_t type, int32_t number, bool clear);
// Draws instances, tiles and automatically drawn particle systems merged from the highest depth
// to the lowest (at equal depth: instances, then particle systems, then tiles).
void Room_DrawDepthSorted(const int32_t rect[4]);

// The automatically drawn particle systems as the depth merge sees them (filled by the wiring;
// null entries: no systems). maxDepth and nextDepthBelow answer kRoomNoParticleDepth when there
// is none; drawAtDepth draws every system within 0.01 of a depth.
constexpr float kRoomNoParticleDepth = -1000000000.0f;
struct RoomParticleHooks {
    float (*maxDepth)();
    float (*nextDepthBelow)(float depth);
    void (*drawAtDepth)(float depth);
};
extern RoomParticleHooks g_RoomParticles;
