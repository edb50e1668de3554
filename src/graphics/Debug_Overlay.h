// The debug overlay, drawn over each frame before it is presented, in window pixels (origin top
// left, y down): the audio diagnostics that the flags word
// `g_RunnerOptions.perParse.debugOverlayFlags` selects (bit 4 the channel overlay, bit 5 the
// sync-group overlay), drawn by the sound layer through a hook.
#pragma once

#include <cstdint>

constexpr int32_t kDebugOverlayAudioChannels = 0x10;
constexpr int32_t kDebugOverlayAudioSync = 0x20;

// Draws the audio overlays that `flags` selects (filled by the sound layer; null draws nothing).
extern void (*DebugOverlay_AudioHook)(int32_t flags);

// Saves the drawing state (the z test, culling, fog and lighting states, the alpha blending
// state, the viewport and the transforms) and sets up window-pixel drawing: those four off,
// blending on, the whole back buffer as the viewport, the user shader suspended.
void DebugOverlay_Begin();
// Puts back what DebugOverlay_Begin saved, blending included: the game's next frame draws as
// it would have without the overlay.
void DebugOverlay_End();
// Once per frame after the game has drawn: nothing unless a flag of an overlay is set.
void DebugOverlay_Draw();
// A filled rectangle of untextured vertices in the current batch; the colour goes to the device
// as given (0xAARRGGBB).
void DebugDraw_Rectangle(float x, float y, float width, float height, uint32_t colour);
