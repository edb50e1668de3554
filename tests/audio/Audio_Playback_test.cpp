// Sounds of every kind played through the whole runner onto OpenAL's wave writer: what the
// script gets back and what the output holds.
#include "Audio_TestSupport.h"

using namespace audio_test;

namespace {

// A game that plays sound 0 (with loop) in its create event, prints the voice id, and ends
// after `steps` steps.
std::string PlayGame(const std::string& sounds, int loop, int steps) {
    return StepGame(sounds, Show(Call("audio_play_sound", {Num(0), Num(1), Num(loop)})),
                    AtStep(steps, Do("game_end")));
}

}  // namespace

// A 440 Hz WAV answers the first voice id and the output holds 440 Hz, not some other tone.
TEST(AudioPlayback, WavPlaysItsToneAndAnswersTheFirstVoiceId) {
    AudioRun r = RunAudio(PlayGame("sounds\nsound snd_a 101 tone=440,2,44100,1\nend\n", 0, 20), true, true);
    ASSERT_EQ(r.exitCode, 0) << r.err << r.log;
    EXPECT_EQ(r.out, "400001\n");
    ASSERT_TRUE(r.wave.ok) << r.log;
    // The device mixes from its opening on: the sound starts once the game has started.
    const double start = FirstSound(r.wave.Mono(), r.wave.rate);
    ASSERT_GE(start, 0.0) << "silent output\n" << r.log;
    const std::vector<double> x = r.wave.Mono(start + 0.05, 0.4);
    const double at440 = ToneAmplitude(x, r.wave.rate, 440);
    EXPECT_GT(at440, 0.2);
    EXPECT_LT(ToneAmplitude(x, r.wave.rate, 600), at440 / 20);
    EXPECT_LT(ToneAmplitude(x, r.wave.rate, 330), at440 / 20);
}

// Every kind of sound plays its own tone: WAV (101 and the older 0), Ogg in memory (102),
// Ogg decoded at load (103), and Ogg streamed from its file (100 and the older 1 to 99).
TEST(AudioPlayback, EveryKindPlays) {
    const std::string ogg = OggOf(Wav_Tone(523.25, 1.0, 44100, 2));
    ASSERT_FALSE(ogg.empty()) << "oggenc";
    HostFile oggFile(ogg);
    struct Case {
        int kind;
        std::string sound;
        double hz;
    } cases[] = {
        {101, "sound s 101 tone=440,1,44100,2", 440},
        {0, "sound s 0 tone=660,1,22050,1", 660},
        {102, "sound s 102 data=" + oggFile.Path(), 523.25},
        {103, "sound s 103 data=" + oggFile.Path(), 523.25},
        {100, "sound s 100 file=music.ogg data=" + oggFile.Path(), 523.25},
        {7, "sound s 7 file=old.ogg data=" + oggFile.Path(), 523.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind));
        AudioRun r = RunAudio(PlayGame("sounds\n" + c.sound + "\nend\n", 0, 15), true, true);
        ASSERT_EQ(r.exitCode, 0) << r.err << r.log;
        EXPECT_EQ(r.out, "400001\n");
        ASSERT_TRUE(r.wave.ok) << r.log;
        const double start = FirstSound(r.wave.Mono(), r.wave.rate);
        ASSERT_GE(start, 0.0) << "silent output\n" << r.log;
        const std::vector<double> x = r.wave.Mono(start + 0.05, 0.3);
        const double tone = ToneAmplitude(x, r.wave.rate, c.hz);
        EXPECT_GT(tone, 0.15) << r.log;
        EXPECT_LT(ToneAmplitude(x, r.wave.rate, c.hz * 1.3), tone / 10);
    }
}

// A looping streamed sound plays its end and its start back to back: a second and a half of a tone
// looped from a quarter-second file has no silence inside.
TEST(AudioPlayback, StreamLoopsWithoutAGap) {
    const std::string ogg = OggOf(Wav_Tone(440, 0.25, 44100, 1, 0.6));
    ASSERT_FALSE(ogg.empty());
    HostFile oggFile(ogg);
    AudioRun r = RunAudio(PlayGame("sounds\nsound s 100 file=loop.ogg data=" + oggFile.Path() + "\nend\n", 1, 75),
                          true, true);
    ASSERT_EQ(r.exitCode, 0) << r.err << r.log;
    ASSERT_TRUE(r.wave.ok);
    const std::vector<double> x = r.wave.Mono();
    const double start = FirstSound(x, r.wave.rate);
    ASSERT_GE(start, 0.0) << r.log;
    const std::vector<double> looped = r.wave.Mono(start, 1.5);
    EXPECT_NEAR(looped.size() / double(r.wave.rate), 1.5, 0.01) << "the loop ended early";
    // A zero crossing of the sine lasts a sample or two; a gap would be hundreds.
    EXPECT_LT(LongestQuietRun(looped, 0.02), 8u);
    EXPECT_GT(ToneAmplitude(looped, r.wave.rate, 440), 0.3);
}

// Under -noaudio nothing reaches OpenAL (no device: the wave writer makes no file) and every
// built-in of the current system answers the real 0.
TEST(AudioPlayback, NoAudioMakesNoOpenALCall) {
    const std::string create = Show(Call("audio_play_sound", {Num(0), Num(1), Num(0)})) +
                               Show(Call("audio_emitter_create")) + Show(Call("audio_system")) +
                               Show(Call("audio_sound_length", {Num(0)})) + Show(Call("audio_get_type", {Num(0)})) +
                               Show(Call("audio_sound_get_pitch", {Num(0)})) + Show(Call("audio_get_name", {Num(0)}));
    AudioRun r = RunAudio(StepGame("sounds\nsound snd_a 101 tone=440,1,44100,1\nend\n", create, AtStep(3, Do("game_end"))),
                          true, true, {"-noaudio"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "0\n0\n0\n0\n0\n0\n0\n");
    EXPECT_FALSE(r.waveExists);
}

// Without an output device (OpenAL's driver list names none that opens) the game runs on in
// silence: sounds exist but get no voice, and no OpenAL call is made to fill the log with
// errors every frame, whatever the script asks of sounds, the listener or the falloff.
TEST(AudioPlayback, NoDeviceRunsTheGameSilentlyWithoutErrors) {
    const std::string ogg = OggOf(Wav_Tone(523.25, 0.5, 44100, 1));
    ASSERT_FALSE(ogg.empty()) << "oggenc";
    HostFile oggFile(ogg);
    const std::string sounds = "sounds\nsound snd_a 101 tone=440,1,44100,1\nsound snd_b 102 data=" + oggFile.Path() +
                               "\nsound snd_c 103 data=" + oggFile.Path() + "\nend\n";
    const std::string create =
        Show(Call("audio_play_sound", {Num(0), Num(1), Num(0)})) + Show(Call("audio_play_sound", {Num(1), Num(1), Num(1)})) +
        Do("audio_listener_position", {Num(10), Num(0), Num(0)}) + Do("audio_master_gain", {Real(0.5)}) +
        Do("audio_falloff_set_model", {Num(2)}) + Do("audio_sound_gain", {Num(0), Real(0.2), Num(500)}) +
        Show(Call("audio_exists", {Num(2)})) + Show(Call("audio_sound_length", {Num(1)}));
    const std::string step = AtStep(20, Show(Call("audio_is_playing", {Num(0)})) + Show(Call("audio_sound_get_gain", {Num(0)})) +
                                            Do("audio_channel_num", {Num(16)}) + Do("game_end"));
    AudioRun r = RunAudio(StepGame(sounds, create, step), false, false, {}, "nosuchdriver");
    ASSERT_EQ(r.exitCode, 0) << r.err << r.log;
    EXPECT_EQ(r.out, "-1\n-1\n1\n0.50\n0\n0.20\n") << r.log;
    EXPECT_EQ(r.log.find("OpenAL error"), std::string::npos) << r.log;
    EXPECT_EQ(r.log.find("AL Error"), std::string::npos) << r.log;
    EXPECT_EQ(r.log.find("Error setting listener"), std::string::npos) << r.log;
}
