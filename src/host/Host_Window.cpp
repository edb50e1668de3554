#include "host/Host_Window.h"

#include "host/Host_KeyQueue.h"
#include "host/Host_MessageBox.h"
#include "host/Host_WindowInternal.h"

#include <SDL.h>

#include <cstdlib>

#if defined(KORVANE_SANITIZE) || defined(KORVANE_FUZZ)
#include <dlfcn.h>

// The GL driver (llvmpipe's LLVM) and the pad device library (libudev) keep thread-local blocks that glibc
// allocates on the heap on first use. The address sanitizer of this toolchain sizes such a block
// by a guess kept for an old glibc: a block that starts 16 bytes past a page boundary is taken
// to have a header of {size, start} just before it, which is in fact the sanitizer's own chunk
// header. At exit the leak checker then scans that made-up range and faults ("Tracer caught
// signal 11", "LeakSanitizer has encountered a fatal error"), whether or not anything leaked.
// Where a block lands depends only on the allocations made before it, so a game that happens
// to put it there fails every run. Every other such block gets no range at all (the guess
// finds no header), so leaving the sanitizer's tracking of these blocks out loses nothing: the
// blocks are ordinary heap blocks the leak checker reaches through glibc's own table. A value
// of the flag given in ASAN_OPTIONS still overrides this one.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
#endif

namespace {
SDL_Window* s_window = nullptr;
bool s_videoStarted = false;
HostWindowProc s_proc = nullptr;
bool s_quitPosted = false;
SDL_Cursor* s_cursors[kHostCursorCount] = {};

int64_t Send(uint32_t message, uint64_t wParam, int64_t lParam) {
    return s_proc != nullptr ? s_proc(message, wParam, lParam) : 0;
}

int64_t PointParam(int x, int y) {
    return static_cast<int64_t>((static_cast<uint32_t>(y) & 0xFFFFu) << 16 | (static_cast<uint32_t>(x) & 0xFFFFu));
}

// The scan-code bits and extended-key bit of a key message: the two shift keys differ by their
// scan codes, the right-hand control and Alt keys (and the navigation block) are extended keys.
int64_t KeyParam(const SDL_KeyboardEvent& k) {
    int64_t scan = 0;
    switch (k.keysym.scancode) {
    case SDL_SCANCODE_LSHIFT: scan = 0x2A; break;
    case SDL_SCANCODE_RSHIFT: scan = 0x36; break;
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL: scan = 0x1D; break;
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT: scan = 0x38; break;
    default: break;
    }
    int64_t extended = 0;
    switch (k.keysym.scancode) {
    case SDL_SCANCODE_RCTRL:
    case SDL_SCANCODE_RALT:
    case SDL_SCANCODE_KP_ENTER:
    case SDL_SCANCODE_KP_DIVIDE:
    case SDL_SCANCODE_INSERT:
    case SDL_SCANCODE_DELETE:
    case SDL_SCANCODE_HOME:
    case SDL_SCANCODE_END:
    case SDL_SCANCODE_PAGEUP:
    case SDL_SCANCODE_PAGEDOWN:
    case SDL_SCANCODE_LEFT:
    case SDL_SCANCODE_RIGHT:
    case SDL_SCANCODE_UP:
    case SDL_SCANCODE_DOWN: extended = 1; break;
    default: break;
    }
    return (scan << 16) | (extended << 24) | (k.repeat ? (int64_t(1) << 30) : 0) | 1;
}

void HandleKey(const SDL_KeyboardEvent& k, bool down) {
    const int vk = Host_VirtualKeyOfScancode(k.keysym.scancode);
    if (vk == 0) return;
    const bool alt = (k.keysym.mod & KMOD_ALT) != 0;
    const bool system = alt || vk == 0x12 || vk == 0x79;
    const uint32_t message = down ? (system ? HostMsg_SysKeyDown : HostMsg_KeyDown) : (system ? HostMsg_SysKeyUp : HostMsg_KeyUp);
    Host_NoteKey(vk, down);
    Send(message, static_cast<uint64_t>(vk), KeyParam(k));
    if (!down) return;
    // Keys that type a control character (SDL gives them no text).
    if (vk == 0x08 || vk == 0x09 || vk == 0x0D || vk == 0x1B) Send(HostMsg_Char, static_cast<uint64_t>(vk), KeyParam(k));
    if (vk == 0x0D && alt) Send(HostMsg_SysCommand, kHostSysCommandKeyMenu, 13);
}

// Typed text, as UTF-16 units.
void HandleText(const char* text) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p != 0) {
        uint32_t c = *p;
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (extra > 0) c &= 0x3Fu >> extra;
        ++p;
        for (; extra > 0 && (*p & 0xC0) == 0x80; --extra, ++p) c = (c << 6) | (*p & 0x3F);
        if (extra > 0) continue;
        if (c >= 0x10000) {
            c -= 0x10000;
            Send(HostMsg_Char, 0xD800 + (c >> 10), 1);
            Send(HostMsg_Char, 0xDC00 + (c & 0x3FF), 1);
        } else {
            Send(HostMsg_Char, c, 1);
        }
    }
}

void HandleWindowEvent(const SDL_WindowEvent& w) {
    switch (w.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED: {
        const uint32_t flags = s_window != nullptr ? SDL_GetWindowFlags(s_window) : 0;
        const uint64_t kind = (flags & SDL_WINDOW_MINIMIZED) ? 1 : (flags & SDL_WINDOW_MAXIMIZED) ? 2 : 0;
        Send(HostMsg_Size, kind, PointParam(w.data1, w.data2));
        break;
    }
    case SDL_WINDOWEVENT_MINIMIZED: Send(HostMsg_Size, 1, 0); break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        Send(HostMsg_ActivateApp, 1, 0);
        Send(HostMsg_SetFocus, 0, 0);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        Send(HostMsg_Activate, 0, 0);
        Send(HostMsg_ActivateApp, 0, 0);
        Send(HostMsg_KillFocus, 0, 0);
        break;
    case SDL_WINDOWEVENT_CLOSE: Send(HostMsg_Close, 0, 0); break;
    default: break;
    }
}

void HandleButton(const SDL_MouseButtonEvent& b, bool down) {
    uint32_t message;
    switch (b.button) {
    case SDL_BUTTON_LEFT: message = down ? HostMsg_LButtonDown : HostMsg_LButtonUp; break;
    case SDL_BUTTON_RIGHT: message = down ? HostMsg_RButtonDown : HostMsg_RButtonUp; break;
    case SDL_BUTTON_MIDDLE: message = down ? HostMsg_MButtonDown : HostMsg_MButtonUp; break;
    default: return;
    }
    Send(message, 0, PointParam(b.x, b.y));
}

void HandleWheel(const SDL_MouseWheelEvent& w) {
    int y = w.y;
    if (w.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
    if (y == 0) return;
    int mx = 0, my = 0;
    SDL_GetMouseState(&mx, &my);
    const int16_t delta = static_cast<int16_t>(y > 0 ? 120 : -120);
    Send(HostMsg_MouseWheel, static_cast<uint64_t>(static_cast<uint16_t>(delta)) << 16, PointParam(mx, my));
}

// A key the game posted to its own window: a plain key message (the was-down bit from the
// window's key state).
void DeliverPostedKey(int vk, bool down) {
    const int64_t param = (Host_KeyIsDown(vk) ? (int64_t(1) << 30) : 0) | 1;
    Host_NoteKey(vk, down);
    Send(down ? HostMsg_KeyDown : HostMsg_KeyUp, static_cast<uint64_t>(vk), param);
}

void FreeCursors() {
    for (SDL_Cursor*& c : s_cursors) {
        if (c != nullptr) SDL_FreeCursor(c);
        c = nullptr;
    }
}
}  // namespace

SDL_Window* Host_WindowSDL() { return s_window; }

bool Host_VideoInit(std::string* reason) {
    if (s_videoStarted) return true;
#if defined(KORVANE_SANITIZE) || defined(KORVANE_FUZZ)
    // The leak checker reads the symbols of every module at exit: Mesa's libraries, loaded and
    // unloaded again by SDL, must stay loaded until then.
    for (const char* name : {"libEGL_mesa.so.0", "libGLX_mesa.so.0", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
        dlopen(name, RTLD_NOW | RTLD_NODELETE);
#endif
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if ((driver == nullptr || *driver == '\0') && !Host_HasDisplay()) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        if (reason != nullptr) *reason = SDL_GetError();
        return false;
    }
    s_videoStarted = true;
    return true;
}

void Host_VideoQuit() {
    Host_WindowDestroy();
    if (s_videoStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    s_videoStarted = false;
    s_quitPosted = false;
    SDL_Quit();
}

bool Host_WindowCreate(int x, int y, int width, int height, const char* caption, uint32_t flags, std::string* reason) {
    if (!s_videoStarted && !Host_VideoInit(reason)) return false;
    Host_WindowDestroy();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // The window's own buffers may stand in for a target of the device (Host_DeviceWindowStandIn):
    // they take a target's formats where the system has them.
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    uint32_t sdlFlags = SDL_WINDOW_OPENGL | ((flags & kHostWindowHidden) ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN);
    if (flags & kHostWindowResizable) sdlFlags |= SDL_WINDOW_RESIZABLE;
    if (flags & kHostWindowBorderless) sdlFlags |= SDL_WINDOW_BORDERLESS;
    if (flags & kHostWindowFullscreen) sdlFlags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    s_window = SDL_CreateWindow(caption != nullptr ? caption : "", x, y, width > 0 ? width : 1, height > 0 ? height : 1,
                                sdlFlags);
    if (s_window == nullptr) {
        // Without them every target is a framebuffer object of the device.
        SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
        s_window = SDL_CreateWindow(caption != nullptr ? caption : "", x, y, width > 0 ? width : 1,
                                    height > 0 ? height : 1, sdlFlags);
    }
    if (s_window == nullptr) {
        if (reason != nullptr) *reason = SDL_GetError();
        return false;
    }
    SDL_StartTextInput();
    static const SDL_SystemCursor kSystem[kHostCursorCount] = {
        SDL_SYSTEM_CURSOR_ARROW,    SDL_SYSTEM_CURSOR_ARROW,   SDL_SYSTEM_CURSOR_CROSSHAIR, SDL_SYSTEM_CURSOR_IBEAM,
        SDL_SYSTEM_CURSOR_SIZENESW, SDL_SYSTEM_CURSOR_SIZENS,  SDL_SYSTEM_CURSOR_SIZENWSE,  SDL_SYSTEM_CURSOR_SIZEWE,
        SDL_SYSTEM_CURSOR_ARROW,    SDL_SYSTEM_CURSOR_WAIT,    SDL_SYSTEM_CURSOR_HAND,      SDL_SYSTEM_CURSOR_NO,
        SDL_SYSTEM_CURSOR_WAITARROW, SDL_SYSTEM_CURSOR_ARROW,  SDL_SYSTEM_CURSOR_SIZEALL};
    FreeCursors();
    for (int i = 0; i < kHostCursorCount; ++i)
        if (i != 1) s_cursors[i] = SDL_CreateSystemCursor(kSystem[i]);
    return true;
}

void Host_WindowDestroy() {
    if (s_window != nullptr) {
        SDL_StopTextInput();
        SDL_DestroyWindow(s_window);
        Host_KeysReset();
    }
    s_window = nullptr;
    FreeCursors();
}

bool Host_WindowExists() { return s_window != nullptr; }

void Host_WindowSetCaption(const char* caption) {
    if (s_window != nullptr) SDL_SetWindowTitle(s_window, caption != nullptr ? caption : "");
}

const char* Host_WindowCaption() {
    const char* title = s_window != nullptr ? SDL_GetWindowTitle(s_window) : nullptr;
    return title != nullptr ? title : "";
}

void Host_WindowShow() {
    if (s_window != nullptr) SDL_ShowWindow(s_window);
}

void Host_WindowHide() {
    if (s_window != nullptr) SDL_HideWindow(s_window);
}

void Host_WindowRaise() {
    if (s_window == nullptr) return;
    SDL_ShowWindow(s_window);
    SDL_RaiseWindow(s_window);
}

void Host_WindowGetClientSize(int* width, int* height) {
    int w = 0, h = 0;
    if (s_window != nullptr) SDL_GetWindowSize(s_window, &w, &h);
    if (width != nullptr) *width = w;
    if (height != nullptr) *height = h;
}

void Host_WindowGetRect(int* x, int* y, int* width, int* height) {
    int px = 0, py = 0;
    if (s_window != nullptr) SDL_GetWindowPosition(s_window, &px, &py);
    if (x != nullptr) *x = px;
    if (y != nullptr) *y = py;
    Host_WindowGetClientSize(width, height);
}

void Host_WindowSetRect(int x, int y, int width, int height) {
    if (s_window == nullptr) return;
    SDL_SetWindowPosition(s_window, x, y);
    if (width > 0 && height > 0) SDL_SetWindowSize(s_window, width, height);
}

void Host_WindowSetFullscreen(bool on) {
    if (s_window != nullptr) SDL_SetWindowFullscreen(s_window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

void Host_WindowFrameSize(int* extraWidth, int* extraHeight) {
    int top = 0, left = 0, bottom = 0, right = 0;
    if (s_window == nullptr || SDL_GetWindowBordersSize(s_window, &top, &left, &bottom, &right) != 0)
        top = left = bottom = right = 0;
    if (extraWidth != nullptr) *extraWidth = left + right;
    if (extraHeight != nullptr) *extraHeight = top + bottom;
}

void Host_CursorSet(int index) {
    if (index < 0 || index >= kHostCursorCount || index == 1 || s_cursors[index] == nullptr) {
        SDL_ShowCursor(SDL_DISABLE);
        return;
    }
    SDL_SetCursor(s_cursors[index]);
    SDL_ShowCursor(SDL_ENABLE);
}

void Host_CursorGetScreenPosition(int* x, int* y) {
    int px = 0, py = 0;
    if (s_videoStarted) SDL_GetGlobalMouseState(&px, &py);
    if (x != nullptr) *x = px;
    if (y != nullptr) *y = py;
}

void Host_CursorWarpInWindow(int x, int y) {
    if (s_window != nullptr) SDL_WarpMouseInWindow(s_window, x, y);
}

bool Host_CursorWarpGlobal(int x, int y) { return s_videoStarted && SDL_WarpMouseGlobal(x, y) == 0; }

bool Host_WindowSetFullscreenMode(int width, int height, int bitsPerPixel, int frequency) {
    if (s_window == nullptr) return false;
    SDL_DisplayMode mode;
    if (SDL_GetWindowDisplayMode(s_window, &mode) != 0) return false;
    if (width > 0) mode.w = width;
    if (height > 0) mode.h = height;
    if (frequency > 0) mode.refresh_rate = frequency;
    if (bitsPerPixel > 0) mode.format = bitsPerPixel == 16 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_RGB888;
    return SDL_SetWindowDisplayMode(s_window, &mode) == 0;
}

void Host_WindowSetProc(HostWindowProc proc) { s_proc = proc; }

bool Host_PumpEvents() {
    if (!s_videoStarted) return true;
    Host_TakePostedKeys(DeliverPostedKey);
    SDL_Event e;
    bool keepRunning = true;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_QUIT: keepRunning = false; break;
        case SDL_WINDOWEVENT: HandleWindowEvent(e.window); break;
        case SDL_KEYDOWN: HandleKey(e.key, true); break;
        case SDL_KEYUP: HandleKey(e.key, false); break;
        case SDL_TEXTINPUT: HandleText(e.text.text); break;
        case SDL_MOUSEMOTION: Send(HostMsg_MouseMove, 0, PointParam(e.motion.x, e.motion.y)); break;
        case SDL_MOUSEBUTTONDOWN: HandleButton(e.button, true); break;
        case SDL_MOUSEBUTTONUP: HandleButton(e.button, false); break;
        case SDL_MOUSEWHEEL: HandleWheel(e.wheel); break;
        case SDL_JOYDEVICEADDED:
        case SDL_JOYDEVICEREMOVED: Send(HostMsg_DeviceChange, 0, 0); break;
        default: break;
        }
        // A quit asked for by a message stops the pump at once, as the message loop does.
        if (s_quitPosted) keepRunning = false;
        if (!keepRunning) break;
    }
    if (s_quitPosted) keepRunning = false;
    s_quitPosted = false;
    return keepRunning;
}

void Host_PostQuit() {
    if (s_videoStarted) s_quitPosted = true;
}
