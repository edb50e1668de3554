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
