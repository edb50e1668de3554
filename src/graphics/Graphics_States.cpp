/*
 * Turns the engine's drawing switches into device state. Render and sampler states go through
 * g_RenderStateCache, while texture blending, material, ambient colour and lights go straight to
 * the host device. Settings that depend on something else, such as depth testing on 3-D mode or
 * the fog range on the projection, are also kept in g_DrawFlags so they can be worked out again.
 * Graphics_ReapplyStates runs after a reset and ends by applying the whole cache.
 */
#include "graphics/Graphics_States.h"

#include "graphics/Bitmap32.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Device.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/Graphics_Transform.h"
#include "graphics/RenderStateCache.h"
#include "host/Host_Device.h"

#include <cstring>

GraphicsDrawFlags g_DrawFlags;
bool g_3DMode = false;

namespace {
// States are stored as 32-bit integers, so a float travels as its bits: 0.5 becomes 0x3F000000,
// where a plain conversion would give 0.
int32_t FloatBits(float f) {
    int32_t v;
    std::memcpy(&v, &f, 4);
    return v;
}

// Script colours hold red in the lowest byte, so 0x0000FF gives 1, 0, 0.
void Diffuse(HostLight& l, int32_t colour) {
    l.diffuse[0] = static_cast<float>(colour & 0xFF) / 255.0f;
    l.diffuse[1] = static_cast<float>((colour >> 8) & 0xFF) / 255.0f;
    l.diffuse[2] = static_cast<float>((colour >> 16) & 0xFF) / 255.0f;
    l.diffuse[3] = 0.0f;
}
}  // namespace

void GraphicsDrawFlags_Reset() { g_DrawFlags = GraphicsDrawFlags{}; }

int32_t Graphics_FogCaps() {
    if (g_pDevice == nullptr) return 0;
    HostDeviceCaps caps;
    Host_DeviceGetCaps(g_pDevice, &caps);
    // Table fog wins when the device has both.
    return caps.tableFog ? 1 : caps.vertexFog ? 2 : 0;
}

void D3D_SetFog(bool on, int32_t colour, int32_t start, int32_t end) {
    g_DrawFlags.fogOn = on;
    // The fog colour is the script colour made opaque, in device order 0xAARRGGBB.
    g_DrawFlags.fogColour = static_cast<int32_t>(Bitmap32_PixelOfColour(colour));
    // The cast wraps values outside 16 bits: 40000 becomes -25536. Colour and range are stored
    // even when fog is being switched off.
    g_DrawFlags.fogStart = static_cast<float>(static_cast<int16_t>(start));
    g_DrawFlags.fogEnd = static_cast<float>(static_cast<int16_t>(end));
    RenderStateCache& c = g_RenderStateCache;
    if (!on) {
        c.SetRenderState(RS_FogEnable, 0);
        return;
    }
    c.SetRenderState(RS_FogEnable, 1);
    const int32_t caps = Graphics_FogCaps();
    if (caps == 1) {
        c.SetRenderState(RS_FogTableMode, 3);
    } else if (caps == 2) {
        c.SetRenderState(RS_FogVertexMode, 3);
        c.SetRenderState(RS_RangeFogEnable, 1);
    } else {
        // With neither kind of fog the flag is cleared too, so a later Graphics_ReapplyStates does
        // not ask for it again.
        g_DrawFlags.fogOn = false;
        c.SetRenderState(RS_FogEnable, 0);
        return;
    }
    c.SetRenderState(RS_FogColor, g_DrawFlags.fogColour);
    D3D_ApplyFogRange();
}

void D3D_ApplyFogRange() {
    RenderStateCache& c = g_RenderStateCache;
    float start = g_DrawFlags.fogStart, end = g_DrawFlags.fogEnd;
    // An orthographic projection needs the range as a fraction of the depth between the planes:
    // with near 1 and far 32000, a start of 1 becomes 0 and an end of 32000 becomes 1. The flags
    // keep the unscaled values, so this can run again after the projection changes without scaling
    // twice.
    if (g_Transforms.orthographic) {
        const float nearZ = g_Transforms.nearZ, farZ = g_Transforms.farZ;
        start = (start - nearZ) / (farZ - nearZ);
        end = (end - nearZ) / (farZ - nearZ);
    }
    c.SetRenderState(RS_FogStart, FloatBits(start));
    c.SetRenderState(RS_FogEnd, FloatBits(end));
}

void Texture_SetInterpolation(bool on) {
    for (int32_t stage = 0; stage < 8; ++stage) Texture_SetInterpolationExt(stage, on);
}

void Texture_SetRepeat(bool on) {
    for (int32_t stage = 0; stage < 8; ++stage) Texture_SetRepeatExt(stage, on);
}

// Stage 0 answers for all; the two can differ once a single stage was set through the Ext calls.
bool Texture_GetInterpolation() { return g_DrawFlags.interpolation[0]; }
bool Texture_GetRepeat() { return g_DrawFlags.repeat[0]; }

void Texture_SetInterpolationExt(int32_t stage, bool on) {
    // Keeps the index inside the eight-entry flag arrays.
    if (stage < 0 || stage > 7) return;
    g_DrawFlags.interpolation[stage] = on;
    // The sampler values run against the flag: 0 is on and 1 is off, here and for repeat below.
    g_RenderStateCache.SetSamplerState(stage, SK_MagFilter, on ? 0 : 1);
    g_RenderStateCache.SetSamplerState(stage, SK_MinFilter, on ? 0 : 1);
}

void Texture_SetRepeatExt(int32_t stage, bool on) {
    if (stage < 0 || stage > 7) return;
    g_DrawFlags.repeat[stage] = on;
    g_RenderStateCache.SetSamplerState(stage, SK_AddressU, on ? 0 : 1);
    g_RenderStateCache.SetSamplerState(stage, SK_AddressV, on ? 0 : 1);
}

bool Texture_GetRepeatStage(int32_t stage) { return stage >= 0 && stage <= 7 && g_DrawFlags.repeat[stage]; }
bool Texture_GetInterpolationStage(int32_t stage) {
    return stage < 0 || stage > 7 || g_DrawFlags.interpolation[stage];
}

void Draw_SetBlendMode(int32_t mode) {
    // Source and destination factors: 1 zero, 2 one, 4 inverse source colour, 5 source alpha,
    // 6 inverse source alpha.
    int32_t source = 5, destination = 6;
    // Normal blending keeps the pair 5, 6. In mode 3 the source adds nothing and darkens what is
    // there: a source of 0.25 over 0.8 leaves 0.8 * (1 - 0.25) = 0.6.
    if (mode == 1) destination = 2;
    if (mode == 2) destination = 4;
    if (mode == 3) source = 1, destination = 4;
    Draw_SetBlendModeExt(source, destination);
}

void Draw_SetBlendModeExt(int32_t source, int32_t destination) {
    g_RenderStateCache.SetRenderState(RS_SrcBlend, source);
    g_RenderStateCache.SetRenderState(RS_DestBlend, destination);
}

void Draw_SetColourWriteEnable(bool red, bool green, bool blue, bool alpha) {
    // One bit per channel: red and alpha alone give 1 | 8 = 9.
    g_RenderStateCache.SetRenderState(RS_ColorWriteEnable, (red ? 1 : 0) | (green ? 2 : 0) | (blue ? 4 : 0) | (alpha ? 8 : 0));
}

void Draw_SetAlphaTest(bool on) {
    if (g_pDevice == nullptr) return;
    g_RenderStateCache.SetRenderState(RS_AlphaTestEnable, on ? 1 : 0);
}

bool Draw_GetAlphaTest() { return g_RenderStateCache.GetRenderState(RS_AlphaTestEnable) != 0; }
void Draw_SetAlphaTestRef(int32_t value) { g_RenderStateCache.SetRenderState(RS_AlphaRef, value); }
int32_t Draw_GetAlphaTestRef() { return g_RenderStateCache.GetRenderState(RS_AlphaRef); }

void D3D_SetPerspective(bool on) { g_DrawFlags.perspective = on; }
void D3D_SetCulling(bool on) { g_RenderStateCache.SetRenderState(RS_CullMode, on ? 2 : 0); }

void D3D_SetHidden(bool on) {
    // The wish is kept even outside 3-D mode, where depth testing stays off, so that
    // Graphics_ReapplyStates can combine it with the mode of that moment.
    g_DrawFlags.hidden = on;
    g_RenderStateCache.SetRenderState(RS_ZEnable, (g_3DMode && on) ? 1 : 0);
}

void D3D_SetLighting(bool on) { g_RenderStateCache.SetRenderState(RS_Lighting, on ? 1 : 0); }
void D3D_SetShading(bool smooth) { g_RenderStateCache.SetRenderState(RS_ShadeMode, smooth ? 2 : 1); }
void D3D_SetZWriteEnable(bool on) { g_RenderStateCache.SetRenderState(RS_ZWriteEnable, on ? 1 : 0); }

// Takes effect at once, past the cache, so vertices still batched have to be flushed first, as
// Graphics_ReapplyStates does.
void Graphics_SetTextureBlending(bool on) { Host_DeviceSetTextureModulate(g_pDevice, on); }

void Graphics_ReapplyStates() {
    if (g_pDevice == nullptr) return;
    g_BaseTextureStage = 0;
    RenderStateCache& c = g_RenderStateCache;
    c.SetRenderState(RS_AlphaBlendEnable, 1);
    c.SetRenderState(RS_ZEnable, (g_3DMode && g_DrawFlags.hidden) ? 1 : 0);
    D3D_SetFog(g_DrawFlags.fogOn, 0, static_cast<int16_t>(g_DrawFlags.fogStart), static_cast<int16_t>(g_DrawFlags.fogEnd));
    // D3D_SetFog takes a script colour: put the stored device colour back.
    if (g_DrawFlags.fogOn) c.SetRenderState(RS_FogColor, g_DrawFlags.fogColour);
    Graphics_SetTexture(0, nullptr);
    // All eight stages get the one general setting, and below all get the repeat of stage 0.
    // Differences made for single stages do not survive a reset.
    Texture_SetInterpolation(g_Graphics.interpolation);
    GraphicsFlush();
    Graphics_SetTextureBlending(true);
    Texture_SetRepeat(g_DrawFlags.repeat[0]);
    // Last, so that the states written above are already in the cache when it is applied.
    c.ApplyAll();
}

void D3D_LightDefineAmbient(int32_t colour) {
    const float one[4] = {1.0f, 1.0f, 1.0f, 1.0f}, zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    Host_DeviceSetMaterial(g_pDevice, one, one, zero);
    // The mask drops the opaque alpha byte: script red 0x0000FF is the pixel 0xFFFF0000 and is set
    // as 0x00FF0000.
    Host_DeviceSetRenderState(g_pDevice, HostRS_Ambient, Bitmap32_PixelOfColour(colour) & 0x00FFFFFFu);
}

void D3D_LightDefineDirection(int32_t n, float dx, float dy, float dz, int32_t colour) {
    HostLight l;
    l.type = 3;
    Diffuse(l, colour);
    l.direction[0] = dx;
    l.direction[1] = dy;
    l.direction[2] = dz;
    // The light number wraps to 0..7, so light 9 overwrites light 1.
    Host_DeviceSetLight(g_pDevice, n & 7, l);
}

void D3D_LightDefinePoint(int32_t n, float x, float y, float z, float range, int32_t colour) {
    HostLight l;
    l.type = 1;
    Diffuse(l, colour);
    l.position[0] = x;
    l.position[1] = y;
    l.position[2] = z;
    l.range = range;
    l.attenuation[0] = 1.0f;
    // The second term falls as the range grows, 0.005 for a range of 200. A range of zero or less
    // skips the division and leaves the term at its initial value.
    if (range > 0.0f) l.attenuation[1] = 1.0f / range;
    Host_DeviceSetLight(g_pDevice, n & 7, l);
}

// Wraps the number as the definitions do, so 9 switches the light that was defined as 9.
void D3D_LightEnable(int32_t n, bool on) { Host_DeviceLightEnable(g_pDevice, n & 7, on); }
