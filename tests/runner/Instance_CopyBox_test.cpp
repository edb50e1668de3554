// instance_copy of an instance whose box was read and then changed by a scale and a move: the
// copy takes the source's box with it, and every reader of boxes finds the copy where the
// source was when copied, in the step of the copy and in the next (the collision checks of the
// built-ins and the collision events of the step), in the plain run loop and in the debugger's.
#include <gtest/gtest.h>

#include <string>

#include "StepStart_GameCode.h"
#include "support/GameCode.h"
#include "support/InProcessGame.h"
#include "support/RunnerLaunch.h"

using namespace e2e;
using runner_test::GameRun;

namespace {

enum { kSource, kWall };
constexpr int kSourceId = 100001, kWallId = 100002;

std::string Labelled(const std::string& label, const std::string& value) {
    return Show(Sum(Text(label), Call("string", {value})));
}

// What the checks of boxes see of the copy: its own box, a meeting of the wall from its place,
// the rectangle at the wall's left edge (inside the copy's box only), and the wall's look for
// an obj_src at its own place.
std::string Checks(const std::string& tag) {
    const std::string ofCopy =
        Labelled(tag + " copy box: ", Var("self.$bbox_left")) + Labelled(tag + " copy right: ", Var("self.$bbox_right")) +
        Labelled(tag + " copy meets wall: ", Call("place_meeting", {Var("self.$x"), Var("self.$y"), Num(kWall)}));
    return "    push.g.v global.$copy\n    conv.v.i\n    pushenv " + tag + "_copy_end\n" + tag + "_copy_body:\n" + ofCopy +
           "    popenv " + tag + "_copy_body\n" + tag + "_copy_end:\n" +
           Labelled(tag + " rectangle: ",
                    Call("collision_rectangle", {Num(284), Num(100), Num(285), Num(101), Num(kSource), Num(0), Num(0)})) +
           WithObject(kWallId, Labelled(tag + " wall finds: ", Call("instance_place", {Var("self.$x"), Var("self.$y"), Num(kSource)})),
                      tag + "_wall");
}

// obj_src (a 32 x 32 box round its origin at 16, 16) at 100, 100, obj_wall at 300, 100 (box
// 284..315) whose collision event with obj_src names the other, and a controller whose begin
// step counts the steps. In step 1 the source is scaled by 4 and moved to 250 (box 186..313,
// reaching into the wall), its box read, copied, and then moved back to 20 and unscaled: only
// the copy reaches the wall. The controller checks in steps 1 and 2 and ends the game in 3.
std::string Game() {
    std::string code;
    int entry = 0;
    auto add = [&](const std::string& name, const std::string& body) {
        code += Entry(name, body);
        return std::to_string(entry++);
    };
    const std::string copy = Set("self.$image_xscale", Num(4)) + Set("self.$x", Num(250)) +
                             Labelled("source box: ", Var("self.$bbox_left")) +
                             Set("global.$copy", Call("instance_copy", {Num(0)})) + Set("self.$x", Num(20)) +
                             Set("self.$image_xscale", Num(1));
    const std::string wallMeets = add("wall_meets", Labelled("wall meets: ", Var("other.$id")));
    const std::string ctlCreate = add("ctl_create", Set("global.$steps", Num(0)) + Set("global.$copy", Num(-4)));
    const std::string ctlBegin =
        add("ctl_begin", Increment("steps") + Labelled("step ", Var("global.$steps")) +
                             IfGlobal("steps", 1, WithObject(kSourceId, copy, "cp") + Checks("same"), "a") +
                             IfGlobal("steps", 2, Checks("next"), "b") + IfGlobal("steps", 3, Do("game_end"), "c"));
    return "format 16\nname \"CopyBox\"\nvariable global steps slot=0\nvariable global copy slot=1\ncode\n" + code +
           "end\nobjects\nobject obj_src sprite=0\nobject obj_wall sprite=0\n  event collision obj_src code=" + wallMeets +
           "\nobject obj_ctl\n  event create 0 code=" + ctlCreate + "\n  event step begin code=" + ctlBegin +
           "\nend\nrooms\nroom first width=640 height=480\n  instance obj_src 100 100\n  instance obj_wall 300 100\n"
           "  instance obj_ctl 0 0\nend\nroom_order 0\n"
           "graphics\npage sheet 32 32\nrect sheet 0 0 32 32 0xFFFF0000\nentry block sheet 0 0 32 32\n"
           "sprite spr_block 32 32 origin=16,16 frames=block mask=solid\nend\n";
}

const char* const kOutput = R"(step 1
source box: 186
same copy box: 186
same copy right: 313
same copy meets wall: 1
same rectangle: 100004
same wall finds: 100004
wall meets: 100004
step 2
next copy box: 186
next copy right: 313
next copy meets wall: 1
next rectangle: 100004
next wall finds: 100004
wall meets: 100004
step 3
)";

}  // namespace

TEST(Instance_CopyBox, TheCopysBoxIsReadWhereTheSourceWas) {
    GameRun r = RunHeadless(Game());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, kOutput) << r.err;
    EXPECT_EQ(runner_test::OutputInDebuggerLoop(Game(), 5), r.out);
}
