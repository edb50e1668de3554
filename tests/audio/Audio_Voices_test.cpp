// Voices through the whole runner: ids, stealing, soft stops, fades, pitch limits, pauses and
// the channel count, printed step by step by a game and read back from its output.
#include "Audio_TestSupport.h"

using namespace audio_test;

namespace {

std::string Round(const std::string& value, int scale) {
    return Call("round", {value + "    push.i " + std::to_string(scale) + "\n    conv.i.v\n    mul.v.v\n"});
}
std::string Play(int sound, int priority, int loop) { return Call("audio_play_sound", {Num(sound), Num(priority), Num(loop)}); }

const char kThreeTones[] =
    "sounds\nsound snd_a 101 tone=440,3,22050,1\nsound snd_b 101 tone=660,3,22050,1\n"
    "sound snd_c 101 tone=880,3,22050,1\nend\n";

}  // namespace

TEST(AudioVoices, StealingStoppingFadingAndLimitsStepByStep) {
    const std::string create =
        Show(Call("audio_channel_num", {Num(2)})) +
        // Two voices of priority 5 fill the two sources.
        Set("global.$v", Play(0, 5, 1)) + Show(Var("global.$v")) + Set("global.$w", Play(1, 5, 1)) +
        Show(Var("global.$w")) +
        // Equal or lower priority than every playing voice: not played.
        Show(Play(2, 5, 0)) + Show(Play(2, 3, 0)) +
        // Higher: the earliest of the lowest is stolen.
        Set("global.$x", Play(2, 10, 1)) + Show(Var("global.$x")) + Show(Call("audio_is_playing", {Var("global.$v")})) +
        Show(Call("audio_is_playing", {Var("global.$w")})) +
        // A soft-stopped voice is gone for lookups at once and is the first to be taken.
        Do("audio_stop_sound", {Var("global.$w")}) + Show(Call("audio_is_playing", {Var("global.$w")})) +
        Set("global.$w", Play(0, 1, 0)) + Show(Var("global.$w")) +
        // Asking for the current count again, or for less than two, changes nothing.
        Do("audio_channel_num", {Num(2)}) + Do("audio_channel_num", {Num(1)}) +
        Show(Call("audio_is_playing", {Var("global.$x")})) +
        // Buffer sounds, queues and streams are no assets.
        Show(Call("audio_exists", {Num(100000)})) + Show(Call("audio_exists", {Num(200000)})) +
        Show(Call("audio_exists", {Num(300000)})) + Show(Call("audio_exists", {Num(2)})) +
        Show(Call("audio_exists", {Num(3)})) +
        // Pitch limits.
        Do("audio_sound_pitch", {Num(1), Num(0)}) + Show(Round(Call("audio_sound_get_pitch", {Num(1)}), 10000)) +
        Do("audio_sound_pitch", {Num(1), Num(1000)}) + Show(Call("audio_sound_get_pitch", {Num(1)})) +
        // A fade of the stealing voice over one second at room speed 30.
        Do("audio_sound_gain", {Var("global.$x"), Num(0), Num(1000)}) + Say("--");
    const std::string step =
        AtStep(1, Do("audio_stop_sound", {Var("global.$w")}) + Show(Call("audio_is_playing", {Num(0)}))) +
        AtStep(2, Show(Call("audio_is_playing", {Num(0)}))) +
        AtStep(3, Do("audio_pause_sound", {Var("global.$x")}) + Show(Call("audio_is_paused", {Var("global.$x")})) +
                      Do("audio_resume_sound", {Var("global.$x")}) + Show(Call("audio_is_paused", {Var("global.$x")}))) +
        AtStep(15, Show(Round(Call("audio_sound_get_gain", {Var("global.$x")}), 100))) +
        AtStep(30, Show(Round(Call("audio_sound_get_gain", {Var("global.$x")}), 100)) + Do("game_end"));
    AudioRun r = RunAudio(StepGame(kThreeTones, create, step), false);
    ASSERT_EQ(r.exitCode, 0) << r.err << r.log;
    EXPECT_EQ(r.out,
              "0\n400001\n400002\n-1\n-1\n400003\n0\n1\n0\n400004\n1\n"  // stealing and stopping
              "0\n0\n0\n1\n0\n"                                           // audio_exists
              "39\n256\n--\n"                                             // pitch limits
              "1\n0\n"                                                    // soft stop, source stopped a frame later
              "1\n0\n"                                                    // pause, resume
              "50\n0\n");                                                 // the fade: half way, then done
    // The count changed once.
    size_t n = 0;
    for (size_t at = 0; (at = r.log.find("Audio setting channel count to", at)) != std::string::npos; ++at) ++n;
    EXPECT_EQ(n, 1u) << r.log;
}

// A stealing sound that does not stream never takes a streaming voice, however low its
// priority; a streaming sound takes whichever is lowest.
TEST(AudioVoices, OnlyAStreamingSoundStealsAStreamingVoice) {
    const std::string ogg = OggOf(Wav_Tone(300, 2, 22050, 1));
    ASSERT_FALSE(ogg.empty());
    HostFile oggFile(ogg);
    const std::string sounds = "sounds\nsound snd_wav 101 tone=440,3,22050,1\nsound snd_mem 102 data=" + oggFile.Path() +
                               "\nsound snd_file 100 file=music.ogg data=" + oggFile.Path() + "\nend\n";
    const std::string create =
        Do("audio_channel_num", {Num(2)}) + Set("global.$v", Play(2, 1, 1)) + Set("global.$w", Play(0, 5, 1)) +
        Set("global.$x", Play(0, 10, 1)) +
        Show(Call("audio_is_playing", {Var("global.$v")})) + Show(Call("audio_is_playing", {Var("global.$w")})) +
        Set("global.$e", Play(1, 20, 1)) + Show(Call("audio_is_playing", {Var("global.$v")})) +
        Show(Call("audio_is_playing", {Var("global.$x")})) + Show(Call("audio_is_playing", {Var("global.$e")}));
    AudioRun r = RunAudio(StepGame(sounds, create, AtStep(5, Do("game_end"))), false);
    ASSERT_EQ(r.exitCode, 0) << r.err << r.log;
    EXPECT_EQ(r.out, "1\n0\n0\n1\n1\n") << r.log;
}

// Changing the channel count while an emitter holds a voice leaves no voice behind in the
// emitter (the emitter is used afterwards), and a count the context cannot hold is refused
// before the pool is torn down: the playing voice plays on.
TEST(AudioVoices, ChannelCountChangesKeepEmittersSoundAndRefuseWhatCannotBe) {
    const std::string create =
        Set("global.$e", Call("audio_emitter_create")) +
        Set("global.$v", Call("audio_play_sound_on", {Var("global.$e"), Num(0), Num(1), Num(1)})) +
        Do("audio_channel_num", {Num(4)}) + Show(Call("audio_is_playing", {Var("global.$v")})) +
        Set("global.$v", Call("audio_play_sound_on", {Var("global.$e"), Num(0), Num(1), Num(1)})) +
        Show(Var("global.$v")) + Do("audio_channel_num", {Num(1000000)}) +
        Show(Call("audio_is_playing", {Var("global.$v")}));
    const std::string step = AtStep(2, Do("audio_emitter_position", {Var("global.$e"), Num(5), Num(0), Num(0)}) +
                                           Do("audio_emitter_free", {Var("global.$e")})) +
                             AtStep(5, Do("game_end"));
    AudioRun r = RunAudio(StepGame("sounds\nsound s 101 tone=440,2,22050,1\nend\n", create, step), false);
    ASSERT_EQ(r.exitCode, 0) << r.err << r.log;
    EXPECT_EQ(r.out, "0\n400002\n1\n");
    EXPECT_NE(r.log.find("Error creating audio sources 1000000\n"), std::string::npos) << r.log;
}

// A looping stream without samples ends instead of rewinding for ever (the game still ends),
// its track position is 0 rather than NaN even after a seek, and a stream paused before its
// source has started stays paused until it is resumed.
TEST(AudioVoices, EmptyLoopingStreamEndsAndEarlyPauseHolds) {
    const std::string empty = OggOf(Wav_Tone(440, 0, 22050, 1));
    const std::string tone = OggOf(Wav_Tone(440, 2, 44100, 1, 0.5));
    ASSERT_FALSE(empty.empty());
    ASSERT_FALSE(tone.empty());
    HostFile emptyFile(empty, "empty.ogg"), toneFile(tone, "tone.ogg");
    const std::string sounds = "sounds\nsound s_empty 100 file=empty.ogg data=" + emptyFile.Path() +
                               "\nsound s_tone 100 file=tone.ogg data=" + toneFile.Path() + "\nend\n";
    const std::string create =
        Set("global.$v", Play(0, 1, 1)) + Do("audio_sound_set_track_position", {Var("global.$v"), Num(2)}) +
        Show(Call("audio_sound_get_track_position", {Var("global.$v")})) + Set("global.$w", Play(1, 1, 0)) +
        Do("audio_pause_sound", {Var("global.$w")}) + Show(Call("audio_is_paused", {Var("global.$w")}));
    const std::string step = AtStep(10, Show(Call("audio_is_paused", {Var("global.$w")})) +
                                            Show(Call("audio_is_playing", {Var("global.$v")})) +
                                            Do("audio_resume_sound", {Var("global.$w")})) +
                             AtStep(30, Do("game_end"));
    AudioRun r = RunAudio(StepGame(sounds, create, step), true, true);
    ASSERT_EQ(r.exitCode, 0) << r.err << r.log;
    EXPECT_EQ(r.out, "0\n1\n1\n0\n");
    ASSERT_TRUE(r.wave.ok);
    // Silent while paused (ten frames at 30 per second), then the tone.
    const double start = FirstSound(r.wave.Mono(), r.wave.rate);
    EXPECT_GT(start, 0.25) << r.log;
    EXPECT_GT(ToneAmplitude(r.wave.Mono(start + 0.05, 0.2), r.wave.rate, 440), 0.3);
}
