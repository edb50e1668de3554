/*
 * Connects the runner's graphics hooks to the device layer. Graphics_RunnerHooks hands out a table
 * in which some entries are device functions used directly and others are local functions that add
 * state or drawing around them. The splash and the overlay rectangles set their own transforms,
 * write quads to the vertex batch and flush at once. Init and ToggleFullscreen mostly set shared
 * window variables that the frame cycle acts on later.
 */
#include "graphics/Graphics_Runner.h"

#include "foundation/LoadSave.h"
#include "foundation/MemoryManager.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Device.h"
#include "graphics/Graphics_States.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/Graphics_Transform.h"
#include "graphics/Graphics_Window.h"
#include "graphics/Texture_Table.h"
#include "runner/Runner_Globals.h"
#include "runner/Runner_Graphics.h"
#include "runner/Runner_MainLoop.h"

namespace {

// Owns the file's bytes and the texture made from them, from the first DrawSplash until a call
// with a negative index. A null data means nothing is loaded.
struct SplashImage {
    uint8_t* data = nullptr;
    int64_t size = 0;
    TextureObject* texture = nullptr;
    TextureImageInfo info;
};
SplashImage s_splash;

bool Init(int32_t width, int32_t height, uint32_t flags) {
    // The window is not shown yet: the first Graphics_Present does that through
    // Window_ShowDeferred, which also reads the borderless flag.
    g_WindowShowPending = true;
    g_WindowBorderless = (flags & 0x4000) != 0;
    g_Graphics.manualClears = g_Graphics.smallVertexBuffers = false;
    Graphics_SetVertexBufferMethod(g_VertexBufferMethod);
    g_WindowedWidth = width;
    g_WindowedHeight = height;
    return GR_D3D_Init(width, height, flags);
}

void InitTextures() { Graphics_StartupHook(); }

void ToggleFullscreen() {
    // Saved only on the way into full screen, for Graphics_ResetSwapChain to bring back on the way
    // out. The device is not reset here; the flag is flipped and the countdown armed.
    if (!g_Graphics.fullScreen) {
        g_SavedWindowWidth = g_WindowedWidth;
        g_SavedWindowHeight = g_WindowedHeight;
    }
    g_Graphics.fullScreen = !g_Graphics.fullScreen;
    g_WindowResizeCountdown = 1;
}

void Clear(uint32_t colour) { Graphics_Clear(colour, 1.0f, 0, 7); }

// The splash image drawn over the window, centred with bars keeping its aspect.
void DrawSplash(int32_t index) {
    // A negative index releases the splash; any other draws the same image.
    if (index < 0) {
        TextureObject_Free(s_splash.texture);
        MemoryManager::Free(s_splash.data);
        s_splash = SplashImage{};
        return;
    }
    if (s_splash.data == nullptr) {
        s_splash.data = static_cast<uint8_t*>(LoadSave_ReadBundleFile("splash.png", &s_splash.size));
        // A missing file leaves data null, so the next call tries again. When the file is read but
        // gives no texture, data stays set and later calls stop at the test below without reading
        // again.
        if (s_splash.data == nullptr) return;
        s_splash.texture = Graphics_CreateTextureFromData(s_splash.data, static_cast<int32_t>(s_splash.size), &s_splash.info, TK_ARGB8);
    }
    if (s_splash.texture == nullptr || s_splash.info.width <= 0 || s_splash.info.height <= 0) return;
    // At least 1, so that a window without a client area does not divide by zero.
    const float ww = static_cast<float>(g_Graphics.clientWidth > 0 ? g_Graphics.clientWidth : 1);
    const float wh = static_cast<float>(g_Graphics.clientHeight > 0 ? g_Graphics.clientHeight : 1);
    const float image = static_cast<float>(s_splash.info.width) / static_cast<float>(s_splash.info.height);
    const float window = ww / wh;
    float x0 = 0.0f, y0 = 0.0f, x1 = 1.0f, y1 = 1.0f;
    // A window wider than the image gets bars at the sides: 800x400 with a square image has window
    // 2 and image 1, so x0 = (1 - 0.5) * 0.5 = 0.25 and x1 = 0.75. A taller window gets them above
    // and below in the same way.
    if (window > image) {
        x0 = (1.0f - image / window) * 0.5f;
        x1 = 1.0f - x0;
    } else if (window < image) {
        y0 = (1.0f - window / image) * 0.5f;
        y1 = 1.0f - y0;
    }
    Matrix view, proj;
    Matrix_Identity(view);
    // A view one unit wide and high, shifted by half, makes the corners fractions of the window;
    // the negative height lets y grow downwards. Depth 16000 lies between the planes 1 and 32000.
    Matrix_Ortho(proj, 1.0f, -1.0f, 1.0f, 32000.0f);
    view.m[12] = -0.5f;
    view.m[13] = -0.5f;
    view.m[14] = 16000.0f;
    Graphics_SetTransform(TRANSFORM_VIEW, view);
    Graphics_SetTransform(TRANSFORM_PROJECTION, proj);
    // The texture may be larger than the image: 300 pixels in a 512 wide texture end at u = 300 /
    // 512, about 0.586.
    const float u = static_cast<float>(s_splash.info.width) / static_cast<float>(s_splash.info.textureWidth);
    const float v = static_cast<float>(s_splash.info.height) / static_cast<float>(s_splash.info.textureHeight);
    Vertex24* q = static_cast<Vertex24*>(GraphicsAllocVerts(PR_QUADLIST, s_splash.texture, 24, 4));
    const Vertex24 a{x0, y0, 0, 0xFFFFFFFFu, 0, 0}, b{x1, y0, 0, 0xFFFFFFFFu, u, 0}, c{x1, y1, 0, 0xFFFFFFFFu, u, v},
        d{x0, y1, 0, 0xFFFFFFFFu, 0, v};
    Batch_WriteQuadList(q, a, b, c, d);
    // Drawn while the splash transforms are set. They stay set afterwards, so later drawing must
    // set its own.
    GraphicsFlush();
}

void SetInterpolation(bool on) { Texture_SetInterpolation(on); }

void Shutdown() {
    Texture_Shutdown();
    Graphics_Shutdown();
}

void BackBufferSize(int32_t* width, int32_t* height) {
    *width = g_Graphics.backBufferWidth;
    *height = g_Graphics.backBufferHeight;
}

// Untextured white rectangles in window pixels over the frame, drawn with a projection of the
// back buffer and the previous transforms restored after (the least of the debug overlay's
// begin and end that the virtual buttons need).
void DrawOverlayRects(const float* rects, int32_t count) {
    if (count <= 0) return;
    Matrix savedView, savedProj, view, proj;
    Graphics_GetTransform(TRANSFORM_VIEW, savedView);
    Graphics_GetTransform(TRANSFORM_PROJECTION, savedProj);
    const float w = static_cast<float>(g_Graphics.backBufferWidth), h = static_cast<float>(g_Graphics.backBufferHeight);
    Matrix_Identity(view);
    // Moves the origin from the centre to the top left corner: for a 640x480 back buffer the shift
    // is -320, -240.
    view.m[12] = -w * 0.5f;
    view.m[13] = -h * 0.5f;
    view.m[14] = 16000.0f;
    Matrix_Ortho(proj, w, -h, 1.0f, 32000.0f);
    Graphics_SetTransform(TRANSFORM_VIEW, view);
    Graphics_SetTransform(TRANSFORM_PROJECTION, proj);
    Vertex24* v = static_cast<Vertex24*>(GraphicsAllocVerts(PR_QUADLIST, nullptr, 24, count * 4));
    // Each rectangle is four floats, left, top, right, bottom, so rects must hold count * 4 of
    // them.
    for (int32_t i = 0; i < count; ++i, rects += 4) {
        const Vertex24 a{rects[0], rects[1], 0.5f, 0xFFFFFFFFu, 0, 0}, b{rects[2], rects[1], 0.5f, 0xFFFFFFFFu, 0, 0},
            c{rects[2], rects[3], 0.5f, 0xFFFFFFFFu, 0, 0}, d{rects[0], rects[3], 0.5f, 0xFFFFFFFFu, 0, 0};
        Batch_WriteQuadList(v + 4 * i, a, b, c, d);
    }
    // Must come before the saved transforms return, or the queued quads would be drawn with those.
    GraphicsFlush();
    Graphics_SetTransform(TRANSFORM_VIEW, savedView);
    Graphics_SetTransform(TRANSFORM_PROJECTION, savedProj);
}

}  // namespace

// The mask of sample counts, one bit per count, not the level in use.
int32_t Graphics_DisplayAA() { return static_cast<int32_t>(g_Graphics.multisampleMask); }

RunnerGraphicsHooks Graphics_RunnerHooks() {
    // Zeroed first, so the entries not set here are null until the wiring fills them from
    // elsewhere.
    RunnerGraphicsHooks h = {};
    h.init = Init;
    h.initTextures = InitTextures;
    h.startFrame = Start_Frame;
    h.endFrame = End_Frame;
    h.showHeldFrame = Graphics_ShowHeldFrame;
    h.applyWindowSize = Graphics_ApplyWindowSize;
    h.resetDevice = Graphics_ResetDevice;
    h.toggleFullscreen = ToggleFullscreen;
    h.clear = Clear;
    h.drawSplash = DrawSplash;
    h.getInterpolation = Texture_GetInterpolation;
    h.setInterpolation = SetInterpolation;
    h.backBufferSize = BackBufferSize;
    h.drawOverlayRects = DrawOverlayRects;
    h.shutdown = Shutdown;
    h.setCursor = Window_SetCursor;
    return h;
}
