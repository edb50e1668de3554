// The passes of a step over every instance (animation, time lines, alarms, motion and paths,
// outside checks, drawing) among many idle instances: each kind of instance state still gets
// its pass, in its phase, while the instances around it have nothing to do.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/GameCode.h"
#include "support/RunnerLaunch.h"

using namespace e2e;
using runner_test::GameRun;

namespace {

// One kind of instance state: its object's name, what its create event sets, the events it
// has besides (lines of the description naming code entries by their names below), and the
// values its end-step event prints in the third step.
struct StateRow {
    std::string name;
    std::string create;
    std::vector<std::string> report;
    std::string expected;
};

std::string ShowSelf(const std::string& name) { return Show(Var("self.$" + name)); }

}  // namespace

TEST(Runner_Step_Passes, EachKindOfStateGetsItsPassAmongIdleInstances) {
    // Every stateful instance starts at (100, 100) in a 640 x 480 room, between 200 idle
    // instances (no sprite, no events, no motion) before and after them. Values after three
    // steps:
    const std::vector<StateRow> rows = {
        // alarm 0 = 2 fires in the second alarm phase ("alarm"), and is -1 after the third.
        {"alarm", Do("alarm_set", {Num(0), Num(2)}), {"alarm[0]"}, "-1\n"},
        // hspeed 2: x 106 after three moves, xprevious the position before the last one.
        {"speed", Set("self.$hspeed", Num(2)), {"x", "xprevious"}, "106\n104\n"},
        // gravity 1 (downwards): vspeed 1, 2, 3, so y 101, 103, 106.
        {"gravity", Set("self.$gravity", Num(1)), {"y", "vspeed"}, "106\n3\n"},
        // speed 3 with friction 1: 2, 1, 0, so x 102, 103, 103.
        {"friction", Set("self.$speed", Num(3)) + Set("self.$friction", Num(1)), {"x", "speed"}, "103\n0\n"},
        // A path of 100 pixels at 40 per step, absolute, end action stop: 40, 80, then its
        // end in the third step ("end of path"), at position 1 and without a path.
        {"path", Do("path_start", {Num(0), Num(40), Num(0), Num(1)}), {"x", "path_index", "path_position"},
         "100\n-1\n1\n"},
        // Four frames at 1.5 a step: 1.5, 3, then 4.5 wraps to 0.5 with the animation end
        // event ("animation end") in the third step's animation phase.
        {"sprite", Set("self.$sprite_index", Num(0)) + Set("self.$image_speed", Real(1.5)), {"image_index"}, "0.50\n"},
        // No sprite: the image index grows by the image speed every step.
        {"nosprite", Set("self.$image_speed", Real(0.5)), {"image_index", "xprevious"}, "1.50\n100\n"},
        // A time line with moments at 0 and 2 runs "moment 0" in the first step and "moment 2"
        // in the third.
        {"timeline", Set("self.$timeline_index", Num(0)) + Set("self.$timeline_running", Num(1)),
         {"timeline_position"}, "3\n"},
        // Left of the room: the outside event once ("outside"), in the first step.
        {"outside", Set("self.$x", Num(-50)), {"x"}, "-50\n"},
        // No sprite but a draw event: drawn ("draw", printed in the second step).
        {"draw", "", {"visible"}, "1\n"},
    };
    std::string code = Entry("ctl_create", Set("global.$steps", Num(0))) +                    // 0
                       Entry("ctl_begin", Increment("steps")) +                                // 1
                       Entry("ctl_end", IfGlobal("steps", 3, Do("game_end"), "last")) +        // 2
                       Entry("alarm0", Say("alarm")) +                                         // 3
                       Entry("anim_end", Say("animation end")) +                               // 4
                       Entry("path_end", Say("end of path")) +                                 // 5
                       Entry("outside", Say("outside")) +                                      // 6
                       Entry("draw", IfGlobal("steps", 2, Say("draw"), "second")) +            // 7
                       Entry("moment0", Say("moment 0")) +                                     // 8
                       Entry("moment2", Say("moment 2"));                                      // 9
    std::string objects = "object obj_idle\n";
    std::string instances = "  instance obj_ctl 0 0\n";
    for (int k = 0; k < 200; ++k) instances += "  instance obj_idle " + std::to_string(k) + " 7\n";
    std::string expectedReports;
    int entry = 10;
    for (const StateRow& row : rows) {
        std::string report;
        for (const std::string& v : row.report)
            report += v == "alarm[0]" ? Show(Call("alarm_get", {Num(0)})) : ShowSelf(v);
        code += Entry(row.name + "_create", row.create) + Entry(row.name + "_report", IfGlobal("steps", 3, report, "third"));
        objects += "object obj_" + row.name + "\n  event create 0 code=" + std::to_string(entry) +
                   "\n  event step end code=" + std::to_string(entry + 1) + "\n";
        if (row.name == "alarm") objects += "  event alarm 0 code=3\n";
        if (row.name == "sprite") objects += "  event other animation_end code=4\n";
        if (row.name == "path") objects += "  event other end_of_path code=5\n";
        if (row.name == "outside") objects += "  event other outside code=6\n";
        if (row.name == "draw") objects += "  event draw normal code=7\n";
        entry += 2;
        instances += "  instance obj_" + row.name + " 100 100\n";
        expectedReports += row.expected;
    }
    for (int k = 0; k < 200; ++k) instances += "  instance obj_idle " + std::to_string(k) + " 9\n";
    // The controller comes last, so that its end step (which ends the game in the third step)
    // follows every report.
    objects += "object obj_ctl\n  event create 0 code=0\n  event step begin code=1\n  event step end code=2\n";
    const std::string desc = "format 16\nname \"E2EPasses\"\nvariable global steps slot=0\ncode\n" + code +
                             "end\nobjects\n" + objects + "end\nrooms\nroom first width=640 height=480\n" + instances +
                             "end\nroom_order 0\n"
                             "graphics\npage sheet 64 16\nrect sheet 0 0 64 16 0xFFFF0000\n"
                             "entry f0 sheet 0 0 16 16\nentry f1 sheet 16 0 16 16\nentry f2 sheet 32 0 16 16\n"
                             "entry f3 sheet 48 0 16 16\nsprite spr_four 16 16 frames=f0,f1,f2,f3\nend\n"
                             "paths\npath pth_line open\n  point 0 0\n  point 100 0\nend\n"
                             "timelines\ntimeline tl_two\n  moment 0 8\n  moment 2 9\nend\n";
    GameRun r = RunHeadless(desc);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "moment 0\noutside\n"                               // step 1
                     "alarm\ndraw\n"                                     // step 2
                     "animation end\nmoment 2\nend of path\n" +          // step 3, then the reports
                         expectedReports)
        << r.err;
}

TEST(Runner_Step_Passes, WhatWakesInAnIdleRoomStillMovesAndIsDrawn) {
    // Every instance starts without motion or sprite, so that the motion pass and the drawing's
    // walk find nothing to do. One sleeper after another (three steps apart, so that each time
    // the passes have found the room idle again) takes on motion or a sprite by one of the ways
    // a game sets them: its alarm, or the controller's begin step (activation of an instance
    // deactivated in the first step, a new instance with its object's sprite). A moved sleeper
    // reports in the end step of the same step and stops; a drawn one reads its own pixel in the
    // next step's end step (the frame drawn in its step) and goes. Meanwhile the controller
    // destroys one idle instance every step: instances leaving the list leave the others at
    // rest, and what wakes among them is still seen.
    struct Sleeper {
        std::string name;
        int wakeStep;
        std::string wake;  // its alarm 0; empty when the controller wakes it
        std::string object;  // after the object's name: its sprite, or events of its own
        int reportStep;
        std::string report;
        std::string expected;
        int x, y;
    };
    const std::string stop = Set("self.$hspeed", Num(0)) + Set("self.$vspeed", Num(0)) + Set("self.$gravity", Num(0));
    const std::string pixel =
        Show(Call("surface_getpixel", {Var("self.$application_surface"), Sum(Var("self.$x"), Num(8)),
                                       Sum(Var("self.$y"), Num(8))})) +
        Do("instance_destroy");
    // Object indices: obj_idle 0, then the sleepers' in this order, then the controller.
    const std::vector<Sleeper> sleepers = {
        {"hspeed", 3, Set("self.$hspeed", Num(2)), "", 3, ShowSelf("x") + stop, "102", 100, 100},
        {"speed", 6, Set("self.$speed", Num(2)), "", 6, ShowSelf("x") + stop, "102", 100, 100},
        {"gravity", 9, Set("self.$gravity", Num(1)), "", 9, ShowSelf("y") + stop, "101", 100, 100},
        {"motion_add", 12, Do("motion_add", {Num(0), Num(2)}), "", 12, ShowSelf("x") + stop, "102", 100, 100},
        // The whole path in one step: it ends there, leaving the instance at rest.
        {"path", 15, Do("path_start", {Num(0), Num(100), Num(0), Num(1)}), "", 15, ShowSelf("x"), "100", 50, 100},
        // A move by 0 turns -0 into 0 (which arctan2 (0, x) tells apart: pi for -0).
        {"negzero", 18, Set("self.$x", Real(-0.0)), "", 18, Show(Call("arctan2", {Num(0), Var("self.$x")})), "0", 100,
         100},
        {"dmove", 21, "", "\n  event create 0 code=1", 21, ShowSelf("x") + stop, "102", 100, 100},
        {"sprite_var", 24, Set("self.$sprite_index", Num(0)), "", 25, pixel, "255", 200, 20},
        // Changes into obj_spr_change (index 10), whose end step reports.
        {"change", 27, Do("instance_change", {Num(10), Num(0)}), "", 0, "", "", 240, 20},
        {"spr_change", 0, "", " sprite=0", 28, pixel, "255", -1, -1},
        // Made by the controller.
        {"spr_new", 30, "", " sprite=0", 31, pixel, "255", -1, -1},
        {"dspr", 33, "", " sprite=0", 34, pixel, "255", 320, 20},
    };
    std::string code = Entry("ctl_create", Set("global.$steps", Num(0))) +  // 0
                       Entry("dmove_create", Set("self.$hspeed", Num(2)));  // 1
    // with (instance_find(obj_idle, 0)) instance_destroy();
    const std::string destroyIdle = Call("instance_find", {Num(0), Num(0)}) +
                                    "    conv.v.i\n    pushenv idle_after\nidle_body:\n" + Do("instance_destroy") +
                                    "    popenv idle_body\nidle_after:\n";
    std::string ctlBegin =
        Increment("steps") + destroyIdle +
        IfGlobal("steps", 1, Do("instance_deactivate_object", {Num(7)}) + Do("instance_deactivate_object", {Num(12)}),
                 "first") +
        IfGlobal("steps", 21, Do("instance_activate_object", {Num(7)}), "dmove") +
        IfGlobal("steps", 30, Do("instance_create", {Num(280), Num(20), Num(11)}), "spr_new") +
        IfGlobal("steps", 33, Do("instance_activate_object", {Num(12)}), "dspr");
    // The room's colour where no sprite is, the idle instances left (400 less one a step), and
    // the end.
    const std::string ctlEnd =
        IfGlobal("steps", 36,
                 Show(Call("surface_getpixel", {Var("self.$application_surface"), Num(368), Num(28)})) +
                     Show(Call("instance_number", {Num(0)})) + Do("game_end"),
                 "last");
    code += Entry("ctl_begin", ctlBegin) + Entry("ctl_end", ctlEnd);  // 2, 3
    std::string objects = "object obj_idle\n";
    std::string instances = "  instance obj_ctl 0 0\n";
    for (int k = 0; k < 200; ++k) instances += "  instance obj_idle " + std::to_string(k) + " 7\n";
    std::string expected;
    int entry = 4;
    for (const Sleeper& s : sleepers) {
        std::string events;
        if (!s.wake.empty()) {
            code += Entry(s.name + "_create", Do("alarm_set", {Num(0), Num(s.wakeStep)})) + Entry(s.name + "_wake", s.wake);
            events += "  event create 0 code=" + std::to_string(entry) + "\n  event alarm 0 code=" +
                      std::to_string(entry + 1) + "\n";
            entry += 2;
        }
        if (!s.report.empty()) {
            code += Entry(s.name + "_report", IfGlobal("steps", s.reportStep, s.report, "report"));
            events += "  event step end code=" + std::to_string(entry++) + "\n";
            expected += s.expected + "\n";
        }
        objects += "object obj_" + s.name + s.object + "\n" + events;
        if (s.x >= 0) instances += "  instance obj_" + s.name + " " + std::to_string(s.x) + " " + std::to_string(s.y) + "\n";
    }
    for (int k = 0; k < 200; ++k) instances += "  instance obj_idle " + std::to_string(k) + " 9\n";
    objects += "object obj_ctl\n  event create 0 code=0\n  event step begin code=2\n  event step end code=3\n";
    const std::string desc = "format 16\nname \"E2EWoken\"\nvariable global steps slot=0\ncode\n" + code +
                             "end\nobjects\n" + objects + "end\nrooms\nroom first width=640 height=480 colour=0x000000\n" +
                             instances + "end\nroom_order 0\n"
                             "graphics\npage sheet 16 16\nrect sheet 0 0 16 16 0xFFFF0000\nentry f0 sheet 0 0 16 16\n"
                             "sprite spr_red 16 16 frames=f0\nend\n"
                             "paths\npath pth_line open\n  point 0 0\n  point 100 0\nend\n";
    GameRun r = RunHeadless(desc);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The sleepers in order; red (as surface_getpixel reads it) where each sprite was drawn, and
    // black where none is.
    EXPECT_EQ(r.out, expected + "0\n364\n") << r.err;
}
