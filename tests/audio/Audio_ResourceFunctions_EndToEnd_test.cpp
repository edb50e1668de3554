// The sound rows of the resource family: with the older system the game file's sounds answer
// their kind, preload flag and name, and run-time sounds are added, replaced and deleted; with
// the current system the older system's operations do nothing.
#include "Audio_TestSupport.h"

using namespace audio_test;

namespace {

// The answers of a run: its lines that are numbers or names, without the error reports.
std::string Answers(const std::string& out) {
    std::string answers;
    for (size_t at = 0, nl; (nl = out.find('\n', at)) != std::string::npos; at = nl + 1) {
        const std::string line = out.substr(at, nl - at);
        if (!line.empty() && (line.find_first_not_of("-0123456789") == std::string::npos || line.rfind("snd", 0) == 0 ||
                              line[0] == '<'))
            answers += line + "\n";
    }
    return answers;
}

}  // namespace

TEST(AudioResourceFunctions, OlderSystemSoundsAddedReplacedAndDeleted) {
    // snd_music's file goes beside the game, where sound_add finds it again.
    HostFile music("ID3 not really music", "tune.mp3");
    const std::string header = "sounds legacy\nsound snd_bell 0 tone=440,0.3,22050,1 preload\n"
                               "sound snd_music 3 ext=.mp3 file=tune.mp3 data=" + music.Path() + "\nend\n";
    const std::string create =
        Show(Call("sound_exists", {Num(0)})) + Show(Call("sound_get_name", {Num(0)})) +
        Show(Call("sound_get_kind", {Num(0)})) + Show(Call("sound_get_preload", {Num(0)})) +
        Show(Call("sound_exists", {Num(9)})) + Show(Call("sound_name", {Num(9)})) +
        Show(Call("sound_get_kind", {Num(9)})) + Show(Call("sound_get_preload", {Num(9)})) +
        Do("sound_discard", {Num(0)}) + Do("sound_restore", {Num(0)}) + Do("sound_discard", {Num(9)}) +
        Set("global.$v", Call("sound_add", {Text("tune.mp3"), Num(0), Num(1)})) + Show(Var("global.$v")) +
        Show(Call("sound_exists", {Var("global.$v")})) +
        Show(Call("sound_replace", {Var("global.$v"), Text("tune.mp3"), Num(0), Num(0)})) +
        Show(Call("sound_get_preload", {Var("global.$v")})) + Show(Call("sound_replace", {Num(9), Text("tune.mp3"), Num(0), Num(0)})) +
        Show(Call("sound_delete", {Var("global.$v")})) + Show(Call("sound_exists", {Var("global.$v")})) +
        Show(Call("sound_delete", {Var("global.$v")})) + Do("game_end");
    AudioRun r = RunAudio(StepGame(header, create, ""), false);
    EXPECT_EQ(Answers(r.out), "1\nsnd_bell\n0\n1\n0\n<undefined>\n-1\n0\n2\n1\n1\n0\n0\n1\n0\n0\n") << r.out << r.log;
    EXPECT_EQ(CountOf(r.out, "\nTrying to delete non-existing sound.\n"), 1) << r.out;
}

TEST(AudioResourceFunctions, CurrentSystemLeavesTheOlderSystemsOperationsAlone) {
    const std::string header = "option new_audio on\nsounds\nsound snd_bell 101 tone=440,0.3,22050,1\nend\n";
    const std::string create =
        Show(Call("sound_exists", {Num(0)})) + Show(Call("sound_get_name", {Num(0)})) +
        Show(Call("sound_exists", {Num(9)})) + Show(Call("sound_add", {Text("tune.mp3"), Num(0), Num(1)})) +
        Show(Call("sound_replace", {Num(0), Text("tune.mp3"), Num(0), Num(0)})) +
        Show(Call("sound_delete", {Num(9)})) + Show(Call("sound_exists", {Num(1)})) + Do("game_end");
    AudioRun r = RunAudio(StepGame(header, create, ""), false);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(Answers(r.out), "1\nsnd_bell\n0\n0\n0\n0\n0\n") << r.out << r.log;
}
