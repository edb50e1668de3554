/*
 * Converts positions between the window and the room, mainly for the mouse, by way of a table of
 * the views drawn. The table keeps a port rectangle, a room rectangle and an angle for each view,
 * and its entries count only while marked drawn. A mouse position is taken relative to the
 * application rectangle, scaled to the application surface and then to the port, and from there
 * into the room, with the turn of the view undone. Where several views draw to the screen, they
 * are tried from the highest index down.
 */
#include "graphics/Graphics_Views.h"

#include "graphics/Graphics_Device.h"
#include "runner/IO_Input.h"
#include "runner/Room.h"

#include <cmath>

DrawnViewTable g_DrawnViews;
RoomDrawState g_RoomDraw;

namespace {

constexpr double kDegToRad = 3.14159265358979323846 / 180.0;

// Halves go to the even neighbour in the default rounding mode, so 2.5 gives 2 and 3.5 gives 4.
// The negated test also catches NaN, which ends as INT32_MIN; casting it or an out-of-range value
// would be undefined.
int32_t Nearest(double v) {
    const double r = std::nearbyint(v);
    if (!(r > -2147483648.0 && r < 2147483647.0)) return r > 0 ? INT32_MAX : INT32_MIN;
    return static_cast<int32_t>(r);
}

// Same limits as Nearest, but cuts toward zero: -3.7 gives -3.
int32_t Trunc(double v) {
    if (!(v > -2147483648.0 && v < 2147483647.0)) return v > 0 ? INT32_MAX : INT32_MIN;
    return static_cast<int32_t>(v);
}

// The application surface's size as the conversions see it: its size while it is in use,
// otherwise (and before its first frame) the window's client size.
void SurfaceSize(double* w, double* h) {
    *w = g_RoomDraw.appSurfaceWidth > 0 ? g_RoomDraw.appSurfaceWidth : g_Graphics.clientWidth;
    *h = g_RoomDraw.appSurfaceHeight > 0 ? g_RoomDraw.appSurfaceHeight : g_Graphics.clientHeight;
}

// True when room view n (0..7) of the current room is visible and draws to the screen.
bool DrawsToScreen(int32_t n) {
    if (Run_Room == nullptr || n < 0 || n >= ROOM_VIEW_COUNT) return false;
    const RoomView* v = Run_Room->views[n];
    return v != nullptr && v->visible != 0 && v->surfaceId == -1;
}

int32_t MouseWindowX(int32_t device) { return g_Input.devices[device].x; }
int32_t MouseWindowY(int32_t device) { return g_Input.devices[device].y; }

}  // namespace

void ViewTable_Reset() {
    // Only the marks are cleared; the old rectangles stay, so readers must test drawn first.
    for (DrawnView& e : g_DrawnViews.entries) e.drawn = 0;
    g_DrawnViews.count = 0;
}

void ViewTable_Set(int32_t n, float portX, float portY, float portW, float portH, float viewX, float viewY, float viewW,
                   float viewH, float angle, int32_t surface) {
    if (n < 0 || n >= kDrawnViewCount) return;
    DrawnView& e = g_DrawnViews.entries[n];
    // Counts a view once, however often it is set before being cleared.
    if (!e.drawn) ++g_DrawnViews.count;
    e.drawn = 1;
    e.portX = portX;
    e.portY = portY;
    e.portW = portW;
    e.portH = portH;
    e.viewX = viewX;
    e.viewY = viewY;
    e.viewW = viewW;
    e.viewH = viewH;
    e.angle = angle;
    e.surface = surface;
}

void ViewTable_Clear(int32_t n) {
    if (n < 0 || n >= kDrawnViewCount) return;
    DrawnView& e = g_DrawnViews.entries[n];
    if (e.drawn) --g_DrawnViews.count;
    e.drawn = 0;
}

// The rectangle is the whole back buffer unless the aspect is kept and the application surface is
// in use. Then it is the largest centred one of the surface's shape. Any of the pointers may be
// null.
void Window_GetApplicationRect(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) {
    const double bw = g_Graphics.backBufferWidth, bh = g_Graphics.backBufferHeight;
    double l = 0, t = 0, r = bw, b = bh;
    const double sw = g_RoomDraw.appSurfaceWidth, sh = g_RoomDraw.appSurfaceHeight;
    const bool inUse = g_RoomDraw.appSurfaceEnabledThisFrame && sw > 0 && sh > 0;
    if (g_Graphics.keepAspect && inUse) {
        const double aspect = sw / sh;
        // Too tall a buffer gets bars above and below, otherwise they go left and right. A 1280 x
        // 720 surface in a 1280 x 1024 buffer is drawn 720 high, from (1024 - 720) / 2 = 152 to
        // 872.
        if (bh > bw / aspect) {
            const double drawn = (sh / sw) * bw;
            t = Trunc((bh - drawn) * 0.5);
            b = Trunc(t + drawn);
        } else {
            const double drawn = bh * aspect;
            l = Trunc((bw - drawn) * 0.5);
            r = Trunc(l + drawn);
        }
    }
    if (left != nullptr) *left = static_cast<int32_t>(l);
    if (top != nullptr) *top = static_cast<int32_t>(t);
    if (right != nullptr) *right = static_cast<int32_t>(r);
    if (bottom != nullptr) *bottom = static_cast<int32_t>(b);
}

int32_t Graphics_GetRenderWidth() { return g_WindowedWidth; }
int32_t Graphics_GetRenderHeight() { return g_WindowedHeight; }

// Expects a position already relative to the application rectangle. When the view is not drawn or
// a size is zero, the outputs are left as they were, so callers set them beforehand.
void View_WindowToRoom(int32_t n, int32_t wx, int32_t wy, int32_t* roomX, int32_t* roomY) {
    if (n < 0 || n >= kDrawnViewCount) return;
    const DrawnView& e = g_DrawnViews.entries[n];
    if (!e.drawn || e.portW == 0.0f || e.portH == 0.0f) return;
    int32_t left = 0, top = 0;
    Window_GetApplicationRect(&left, &top, nullptr, nullptr);
    double sw = 0, sh = 0;
    SurfaceSize(&sw, &sh);
    // The bars are equal on both sides, so twice the margin comes off: a client width of 1920 with
    // left 240 leaves 1440.
    const double cw = g_Graphics.clientWidth - 2.0 * left, ch = g_Graphics.clientHeight - 2.0 * top;
    if (cw == 0.0 || ch == 0.0 || g_RoomDraw.portScaleX == 0.0f || g_RoomDraw.portScaleY == 0.0f) return;
    // From window to surface to port units. With a surface 640 wide, cw 1440 and scale 1, wx 720
    // gives 320; a port 640 wide at 0 showing a view 320 wide then makes u 160.
    double x = Trunc(wx * sw / cw / g_RoomDraw.portScaleX);
    double y = Trunc(wy * sh / ch / g_RoomDraw.portScaleY);
    x -= Trunc(e.portX);
    y -= Trunc(e.portY);
    const double u = x * e.viewW / e.portW, v = y * e.viewH / e.portH;
    if (std::fabs(e.angle) < 0.01f) {
        *roomX = Nearest(e.viewX + u);
        *roomY = Nearest(e.viewY + v);
        return;
    }
    // Turns about the centre of the view, with the opposite sign to View_RoomToWindow. At 90
    // degrees a point 100 above the centre on screen lies 100 to its right in the room.
    const double a = -e.angle * kDegToRad;
    const double du = u - e.viewW / 2.0, dv = v - e.viewH / 2.0;
    *roomX = Nearest(e.viewX + e.viewW / 2.0 + du * std::cos(a) + dv * std::sin(a));
    *roomY = Nearest(e.viewY + e.viewH / 2.0 - du * std::sin(a) + dv * std::cos(a));
}

// The rounded input is stored first and stands as the answer when the view cannot convert.
// Otherwise the result is in port units: room x 260 in a view at 100, 320 wide, on a port 640 wide
// at 0, gives 160 * 640 / 320 = 320.
void View_RoomToWindow(int32_t n, float x, float y, int32_t* wx, int32_t* wy) {
    *wx = Nearest(x);
    *wy = Nearest(y);
    if (n < 0 || n >= kDrawnViewCount) return;
    const DrawnView& e = g_DrawnViews.entries[n];
    if (!e.drawn || e.viewW == 0.0f || e.viewH == 0.0f) return;
    const double r = (static_cast<double>(x) - e.viewX) * e.portW / e.viewW;
    const double b = (static_cast<double>(y) - e.viewY) * e.portH / e.viewH;
    if (std::fabs(e.angle) < 0.01f) {
        *wx = Nearest(e.portX + r);
        *wy = Nearest(e.portY + b);
        return;
    }
    const double a = e.angle * kDegToRad;
    const double c = r - e.portW / 2.0, d = b - e.portH / 2.0;
    *wx = Nearest(e.portX + e.portW / 2.0 + c * std::cos(a) + d * std::sin(a));
    *wy = Nearest(e.portY + e.portH / 2.0 - c * std::sin(a) + d * std::cos(a));
}

void Window_ToRoomThroughViews(int32_t wx, int32_t wy, int32_t* roomX, int32_t* roomY) {
    int32_t left = 0, top = 0;
    Window_GetApplicationRect(&left, &top, nullptr, nullptr);
    int32_t onScreen = 0;
    if (Run_Room != nullptr)
        for (int32_t i = 0; i < kDrawnViewCount; ++i)
            if (g_DrawnViews.entries[i].drawn && DrawsToScreen(i)) ++onScreen;
    if (onScreen > 0) {
        // Where ports overlap, the highest index wins. If no view contains the position, the
        // outputs keep the last conversion made, normally that of the lowest view on screen.
        for (int32_t i = kDrawnViewCount - 1; i >= 0; --i) {
            const DrawnView& e = g_DrawnViews.entries[i];
            if (!e.drawn || !DrawsToScreen(i)) continue;
            View_WindowToRoom(i, wx - left, wy - top, roomX, roomY);
            // Right and bottom edges are left out, so views that adjoin in the room do not both
            // claim the shared edge.
            if (e.viewX <= *roomX && *roomX < e.viewX + e.viewW && e.viewY <= *roomY && *roomY < e.viewY + e.viewH) return;
        }
        return;
    }
    if (Run_Room == nullptr) {
        *roomX = wx - left;
        *roomY = wy - top;
        return;
    }
    // With no view on screen the whole room is taken as stretched over the area: a room 1000 wide
    // over 500 client pixels turns 250 into 500.
    const double cw = g_Graphics.clientWidth - 2.0 * left, ch = g_Graphics.clientHeight - 2.0 * top;
    *roomX = cw != 0.0 ? Trunc((wx - left) * static_cast<double>(Run_Room->width) / cw) : 0;
    *roomY = ch != 0.0 ? Trunc((wy - top) * static_cast<double>(Run_Room->height) / ch) : 0;
}

void Mouse_GetRoomPos(int32_t device, int32_t* x, int32_t* y) {
    *x = *y = 0;
    // The outputs are already 0 here, which is the answer for an invalid device.
    if (device < 0 || device > 9) return;
    const int32_t wx = MouseWindowX(device), wy = MouseWindowY(device);
    if (Run_Room == nullptr) {
        *x = wx;
        *y = wy;
        return;
    }
    Window_ToRoomThroughViews(wx, wy, x, y);
}

int32_t Mouse_GetRoomX(int32_t device) {
    int32_t x = 0, y = 0;
    // Both coordinates are worked out even for one, since a turned view mixes them.
    Mouse_GetRoomPos(device, &x, &y);
    return x;
}

int32_t Mouse_GetRoomY(int32_t device) {
    int32_t x = 0, y = 0;
    Mouse_GetRoomPos(device, &x, &y);
    return y;
}

int32_t Window_MouseGetX() { return MouseWindowX(0); }
int32_t Window_MouseGetY() { return MouseWindowY(0); }

// Converts through the given view even when the mouse lies outside it; a view that is not drawn
// gives 0.
int32_t Window_ViewMouseGetX(int32_t view) {
    int32_t left = 0, top = 0, x = 0, y = 0;
    Window_GetApplicationRect(&left, &top, nullptr, nullptr);
    View_WindowToRoom(view, MouseWindowX(0) - left, MouseWindowY(0) - top, &x, &y);
    return x;
}

int32_t Window_ViewMouseGetY(int32_t view) {
    int32_t left = 0, top = 0, x = 0, y = 0;
    Window_GetApplicationRect(&left, &top, nullptr, nullptr);
    View_WindowToRoom(view, MouseWindowX(0) - left, MouseWindowY(0) - top, &x, &y);
    return y;
}
