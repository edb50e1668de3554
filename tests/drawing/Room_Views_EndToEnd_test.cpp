// Views through the real runner on SDL's offscreen driver: following instances (borders, room
// limits, speed limits, following by id), and the order in which a frame runs the draw events
// of its views and of the GUI pass.
#include <gtest/gtest.h>

#include "support/GameCode.h"
#include "support/RunnerLaunch.h"

using namespace e2e;
using runner_test::GameFolder;
using runner_test::RunResult;

namespace {

// A room 640 x 480 with views on and one view; obj_target stands at (x, 100) with id 100000.
// The room's creation code sets the view's fields; in its second step the target prints
// view_xview[0], which the first frame's drawing moved, and ends the game.
std::string FollowGame(const std::string& view, double x, const std::string& setup) {
    const std::string code = Entry("room_code", setup) + Entry("place", Set("self.$x", Real(x))) +
                             Entry("target_step", Increment("steps") +
                                                      IfGlobal("steps", 2, Show(Var("self.$view_xview")) + Do("game_end"),
                                                               "done"));
    return "format 16\nname \"E2EFollow\"\nlast_instance_id 99999\nvariable global steps slot=0\ncode\n" + code +
           "end\nobjects\nobject obj_target\n  event step normal code=target_step\nend\nrooms\n"
           "room first views creation=room_code\n  instance obj_target 0 100 id=100000 creation=place\n  " + view +
           "\nend\nroom_order first\n";
}

std::string SetView(const std::string& name, int value) { return Set("self.$" + name, Num(value)); }

RunResult Play(const GameFolder& folder) { return folder.Start({{}, {}, {}, false}); }

}  // namespace

TEST(Room_Views_EndToEnd, ViewsFollowTheirInstanceWithinTheRoomAndTheirSpeed) {
    const std::string init = Set("global.$steps", Num(0));
    struct Case {
        const char* why;
        std::string view;
        double x;
        std::string setup;
        const char* expected;
    };
    const Case cases[] = {
        {"a view wider than the room ends left of it",
         "view x=0 y=0 w=800 h=480 port_w=800 port_h=480 follow=obj_target", 600, "", "-160\n"},
        {"a border of half the view centres the floor of x", "view x=0 y=0 w=320 h=240 follow=obj_target", 300.7,
         SetView("view_hborder", 160), "140\n"},
        {"the instance beyond the right border pulls the view", "view x=0 y=0 w=320 h=240 follow=obj_target", 600, "",
         "312\n"},
        {"speed 0 freezes the view", "view x=0 y=0 w=320 h=240 follow=obj_target", 600, SetView("view_hspeed", 0),
         "0\n"},
        {"speed 5 moves it by 5", "view x=0 y=0 w=320 h=240 follow=obj_target", 600, SetView("view_hspeed", 5), "5\n"},
        {"instance id 100000 is followed by id", "view x=0 y=0 w=320 h=240", 600, SetView("view_object", 100000),
         "312\n"},
        {"object 99999 is an object index that names nothing", "view x=0 y=0 w=320 h=240", 600,
         SetView("view_object", 99999), "0\n"},
        {"a port whose far edge lies past the 32-bit range still follows",
         "view x=0 y=0 w=320 h=240 port_x=2000000000 port_w=2000000000 follow=obj_target", 600, "", "312\n"},
        {"so does one whose far edge lies before it",
         "view x=0 y=0 w=320 h=240 port_y=-2000000000 port_h=-2000000000 follow=obj_target", 600, "", "312\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        GameFolder folder(FollowGame(c.view, c.x, init + c.setup));
        const RunResult r = Play(folder);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(folder.Output(), c.expected);
    }
}

TEST(Room_Views_EndToEnd, AFrameRunsTheDrawEventsOfEachVisibleViewThenTheGuiPass) {
    // Two visible views (0 and 2) and a hidden one (1): each event prints its name and
    // view_current; the first frame's events are printed, then the game ends in the second step.
    auto say = [](const std::string& what) { return Show(Text(what + " ") + Call("string", {Var("self.$view_current")}) + "    add.v.v\n"); };
    const std::string code =
        Entry("pre", say("pre")) + Entry("begin", say("begin")) + Entry("draw", say("draw")) + Entry("end", say("end")) +
        Entry("post", say("post")) + Entry("gui_begin", say("gui begin")) + Entry("gui", say("gui")) +
        Entry("gui_end", say("gui end")) +
        Entry("step", Increment("steps") + IfGlobal("steps", 2, Do("game_end"), "done")) +
        Entry("room_code", Set("global.$steps", Num(0)));
    const std::string objects = R"(object obj_drawer
  event draw 76 code=pre
  event draw 72 code=begin
  event draw normal code=draw
  event draw 73 code=end
  event draw 77 code=post
  event draw 74 code=gui_begin
  event draw gui code=gui
  event draw 75 code=gui_end
  event step normal code=step
)";
    struct Case {
        const char* why;
        const char* views;
        const char* expected;
    };
    const Case cases[] = {
        {"two visible views of three",
         "  view x=0 y=0 w=320 h=240 port_w=320 port_h=240\n  view hidden\n  view x=0 y=0 w=320 h=240 port_x=320 port_w=320 "
         "port_h=240\n",
         "pre 0\nbegin 0\ndraw 0\nend 0\nbegin 2\ndraw 2\nend 2\npost 0\ngui begin 0\ngui 0\ngui end 0\n"},
        {"views on but none visible: no room contents", "  view hidden\n",
         "pre 0\npost 0\ngui begin 0\ngui 0\ngui end 0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const std::string desc = "format 16\nname \"E2EDrawOrder\"\nvariable global steps slot=0\ncode\n" + code +
                                 "end\nobjects\n" + objects + "end\nrooms\nroom first views creation=room_code\n"
                                 "  instance obj_drawer 10 10\n" + c.views + "end\nroom_order first\n";
        GameFolder folder(desc);
        const RunResult r = Play(folder);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(folder.Output(), c.expected);
    }
}

TEST(Room_Views_EndToEnd, DrawEventsInheritedFromAParentRunWhenNoObjectHasTheOthers) {
    // Only a parent has draw events (pre-draw and GUI): its child's instance runs them, and the
    // passes of the events no object has run nothing.
    auto say = [](const std::string& what) { return Show(Text(what + " ") + Call("string", {Var("self.$view_current")}) + "    add.v.v\n"); };
    const std::string code = Entry("pre", say("pre")) + Entry("gui", say("gui")) +
                             Entry("step", Increment("steps") + IfGlobal("steps", 2, Do("game_end"), "done")) +
                             Entry("room_code", Set("global.$steps", Num(0)));
    const std::string desc = "format 16\nname \"E2EDrawInherited\"\nvariable global steps slot=0\ncode\n" + code +
                             "end\nobjects\nobject obj_parent\n  event draw 76 code=pre\n  event draw gui code=gui\n"
                             "object obj_child parent=obj_parent\n  event step normal code=step\nend\n"
                             "rooms\nroom first creation=room_code\n  instance obj_child 10 10\nend\nroom_order first\n";
    GameFolder folder(desc);
    const RunResult r = Play(folder);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(folder.Output(), "pre 0\ngui 0\n");
}
