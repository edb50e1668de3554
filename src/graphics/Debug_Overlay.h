// The debug overlay, drawn over each frame before it is presented, in window pixels (origin top
// left, y down), as the flags word `g_RunnerOptions.perParse.debugOverlayFlags` selects: bit 1
// the frame-rate line with a bar per timing mark of the frame, bit 0 a banner with the runner's
// version, the game's name and a CLOSE button, bit 3 the banner's toggles of bits 1 and 4, bits 4
// and 5 the audio diagnostics (the channel and sync-group overlays), drawn by the sound layer
// through a hook. Presses of the left button drive it: a tap sequence over a 10 x 10 grid of
// the window shows the banner, another its toggles. Every frame it also measures the frame
// rate (the statistics the shutdown logs).
#pragma once

#include <cstdint>

constexpr int32_t kDebugOverlayBanner = 0x01;
constexpr int32_t kDebugOverlayFrameRate = 0x02;
constexpr int32_t kDebugOverlayToggles = 0x08;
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
// Once per frame after the game has drawn: closes the frame's timing marks, measures its rate,
// reads the overlay's input and draws what the flags select.
void DebugOverlay_Draw();
// The frame rate the last frame measured.
float DebugOverlay_LastFrameRate();
// A filled rectangle of untextured vertices in the current batch; the colour goes to the device
// as given (0xAARRGGBB).
void DebugDraw_Rectangle(float x, float y, float width, float height, uint32_t colour);
