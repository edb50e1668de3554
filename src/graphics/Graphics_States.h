// The drawing flags kept beside the render-state cache (fog, per-stage interpolation and
// repeat, perspective, hidden-surface removal), the state operations the device start-up and
// every reset use, and the lights.
#pragma once

#include <cstdint>

struct GraphicsDrawFlags {
    bool perspective = true;
    bool hidden = true;
    bool fogOn = false;
    int32_t fogColour = 0;
    float fogStart = 0.0f;
    float fogEnd = 1.0f;
    bool interpolation[8] = {true, true, true, true, true, true, true, true};
    bool repeat[8] = {};
};
extern GraphicsDrawFlags g_DrawFlags;
// 3-D mode (d3d_start / d3d_end).
extern bool g_3DMode;

void GraphicsDrawFlags_Reset();
// Puts the device back into the engine's drawing state after it was made or reset.
void Graphics_ReapplyStates();
// 1 table fog, 2 vertex fog, 0 none.
int32_t Graphics_FogCaps();
// Fog on or off with a script colour and a start and end taken as signed 16-bit integers.
void D3D_SetFog(bool on, int32_t colour, int32_t start, int32_t end);
void D3D_ApplyFogRange();
void Texture_SetInterpolation(bool on);
void Texture_SetRepeat(bool on);
bool Texture_GetInterpolation();
bool Texture_GetRepeat();
// Texture stage 0: modulate by the vertex colour (on) or the texture alone (off), at once.
void Graphics_SetTextureBlending(bool on);
// Blending: draw_set_blend_mode (1 add, 2 max, 3 subtract, anything else normal) and the two
// factors of draw_set_blend_mode_ext (the device's blend numbers, bm_zero 1 to bm_src_alpha_sat 11).
void Draw_SetBlendMode(int32_t mode);
void Draw_SetBlendModeExt(int32_t source, int32_t destination);
void Draw_SetColourWriteEnable(bool red, bool green, bool blue, bool alpha);
// The alpha test (set only while a device exists) and its reference value.
void Draw_SetAlphaTest(bool on);
bool Draw_GetAlphaTest();
void Draw_SetAlphaTestRef(int32_t value);
int32_t Draw_GetAlphaTestRef();
// The 3-D switches: perspective, culling of counter-clockwise faces, depth testing (in 3-D mode
// only), lighting, smooth shading and depth writing.
void D3D_SetPerspective(bool on);
void D3D_SetCulling(bool on);
void D3D_SetHidden(bool on);
void D3D_SetLighting(bool on);
void D3D_SetShading(bool smooth);
void D3D_SetZWriteEnable(bool on);
// One texture stage 0..7 (others are ignored).
void Texture_SetInterpolationExt(int32_t stage, bool on);
void Texture_SetRepeatExt(int32_t stage, bool on);
// Per stage: repeat is false and interpolation true above stage 7.
bool Texture_GetRepeatStage(int32_t stage);
bool Texture_GetInterpolationStage(int32_t stage);
// The lights: ambient colour (script colour), directional and point lights (n & 7), enable.
void D3D_LightDefineAmbient(int32_t colour);
void D3D_LightDefineDirection(int32_t n, float dx, float dy, float dz, int32_t colour);
void D3D_LightDefinePoint(int32_t n, float x, float y, float z, float range, int32_t colour);
void D3D_LightEnable(int32_t n, bool on);
