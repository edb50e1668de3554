// The audio debug overlays' content, drawn into a painter that keeps what it is given: the
// flag setters replace the whole flags word; the channel overlay has one row per playing source
// from y = 100; the sync-group overlay heads with the group, its layers and its restarts and
// draws nothing for a destroyed group.
#include "Audio_TestSupport.h"
#include "audio/Audio_DebugOverlay.h"
#include "graphics/Debug_Text.h"
#include "runner/Runner_Globals.h"
#include "support/BuiltinCall.h"
#include "support/InProcessGame.h"

#include <chrono>
#include <thread>

using namespace audio_test;
using builtin_test::Arg;
using runner_test::GameFolder;
using runner_test::InProcessGame;

namespace {

struct Printed {
    float x, y;
    uint32_t colour;
    std::string text;
};

class CRecordingPainter final : public IAudioOverlayPainter {
public:
    std::vector<Printed> texts;
    int32_t boxes = 0;
    int32_t Print(float x, float y, uint32_t, uint32_t colour, const char* text) override {
        texts.push_back({x, y, colour, text});
        return static_cast<int32_t>(std::strlen(text)) * 8;
    }
    int32_t Width(const char* text) override { return static_cast<int32_t>(std::strlen(text)) * 8; }
    void Rectangle(float, float, float, float, uint32_t) override { ++boxes; }
    int32_t LineHeight() override { return 14; }
};

double Call(const char* name, std::initializer_list<Arg> args = {}) {
    builtin_test::ArgValues values(args);
    return builtin_test::CallBuiltin(name, values.values).Real();
}

}  // namespace

TEST(AudioDebugOverlay, ChannelRowsAndTheSyncGroupHead) {
    const std::string ogg = OggOf(Wav_Tone(440, 2.0, 22050, 2));
    ASSERT_FALSE(ogg.empty()) << "oggenc";
    HostFile layer(ogg, "layer.ogg");
    GameFolder folder(
        "format 16\nname \"OverlayTest\"\nsounds\nsound snd_tone 101 tone=440,1,22050,1\nsound snd_layer 102 data=" +
        layer.Path() +
        "\nend\ncode\n.code idle\n    exit.i\nend\nobjects\nobject obj_idle\n  event step code=idle\nend\n"
        "rooms\nroom first\n  instance obj_idle 0 0\nend\nroom_order first\n");
    InProcessGame game(folder);
    ASSERT_TRUE(game.Start());
    game.Tick();
    const double group = Call("audio_create_sync_group", {1.0});
    EXPECT_EQ(group, 0.0);
    Call("audio_play_in_sync_group", {group, 1.0, 0.0, 0.0});
    Call("audio_play_in_sync_group", {group, 1.0, 0.0, 0.0});
    Call("audio_start_sync_group", {group});
    Call("audio_play_sound", {0.0, 1.0, 1.0});
    for (int i = 0; i < 10; ++i) {
        game.Tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    Call("audio_sync_group_debug", {group});
    EXPECT_EQ(g_RunnerOptions.perParse.debugOverlayFlags, 0x20);
    CRecordingPainter sync;
    Audio_DumpChannels(sync);
    ASSERT_GE(sync.texts.size(), 3u);
    EXPECT_EQ(sync.texts[0].text, "Audio Sync Debug 0, 2 channels, 0 fails");
    EXPECT_EQ(sync.texts[0].x, 10.0f);
    EXPECT_EQ(sync.texts[0].y, 100.0f);
    // One row per layer, green while audible and playing.
    const Printed& row = sync.texts[sync.texts.size() - 2];
    EXPECT_EQ(row.text.rfind("Channel 0 : ", 0), 0u) << row.text;
    EXPECT_NE(row.text.find(" 2 channels 22050 hz synclen "), std::string::npos) << row.text;
    EXPECT_EQ(row.colour, 0xFF00FF00u);

    // audio_debug replaces the word: only the channel overlay remains.
    Call("audio_debug", {1.0});
    EXPECT_EQ(g_RunnerOptions.perParse.debugOverlayFlags, 0x10);
    CRecordingPainter channels;
    Audio_DrawDebug(channels);
    ASSERT_FALSE(channels.texts.empty());
    EXPECT_EQ(channels.texts[0].x, 10.0f);
    EXPECT_EQ(channels.texts[0].y, 100.0f);
    // The looping sound is the one pool source playing (the group's source is its own).
    for (const Printed& p : channels.texts) EXPECT_EQ(p.y, 100.0f) << p.text;
    Call("audio_debug", {0.0});
    EXPECT_EQ(g_RunnerOptions.perParse.debugOverlayFlags, 0);

    // A paused sound leaves the channel overlay; a destroyed group draws nothing.
    Call("audio_pause_all");
    game.Tick();
    CRecordingPainter paused;
    Audio_DrawDebug(paused);
    EXPECT_TRUE(paused.texts.empty());
    Call("audio_sync_group_debug", {group});
    Call("audio_destroy_sync_group", {group});
    CRecordingPainter gone;
    Audio_DumpChannels(gone);
    EXPECT_TRUE(gone.texts.empty());
    EXPECT_EQ(gone.boxes, 0);
    Call("audio_sync_group_debug", {-1.0});
    EXPECT_EQ(g_RunnerOptions.perParse.debugOverlayFlags, 0);
}

namespace {

constexpr uint32_t kBackground = 0xFF303030u;  // the room's colour

// How many pixels of the back buffer's rectangle [x0, x1) x [y0, y1) are `colour`.
int CountOf(uint32_t colour, int x0, int y0, int x1, int y1) {
    GraphicsFlush();
    std::vector<uint8_t> bgra(static_cast<size_t>(x1 - x0) * static_cast<size_t>(y1 - y0) * 4);
    EXPECT_TRUE(Host_DeviceReadPixels(g_pDevice, Host_DeviceBackBuffer(g_pDevice), x0, y0, x1 - x0, y1 - y0, bgra.data()));
    int n = 0;
    for (size_t i = 0; i < bgra.size(); i += 4) {
        const uint32_t p = uint32_t(bgra[i]) | uint32_t(bgra[i + 1]) << 8 | uint32_t(bgra[i + 2]) << 16 |
                           uint32_t(bgra[i + 3]) << 24;
        n += p == colour ? 1 : 0;
    }
    return n;
}

}  // namespace

// The overlays on screen: a windowed game on SDL's offscreen driver draws a half-transparent red
// square of its own every frame, with blending off; the overlays are drawn over the frame in the
// debug font and read back from the back buffer, and the square stays as it was drawn without
// them (the overlay blends, then puts the game's states back).
TEST(AudioDebugOverlay, DrawnOverTheFrameInTheDebugFont) {
    const std::string ogg = OggOf(Wav_Tone(440, 2.0, 22050, 2));
    ASSERT_FALSE(ogg.empty()) << "oggenc";
    HostFile layer(ogg, "layer.ogg");
    // Blending is switched off once, at the start: the square's half alpha is written, not mixed.
    const std::string draw = Do("draw_set_colour", {Num(0x0000FF)}) + Do("draw_set_alpha", {Real(0.5)}) +
                             Do("draw_rectangle", {Num(400), Num(20), Num(439), Num(59), Num(0)});
    GameFolder folder("format 16\nname \"OverlayPixels\"\nsounds\nsound snd_tone 101 tone=440,1,22050,1\n"
                      "sound snd_layer 102 data=" + layer.Path() + "\nend\ncode\n" + Entry("paint", draw) +
                      Entry("start", Do("draw_enable_alphablend", {Num(0)})) +
                      "end\nobjects\nobject obj_paint\n  event create code=start\n  event draw code=paint\nend\n"
                      "rooms\nroom first colour=0x303030\n  instance obj_paint 0 0\nend\nroom_order first\n");
    InProcessGame game(folder);
    ASSERT_TRUE(game.Start());
    game.Tick();
    // The square's edges without any overlay.
    const int kEdges[][2] = {{399, 40}, {400, 40}, {439, 40}, {440, 40}, {420, 19}, {420, 20}, {420, 59}, {420, 60}};
    std::vector<uint32_t> before;
    for (const auto& e : kEdges) before.push_back(runner_test::BackBufferPixel(e[0], e[1]));
    EXPECT_EQ(before[1] & 0xFFFFFFu, 0xFF0000u);
    EXPECT_EQ(before[0], kBackground);

    const double group = Call("audio_create_sync_group", {1.0});
    Call("audio_play_in_sync_group", {group, 1.0, 0.0, 0.0});
    Call("audio_play_in_sync_group", {group, 1.0, 0.0, 0.0});
    Call("audio_start_sync_group", {group});
    Call("audio_sync_group_debug", {group});
    for (int i = 0; i < 10; ++i) {
        game.Tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    game.Tick();
    const int lineHeight = DebugText_LineHeight();
    // The head in white from (10, 100), with nothing past its width.
    const int headWidth = DebugText_Width("Audio Sync Debug 0, 2 channels, 0 fails", -1);
    EXPECT_GT(CountOf(0xFFFFFFFFu, 10, 100, 10 + headWidth, 100 + lineHeight), 100);
    EXPECT_EQ(CountOf(kBackground, 12 + headWidth, 98, 60 + headWidth, 102 + lineHeight),
              48 * (lineHeight + 4));
    // Two queued buffers: white boxes 100 wide, 105 apart, two line heights plus 100 below the
    // head; the first carries the play position as a one-pixel column drawn as given (device
    // 0xFF0000FF).
    const int boxY = 100 + 2 * lineHeight + 100;
    for (int j = 0; j < 2; ++j)
        EXPECT_GT(CountOf(0xFFFFFFFFu, 10 + 105 * j, boxY, 110 + 105 * j, boxY + lineHeight), 100 * lineHeight - 150)
            << "box " << j;
    EXPECT_EQ(CountOf(kBackground, 111, boxY, 114, boxY + lineHeight), 3 * lineHeight);
    int markers = 0;
    for (int x = 10; x < 110; ++x) markers += CountOf(0xFF0000FFu, x, boxY, x + 1, boxY + lineHeight) == lineHeight;
    EXPECT_EQ(markers, 1);
    // One green row per audible playing layer.
    for (int k = 0; k < 2; ++k) {
        const int rowY = boxY + lineHeight * (k + 1);
        EXPECT_GT(CountOf(0xFF00FF00u, 10, rowY, 400, rowY + lineHeight), 100) << "layer " << k;
    }
    EXPECT_EQ(CountOf(0xFF00FF00u, 10, boxY + 3 * lineHeight, 400, boxY + 4 * lineHeight), 0);

    // The channel overlay instead: the looping sound's row from (10, 100), and nothing of the
    // sync group's.
    Call("audio_play_sound", {0.0, 1.0, 1.0});
    Call("audio_debug", {1.0});
    game.Tick();
    game.Tick();
    EXPECT_GT(CountOf(0xFFFFFFFFu, 10, 100, 400, 100 + lineHeight), 50);
    EXPECT_EQ(CountOf(0xFFFFFFFFu, 0, 100 + lineHeight, 640, 100 + 2 * lineHeight), 0);
    EXPECT_EQ(CountOf(0xFF00FF00u, 10, 100, 640, 300), 0);

    // The game's drawing is as it was: the overlay put the states back.
    for (size_t i = 0; i < std::size(kEdges); ++i)
        EXPECT_EQ(runner_test::BackBufferPixel(kEdges[i][0], kEdges[i][1]), before[i]) << i;

    // A destroyed group's overlay draws nothing.
    Call("audio_sync_group_debug", {group});
    Call("audio_destroy_sync_group", {group});
    game.Tick();
    EXPECT_EQ(CountOf(kBackground, 0, 90, 400, boxY + 3 * lineHeight), 400 * (boxY + 3 * lineHeight - 90));
    Call("audio_sync_group_debug", {-1.0});
}
