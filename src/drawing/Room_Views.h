// The view bookkeeping of room drawing: the render size when a room starts, the following of
// instances by views once a frame with the table of drawn views and the port scales, the copy of
// the application surface onto the window (letterboxed when the aspect is kept), and the
// transform, projection and visible rectangle of the GUI layer.
#pragma once

#include "foundation/Matrix.h"

#include <cstdint>

// GUI settings (display_set_gui_size, display_set_gui_maximise) and the results of the GUI
// transform: the view matrix, the window-to-GUI matrix read by the virtual buttons, and the
// visible GUI rectangle that culls the GUI events.
struct GuiState {
    static constexpr float kNotSet = 2147483648.0f;
    int32_t width = -1, height = -1;  // negative: the window's client size
    float xOffset = kNotSet, yOffset = kNotSet;
    float xScale = 1.0f, yScale = 1.0f;
    bool maximise = false;
    Matrix view;
    Matrix windowToGui;
    int32_t visible[4] = {};  // left, top, right, bottom
};
extern GuiState g_Gui;

// Sizes the game's render area for the current room (room start and after a game load).
void Room_UpdateRenderSize();
// Moves following views, rebuilds the drawn-view table and the port scales (once a frame).
void View_UpdateFollow();
// Whether presenting the surface over (0, 0, width, height) of the window writes every pixel of it
// (shown whole, by the fixed pipeline, all channels written, filled), so that a clear of the
// window's colour before it would be drawn over.
bool Room_ApplicationSurfaceCoversWindow(int32_t surface, float width, float height, bool keepAspect);
// Draws the surface stretched over (x, y, width, height) of the current target, letterboxed when
// keepAspect is set; restoreStates switches the blending and depth states off around it.
void Room_PresentApplicationSurface(int32_t surface, float x, float y, float width, float height, bool keepAspect,
                                    bool restoreStates);
// The GUI settings of display_set_gui_size and display_set_gui_maximise (each recomputes the
// GUI transform at once during the GUI pass); the maximise arguments not given stay as they are.
void GUI_SetSize(int32_t width, int32_t height);
void GUI_SetMaximise(int32_t given, float xScale, float yScale, float xOffset, float yOffset);
// The GUI settings, the port scales and the GUI-pass flag back to their start (game load).
void GUI_Reset();
// Window pixels to GUI coordinates through the GUI transform as it stands (no device change).
void GUI_WindowToGuiMatrix(Matrix* out);
void GUI_SetProjection();
void GUI_ComputeProjection();
void GUI_ComputeTransform(Matrix* view, Matrix* windowToGui, float* xScale, float* yScale, float* xOffset,
                          float* yOffset);
