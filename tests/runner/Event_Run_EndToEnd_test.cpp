// Events run the way compiled step events are written, through the real runner: a built-in
// variable of self changed by a constant and stored straight back (x += 1), which the run loop
// takes on the instance's field; and code that reaches the run's local variables only through
// an instance type taken from the stack.
#include <gtest/gtest.h>

#include "support/RunnerLaunch.h"

using runner_test::GameRun;

namespace {

// A room with one instance of obj_probe and a controller that ends the game in its third step
// (before the end-step phase of that step).
// The probe's create code is given, its step event is `step`; its end-step event prints what
// `report` pushes (a value each line, as show_debug_message prints it).
std::string Game(const std::string& create, const std::string& step, const std::string& report) {
    return "format 16\nname \"EventRun\"\nvariable global steps slot=0\nvariable local i slot=0\n"
           "code\n"
           ".code probe_create\n" + create + "    exit.i\n"
           ".code probe_step\n" + step + "    exit.i\n"
           ".code probe_end\n" + report + "    exit.i\n"
           ".code control_create\n"
           "    push.i.e 0\n    conv.i.v\n    pop.v.v global.$steps\n    exit.i\n"
           ".code control_step\n"
           "    push.g.v global.$steps\n    push.i.e 1\n    add.i.v\n    pop.v.v global.$steps\n"
           "    push.g.v global.$steps\n    push.i 3\n    set.i.v ge\n    bf go_on\n"
           "    call.i game_end 0\n    popz.v\n"
           "go_on:\n    exit.i\n"
           "end\n"
           "objects\n"
           "object obj_probe\n  event create 0 code=0\n  event step normal code=1\n  event step end code=2\n"
           "object obj_control\n  event create 0 code=3\n  event step normal code=4\n"
           "end\n"
           "rooms\nroom r speed=1000000\n  instance obj_probe 0 0\n  instance obj_control 0 0\nend\n"
           "room_order 0\n";
}

// Prints self's built-in variable NAME.
std::string Say(const std::string& name) {
    return "    push.v self.$" + name + "\n    call.i show_debug_message 1\n    popz.v\n";
}

}  // namespace

TEST(Event_Run_EndToEnd, BuiltInFieldsChangedByAConstantActAsTheirSetters) {
    // Each line of the step is one compiled "v op= k" of a built-in variable of self:
    //  - x beyond the single-precision range of whole numbers: x + 1 narrowed stays 2^24;
    //  - y moves by 0.5 from 10 and the box follows (the position setter marks it for recompute);
    //  - image_alpha halves; depth goes up by 2 (a depth setter); path_endaction is an int32
    //    field read as a real.
    const std::string create =
        "    push.d 16777216\n    conv.d.v\n    pop.v.v self.$x\n"
        "    push.i 10\n    conv.i.v\n    pop.v.v self.$y\n"
        "    push.i 1\n    conv.i.v\n    pop.v.v self.$image_alpha\n";
    const std::string step =
        "    push.v self.$x\n    push.i.e 1\n    add.i.v\n    pop.v.v self.$x\n"
        "    push.v self.$y\n    push.d 0.5\n    sub.d.v\n    pop.v.v self.$y\n"
        "    push.v self.$image_alpha\n    push.d 0.5\n    mul.d.v\n    pop.v.v self.$image_alpha\n"
        "    push.v self.$depth\n    push.i.e 2\n    add.i.v\n    pop.v.v self.$depth\n"
        "    push.v self.$path_endaction\n    push.i.e 3\n    add.i.v\n    pop.v.v self.$path_endaction\n";
    const std::string report = Say("x") + Say("y") + Say("bbox_top") + Say("image_alpha") + Say("depth") +
                               Say("path_endaction");
    GameRun r = e2e::RunHeadless(Game(create, step, report));
    ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
    // Two end steps run (the controller ends the game in the third step).
    EXPECT_EQ(r.out,
              "16777216\n9.50\n9\n0.50\n2\n3\n"
              "16777216\n9\n9\n0.25\n4\n6\n");
}

TEST(Event_Run_EndToEnd, LocalsReachedThroughAnInstanceTypeFromTheStackStayTheRunsOwn) {
    // The step event names no local directly: it stores 7 into local 0 and reads it back
    // through the instance type -7 pushed at run time, so its runs still need their locals.
    const std::string step =
        "    push.i.e -7\n    push.i.e 7\n    conv.i.v\n    pop.v.v stack.0\n"
        "    push.i.e -7\n    push.v stack.0\n    push.i.e 1\n    add.i.v\n"
        "    call.i show_debug_message 1\n    popz.v\n";
    GameRun r = e2e::RunHeadless(Game("", step, ""));
    ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
    EXPECT_EQ(r.out, "8\n8\n8\n");
}

TEST(Event_Run_EndToEnd, HandlersEndingAtTheirFirstInstructionRunAlikeEveryTime) {
    // The controller performs three user events four times a step: user 0 ends at once (the
    // print after its exit is never reached), user 1 prints and user 2 prints after a branch to
    // the next instruction. The first run of each goes through the interpreter's check, later
    // ones may not: every run must act the same.
    const std::string desc =
        "format 16\nname \"IdleEvents\"\nvariable global steps slot=0\n"
        "code\n"
        ".code idle\n    exit.i\n    push.s \"unreached\"\n    conv.s.v\n    call.i show_debug_message 1\n"
        "    popz.v\n    exit.i\n"
        ".code busy\n    push.s \"busy\"\n    conv.s.v\n    call.i show_debug_message 1\n    popz.v\n    exit.i\n"
        ".code late\n    b next\nnext:\n    push.s \"late\"\n    conv.s.v\n    call.i show_debug_message 1\n"
        "    popz.v\n    exit.i\n"
        ".code control_step\n"
        "    push.i.e 4\n    pop.v.i global.$steps\n"
        "again:\n"
        "    push.i.e 0\n    conv.i.v\n    call.i event_user 1\n    popz.v\n"
        "    push.i.e 1\n    conv.i.v\n    call.i event_user 1\n    popz.v\n"
        "    push.i.e 2\n    conv.i.v\n    call.i event_user 1\n    popz.v\n"
        "    push.v global.$steps\n    push.i.e 1\n    sub.i.v\n    pop.v.v global.$steps\n"
        "    push.v global.$steps\n    push.i.e 0\n    set.i.v gt\n    bt again\n"
        "    call.i game_end 0\n    popz.v\n    exit.i\n"
        "end\n"
        "objects\nobject obj_control\n  event other 10 code=idle\n  event other 11 code=busy\n"
        "  event other 12 code=late\n  event step normal code=control_step\nend\n"
        "rooms\nroom r speed=1000000\n  instance obj_control 0 0\nend\nroom_order 0\n";
    GameRun r = e2e::RunHeadless(desc);
    ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
    EXPECT_EQ(r.out, "busy\nlate\nbusy\nlate\nbusy\nlate\nbusy\nlate\n");
}
