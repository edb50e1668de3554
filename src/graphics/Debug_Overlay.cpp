#include "graphics/Debug_Overlay.h"

#include "foundation/Debug_Timing.h"
#include "foundation/Matrix.h"
#include "graphics/Debug_Text.h"
#include "graphics/Graphics_Texture.h"
#include "runner/GameFile_Load.h"
#include "runner/IO_Input.h"
#include "runner/Runner_MainLoop.h"
#include "runner/Runner_Options.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Device.h"
#include "graphics/Graphics_Transform.h"
#include "graphics/RenderStateCache.h"
#include "runner/Runner_Globals.h"
#include "graphics/Graphics_Targets.h"
#include "graphics/Shader_Resource.h"

#include <cstdio>
#include <cstdlib>

void (*DebugOverlay_AudioHook)(int32_t flags) = nullptr;

namespace {

// The overlay switches these off while it draws (z test, culling, fog, lighting) and blending on.
constexpr int32_t kStatesOff[] = {RS_ZEnable, RS_CullMode, RS_FogEnable, RS_Lighting};
constexpr float kOverlayDepth = 0.7f;

struct SavedState {
    int32_t states[4] = {};
    int32_t blending = 0;
    Matrix view, projection, world;
    int32_t viewport[4] = {};
    bool saved = false;
};
SavedState s_saved;

}  // namespace

void DebugOverlay_Begin() {
    if (g_pDevice == nullptr) return;
    RenderStateCache& cache = g_RenderStateCache;
    for (int i = 0; i < 4; ++i) s_saved.states[i] = cache.GetRenderState(kStatesOff[i]);
    s_saved.blending = cache.GetRenderState(RS_AlphaBlendEnable);
    Graphics_GetTransform(TRANSFORM_VIEW, s_saved.view);
    Graphics_GetTransform(TRANSFORM_PROJECTION, s_saved.projection);
    Graphics_GetTransform(TRANSFORM_WORLD, s_saved.world);
    for (int i = 0; i < 4; ++i) s_saved.viewport[i] = g_Transforms.viewport[i];
    s_saved.saved = true;

    GraphicsFlush();
    Shader_Suspend(true);
    for (const int32_t slot : kStatesOff) cache.SetRenderState(slot, 0);
    cache.SetRenderState(RS_AlphaBlendEnable, 1);
    const int32_t w = g_Graphics.backBufferWidth, h = g_Graphics.backBufferHeight;
    Graphics_SetViewport(0, 0, w, h);
    // Window pixels: the view looks at the window's centre, the projection flips y so that rows
    // run down; the projection keeps the device's half-pixel offset.
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    Matrix view, projection, identity;
    Matrix_LookAt(view, Vec3{fw * 0.5f, fh * 0.5f, -16000.0f}, Vec3{fw * 0.5f, fh * 0.5f, 0.0f}, Vec3{0.0f, 1.0f, 0.0f});
    Matrix_Ortho(projection, fw, -fh, 1.0f, 32000.0f);
    Matrix_Identity(identity);
    Graphics_SetTransform(TRANSFORM_WORLD, identity);
    Graphics_SetTransform(TRANSFORM_VIEW, view);
    Graphics_SetTransform(TRANSFORM_PROJECTION, projection);
}

void DebugOverlay_End() {
    if (g_pDevice == nullptr || !s_saved.saved) return;
    s_saved.saved = false;
    GraphicsFlush();
    RenderStateCache& cache = g_RenderStateCache;
    for (int i = 0; i < 4; ++i) cache.SetRenderState(kStatesOff[i], s_saved.states[i]);
    cache.SetRenderState(RS_AlphaBlendEnable, s_saved.blending);
    const int32_t* v = s_saved.viewport;
    if (v[2] >= 0) Graphics_SetViewport(v[0], v[1], v[2], v[3]);
    // The saved projection already holds its half-pixel offset.
    const bool offset = g_Transforms.halfPixelOffset;
    g_Transforms.halfPixelOffset = false;
    Graphics_SetTransform(TRANSFORM_WORLD, s_saved.world);
    Graphics_SetTransform(TRANSFORM_VIEW, s_saved.view);
    Graphics_SetTransform(TRANSFORM_PROJECTION, s_saved.projection);
    g_Transforms.halfPixelOffset = offset;
    Shader_Suspend(false);
}

namespace {

// The width of the window stands for 1/15 s in the bars.
constexpr float kBarMicroseconds = 66666.664f;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kBlack = 0xFF000000u;

uint32_t DeviceColour(uint32_t abgr) { return (abgr & 0xFF00FF00u) | (abgr & 0xFFu) << 16 | (abgr >> 16 & 0xFFu); }

// A tap sequence: cells of a 10 x 10 grid over the window, each with a tolerance in cells.
struct TapCell {
    int8_t x, y, tolerance;
};
// Shows the banner: the four corners clockwise from the top left, then back to the top left,
// the bottom right and the centre.
constexpr TapCell kBannerTaps[7] = {{0, 0, 1}, {9, 0, 1}, {9, 9, 1}, {0, 9, 1}, {0, 0, 1}, {9, 9, 1}, {5, 5, 1}};
// Shows the toggles under the banner: the centre, the middles of the four edges, two corners and
// the centre again.
constexpr TapCell kToggleTaps[8] = {{5, 5, 1}, {0, 5, 1}, {9, 5, 1}, {5, 0, 1},
                                    {5, 9, 1}, {0, 9, 1}, {9, 0, 1}, {5, 5, 1}};
int32_t s_bannerTaps = 0, s_toggleTaps = 0;

// Feeds one press at window pixel (x, y) to a sequence; true when it completes.
bool DebugOverlay_TapSequence(const TapCell* cells, int32_t length, int32_t* counter, float x, float y, int32_t w,
                              int32_t h) {
    if (w <= 0 || h <= 0) return false;
    const int32_t cx = static_cast<int32_t>(x / static_cast<float>(w) * 10.0f);
    const int32_t cy = static_cast<int32_t>(y / static_cast<float>(h) * 10.0f);
    if (x < 0 || y < 0 || cx > 9 || cy > 9) return false;
    const TapCell& want = cells[*counter];
    if (std::abs(cx - want.x) <= want.tolerance && std::abs(cy - want.y) <= want.tolerance) {
        if (++*counter == length) {
            *counter = 0;
            return true;
        }
        return false;
    }
    *counter = 0;
    return false;
}

// The overlay's input: a press of the left button this step, at the mouse's window pixel.
void DebugOverlay_Layout(int32_t w, int32_t h) {
    if (g_Input.devices[0].pressed[0] == 0) return;
    const int32_t cw = g_Graphics.clientWidth > 0 ? g_Graphics.clientWidth : w;
    const int32_t ch = g_Graphics.clientHeight > 0 ? g_Graphics.clientHeight : h;
    const float x = static_cast<float>(g_Input.windowMouseX) * static_cast<float>(w) / static_cast<float>(cw);
    const float y = static_cast<float>(g_Input.windowMouseY) * static_cast<float>(h) / static_cast<float>(ch);
    int32_t& flags = g_RunnerOptions.perParse.debugOverlayFlags;
    if ((flags & kDebugOverlayBanner) == 0) {
        if (DebugOverlay_TapSequence(kBannerTaps, 7, &s_bannerTaps, x, y, w, h)) flags |= kDebugOverlayBanner;
        return;
    }
    if (x > static_cast<float>(w - 80) && x < static_cast<float>(w - 16) && y >= 81 && y <= 95) {
        flags &= ~(kDebugOverlayBanner | kDebugOverlayToggles);
        return;
    }
    if ((flags & kDebugOverlayToggles) != 0) {
        if (x >= 11 && x <= 73 && y >= 11 && y <= 25)
            flags ^= kDebugOverlayFrameRate;
        else if (x > 10 && x < 74 && y > 30 && y < 46)
            flags ^= kDebugOverlayAudioChannels;
    } else if (DebugOverlay_TapSequence(kToggleTaps, 8, &s_toggleTaps, x, y, w, h)) {
        flags |= kDebugOverlayToggles;
    }
}

// One bar per mark of this frame, from its start to its end, between y 10 and 20.
void DrawBars(int32_t w) {
    if (g_bDebuggerPaused) return;
    const DebugTimingMark* marks = DebugTiming_Marks();
    const uint64_t frameStart = DebugTiming_FrameStart();
    const float scale = static_cast<float>(w) / kBarMicroseconds;
    for (int32_t i = 0; i < DebugTiming_MarkCount(); ++i) {
        const float x0 = static_cast<float>(marks[i].start - frameStart) * scale;
        const float x1 = static_cast<float>(marks[i].end - frameStart) * scale;
        DebugDraw_Rectangle(x0, 10.0f, x1 - x0, 10.0f, DeviceColour(marks[i].colour));
    }
}

void DrawBanner(int32_t w, int32_t flags) {
    DebugDraw_Rectangle(0.0f, 0.0f, static_cast<float>(w), 100.0f, 0xC0000000u);
    char line[512];
    std::snprintf(line, sizeof line, "Vostrel Makers Runner v%d.%d(%d)[%s]%c", 1, 0, 999, "r32908", ' ');
    DebugText_PrintCentred(40.0f, kBlack, kWhite, line);
    if (g_GameHeader.present) {
        std::snprintf(line, sizeof line, "Game : %s v%d.%d",
                      g_GameHeader.gameName != nullptr ? g_GameHeader.gameName : "", g_GameOptions.versionMajor,
                      g_GameOptions.versionMinor);
        DebugText_PrintCentred(54.0f, kBlack, kWhite, line);
    }
    DebugText_PrintOutlined(static_cast<float>(w - 80), 80.0f, kBlack, kWhite, "CLOSE");
    if ((flags & kDebugOverlayToggles) != 0) {
        DebugText_PrintOutlined(10.0f, 10.0f, kBlack, kWhite, "FPS : %s",
                                (flags & kDebugOverlayFrameRate) ? "ON" : "OFF");
        DebugText_PrintOutlined(10.0f, 30.0f, kBlack, kWhite, "AUDIO : %s",
                                (flags & kDebugOverlayAudioChannels) ? "ON" : "OFF");
    }
}

}  // namespace

void DebugOverlay_Draw() {
    // The frame's rate, from the whole frame's mark and the previous frame's presentation (at
    // least a microsecond: a frame faster than the clock is not a division by zero).
    if (!DebugTiming_FrameOpen()) DebugTiming_StartFrame();
    DebugTiming_EndMark();
    const DebugTimingMark& total = DebugTiming_Marks()[0];
    int64_t duration = static_cast<int64_t>(total.end - total.start) + g_PresentTime;
    if (duration < 1) duration = 1;
    const float rate = 1000000.0f / static_cast<float>(duration);
    DebugTiming_NoteFrameRate(rate);
    if (g_pDevice == nullptr) {
        DebugTiming_CloseFrame();
        return;
    }
    const int32_t w = g_Graphics.backBufferWidth, h = g_Graphics.backBufferHeight;
    DebugOverlay_Layout(w, h);
    const int32_t flags = g_RunnerOptions.perParse.debugOverlayFlags;
    const bool audio =
        (flags & (kDebugOverlayAudioChannels | kDebugOverlayAudioSync)) != 0 && DebugOverlay_AudioHook != nullptr;
    if ((flags & (kDebugOverlayFrameRate | kDebugOverlayBanner)) == 0 && !audio) {
        DebugTiming_CloseFrame();
        return;
    }
    // Over the back buffer, whatever target the game left set.
    TargetStack_PopAll();
    DebugOverlay_Begin();
    if ((flags & kDebugOverlayFrameRate) != 0) {
        DrawBars(w);
        DebugText_PrintOutlined(0.0f, 0.0f, kBlack, kWhite, "%dfps\t\t(%d)(%d)", static_cast<int32_t>(rate),
                                g_TextureSwitches, g_Batch.drawCalls);
    }
    if ((flags & kDebugOverlayBanner) != 0) DrawBanner(w, flags);
    if (audio) DebugOverlay_AudioHook(flags);
    DebugOverlay_End();
    DebugTiming_CloseFrame();
}

float DebugOverlay_LastFrameRate() { return g_FrameRateStats.last; }

void DebugDraw_Rectangle(float x, float y, float width, float height, uint32_t colour) {
    // A quad rather than a strip: strips never share a batch, and the overlay draws many.
    Vertex16* v = static_cast<Vertex16*>(GraphicsAllocVerts(PR_QUADLIST, nullptr, 16, 4));
    if (v == nullptr) return;
    Batch_WriteQuadList(v, Vertex16{x, y, kOverlayDepth, colour}, Vertex16{x + width, y, kOverlayDepth, colour},
                        Vertex16{x + width, y + height, kOverlayDepth, colour},
                        Vertex16{x, y + height, kOverlayDepth, colour});
}
