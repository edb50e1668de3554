// The motion-planning grid: a room area cut into equal cells, cells marked blocked by hand, by
// rectangles or by instances, and a breadth-first search from a start cell to a goal cell that
// writes the route into a path. Grids are addressed by id (a slot of the grid table, reused
// after a destroy); an unknown id makes every operation do nothing.
#pragma once

#include <cstdint>

class CInstance;

// Creates a grid of free cells; -1 (after a non-fatal error) for a cell side of 0, a negative
// cell count or more cells than an int32 counts.
int32_t MotionGrid_Create(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth,
                          int32_t cellHeight);
void MotionGrid_Destroy(int32_t id);
void MotionGrid_ClearAll(int32_t id);
void MotionGrid_ClearCell(int32_t id, int32_t cx, int32_t cy);
void MotionGrid_AddCell(int32_t id, int32_t cx, int32_t cy);
// 0 free, -1 blocked (also outside the grid or for an unknown id).
int32_t MotionGrid_GetCell(int32_t id, int32_t cx, int32_t cy);
void MotionGrid_ClearRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void MotionGrid_AddRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void MotionGrid_AddInstances(int32_t id, CInstance* instance, bool precise);
// The search; true when a route from the start point to the goal point was written into the
// path (which is left as it was otherwise).
bool MotionGrid_Path(int32_t id, int32_t path, int32_t xStart, int32_t yStart, int32_t xGoal, int32_t yGoal,
                     bool diagonal);
void MotionGrid_Draw(int32_t id);
void MotionGrid_ToDsGrid(int32_t id, int32_t dsGrid);
void MotionGrid_FreeAll();

// How the grid draws a cell: a filled rectangle with four corner colours (the drawing layer's,
// filled by the program's wiring; null draws nothing).
struct MotionGridDrawHooks {
    void (*rectangleColour)(float x1, float y1, float x2, float y2, int32_t c1, int32_t c2, int32_t c3, int32_t c4,
                            bool outline);
};
extern MotionGridDrawHooks g_MotionGridDraw;
