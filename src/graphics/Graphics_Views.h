// How the room was last drawn, and the coordinate conversions that depend on it: the table of
// drawn views (each with its room rectangle, its port and its angle), the state of the
// application surface that room drawing keeps, the rectangle in which that surface is shown in
// the window (letterboxing), and the conversions between window, view and room positions that
// the mouse variables and draw_getpixel_ext use.
#pragma once

#include <cstdint>

constexpr int32_t kDrawnViewCount = 32;

struct DrawnView {
    uint8_t drawn = 0;
    float viewX = 0, viewY = 0, viewW = 0, viewH = 0;  // the room rectangle
    float portX = 0, portY = 0, portW = 0, portH = 0;  // where it lands, in application-surface pixels
    float angle = 0;
    int32_t surface = -1;                               // its own target surface, -1 for the screen
};

struct DrawnViewTable {
    DrawnView entries[kDrawnViewCount];
    int32_t count = 0;
};
extern DrawnViewTable g_DrawnViews;

// The frame-drawing state of room drawing that the device layer and the conversions read.
struct RoomDrawState {
    bool appSurfaceEnabled = true;           // application_surface_enable
    bool appSurfaceEnabledThisFrame = true;  // taken at the start of every frame
    bool appSurfaceDrawEnabled = true;       // application_surface_draw_enable
    int32_t appSurfaceWidth = -1, appSurfaceHeight = -1;
    int32_t keptWidth = -1, keptHeight = -1;
    bool resizePending = false;
    int32_t pendingWidth = 0, pendingHeight = 0;
    float portScaleX = 1.0f, portScaleY = 1.0f;
    bool inGUIPass = false;
};
extern RoomDrawState g_RoomDraw;

void ViewTable_Reset();
// Records view n (n >= 32 is ignored) as drawn with its port and room rectangle.
void ViewTable_Set(int32_t n, float portX, float portY, float portW, float portH, float viewX, float viewY, float viewW,
                   float viewH, float angle, int32_t surface);
void ViewTable_Clear(int32_t n);

// The rectangle of the window in which the application surface is shown.
void Window_GetApplicationRect(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom);
// The windowed size of the game (the header's window size, later each reset's client size).
int32_t Graphics_GetRenderWidth();
int32_t Graphics_GetRenderHeight();

// Window position to room position through drawn view n; the outputs stay untouched when the
// view is not drawn.
void View_WindowToRoom(int32_t n, int32_t wx, int32_t wy, int32_t* roomX, int32_t* roomY);
// Room position to window position through drawn view n (the rounded room position when the
// view is not drawn).
void View_RoomToWindow(int32_t n, float x, float y, int32_t* wx, int32_t* wy);
// Window position to room position through whichever drawn view holds it.
void Window_ToRoomThroughViews(int32_t wx, int32_t wy, int32_t* roomX, int32_t* roomY);

// The room position of mouse device 0..9 ((0, 0) above 9).
void Mouse_GetRoomPos(int32_t device, int32_t* x, int32_t* y);
int32_t Mouse_GetRoomX(int32_t device);
int32_t Mouse_GetRoomY(int32_t device);
// The window position of mouse device 0.
int32_t Window_MouseGetX();
int32_t Window_MouseGetY();
// The room position of the mouse through view n (0 when the view is not drawn).
int32_t Window_ViewMouseGetX(int32_t view);
int32_t Window_ViewMouseGetY(int32_t view);
