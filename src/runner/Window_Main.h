// The main window: its creation with the size and style the general header asks for, and its
// window procedure, which hands the keyboard, the mouse and the window's own events to the
// input state and the main loop.
#pragma once

#include <cstdint>

struct MainWindowState {
    bool exists = false;
    int32_t clientWidth = 0, clientHeight = 0;   // the requested size after the screen clamp
    int32_t headerWidth = 0, headerHeight = 0;   // the render size
    int32_t outerWidth = 0, outerHeight = 0;
    bool focus = false;
    // Another window of the desktop is active: the main window lost the focus and has not got it
    // back. A new window starts active, as the runner gives it the focus.
    bool inactive = false;
    bool sizing = false;
    bool skipNextResize = false;
    bool sizeChanged = false;
    int32_t wantedWidth = -1, wantedHeight = -1;
    int64_t rightShiftScan = 0;
    int32_t captureCount = 0;
    int32_t minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
    int32_t cursorKind = -1;   // 0 shown, -1 hidden
    bool fullScreenStart = false;
};
extern MainWindowState g_MainWindow;

// Header flags the window reads.
constexpr uint32_t kHeaderFlagFullScreen = 0x1;
constexpr uint32_t kHeaderFlagShowCursor = 0x20;
constexpr uint32_t kHeaderFlagResizable = 0x40;
constexpr uint32_t kHeaderFlagNoBorder = 0x4000;

// Creates the main window (hidden under -headless). False when no window could be made (the
// reason is in `reason`).
bool Window_Create(int32_t width, int32_t height, const char* caption, uint32_t headerFlags, const char** reason);
// The window procedure.
int64_t Window_Proc(uint32_t message, uint64_t wParam, int64_t lParam);
void Window_BringToFront();
// Destroys the window (after the device is released).
void Window_Destroy();
