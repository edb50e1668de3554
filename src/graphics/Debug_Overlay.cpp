#include "graphics/Debug_Overlay.h"

#include "foundation/Matrix.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Device.h"
#include "graphics/Graphics_Transform.h"
#include "graphics/RenderStateCache.h"
#include "runner/Runner_Globals.h"
#include "graphics/Graphics_Targets.h"
#include "graphics/Shader_Resource.h"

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

void DebugOverlay_Draw() {
    const int32_t flags = g_RunnerOptions.perParse.debugOverlayFlags;
    if ((flags & (kDebugOverlayAudioChannels | kDebugOverlayAudioSync)) == 0 || DebugOverlay_AudioHook == nullptr ||
        g_pDevice == nullptr)
        return;
    // Over the back buffer, whatever target the game left set.
    TargetStack_PopAll();
    DebugOverlay_Begin();
    DebugOverlay_AudioHook(flags);
    DebugOverlay_End();
}

void DebugDraw_Rectangle(float x, float y, float width, float height, uint32_t colour) {
    // Two triangles rather than a strip: strips never share a batch, and the overlay draws many.
    Vertex16* v = static_cast<Vertex16*>(GraphicsAllocVerts(PR_TRIANGLELIST, nullptr, 16, 6));
    if (v == nullptr) return;
    Batch_WriteQuad(v, Vertex16{x, y, kOverlayDepth, colour}, Vertex16{x + width, y, kOverlayDepth, colour},
                    Vertex16{x + width, y + height, kOverlayDepth, colour}, Vertex16{x, y + height, kOverlayDepth, colour});
}
