// The drag-and-drop actions through the runner: a game of actions prints the rules that a game
// sees (the keypad of action_move, the relative flag and its life of one event, a stopped alarm,
// the no-more-lives and no-more-health events, the dice, the comparison of values by their
// kinds) and a transcript of a small game played with them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/GameCode.h"
#include "support/InProcessGame.h"
#include "support/PixelProbe.h"
#include "support/RunnerLaunch.h"

using namespace e2e;
using runner_test::GameFolder;
using runner_test::GameRun;

namespace {

// The runner's report of a non-fatal error in obj_actor's create event.
std::string ErrorBlock(const std::string& text) {
    const std::string rule(92, '#');
    return "ERROR!!! :: " + rule + "\nERROR in\naction number 1\nof Create Event\nfor object obj_actor:\n\n\n" + text +
           "\nat actor_create\n" + rule + "\n\n";
}

std::string Self(const std::string& v) { return Var("self.$" + v); }
std::string ShowSelf(const std::string& v) { return Show(Self(v)); }
std::string Act(const std::string& name, std::initializer_list<std::string> args = {}) { return Do(name, args); }

// A game whose obj_actor instance runs `create` as its create event, and whose obj_later
// instance (created after it) runs `later`; the room's creation code ends the game.
std::string ActionGame(const std::string& create, const std::string& later, const std::string& lives = "",
                       const std::string& health = "") {
    return "format 16\nname \"Actions\"\ncode\n" + Entry("room_create", Do("game_end")) + Entry("actor_create", create) +
           Entry("later_create", later) + Entry("actor_lives", lives + Say("no more lives")) +
           Entry("actor_health", health + Say("no more health")) +
           "end\nobjects\nobject obj_actor\n  event create code=actor_create\n"
           "  event other no_more_lives code=actor_lives\n  event other no_more_health code=actor_health\n"
           "object obj_later\n  event create code=later_create\nend\n"
           "rooms\nroom first creation=0\n  instance obj_actor 100 50\n  instance obj_later 0 0\nend\nroom_order first\n";
}

TEST(Function_Action_EndToEnd, TheEdgeCasesOfTheActions) {
    const std::string create =
        // The keypad: only the centre stops; nine '0' change nothing, not even the speed; eight
        // characters are refused.
        Set("self.$speed", Num(3)) + Set("self.$direction", Num(90)) + Act("action_move", {Text("000010000"), Num(5)}) +
        ShowSelf("speed") + ShowSelf("direction") + Set("self.$speed", Num(3)) +
        Act("action_move", {Text("000000000"), Num(7)}) + ShowSelf("speed") +
        Act("action_move", {Text("00000100"), Num(7)}) + ShowSelf("speed") +
        Act("action_move", {Text("000001000"), Num(2)}) + ShowSelf("direction") + ShowSelf("speed") +
        // Relative: a move to 0, 0 stays; hspeed adds.
        Set("self.$speed", Num(0)) + Act("action_set_relative", {Num(1)}) + Show(Var("builtin.$argument_relative")) +
        Act("action_move_to", {Num(0), Num(0)}) + ShowSelf("x") + ShowSelf("y") +
        Act("action_set_hspeed", {Num(1)}) + Act("action_set_hspeed", {Num(1)}) + ShowSelf("hspeed") +
        Act("action_move_to", {Num(5), Num(-5)}) + ShowSelf("x") + ShowSelf("y") +
        // A stopped alarm is set, not added to; a running one is added to.
        Act("action_set_alarm", {Num(10), Num(0)}) + Show(Call("alarm_get", {Num(0)})) +
        Act("action_set_alarm", {Num(10), Num(0)}) + Show(Call("alarm_get", {Num(0)})) +
        Act("action_set_relative", {Num(0)}) +
        // Lives: 1 to 0 runs the event once; 0 again runs nothing. Health the same.
        Act("action_set_life", {Num(1)}) + Act("action_set_life", {Num(0)}) + Act("action_set_life", {Num(0)}) +
        Show(Var("builtin.$lives")) + Act("action_set_health", {Num(-1)}) + Act("action_set_health", {Num(-5)}) +
        Show(Var("builtin.$health")) +
        // The dice: one side or fewer always; a count past any integer is range-checked.
        Show(Call("action_if_dice", {Num(1)})) + Show(Call("action_if_dice", {Real(0.5)})) +
        Show(Call("action_if_dice", {Real(1e300)})) +
        // Values compared by their kinds: two int64 -1 are equal; mixed kinds are refused.
        Show(Call("action_if_variable", {Call("int64", {Num(-1)}), Call("int64", {Num(-1)}), Num(0)})) +
        Show(Call("action_if_variable",
                  {Sum(Call("int64", {Real(9007199254740992.0)}), Call("int64", {Num(1)})),
                   Call("int64", {Real(9007199254740992.0)}), Num(2)})) +
        Show(Call("action_if_variable", {Text("abc"), Text("abd"), Num(1)})) +
        Show(Call("action_if_variable", {Real(2.5), Real(2.5), Real(4)})) +
        Show(Call("action_if_variable", {Real(2.5), Real(3.5), Num(2)})) +
        Show(Call("action_if_variable", {Call("int64", {Num(1)}), Num(1), Num(0)})) +
        // Sleeps: none for a negative time; the redraw flag read by its kind (a bool).
        Act("action_sleep", {Real(-5), "    push.b true\n    conv.b.v\n"}) + Act("action_sleep", {Real(20), Num(1)}) +
        // The score, relative and not.
        Act("action_set_score", {Num(40)}) + Act("action_set_relative", {Num(1)}) + Act("action_set_score", {Num(2)}) +
        Show(Var("builtin.$score")) + Show(Call("action_if_score", {Num(42), Num(0)}));
    const std::string later = Show(Var("builtin.$argument_relative"));
    const GameRun r = RunHeadless(ActionGame(create, later));
    EXPECT_EQ(r.out, "0\n0\n3\n" + ErrorBlock("Wrong argument to action_move().") +
                         "3\n"
                         "0\n2\n"
                         "1\n100\n50\n2\n105\n45\n"
                         "10\n20\n"
                         "no more lives\n0\nno more health\n-5\n"
                         "1\n1\n0\n"
                         "1\n1\n1\n1\n0\n" +
                         ErrorBlock("Cannot compare arguments.") +
                         "0\n"
                         "42\n1\n"
                         "0\n")
        << r.err;
}

// Two values of one kind compare by their payloads: bools as the reals they hold, arrays by
// which array they are. Each row prints the action's answer.
TEST(Function_Action_EndToEnd, ValuesOfOneKindCompareByTheirPayloads) {
    const std::string yes = "    push.b true\n    conv.b.v\n", no = "    push.b false\n    conv.b.v\n";
    struct Row {
        std::string a, b;
        int op;
        int holds;
    };
    const Row rows[] = {
        {yes, no, 2, 1},
        {yes, no, 1, 0},
        {no, yes, 1, 1},
        {yes, yes, 0, 1},
        {yes, no, 0, 0},
        {no, no, 3, 1},
        {no, yes, 4, 0},
        {Self("one"), Self("one"), 0, 1},
        {Self("one"), Self("two"), 0, 0},
    };
    // Two arrays of one element each.
    std::string create = "    push.i 0\n" + Num(5) + "    pop.v.v self.$one[]\n" + "    push.i 0\n" + Num(5) +
                         "    pop.v.v self.$two[]\n";
    std::string expected;
    for (const Row& row : rows) {
        create += Show(Call("action_if_variable", {row.a, row.b, Num(row.op)}));
        expected += std::to_string(row.holds) + "\n";
    }
    std::string game = ActionGame(create, "");
    game.insert(game.find("code\n"), "variable instance one\nvariable instance two\n");
    const GameRun r = RunHeadless(game);
    EXPECT_EQ(r.out, expected) << r.err;
}

// The position and speed actions take their common case in a quick form, which the interpreter
// tries on the arguments where they lie (constants, variables of self, a position read from
// self); other kinds go the routine's general way. Each row prints what the action left: both
// ways agree, relative or not.
TEST(Function_Action_EndToEnd, QuickFormsAgreeWithTheGeneralWay) {
    const std::string motion = ShowSelf("x") + ShowSelf("y") + ShowSelf("hspeed") + ShowSelf("vspeed") +
                               ShowSelf("speed") + ShowSelf("direction");
    const std::string int64Three = Call("int64", {Num(3)});
    const std::string yes = "    push.b true\n    conv.b.v\n";
    const std::string create = Set("self.$half", Real(0.5)) + Set("self.$four", Num(4)) +
                               // Constants: a real and an integer, then -0, which the sum with 0 makes 0.
                               Act("action_move_to", {Real(2.5), Num(-3)}) + Act("action_set_hspeed", {Num(3)}) +
                               Act("action_set_vspeed", {Real(-4)}) + motion +
                               Act("action_move_to", {Real(-0.0), Real(-0.0)}) + ShowSelf("x") + ShowSelf("y") +
                               // Variables of self, and the kinds the quick forms leave to the routine (int64, bool).
                               Act("action_move_to", {Self("half"), int64Three}) + Act("action_set_hspeed", {yes}) +
                               Act("action_set_vspeed", {Self("four")}) + motion +
                               // Relative: offsets from the position, speeds added; the position read from self.
                               Act("action_set_relative", {Num(1)}) + Act("action_move_to", {Self("x"), Self("y")}) +
                               Act("action_set_hspeed", {Real(1.5)}) + Act("action_set_vspeed", {int64Three}) + motion +
                               Act("action_move_to", {int64Three, Real(-1)}) +
                               Act("action_set_hspeed", {Self("four")}) + Act("action_set_vspeed", {yes}) + motion +
                               Act("action_set_relative", {Num(0)});
    std::string game = ActionGame(create, "");
    game.insert(game.find("code\n"), "variable instance half\nvariable instance four\n");
    const GameRun r = RunHeadless(game);
    EXPECT_EQ(r.out,
              "2.50\n-3\n3\n-4\n5\n53.13\n0\n0\n"
              "0.50\n3\n1\n4\n4.12\n284.04\n"
              "1\n6\n2.50\n7\n7.43\n289.65\n"
              "4\n5\n6.50\n8\n10.31\n309.09\n")
        << r.err;
}

// The commonest actions are done by the interpreter in the step of the call, with the arguments
// where they lie (constants, locals, globals, variables of self, a position read from self);
// the same calls with a value pushed and dropped between the arguments and the call run the
// general way (the built-in's routine). Both halves of the game run the same table of rows,
// relative off and on, with every kind the actions meet (int32, real, int64, bool, -0,
// mixed kinds); each row prints what it left, and the two halves print the same. A question's
// answer is taken by a bf and a bt after it, forward, and by a bt going back in a loop.
TEST(Function_Action_EndToEnd, StepFormsAgreeWithTheGeneralCalls) {
    const std::string int64Three = Call("int64", {Num(3)});
    const std::string int64Minus = Call("int64", {Num(-1)});
    const std::string yes = "    push.b true\n    conv.b.v\n";
    // Dropped between the arguments and the call: nothing is pushed in the call's step.
    const std::string apart = Num(0) + "    popz.v\n";
    const std::string state = ShowSelf("x") + ShowSelf("y") + ShowSelf("hspeed") + ShowSelf("vspeed") +
                              ShowSelf("speed") + Show(Var("builtin.$argument_relative"));
    // One row: an action (result dropped) or a question (result shown, and taken by a branch).
    struct Row {
        const char* name;
        std::vector<std::string> args;
        bool question;
    };
    const std::vector<Row> rows = {
        {"action_set_relative", {Num(1)}, false},
        {"action_set_relative", {Real(0.5)}, false},
        {"action_set_relative", {Real(0.75)}, false},
        {"action_set_relative", {Num(-1)}, false},
        {"action_set_relative", {yes}, false},
        {"action_set_relative", {Num(0)}, false},
        {"action_set_relative", {int64Three}, false},
        {"action_set_relative", {Local(0)}, false},
        {"action_move_to", {Real(2.5), Num(-3)}, false},
        {"action_move_to", {Real(-0.0), Real(-0.0)}, false},
        {"action_move_to", {Self("half"), Self("x")}, false},
        {"action_move_to", {int64Three, yes}, false},
        {"action_move_to", {Local(1), Var("global.$g")}, false},
        {"action_set_hspeed", {Num(3)}, false},
        {"action_set_hspeed", {Real(-1.5)}, false},
        {"action_set_hspeed", {Self("four")}, false},
        {"action_set_hspeed", {yes}, false},
        {"action_set_hspeed", {Real(-0.0)}, false},
        {"action_set_vspeed", {int64Three}, false},
        {"action_set_vspeed", {Var("global.$g")}, false},
        {"action_set_vspeed", {Self("hspeed")}, false},
        {"action_if_variable", {Self("x"), Real(5), Num(0)}, true},
        {"action_if_variable", {Real(2.5), Real(3.5), Num(1)}, true},
        {"action_if_variable", {Real(2.5), Real(2.5), Real(4.75)}, true},
        {"action_if_variable", {Local(1), Var("global.$g"), Num(2)}, true},
        {"action_if_variable", {Self("y"), Self("x"), Num(3)}, true},
        {"action_if_variable", {int64Minus, int64Minus, Num(0)}, true},
        {"action_if_variable", {Num(1), Num(1), Num(0)}, true},
        {"action_if_variable", {Real(1), Real(1), int64Three}, true},
        {"action_if_variable", {Real(1), Num(1), Num(0)}, false},
    };
    int label = 0;
    // The table once, each call made as written (apart: the general way).
    auto half = [&](bool general) {
        std::string code = Set("self.$x", Num(100)) + Set("self.$y", Num(50)) + Set("self.$hspeed", Num(0)) +
                           Set("self.$vspeed", Num(0)) + Act("action_set_relative", {Num(0)});
        for (int relative = 0; relative < 2; ++relative) {
            code += Act("action_set_relative", {Num(relative)});
            for (const Row& row : rows) {
                std::string call;
                for (auto a = row.args.rbegin(); a != row.args.rend(); ++a) call += *a;
                if (general) call += apart;
                call += "    call.i " + std::string(row.name) + " " + std::to_string(row.args.size()) + "\n";
                if (!row.question) {
                    code += call;
                    code += "    popz.v\n";
                    code += state;
                    continue;
                }
                // Shown, then taken by a branch as an if of the action compiles, and by a bt as
                // the if of its negation.
                const std::string skip = "skip" + std::to_string(label++);
                code += Show(call);
                code += call;
                code.append("    conv.v.b\n    bf ").append(skip).append("\n");
                code += Say("holds");
                code.append(skip).append(":\n");
                const std::string skipNot = "skip" + std::to_string(label++);
                code += call;
                code.append("    conv.v.b\n    bt ").append(skipNot).append("\n");
                code += Say("fails");
                code.append(skipNot).append(":\n");
            }
            // The relative rows change the flag: set again for the next rows.
            code += Act("action_set_relative", {Num(relative)});
        }
        // A loop whose test is a question, its bt going back: local 2 counts to 3.
        const std::string loop = "loop" + std::to_string(label++);
        code += Real(0) + StoreLocal(2) + loop + ":\n" + AddToLocal(2, 1) + Show(Local(2)) + Num(1) + Real(3) +
                Local(2) + (general ? apart : "") + "    call.i action_if_variable 3\n    conv.v.b\n    bt " + loop +
                "\n";
        return code;
    };
    const std::string setup = Set("self.$half", Real(0.5)) + Set("self.$four", Num(4)) + Set("global.$g", Real(7.25)) +
                              Num(1) + StoreLocal(0) + Real(-2) + StoreLocal(1);
    const std::string create = setup + half(false) + Say("--") + half(true);
    std::string game = ActionGame(create, "");
    game.insert(game.find("code\n"), "variable instance half\nvariable instance four\nvariable global g\n");
    game.replace(game.find(".code actor_create\n"), 19, ".code actor_create locals=3\n");
    const GameRun r = RunHeadless(game);
    const size_t cut = r.out.find("--\n");
    ASSERT_NE(cut, std::string::npos) << r.out << r.err;
    EXPECT_EQ(r.out.substr(0, cut), r.out.substr(cut + 3)) << r.err;
    EXPECT_NE(r.out.find("1\n2\n3\n--\n"), std::string::npos) << r.out;
}

// A transcript of a small game played with actions: a child made with motion sees its speed
// and direction in its create event, a missing object is reported, a script runs with the five
// values, the captions are set as assignments would set them, a time line is set and stopped,
// and the lives and health events come as lives and health run out.
TEST(Function_Action_EndToEnd, ATranscriptOfAGameOfActions) {
    const std::string sum = Sum(Sum(Sum(Sum(Var("self.$argument0"), Var("self.$argument1")), Var("self.$argument2")),
                                    Var("self.$argument3")),
                                Var("self.$argument4"));
    const std::string create =
        Act("action_create_object_motion", {Num(1), Num(10), Num(20), Num(4), Num(90)}) +
        Act("action_set_relative", {Num(1)}) +
        Act("action_create_object_motion", {Num(1), Num(10), Num(20), Num(2), Num(0)}) +
        Act("action_set_relative", {Num(0)}) + Show(Call("instance_number", {Num(1)})) +
        Act("action_create_object", {Num(999), Num(0), Num(0)}) +
        Show(Call("action_execute_script", {Num(0), Num(1), Num(2), Num(3), Num(4), Num(5)})) +
        Act("action_set_caption", {Num(1), Text("Points: "), Num(1), Text("Ships: "), Num(0), Text("")}) +
        Show(Var("builtin.$show_lives")) + Show(Var("builtin.$caption_score")) +
        Act("action_timeline_set", {Num(3), Num(7), Num(0), Num(1)}) + ShowSelf("timeline_index") +
        ShowSelf("timeline_position") + ShowSelf("timeline_running") + ShowSelf("timeline_loop") +
        Act("action_timeline_stop") + ShowSelf("timeline_position") + ShowSelf("timeline_running") +
        Act("action_sprite_transform", {Num(2), Num(3), Num(45), Num(3)}) + ShowSelf("image_xscale") +
        ShowSelf("image_yscale") + ShowSelf("image_angle") +
        Act("action_set_life", {Num(3)}) + Act("action_set_relative", {Num(1)}) + Act("action_set_life", {Num(-1)}) +
        Act("action_set_life", {Num(-2)}) + Act("action_set_health", {Num(-100)}) +
        Show(Call("action_if_life", {Num(0), Num(0)})) + Show(Call("action_if_health", {Num(1), Num(1)}));
    const std::string description =
        "format 16\nname \"Transcript\"\nscript scr_sum sum_code\ncode\n" + Entry("room_create", Do("game_end")) + Entry("actor_create", create) +
        Entry("actor_lives", Say("no more lives")) + Entry("actor_health", Say("no more health")) +
        Entry("child_create", Say("child") + ShowSelf("x") + ShowSelf("y") + ShowSelf("speed") + ShowSelf("direction")) +
        ".code sum_code\n" + sum + "    ret.v\n" +
        "end\nobjects\nobject obj_actor\n  event create code=actor_create\n"
        "  event other no_more_lives code=actor_lives\n  event other no_more_health code=actor_health\n"
        "object obj_child\n  event create code=child_create\nend\n"
        "rooms\nroom first creation=0\n  instance obj_actor 100 50\nend\nroom_order first\n";
    const GameRun r = RunHeadless(description);
    const std::string rule(92, '#');
    EXPECT_EQ(r.out, "child\n10\n20\n4\n90\n"
                     "child\n110\n70\n2\n0\n"
                     "2\n"
                     "ERROR!!! :: " + rule + "\nERROR in\naction number 1\nof Create Event\nfor object obj_actor:\n\n\n"
                     "Creating instance for non-existing object: 999\nat actor_create\n" + rule + "\n\n"
                     "15\n"
                     "1\nPoints: \n"
                     "3\n7\n1\n1\n0\n0\n"
                     "-2\n-3\n45\n"
                     "no more lives\nno more health\n1\n1\n")
        << r.err;
}

// The action particle system: made by the first type action, an emitter slot used before it
// is made is the action's error, bursts use the slot's type, numbers outside the slots do
// nothing, and destroying the system forgets it.
TEST(Function_Action_EndToEnd, TheActionParticleSystemAndItsSlots) {
    const std::string create =
        Show(Call("part_system_exists", {Num(0)})) +
        Act("action_parttype_create", {Num(0), Num(0), Num(-1), Real(1), Real(2), Num(0)}) +
        Show(Call("part_system_exists", {Num(0)})) + Act("action_parttype_life", {Num(0), Num(100), Num(100)}) +
        Act("action_partemit_burst", {Num(3), Num(0), Num(5)}) +
        Act("action_partemit_create", {Num(3), Num(0), Num(10), Num(20), Num(10), Num(20)}) +
        Act("action_partemit_burst", {Num(3), Num(0), Num(5)}) + Show(Call("part_particles_count", {Num(0)})) +
        Act("action_parttype_life", {Num(99), Num(1), Num(1)}) + Act("action_partemit_create", {Num(-1), Num(0), Num(0), Num(1), Num(0), Num(1)}) +
        Act("action_parttype_secondary", {Num(0), Num(99), Num(1), Num(-5), Num(1)}) +
        Act("action_partsyst_clear") + Show(Call("part_particles_count", {Num(0)})) +
        Act("action_partsyst_destroy") + Show(Call("part_system_exists", {Num(0)})) +
        Show(Call("action_if_sound", {Num(7)})) + Show(Call("action_cd_present"));
    const GameRun r = RunHeadless(ActionGame(create, ""));
    EXPECT_EQ(r.out, "0\n1\n" + ErrorBlock("The particle emitter must first be created.") + "5\n0\n0\n0\n0\n")
        << r.err;
}

// A random move lands on a snapped place inside the room; replacing needs the resource and the
// file.
TEST(Function_Action_EndToEnd, RandomMovesAndReplacements) {
    std::string create;
    for (int i = 0; i < 5; ++i)
        create += Act("action_move_random", {Num(32), Num(16)}) +
                  Show(Sum(Call("string", {Self("x")}), Sum(Text(" "), Call("string", {Self("y")}))));
    create += Act("action_replace_sprite", {Num(40), Text("a.png"), Num(1)}) +
              Act("action_replace_background", {Num(40), Text("a.png")}) +
              Act("action_replace_sound", {Num(40), Text("a.wav")});
    const GameRun r = RunHeadless(ActionGame(create, ""));
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_GE(lines.size(), 5u) << r.out;
    for (int i = 0; i < 5; ++i) {
        int x = -1, y = -1;
        ASSERT_EQ(std::sscanf(lines[i].c_str(), "%d %d", &x, &y), 2) << lines[i];
        EXPECT_TRUE(x >= 0 && x < 640 && x % 32 == 0 && y >= 0 && y < 480 && y % 16 == 0) << lines[i];
    }
    const std::string refused = ErrorBlock("Trying to replace non-existing resource.");
    EXPECT_EQ(r.out.substr(r.out.find(lines[4]) + lines[4].size() + 1), refused + refused + refused);
}

// The drawing actions hit their pixels: in the current colour, filled unless asked for an
// outline, at offsets from self when relative, and the health bar in the colour of a full bar
// (a bar choice outside the table takes the first set; a back colour outside it draws none).
TEST(Function_Action_EndToEnd, DrawingActionsHitTheirPixels) {
    constexpr int kRed = 0x0000FF, kBlue = 0xFF0000;
    const std::string step =
        Do("draw_set_alpha", {Real(1)}) + Do("draw_clear", {Num(0)}) + Act("action_color", {Num(kRed)}) +
        Act("action_draw_rectangle", {Num(0), Num(0), Num(9), Num(9), Num(0)}) + Probe("px filled", 5, 5) +
        Probe("px beside", 11, 5) + Act("action_colour", {Num(kBlue)}) +
        Act("action_draw_rectangle", {Num(0), Num(12), Num(9), Num(21), Num(1)}) + Probe("px outline edge", 0, 16) +
        Probe("px outline inside", 5, 16) +
        // self is at 20, 30: relative positions are offsets from it.
        Act("action_set_relative", {Num(1)}) + Act("action_draw_ellipse", {Num(0), Num(0), Num(10), Num(10), Num(0)}) +
        Act("action_set_relative", {Num(0)}) + Probe("px ellipse", 25, 35) + Probe("px not at 5", 5, 5) +
        Act("action_draw_line", {Num(40), Num(2), Num(60), Num(2)}) + Probe("px line", 50, 2) +
        Act("action_draw_health", {Num(40), Num(50), Num(60), Num(60), Num(1), Num(0)}) + Probe("px bar", 50, 55) +
        Act("action_draw_health", {Num(40), Num(40), Num(60), Num(47), Num(99), Num(99)}) + Probe("px bar set 0", 50, 43);
    const std::string game = "format 16\nname \"ActionPixels\"\nwindow 64 64\ncode\n" + Entry("step", step) +
                             "end\nobjects\nobject obj_drawer\n  event step code=step\nend\n"
                             "rooms\nroom first width=64 height=64\n  instance obj_drawer 20 30\nend\nroom_order first\n";
    GameFolder folder(game);
    runner_test::InProcessGame run(folder);
    ASSERT_TRUE(run.Start());
    ProbeInWindowView(64, 64);
    run.Tick();
    EXPECT_EQ(run.NewOutput({"px "}), "px filled 4278190335\npx beside 4278190080\n"
                                      "px outline edge 4294901760\npx outline inside 4278190080\n"
                                      "px ellipse 4294901760\npx not at 5 4278190335\npx line 4294901760\n"
                                      "px bar 4278255360\npx bar set 0 4278255360\n");
}

}  // namespace
