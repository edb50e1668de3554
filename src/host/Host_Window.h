// The main window over SDL: video start-up (the offscreen driver when there is no display), one
// window able to carry the OpenGL device, and the event pump, which hands every event to the
// window procedure as a message in the manner the engine's window code was written for.
#pragma once

#include <cstdint>
#include <string>

// Starts SDL's video. Without a display (no DISPLAY or WAYLAND_DISPLAY) and no driver chosen in
// SDL_VIDEODRIVER, the offscreen driver is used. False with a reason when no video driver starts.
bool Host_VideoInit(std::string* reason);
void Host_VideoQuit();

// Window creation flags.
constexpr uint32_t kHostWindowHidden = 1;      // never shown on the desktop (headless runs)
constexpr uint32_t kHostWindowResizable = 2;
constexpr uint32_t kHostWindowBorderless = 4;
constexpr uint32_t kHostWindowFullscreen = 8;

// Creates the one main window with its client area at (x, y) in screen pixels, width x height,
// with a UTF-8 caption. False with a reason when no window can be made.
bool Host_WindowCreate(int x, int y, int width, int height, const char* caption, uint32_t flags, std::string* reason);
// Destroys the window (its device must be released first).
void Host_WindowDestroy();
bool Host_WindowExists();
void Host_WindowSetCaption(const char* caption);
// The caption (UTF-8; empty without a window).
const char* Host_WindowCaption();
void Host_WindowShow();
void Host_WindowHide();
// Shows the window, raises it and gives it the keyboard focus.
void Host_WindowRaise();
void Host_WindowGetClientSize(int* width, int* height);
// The window's client area in screen pixels.
void Host_WindowGetRect(int* x, int* y, int* width, int* height);
void Host_WindowSetRect(int x, int y, int width, int height);
void Host_WindowSetFullscreen(bool on);
// The display mode the window takes in exclusive full screen (the desktop keeps its own mode
// otherwise). False when the video driver refuses it.
bool Host_WindowSetFullscreenMode(int width, int height, int bitsPerPixel, int frequency);
// Border sizes around the client area (0 when the video driver tells none).
void Host_WindowFrameSize(int* extraWidth, int* extraHeight);

// System cursors, in the order of the engine's cursor table: arrow, none, cross, I-beam,
// size NE-SW, size N-S, size NW-SE, size W-E, up arrow, wait, hand, no, application starting,
// help, size all (up arrow and help show the arrow).
constexpr int kHostCursorCount = 15;
// Shows cursor `index` (1, none, hides the pointer); -1 hides it too.
void Host_CursorSet(int index);
// The pointer position in screen pixels.
void Host_CursorGetScreenPosition(int* x, int* y);
// Moves the pointer to (x, y) of the window's client area / of the screen.
void Host_CursorWarpInWindow(int x, int y);
bool Host_CursorWarpGlobal(int x, int y);

// Messages handed to the window procedure. Their parameters follow the classic window messages:
// key messages carry the virtual-key code in wParam and in lParam the scan code (bits 16-23), the
// extended-key bit (24) and the was-down bit (30); mouse messages the client position as signed
// 16-bit x (low) and y (high) in lParam; the wheel its signed delta (120 a notch) in the high word
// of wParam; a size message the kind (0 restored, 1 minimised, 2 maximised) in wParam and the
// client width (low) and height (high) in lParam; a character one UTF-16 unit.
enum HostMessage : uint32_t {
    HostMsg_Destroy = 1,
    HostMsg_Size,
    HostMsg_Activate,      // wParam 0: the window became inactive
    HostMsg_SetFocus,
    HostMsg_KillFocus,
    HostMsg_Close,
    HostMsg_ActivateApp,   // wParam: 1 active, 0 not
    HostMsg_KeyDown,
    HostMsg_KeyUp,
    HostMsg_SysKeyDown,    // a key while Alt is held, Alt itself and F10
    HostMsg_SysKeyUp,
    HostMsg_Char,
    HostMsg_SysCommand,    // wParam 0xF100 and lParam 13: Alt+Enter
    HostMsg_MouseMove,
    HostMsg_LButtonDown,
    HostMsg_LButtonUp,
    HostMsg_RButtonDown,
    HostMsg_RButtonUp,
    HostMsg_MButtonDown,
    HostMsg_MButtonUp,
    HostMsg_MouseWheel,
    HostMsg_DeviceChange,
};
constexpr uint64_t kHostSysCommandKeyMenu = 0xF100;

using HostWindowProc = int64_t (*)(uint32_t message, uint64_t wParam, int64_t lParam);
// The procedure that receives the messages of the main window.
void Host_WindowSetProc(HostWindowProc proc);
// Handles every waiting event; false when a quit was asked for.
bool Host_PumpEvents();
// Posts a quit request that the next pump reports.
void Host_PostQuit();

// The virtual-key code of an SDL scancode (0 for a key without one); used by the pump.
int Host_VirtualKeyOfScancode(int scancode);
