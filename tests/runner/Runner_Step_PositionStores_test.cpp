// What a game reads of the state the start of each step sets, when its instances write their
// position in their own step events (x += 1, y -= 2, in the shape a compiler gives them) and the
// image index is read only now and then: in the same step after the store, some steps later,
// after a sprite change that follows a store, after only the previous position was read, in a
// copy of the instance, across a deactivation, and after a game load of a save made between a
// store and a read. The same in the plain run loop and in the debugger's.
#include <gtest/gtest.h>

#include <string>

#include "StepStart_GameCode.h"
#include "support/GameCode.h"
#include "support/InProcessGame.h"
#include "support/RunnerLaunch.h"

using namespace e2e;
using runner_test::GameRun;

namespace {

// "tag: v1 v2 ..." for the named variables, image_index to 9 places.
std::string Report(const std::string& tag, const std::string& target, std::initializer_list<const char*> vars) {
    std::string line = Text(tag + ":");
    for (const char* v : vars) {
        const std::string value = std::string(v) == "image_index" ? Fixed(Field(target, v)) : Call("string", {Field(target, v)});
        line = Sum(Sum(line, Text(" ")), value);
    }
    return Show(line);
}
std::string Whole(const std::string& tag, const std::string& target = "") {
    return Report(tag, target, {"xprevious", "yprevious", "x", "y", "image_index"});
}

// x += 1 and y -= 2 as a compiler emits them.
const char* const kMove = "    push.v self.$x\n    push.i.e 1\n    add.i.v\n    pop.v.v self.$x\n"
                          "    push.v self.$y\n    push.i.e 2\n    sub.i.v\n    pop.v.v self.$y\n";

enum { kSprited, kPlain, kController };

// obj_s (four frames, speed 0.7) and obj_p (no sprite, speed 0.3) move in their step events.
// The controller counts the steps in its begin step and reads in its end step. obj_s reads its
// own index right after its store in step 2 and takes a one-frame sprite after its store in
// step 4; obj_p is deactivated in steps 5 and 6. The controller saves the game in step 3 before
// it reads anything, copies obj_s in step 4, and loads the save once in step 7.
std::string Game() {
    std::string code;
    int entry = 0;
    auto add = [&](const std::string& name, const std::string& body) {
        code += Entry(name, body);
        return std::to_string(entry++);
    };
    const std::string sCreate = add("s_create", Set("self.$sprite_index", Num(0)) + Set("self.$image_speed", Real(0.7)));
    const std::string sStep = add("s_step", kMove + IfGlobal("steps", 2, Whole("s own"), "a") +
                                                IfGlobal("steps", 4, Set("self.$sprite_index", Num(1)), "b"));
    const std::string pCreate = add("p_create", Set("self.$image_speed", Real(0.3)));
    const std::string pStep = add("p_step", kMove);
    const std::string load = Do("buffer_poke", {Var("global.$flag"), Real(0), Real(1), Real(1)}) +
                             Do("buffer_seek", {Var("global.$save"), Real(0), Real(0)}) +
                             Do("game_load_buffer", {Var("global.$save")}) + Say("loading");
    const std::string cCreate =
        add("c_create", Set("global.$steps", Num(0)) +
                            Set("global.$flag", Call("buffer_create", {Real(16), Real(1), Real(1)})) +
                            Set("global.$save", Call("buffer_create", {Real(1024), Real(1), Real(1)})));
    const std::string cBegin = add(
        "c_begin",
        Increment("steps") + Show(Sum(Text("step "), Call("string", {Var("global.$steps")}))) +
            IfGlobal("steps", 5, Do("instance_deactivate_object", {Num(kPlain)}), "a") +
            IfGlobal("steps", 7, Do("instance_activate_object", {Num(kPlain)}), "b") +
            IfGlobal("steps", 7,
                     Call("buffer_peek", {Var("global.$flag"), Real(0), Real(1)}) + "    push.i 0\n    set.i.v eq\n" +
                         "    bf noload\n" + load + "noload:\n",
                     "c"));
    const std::string prevOnly = [] {
        std::string r;
        for (int o : {kSprited, kPlain}) r += Report(o == kSprited ? "s prev" : "p prev", ObjectTarget(o), {"xprevious", "yprevious"});
        return r;
    }();
    const std::string cEnd = add(
        "c_end",
        IfGlobal("steps", 3, Do("game_save_buffer", {Var("global.$save")}), "a") +
            IfGlobal("steps", 1, Whole("s", ObjectTarget(kSprited)) + Whole("p", ObjectTarget(kPlain)), "b") +
            IfGlobal("steps", 2, prevOnly, "c") +
            IfGlobal("steps", 4,
                     Whole("s", ObjectTarget(kSprited)) +
                         WithObject(kSprited, Set("global.$copy", Call("instance_copy", {Num(0)})), "cp") +
                         Whole("copy", Var("global.$copy") + "    conv.v.i\n"),
                     "d") +
            IfGlobal("steps", 6, WithObject(kSprited, Whole("s with"), "ws"), "e") +
            IfGlobal("steps", 8, Whole("p", ObjectTarget(kPlain)) + WithObject(kSprited, Whole("s with"), "we") + Do("game_end"),
                     "f"));
    const std::string objects = "object obj_s\n  event create 0 code=" + sCreate + "\n  event step normal code=" + sStep +
                                "\nobject obj_p\n  event create 0 code=" + pCreate + "\n  event step normal code=" +
                                pStep + "\nobject obj_c\n  event create 0 code=" + cCreate +
                                "\n  event step begin code=" + cBegin + "\n  event step end code=" + cEnd + "\n";
    return "format 16\nname \"E2EPositionStores\"\nvariable global steps slot=0\nvariable global flag slot=1\n"
           "variable global save slot=2\nvariable global copy slot=3\ncode\n" +
           code + "end\nobjects\n" + objects +
           "end\nrooms\nroom first width=640 height=480\n  instance obj_s 100 50\n  instance obj_p 200 60\n"
           "  instance obj_c 0 0\nend\nroom_order 0\n" +
           StepStartSprites();
}

// Pinned from the runner that took the whole start on every store of the position.
const char* const kOutput = R"(step 1
s: 100 50 101 48 0.699999988
p: 200 60 201 58 0.300000012
step 2
s own: 101 48 102 46 1.399999976
s prev: 101 48
p prev: 201 58
step 3
step 4
s: 103 44 104 42 0.000000000
copy: 103 44 104 42 0.000000000
step 5
step 6
s with: 105 40 106 38 0.399999976
s with: 105 40 106 38 0.399999976
step 7
loading
step 4
s: 103 44 104 42 0.000000000
copy: 103 44 104 42 0.000000000
step 5
step 6
s with: 105 40 106 38 0.399999976
s with: 105 40 106 38 0.399999976
step 7
step 8
p: 205 50 206 48 1.799999952
s with: 107 36 108 34 0.799999952
s with: 107 36 108 34 0.799999952
)";

}  // namespace

TEST(Runner_Step_PositionStores, ImageIndexAndPreviousPositionAfterStoresOfThePosition) {
    GameRun r = RunHeadless(Game());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, kOutput) << r.err;
    EXPECT_EQ(runner_test::OutputInDebuggerLoop(Game(), 12), r.out);
}
