// Audio groups: loading from "audiogroup%d.dat" on a worker thread, the asynchronous event,
// unloading under a playing sound, and files that are not group files.
#include "Audio_TestSupport.h"

#include <algorithm>

using namespace audio_test;

namespace {

std::string Groups(const std::string& oggPath) {
    return "sounds\naudiogroup audiogroup_default\naudiogroup grp_music\naudiogroup grp_empty\naudiogroup grp_bad\n"
           "audiogroup grp_short\n"
           "sound s_main 101 tone=440,1,22050,1\n"
           "sound s_loop 101 group=1 tone=330,3,22050,1\n"
           "sound s_ogg 102 group=1 data=" + oggPath + "\n"
           "sound s_bad 101 group=3 tone=330,1,22050,1\n"
           "sound s_short 101 group=4 tone=330,1,22050,1\n"
           "end\n"
           // Group 3's file is no group file; group 4's entry runs past its end.
           "file audiogroup3.dat \"FORMxxxxWAVExxxxxxxxxxxx\"\n"
           "file audiogroup4.dat hex \"464f524d000000004155444f0800000001000000180000002000000041424344\"\n";
}

}  // namespace

TEST(AudioGroups, LoadEventUnloadAndBadFiles) {
    const std::string ogg = OggOf(Wav_Tone(500, 1, 22050, 1));
    ASSERT_FALSE(ogg.empty());
    HostFile oggFile(ogg);
    const std::string create =
        Show(Call("audio_group_load", {Num(0)})) + Show(Call("audio_group_is_loaded", {Num(0)})) +
        Show(Call("audio_group_load_progress", {Num(0)})) + Show(Call("audio_group_load", {Num(2)})) +
        Show(Call("audio_group_load", {Num(3)})) + Show(Call("audio_group_load", {Num(4)})) +
        Show(Call("audio_group_load", {Num(9)})) + Show(Call("audio_play_sound", {Num(1), Num(1), Num(0)})) +
        Show(Call("audio_group_load", {Num(1)})) + Show(Call("audio_group_load", {Num(1)})) +
        Show(Call("audio_group_is_loaded", {Num(1)})) + Show(Call("audio_group_name", {Num(1)})) +
        Show(Call("audio_group_name", {Num(9)})) + Say("--");
    // Event 72: the map's keys, then a looping sound of the group and the unload under it.
    const std::string onLoad =
        Show(Call("ds_map_find_value", {Var("self.$async_load"), Text("type")})) +
        Show(Call("ds_map_find_value", {Var("self.$async_load"), Text("group_id")})) +
        Show(Call("audio_group_is_loaded", {Num(1)})) + Show(Call("audio_group_load_progress", {Num(1)})) +
        Set("global.$v", Call("audio_play_sound", {Num(1), Num(1), Num(1)})) +
        Show(Call("audio_is_playing", {Var("global.$v")})) + Show(Call("audio_group_unload", {Num(1)})) +
        Show(Call("audio_group_is_loaded", {Num(1)})) + Show(Call("audio_group_unload", {Num(1)})) + Say("--");
    const std::string step = AtStep(40, Show(Call("audio_group_is_loaded", {Num(1)})) +
                                            Show(Call("audio_sound_length", {Num(2)})) +
                                            Show(Call("audio_play_sound", {Num(1), Num(1), Num(0)})) + Do("game_end"));
    AudioRun r = RunAudio(
        StepGame(Groups(oggFile.Path()), create, step, Entry("loaded", onLoad), "  event other 72 code=2\n"), false);
    ASSERT_EQ(r.exitCode, 0) << r.err << r.log;
    EXPECT_EQ(r.out,
              "0\n1\n100\n0\n0\n0\n0\n-1\n1\n0\n0\ngrp_music\n<undefined>\n--\n"
              "audiogroup_load\n1\n1\n100\n1\n1\n0\n0\n--\n"
              "0\n-1\n-1\n");
    EXPECT_NE(r.log.find("Format error loading audiogroup3.dat\n"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("Format error loading audiogroup4.dat\n"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("s_loop: Audio Group 1 is not loaded\n"), std::string::npos) << r.log;
    const size_t loading = r.log.find("Audio group 1 -> Loading...\n");
    const size_t done = r.log.find("Audio group 1 -> Loaded\n");
    const size_t unloading = r.log.find("Audio group 1 -> Unloading...\n");
    const size_t unloaded = r.log.find("Audio group 1 -> Unloaded\n");
    ASSERT_NE(unloaded, std::string::npos) << r.log;
    EXPECT_LT(loading, done);
    EXPECT_LT(done, unloading);
    EXPECT_LT(unloading, unloaded);
}

// A game that ends while a group is still loading waits for the loader before the group goes.
TEST(AudioGroups, EndingWhileAGroupLoads) {
    const std::string ogg = OggOf(Wav_Tone(500, 20, 44100, 2));
    ASSERT_FALSE(ogg.empty());
    HostFile oggFile(ogg);
    const std::string sounds = "sounds\naudiogroup audiogroup_default\naudiogroup grp_big\n"
                               "sound s1 103 group=1 data=" + oggFile.Path() + "\nsound s2 103 group=1 data=" +
                               oggFile.Path() + "\nend\n";
    AudioRun r = RunAudio(StepGame(sounds, Show(Call("audio_group_load", {Num(1)})) + Do("game_end"), ""), false);
    ASSERT_EQ(r.exitCode, 0) << r.err << r.log;
    EXPECT_EQ(r.out, "1\n");
}

namespace {

// The chunk tags of a built game file, in file order.
std::vector<std::string> ChunkOrder(const std::string& description) {
    CGameBuilder b;
    std::string error;
    runner_test::TempDir dir;
    if (!GameDesc_Parse(description, b, &error) || !b.WriteFile(dir / "data.win", &error)) {
        ADD_FAILURE() << error;
        return {};
    }
    const std::string s = runner_test::ReadText(dir / "data.win");
    std::vector<std::string> tags;
    for (size_t at = 8; at + 8 <= s.size(); at += 8 + Le32(s, at + 4)) tags.push_back(s.substr(at, 4));
    return tags;
}

size_t PlaceOf(const std::vector<std::string>& tags, const char* tag) {
    return static_cast<size_t>(std::find(tags.begin(), tags.end(), tag) - tags.begin());
}

}  // namespace

// Only the options must come before the sound chunks: a file whose data table comes before its
// sounds, or before its audio groups, binds every sound to its own data all the same.
TEST(AudioGroups, SoundChunksBindInEveryPermittedOrder) {
    const std::string sounds = "sounds\naudiogroup audiogroup_default\naudiogroup grp_one\n"
                               "sound s_main 101 tone=440,1,22050,1\n"
                               "sound s_one 101 group=1 tone=330,2,22050,1\nend\n";
    const std::string length = "    push.i 10\n    conv.i.v\n    mul.v.v\n";
    const std::string create = Show(Call("round", {Call("audio_sound_length", {Num(0)}) + length})) +
                               Show(Call("audio_group_load", {Num(1)}));
    const std::string onLoad = Show(Call("round", {Call("audio_sound_length", {Num(1)}) + length})) + Do("game_end");
    const std::string game =
        StepGame(sounds, create, AtStep(300, Do("game_end")), Entry("loaded", onLoad), "  event other 72 code=2\n");
    // Seeds whose orders put the data before the sounds, and before the groups.
    bool dataBeforeSounds = false, dataBeforeGroups = false;
    for (int seed = 1; seed <= 64 && !(dataBeforeSounds && dataBeforeGroups); ++seed) {
        const std::string shuffled = "chunk_order shuffle " + std::to_string(seed) + "\n" + game;
        const std::vector<std::string> tags = ChunkOrder(shuffled);
        const bool a = PlaceOf(tags, "AUDO") < PlaceOf(tags, "SOND"), g = PlaceOf(tags, "AUDO") < PlaceOf(tags, "AGRP");
        if ((!a || dataBeforeSounds) && (!g || dataBeforeGroups)) continue;
        dataBeforeSounds |= a;
        dataBeforeGroups |= g;
        SCOPED_TRACE("seed " + std::to_string(seed));
        AudioRun r = RunAudio(shuffled, false);
        ASSERT_EQ(r.exitCode, 0) << r.err << r.log;
        EXPECT_EQ(r.out, "10\n1\n20\n") << r.log;
    }
    EXPECT_TRUE(dataBeforeSounds && dataBeforeGroups) << "no seed gave those orders";
}
