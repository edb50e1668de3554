/*
 * Creates the main window and turns its host messages into input events, focus flags and resize
 * requests, with g_MainWindow as the shared state. Window_Create starts video, clamps and centres
 * the size, creates the window and then attaches Window_Proc. That procedure unpacks wParam and
 * lParam with the small helpers and calls the IO_On functions, after an open dialog has had first
 * refusal of key presses, characters and left clicks. A resize is only recorded here, together
 * with a countdown. Closing hides the window and posts quit, while Window_Destroy is a separate,
 * later step.
 */
#include "runner/Window_Main.h"

#include "runner/Dialog_Main.h"
#include "runner/Runner_Services.h"

#include "foundation/Console.h"
#include "host/Host_Display.h"
#include "host/Host_Window.h"
#include "runner/IO_Input.h"
#include "runner/Input_Gamepad.h"
#include "runner/Runner_Globals.h"
#include "runner/Runner_Graphics.h"
#include "runner/Runner_MainLoop.h"
#include "runner/Runner_Options.h"

#include <string>

MainWindowState g_MainWindow;

namespace {

constexpr int32_t kKeyShift = 16, kKeyControl = 17, kKeyAlt = 18;
constexpr int32_t kKeyLeftShift = 160, kKeyRightShift = 161, kKeyLeftControl = 162, kKeyRightControl = 163,
                  kKeyLeftAlt = 164, kKeyRightAlt = 165, kKeyF4 = 115;
// The scan code sits in bits 16 to 23 of lParam, so the constant is shifted there and compares
// directly with lParam & 0xFF0000.
constexpr int64_t kRightShiftScan = int64_t(0x36) << 16;

// Both halves of lParam are signed 16-bit values, since a position can lie left of or above the
// client area: 0xFFFB000A gives x 10 and y -5.
int32_t LowSigned(int64_t lParam) { return static_cast<int16_t>(lParam & 0xFFFF); }
int32_t HighSigned(int64_t lParam) { return static_cast<int16_t>((lParam >> 16) & 0xFFFF); }

// Shift 1, Alt 2, Control 4, from the keys held.
int32_t Modifiers() {
    const uint8_t* down = g_Input.pending.down;
    return (down[kKeyShift] ? 1 : 0) | (down[kKeyAlt] ? 2 : 0) | (down[kKeyControl] ? 4 : 0);
}

// Bit 24 marks an extended key, which is how the right Alt and Control are told from the left
// ones.
bool Extended(int64_t lParam) { return (lParam & (int64_t(1) << 24)) != 0; }

void KeyDown(int32_t vk, int64_t lParam, bool system) {
    const int32_t mods = Modifiers();
    // Bit 30 is set when the key was already down, as in auto-repeat.
    const bool repeat = (lParam & (int64_t(1) << 30)) != 0;
    if (vk == kKeyAlt) {
        // Alt, Control and Shift each produce two events, the general code and then the code of
        // the side, so either can be tested for.
        IO_OnKeyDown(kKeyAlt, mods, repeat);
        IO_OnKeyDown(Extended(lParam) ? kKeyRightAlt : kKeyLeftAlt, mods, repeat);
    } else if (vk == kKeyControl) {
        IO_OnKeyDown(kKeyControl, mods, repeat);
        IO_OnKeyDown(Extended(lParam) ? kKeyRightControl : kKeyLeftControl, mods, repeat);
    } else if (vk == kKeyShift) {
        IO_OnKeyDown(kKeyShift, mods, repeat);
        // The side comes from the key's scan code.
        if ((lParam & 0xFF0000) == kRightShiftScan) {
            // Remembered for KeyUp, which recognises the right Shift by comparing with it.
            g_MainWindow.rightShiftScan = lParam & 0xFF0000;
            IO_OnKeyDown(kKeyRightShift, mods, repeat);
        } else {
            IO_OnKeyDown(kKeyLeftShift, mods, repeat);
        }
    } else {
        // Alt+F4 ends the game only under launchedWithReturn; the key press itself is still
        // reported below.
        if (vk == kKeyF4 && system && g_RunnerEntry.launchedWithReturn) RoomChangeCode = kRoomChangeEnd;
        IO_OnKeyDown(vk, mods, repeat);
    }
}

void KeyUp(int32_t vk, int64_t lParam) {
    const int32_t mods = Modifiers();
    if (vk == kKeyAlt) {
        IO_OnKeyUp(kKeyAlt, mods);
        IO_OnKeyUp(Extended(lParam) ? kKeyRightAlt : kKeyLeftAlt, mods);
    } else if (vk == kKeyControl) {
        IO_OnKeyUp(kKeyControl, mods);
        IO_OnKeyUp(Extended(lParam) ? kKeyRightControl : kKeyLeftControl, mods);
    } else if (vk == kKeyShift) {
        IO_OnKeyUp(kKeyShift, mods);
        // Until a right Shift has been pressed the remembered scan is 0, and the test against 0
        // keeps a message without a scan code from counting as the right key.
        IO_OnKeyUp((lParam & 0xFF0000) == g_MainWindow.rightShiftScan && g_MainWindow.rightShiftScan != 0 ? kKeyRightShift
                                                                                                        : kKeyLeftShift,
                   mods);
    } else {
        IO_OnKeyUp(vk, mods);
    }
}

void ButtonDown(int32_t button, int64_t lParam) {
    ++g_MainWindow.captureCount;
    IO_OnMouseDown(button, LowSigned(lParam), HighSigned(lParam));
}

void ButtonUp(int32_t button, int64_t lParam) {
    // A release can arrive without a counted press, as when a dialog took the click, so the count
    // is held at 0 instead of going to -1.
    if (--g_MainWindow.captureCount <= 0) g_MainWindow.captureCount = 0;
    IO_OnMouseUp(button, LowSigned(lParam), HighSigned(lParam));
}

}  // namespace

bool Window_Create(int32_t width, int32_t height, const char* caption, uint32_t flags, const char** reason) {
    // Static because *reason points into it after the return; a later call can overwrite the text.
    static std::string s_reason;
    if (!Host_VideoInit(&s_reason)) {
        g_pUserConsole->Output("Failed to create mainwindow\n");
        if (reason != nullptr) *reason = s_reason.c_str();
        return false;
    }
    HostDisplayMode screen{};
    const bool known = Host_DisplayCurrentMode(0, &screen);
    const bool noBorder = (flags & kHeaderFlagNoBorder) != 0;
    // The frame around the client area is the video driver's; none is known before the window.
    int32_t overhead = 0;
    if (known && width > screen.width) width = screen.width;
    if (known && height > screen.height - overhead) height = screen.height - overhead;
    g_MainWindow.clientWidth = width;
    g_MainWindow.clientHeight = height;
    g_MainWindow.fullScreenStart = (flags & kHeaderFlagFullScreen) != 0 && !g_RunnerOptions.perParse.inAWindow;
    g_pRunnerLog->Output("AdjustWindowRectEx\n");
    // Centres the clamped size: 1280 by 720 on a 1920 by 1080 screen goes to 320, 180. With an
    // unknown screen mode the size is left unclamped and the window goes to 0, 0.
    const int32_t x = known ? (screen.width - width) / 2 : 0, y = known ? (screen.height - height) / 2 : 0;
    g_MainWindow.outerWidth = width;
    g_MainWindow.outerHeight = height + overhead;
    g_pRunnerLog->Output("RegisterClassEx\n");
    g_pRunnerLog->Output("CreateWindowEx\n");
    uint32_t hostFlags = kHostWindowHidden;
    if (flags & kHeaderFlagResizable) hostFlags |= kHostWindowResizable;
    if (noBorder) hostFlags |= kHostWindowBorderless;
    if (!Host_WindowCreate(x, y, width, height, caption, hostFlags, &s_reason)) {
        g_pUserConsole->Output("Failed to create mainwindow\n");
        if (reason != nullptr) *reason = s_reason.c_str();
        return false;
    }
    Host_WindowSetProc(Window_Proc);
    g_MainWindow.exists = true;
    g_MainWindow.inactive = false;
    // Buttons and a right Shift counted for an earlier window must not carry over to the new one.
    g_MainWindow.captureCount = 0;
    g_MainWindow.rightShiftScan = 0;
    if ((flags & kHeaderFlagShowCursor) && g_GameOptions.showCursor) {
        Host_CursorSet(0);
        g_MainWindow.cursorKind = 0;
    } else {
        Host_CursorSet(-1);
        g_MainWindow.cursorKind = -1;
    }
    return true;
}

void Window_Destroy() {
    // The procedure is detached first, so the window is destroyed without Window_Proc attached to
    // it.
    Host_WindowSetProc(nullptr);
    Host_WindowDestroy();
    g_MainWindow.exists = false;
}

void Window_BringToFront() {
    if (g_MainWindow.exists) Host_WindowRaise();
}

int64_t Window_Proc(uint32_t message, uint64_t wParam, int64_t lParam) {
    MainWindowState& w = g_MainWindow;
    switch (message) {
    case HostMsg_Destroy: Host_PostQuit(); return 0;
    case HostMsg_Size:
        if (!w.sizing && (wParam == 0 || wParam == 2)) {
            if (w.skipNextResize) {
                w.skipNextResize = false;
            } else {
                // Every size event starts the countdown again: the device is reset once the
                // size has rested for ten frames.
                w.sizeChanged = true;
                const int32_t cw = LowSigned(lParam), ch = HighSigned(lParam);
                // A width of 0 puts both wanted sizes back to -1, the value they start with.
                w.wantedWidth = cw == 0 ? -1 : cw;
                w.wantedHeight = cw == 0 ? -1 : ch;
                g_WindowResizeCountdown = 10;
            }
        }
        return 0;
    case HostMsg_SetFocus: w.focus = true; return 0;
    case HostMsg_KillFocus: w.focus = false; return 0;
    case HostMsg_Activate: w.inactive = wParam == 0; return 0;
    case HostMsg_ActivateApp:
        w.focus = wParam != 0;
        w.inactive = wParam == 0;
        // The flags are already updated when the hook runs, so it sees the window as inactive.
        if (wParam == 0 && g_ServiceHooks.windowDeactivated != nullptr) g_ServiceHooks.windowDeactivated();
        return 0;
    case HostMsg_Close:
        // The window is hidden now and destroyed at shutdown, after the device it carries.
        Host_WindowHide();
        return Window_Proc(HostMsg_Destroy, 0, 0);
    case HostMsg_KeyDown:
    case HostMsg_SysKeyDown:
        // A dialog up in the window takes the keys.
        if (Dialog_OnKey(static_cast<int32_t>(wParam))) return 0;
        KeyDown(static_cast<int32_t>(wParam), lParam, message == HostMsg_SysKeyDown);
        return 0;
    case HostMsg_KeyUp:
    // Releases are not offered to the dialog, so a key held when it opened is still reported as
    // up.
    case HostMsg_SysKeyUp: KeyUp(static_cast<int32_t>(wParam), lParam); return 0;
    case HostMsg_Char:
        if (Dialog_OnChar(static_cast<uint16_t>(wParam))) return 0;
        IO_OnChar(static_cast<uint16_t>(wParam));
        return 0;
    case HostMsg_SysCommand:
        // lParam 13 is the carriage return, so this is Alt+Enter.
        if (wParam == kHostSysCommandKeyMenu && lParam == 13 && g_GameOptions.altEnterFullScreen &&
            g_RunnerGraphics.toggleFullscreen != nullptr)
            g_RunnerGraphics.toggleFullscreen();
        return 0;
    case HostMsg_MouseMove: IO_OnMouseMove(LowSigned(lParam), HighSigned(lParam)); return 0;
    case HostMsg_LButtonDown:
        // A dialog up in the window takes the clicks too.
        if (Dialog_OnClick(LowSigned(lParam), HighSigned(lParam))) return 0;
        ButtonDown(1, lParam);
        return 0;
    case HostMsg_RButtonDown: ButtonDown(2, lParam); return 0;
    case HostMsg_MButtonDown: ButtonDown(3, lParam); return 0;
    case HostMsg_LButtonUp: ButtonUp(1, lParam); return 0;
    case HostMsg_RButtonUp: ButtonUp(2, lParam); return 0;
    case HostMsg_MButtonUp: ButtonUp(3, lParam); return 0;
    case HostMsg_MouseWheel: {
        const int16_t delta = static_cast<int16_t>((wParam >> 16) & 0xFFFF);
        bool handled = false;
        if (delta > 0)
            IO_OnWheelUp(Modifiers(), LowSigned(lParam), HighSigned(lParam), &handled);
        else if (delta < 0)
            IO_OnWheelDown(Modifiers(), LowSigned(lParam), HighSigned(lParam), &handled);
        // The result is 1 when the wheel was not handled, which includes a delta of 0.
        return handled ? 0 : 1;
    }
    case HostMsg_DeviceChange: Input_DeviceChanged(); return 0;
    default: return 0;
    }
}
