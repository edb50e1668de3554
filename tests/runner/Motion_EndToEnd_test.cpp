// Motion, paths, time lines and the motion and geometry built-ins through the real runner: each
// answer printed with show_debug_message from a built game.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "support/GameCode.h"
#include "support/RunnerLaunch.h"

using namespace e2e;
using runner_test::GameRun;

namespace {

// The output without the run-time error reports, and their count.
std::string WithoutErrors(const std::string& out, int* errors) {
    std::string kept;
    *errors = 0;
    size_t at = 0;
    for (size_t e; (e = out.find("ERROR!!! :: ", at)) != std::string::npos;) {
        kept += out.substr(at, e - at);
        const size_t lineEnd = out.find('\n', e);
        const size_t close = out.find("\n#", lineEnd);
        const size_t end = close == std::string::npos ? std::string::npos : out.find("\n\n", close + 1);
        ++*errors;
        if (end == std::string::npos) return kept;
        at = end + 2;
    }
    return kept + out.substr(at);
}

// Prints a built-in variable of self.
std::string ShowVar(const std::string& name) { return Show(Var("self.$" + name)); }

// A game whose probe object (at 0, 0 in a 640 x 480 room) runs `create` in its create event and
// then ends the game; `more` adds objects and `instances` room instances.
std::string ProbeGame(const std::string& create, const std::string& moreObjects = "",
                      const std::string& moreInstances = "", const std::string& header = "",
                      const std::string& tail = "") {
    return "format 16\nname \"E2EMotion\"\n" + header + "code\n" + Entry("probe_create", create + Do("game_end")) +
           "end\nobjects\nobject obj_probe\n  event create 0 code=0\n" + moreObjects +
           "end\nrooms\nroom first width=640 height=480\n  instance obj_probe 0 0\n" + moreInstances +
           "end\nroom_order 0\n" + tail;
}

}  // namespace

TEST(Motion_EndToEnd, MotionFieldsWrapSnapAndDistances) {
    const std::string create =
        // Components into speed and direction, and directions brought into 0..360.
        Set("self.$hspeed", Num(3)) + Set("self.$vspeed", Num(-4)) + ShowVar("speed") + ShowVar("direction") +
        Set("self.$direction", Num(-90)) + ShowVar("direction") + Set("self.$direction", Num(720)) +
        ShowVar("direction") + Do("motion_set", {Num(90), Num(5)}) + ShowVar("hspeed") + ShowVar("vspeed") +
        Do("motion_add", {Num(270), Num(5)}) + ShowVar("speed") +
        // move_wrap by the margin alone, move_snap with ties to even and a grid of 0.
        Set("self.$x", Num(-1)) + Do("move_wrap", {Num(1), Num(0), Num(0)}) + ShowVar("x") +
        Set("self.$x", Num(641)) + Do("move_wrap", {Num(1), Num(0), Num(0)}) + ShowVar("x") +
        Set("self.$x", Real(14.5)) + Set("self.$y", Real(3.7)) + Do("move_snap", {Num(1), Num(0)}) + ShowVar("x") +
        ShowVar("y") + Set("self.$y", Num(0)) +
        Set("self.$x", Real(32.0005)) + Show(Call("place_snapped", {Num(16), Num(16)})) +
        Set("self.$x", Real(32.002)) + Show(Call("place_snapped", {Num(16), Num(16)})) +
        Show(Call("place_snapped", {Num(0), Num(0)})) +
        // Distances: to a point from the instance's own pixel, to an instance 100,000 pixels
        // away (the squared gap does not fit 32 bits).
        Set("self.$x", Num(0)) + Show(Call("distance_to_point", {Num(3), Num(4)})) +
        Show(Call("distance_to_object", {Num(1)})) + Show(Call("distance_to_object", {Num(-1)})) +
        Show(Call("instance_nearest", {Num(0), Num(0), Num(100002)})) +
        Show(Call("instance_nearest", {Num(0), Num(0), Num(-3)})) +
        Show(Call("instance_furthest", {Num(0), Num(0), Num(-3)})) +
        // move_towards_point at its own place heads right.
        Do("move_towards_point", {Num(0), Num(0), Num(2)}) + ShowVar("direction") + ShowVar("hspeed");
    GameRun r = RunHeadless(ProbeGame(create, "object obj_far\n", "  instance obj_far 100000 46341\n"));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out,
              "5\n53.13\n270\n0\n0\n-5\n0\n"
              "639\n1\n14\n3.70\n"
              "1\n0\n1\n"
              "5\n110215.64\n1000000\n-4\n100001\n100002\n"
              "0\n2\n");
}

// Boxes and collisions read the sprites of the game file: a 32 x 32 sprite with its origin at
// 16, 16 placed at 100, 100 gives the box 84, 84, 115, 115, and the box meets another instance
// of that sprite where the boxes overlap.
TEST(Motion_EndToEnd, BoxesAndMeetingsComeFromTheGameFilesSprites) {
    const std::string create = Set("self.$sprite_index", Num(0)) + Set("self.$x", Num(100)) +
                               Set("self.$y", Num(100)) + ShowVar("sprite_width") + ShowVar("bbox_left") +
                               ShowVar("bbox_top") + ShowVar("bbox_right") + ShowVar("bbox_bottom") +
                               Show(Call("place_meeting", {Num(120), Num(100), Num(1)})) +
                               Show(Call("place_meeting", {Num(200), Num(100), Num(1)}));
    const std::string graphics =
        "graphics\npage sheet 64 32\nrect sheet 0 0 32 32 0xFFFF0000\nentry block sheet 0 0 32 32\n"
        "sprite spr_block 32 32 origin=16,16 frames=block mask=solid\nend\n";
    GameRun r = RunHeadless(ProbeGame(create, "object obj_other sprite=0\n", "  instance obj_other 150 100\n", "", graphics));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "32\n84\n84\n115\n115\n1\n0\n") << r.err;
}

TEST(Motion_EndToEnd, GeometryTests) {
    const std::string create =
        Show(Call("point_in_triangle", {Num(10), Num(0), Num(0), Num(0), Num(10), Num(10), Num(10), Num(0)})) +
        Show(Call("point_in_triangle", {Num(0), Num(0), Num(0), Num(0), Num(10), Num(10), Num(10), Num(0)})) +
        Show(Call("point_in_triangle", {Num(1), Num(1), Num(0), Num(0), Num(5), Num(5), Num(9), Num(9)})) +
        Show(Call("point_in_rectangle", {Num(5), Num(5), Num(10), Num(10), Num(0), Num(0)})) +
        Show(Call("point_in_circle", {Num(3), Num(4), Num(0), Num(0), Num(5)})) +
        Show(Call("rectangle_in_rectangle", {Num(0), Num(0), Num(10), Num(10), Num(0), Num(0), Num(10), Num(10)})) +
        Show(Call("rectangle_in_rectangle", {Num(0), Num(0), Num(10), Num(10), Num(10), Num(0), Num(20), Num(10)})) +
        Show(Call("rectangle_in_rectangle", {Num(0), Num(0), Num(10), Num(10), Num(11), Num(0), Num(20), Num(10)})) +
        Show(Call("rectangle_in_circle", {Num(-1), Num(-1), Num(1), Num(1), Num(0), Num(0), Num(5)})) +
        Show(Call("rectangle_in_circle", {Num(-10), Num(-10), Num(10), Num(10), Num(0), Num(0), Num(1)})) +
        Show(Call("rectangle_in_circle", {Num(20), Num(20), Num(30), Num(30), Num(0), Num(0), Num(1)})) +
        Show(Call("rectangle_in_triangle",
                  {Num(1), Num(1), Num(2), Num(2), Num(0), Num(0), Num(0), Num(100), Num(100), Num(0)}));
    GameRun r = RunHeadless(ProbeGame(create));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "0\n1\n0\n0\n1\n1\n2\n0\n1\n2\n0\n1\n");
}

TEST(Motion_EndToEnd, GridBuiltinsAndTheirErrors) {
    // A route around a wall written into the game file's path; the grid's cells read back 0
    // after the search; bad sizes and a missing path are reported without ending the game.
    const std::string create =
        Set("global.$g", Call("mp_grid_create", {Num(0), Num(0), Num(3), Num(3), Num(10), Num(10)})) +
        Show(Var("global.$g")) + Do("mp_grid_add_cell", {Var("global.$g"), Num(1), Num(0)}) +
        Do("mp_grid_add_cell", {Var("global.$g"), Num(1), Num(1)}) +
        Show(Call("mp_grid_path", {Var("global.$g"), Num(0), Num(5), Num(5), Num(25), Num(5), Num(1)})) +
        Show(Call("mp_grid_get_cell", {Var("global.$g"), Num(0), Num(2)})) +
        Show(Call("mp_grid_get_cell", {Var("global.$g"), Num(1), Num(1)})) +
        Show(Call("mp_grid_get_cell", {Var("global.$g"), Num(5), Num(5)})) +
        Show(Call("mp_grid_path", {Var("global.$g"), Num(7), Num(5), Num(5), Num(25), Num(5), Num(1)})) +
        Show(Call("mp_grid_create", {Num(0), Num(0), Num(3), Num(3), Num(0), Num(10)})) +
        Show(Call("mp_grid_create", {Num(0), Num(0), Num(-1), Num(3), Num(10), Num(10)})) +
        Show(Call("mp_grid_create", {Num(0), Num(0), Num(70000), Num(70000), Num(1), Num(1)})) +
        Do("mp_grid_destroy", {Var("global.$g")}) +
        Show(Call("mp_grid_create", {Num(0), Num(0), Num(1), Num(1), Num(1), Num(1)})) +
        // The planners' path check.
        Show(Call("mp_linear_path", {Num(9), Num(0), Num(0), Num(1), Num(0)}));
    GameRun run =
        RunHeadless(ProbeGame(create, "", "", "variable global g\n", "paths\npath pth_route open\nend\n"));
    // The errors are not fatal; a headless run that met errors ends with exit code 1.
    EXPECT_EQ(run.exitCode, 1) << run.err;
    int errors = 0;
    EXPECT_EQ(WithoutErrors(run.out, &errors), "0\n1\n0\n-1\n-1\n0\n-1\n-1\n-1\n0\n0\n");
    EXPECT_EQ(errors, 5);
    EXPECT_EQ(CountOf(run.out, "\nTrying to assign to a non-existing path.\n"), 2) << run.out;
    EXPECT_EQ(CountOf(run.out, "\nmp_grid_create: invalid grid size\n"), 3) << run.out;
}

TEST(Motion_EndToEnd, TimeLinesAndPathsThroughTheSteps) {
    // obj_ctl counts the steps in its begin step (time lines run right after it) and ends the
    // game in step 25. Time line 0 (moments 0, 10, 20) prints the step; time line 1 (moments 10
    // and 20) runs backwards from 15 at speed -10. obj_walker follows the path backwards from
    // its end at speed 2 and prints x in its end steps 1 to 6.
    const std::string code =
        Entry("ctl_begin", Increment("steps")) +                                                           // 0
        Entry("ctl_end", IfGlobal("steps", 25, Do("game_end"), "done")) +                                   // 1
        Entry("tl_create", Set("self.$timeline_index", Num(0)) + Set("self.$timeline_running", Num(1))) +   // 2
        Entry("back_create", Set("self.$timeline_index", Num(1)) + Set("self.$timeline_position", Num(15)) +
                                 Set("self.$timeline_speed", Num(-10)) + Set("self.$timeline_running", Num(1))) +  // 3
        Entry("back_end", IfGlobal("steps", 1, Show(Var("self.$timeline_position")), "first")) +           // 4
        Entry("walker_create", Do("path_start", {Num(0), Num(-2), Num(0), Num(1)}) + ShowVar("x")) +        // 5
        Entry("walker_end", Var("global.$steps") + "    push.i 6\n    set.i.v le\n    bf late\n" + ShowVar("x") +
                                "late:\n") +                                                               // 6
        Entry("walker_path_end", Say("end of path")) +                                                     // 7
        Entry("moment_step", Show(Var("global.$steps"))) +                                                 // 8
        Entry("back_10", Say("back 10")) +                                                                 // 9
        Entry("back_20", Say("back 20")) +                                                                 // 10
        Entry("ctl_create", Set("global.$steps", Num(0)));                                                 // 11
    const std::string desc = "format 16\nname \"E2ETimeLines\"\nvariable global steps slot=0\ncode\n" + code + R"(end
objects
object obj_ctl
  event create 0 code=11
  event step begin code=0
  event step end code=1
object obj_tl
  event create 0 code=2
object obj_back
  event create 0 code=3
  event step end code=4
object obj_walker
  event create 0 code=5
  event step end code=6
  event other 8 code=7
end
rooms
room first
  instance obj_ctl 0 0
  instance obj_tl 0 0
  instance obj_back 0 0
  instance obj_walker 50 50
end
room_order 0
timelines
timeline tl_steps
  moment 0 8
  moment 10 8
  moment 20 8
timeline tl_back
  moment 10 9
  moment 20 10
end
paths
path pth_line open
  point 0 0
  point 8 0
end
)";
    GameRun r = RunHeadless(desc);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out,
              "8\n"                                    // the walker starts at the path's end
              "1\nback 10\n5\n6\n"                     // step 1
              "4\n2\nend of path\n8\n8\n8\n"           // steps 2 to 6: "stop" ends at position 1
              "11\n21\n");
}

// A time line whose moments the file lists out of time order loads as it stands: the game
// starts and runs.
TEST(Motion_EndToEnd, TimeLineMomentsOutOfOrderLoadAsTheyStand) {
    GameRun r = RunHeadless(
        ProbeGame(Say("loaded"), "", "", "", "timelines\ntimeline tl_late\n  moment 20 0\n  moment 10 0\nend\n"));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "loaded\n") << r.err;
}

TEST(Motion_EndToEnd, DamagedMotionChunksFailTheLoad) {
    struct Case {
        const char* name;
        CGameBuilder game;
        const char* mentions;
    };
    std::vector<Case> cases;
    auto add = [&](const char* name, const char* tag, const std::function<void(CChunkBuilder&)>& fill) {
        CGameBuilder b;
        runner_test::AddStartRoom(b);
        fill(b.AddChunk(tag));
        cases.push_back({name, std::move(b), tag});
    };
    add("path count beyond the chunk", "PATH", [](CChunkBuilder& c) { c.U32(0x0FFFFFFF); });
    add("path points beyond the file", "PATH", [](CChunkBuilder& c) {
        c.U32(1).Ref("p").Label("p").Text("p").I32(0).I32(1).I32(4).I32(0x10000000);
    });
    add("negative point count", "PATH",
        [](CChunkBuilder& c) { c.U32(1).Ref("p").Label("p").Text("p").I32(0).I32(1).I32(4).I32(-1); });
    add("moment event record outside the file", "TMLN", [](CChunkBuilder& c) {
        c.U32(1).Ref("t").Label("t").Text("t").I32(1).I32(0).U32(0x7FFFFFF0);
    });
    add("moment count beyond the file", "TMLN",
        [](CChunkBuilder& c) { c.U32(1).Ref("t").Label("t").Text("t").I32(0x20000000); });
    for (Case& c : cases) {
        runner_test::GameFolder g;
        g.Write(c.game);
        runner_test::RunResult r = g.Run();
        EXPECT_EQ(r.exitCode, 1) << c.name << ": " << r.err;
        EXPECT_NE(r.err.find(c.mentions), std::string::npos) << c.name << ": " << r.err;
    }
}

// The instance queries, the motion commands and the linear and potential steps on 16 x 16 block
// sprites of the game file (boxes only): the probe (id 100001) meets a solid wall at x 100, a
// ghost that is not solid at x 200 and two twins as far from the origin as each other.
TEST(Motion_EndToEnd, QueriesMotionCommandsAndPlannerSteps) {
    auto at = [](int x, int y) { return Set("self.$x", Num(x)) + Set("self.$y", Num(y)); };
    const std::string create =
        Set("self.$sprite_index", Num(0)) + at(0, 0) +
        // Solid against all: the ghost stops place_empty only.
        Show(Call("place_free", {Num(90), Num(0)})) + Show(Call("place_free", {Num(190), Num(0)})) +
        Show(Call("place_empty", {Num(190), Num(0)})) +
        // Shapes: notme skips self even where only self is; a circle of radius 0 is its point.
        Show(Call("collision_point", {Num(5), Num(5), Num(-3), Num(0), Num(1)})) +
        Show(Call("collision_point", {Num(5), Num(5), Num(-3), Num(0), Num(0)})) +
        Show(Call("collision_rectangle", {Num(95), Num(5), Num(105), Num(6), Num(1), Num(0), Num(0)})) +
        Show(Call("collision_circle", {Num(205), Num(5), Num(0), Num(-3), Num(0), Num(0)})) +
        Show(Call("collision_ellipse", {Num(216), Num(0), Num(230), Num(20), Num(-3), Num(0), Num(0)})) +
        Show(Call("collision_line", {Num(150), Num(8), Num(250), Num(8), Num(-3), Num(0), Num(0)})) +
        Show(Call("instance_position", {Num(105), Num(5), Num(-3)})) +
        Show(Call("position_meeting", {Num(305), Num(5), Num(-3)})) +
        Show(Call("position_empty", {Num(205), Num(5)})) +
        // instance_place finds the wall and leaves self where it was.
        Show(Call("instance_place", {Num(95), Num(0), Num(-3)})) + ShowVar("x") +
        // Ties keep the earlier twin; an instance id is never searched.
        Show(Call("instance_nearest", {Num(0), Num(0), Num(3)})) +
        Show(Call("instance_furthest", {Num(0), Num(0), Num(3)})) +
        Show(Call("instance_nearest", {Num(0), Num(0), Num(100002)})) +
        Show(Call("distance_to_object", {Num(1)})) + Show(Call("distance_to_object", {Num(-1)})) +
        // Contact and outside: to the wall's edge, out of it to the left, and move_contact from
        // inside the wall moves out in its direction; a maximum distance counts its steps.
        Do("move_contact_solid", {Num(0), Num(0)}) + ShowVar("x") + at(95, 0) +
        Do("move_outside_solid", {Num(180), Num(50)}) + ShowVar("x") + at(95, 0) + Do("move_contact", {Num(0)}) +
        ShowVar("x") + at(60, 0) + Do("move_contact_all", {Num(0), Num(3)}) + ShowVar("x") +
        // A bounce off the wall's side reverses hspeed only.
        at(84, 0) + Set("self.$hspeed", Num(2)) + Set("self.$vspeed", Num(1)) + Do("move_bounce_solid", {Num(0)}) +
        ShowVar("hspeed") + ShowVar("vspeed") + Set("self.$speed", Num(0)) +
        // Linear steps: a goal within one step is reached, or counts as reached on a solid; a
        // farther one is a step away, heading for it.
        at(40, 40) + Show(Call("mp_linear_step", {Num(43), Num(40), Num(5), Num(0)})) + ShowVar("x") +
        at(84, 0) + Show(Call("mp_linear_step", {Num(87), Num(0), Num(5), Num(0)})) + ShowVar("x") +
        Show(Call("mp_linear_step", {Num(84), Num(20), Num(5), Num(0)})) + ShowVar("y") + ShowVar("direction") +
        // Potential step: facing 0 with the goal behind, the first direction tried that turns no
        // more than 30 degrees is 180 - 150.
        at(500, 300) + Set("self.$direction", Num(0)) +
        Show(Call("mp_potential_step", {Num(450), Num(300), Num(2), Num(0)})) + ShowVar("direction") +
        // The planners: a factor below 1 fails at once; a straight path into the wall fails and
        // puts self back.
        at(0, 0) + Show(Call("mp_potential_path", {Num(0), Num(450), Num(300), Num(2), Real(0.5), Num(0)})) +
        Show(Call("mp_linear_path", {Num(0), Num(150), Num(0), Num(4), Num(0)})) + ShowVar("x") +
        Show(Call("mp_linear_path", {Num(0), Num(0), Num(40), Num(4), Num(0)})) + ShowVar("y") +
        // path_end leaves the path and the place.
        Do("path_start", {Num(1), Num(1), Num(0), Num(0)}) + ShowVar("path_index") + Do("path_end") +
        ShowVar("path_index") + ShowVar("x") +
        // move_random lands on the snap grid; position_destroy removes the ghost at once from
        // the counts.
        Do("move_random", {Num(32), Num(32)}) + Show(Call("place_snapped", {Num(32), Num(32)})) +
        Show(Call("place_free", {Var("self.$x"), Var("self.$y")})) + Do("position_destroy", {Num(205), Num(5)}) +
        Show(Call("instance_number", {Num(2)}));
    const std::string graphics =
        "graphics\npage sheet 32 16\nrect sheet 0 0 16 16 0xFFFF0000\nentry block sheet 0 0 16 16\n"
        "sprite spr_block 16 16 frames=block mask=solid\nend\n";
    const std::string objects = "object obj_wall sprite=0 solid\nobject obj_ghost sprite=0\nobject obj_twin sprite=0\n";
    const std::string instances = "  instance obj_wall 100 0\n  instance obj_ghost 200 0\n"
                                  "  instance obj_twin 300 400\n  instance obj_twin 400 300\n";
    const std::string paths = "paths\npath pth_plan open\npath pth_walk open\n  point 0 0\n  point 50 0\nend\n";
    GameRun r = RunHeadless(ProbeGame(create, objects, instances, graphics, paths));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out,
              "0\n1\n0\n"                                      // place_free, place_empty
              "-4\n100001\n100002\n100003\n-4\n100003\n"       // shapes
              "100002\n0\n0\n100002\n0\n"                      // position, place
              "100004\n100004\n-4\n85\n1000000\n"              // nearest, furthest, distance
              "84\n84\n116\n63\n"                              // contact and outside
              "-2\n1\n"                                        // bounce
              "1\n43\n1\n84\n0\n5\n270\n"                      // linear steps
              "0\n30\n"                                        // potential step
              "0\n0\n0\n1\n0\n"                                // planners
              "1\n-1\n0\n"                                     // path_end
              "1\n1\n0\n")
        << r.err;
}
