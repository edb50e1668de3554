/*
 * Draws two text-and-box views of the running sound: one row per playing source, and the layers of
 * one selected sync group. The setters choose a view by writing the overlay flags, and the sync
 * setter also remembers its group. The flags later come back through Audio_DrawDebugOverlays,
 * which runs the matching views. Both views draw through a painter interface, so their layout
 * depends only on the widths and line height the painter reports. Values are read from the audio
 * host at the moment of drawing.
 */
#include "audio/Audio_DebugOverlay.h"

#include "audio/Audio_Asset.h"
#include "audio/Audio_Ogg.h"
#include "audio/Audio_SyncGroup.h"
#include "audio/Audio_Voice.h"
#include "audio/Sound_Hardware.h"
#include "graphics/Debug_Overlay.h"
#include "graphics/Debug_Text.h"
#include "host/Host_Audio.h"
#include "runner/Runner_Globals.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

constexpr int32_t kOverlayAudio = kDebugOverlayAudioChannels;
constexpr int32_t kOverlaySync = kDebugOverlayAudioSync;
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kRed = 0xFF0000FF;

// The group the sync view shows; -1 means none is selected.
int32_t s_debugGroup = -1;

// The attribute lets the compiler check the arguments against the format string.
std::string Text(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Text(const char* format, ...) {
    // Longer text is cut to 511 characters and still ends in a zero, so a long file name can
    // shorten a row but cannot overrun the array.
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// One white box per queued buffer, 100 wide and a line high, 105 apart, numbered 40 to the
// right; the first marked in red at `marker` (0 .. 1 of its width).
void DrawBuffers(IAudioOverlayPainter& p, float x, float y, int32_t queued, double marker, uint32_t numberColour) {
    const float h = static_cast<float>(p.LineHeight());
    for (int32_t j = 0; j < queued; ++j) {
        // With x at 10, box 2 starts at 10 + 210 = 220.
        const float bx = x + 105.0f * static_cast<float>(j);
        p.Rectangle(bx, y, 100.0f, h, kWhite);
        p.Print(bx + 40.0f, y, 0x0FF00000, numberColour, Text("%d", j).c_str());
        // Only the first box gets a marker: at 0.25 the red line stands 25 to the right of the
        // box's left edge.
        if (j == 0) p.Rectangle(bx + static_cast<float>(marker * 100.0), y, 1.0f, h, kRed);
    }
}

// The debug overlay's own primitives.
class CDebugFontPainter final : public IAudioOverlayPainter {
public:
    int32_t Print(float x, float y, uint32_t outline, uint32_t colour, const char* text) override {
        // The text goes through "%s", so a percent sign in a file name is printed as it is.
        return DebugText_PrintOutlined(x, y, outline, colour, "%s", text);
    }
    int32_t Width(const char* text) override { return DebugText_Width(text, -1); }
    void Rectangle(float x, float y, float w, float h, uint32_t colour) override { DebugDraw_Rectangle(x, y, w, h, colour); }
    int32_t LineHeight() override { return DebugText_LineHeight(); }
};

}  // namespace

// The two bits are tested separately, so both views are drawn when both are set.
void Audio_DrawDebugOverlays(int32_t flags) {
    CDebugFontPainter painter;
    if ((flags & kOverlayAudio) != 0) Audio_DrawDebug(painter);
    if ((flags & kOverlaySync) != 0) Audio_DumpChannels(painter);
}

// Assigns the whole flag word instead of one bit, so switching this view on or off also drops
// other overlays, the sync view included.
void Audio_SetDebug(bool on) { g_RunnerOptions.perParse.debugOverlayFlags = on ? kOverlayAudio : 0; }

void Audio_SetDebugSyncGroup(int32_t group) {
    s_debugGroup = group;
    // Replaces the whole flag word too: selecting a group hides the channel view, and -1 turns the
    // overlays off.
    g_RunnerOptions.perParse.debugOverlayFlags = group == -1 ? 0 : kOverlaySync;
}

void Audio_DrawDebug(IAudioOverlayPainter& p) {
    if (!SoundHardware_Present()) return;
    // Column widths are measured from runs of M, a wide letter, so the columns line up from row to
    // row whatever the numbers are.
    const int32_t w3 = p.Width("MMM"), w5 = p.Width("MMMMM"), w8 = p.Width("MMMMMMMM");
    const int32_t lineHeight = p.LineHeight();
    float y = 100.0f;
    for (int32_t i = 0; i < Audio_SourceCount(); ++i) {
        const uint32_t src = Audio_SourceName(i);
        int32_t state = kAudioInitial;
        HostAudio().GetSourcei(src, kAudioSourceState, &state);
        // Skipped sources take up no row, because y moves on only at the end of a full pass.
        if (state != kAudioPlaying) continue;
        int32_t queued = 0, processed = 0, buffer = 0, size = 0, offset = 0, bits = 16, channels = 1;
        float gain = 0.0f;
        HostAudio().GetSourcei(src, kAudioBuffersQueued, &queued);
        HostAudio().GetSourcei(src, kAudioBuffersProcessed, &processed);
        HostAudio().GetSourcei(src, kAudioBuffer, &buffer);
        HostAudio().GetSourcef(src, kAudioGain, &gain);
        HostAudio().GetSourcei(src, kAudioSampleOffset, &offset);
        // Buffer name 0 means the source has no buffer. The defaults then stand, and the size of 0
        // leads to a marker of 0 below instead of a division by zero.
        if (buffer != 0) {
            HostAudio().GetBufferi(static_cast<uint32_t>(buffer), kAudioSize, &size);
            HostAudio().GetBufferi(static_cast<uint32_t>(buffer), kAudioBits, &bits);
            HostAudio().GetBufferi(static_cast<uint32_t>(buffer), kAudioChannels, &channels);
        }
        float x = 10.0f;
        p.Print(x, y, 0x0FF00000, kWhite, Text("%d", static_cast<int32_t>(src)).c_str());
        x += static_cast<float>(w3 + 10);
        p.Print(x, y, 0x0FF00000, kWhite, Text("%d", buffer).c_str());
        x += static_cast<float>(w3 + 10);
        p.Print(x, y, 0x0FF00000, kWhite, Text("%d", processed).c_str());
        x += static_cast<float>(w5);
        p.Print(x, y, 0x0FF00000, kWhite, Text("%d", queued).c_str());
        x += static_cast<float>(w5);
        // Gain is shown as a whole percentage: 0.5 prints 50.
        p.Print(x, y, 0x0FF00000, kWhite, Text("%d", static_cast<int32_t>(gain * 100.0f)).c_str());
        x += static_cast<float>(w8 + 10);
        p.Print(x, y, 0x0FF00000, kWhite, Text("%08x", static_cast<uint32_t>(offset)).c_str());
        x += static_cast<float>(w8 + 10);
        // The offset counts sample frames and the size bytes, so frames are turned into bytes
        // first. Offset 11025 in a 16-bit stereo buffer of 88200 bytes gives 11025 * 2 * 2 / 88200
        // = 0.5.
        const double marker = size > 0 ? static_cast<double>(offset) * (bits / 8) * channels / size : 0.0;
        DrawBuffers(p, x, y, queued, marker, 0xFF0000FF);
        y += static_cast<float>(lineHeight);
    }
}

void Audio_DumpChannels(IAudioOverlayPainter& p) {
    SyncGroupDebug g;
    // Nothing is drawn when the selected group cannot be reported, which leaves g unused.
    if (!SyncGroup_Debug(s_debugGroup, g)) return;
    const float lineHeight = static_cast<float>(p.LineHeight());
    p.Print(10.0f, 100.0f, 0xFF000000, kWhite,
            Text("Audio Sync Debug %d, %d channels, %d fails", s_debugGroup, g.layers, g.restarts).c_str());
    // These values stand when there is no hardware or the group has no source: the rows then take
    // the colour of the initial state and no boxes are drawn.
    int32_t state = kAudioInitial, queued = 0, offset = 0;
    if (SoundHardware_Present() && g.source != 0) {
        HostAudio().GetSourcei(g.source, kAudioSourceState, &state);
        HostAudio().GetSourcei(g.source, kAudioBuffersQueued, &queued);
        HostAudio().GetSourcei(g.source, kAudioSampleOffset, &offset);
    }
    CAudioAsset* first = g.sounds.empty() ? nullptr : g.sounds[0];
    // A rate of 0 or less means the sound's stream details have not been read yet, so they are
    // fetched before its channel count is used.
    if (first != nullptr && first->sampleRate <= 0) COggAudio_ReadInfo(first);
    const int32_t firstChannels = first != nullptr && first->channels > 0 ? first->channels : 1;
    // Leaves two lines and a gap of 100 under the heading: with a line height of 20 the boxes
    // start at 240.
    float y = 100.0f + 2.0f * lineHeight + 100.0f;
    // The position is turned into bytes of 16-bit samples and measured against 65536 for a full
    // box: 8192 stereo frames are 32768 bytes, so the marker stands at 0.5.
    DrawBuffers(p, 10.0f, y, queued, static_cast<double>(offset) * firstChannels * 2 / 65536.0, 0xFF0000FF);
    // The label starts where the next box would: after 3 boxes at 10 + 315 = 325.
    p.Print(10.0f + 105.0f * static_cast<float>(queued), y, 0xFF000000, kWhite, Text("%d buffers queued", queued).c_str());
    y += lineHeight;
    // Relies on g.sounds holding at least g.layers entries; an entry may itself be null and then
    // gets a row named NULL.
    for (int32_t k = 0; k < g.layers; ++k) {
        CAudioAsset* sound = g.sounds[static_cast<size_t>(k)];
        if (sound != nullptr && sound->sampleRate <= 0) COggAudio_ReadInfo(sound);
        // A missing sound, a total of 0 or less and INT64_MAX all become 0, so one value stands
        // for an unusable length and the remainder below is guarded by a single test.
        const int64_t total = sound != nullptr && sound->totalSamples > 0 && sound->totalSamples != INT64_MAX
                                  ? sound->totalSamples
                                  : 0;
        const int32_t channels = sound != nullptr ? sound->channels : 1;
        const int32_t rate = sound != nullptr && sound->sampleRate > 0 ? sound->sampleRate : 44100;
        // Gain picks between two colours first; an initial, paused or stopped source then
        // overrides that choice, so the gain colour shows in the remaining states, such as
        // playing.
        uint32_t colour = sound != nullptr && sound->gain > 0.01f ? 0xFF00FF00 : 0xFF0000FF;
        if (state == kAudioInitial) colour = 0xFF00FFFF;
        if (state == kAudioPaused) colour = 0xFFFF0000;
        if (state == kAudioStopped) colour = 0xFFFF00FF;
        // The last number is the group's mix position wrapped to this sound's own length: position
        // 150000 with a total of 100000 shows 50000. Layers of different lengths can thus show
        // different values for the same moment.
        const std::string row =
            Text("Channel %d : %s : %lld bytes %d channels %d hz synclen %lld (%lld)", k,
                 sound != nullptr ? sound->fileName.c_str() : "NULL",
                 static_cast<long long>(state == kAudioInitial ? 0 : total), channels, rate,
                 static_cast<long long>(total), static_cast<long long>(total > 0 ? g.mixPosition % total : 0));
        p.Print(10.0f, y, 0xFF000000, colour, row.c_str());
        y += lineHeight;
    }
}
