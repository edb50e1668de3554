// Play queues and streams: a queue plays the game's PCM slices back to back and reports each
// finished buffer with event 74; freeing a queue releases what is still queued; a queue that
// finds no voice lets go of its buffer; streams of files named at run time play and go.
#include "Audio_TestSupport.h"

#include <cmath>
#include <cstdio>

using namespace audio_test;

namespace {

const char kSounds[] = "sounds\nsound snd_a 101 tone=440,0.1,22050,1\nend\n";

std::string MapValue(const char* key) { return Call("ds_map_find_value", {Var("self.$async_load"), Text(key)}); }

// The playback event prints "queue buffer shutdown".
std::string OnPlayback() {
    return Show(Call("string", {MapValue("queue_id")}) + Text(" ") + "    add.v.v\n" + Call("string", {MapValue("buffer_id")}) +
                "    add.v.v\n" + Text(" ") + "    add.v.v\n" + Call("string", {MapValue("queue_shutdown")}) +
                "    add.v.v\n");
}

std::string LoadPcm(const std::string& global) { return Set(global, Call("buffer_load", {Text("pcm.raw")})); }

}  // namespace

// Three slices queued on one queue play one after the other (1.2 s of tone), each reported with
// "queue_shutdown" 0 as it finishes; a second play while the queue plays is refused; then the
// buffers are free again (their sounds were freed with them).
TEST(AudioPlayQueues, ThreeBuffersPlayInTurnAndEachIsReported) {
    const std::string header = std::string(kSounds) + "file pcm.raw hex \"" + SineHex(440, 0.4, 22050) + "\"\n";
    const std::string create =
        LoadPcm("global.$v") + LoadPcm("global.$w") + LoadPcm("global.$e") +
        Set("global.$x", Call("audio_create_play_queue", {Num(4), Num(22050), Num(0)})) + Show(Var("global.$x")) +
        Show(Call("audio_queue_sound", {Var("global.$x"), Var("global.$v"), Num(0), Num(0)})) +
        Show(Call("audio_queue_sound", {Var("global.$x"), Var("global.$w"), Num(0), Num(0)})) +
        Show(Call("audio_queue_sound", {Var("global.$x"), Var("global.$e"), Num(0), Num(0)})) +
        Show(Call("audio_play_sound", {Var("global.$x"), Num(1), Num(0)})) +
        Show(Call("audio_play_sound", {Var("global.$x"), Num(1), Num(0)}));
    const std::string step = AtStep(75, Say("end") + Do("buffer_delete", {Var("global.$v")}) +
                                            Do("buffer_delete", {Var("global.$w")}) + Do("game_end"));
    AudioRun r = RunAudio(StepGame(header, create, step, Entry("playback", OnPlayback()), "  event other 74 code=2\n"),
                          true, true);
    ASSERT_EQ(r.exitCode, 0) << r.err << r.log;
    EXPECT_EQ(r.out, "200000\n400001\n400001\n400001\n400002\n-1\n200000 0 0\n200000 1 0\n200000 2 0\nend\n") << r.log;
    EXPECT_NE(r.log.find("create queue 200000\n"), std::string::npos);
    // The finished buffers' sounds were freed with them: the buffers delete.
    EXPECT_EQ(r.out.find("Cannot delete buffer, it's in use"), std::string::npos) << r.out;
    ASSERT_TRUE(r.wave.ok) << r.log;
    const std::vector<double> x = r.wave.Mono();
    const double start = FirstSound(x, r.wave.rate);
    ASSERT_GE(start, 0.0);
    // The three slices join without a gap into 1.2 s of the tone.
    EXPECT_GT(ToneAmplitude(r.wave.Mono(start + 0.05, 1.1), r.wave.rate, 440), 0.3);
    EXPECT_LT(LongestQuietRun(r.wave.Mono(start, 1.2)), static_cast<size_t>(r.wave.rate / 100));
}

// Freeing a queue that still holds buffers reports each with "queue_shutdown" 1 and the queue's
// id; freeing it again, or freeing with no argument, answers 0. Refusals: a bad layout or type
// (run-time errors), a queue id that names no queue (log line). A queue whose sound finds no
// voice (every source busy with louder sounds) lets go of the buffer it was given.
TEST(AudioPlayQueues, FreeingReleasesQueuedBuffersAndRefusalsHoldNothing) {
    const std::string header = std::string(kSounds) + "file pcm.raw hex \"" + SineHex(440, 0.4, 22050) + "\"\n";
    const std::string create =
        LoadPcm("global.$v") + LoadPcm("global.$w") +
        Set("global.$x", Call("audio_create_play_queue", {Num(1), Num(8000), Num(1)})) +
        Show(Call("audio_queue_sound", {Var("global.$x"), Var("global.$v"), Num(0), Num(4000)})) +
        Show(Call("audio_queue_sound", {Var("global.$x"), Var("global.$v"), Num(4000), Num(4000)})) +
        Show(Call("audio_free_play_queue", {Var("global.$x")})) + Show(Call("audio_free_play_queue", {Var("global.$x")})) +
        Show(Call("audio_free_play_queue", {})) + Say("--") +
        Show(Call("audio_create_play_queue", {Num(4), Num(22050), Num(3)})) +
        Show(Call("audio_create_play_queue", {Num(2), Num(22050), Num(0)})) +
        Show(Call("audio_queue_sound", {Num(200005), Var("global.$v"), Num(0), Num(0)})) + Say("--") +
        // Two sources, both taken by looping sounds of a priority above the queue's 10.
        Do("audio_channel_num", {Num(2)}) + Do("audio_play_sound", {Num(0), Num(100), Num(1)}) +
        Do("audio_play_sound", {Num(0), Num(100), Num(1)}) +
        Set("global.$e", Call("audio_create_play_queue", {Num(4), Num(22050), Num(0)})) +
        Show(Call("audio_queue_sound", {Var("global.$e"), Var("global.$w"), Num(0), Num(0)})) +
        Do("buffer_delete", {Var("global.$w")}) + Say("deleted");
    const std::string step = AtStep(5, Say("end") + Do("game_end"));
    AudioRun r = RunAudio(StepGame(header, create, step, Entry("playback", OnPlayback()), "  event other 74 code=2\n"),
                          false);
    std::string answers;
    for (size_t at = 0, nl; (nl = r.out.find('\n', at)) != std::string::npos; at = nl + 1) {
        const std::string line = r.out.substr(at, nl - at);
        // The run-time errors (not fatal) stand in the output between the answers.
        if (line == "end" || (!line.empty() && line.find_first_not_of("-0123456789 ") == std::string::npos))
            answers += line + "\n";
    }
    EXPECT_EQ(answers, "400001\n400001\n1\n0\n0\n--\n-1\n-1\n-1\n--\n-1\n200000 0 1\n200000 0 1\nend\n") << r.out << r.log;
    // Every buffer could be deleted: no sound holds one.
    EXPECT_NE(r.out.find("deleted\n"), std::string::npos);
    EXPECT_EQ(r.out.find("Cannot delete buffer, it's in use"), std::string::npos) << r.out;
    for (const char* error : {"audio_create_play_queue: channels should be audio_mono, audio_stereo, or audio_3d",
                              "audio_create_play_queue: unsupported format (use buffer_u8,buffer_s16)"})
        EXPECT_NE(r.out.find(error), std::string::npos) << error;
    EXPECT_NE(r.log.find("audio_queue_buffer_sound : Invalid queue id: 200005\n"), std::string::npos) << r.log;
}

// A stream of an Ogg file beside the game plays as a streamed sound and goes again; a missing
// file, a destroyed stream and ids outside the stream range are refused with their lines.
TEST(AudioStreams, CreatePlayAndDestroy) {
    const std::string ogg = OggOf(Wav_Tone(440, 4.0, 22050, 1));
    ASSERT_FALSE(ogg.empty()) << "oggenc";
    HostFile song(ogg, "song.ogg");
    const std::string header = "sounds\nsound snd_song 100 file=beside.ogg data=" + song.Path() + "\nend\n";
    const std::string create = Set("global.$x", Call("audio_create_stream", {Text("beside.ogg")})) +
                               Show(Var("global.$x")) + Show(Call("audio_create_stream", {Text("missing.ogg")})) +
                               Set("global.$v", Call("audio_play_sound", {Var("global.$x"), Num(1), Num(0)})) +
                               Show(Var("global.$v"));
    const std::string step =
        AtStep(10, Show(Call("audio_is_playing", {Var("global.$v")})) +
                       Show(Call("audio_destroy_stream", {Var("global.$x")})) +
                       Show(Call("audio_destroy_stream", {Var("global.$x")})) +
                       Show(Call("audio_destroy_stream", {Num(299999)})) +
                       Show(Call("audio_destroy_stream", {Var("global.$v")}))) +
        AtStep(40, Show(Call("audio_is_playing", {Var("global.$v")})) +
                       Show(Call("audio_create_stream", {Text("beside.ogg")})) + Do("game_end"));
    AudioRun r = RunAudio(StepGame(header, create, step), true, true);
    ASSERT_EQ(r.exitCode, 0) << r.err << r.log;
    EXPECT_EQ(r.out, "300000\n-1\n400001\n1\n1\n-1\n-1\n-1\n0\n300000\n") << r.log;
    for (const char* line : {"create stream 300000\n", "audio_create_stream : could not file file 'missing.ogg'\n",
                             "audio_destroy_stream : Invalid stream id: 299999\n",
                             "audio_destroy_stream : Invalid stream id: 400001\n"})
        EXPECT_NE(r.log.find(line), std::string::npos) << line << r.log;
    ASSERT_TRUE(r.wave.ok) << r.log;
    const double start = FirstSound(r.wave.Mono(), r.wave.rate);
    ASSERT_GE(start, 0.0) << r.log;
    EXPECT_GT(ToneAmplitude(r.wave.Mono(start + 0.05, 0.4), r.wave.rate, 440), 0.3);
}
