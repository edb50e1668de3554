// The window operations behind the window built-ins: caption, colour, cursor, size limits,
// position, size and full screen, centring, the monitors a rectangle lies on, and moving the
// mouse. Size and full-screen changes are not applied at once: they set the pending size or the
// full-screen state and arm the display-change countdown that the main loop turns into a window
// resize and a device reset.
#pragma once

#include <cstdint>
#include <vector>

void Window_SetMinWidth(int32_t v);
void Window_SetMaxWidth(int32_t v);
void Window_SetMinHeight(int32_t v);
void Window_SetMaxHeight(int32_t v);
void Window_SetRectangle(int32_t x, int32_t y, int32_t w, int32_t h);
// The window colour: a script colour 0xBBGGRR (the game's option until a script sets one).
void Window_SetColour(int32_t colour);
uint32_t Window_GetColour();
// The caption (UTF-8); null sets the empty caption.
void Window_SetCaption(const char* caption);
const char* Window_GetCaption();
void Window_SetFullscreen(bool on);
bool Window_GetFullscreen();
void Window_SetSize(int32_t w, int32_t h);
// Moves the window so that its client area starts at (x, y) in screen pixels.
void Window_SetPosition(int32_t x, int32_t y);
void Window_Centre();
int32_t Window_GetX();
int32_t Window_GetY();
int32_t Window_GetWidth();
int32_t Window_GetHeight();
// For each display: the part of (x1, y1, x2, y2) on it (zeros when none) and its own rectangle,
// eight numbers a display.
std::vector<double> Window_GetVisibleRects(double x1, double y1, double x2, double y2);
void Window_MouseSet(int32_t x, int32_t y);
// Cursor kinds 0 to -22 (the cr_ constants); others are stored but change nothing.
void Window_SetCursor(int32_t kind);
int32_t Window_GetCursor();
