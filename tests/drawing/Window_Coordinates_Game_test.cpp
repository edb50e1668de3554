// The mouse's room position through the letterbox and the views, in a built game run inside the
// test process on SDL's offscreen driver, with mouse motion pushed as SDL events between ticks.
#include <gtest/gtest.h>

#include "support/InProcessGame.h"
#include "support/SdlEvents.h"

#include <SDL.h>

#include <string>
#include <vector>

using runner_test::GameFolder;
using runner_test::InProcessGame;
using namespace e2e;

namespace {

// A window 1000 x 500 that keeps the aspect of a 640 x 480 room: the room is shown 666.67 wide
// from x = 166.67. obj_mouse prints "mouse_x mouse_y" every step.
std::string MouseGame(const std::string& roomFlags, const std::string& views) {
    const std::string code =
        Entry("mouse_step", Show(Call("string", {Var("self.$mouse_x")}) + Text(" ") + "    add.v.v\n" +
                                   Call("string", {Var("self.$mouse_y")}) + "    add.v.v\n"));
    return "format 16\nname \"E2EMouse\"\nwindow 1000 500\nflags 16\ncode\n" + code +
           "end\nobjects\nobject obj_mouse\n  event step normal code=mouse_step\nend\nrooms\nroom first " + roomFlags +
           "\n  instance obj_mouse 0 0\n" + views + "end\nroom_order first\n";
}

}  // namespace

TEST(Window_Coordinates_Game, MouseRoomPositionThroughTheLetterboxAndTheViews) {
    struct Point {
        int x, y;
        const char* expected;
    };
    struct Case {
        const char* why;
        std::string flags, views;
        std::vector<Point> points;
    };
    const Case cases[] = {
        {"views off: the room scaled into the drawn rectangle",
         "",
         "",
         {{500, 250, "320 240\n"}, {166, 0, "0 0\n"}, {100, 250, "-63 240\n"}, {831, 499, "637 479\n"}}},
        {"a view of half the room shown over the whole port",
         "views",
         "  view x=0 y=0 w=320 h=240 port_w=640 port_h=480\n",
         {{500, 250, "160 120\n"}, {166, 0, "0 0\n"}}},
        {"two views: the higher one wins where both hold the point",
         "views",
         "  view x=0 y=0 w=640 h=480 port_w=640 port_h=480\n  view x=1000 y=0 w=320 h=240 port_x=320 port_w=320 port_h=240\n",
         {{520, 100, "1019 96\n"}, {300, 400, "128 384\n"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        GameFolder folder(MouseGame(c.flags, c.views));
        InProcessGame game(folder);
        ASSERT_TRUE(game.Start());
        game.Tick();
        for (const Point& p : c.points) {
            SCOPED_TRACE(std::to_string(p.x) + ", " + std::to_string(p.y));
            runner_test::PushMouseMotion(p.x, p.y);
            game.Tick();
            game.NewOutput();
            game.Tick();
            EXPECT_EQ(game.NewOutput(), p.expected);
        }
    }
}
