// Surfaces: off-screen render targets that scripts create, draw into, draw with, save and copy.
// A surface is a texture-table entry made as a render target and a record that ties a script's
// surface id to it; ids are never reused. Setting a surface as target 0 saves a frame of the
// view state (viewport, view area, bound ids) that resetting the target restores. Surfaces live
// as long as the device: a reset or shutdown frees them all.
#pragma once

#include <cstdint>
#include <vector>

struct SurfaceEntry {
    int32_t id = 0;
    int32_t texture = -1;
    int32_t width = 0, height = 0;
};

// The surface that room drawing renders the room into (kNoApplicationSurface while none
// exists), and its recorded size (-1 until it is made).
constexpr int32_t kNoApplicationSurface = static_cast<int32_t>(0xFEEEDEAD);
extern int32_t g_ApplicationSurface;
extern int32_t g_ApplicationSurfaceWidth, g_ApplicationSurfaceHeight;
// The sides a surface may have.
constexpr int32_t kSurfaceMinSide = 1, kSurfaceMaxSide = 8192;
// Frames the surface state stack holds (a set beyond them is refused).
constexpr int32_t kSurfaceStackFrames = 36;

// Set by room drawing: whether its GUI pass runs, and the GUI projection a reset then restores.
struct SurfaceHooks {
    bool (*inGuiPass)() = nullptr;
    void (*setGuiProjection)() = nullptr;
    // surface_resize of the application surface: the size wanted from the next drawn frame.
    void (*resizeApplicationSurface)(int32_t width, int32_t height) = nullptr;
};
extern SurfaceHooks g_SurfaceHooks;

SurfaceEntry* Surface_Get(int32_t id);
bool Surface_Exists(int32_t id);
// A new surface (id -1) or the re-creation of an existing record (the resize path); -1 when the
// size is outside 1 .. 8192 or the texture cannot be made (the record then goes). `budgeted`: a
// surface a script asked for, whose pixels are charged to the memory budget of script data; one
// the budget cannot hold is refused with a non-fatal error.
int32_t Surface_Create(int32_t width, int32_t height, int32_t id, bool budgeted = false);
bool Surface_Free(int32_t id, bool force);
bool Surface_Resize(int32_t id, int32_t width, int32_t height, bool budgeted = false);
int32_t Surface_GetWidth(int32_t id);
int32_t Surface_GetHeight(int32_t id);
int32_t Surface_GetTexture(int32_t id);
// Lets the window's own buffers hold the surface (and its depth) from now on where the device
// can, so that drawing it whole into the back buffer copies nothing: for a surface that covers
// the window texel for pixel. Every read, sample or other use of the surface or of the back
// buffer still finds what it would without this. -1 ends it. Whether the window holds it.
bool Surface_LetWindowHold(int32_t id);
bool Surface_SetTarget(int32_t slot, int32_t id);
bool Surface_ResetTarget();
// The surface id bound on a render-target slot (-1 when none).
int32_t Surface_BoundId(int32_t slot);
// Frames on the surface state stack (0 when balanced).
int32_t Surface_StackDepth();
// The ids of every surface, in increasing order.
std::vector<int32_t> Surface_Ids();
void Surface_FreeAll();

// Drawing (angles in degrees, colours 0xBBGGRR); false for an id without a surface.
bool Surface_Draw(int32_t id, float x, float y);
bool Surface_DrawExt(int32_t id, float x, float y, float xScale, float yScale, float angle, int32_t colour, float alpha);
bool Surface_DrawStretched(int32_t id, float x, float y, float w, float h, int32_t colour, float alpha);
// Reports "Trying to use non-existing surface." for an id without a surface.
bool Surface_DrawPart(int32_t id, float left, float top, float width, float height, float x, float y, float xScale,
                      float yScale, int32_t colour, float alpha);
bool Surface_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y,
                         float xScale, float yScale, float angle, int32_t c1, int32_t c2, int32_t c3, int32_t c4,
                         float alpha);
bool Surface_DrawTiled(int32_t id, float x, float y, float xScale, float yScale, bool tileX, bool tileY, float left,
                       float top, float width, float height, int32_t colour, float alpha);
