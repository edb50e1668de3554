// Buffer sounds made from script buffers: lengths by type, layout and rate, the byte range and
// its refusals, the buffer held while a sound uses it, and playback of the buffer's PCM.
#include "Audio_TestSupport.h"

#include <cmath>
#include <cstdio>

using namespace audio_test;

namespace {

// The current sound system is chosen by games that have sounds.
const char kSounds[] = "sounds\nsound snd_a 101 tone=440,0.1,22050,1\nend\n";

std::string Scaled(const std::string& value, int scale) {
    return Call("round", {value + "    push.i " + std::to_string(scale) + "\n    conv.i.v\n    mul.v.v\n"});
}

std::string Create(const std::string& buffer, int type, int rate, const std::string& offset, const std::string& length,
                   int channels) {
    return Call("audio_create_buffer_sound", {buffer, Num(type), Num(rate), offset, length, Num(channels)});
}

// A buffer of `size` bytes filled with a 16-bit value, kept in a global.
std::string Filled(const std::string& global, int size) {
    return Set(global, Call("buffer_create", {Num(size), Num(0), Num(1)})) +
           Do("buffer_fill", {Var(global), Num(0), Num(4), Num(1000), Num(size)});
}

}  // namespace

// One second of 16-bit stereo at 44.1 kHz lasts 1 s, the same bytes as mono 2 s; rates clamp
// to 1000 .. 48000; offset 100 with length 0 takes the 900 bytes after it; every refusal
// answers -1 (out-of-range offsets and lengths in 64 bits, a negative length); the buffer
// stays while a sound uses it; buffer sounds do not count for audio_exists.
TEST(AudioBufferSounds, LengthsRangesRefusalsAndTheHeldBuffer) {
    const std::string create =
        Filled("global.$v", 176400) + Filled("global.$w", 1000) +
        Set("global.$x", Create(Var("global.$v"), 4, 44100, Num(0), Num(0), 1)) + Show(Var("global.$x")) +
        Show(Scaled(Call("audio_sound_length", {Var("global.$x")}), 1000)) +
        Show(Scaled(Call("audio_sound_length", {Create(Var("global.$v"), 4, 44100, Num(0), Num(0), 0)}), 1000)) +
        Show(Scaled(Call("audio_sound_length", {Create(Var("global.$w"), 1, 500, Num(0), Num(0), 2)}), 1000)) +
        Show(Scaled(Call("audio_sound_length", {Create(Var("global.$w"), 1, 96000, Num(100), Num(0), 0)}), 100000)) +
        Say("--") + Show(Create(Var("global.$v"), 2, 44100, Num(0), Num(0), 0)) +
        Show(Create(Num(99), 4, 44100, Num(0), Num(0), 0)) +
        Show(Create(Call("buffer_create", {Num(0), Num(1), Num(1)}), 4, 44100, Num(0), Num(0), 0)) +
        Show(Create(Var("global.$w"), 4, 44100, Num(0), Num(0), 3)) +
        Show(Create(Var("global.$w"), 4, 44100, Num(2147483600), Num(100), 0)) +
        Show(Create(Var("global.$w"), 4, 44100, Num(0), Num(-5), 0)) +
        Show(Create(Var("global.$w"), 4, 44100, Num(900), Num(101), 0)) + Say("--") +
        Show(Call("audio_exists", {Var("global.$x")})) + Do("buffer_delete", {Var("global.$v")}) +
        Show(Call("buffer_get_size", {Var("global.$v")})) + Show(Call("audio_free_buffer_sound", {Var("global.$x")})) +
        Show(Call("audio_free_buffer_sound", {Var("global.$x")})) + Show(Call("audio_free_buffer_sound", {Num(5)})) +
        Do("game_end");
    AudioRun r = RunAudio(StepGame(kSounds, create, ""), false);
    // The run-time errors (not fatal) stand in the output between the answers.
    std::string answers;
    for (size_t at = 0, nl; (nl = r.out.find('\n', at)) != std::string::npos; at = nl + 1) {
        const std::string line = r.out.substr(at, nl - at);
        if (line == "--" || (!line.empty() && line.find_first_not_of("-0123456789") == std::string::npos))
            answers += line + "\n";
    }
    EXPECT_EQ(answers, "100000\n1000\n2000\n1000\n1875\n--\n-1\n-1\n-1\n-1\n-1\n-1\n-1\n--\n0\n176400\n1\n0\n0\n")
        << r.out << r.log;
    for (const char* error : {"audio_create_buffer_sound: unsupported format (use buffer_u8,buffer_s16)\n",
                              "audio_create_buffer_sound: channels should be audio_mono, audio_stereo, or audio_3d\n",
                              "Cannot delete buffer, it's in use\n"})
        EXPECT_NE(r.out.find(error), std::string::npos) << error;
    for (const char* line :
         {"audio_create_buffer_sound: Invalid buffer id: 99\n",
          "not enough data in buffer to create sound with offset 2147483600 length 100",
          "not enough data in buffer to create sound with offset 0 length -5",
          "not enough data in buffer to create sound with offset 900 length 101"})
        EXPECT_NE(r.log.find(line), std::string::npos) << line << "\n" << r.log;
}

// A buffer loaded from the game folder plays its PCM through audio_play_sound.
TEST(AudioBufferSounds, PlaysTheBuffersPcm) {
    const std::string header = std::string(kSounds) + "file pcm.raw hex \"" + SineHex(440, 0.5, 22050) + "\"\n";
    const std::string create =
        Set("global.$v", Call("buffer_load", {Text("pcm.raw")})) +
        Set("global.$x", Create(Var("global.$v"), 4, 22050, Num(0), Num(0), 0)) +
        Show(Call("audio_play_sound", {Var("global.$x"), Num(1), Num(0)}));
    AudioRun r = RunAudio(StepGame(header, create, AtStep(30, Do("game_end"))), true, true);
    ASSERT_EQ(r.exitCode, 0) << r.err << r.log;
    EXPECT_EQ(r.out, "400001\n");
    ASSERT_TRUE(r.wave.ok) << r.log;
    const double start = FirstSound(r.wave.Mono(), r.wave.rate);
    ASSERT_GE(start, 0.0) << r.log;
    EXPECT_GT(ToneAmplitude(r.wave.Mono(start + 0.05, 0.3), r.wave.rate, 440), 0.3);
}
