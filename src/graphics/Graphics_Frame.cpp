// The frame cycle: Start_Frame opens the scene, End_Frame flushes what was drawn, closes the
// scene and presents the back buffer; the device is reset whenever the window size, full-screen
// state, antialiasing or vertical sync change.
#include "foundation/Console.h"
#include "foundation/Debug_Timing.h"
#include "foundation/Timing.h"
#include "graphics/Debug_Overlay.h"
#include "graphics/Dialog_Draw.h"
#include "graphics/Debug_Text.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Device.h"
#include "graphics/Graphics_States.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/Graphics_Transform.h"
#include "host/Host_Device.h"
#include "host/Host_Display.h"
#include "host/Host_Window.h"
#include "runner/Runner_Globals.h"
#include "graphics/Graphics_Targets.h"
#include "graphics/Surface.h"
#include "vm/Profiler.h"

// Only 0 (no scene) and 1 (scene open) are stored here. Graphics_BeginScene acts only at 0 and
// Graphics_EndScene only at 1, so a repeated call of either does nothing.
int32_t g_SceneDepth = 0;
// Length of the last present in Timing_Time units; a frame ended with present false leaves it as
// it was.
int64_t g_PresentTime = 0;
bool g_WindowShowPending = false;
// A requested window size waiting for the next swap-chain reset. Only the width is tested: below
// zero means no request.
int32_t g_PendingWindowWidth = -1, g_PendingWindowHeight = -1;
// The windowed size to return to after full screen, -1 when none is kept.
int32_t g_SavedWindowWidth = -1, g_SavedWindowHeight = -1;
int32_t g_WindowedWidth = 640, g_WindowedHeight = 480;
bool g_WindowPlacedByGame = false;
bool g_WindowBorderless = false;

namespace {
void PopTargets() { TargetStack_PopAll(); }
}  // namespace

bool Start_Frame() {
    if (g_pDevice == nullptr) return false;
    CProfilerScope marker(PHASE_Start_Frame);
    Graphics_BeginScene();
    g_TextureSwitches = 0;
    DebugTiming_StartFrame();
    return true;
}

bool End_Frame(bool present) {
    if (g_pDevice == nullptr) return false;
    CProfilerScope marker(PHASE_End_Frame);
    // Both draw into the scene that is still open, so they must come before Graphics_EndScene,
    // which flushes them. Without a scene they are skipped.
    if (g_SceneDepth == 1) DialogDraw_Screen();
    if (g_SceneDepth == 1) DebugOverlay_Draw();
    Graphics_EndScene();
    DebugOverlay_NextFrame();
    if (present) {
        const int64_t start = Timing_Time();
        Graphics_Present();
        g_PresentTime = Timing_Time() - start;
    }
    return true;
}

void Graphics_BeginScene() {
    if (g_pDevice == nullptr || g_SceneDepth != 0) return;
    // The device is never lost: there is nothing to test before the scene.
    PopTargets();
    // Read again at each scene start, so a window resized since the last frame is drawn with its
    // current client size.
    Host_WindowGetClientSize(&g_Graphics.clientWidth, &g_Graphics.clientHeight);
    g_Batch.drawCalls = 0;
    g_SceneDepth = 1;
}

void Graphics_EndScene() {
    if (g_pDevice == nullptr || g_SceneDepth != 1) return;
    // Batched vertices are submitted before the targets are popped, so they land in the target
    // they were drawn for. VertexBufferList_EndFrame waits until the last flush is done.
    GraphicsFlush();
    g_SceneDepth = 0;
    GraphicsFlush();
    PopTargets();
    GraphicsFlush();
    VertexBufferList_EndFrame();
    PopTargets();
}

bool Graphics_Present() {
    Window_ShowDeferred();
    // No raster status is reported: presentation never busy-waits for the vertical blank.
    // A headless run's window is never shown: its frames are not copied into it.
    if (g_bHeadless) return Host_DeviceFlush(g_pDevice);
    return Host_DevicePresent(g_pDevice);
}

void Graphics_ShowHeldFrame() {
    if (g_pDevice != nullptr) Host_DeviceShowHeldFrame(g_pDevice);
}

bool Window_ShowDeferred() {
    if (!g_WindowShowPending) return false;
    // Cleared before the loop, so a call arriving while ProcessMessages runs returns at once
    // instead of starting another round of showing.
    g_WindowShowPending = false;
    // A headless run's window stays hidden.
    if (g_bHeadless) return true;
    // A bordered window is shown ten times, with the messages pumped after each, a borderless one
    // once.
    const int times = g_WindowBorderless ? 1 : 10;
    for (int i = 0; i < times; ++i) {
        Host_WindowShow();
        ProcessMessages();
    }
    return true;
}

bool Graphics_ResetSwapChain() {
    // Back in a window, the saved size becomes the request unless a newer one is waiting: saved
    // 800x600 with nothing pending asks for 800x600, while a pending 1024x768 wins. The saved size
    // is dropped in both cases, even if the reset fails further down.
    if (!g_Graphics.fullScreen && g_SavedWindowWidth >= 0) {
        if (g_PendingWindowWidth < 0) {
            g_PendingWindowWidth = g_SavedWindowWidth;
            g_PendingWindowHeight = g_SavedWindowHeight;
        }
        g_SavedWindowWidth = g_SavedWindowHeight = -1;
    }
    PopTargets();
    if (g_pDevice == nullptr) return false;
    HostDisplayMode mode;
    if (!Host_DisplayCurrentMode(0, &mode)) return false;
    // Bit n of the mask stands for n samples, so 4 samples test bit value 16. An unsupported count
    // falls back to none before the device sees it; 0 and 1 need no test.
    if (g_Graphics.wantedMultisample > 1 &&
        (Host_DeviceMultisampleMask(g_pDevice) & (1u << g_Graphics.wantedMultisample)) == 0) {
        g_Graphics.wantedMultisample = 0;
        g_Graphics.wantedSwapEffect = 3;
    }
    const bool pending = g_PendingWindowWidth >= 0;
    int32_t w = pending ? g_PendingWindowWidth : g_Graphics.backBufferWidth;
    int32_t h = pending ? g_PendingWindowHeight : g_Graphics.backBufferHeight;
    if (!g_Graphics.fullScreen) {
        Host_WindowSetFullscreen(false);
        // With no request the window keeps its remembered size, not the back buffer's, which may
        // still be that of full screen.
        if (!pending) {
            w = g_WindowedWidth;
            h = g_WindowedHeight;
            g_Graphics.clientWidth = w;
            g_Graphics.clientHeight = h;
        }
    } else {
        Host_WindowSetFullscreen(true);
        // Full screen takes the size of the current display mode, whatever was requested; a
        // pending size is only remembered below as the next windowed size.
        w = mode.width;
        h = mode.height;
        g_Graphics.backBufferWidth = w;
        g_Graphics.backBufferHeight = h;
    }
    HostDeviceParams p;
    p.width = w;
    p.height = h;
    p.depthFormat = g_Graphics.depthFormat;
    p.samples = g_Graphics.wantedMultisample;
    p.vsync = g_Graphics.vsyncWish;
    if (!Host_DeviceReset(g_pDevice, p)) {
        g_pRunnerLog->Output("Reset() Failed: %X\n", 0x88760868u);
        g_Graphics.wantedMultisample = 0;
        g_Graphics.wantedSwapEffect = 1;
        g_pRunnerLog->Output("Change SWAP+Multisample type effect, try Reset() again\n");
        // The second try changes nothing but the samples. If it fails too, the function leaves
        // before the pending size is cleared, so a later reset can still use the request.
        p.samples = 0;
        if (!Host_DeviceReset(g_pDevice, p)) return false;
    }
    if (pending) {
        if (!g_Graphics.fullScreen) {
            g_Graphics.backBufferWidth = g_PendingWindowWidth;
            g_Graphics.backBufferHeight = g_PendingWindowHeight;
        }
        Graphics_SetScreenSize(g_Graphics.backBufferWidth, g_Graphics.backBufferHeight);
    }
    if (!g_Graphics.fullScreen) {
        if (pending) {
            g_WindowedWidth = g_PendingWindowWidth;
            g_WindowedHeight = g_PendingWindowHeight;
        }
        g_Graphics.clientWidth = g_Graphics.backBufferWidth = g_WindowedWidth;
        g_Graphics.clientHeight = g_Graphics.backBufferHeight = g_WindowedHeight;
        // Centred on the display: a 640x480 window on a 1920x1080 mode goes to x = (1920 - 640) /
        // 2 = 640, y = (1080 - 480) / 2 = 300. A window placed by the game skips this for one
        // reset, as the flag is cleared below.
        if (!g_WindowPlacedByGame) {
            const int32_t x = (mode.width - g_WindowedWidth) / 2, y = (mode.height - g_WindowedHeight) / 2;
            Host_WindowSetRect(x, y, g_WindowedWidth, g_WindowedHeight);
        }
        Graphics_SetScreenSize(g_WindowedWidth, g_WindowedHeight);
    } else if (pending) {
        g_WindowedWidth = g_PendingWindowWidth;
        g_WindowedHeight = g_PendingWindowHeight;
    }
    g_WindowPlacedByGame = false;
    Graphics_Clear(0, 1.0f, 0, 7);
    g_PendingWindowWidth = g_PendingWindowHeight = -1;
    Graphics_ReapplyStates();
    return true;
}

bool Graphics_ResetDevice() {
    // The surfaces are freed before the reset is tried, so they are gone even when this returns
    // false.
    Surface_FreeAll();
    if (!Graphics_ResetSwapChain()) return false;
    Graphics_Clear(0, 1.0f, 0, 7);
    Graphics_ReapplyStates();
    return true;
}

void Graphics_ApplyWindowSize() { Window_ApplyWantedSize(); }

void Window_ApplyWantedSize() {
    // The request is left pending on purpose of order: the next Graphics_ResetSwapChain still has
    // to size the back buffer from it. Only the position is read back, so the top left corner
    // stays put.
    if (g_Graphics.fullScreen || g_PendingWindowWidth < 0) return;
    int32_t x = 0, y = 0;
    Host_WindowGetRect(&x, &y, nullptr, nullptr);
    Host_WindowSetRect(x, y, g_PendingWindowWidth, g_PendingWindowHeight);
    Graphics_SetScreenSize(g_PendingWindowWidth, g_PendingWindowHeight);
}

bool Display_LeaveFullscreen() {
    Window_ShowDeferred();
    if (!g_Graphics.fullScreen) return true;
    // Changed before the reset, which picks window or full screen by this flag. An open scene is
    // closed without presenting and opened again afterwards, so the caller can go on drawing.
    g_Graphics.fullScreen = false;
    const bool inScene = g_SceneDepth == 1;
    if (inScene) End_Frame(false);
    Graphics_ResetSwapChain();
    if (inScene) Start_Frame();
    return true;
}

void Display_SetAntialias(int32_t samples) {
    // Only records the wish, which the next swap-chain reset applies. Other counts, such as 3,
    // mean no antialiasing.
    if (samples == 2 || samples == 4 || samples == 8 || samples == 16) {
        g_Graphics.wantedMultisample = samples;
        g_Graphics.wantedSwapEffect = 1;
    } else {
        g_Graphics.wantedMultisample = 0;
        g_Graphics.wantedSwapEffect = 3;
    }
}

void Display_SetVSync(bool on) { g_Graphics.vsyncWish = on; }
