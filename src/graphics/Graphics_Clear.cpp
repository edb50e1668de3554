// Clearing the bound targets: one device clear, or on adapters whose clears are unreliable (the
// manual-clears flag) a full-target quad drawn into each bound target with every state that
// could disturb it switched off for the duration.
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Device.h"
#include "graphics/Graphics_Transform.h"
#include "graphics/RenderStateCache.h"
#include "host/Host_Device.h"
#include "graphics/Shader_Resource.h"

namespace {

// Swaps the lowest and third bytes and keeps the other two: 0xFF112233 becomes 0xFF332211.
uint32_t DeviceColour(uint32_t colour) {
    return (colour & 0xFF00FF00u) | (colour & 0xFF) << 16 | ((colour >> 16) & 0xFF);
}

void ManualClear(uint32_t colour, float depth, uint32_t flags) {
    const uint32_t argb = DeviceColour(colour);
    HostSurface* targets[4];
    int count = 0;
    for (int32_t i = 0; i < g_Graphics.simultaneousTargets && i < 4; ++i) {
        HostSurface* s = Host_DeviceGetRenderTarget(g_pDevice, i);
        if (s != nullptr) targets[count++] = s;
    }
    HostSurface* depthSurface = Host_DeviceGetDepthStencil(g_pDevice);
    Matrix saved[3];
    for (int i = 0; i < 3; ++i) saved[i] = g_Transforms.matrices[i];
    RenderStateCache& cache = g_RenderStateCache;
    cache.Save();
    Shader_Suspend(true);
    cache.SetRenderState(RS_ZEnable, 1);
    cache.SetRenderState(RS_ZFunc, 8);
    cache.SetRenderState(RS_AlphaBlendEnable, 0);
    cache.SetRenderState(RS_AlphaTestEnable, 0);
    cache.SetRenderState(RS_Lighting, 0);
    cache.SetRenderState(RS_CullMode, 0);
    // Bit 0 of flags lets the quad write colour and bit 1 lets it write depth, so flags of 2 leave
    // the colours untouched.
    cache.SetRenderState(RS_ColorWriteEnable, (flags & 1) ? 15 : 0);
    cache.SetRenderState(RS_ZWriteEnable, (flags & 2) ? 1 : 0);
    // With identity matrices and no half-pixel shift, corners at -1 and 1 fall on the corners of
    // the target.
    g_Transforms.halfPixelOffset = false;
    Matrix identity;
    Matrix_Identity(identity);
    for (int i = 0; i < 3; ++i) Graphics_SetTransform(i, identity);
    HostSurface* boundBefore[4];
    for (int i = 0; i < 4; ++i) boundBefore[i] = Host_DeviceGetRenderTarget(g_pDevice, i);
    // The other slots are emptied so that a quad reaches only the target placed in slot 0.
    if (count > 1)
        for (int i = 1; i < 4; ++i) Host_DeviceSetRenderTarget(g_pDevice, i, nullptr);
    for (int j = 0; j < count; ++j) {
        if (count > 1) {
            GraphicsFlush();
            Host_DeviceSetRenderTarget(g_pDevice, 0, targets[j]);
            // The depth surface accompanies the first target only, so its depth is written once.
            Host_DeviceSetDepthStencil(g_pDevice, j == 0 ? depthSurface : nullptr);
        }
        Vertex16* v = static_cast<Vertex16*>(GraphicsAllocVerts(PR_TRIANGLESTRIP, nullptr, 16, 4));
        const float xs[4] = {-1.0f, -1.0f, 1.0f, 1.0f}, ys[4] = {-1.0f, 1.0f, -1.0f, 1.0f};
        for (int k = 0; k < 4; ++k) v[k] = Vertex16{xs[k], ys[k], depth, argb};
        // The quad must be drawn while its target is still bound; the next round or the restoring
        // below changes the bindings.
        GraphicsFlush();
    }
    if (count > 1) {
        for (int i = 0; i < 4; ++i) Host_DeviceSetRenderTarget(g_pDevice, i, boundBefore[i]);
        Host_DeviceSetDepthStencil(g_pDevice, depthSurface);
    }
    cache.Restore();
    for (int i = 0; i < 3; ++i) Graphics_SetTransform(i, saved[i]);
    Shader_Suspend(false);
    g_Transforms.halfPixelOffset = true;
}

}  // namespace

// Does nothing without a device, with none of the low three flag bits set, or when g_SceneDepth is
// not 1.
void Graphics_Clear(uint32_t colour, float depth, uint32_t, uint32_t flags) {
    if (g_pDevice == nullptr || (flags & 7) == 0 || g_SceneDepth != 1) return;
    // Drawing queued earlier has to land before the clear, or it would show up on top of it.
    GraphicsFlush();
    if (g_Graphics.manualClears) {
        ManualClear(colour, depth, flags);
        return;
    }
    Host_DeviceClear(g_pDevice, flags & 7, DeviceColour(colour), 1.0f, 0);
}
