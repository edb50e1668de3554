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
// The lights: ambient colour (script colour), directional and point lights (n & 7), enable.
void D3D_LightDefineAmbient(int32_t colour);
void D3D_LightDefineDirection(int32_t n, float dx, float dy, float dz, int32_t colour);
void D3D_LightDefinePoint(int32_t n, float x, float y, float z, float range, int32_t colour);
void D3D_LightEnable(int32_t n, bool on);
