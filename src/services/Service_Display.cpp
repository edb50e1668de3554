/*
 * Script built-ins that set and report the GUI size, turn raw mouse positions into GUI coordinates
 * and switch the application surface, with the table that names them. They work on state shared
 * with the rest of the runner: g_Gui, g_Graphics, g_Input and g_RoomDraw. A negative GUI size
 * means that none is set, and both the size getters and the mouse mapping depend on that. The
 * setters answer 0.
 */
#include "services/Service_Display.h"

#include "drawing/Function_Graphics.h"
#include "drawing/Room_Views.h"
#include "graphics/Graphics_Device.h"
#include "graphics/Graphics_Views.h"
#include "runner/IO_Input.h"
#include "vm/Argument_Convert.h"
#include "vm/Code_Function.h"
#include "vm/RValue.h"

#include <cmath>

namespace {

void SetReal(RValue* result, double v) { RValue_SetReal(result, v); }

void F_DisplaySetGuiSize(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    GUI_SetSize(Argument_GetInt32(args, 0), Argument_GetInt32(args, 1));
    SetReal(result, 0);
}

void F_DisplaySetGuiMaximise(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    float v[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    const int32_t given = argc < 0 ? 0 : (argc > 4 ? 4 : argc);
    // Arguments that were not given keep their defaults: a single argument of 2 passes on a count
    // of 1 with the values 2, 1, 0, 0.
    for (int32_t i = 0; i < given; ++i) v[i] = Argument_GetFloat(args, i);
    GUI_SetMaximise(given, v[0], v[1], v[2], v[3]);
    SetReal(result, 0);
}

template <bool Width>
void F_DisplayGetGuiSize(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
    const int32_t set = Width ? g_Gui.width : g_Gui.height;
    // A GUI size of 0 counts as set and is answered as 0; only a negative one falls back to the
    // client size.
    SetReal(result, set >= 0 ? set : (Width ? g_Graphics.clientWidth : g_Graphics.clientHeight));
}

// A raw window coordinate of a mouse device in GUI coordinates: past the application surface's
// offset, scaled by the GUI size over the drawn width when a GUI size is set.
double MouseToGui(int32_t raw, int32_t offset, int32_t guiSize, int32_t windowSize) {
    // The offset is taken as a margin on both sides: a window 800 wide with offset 100 shows 600.
    const int32_t shown = windowSize - 2 * offset;
    // Without a GUI size the position is only shifted, not scaled. The test for 0 also guards the
    // division below.
    if (guiSize < 0 || shown == 0) return std::floor(static_cast<double>(raw - offset));
    const float ratio = static_cast<float>(guiSize) / static_cast<float>(shown);
    // A GUI 300 wide over 600 shown gives a ratio of 0.5, so raw 400 with offset 100 becomes 150.
    // Floor rounds down outside the surface too: raw 99 becomes -1, not 0.
    return std::floor(static_cast<double>(static_cast<float>(raw - offset) * ratio));
}

template <bool X>
void F_DeviceMouseToGui(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    const int32_t device = argc > 0 ? Argument_GetInt32(args, 0) : 0;
    // Only 0 to 9 may index the device table; any other number answers 0.
    if (device < 0 || device > 9) {
        SetReal(result, 0);
        return;
    }
    int32_t left = 0, top = 0;
    Window_GetApplicationRect(&left, &top, nullptr, nullptr);
    const MouseDevice& m = g_Input.devices[device];
    SetReal(result, X ? MouseToGui(m.x, left, g_Gui.width, g_Graphics.clientWidth)
                      : MouseToGui(m.y, top, g_Gui.height, g_Graphics.clientHeight));
}

void F_ApplicationSurfaceDrawEnable(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    g_RoomDraw.appSurfaceDrawEnabled = Argument_GetReal(args, 0) > 0.5;
    SetReal(result, 0);
}

void F_ApplicationGetPosition(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
    int32_t l = 0, t = 0, r = 0, b = 0;
    Window_GetApplicationRect(&l, &t, &r, &b);
    const double values[4] = {static_cast<double>(l), static_cast<double>(t), static_cast<double>(r),
                              static_cast<double>(b)};
    Array_Create1D(result, 4, values);
}

void F_ApplicationSurfaceEnable(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    RoomDrawState& s = g_RoomDraw;
    // The size is kept before the flag changes, and only while the surface is on, so switching it
    // off twice does not overwrite the size kept the first time.
    if (s.appSurfaceEnabled) {
        s.keptWidth = s.appSurfaceWidth;
        s.keptHeight = s.appSurfaceHeight;
    }
    s.appSurfaceEnabled = Argument_GetReal(args, 0) > 0.5;
    SetReal(result, 0);
}

void F_ApplicationSurfaceIsEnabled(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
    SetReal(result, g_RoomDraw.appSurfaceEnabled ? 1 : 0);
}

// In the order of the family; the mouse-to-GUI pair is registered twice (lookups find the
// first); the application-surface names carry the record flag.
const BuiltinRegistration kDisplayFunctions[] = {
    {"display_set_gui_size", F_DisplaySetGuiSize, 2},
    {"display_get_gui_width", F_DisplayGetGuiSize<true>, 0},
    {"display_get_gui_height", F_DisplayGetGuiSize<false>, 0},
    {"display_set_gui_maximise", F_DisplaySetGuiMaximise, 2},
    {"device_mouse_x_to_gui", F_DeviceMouseToGui<true>, 0},
    {"device_mouse_y_to_gui", F_DeviceMouseToGui<false>, 0},
    {"device_mouse_x_to_gui", F_DeviceMouseToGui<true>, 1},
    {"device_mouse_y_to_gui", F_DeviceMouseToGui<false>, 1},
    {"application_surface_draw_enable", F_ApplicationSurfaceDrawEnable, 1, 1},
    {"application_get_position", F_ApplicationGetPosition, 0},
    {"application_surface_enable", F_ApplicationSurfaceEnable, 1, 1},
    {"application_surface_is_enabled", F_ApplicationSurfaceIsEnabled, 0, 1},
};

}  // namespace

const BuiltinRegistration* ServiceDisplayRows(size_t* count) {
    *count = sizeof kDisplayFunctions / sizeof kDisplayFunctions[0];
    // RowFor tells rows apart by address, so this has to remain one static table rather than a
    // copy built for each call.
    return kDisplayFunctions;
}
