/*
 * Carries out the window requests of scripts and answers their queries. The last requested colour,
 * caption and cursor kind are remembered here, while position and caption go straight to the host.
 * Size and full-screen requests only change shared globals and the resize countdown, so a query
 * straight after a size request still reports the host's current client size. The getters ask the
 * host for position and size, and fall back to the game's option or the host's caption until a
 * script has set its own.
 */
#include "graphics/Graphics_Window.h"

#include "builtins/Function_Input.h"
#include "foundation/Console.h"
#include "graphics/Graphics_Device.h"
#include "host/Host_Display.h"
#include "host/Host_Window.h"
#include "runner/Runner_MainLoop.h"
#include "runner/Runner_Options.h"
#include "runner/Window_Main.h"

#include <string>

namespace {

struct WindowOpsState {
    bool colourSet = false;  // a script set the colour; until then the game's option holds
    uint32_t colour = 0xFF000000u;
    bool captionSet = false;
    std::string caption;
    int32_t cursorKind = 0;
};
WindowOpsState s_window;

// The host's cursor of a kind (0 to -22), -1 for none; the order is the host's cursor table.
int CursorOfKind(int32_t kind) {
    // None must stay 1: Window_SetCursor compares the result with that number to recognise the
    // hidden cursor.
    enum { Arrow = 0, None = 1, Cross, Beam, SizeNESW, SizeNS, SizeNWSE, SizeWE, UpArrow, Wait, Hand, No, AppStart,
           Help, SizeAll };
    static const int kTable[23] = {
        Arrow,    // 0 cr_default
        None,     // -1 cr_none
        Arrow,    // -2 cr_arrow
        Cross,    // -3
        Beam,     // -4
        None,     // -5
        SizeNESW, // -6
        SizeNS,   // -7
        SizeNWSE, // -8
        SizeWE,   // -9
        UpArrow,  // -10
        Wait,     // -11
        Hand,     // -12 cr_drag
        No, No, No, No, No, No,  // -13 to -18
        AppStart, // -19
        Help,     // -20
        Hand,     // -21 cr_handpoint
        SizeAll,  // -22
    };
    // The caller must have checked that kind lies in -22 to 0, because it is negated and used as
    // an index unchecked: -21 reads entry 21, the hand.
    return kTable[-kind];
}

}  // namespace

void Window_SetMinWidth(int32_t v) { g_MainWindow.minWidth = v; }
void Window_SetMaxWidth(int32_t v) { g_MainWindow.maxWidth = v; }
void Window_SetMinHeight(int32_t v) { g_MainWindow.minHeight = v; }
void Window_SetMaxHeight(int32_t v) { g_MainWindow.maxHeight = v; }

void Window_SetRectangle(int32_t x, int32_t y, int32_t w, int32_t h) {
    Window_SetPosition(x, y);
    Window_SetSize(w, h);
    g_WindowPlacedByGame = true;
}

void Window_SetColour(int32_t colour) {
    s_window.colourSet = true;
    // The top byte of the script value is replaced by full alpha: 0x12FF8040 is stored as
    // 0xFFFF8040 and read back as 0xFF8040.
    s_window.colour = (static_cast<uint32_t>(colour) & 0xFFFFFFu) | 0xFF000000u;
}

uint32_t Window_GetColour() {
    return (s_window.colourSet ? s_window.colour : g_GameOptions.windowColour) & 0xFFFFFFu;
}

void Window_SetCaption(const char* caption) {
    s_window.captionSet = true;
    s_window.caption = caption != nullptr ? caption : "";
    Host_WindowSetCaption(s_window.caption.c_str());
    Dialog_SetCaption(s_window.caption.c_str());
}

// A script caption is returned as a pointer into the stored string, so it holds only until the
// next Window_SetCaption.
const char* Window_GetCaption() {
    // Until a script sets one, the caption is the window's own (the game's display name).
    return s_window.captionSet ? s_window.caption.c_str() : Host_WindowCaption();
}

void Window_SetFullscreen(bool on) {
    if (g_Graphics.fullScreen == on) return;
    if (on) {
        // The windowed size is saved before the state flips, and only on the way into full screen,
        // so leaving it does not overwrite the saved values.
        g_SavedWindowWidth = g_WindowedWidth;
        g_SavedWindowHeight = g_WindowedHeight;
    }
    g_Graphics.fullScreen = on;
    g_WindowResizeCountdown = 1;
}

bool Window_GetFullscreen() { return g_Graphics.fullScreen; }

void Window_SetSize(int32_t w, int32_t h) {
    if (w <= 0 || h <= 0) return;
    // The pending size is recorded even in full screen or when it equals the client size; only the
    // countdown depends on those tests.
    g_PendingWindowWidth = w;
    g_PendingWindowHeight = h;
    int32_t cw = 0, ch = 0;
    Host_WindowGetClientSize(&cw, &ch);
    if ((w != cw || h != ch) && !g_Graphics.fullScreen) {
        // A countdown of 1 is left alone, so a full-screen change that is already due is not put
        // off, and one above 10 is not shortened. Otherwise it restarts: 0 or 7 becomes 10.
        if (g_WindowResizeCountdown != 1 && g_WindowResizeCountdown <= 10) g_WindowResizeCountdown = 10;
    }
}

void Window_SetPosition(int32_t x, int32_t y) {
    // The host places the client area itself: no border or caption to allow for.
    Host_WindowSetRect(x, y, 0, 0);
}

void Window_Centre() {
    HostDisplayMode mode;
    if (!Host_DisplayCurrentMode(0, &mode)) return;
    int32_t w = 0, h = 0, ew = 0, eh = 0;
    Host_WindowGetClientSize(&w, &h);
    Host_WindowFrameSize(&ew, &eh);
    // The frame counts towards the centred size: an 800 x 600 client with a 16 x 39 frame on a
    // 1920 x 1080 display at (0, 0) goes to (552, 220).
    Host_WindowSetRect(mode.x + (mode.width - (w + ew)) / 2, mode.y + (mode.height - (h + eh)) / 2, 0, 0);
}

int32_t Window_GetX() {
    int x = 0;
    Host_WindowGetRect(&x, nullptr, nullptr, nullptr);
    return x;
}

int32_t Window_GetY() {
    int y = 0;
    Host_WindowGetRect(nullptr, &y, nullptr, nullptr);
    return y;
}

int32_t Window_GetWidth() {
    if (!Host_WindowExists()) {
        g_pRunnerLog->Output("GetClientRect failed\n");
        return 0;
    }
    int w = 0;
    Host_WindowGetClientSize(&w, nullptr);
    return w;
}

int32_t Window_GetHeight() {
    int h = 0;
    Host_WindowGetClientSize(nullptr, &h);
    return h;
}

std::vector<double> Window_GetVisibleRects(double x1, double y1, double x2, double y2) {
    std::vector<double> out;
    const int n = Host_DisplayCount();
    out.reserve(static_cast<size_t>(n) * 8);
    for (int i = 0; i < n; ++i) {
        HostDisplayMode m{};
        // A display that cannot be queried counts as an empty rectangle, so display i still starts
        // at element 8 * i.
        if (!Host_DisplayCurrentMode(i, &m)) m = HostDisplayMode{};
        const double left = m.x, top = m.y, right = static_cast<double>(m.x) + m.width,
                     bottom = static_cast<double>(m.y) + m.height;
        // The comparisons are strict, so a rectangle that only touches a display's edge is not on
        // it. On a display from (0, 0) to (1920, 1080), (1800, 100, 2100, 300) is cut to (1800,
        // 100, 1920, 300).
        if (x2 > left && x1 < right && y2 > top && y1 < bottom) {
            out.push_back(x1 > left ? x1 : left);
            out.push_back(y1 > top ? y1 : top);
            out.push_back(x2 < right ? x2 : right);
            out.push_back(y2 < bottom ? y2 : bottom);
        } else {
            out.insert(out.end(), 4, 0.0);
        }
        out.push_back(left);
        out.push_back(top);
        out.push_back(right);
        out.push_back(bottom);
    }
    return out;
}

void Window_MouseSet(int32_t x, int32_t y) {
    if (g_MainWindow.focus) Host_CursorWarpInWindow(x, y);
}

void Window_SetCursor(int32_t kind) {
    // Stored before the checks, so Window_GetCursor returns the requested kind even when the
    // pointer does not change.
    s_window.cursorKind = kind;
    if (kind > 0 || kind < -22) return;
    if (!g_GameOptions.showCursor) return;
    const int cursor = CursorOfKind(kind);
    Host_CursorSet(cursor);
    g_MainWindow.cursorKind = cursor == 1 ? -1 : 0;
}

int32_t Window_GetCursor() { return s_window.cursorKind; }
