// Sync groups: layers decoded and mixed in step on the group's own source, heard on OpenAL's
// wave writer; the built-ins' answers and refusals; layers without samples.
#include "Audio_TestSupport.h"

#include <algorithm>
#include <memory>

using namespace audio_test;

namespace {

// Samples of one mixed block of a mono 44.1 kHz group, and its length in seconds.
constexpr double kBlockSamples = 32768.0;
constexpr double kBlock = kBlockSamples / 44100.0;

std::string Scaled(const std::string& value, int scale) {
    return Call("floor", {value + "    push.i " + std::to_string(scale) + "\n    conv.i.v\n    mul.v.v\n"});
}

// Sounds from Ogg images, each a compressed sound (kind 102) of the game file.
struct OggSounds {
    std::vector<std::unique_ptr<HostFile>> files;
    std::string description = "sounds\n";
    void Add(const std::string& name, const std::string& wav) {
        const std::string ogg = OggOf(wav);
        ASSERT_FALSE(ogg.empty()) << "oggenc";
        files.push_back(std::make_unique<HostFile>(ogg, name + ".ogg"));
        description += "sound " + name + " 102 data=" + files.back()->Path() + "\n";
    }
    void AddWav(const std::string& line) { description += line + "\n"; }
    std::string Text() const { return description + "end\n"; }
};

}  // namespace

// Two layers of different lengths in a looping group: the shorter repeats at its own length
// while the group runs on; the track position counts from the first block heard and grows; a
// group that does not loop lets the shorter layer end. The position is compared with that of a
// silent voice started beside the group (the same mixer's clock): the group starts a little
// later, never a block ahead.
TEST(AudioSyncGroups, ShorterLayerRepeatsAtItsLengthAndPositionStartsAtZero) {
    for (const bool loop : {true, false}) {
        SCOPED_TRACE(loop ? "looping" : "not looping");
        OggSounds s;
        s.Add("s_long", Wav_Tone(440, 2.0, 44100, 1, 0.4));
        s.Add("s_short", Wav_Tone(660, 0.5, 44100, 1, 0.4));
        s.AddWav("sound s_clock 101 tone=1500,20,22050,1");
        const std::string create =
            Do("audio_sound_gain", {Num(2), Num(0), Num(0)}) +
            Set("global.$w", Call("audio_play_sound", {Num(2), Num(1), Num(0)})) +
            Set("global.$v", Call("audio_create_sync_group", {Num(loop ? 1 : 0)})) +
            Show(Call("audio_play_in_sync_group", {Var("global.$v"), Num(0), Num(0), Num(0)})) +
            Show(Call("audio_play_in_sync_group", {Var("global.$v"), Num(1), Num(0), Num(0)})) +
            Do("audio_start_sync_group", {Var("global.$v")}) +
            Show(Call("audio_sync_group_is_playing", {Var("global.$v")})) + Set("global.$e", Num(0));
        // The first position above 0 less the clock's, then the position 45 steps later.
        const std::string position = Call("audio_sync_group_get_track_pos", {Var("global.$v")});
        const std::string lead = Var("global.$x") +
                                  Call("audio_sound_get_track_position", {Var("global.$w")}) + "    sub.v.v\n";
        const std::string step =
            IfGlobal("e", 0,
                     Set("global.$x", position) + Var("global.$x") + "    push.i 0\n    set.i.v gt\n    bf notyet\n" +
                         Show(Scaled(lead, 1000)) + Show(Scaled(Var("global.$x"), 1000)) +
                         Set("global.$e", Var("global.$t")) + "notyet:\n",
                     "first") +
            Var("global.$t") + Var("global.$e") + "    push.i 45\n    add.i.v\n    set.v.v eq\n    bf later\n" +
            Show(Scaled(position, 1000)) + Do("game_end") + "later:\n";
        AudioRun r = RunAudio(StepGame(s.Text(), create, step), true, true);
        ASSERT_EQ(r.exitCode, 0) << r.err << r.log;
        std::vector<std::string> lines;
        for (size_t at = 0, nl; (nl = r.out.find('\n', at)) != std::string::npos; at = nl + 1)
            lines.push_back(r.out.substr(at, nl - at));
        ASSERT_EQ(lines.size(), 6u) << r.out;
        EXPECT_EQ(lines[0] + lines[1] + lines[2], "011");
        const int ahead = std::stoi(lines[3]), early = std::stoi(lines[4]), later = std::stoi(lines[5]);
        EXPECT_LT(ahead, kBlock * 500) << "the position runs ahead of what is heard";
        EXPECT_GT(later, early);
        ASSERT_TRUE(r.wave.ok) << r.log;
        const double start = FirstSound(r.wave.Mono(), r.wave.rate);
        ASSERT_GE(start, 0.0) << r.log;
        const std::vector<double> first = r.wave.Mono(start + 0.05, 0.4);
        EXPECT_GT(ToneAmplitude(first, r.wave.rate, 440), 0.3);
        EXPECT_GT(ToneAmplitude(first, r.wave.rate, 660), 0.3);
        const std::vector<double> second = r.wave.Mono(start + 0.55, 0.4);
        EXPECT_GT(ToneAmplitude(second, r.wave.rate, 440), 0.3);
        if (loop)
            EXPECT_GT(ToneAmplitude(second, r.wave.rate, 660), 0.3);
        else
            EXPECT_LT(ToneAmplitude(second, r.wave.rate, 660), 0.02);
    }
}

// A layer raised from gain 0 to 1 while the group plays joins at the group's position (the note
// of its own that the block holds), faded in across that block; loud layers clamp at +-32767.
TEST(AudioSyncGroups, RaisedLayerJoinsInStepFadedInAndLoudLayersClamp) {
    OggSounds s;
    s.Add("s_base", Wav_Tone(440, 2.0, 44100, 1, 0.2));
    // One note per mixed block: block k of the group holds 660 Hz when k is even, 880 when odd.
    s.Add("s_notes", Wav_Melody({660, 880}, (kBlockSamples + 0.5) / 44100.0, 44100, 0.4));
    s.Add("s_loud", Wav_Tone(220, 1.0, 44100, 1, 0.9));
    const std::string create =
        Set("global.$v", Call("audio_create_sync_group", {Num(1)})) + Do("audio_sound_gain", {Num(1), Num(0), Num(0)}) +
        Do("audio_play_in_sync_group", {Var("global.$v"), Num(0), Num(0), Num(0)}) +
        Do("audio_play_in_sync_group", {Var("global.$v"), Num(1), Num(0), Num(0)}) +
        Do("audio_start_sync_group", {Var("global.$v")});
    // Then a second group of two loud layers in phase.
    const std::string step =
        AtStep(40, Do("audio_sound_gain", {Num(1), Num(1), Num(0)})) +
        AtStep(130, Do("audio_destroy_sync_group", {Var("global.$v")}) +
                        Set("global.$w", Call("audio_create_sync_group", {Num(1)})) +
                        Do("audio_play_in_sync_group", {Var("global.$w"), Num(2), Num(0), Num(0)}) +
                        Do("audio_play_in_sync_group", {Var("global.$w"), Num(2), Num(0), Num(0)}) +
                        Do("audio_start_sync_group", {Var("global.$w")})) +
        AtStep(160, Do("game_end"));
    AudioRun r = RunAudio(StepGame(s.Text(), create, step), true, true);
    ASSERT_EQ(r.exitCode, 0) << r.err << r.log;
    ASSERT_TRUE(r.wave.ok) << r.log;
    const int32_t rate = r.wave.rate;
    const double start = FirstSound(r.wave.Mono(), rate);
    ASSERT_GE(start, 0.0) << r.log;
    // The first block that holds the raised layer.
    double join = -1.0;
    for (double t = start + 0.5; t < start + 4.0 && join < 0.0; t += 0.02) {
        const std::vector<double> w = r.wave.Mono(t, 0.05);
        if (ToneAmplitude(w, rate, 660) > 0.05 || ToneAmplitude(w, rate, 880) > 0.05) join = t;
    }
    ASSERT_GT(join, 0.0) << "the raised layer is never heard\n" << r.log;
    const int block = static_cast<int>((join - start) / kBlock);
    const double blockStart = start + block * kBlock;
    const double expected = block % 2 == 0 ? 660 : 880, other = block % 2 == 0 ? 880 : 660;
    const std::vector<double> early = r.wave.Mono(blockStart + 0.05, 0.1);
    const std::vector<double> late = r.wave.Mono(blockStart + kBlock - 0.15, 0.1);
    EXPECT_GT(ToneAmplitude(late, rate, expected), 0.25) << "block " << block;
    EXPECT_LT(ToneAmplitude(late, rate, other), 0.03) << "block " << block;
    EXPECT_LT(ToneAmplitude(early, rate, expected), ToneAmplitude(late, rate, expected) * 0.5);
    // Next block: the layer at full gain.
    const std::vector<double> next = r.wave.Mono(blockStart + kBlock + 0.1, 0.4);
    EXPECT_GT(ToneAmplitude(next, rate, other), 0.3);
    // The loud pair: 1.8 times full scale, clamped. A sum that wrapped round would leap from
    // one end of the range to the other between two samples; a clamped sine never does (a cut
    // to silence, when a group ends, lands near 0).
    int16_t top = 0, bottom = 0;
    int leaps = 0;
    for (size_t i = 0; i < r.wave.samples.size(); ++i) {
        const int16_t v = r.wave.samples[i];
        top = std::max(top, v);
        bottom = std::min(bottom, v);
        if (i > 0 && std::abs(v) > 24000 && std::abs(r.wave.samples[i - 1]) > 24000 && (v > 0) != (r.wave.samples[i - 1] > 0))
            ++leaps;
    }
    EXPECT_GE(top, 32700);
    EXPECT_LE(bottom, -32700);
    EXPECT_EQ(leaps, 0);
}

// What the built-ins answer and refuse: no layers, an uncompressed or unknown sound, the 33rd
// layer with 128 sources, a layer without samples beside one with them, unknown and destroyed
// groups.
TEST(AudioSyncGroups, RefusalsAndEmptyLayers) {
    OggSounds s;
    s.Add("s_tone", Wav_Tone(440, 0.5, 44100, 1, 0.4));
    s.Add("s_empty", Wav_Tone(440, 0, 44100, 1));
    s.AddWav("sound s_wav 101 tone=440,1,22050,1");
    std::string fill;
    for (int i = 0; i < 31; ++i) fill += Do("audio_play_in_sync_group", {Var("global.$w"), Num(0), Num(0), Num(0)});
    const std::string create =
        Set("global.$v", Call("audio_create_sync_group", {Num(1)})) + Do("audio_start_sync_group", {Var("global.$v")}) +
        Show(Call("audio_sync_group_is_playing", {Var("global.$v")})) +
        Show(Call("audio_play_in_sync_group", {Var("global.$v"), Num(2), Num(0), Num(0)})) +
        Show(Call("audio_play_in_sync_group", {Var("global.$v"), Num(9), Num(0), Num(0)})) +
        // Group 0 plays an empty layer first and a tone after it.
        Show(Call("audio_play_in_sync_group", {Var("global.$v"), Num(1), Num(0), Num(0)})) +
        Show(Call("audio_play_in_sync_group", {Var("global.$v"), Num(0), Num(0), Num(0)})) +
        Do("audio_start_sync_group", {Var("global.$v")}) +
        Set("global.$w", Call("audio_create_sync_group", {Num(0)})) + Show(Var("global.$w")) + fill +
        Show(Call("audio_play_in_sync_group", {Var("global.$w"), Num(0), Num(0), Num(0)})) +
        Show(Call("audio_play_in_sync_group", {Var("global.$w"), Num(0), Num(0), Num(0)})) +
        Show(Call("audio_sync_group_get_track_pos", {Num(7)})) + Show(Call("audio_sync_group_is_playing", {Num(7)}));
    const std::string step =
        AtStep(20, Show(Call("audio_sync_group_is_playing", {Var("global.$v")})) +
                       Do("audio_destroy_sync_group", {Var("global.$v")}) +
                       Show(Call("audio_sync_group_is_playing", {Var("global.$v")})) +
                       Show(Call("audio_sync_group_get_track_pos", {Var("global.$v")})) +
                       Show(Call("audio_create_sync_group", {Num(0)})) + Do("game_end"));
    AudioRun r = RunAudio(StepGame(s.Text(), create, step), true, true);
    ASSERT_EQ(r.exitCode, 0) << r.err << r.log;
    EXPECT_EQ(r.out, "0\n-1\n-1\n0\n1\n1\n31\n32\n-1\n0\n1\n0\n-1\n0\n") << r.log;
    EXPECT_NE(r.log.find("Error: cannot play uncompressed sounds in a sync group\n"), std::string::npos);
    EXPECT_NE(r.log.find("Error: no sound exists for soundid 9\n"), std::string::npos);
    EXPECT_NE(r.log.find("Too many sounds added to sync group, not adding this one.\n"), std::string::npos);
    ASSERT_TRUE(r.wave.ok) << r.log;
    const double start = FirstSound(r.wave.Mono(), r.wave.rate);
    ASSERT_GE(start, 0.0) << "the tone beside the empty layer is not heard\n" << r.log;
    EXPECT_GT(ToneAmplitude(r.wave.Mono(start + 0.05, 0.3), r.wave.rate, 440), 0.3);
}

// Unloading an audio group whose sound is a playing layer: the layer closes first (the group's
// bytes are freed only then) and the music goes silent while the game runs on.
TEST(AudioSyncGroups, UnloadingAnAudioGroupClosesItsLayersFirst) {
    const std::string ogg = OggOf(Wav_Tone(440, 1.0, 44100, 1, 0.4));
    ASSERT_FALSE(ogg.empty()) << "oggenc";
    HostFile oggFile(ogg);
    const std::string sounds = "sounds\naudiogroup audiogroup_default\naudiogroup grp_music\n"
                               "sound s_ogg 102 group=1 data=" + oggFile.Path() + "\nend\n";
    const std::string onLoad = Set("global.$v", Call("audio_create_sync_group", {Num(1)})) +
                               Show(Call("audio_play_in_sync_group", {Var("global.$v"), Num(0), Num(0), Num(0)})) +
                               Do("audio_start_sync_group", {Var("global.$v")}) + Set("global.$e", Num(0));
    // global.e: the steps since the group started.
    const std::string step = Increment("e") + IfGlobal("e", 45, Show(Call("audio_group_unload", {Num(1)})), "unload") +
                             AtStep(200, Do("game_end"));
    AudioRun r = RunAudio(StepGame(sounds, Show(Call("audio_group_load", {Num(1)})) + Set("global.$e", Num(-100000)),
                                   step, Entry("loaded", onLoad), "  event other 72 code=2\n"),
                          true, true);
    ASSERT_EQ(r.exitCode, 0) << r.err << r.log;
    EXPECT_EQ(r.out, "1\n0\n1\n") << r.log;
    const size_t unloading = r.log.find("Audio group 1 -> Unloading...\n");
    const size_t unloaded = r.log.find("Audio group 1 -> Unloaded\n");
    ASSERT_NE(unloaded, std::string::npos) << r.log;
    EXPECT_LT(unloading, unloaded);
    ASSERT_TRUE(r.wave.ok) << r.log;
    const double start = FirstSound(r.wave.Mono(), r.wave.rate);
    ASSERT_GE(start, 0.0) << r.log;
    EXPECT_GT(ToneAmplitude(r.wave.Mono(start + 0.1, 1.0), r.wave.rate, 440), 0.3);
    // Unloaded 45 steps after the start and 155 before the end: the layer has gone silent.
    EXPECT_LT(Rms(r.wave.Mono(r.wave.Seconds() - 0.5)), 0.01) << r.log;
}
