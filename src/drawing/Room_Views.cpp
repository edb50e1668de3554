/*
 * Moves the room's views after the instances they follow, publishes them to the view table with
 * the scale from port units to surface pixels, shows the application surface in the window, and
 * works out the GUI layer's placement. DrawRoom calls View_UpdateFollow before it draws views,
 * since DrawViews reads the port scales set there. After the room it asks whether the surface
 * covers the window, presents it, then calls GUI_SetProjection and hands g_Gui.visible to the GUI
 * events. The GUI setters only store values in g_Gui; the matrices are derived from them by
 * GUI_ComputeTransform, at once when a GUI pass is running.
 */
#include "drawing/Room_Views.h"

#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Device.h"
#include "graphics/Graphics_Targets.h"
#include "graphics/Graphics_Transform.h"
#include "graphics/Graphics_Views.h"
#include "graphics/RenderStateCache.h"
#include "graphics/Surface.h"
#include "graphics/Texture_Table.h"
#include "host/Host_Device.h"
#include "runner/Instance.h"
#include "runner/Instance_List.h"
#include "runner/Object_Class.h"
#include "runner/Room.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

// A negative width or height stands for no size set, and an offset equal to kNotSet is left out of
// the placement.
GuiState g_Gui;

namespace {

// The first live instance a view follows; null when it names none.
CInstance* FollowedInstance(int32_t object) {
    // Numbers from 100000 up name one instance. When that one is not live the view follows
    // nothing; no other instance takes its place.
    if (object >= 100000) {
        CInstance* i = Instance_Lookup(object);
        return Instance_IsLive(i) ? i : nullptr;
    }
    const CObject* o = Object_Lookup(object);
    if (o == nullptr) return nullptr;
    // List order decides which of several live instances is followed, and a node without an
    // instance ends the search.
    for (const ObjectInstanceNode* n = o->allInstances.head; n != nullptr; n = n->next) {
        if (n->instance == nullptr) break;
        if (Instance_IsLive(n->instance)) return n->instance;
    }
    return nullptr;
}

// One axis of following: the new edge for an instance at `pos` keeping `border` from the
// edges of a view of `size` at `edge`, within the room, moving at most `speed` (negative: any).
float FollowAxis(float edge, float size, int32_t border, int32_t speed, float pos, int32_t roomSize) {
    // With edge 100, size 320, border 32 and pos 400, the far border is crossed (432 > 420), so
    // the edge goes to 112. With speed 4 that move of 12 is cut down and the result is 104.
    float e = edge;
    // Borders that meet or overlap leave no free zone in the middle, so the instance is centred
    // instead. This test must come first, or the two border tests below would pull the view in
    // opposite directions.
    if (2.0f * static_cast<float>(border) >= size)
        e = pos - 0.5f * size;
    else if (pos - static_cast<float>(border) < edge)
        e = pos - static_cast<float>(border);
    else if (pos + static_cast<float>(border) > edge + size)
        e = pos + static_cast<float>(border) - size;
    if (e < 0.0f) e = 0.0f;
    // Applied after the clamp to 0, so it wins when the view is larger than the room: size 320 in
    // a room of 200 gives -120, which lines up the far edges.
    if (e + size > static_cast<float>(roomSize)) e = static_cast<float>(roomSize) - size;
    // The speed limit comes last and is measured from the old edge, so a view that starts outside
    // the room comes back by at most `speed` a call and may still be outside afterwards. Speed 0
    // holds the view still.
    if (speed >= 0) {
        if (edge - e > static_cast<float>(speed)) e = edge - static_cast<float>(speed);
        if (e - edge > static_cast<float>(speed)) e = edge + static_cast<float>(speed);
    }
    return e;
}

void Follow(RoomView& v, const CRoom& room) {
    CInstance* inst = FollowedInstance(v.object);
    if (inst == nullptr) return;
    if (inst->bboxDirty) inst->Compute_BoundingBox();
    const float ix = std::floor(inst->x), iy = std::floor(inst->y);
    v.xview = FollowAxis(v.xview, v.wview, v.hborder, v.hspeed, ix, room.width);
    v.yview = FollowAxis(v.yview, v.hview, v.vborder, v.vspeed, iy, room.height);
}

int32_t ClientWidth() { return g_Graphics.clientWidth; }
int32_t ClientHeight() { return g_Graphics.clientHeight; }

}  // namespace

void Room_UpdateRenderSize() {
    const CRoom* room = Run_Room;
    if (room == nullptr) return;
    // The minimum of 8 x 8 holds only with views enabled, where it also serves when no view is
    // visible; a room without views gives its own size as it stands.
    int32_t w = 8, h = 8;
    if (room->viewsEnabled) {
        for (const RoomView* v : room->views) {
            if (v == nullptr || !v->visible) continue;
            // A port's far edge, in 64 bits: a game sets the port's place and size at will.
            const int64_t right = int64_t(v->xport) + v->wport, bottom = int64_t(v->yport) + v->hport;
            if (right > w) w = static_cast<int32_t>(std::min<int64_t>(right, INT32_MAX));
            if (bottom > h) h = static_cast<int32_t>(std::min<int64_t>(bottom, INT32_MAX));
        }
    } else {
        w = room->width;
        h = room->height;
    }
    // Width and height are capped separately, so the proportions can change here. A display size
    // of 0 or less caps nothing.
    const int32_t dw = Display_GetWidth(), dh = Display_GetHeight();
    if (dw > 0 && w > dw) w = dw;
    if (dh > 0 && h > dh) h = dh;
    if (w != Graphics_GetRenderWidth() || h != Graphics_GetRenderHeight()) Graphics_SetScreenSize(w, h);
}

void View_UpdateFollow() {
    CRoom* room = Run_Room;
    if (room == nullptr || !room->viewsEnabled) {
        for (int32_t i = 0; i < ROOM_VIEW_COUNT; ++i) ViewTable_Clear(i);
        return;
    }
    // Following runs before the table is filled, so the entries below carry this frame's view
    // positions.
    for (RoomView* v : room->views)
        if (v != nullptr && v->visible) Follow(*v, *room);
    // The union of the visible ports starts inside out so that the first port sets all four sides.
    // Ports spanning 0 to 640 on a surface 1280 wide give portScaleX = 2, and DrawViews multiplies
    // each port by it.
    float left = 999999.0f, top = 999999.0f, right = -999999.0f, bottom = -999999.0f;
    for (int32_t i = 0; i < ROOM_VIEW_COUNT; ++i) {
        ViewTable_Clear(i);
        const RoomView* v = room->views[i];
        if (v == nullptr || !v->visible) continue;
        const float px = static_cast<float>(v->xport), py = static_cast<float>(v->yport);
        const float pw = static_cast<float>(v->wport), ph = static_cast<float>(v->hport);
        ViewTable_Set(i, px, py, pw, ph, v->xview, v->yview, v->wview, v->hview, v->angle, v->surfaceId);
        if (px < left) left = px;
        if (py < top) top = py;
        if (px + pw > right) right = px + pw;
        if (py + ph > bottom) bottom = py + ph;
    }
    // Views drawing into their own surfaces count in the union too; with no visible view the
    // scales come out negative and nothing is drawn with them.
    g_RoomDraw.portScaleX = static_cast<float>(g_RoomDraw.appSurfaceWidth) / (right - left);
    g_RoomDraw.portScaleY = static_cast<float>(g_RoomDraw.appSurfaceHeight) / (bottom - top);
}

namespace {

// Where the surface is shown inside (0, 0, width, height): all of it, or letterboxed to keep the
// surface's own proportions.
void PresentedRect(int32_t surface, float width, float height, bool keepAspect, float* left, float* top, float* right,
                   float* bottom) {
    const float sw = static_cast<float>(Surface_GetWidth(surface)), sh = static_cast<float>(Surface_GetHeight(surface));
    *left = 0.0f;
    *top = 0.0f;
    *right = width;
    *bottom = height;
    // A surface without a positive size has no proportions to keep; it takes the whole rectangle,
    // and the divisions below are avoided.
    if (keepAspect && sw > 0.0f && sh > 0.0f) {
        const float a = sw / sh;
        // Too tall a window gets bars above and below: 320 x 240 in 640 x 640 is drawn 480 high,
        // from 80 to 560. Too wide a one gets them at the sides: in 800 x 480 it is drawn 640
        // wide, from 80 to 720.
        if (height > width / a) {
            const float drawn = (sh / sw) * width;
            *top = (height - drawn) * 0.5f;
            *bottom = *top + drawn;
        } else if (width / a > height) {
            const float drawn = height * a;
            *left = (width - drawn) * 0.5f;
            *right = *left + drawn;
        }
    }
}

}  // namespace

bool Room_ApplicationSurfaceCoversWindow(int32_t surface, float width, float height, bool keepAspect) {
    if (g_pDevice == nullptr || Texture_GetObject(Surface_GetTexture(surface)) == nullptr) return false;
    float left, top, right, bottom;
    PresentedRect(surface, width, height, keepAspect, &left, &top, &right, &bottom);
    // Compared exactly, so even a rounding remnant counts as a bar. A false answer merely makes
    // DrawRoom clear the window, while a wrong true would leave old pixels showing.
    if (left != 0.0f || top != 0.0f || right != width || bottom != height) return false;
    // Drawn with blending off, every channel written, by the fixed pipeline (a script shader may
    // discard) and filled (not as lines or points).
    const int32_t fill = g_RenderStateCache.appliedRender[RS_FillMode];
    return Host_DeviceGetProgram(g_pDevice) == nullptr && fill != 1 && fill != 2 &&
           (g_RenderStateCache.appliedRender[RS_ColorWriteEnable] & 0xF) == 0xF;
}

void Room_PresentApplicationSurface(int32_t surface, float x, float y, float width, float height, bool keepAspect,
                                    bool restoreStates) {
    // What is already batched must be drawn under its own states, before the ones below are
    // forced.
    GraphicsFlush();
    if (Texture_GetObject(Surface_GetTexture(surface)) == nullptr) return;
    if (restoreStates) {
        // Culling none (the engine's value 0), no depth test, lighting, fog, blending, alpha test
        // or stencil.
        for (int32_t slot : {RS_CullMode, RS_ZEnable, RS_Lighting, RS_FogEnable, RS_AlphaBlendEnable,
                             RS_AlphaTestEnable, RS_StencilEnable})
            Graphics_ApplyRenderState(slot, 0);
    }
    float left, top, right, bottom;
    PresentedRect(surface, width, height, keepAspect, &left, &top, &right, &bottom);
    // With the states off, a surface shown at its own size over whole pixels is a copy of it.
    if (!restoreStates || !Graphics_CopyTextureToTarget(Texture_GetObject(Surface_GetTexture(surface)), x + left, y + top,
                                                        right - left, bottom - top))
        Surface_DrawStretched(surface, x + left, y + top, right - left, bottom - top, 0xFFFFFF, 1.0f);
    // The stretched draw may still be waiting in the batch, so it is flushed before the cached
    // states return.
    GraphicsFlush();
    if (restoreStates) g_RenderStateCache.ApplyAll();
}

void GUI_ComputeTransform(Matrix* view, Matrix* windowToGui, float* xScale, float* yScale, float* xOffset,
                          float* yOffset) {
    Matrix_Identity(*view);
    Matrix_Identity(*windowToGui);
    const float ww = static_cast<float>(ClientWidth()), wh = static_cast<float>(ClientHeight());
    const float gw = g_Gui.width < 0 ? ww : static_cast<float>(g_Gui.width);
    const float gh = g_Gui.height < 0 ? wh : static_cast<float>(g_Gui.height);
    int32_t l = 0, t = 0, r = 0, b = 0;
    Window_GetApplicationRect(&l, &t, &r, &b);
    const float dw = static_cast<float>(r - l), dh = static_cast<float>(b - t);
    float sx, sy, ox, oy;
    // Maximised, the GUI starts at the window's top left corner with the given scales and offsets.
    // Otherwise it is fitted to the rectangle the application surface is shown in, and its stored
    // scales and offsets are not used.
    if (g_Gui.maximise) {
        ox = -std::floor(0.5f * ww);
        oy = -std::floor(0.5f * wh);
        if (g_Gui.xOffset != GuiState::kNotSet) ox += g_Gui.xOffset;
        if (g_Gui.yOffset != GuiState::kNotSet) oy += g_Gui.yOffset;
        sx = g_Gui.xScale;
        sy = g_Gui.yScale;
    } else {
        // In a window 800 wide with the surface shown from 80 to 720, a GUI width of 320 gives sx
        // = 2 and ox = -320. GUI x 0 then lies 320 left of the window's centre, at pixel 80.
        sx = g_Gui.width < 0 || gw == 0.0f ? 1.0f : dw / gw;
        sy = g_Gui.height < 0 || gh == 0.0f ? 1.0f : dh / gh;
        ox = -std::floor(0.5f * dw);
        oy = -std::floor(0.5f * dh);
    }
    float* m = view->m;
    float* w = windowToGui->m;
    for (int row = 0; row < 3; ++row) {
        m[row * 4 + 0] *= sx;
        m[row * 4 + 1] *= sy;
        w[row * 4 + 0] *= sx != 0.0f ? 1.0f / sx : 0.0f;
        w[row * 4 + 1] *= sy != 0.0f ? 1.0f / sy : 0.0f;
    }
    m[12] += ox;
    m[13] += oy;
    // Pushes depth 0 out to 1, the near plane GUI_SetProjection uses; the inverse takes the 1 off
    // again.
    m[14] += 1.0f;
    // Window pixels count from the corner but the view from the centre, hence the half window. In
    // the example above this is -40, and pixel 80 maps to 80 / 2 - 40 = 0.
    if (sx != 0.0f) w[12] += -(0.5f * ww + ox) / sx;
    if (sy != 0.0f) w[13] += -(0.5f * wh + oy) / sy;
    w[14] += -1.0f;
    *xScale = sx;
    *yScale = sy;
    *xOffset = ox;
    *yOffset = oy;
}

void GUI_ComputeProjection() {
    float sx = 1, sy = 1, ox = 0, oy = 0;
    GUI_ComputeTransform(&g_Gui.view, &g_Gui.windowToGui, &sx, &sy, &ox, &oy);
    Graphics_SetTransform(TRANSFORM_VIEW, g_Gui.view);
    const float hw = 0.5f * static_cast<float>(ClientWidth()), hh = 0.5f * static_cast<float>(ClientHeight());
    // Converting a float outside the int32_t range is undefined in C++, so such values and
    // non-finite ones become 0.
    auto toInt = [](float v) {
        return std::isfinite(v) && v > -2147483648.0f && v < 2147483647.0f ? static_cast<int32_t>(v) : 0;
    };
    // The window's edges taken back into GUI units and rounded outwards, so partly shown units
    // count: -40 to 360 in the example of GUI_ComputeTransform. With a zero scale the previous
    // bounds stay.
    if (sx != 0.0f && sy != 0.0f) {
        g_Gui.visible[0] = toInt(std::floor((-hw - ox) / sx));
        g_Gui.visible[2] = toInt(std::ceil((hw - ox) / sx));
        g_Gui.visible[1] = toInt(std::floor((-hh - oy) / sy));
        g_Gui.visible[3] = toInt(std::ceil((hh - oy) / sy));
    }
    Graphics_MarkWorldChanged();
}

void GUI_SetSize(int32_t width, int32_t height) {
    g_Gui.width = width;
    g_Gui.height = height;
    g_Gui.xScale = g_Gui.yScale = 1.0f;
    g_Gui.xOffset = g_Gui.yOffset = GuiState::kNotSet;
    g_Gui.maximise = false;
    // Outside the GUI pass the view transform belongs to other drawing and must not be replaced;
    // the next GUI_SetProjection picks the new values up.
    if (g_RoomDraw.inGUIPass) GUI_ComputeProjection();
}

// `given` counts the leading arguments that were supplied: with 2 both scales are taken and both
// offsets stay unset. Any size from GUI_SetSize is dropped.
void GUI_SetMaximise(int32_t given, float xScale, float yScale, float xOffset, float yOffset) {
    g_Gui.maximise = true;
    g_Gui.width = g_Gui.height = -1;
    g_Gui.xScale = given > 0 ? xScale : 1.0f;
    g_Gui.yScale = given > 1 ? yScale : 1.0f;
    g_Gui.xOffset = given > 2 ? xOffset : GuiState::kNotSet;
    g_Gui.yOffset = given > 3 ? yOffset : GuiState::kNotSet;
    if (g_RoomDraw.inGUIPass) GUI_ComputeProjection();
}

void GUI_Reset() {
    g_Gui.width = g_Gui.height = -1;
    g_Gui.xScale = g_Gui.yScale = 1.0f;
    g_Gui.xOffset = g_Gui.yOffset = GuiState::kNotSet;
    g_Gui.maximise = false;
    g_RoomDraw.portScaleX = g_RoomDraw.portScaleY = 1.0f;
    g_RoomDraw.inGUIPass = false;
}

// Computed afresh from the current settings, leaving the stored matrices and the device's
// transforms alone, so it can be called outside the GUI pass.
void GUI_WindowToGuiMatrix(Matrix* out) {
    Matrix view;
    float sx, sy, ox, oy;
    GUI_ComputeTransform(&view, out, &sx, &sy, &ox, &oy);
}

void GUI_SetProjection() {
    const int32_t ww = ClientWidth(), wh = ClientHeight();
    Graphics_SetViewport(0, 0, ww, wh);
    Matrix proj;
    // The negative height makes y grow downwards, and the origin is the window's centre, which is
    // why the GUI view and the cursor's view in DrawRoom shift by half the window.
    Matrix_Ortho(proj, static_cast<float>(ww), -static_cast<float>(wh), 1.0f, 32000.0f);
    Graphics_SetTransform(TRANSFORM_PROJECTION, proj);
    GUI_ComputeProjection();
}
