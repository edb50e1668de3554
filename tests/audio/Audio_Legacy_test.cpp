// The older sound system: a game whose options leave the current system off plays its WAV
// sounds through the device object and its MP3 (and MIDI, through the MP3 of the same name)
// music through the host's player; the sound_* built-ins' refusals; the CD built-ins without a
// drive; the family's answers with the current system on and with -noaudio.
#include "Audio_TestSupport.h"
#include "audio/Sound_Hardware.h"
#include "audio/Sound_Legacy.h"
#include "host/Host_Mp3.h"
#include "support/BuiltinCall.h"
#include "support/InProcessGame.h"

#include <AL/al.h>

#include <chrono>
#include <cstdlib>
#include <thread>

using namespace audio_test;

namespace {

// An MP3 image of a WAV image, made with lame; empty when it fails.
std::string Mp3Of(const std::string& wav) {
    runner_test::TempDir dir;
    runner_test::WriteText(dir / "in.wav", wav);
    const std::string cmd = "lame --quiet -b 128 '" + (dir / "in.wav") + "' '" + (dir / "out.mp3") + "' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) return std::string();
    return runner_test::ReadText(dir / "out.mp3");
}

}  // namespace

// A WAV sound plays its tone; MP3 music plays through the player and stops by its sound; a MIDI
// sound plays the MP3 of the same name beside the game; an unknown sound raises "Sound does not
// exist." except in sound_isplaying.
TEST(AudioLegacy, SoundsAndMusicPlay) {
    const std::string music = Mp3Of(Wav_Tone(660, 2.0, 44100, 2));
    const std::string midiTwin = Mp3Of(Wav_Tone(880, 2.0, 44100, 2));
    ASSERT_FALSE(music.empty() || midiTwin.empty()) << "lame";
    HostFile musicFile(music, "music.mp3"), twinFile(midiTwin, "tune.mp3"), midiFile("MThd", "tune.mid");
    const std::string header = "sounds legacy\nsound snd_bell 0 tone=440,0.6,22050,1\n"
                               "sound snd_music 3 ext=.mp3 file=music.mp3 data=" + musicFile.Path() +
                               "\nsound snd_twin 3 ext=.mp3 file=tune.mp3 data=" + twinFile.Path() +
                               "\nsound snd_midi 3 ext=.mid file=tune.mid data=" + midiFile.Path() + "\nend\n";
    const std::string create = Show(Call("audio_system", {})) + Do("sound_play", {Num(0)}) +
                               Show(Call("sound_isplaying", {Num(0)})) + Show(Call("sound_isplaying", {Num(99)})) +
                               Do("sound_volume", {Num(99), Num(1)});
    const std::string step =
        AtStep(30, Do("sound_play", {Num(1)}) + Show(Call("sound_isplaying", {Num(1)}))) +
        AtStep(60, Do("sound_stop", {Num(1)}) + Show(Call("sound_isplaying", {Num(1)})) + Do("sound_loop", {Num(3)})) +
        AtStep(90, Show(Call("sound_isplaying", {Num(3)})) + Do("sound_stop_all", {}) + Do("game_end"));
    AudioRun r = RunAudio(StepGame(header, create, step), true, true);
    // The run-time error makes the run's exit code 1.
    EXPECT_NE(r.out.find("Sound does not exist."), std::string::npos) << r.out << r.err << r.log;
    std::string answers;
    for (size_t at = 0, nl; (nl = r.out.find('\n', at)) != std::string::npos; at = nl + 1) {
        const std::string line = r.out.substr(at, nl - at);
        if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) answers += line + "\n";
    }
    EXPECT_EQ(answers, "0\n1\n0\n1\n0\n1\n") << r.out << r.log;
    EXPECT_NE(r.log.find("Sound_Init()\n"), std::string::npos);
    EXPECT_NE(r.log.find("Wave_Init()\n"), std::string::npos);
    ASSERT_TRUE(r.wave.ok) << r.log;
    const std::vector<double> x = r.wave.Mono();
    const double start = FirstSound(x, r.wave.rate);
    ASSERT_GE(start, 0.0) << r.log;
    // The bell, then the music, then (after the music stopped) the MIDI sound's MP3. Frames may
    // run late on a busy machine: the tones are found where they start.
    EXPECT_GT(ToneAmplitude(r.wave.Mono(start + 0.1, 0.3), r.wave.rate, 440), 0.2);
    auto firstWith = [&](double hz) {
        for (double t = start; t + 0.1 < r.wave.Seconds(); t += 0.05)
            if (ToneAmplitude(r.wave.Mono(t, 0.1), r.wave.rate, hz) > 0.2) return t;
        return -1.0;
    };
    const double musicAt = firstWith(660), twin = firstWith(880);
    ASSERT_GT(musicAt, start) << r.log;
    ASSERT_GT(twin, musicAt) << r.log;
    EXPECT_GT(ToneAmplitude(r.wave.Mono(musicAt + 0.15, 0.3), r.wave.rate, 660), 0.3);
    EXPECT_LT(ToneAmplitude(r.wave.Mono(twin + 0.15, 0.3), r.wave.rate, 660), 0.05);
    EXPECT_GT(ToneAmplitude(r.wave.Mono(twin + 0.15, 0.3), r.wave.rate, 880), 0.3);
}

// With the current system the sound_* built-ins do nothing and raise nothing; the deprecated
// music built-ins print their line; masks read back unsigned; CD built-ins answer 0 and
// MCI_command the empty text, with -noaudio as well, where the current system's built-ins
// return before acting.
TEST(AudioLegacy, FamilyAnswersWithTheCurrentSystemAndWithoutAudio) {
    const std::string create =
        Do("sound_play", {Num(5)}) + Show(Call("sound_isplaying", {Num(5)})) +
        Show(Call("audio_music_gain", {Num(1), Num(0)})) + Do("audio_set_listener_mask", {Num(-1)}) +
        Show(Call("audio_get_listener_mask", {})) + Show(Call("audio_emitter_create", {})) +
        Show(Call("cd_present", {})) + Show(Call("cd_number", {})) + Show(Call("cd_track_length", {Num(0)})) +
        Show(Call("cd_paused", {})) + Show(Call("MCI_command", {Text("open cdaudio")})) + Say("|") +
        Show(Call("audio_stop_recording", {Num(0)})) + Do("game_end");
    const std::string sounds = "sounds\nsound snd_a 101 tone=440,0.1,22050,1\nend\n";
    AudioRun on = RunAudio(StepGame(sounds, create, ""), false);
    ASSERT_EQ(on.exitCode, 0) << on.err << on.log;
    EXPECT_EQ(on.out, "0\n0\n4294967295\n0\n0\n0\n0\n0\n\n|\n-1\n") << on.log;
    EXPECT_NE(on.log.find("audio_music_gain :: deprecated function\n"), std::string::npos);
    AudioRun off = RunAudio(StepGame(sounds, create, ""), false, false, {"-noaudio"});
    ASSERT_EQ(off.exitCode, 0) << off.err << off.log;
    EXPECT_EQ(off.out, "0\n0\n0\n0\n0\n0\n0\n0\n\n|\n-1\n") << off.log;
    EXPECT_NE(off.log.find("audio_stop_recording : recorder 0 is not currently recording\n"), std::string::npos);
}

// The music decoder on images in memory: an MP3 gives 44.1 kHz stereo samples of its tone, and
// no more than it is allowed to keep; bytes that are no MP3 give nothing.
TEST(AudioLegacy, Mp3DecoderReadsImagesAndRefusesNoise) {
    const std::string mp3 = Mp3Of(Wav_Tone(660, 1.0, 22050, 1));
    ASSERT_FALSE(mp3.empty()) << "lame";
    std::vector<int16_t> pcm;
    int32_t rate = 0, channels = 0;
    ASSERT_TRUE(HostMp3_DecodeMemory(reinterpret_cast<const uint8_t*>(mp3.data()), mp3.size(), 1u << 24, pcm, &rate,
                                     &channels));
    EXPECT_EQ(rate, 44100);
    EXPECT_EQ(channels, 2);
    std::vector<double> left;
    for (size_t i = 0; i + 1 < pcm.size(); i += 2) left.push_back(pcm[i] / 32768.0);
    EXPECT_NEAR(static_cast<double>(left.size()) / 44100, 1.0, 0.1);
    EXPECT_GT(ToneAmplitude(std::vector<double>(left.begin() + 4410, left.begin() + 30870), 44100, 660), 0.3);
    ASSERT_TRUE(HostMp3_DecodeMemory(reinterpret_cast<const uint8_t*>(mp3.data()), mp3.size(), 4000, pcm, &rate,
                                     &channels));
    EXPECT_LE(pcm.size() * 2, 4000u);
    const std::string noise(4096, '\x5a');
    EXPECT_FALSE(HostMp3_DecodeMemory(reinterpret_cast<const uint8_t*>(noise.data()), noise.size(), 1u << 20, pcm,
                                      &rate, &channels));
}

// A sound of the older system has four sources played in turn: five quick plays leave the second
// to fourth playing on and restart the first from its start. Volume changes are fades counted in
// frames: sound_volume takes one, sound_fade over 1000 ms at room speed 30 takes 30, with every
// playing source following the sound's gain.
TEST(AudioLegacy, FifthPlayRestartsTheFirstSourceAndFadesCountFrames) {
    runner_test::GameFolder folder(
        "format 16\nname \"LegacyPlays\"\nsounds legacy\nsound snd_long 0 tone=440,4,22050,1\nend\n"
        "code\n.code idle\n    exit.i\nend\nobjects\nobject obj_idle\n  event step code=idle\nend\n"
        "rooms\nroom first speed=30\n  instance obj_idle 0 0\nend\nroom_order first\n");
    runner_test::InProcessGame game(folder);
    ASSERT_TRUE(game.Start());
    game.Tick();
    auto call = [](const char* name, std::initializer_list<builtin_test::Arg> args) {
        builtin_test::ArgValues values(args);
        builtin_test::CallBuiltin(name, values.values);
    };
    call("sound_play", {0.0});
    HardwareSound* h = nullptr;
    Sound_ForEachHardwareSound([&](HardwareSound* s) {
        if (s != nullptr) h = s;
    });
    ASSERT_NE(h, nullptr);
    auto offset = [&](int i) {
        ALint o = 0;
        alGetSourcei(h->sources[i], AL_SAMPLE_OFFSET, &o);
        return o;
    };
    auto playing = [&](int i) {
        ALint state = 0;
        alGetSourcei(h->sources[i], AL_SOURCE_STATE, &state);
        return state == AL_PLAYING;
    };
    for (int k = 1; k < 4; ++k) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        call("sound_play", {0.0});
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(playing(i)) << i;
    const ALint first = offset(0), fourth = offset(3);
    EXPECT_GT(first, fourth);
    EXPECT_GT(fourth, 0);
    call("sound_play", {0.0});
    EXPECT_EQ(h->nextSource, 1);
    EXPECT_LT(offset(0), fourth);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(playing(i)) << i;
    EXPECT_GE(offset(3), fourth);

    auto gainAfter = [&](int frames) {
        for (int i = 0; i < frames; ++i) game.Tick();
        ALfloat source = -1.0f;
        alGetSourcef(h->sources[0], AL_GAIN, &source);
        EXPECT_FLOAT_EQ(source, h->gain);
        return std::lround(h->gain * 1000);
    };
    EXPECT_EQ(gainAfter(1), 1000);
    call("sound_volume", {0.0, 0.5});
    EXPECT_EQ(gainAfter(1), 500);
    EXPECT_EQ(h->fadeFrames, 0);
    call("sound_fade", {0.0, 0.0, 1000.0});
    EXPECT_EQ(h->fadeFrames, 30);
    EXPECT_EQ(gainAfter(15), 250);
    EXPECT_EQ(gainAfter(14), 17);
    EXPECT_EQ(gainAfter(1), 0);
    EXPECT_EQ(h->fadeFrames, 0);
}
