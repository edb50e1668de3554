// The audio debug overlays' content, drawn into a painter that keeps what it is given: the
// flag setters replace the whole flags word; the channel overlay has one row per playing source
// from y = 100; the sync-group overlay heads with the group, its layers and its restarts and
// draws nothing for a destroyed group.
#include "Audio_TestSupport.h"
#include "audio/Audio_DebugOverlay.h"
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
    EXPECT_EQ(DebugOverlay_Flags, 0x20);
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
    EXPECT_EQ(DebugOverlay_Flags, 0x10);
    CRecordingPainter channels;
    Audio_DrawDebug(channels);
    ASSERT_FALSE(channels.texts.empty());
    EXPECT_EQ(channels.texts[0].x, 10.0f);
    EXPECT_EQ(channels.texts[0].y, 100.0f);
    // The looping sound is the one pool source playing (the group's source is its own).
    for (const Printed& p : channels.texts) EXPECT_EQ(p.y, 100.0f) << p.text;
    Call("audio_debug", {0.0});
    EXPECT_EQ(DebugOverlay_Flags, 0);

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
    EXPECT_EQ(DebugOverlay_Flags, 0);
}
