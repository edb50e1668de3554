// Two games in one process: a game started with -exit runs the named game when it ends, and that
// game animates over its own sprites; a game switch gives the next game the save folder it was
// asked with, and the game it returns to gets its own save area back.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

#include "support/GameCode.h"
#include "support/RunnerLaunch.h"
#include "runner/Runner_Globals.h"
#include "runner/Runner_Main.h"

using namespace e2e;
using runner_test::GameFolder;

namespace {

// A game named `name` whose one instance shows sprite 0 (`frames` frames) at image_speed 1 and
// prints "<name> <image_index>" in each of its first `steps` steps, then ends.
std::string AnimatedGame(const std::string& name, int frames, int steps) {
    std::string entries, sprite = "frames=";
    const std::string create = Entry("anim_create", Set("global.$steps", Num(0)) + Set("self.$image_speed", Num(1)));
    const std::string step =
        Entry("anim_step", Increment("steps") +
                               Show(Sum(Text(name + " "), Call("string", {Var("self.$image_index")}))) +
                               IfGlobal("steps", steps, Do("game_end"), "done"));
    std::string graphics = "graphics\npage sheet 64 16\nrect sheet 0 0 64 16 0xFFFF0000\n";
    for (int f = 0; f < frames; ++f) {
        graphics += "entry f" + std::to_string(f) + " sheet " + std::to_string(16 * f) + " 0 16 16\n";
        sprite += (f > 0 ? "," : "") + std::string("f") + std::to_string(f);
    }
    graphics += "sprite spr_anim 16 16 " + sprite + "\nend\n";
    return "format 16\nname \"" + name + "\"\nvariable global steps slot=0\ncode\n" + create + step +
           "end\nobjects\nobject obj_anim sprite=0\n  event create 0 code=0\n  event step normal code=1\nend\n"
           "rooms\nroom first width=64 height=64\n  instance obj_anim 0 0\nend\nroom_order 0\n" +
           graphics;
}

}  // namespace

// The first game's sprite 0 has four frames, the second's two: the second game's index wraps
// at 2, not at the first game's 4.
TEST(Runner_GameSwitch, TheGameRunAfterExitAnimatesOverItsOwnSprites) {
    GameFolder first(AnimatedGame("First", 4, 3));
    GameFolder second(AnimatedGame("Second", 2, 4));
    const runner_test::RunResult r =
        runner_test::RunRunner(first.GameDir(), {"-game", first.Game(), "-exit", second.Game(), "-headless",
                                                 "-output", first.OutputLog()},
                               first.Environment());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(first.Output(), "First 1\nFirst 2\nFirst 3\nSecond 1\nSecond 0\nSecond 1\nSecond 0\n") << r.err;
}

namespace {

// A game that writes "note.txt" into its save area as its instance is created, then ends: its
// name, followed by " again" when the save area held a note already.
std::string NoteWritingGame(const std::string& name) {
    const std::string create = Entry(
        "write", Call("file_exists", {Text("note.txt")}) + "    push.i 1\n    set.i.v eq\n    bf fresh\n" +
                     Set("global.$t", Text(name + " again")) + "    b chosen\nfresh:\n" + Set("global.$t", Text(name)) +
                     "chosen:\n" + Set("global.$f", Call("file_text_open_write", {Text("note.txt")})) +
                     Do("file_text_write_string", {Var("global.$f"), Var("global.$t")}) +
                     Do("file_text_close", {Var("global.$f")}) + Do("game_end"));
    return "format 16\nname \"" + name + "\"\nvariable global f slot=0\nvariable global t slot=1\ncode\n" + create +
           "end\nobjects\nobject obj_writer\n  event create 0 code=0\nend\n"
           "rooms\nroom first width=64 height=64\n  instance obj_writer 0 0\nend\nroom_order 0\n";
}

// Runs `caller` with a switch to `next` already asked for, with `saves` as the next game's save
// folder and `caller` to return to; ends with the entry's exit code.
[[noreturn]] void RunSwitch(const GameFolder& caller, const GameFolder& next, const std::string& saves) {
    setenv("XDG_DATA_HOME", caller.Data().c_str(), 1);
    setenv("TMPDIR", caller.Temp().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("ALSOFT_DRIVERS", "null", 1);
    if (::chdir(caller.GameDir().c_str()) != 0) std::_Exit(99);
    // As the switch built-in leaves it: the caller ends at its first tick and the next game runs.
    g_RunnerEntry.switchGamePath = next.Game();
    g_RunnerEntry.switchReturnPath = caller.Game();
    g_RunnerEntry.switchSaveFolder = saves;
    std::string a0 = "runner", a1 = "-game", a2 = caller.Game(), a3 = "-headless";
    char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), nullptr};
    const int code = Runner_Main(4, argv);
    std::fflush(nullptr);
    std::_Exit(code);
}

}  // namespace

TEST(Runner_GameSwitchDeathTest, TheSwitchedGameSavesIntoTheFolderItWasAskedWith) {
    GameFolder caller(NoteWritingGame("Caller"));
    GameFolder next(NoteWritingGame("Next"));
    const std::string saves = caller.Path("chosen saves");
    std::filesystem::create_directories(saves);
    EXPECT_EXIT(RunSwitch(caller, next, saves), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(runner_test::ReadText(saves + "/note.txt"), "Next");
    EXPECT_FALSE(std::filesystem::exists(caller.Data() + "/korvane/Next")) << "the next game's own save area";
    // Back in the caller, its saves go where its own name puts them again: it finds its note of
    // the first run there.
    EXPECT_EQ(runner_test::ReadText(caller.Data() + "/korvane/Caller/note.txt"), "Caller again");
}
