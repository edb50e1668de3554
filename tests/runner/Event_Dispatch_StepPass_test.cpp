// A step pass over several instances of one object, through the real runner, while their step
// events do what changes the pass under its feet: make an instance (whose create event runs
// inside the step), destroy the next instance or self, run the parent's handler, walk every
// instance with a with-block, leave early with exit, fail with a run-time error, end the game.
// The pass runs every instance's code on one prepared context from the second step on, so each
// case acts in the second step and the third shows the state it left.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/GameCode.h"
#include "support/InProcessGame.h"
#include "support/RunnerLaunch.h"
#include "foundation/Console.h"
#include "runner/Instance.h"
#include "runner/Runner_MainLoop.h"
#include "vm/Code_Entry.h"
#include "vm/VM_Context.h"
#include "vm/VM_Exception.h"
#include "vm/VM_Internal.h"

using runner_test::GameRun;

namespace {

using e2e::Entry;
using e2e::IfGlobal;
using e2e::Say;

const std::string kPrintX = e2e::Show(e2e::Var("self.$x"));

// scr_depth(n): n calls deep, answers n.
const std::string kDepthCode =
    ".code depth_code\n    push.v self.$argument0\n    push.i 1\n    set.i.v le\n    bt depth_end\n"
    "    push.v self.$argument0\n    push.i 1\n    sub.i.v\n    call.i scr_depth 1\n    push.i 1\n    add.i.v\n"
    "    ret.v\ndepth_end:\n    push.i 1\n    conv.i.v\n    ret.v\n";

// scr_exit(): exit from the script (which answers 0) for the mover at x 2, else answers x.
const std::string kExitCode =
    ".code exit_code\n    push.v self.$x\n    push.i 2\n    set.i.v eq\n    bf exit_keep\n    exit.i\n"
    "exit_keep:\n    push.v self.$x\n    ret.v\n";

// Three movers at x 1, 2 and 3 (ids 900001 ...) whose step prints x, then runs action in the
// second step on the mover at x == actor (every mover when actor is 0), then prints "after".
// The controller, stepping after them, ends the game in the third step. The next room's only
// instance says so and ends the game.
std::string Game(int actor, const std::string& action) {
    std::string acted = action;
    if (actor != 0)
        acted = "    push.v self.$x\n    push.i " + std::to_string(actor) + "\n    set.i.v eq\n    bf not_actor\n" +
                action + "not_actor:\n";
    // A step that uses the local t gets a locals object for each run.
    std::string moverStep = Entry("mover_step", kPrintX + IfGlobal("steps", 1, acted, "skip") + Say("after"));
    if (action.find("local.$t") != std::string::npos)
        moverStep.replace(0, moverStep.find('\n'), ".code mover_step locals=1");
    return "format 16\nname \"StepPass\"\nvariable global steps slot=0\nvariable instance hp\n"
           "variable local t slot=0\nscript scr_depth depth_code\nscript scr_exit exit_code\n"
           "code\n" +
           moverStep + kDepthCode + kExitCode +
           Entry("parent_step", Say("parent")) + Entry("spawn_create", Say("spawn create")) +
           Entry("spawn_step", Say("spawn step")) + Entry("control_create", e2e::Set("global.$steps", e2e::Num(0))) +
           Entry("control_step", e2e::Increment("steps") + IfGlobal("steps", 3, e2e::Do("game_end"), "go_on") +
                                     Say("control")) +
           Entry("end_create", Say("next room") + e2e::Do("game_end")) +
           "end\n"
           "objects\n"
           "object obj_parent\n  event step code=parent_step\n"
           "object obj_mover parent=obj_parent\n  event step code=mover_step\n"
           "object obj_spawn\n  event create code=spawn_create\n  event step code=spawn_step\n"
           "object obj_control\n  event create code=control_create\n  event step code=control_step\n"
           "object obj_end\n  event create code=end_create\n"
           "end\n"
           "rooms\nroom r speed=1000000\n"
           "  instance obj_mover 1 0 id=900001\n  instance obj_mover 2 0 id=900002\n"
           "  instance obj_mover 3 0 id=900003\n  instance obj_control 0 0 id=900009\n"
           "room r_next speed=1000000\n  instance obj_end 0 0\n"
           "end\n"
           "room_order 0 1\n";
}

// One step in which every mover and the controller ran undisturbed.
const std::string kQuietStep = "1\nafter\n2\nafter\n3\nafter\ncontrol\n";

struct StepPassCase {
    const char* name;
    int actor;
    std::string action;
    int exitCode;
    std::string out;  // the second and third steps (the first is always kQuietStep)
    int steps = 3;    // steps the game runs
};

}  // namespace

TEST(Event_Dispatch_StepPass, EventsThatChangeThePassBehaveAsSingleRuns) {
    const std::string withAll = "    push.i obj_mover\n    pushenv with_end\nwith_body:\n"
                                "    push.v self.$x\n    push.i.e 10\n    add.i.v\n    pop.v.v self.$x\n"
                                "    popenv with_body\nwith_end:\n";
    const StepPassCase cases[] = {
        // The new instance's create event runs inside the step; it steps from the next step on.
        {"instance_create", 1,
         "    push.i obj_spawn\n    conv.i.v\n    push.i.e 0\n    conv.i.v\n    push.i.e 0\n    conv.i.v\n"
         "    call.i instance_create 3\n    popz.v\n",
         0, "1\nspawn create\nafter\n2\nafter\n3\nafter\ncontrol\n1\nafter\n2\nafter\n3\nafter\nspawn step\ncontrol\n"},
        // The next mover, destroyed by the first, gets no step.
        {"destroy the next", 1,
         "    push.i 900002\n    pushenv kill_end\nkill_body:\n    call.i instance_destroy 0\n    popz.v\n"
         "    popenv kill_body\nkill_end:\n",
         0, "1\nafter\n3\nafter\ncontrol\n1\nafter\n3\nafter\ncontrol\n"},
        // A mover that destroys itself finishes its own step.
        {"destroy self", 2, "    call.i instance_destroy 0\n    popz.v\n", 0,
         "1\nafter\n2\nafter\n3\nafter\ncontrol\n1\nafter\n3\nafter\ncontrol\n"},
        {"event_inherited", 0, "    call.i event_inherited 0\n    popz.v\n", 0,
         "1\nparent\nafter\n2\nparent\nafter\n3\nparent\nafter\ncontrol\n" + kQuietStep},
        // Each with-block moves every mover, those still to step too.
        {"with every mover", 0, withAll, 0,
         "1\nafter\n12\nafter\n23\nafter\ncontrol\n31\nafter\n32\nafter\n33\nafter\ncontrol\n"},
        // exit leaves the one run; the next mover's run starts afresh.
        {"exit", 2, "    exit.i\n", 0, "1\nafter\n2\n3\nafter\ncontrol\n" + kQuietStep},
        // game_end stops the pass: no later instance steps.
        {"game_end", 2, "    call.i game_end 0\n    popz.v\n", 0, "1\nafter\n2\nafter\n", 2},
        // Each run has its own local: a text made from its own x.
        {"local text", 0, e2e::Set("local.$t", e2e::Call("string", {e2e::Var("self.$x")})) + e2e::Show("    push.l.v local.$t\n"),
         0, "1\n1\nafter\n2\n2\nafter\n3\n3\nafter\ncontrol\n" + kQuietStep},
        // A value returned by the event's own code is dropped; the next run starts afresh.
        {"return a text", 0, e2e::Text("r") + "    ret.v\n", 0, "1\n2\n3\ncontrol\n" + kQuietStep},
        // exit from inside a with-block (at its first instance, the newest mover) leaves the
        // block and the run; the next run's block is its own.
        {"exit inside with", 0,
         "    push.i obj_mover\n    pushenv wx_end\nwx_body:\n" + kPrintX + "    exit.i\n    popenv wx_body\nwx_end:\n",
         0, "1\n3\n2\n3\n3\n3\ncontrol\n" + kQuietStep},
        // exit inside a called script returns from the script only; the run goes on.
        {"exit inside a called script", 0, e2e::Show(e2e::Call("scr_exit")), 0,
         "1\n1\nafter\n2\n0\nafter\n3\n3\nafter\ncontrol\n" + kQuietStep},
        // Script calls in every run; the first one's site learns its callee in the walk.
        {"script call", 0, e2e::Show(e2e::Call("scr_depth", {e2e::Num(3)})), 0,
         "1\n3\nafter\n2\n3\nafter\n3\n3\nafter\ncontrol\n" + kQuietStep},
        // Recursions deep enough to grow the value stack (x * 1500 calls): each run after the
        // first starts on the block the one before it moved, with a local of its own.
        {"recursion that grows the stack", 0,
         e2e::Show(e2e::Call("scr_depth", {e2e::Var("self.$x") + "    push.i 1500\n    mul.i.v\n"})) +
             e2e::Set("local.$t", e2e::Var("self.$x")) + e2e::Show("    push.l.v local.$t\n"),
         0, "1\n1500\n1\nafter\n2\n3000\n2\nafter\n3\n4500\n3\nafter\ncontrol\n" + kQuietStep},
        // The next mover changed into another object gets that object's step in this walk.
        {"instance_change of the next", 1,
         "    push.i 900002\n    pushenv ch_end\nch_body:\n" +
             e2e::Do("instance_change", {"    push.i obj_spawn\n    conv.i.v\n", e2e::Num(0)}) +
             "    popenv ch_body\nch_end:\n",
         0, "1\nafter\nspawn step\n3\nafter\ncontrol\n1\nafter\n3\nafter\nspawn step\ncontrol\n"},
        // Changed into another object and back (both changes pending), the next mover steps
        // in this walk as its own object's; once the change is applied it is the last of the list.
        {"instance_change of the next and back", 1,
         "    push.i 900002\n    pushenv back_end\nback_body:\n" +
             e2e::Do("instance_change", {"    push.i obj_spawn\n    conv.i.v\n", e2e::Num(0)}) +
             e2e::Do("instance_change", {"    push.i obj_mover\n    conv.i.v\n", e2e::Num(0)}) +
             "    popenv back_body\nback_end:\n",
         0, kQuietStep + "1\nafter\n3\nafter\n2\nafter\ncontrol\n"},
        // A mover that changes into another object finishes its own step; the walk goes on.
        {"instance_change of self", 2,
         e2e::Do("instance_change", {"    push.i obj_spawn\n    conv.i.v\n", e2e::Num(0)}), 0,
         "1\nafter\n2\nafter\n3\nafter\ncontrol\n1\nafter\n3\nafter\nspawn step\ncontrol\n"},
        // Deactivated by another (by its id), in a with-block, by itself, with all the movers, by a
        // region: a deactivated mover gets no step from then on, the one deactivating itself
        // finishes its own.
        {"deactivate the next", 1, e2e::Do("instance_deactivate_object", {e2e::Num(900002)}), 0,
         "1\nafter\n3\nafter\ncontrol\n1\nafter\n3\nafter\ncontrol\n"},
        {"deactivate the next in a with-block", 1,
         "    push.i 900002\n    pushenv off_end\noff_body:\n" + e2e::Do("instance_deactivate_object", {e2e::Num(-1)}) +
             "    popenv off_body\noff_end:\n",
         0, "1\nafter\n3\nafter\ncontrol\n1\nafter\n3\nafter\ncontrol\n"},
        {"deactivate self", 2, e2e::Do("instance_deactivate_object", {e2e::Num(-1)}), 0,
         "1\nafter\n2\nafter\n3\nafter\ncontrol\n1\nafter\n3\nafter\ncontrol\n"},
        {"deactivate every mover", 1,
         e2e::Do("instance_deactivate_object", {"    push.i obj_mover\n    conv.i.v\n"}), 0,
         "1\nafter\ncontrol\ncontrol\n"},
        {"deactivate the last by its region", 1,
         e2e::Do("instance_deactivate_region",
                 {e2e::Real(2.5), e2e::Num(-1), e2e::Num(1), e2e::Num(2), e2e::Num(1), e2e::Num(1)}),
         0, "1\nafter\n2\nafter\ncontrol\n1\nafter\n2\nafter\ncontrol\n"},
        // Deactivated and brought back before the walk reaches it: it steps as if untouched.
        {"deactivate and activate the next", 1,
         e2e::Do("instance_deactivate_object", {e2e::Num(900002)}) +
             e2e::Do("instance_activate_object", {e2e::Num(900002)}),
         0, kQuietStep + kQuietStep},
        // A copy or a new mover joins the end of the list, made after the walk began: its first
        // step is the next.
        {"instance_copy", 1, e2e::Do("instance_copy", {e2e::Num(0)}), 0,
         kQuietStep + "1\nafter\n2\nafter\n3\nafter\n1\nafter\ncontrol\n"},
        {"instance_create of a mover", 1,
         e2e::Do("instance_create", {e2e::Num(5), e2e::Num(0), "    push.i obj_mover\n    conv.i.v\n"}), 0,
         kQuietStep + "1\nafter\n2\nafter\n3\nafter\n5\nafter\ncontrol\n"},
        // A room change: no instance steps after the one asking for it, and the next room follows.
        {"room_goto_next", 1, e2e::Do("room_goto_next"), 0, "1\nafter\nnext room\n", 2},
    };
    for (const StepPassCase& c : cases) {
        SCOPED_TRACE(c.name);
        GameRun r = e2e::RunHeadless(Game(c.actor, c.action));
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err << r.out;
        EXPECT_EQ(r.out, kQuietStep + c.out);
        // With a debugger attached every run is a single run of the debugger's loop.
        runner_test::GameFolder folder(Game(c.actor, c.action));
        runner_test::InProcessGame game(folder);
        ASSERT_TRUE(game.Start());
        g_VMDebuggerAttached = true;
        for (int t = 0; t < c.steps; ++t) game.Tick();
        g_VMDebuggerAttached = false;
        EXPECT_EQ(game.Output(), r.out);
    }
}

TEST(Event_Dispatch_StepPass, AnErrorInOneRunIsReportedAsFromItsOwnEvent) {
    // Reading an instance variable never set fails in the second mover's second step: the
    // report names that event, object and code, and no later run of the step follows it.
    GameRun r = e2e::RunHeadless(Game(2, "    push.v self.$hp\n    popz.v\n"));
    EXPECT_EQ(r.exitCode, 255) << r.err << r.out;
    const std::string rule(92, '#');
    EXPECT_EQ(r.out, kQuietStep + "1\nafter\n2\n"
                     "ERROR!!! :: " + rule + "\nFATAL ERROR in\naction number 1\nof  Step Event0\n"
                     "for object obj_mover:\n\n\nVariable self.hp(100000, -2147483648) not set before reading it.\n"
                     "at mover_step\n" + rule + "\n\n");
}

namespace {

// Movers whose step is nothing but stores of variables of self with constants (two built-in
// fields and an instance variable), and a child object that inherits the step; the controller,
// stepping last, shows each one's x, y and hp and ends the game in the third step.
const std::string kStores = "    push.v self.$x\n    push.i.e 1\n    add.i.v\n    pop.v.v self.$x\n"
                            "    push.v self.$y\n    push.i.e 2\n    sub.i.v\n    pop.v.v self.$y\n"
                            "    push.v self.$hp\n    push.i.e 3\n    mul.i.v\n    pop.v.v self.$hp\n";

std::string StoreOnlyGame(const std::string& kidSetup,
                          const std::string& moverStep = Entry("mover_step", kStores + "    exit.i\n")) {
    std::string showAll;
    for (const char* id : {"900001", "900002", "900003"})
        showAll += std::string("    push.i ") + id + "\n    pushenv show_end" + id + "\nshow_body" + id + ":\n" +
                   e2e::Show(e2e::Var("self.$x")) + e2e::Show(e2e::Var("self.$y")) + e2e::Show(e2e::Var("self.$hp")) +
                   "    popenv show_body" + id + "\nshow_end" + id + ":\n";
    return "format 16\nname \"StepStores\"\nvariable global steps slot=0\nvariable instance hp\n"
           "variable local t slot=0\n"
           "code\n" +
           Entry("mover_create", e2e::Set("self.$hp", e2e::Var("self.$x"))) +
           moverStep +
           Entry("kid_create", kidSetup) +
           Entry("control_create", e2e::Set("global.$steps", e2e::Num(0))) +
           Entry("control_step", e2e::Increment("steps") + showAll +
                                     IfGlobal("steps", 3, e2e::Do("game_end"), "go_on")) +
           "end\n"
           "objects\n"
           "object obj_mover\n  event create code=mover_create\n  event step code=mover_step\n"
           "object obj_kid parent=obj_mover\n  event create code=kid_create\n"
           "object obj_control\n  event create code=control_create\n  event step code=control_step\n"
           "end\n"
           "rooms\nroom r speed=1000000\n"
           "  instance obj_mover 1 0 id=900001\n  instance obj_kid 4 0 id=900003\n"
           "  instance obj_mover 2 0 id=900002\n  instance obj_control 0 0 id=900009\n"
           "end\n"
           "room_order 0\n";
}

// The lines the controller shows in step k: x, y and hp of the two movers, then of the kid.
std::string StoreOnlyStep(int k, const std::string& kidHp) {
    auto line = [&](int x0, const std::string& hp) {
        return std::to_string(x0 + k) + "\n" + std::to_string(-2 * k) + "\n" + hp + "\n";
    };
    int p = 1;
    for (int s = 0; s < k; ++s) p *= 3;
    return line(1, std::to_string(p)) + line(2, std::to_string(2 * p)) + line(4, kidHp);
}

}  // namespace

TEST(Event_Dispatch_StepPass, StoreOnlyStepsRunOnParentAndChildInstances) {
    // The kid inherits the step: its walk comes after its parent's, with the parent's handler.
    GameRun r = e2e::RunHeadless(StoreOnlyGame(e2e::Set("self.$hp", e2e::Num(10))));
    EXPECT_EQ(r.exitCode, 0) << r.err << r.out;
    EXPECT_EQ(r.out, StoreOnlyStep(1, "30") + StoreOnlyStep(2, "90") + StoreOnlyStep(3, "270"));
}

TEST(Event_Dispatch_StepPass, StoreOnlyStepsOnAVariableTheyCannotTakeRunAsWords) {
    const std::string rule(92, '#');
    struct Case {
        const char* name;
        std::string kidSetup;
        int exitCode;
        std::string out;
    } cases[] = {
        // hp never set on the kid: the movers' stores are made, then its run fails as the words
        // do, naming the object its handler was found on.
        {"not set", "    exit.i\n", 255,
         "ERROR!!! :: " + rule + "\nFATAL ERROR in\naction number 1\nof  Step Event0\nfor object obj_mover:\n\n\n"
         "Variable self.hp(100000, -2147483648) not set before reading it.\nat mover_step\n" + rule + "\n\n"},
        // A real that names a ds_list is no plain real: the words run, and it stays a number.
        {"list mark", e2e::Set("self.$hp", e2e::Call("ds_list_create")), 0,
         StoreOnlyStep(1, "0") + StoreOnlyStep(2, "0") + StoreOnlyStep(3, "0")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameRun r = e2e::RunHeadless(StoreOnlyGame(c.kidSetup));
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err << r.out;
        EXPECT_EQ(r.out, c.out);
    }
}

TEST(Event_Dispatch_StepPass, StoreOnlyStepsGiveTheSameInBothRunLoops) {
    // With a debugger attached every run takes the debugger's loop; the results must not differ.
    // Code with no exit ends at the end of its words: each instance's run follows the one before
    // as after an exit, with or without a local of its own.
    const std::string viaLocal = "    push.v self.$x\n    pop.v.v local.$t\n    push.l.v local.$t\n    push.i.e 1\n"
                                 "    add.i.v\n    pop.v.v self.$x\n";
    const std::string stores = kStores.substr(kStores.find("    push.v self.$y"));
    const struct Case {
        const char* name;
        std::string moverStep;
    } cases[] = {
        {"exit", Entry("mover_step", kStores + "    exit.i\n")},
        {"end of the words", ".code mover_step\n" + kStores},
        {"end of the words, a local", ".code mover_step locals=1\n" + viaLocal + stores},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out[2];
        for (int debug = 0; debug < 2; ++debug) {
            runner_test::GameFolder folder(StoreOnlyGame(e2e::Set("self.$hp", e2e::Num(10)), c.moverStep));
            runner_test::InProcessGame game(folder);
            ASSERT_TRUE(game.Start());
            g_VMDebuggerAttached = debug != 0;
            for (int t = 0; t < 3; ++t) game.Tick();
            g_VMDebuggerAttached = false;
            out[debug] = game.Output();
        }
        EXPECT_EQ(out[0], StoreOnlyStep(1, "30") + StoreOnlyStep(2, "90") + StoreOnlyStep(3, "270"));
        EXPECT_EQ(out[1], out[0]);
    }
}

namespace {

// What the test below does from the console, inside a mover's run: at the second step's last
// line of the mover at x 2 ("after", the run's last call) it acts, and the line of the mover at
// x 3 after it shows what the walk made of that.
struct MidRun {
    int seen2 = 0, seen3 = 0;
    void (*act)() = nullptr;
    void (*look)() = nullptr;
    std::string last;
};
MidRun s_midRun;
std::vector<int32_t> s_breaks;            // self of each debugger pause, in order
const VMBuffer* s_moverWords = nullptr;   // the movers' step code, whose records were dropped
bool s_remadeBeforeNext = false;

void OnConsoleLine(const char* text) {
    const std::string line = text;
    if (line == "after\n" && s_midRun.last == "2\n" && ++s_midRun.seen2 == 2 && s_midRun.act != nullptr)
        s_midRun.act();
    if (line == "3\n" && ++s_midRun.seen3 == 2 && s_midRun.look != nullptr) s_midRun.look();
    s_midRun.last = line;
}

void RecordBreak(VMContext* ctx) { s_breaks.push_back(ctx->self != nullptr ? ctx->self->id : -1); }

}  // namespace

TEST(Event_Dispatch_StepPass, WhatARunChangesForTheRunsAfterItIsSeenByTheNextRun) {
    // A run of the walk changes what decides how the runs after it go; the very next run must
    // go as the change says, not as the walk's runs went so far.
    struct Case {
        const char* name;
        void (*act)();
        void (*look)();
        void (*check)();
    } cases[] = {
        // A debugger attaches (and asks to pause): the next mover's run is the debugger's,
        // which pauses before its first instruction.
        {"debugger attached",
         [] {
             g_VMDebuggerAttached = true;
             g_VMBreakRequest = true;
         },
         nullptr,
         [] {
             ASSERT_FALSE(s_breaks.empty());
             EXPECT_EQ(s_breaks.front(), 900003);
         }},
        // The running code's pre-decoded records go stale (as when its words are replaced): the
        // next mover's run starts on records made anew.
        {"records replaced",
         [] {
             auto* buffer = const_cast<VMBuffer*>(g_pCurrentExec->code);
             s_moverWords = buffer;
             buffer->fastWords = nullptr;
             VM_CodeChanged();
         },
         [] { s_remadeBeforeNext = s_moverWords->fastWords == s_moverWords->words; },
         [] { EXPECT_TRUE(s_remadeBeforeNext); }},
    };
    const std::string quiet = Game(0, "");
    GameRun plain = e2e::RunHeadless(quiet);
    ASSERT_EQ(plain.exitCode, 0) << plain.err << plain.out;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_midRun = MidRun{0, 0, c.act, c.look, ""};
        s_breaks.clear();
        s_moverWords = nullptr;
        s_remadeBeforeNext = false;
        runner_test::GameFolder folder(quiet);
        runner_test::InProcessGame game(folder);
        ASSERT_TRUE(game.Start());
        const ConsoleHooks savedConsole = g_ConsoleHooks;
        const bool savedListening = g_bDebuggerListening;
        void (*savedBreak)(VMContext*) = g_VMHooks.debugBreak;
        g_ConsoleHooks.debuggerLog = OnConsoleLine;
        g_bDebuggerListening = true;
        g_VMHooks.debugBreak = RecordBreak;
        for (int t = 0; t < 3; ++t) game.Tick();
        g_VMDebuggerAttached = false;
        g_VMBreakRequest = false;
        g_VMHooks.debugBreak = savedBreak;
        g_bDebuggerListening = savedListening;
        g_ConsoleHooks = savedConsole;
        c.check();
        EXPECT_EQ(game.Output(), plain.out);
    }
}

TEST(Event_Dispatch_StepPass, EveryWriteOfWhatSendsRunsToTheGeneralDoorMovesTheRunGate) {
    // A walk's quick switch compares one word; a writer that left it as it was would let the
    // walk's next run go on as if nothing had changed.
    struct Case {
        const char* name;
        void (*write)();
    } cases[] = {
        {"debugger attached", [] { g_VMDebuggerAttached = true; }},
        {"debugger detached", [] { g_VMDebuggerAttached = false; }},
        {"exception pending", [] { g_VMException.pending = true; }},
        {"exception taken", [] { g_VMException.pending = false; }},
        {"code changed", [] { VM_CodeChanged(); }},
        // What makes a walk look at each instance again (Event_AllowedNow).
        {"room change asked for", [] { RoomChangeCode = 0; }},
        {"room change taken", [] { RoomChangeCode = kRoomChangeNone; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t before = g_VMRunGate;
        c.write();
        EXPECT_NE(g_VMRunGate, before);
        EXPECT_NE(g_VMRunGate, 0u);
    }
    g_VMDebuggerAttached = false;
    g_VMException.pending = false;
}
