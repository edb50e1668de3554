// The profiler's report file through the runner: -profiledump FILE 0 writes one report at exit,
// FILE 1 one every second besides; tests/vm/profile_report.py reads the report's layout.
#include <gtest/gtest.h>

#include "script_objects/JS_Game.h"
#include "support/GameCode.h"
#include "support/PythonRun.h"
#include "support/RunnerLaunch.h"

#include <filesystem>

using namespace e2e;
using runner_test::GameFolder;
using runner_test::RunResult;

namespace {

// A game whose one instance calls a script twice in every step, which calls a built-in, and ends
// the game at step `steps`; the room runs at `speed` steps a second.
std::string StepGame(int steps, int speed) {
    return "format 16\nname \"Profiled\"\nvariable global count\nscript measure measure_code\ncode\n"
           ".code counter_create\n" +
           Set("global.$count", Num(0)) +
           "    exit.i\n"
           ".code measure_code\n" +
           Call("string_length", {Text("abc")}) +
           "    ret.v\n"
           ".code counter_step\n" +
           Set("global.$count", Sum(Var("global.$count"), Num(1))) + Call("measure") + "    popz.v\n" +
           Call("measure") + "    popz.v\n" + Var("global.$count") + Num(steps) + "    set.v.v eq\n    bf not_yet\n" +
           Do("game_end") +
           "not_yet:\n    exit.i\nend\n"
           "objects\nobject obj_counter\n  event create code=counter_create\n  event step code=counter_step\nend\n"
           "rooms\nroom first speed=" +
           std::to_string(speed) + "\n  instance obj_counter 0 0\nend\nroom_order first\n";
}

std::string Report(const std::string& path) {
    return Python_Run("python3 " KORVANE_SOURCE_DIR "/tests/vm/profile_report.py '" + path + "' 2>&1");
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The calls a frame of the report's entry named name (its last column); -1 when it has none.
double CallsPerFrame(const std::string& report, const std::string& name) {
    const size_t at = report.find("entry " + name + "\t");
    if (at == std::string::npos) return -1.0;
    const size_t end = report.find('\n', at);
    const std::string line = report.substr(at, end - at);
    return std::stod(line.substr(line.rfind('\t') + 1));
}

TEST(ProfilerReport, ZeroSecondsWritesOneReportAtExit) {
    GameFolder folder(StepGame(12, 60));
    const std::string file = folder.Path("profile.txt");
    const RunResult r = folder.Run({"-profiledump", file, "0"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(CountOf(folder.RunnerLog(), "Dumping profile data to " + file + "\n"), 1) << folder.RunnerLog();
    const std::string report = Report(file);
    EXPECT_TRUE(Has(report, "game " + folder.Game() + "\n")) << report;
    EXPECT_TRUE(Has(report, "platform Win32\n")) << report;
    // The step that ends the game is a frame of the profile too.
    EXPECT_TRUE(Has(report, "Frame Count: 12\n")) << report;
    // One step a frame, and the instance's step code once in each.
    EXPECT_TRUE(Has(report, "entry [DoAStep]\t")) << report;
    for (const char* line : {"[DoAStep]", "[HandleStep]", "counter_step", "[UpdateActiveLists]", "[HandleCollision]"})
        EXPECT_TRUE(Has(report, std::string("entry ") + line + "\t")) << line << "\n" << report;
    const auto callsPerFrame = [&](const std::string& name) { return CallsPerFrame(report, name); };
    EXPECT_DOUBLE_EQ(callsPerFrame("[DoAStep]"), 1.0);
    // Begin, normal and end step in one line; the last step ends at its step events (game_end).
    EXPECT_DOUBLE_EQ(callsPerFrame("[HandleStep]"), 2.917);
    EXPECT_DOUBLE_EQ(callsPerFrame("counter_step"), 1.0);
    // The interpreter's script calls and the built-in calls inside them.
    EXPECT_DOUBLE_EQ(callsPerFrame("measure_code"), 2.0);
    EXPECT_DOUBLE_EQ(callsPerFrame("string_length"), 2.0);
}

// The counts of the interpreter's markers on its quick call paths: a script that calls itself
// down to 0 (the calls after the first of each site take the remembered way in and out), a
// built-in at every level, and a script whose throw unwinds through its marker to a handler in
// the step; and a loop of s = s + abs(k) over locals, whose built-in call takes its quick form,
// with calls that take their built-ins' step forms (a move and a question whose branch follows),
// more times a frame than the profiler's ring of markers holds. Every call is counted once a frame,
// and what comes after the throw is counted as before it.
TEST(ProfilerReport, ScriptCallsOnTheQuickPathsAreCountedOnceEach) {
    using js_game::Drop;
    using js_game::Op;
    const std::string absLoop =
        "    push.i.e 0\n    conv.i.v\n    pop.v.v local.$s\n    push.i.e 0\n    conv.i.v\n    pop.v.v local.$k\n"
        "abs_loop:\n    push.l.v local.$k\n    push.i 1100\n    set.i.v lt\n    bf abs_done\n"
        "    push.l.v local.$s\n    push.l.v local.$k\n    call.i abs 1\n    add.v.v\n    pop.v.v local.$s\n"
        "    push.l.v local.$k\n    push.l.v local.$k\n    call.i action_move_to 2\n    popz.v\n"
        "    push.i 1\n    conv.i.v\n    push.i 550\n    conv.i.v\n    push.l.v local.$k\n"
        "    call.i action_if_variable 3\n    conv.v.b\n    bf abs_next\nabs_next:\n"
        "    push.l.v local.$k\n    push.i.e 1\n    add.i.v\n    pop.v.v local.$k\n    b abs_loop\nabs_done:\n";
    const std::string step = absLoop + Set("global.$count", Sum(Var("global.$count"), Num(1))) +
                             Call("down", {Num(4)}) + "    popz.v\n" + js_game::Try("t", Drop(Op("thrower")), "", "") +
                             Call("down", {Num(2)}) + "    popz.v\n" + Var("global.$count") + Num(12) +
                             "    set.v.v eq\n    bf not_yet\n" + Do("game_end") + "not_yet:\n    exit.i\n";
    const std::string game =
        "format 16\nname \"Profiled\"\nflags 0x8000\nvariable global count\n"
        "variable local e\nvariable local s\nvariable local k\n"
        "script down down_code\nscript thrower thrower_code\ncode\n"
        ".code counter_create\n" +
        Set("global.$count", Num(0)) +
        "    exit.i\n"
        ".code down_code\n" +
        Call("string_length", {Text("abc")}) + "    popz.v\n" + Var("self.$argument0") + Num(0) +
        "    set.v.v gt\n    bf bottom\n" + Var("self.$argument0") + Num(1) + "    sub.v.v\n    call.i down 1\n" +
        "    ret.v\nbottom:\n" + Num(0) + "    ret.v\n" + ".code thrower_code\n" +
        Drop(Op("@@throw@@", {Text("boom")})) + "    exit.i\n" + ".code counter_step locals=3\n" + step +
        "end\n"
        "objects\nobject obj_counter\n  event create code=counter_create\n  event step code=counter_step\nend\n"
        "rooms\nroom first speed=60\n  instance obj_counter 0 0\nend\nroom_order first\n";
    GameFolder folder(game);
    const std::string file = folder.Path("profile.txt");
    const RunResult r = folder.Run({"-profiledump", file, "0"});
    ASSERT_EQ(r.exitCode, 0) << r.err << folder.RunnerLog();
    const std::string report = Report(file);
    ASSERT_TRUE(Has(report, "Frame Count: 12\n")) << report;
    const auto callsPerFrame = [&](const std::string& name) { return CallsPerFrame(report, name); };
    // down(4) and down(2): 5 + 3 calls, each with its built-in; the thrower once.
    EXPECT_DOUBLE_EQ(callsPerFrame("down_code"), 8.0) << report;
    EXPECT_DOUBLE_EQ(callsPerFrame("string_length"), 8.0) << report;
    EXPECT_DOUBLE_EQ(callsPerFrame("thrower_code"), 1.0) << report;
    EXPECT_DOUBLE_EQ(callsPerFrame("abs"), 1100.0) << report;
    EXPECT_DOUBLE_EQ(callsPerFrame("action_move_to"), 1100.0) << report;
    EXPECT_DOUBLE_EQ(callsPerFrame("action_if_variable"), 1100.0) << report;
    EXPECT_DOUBLE_EQ(callsPerFrame("counter_step"), 1.0) << report;
    EXPECT_DOUBLE_EQ(callsPerFrame("[DoAStep]"), 1.0) << report;
}

TEST(ProfilerReport, ANameWithoutAFolderGoesToTheSaveArea) {
    GameFolder folder(StepGame(3, 60));
    const RunResult r = folder.Run({"-profiledump", "prof.txt", "0"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string saved = folder.Data() + "/korvane/Profiled/prof.txt";
    EXPECT_TRUE(std::filesystem::exists(saved)) << folder.RunnerLog();
    EXPECT_FALSE(std::filesystem::exists(folder.GameDir() + "/prof.txt"));
    EXPECT_TRUE(Has(Report(saved), "Frame Count: 3\n"));
}

TEST(ProfilerReport, OneSecondWritesAReportEverySecondAndAtExit) {
    // 75 steps at 30 a second: about 2.5 seconds.
    GameFolder folder(StepGame(75, 30));
    const std::string file = folder.Path("profile.txt");
    const RunResult r = folder.Run({"-profiledump", file, "1"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const int dumps = CountOf(folder.RunnerLog(), "Dumping profile data to " + file + "\n");
    EXPECT_GE(dumps, 3) << folder.RunnerLog();
    EXPECT_LE(dumps, 4) << folder.RunnerLog();
    EXPECT_TRUE(Has(Report(file), "Frame Count: 75\n"));
}

TEST(ProfilerReport, AFileThatCannotBeOpenedIsLoggedAndTheGameGoesOn) {
    GameFolder folder(StepGame(3, 60));
    const std::string file = folder.Path("missing/folder/profile.txt");
    const RunResult r = folder.Run({"-profiledump", file, "0"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(Has(folder.RunnerLog(), "Dumping profile data to " + file + "\n...FAILED to open file\n"))
        << folder.RunnerLog();
}

}  // namespace
