// Emitters, the listener and the falloff models through the whole runner.
#include "Audio_TestSupport.h"

#include <cmath>

using namespace audio_test;

namespace {

std::string Find(const std::string& map, const std::string& key) {
    return Call("ds_map_find_value", {map, Text(key)});
}

}  // namespace

TEST(AudioEmitters, RecordsListenerAndMasks) {
    const std::string e = Var("global.$e");
    const std::string create =
        // A new emitter's values.
        Set("global.$e", Call("audio_emitter_create")) + Show(e) + Show(Call("audio_emitter_get_gain", {e})) +
        Show(Call("audio_emitter_get_pitch", {e})) + Show(Call("audio_emitter_get_x", {e})) +
        Show(Call("audio_emitter_get_listener_mask", {e})) +
        // A negative gain or pitch changes nothing.
        Do("audio_emitter_gain", {e, Num(-1)}) + Do("audio_emitter_pitch", {e, Num(-2)}) +
        Show(Call("audio_emitter_get_gain", {e})) + Show(Call("audio_emitter_get_pitch", {e})) +
        // A freed emitter is handed out again as it was left.
        Do("audio_emitter_position", {e, Num(10), Num(20), Num(30)}) + Do("audio_emitter_gain", {e, Num(0)}) +
        Do("audio_emitter_free", {e}) + Show(Call("audio_emitter_exists", {e})) +
        Show(Call("audio_emitter_create")) + Show(Call("audio_emitter_get_y", {e})) +
        Show(Call("audio_emitter_get_gain", {e})) +
        // Masks read back unsigned; new emitters take the default mask of the moment.
        Do("audio_set_listener_mask", {Num(-1)}) + Show(Call("audio_get_listener_mask")) +
        Set("global.$w", Call("audio_emitter_create")) + Show(Call("audio_emitter_get_listener_mask", {Var("global.$w")})) +
        // Eight more: the ninth slot of the first table and the first of the grown one.
        Do("audio_emitter_create") + Do("audio_emitter_create") + Do("audio_emitter_create") +
        Do("audio_emitter_create") + Do("audio_emitter_create") + Do("audio_emitter_create") +
        Show(Call("audio_emitter_create")) + Show(Call("audio_emitter_create")) +
        // Invalid ids.
        Show(Call("audio_emitter_get_pitch", {Num(99)})) + Show(Call("audio_emitter_get_gain", {Num(99)})) +
        Show(Call("audio_emitter_get_listener_mask", {Num(-1)})) + Show(Call("audio_emitter_exists", {Num(16)})) +
        // The one listener.
        Do("audio_listener_set_position", {Num(1), Num(5), Num(5), Num(5)}) +
        Do("audio_listener_position", {Num(7), Num(8), Num(9)}) +
        Set("global.$x", Call("audio_listener_get_data", {Num(0)})) + Show(Find(Var("global.$x"), "x")) +
        Show(Find(Var("global.$x"), "up_y")) + Show(Call("audio_listener_get_data", {Num(1)})) +
        Show(Call("audio_get_listener_info", {Num(1)})) +
        // Without an argument the listener asked about is listener 0.
        Set("global.$x", Call("audio_get_listener_info")) + Show(Find(Var("global.$x"), "name")) +
        Show(Find(Var("global.$x"), "mask")) + Show(Call("audio_get_listener_count")) +
        Do("audio_falloff_set_model", {Num(7)}) + Do("game_end");
    // audio_get_listener_info is registered without arguments and called with one, as games do:
    // the builder's count check is off.
    AudioRun r = RunAudio(StepGame("option new_audio on\nchecks off\n", create, ""), false);
    ASSERT_EQ(r.exitCode, 0) << r.err << r.log;
    EXPECT_EQ(r.out,
              "0\n1\n1\n0\n1\n"
              "1\n1\n"
              "0\n0\n20\n0\n"
              "4294967295\n4294967295\n"
              "8\n9\n"
              "1\n0\n1\n0\n"
              "7\n1\n-1\n-1\n"
              "default\n1\n1\n");
    EXPECT_NE(r.log.find("Attempting to set audio falloff to unknown model\n"), std::string::npos);
}

// An emitter's pitch multiplies its sound's: a 440 Hz tone at sound pitch 0.5 on an emitter
// of pitch 2 is heard at 440 Hz.
TEST(AudioEmitters, EmitterPitchTimesSoundPitch) {
    const std::string create = Do("audio_sound_pitch", {Num(0), Real(0.5)}) + Set("global.$e", Call("audio_emitter_create")) +
                               Do("audio_play_sound_on", {Var("global.$e"), Num(0), Num(1), Num(1)}) +
                               Do("audio_emitter_pitch", {Var("global.$e"), Num(2)});
    AudioRun r = RunAudio(StepGame("sounds\nsound s 101 tone=440,2,44100,1\nend\n", create, AtStep(15, Do("game_end"))),
                          true, true);
    ASSERT_EQ(r.exitCode, 0) << r.err << r.log;
    ASSERT_TRUE(r.wave.ok);
    const double start = FirstSound(r.wave.Mono(), r.wave.rate);
    ASSERT_GE(start, 0.0);
    const std::vector<double> x = r.wave.Mono(start + 0.05, 0.3);
    const double at440 = ToneAmplitude(x, r.wave.rate, 440);
    EXPECT_GT(at440, 0.2);
    EXPECT_LT(ToneAmplitude(x, r.wave.rate, 220), at440 / 10);
}

// Each falloff model attenuates a sound placed 1,500 units away (reference 100, maximum
// 1,000) as its formula says, within 1 dB. A second tone played beside it without
// attenuation is the reference level.
TEST(AudioEmitters, EveryFalloffModelFollowsItsFormula) {
    const double d = 1500, ref = 100, max = 1000;
    struct Case {
        int model;
        double factor;
        double gain;
    } cases[] = {
        {0, 1.0, 1.0},
        {1, 1.0, ref / (ref + 1.0 * (d - ref))},
        {2, 1.0, ref / (ref + 1.0 * (max - ref))},
        {3, 0.5, 1.0 - 0.5 * (d - ref) / (max - ref)},
        {4, 0.5, 1.0 - 0.5 * (max - ref) / (max - ref)},
        {5, 1.5, std::pow(d / ref, -1.5)},
        {6, 1.5, std::pow(max / ref, -1.5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("model " + std::to_string(c.model));
        const std::string create =
            Do("audio_falloff_set_model", {Num(c.model)}) + Do("audio_play_sound", {Num(0), Num(1), Num(1)}) +
            Do("audio_play_sound_at", {Num(1), Num(static_cast<int>(d)), Num(0), Num(0), Num(static_cast<int>(ref)),
                                       Num(static_cast<int>(max)), Real(c.factor), Num(1), Num(1)});
        AudioRun r = RunAudio(StepGame("sounds\nsound ref 101 tone=300,3,44100,1\nsound far 101 tone=500,3,44100,1\nend\n",
                                       create, AtStep(40, Do("game_end"))),
                              true, true);
        ASSERT_EQ(r.exitCode, 0) << r.err << r.log;
        ASSERT_TRUE(r.wave.ok);
        const double start = FirstSound(r.wave.Mono(), r.wave.rate);
        ASSERT_GE(start, 0.0);
        const std::vector<double> x = r.wave.Mono(start + 0.1, 1.0);
        const double level = ToneAmplitude(x, r.wave.rate, 500) / ToneAmplitude(x, r.wave.rate, 300);
        EXPECT_NEAR(20 * std::log10(level), 20 * std::log10(c.gain), 1.0) << "level " << level << " expected " << c.gain;
    }
}
