// The audio debug overlays drawn by the runner's debug overlay after each frame: one row per
// playing source of the pool (flag 0x10), and the buffers and layers of one sync group (flag
// 0x20). Drawing goes through a painter: the debug overlay's text and rectangle primitives on
// screen, or a test's record.
#pragma once

#include <cstdint>

class IAudioOverlayPainter {
public:
    virtual ~IAudioOverlayPainter() = default;
    // Outlined text at (x, y); answers its width.
    virtual int32_t Print(float x, float y, uint32_t outline, uint32_t colour, const char* text) = 0;
    virtual int32_t Width(const char* text) = 0;
    virtual void Rectangle(float x, float y, float w, float h, uint32_t colour) = 0;
    virtual int32_t LineHeight() = 0;
};

// audio_debug: the flags word becomes 0x10 (on) or 0.
void Audio_SetDebug(bool on);
// audio_sync_group_debug: the flags word becomes 0x20 and the group is remembered, or 0 for -1.
void Audio_SetDebugSyncGroup(int32_t group);
// The channel overlay, and the sync-group overlay of the remembered group.
void Audio_DrawDebug(IAudioOverlayPainter& painter);
void Audio_DumpChannels(IAudioOverlayPainter& painter);
// The debug overlay's audio part: the overlays of the flags (0x10, 0x20) in the debug font.
void Audio_DrawDebugOverlays(int32_t flags);
