// The order in which the room's drawing runs the instances' draw events, through the real runner
// on SDL's offscreen driver: every pass (pre-draw, each view's draw begin, draw and draw end,
// post-draw, the three GUI events) goes from the highest depth to the lowest, instances of equal
// depth in the order they were placed, with the instances drawn alone and merged with a particle
// system.
#include <gtest/gtest.h>

#include "support/GameCode.h"
#include "support/RunnerLaunch.h"

#include <string>

using namespace e2e;
using runner_test::GameFolder;
using runner_test::RunResult;

namespace {

// Instances "far" (depth 10), "mid1" and "mid2" (depth 0) and "near" (depth -5), placed as mid1,
// near, far, mid2, each printing "<pass> <tag>" in every draw sub-event of the first frame; a
// room seen through two views; the game ends in the second step. `roomCode` runs first in the
// room's creation code. A clock without draw events counts the steps.
std::string OrderGame(const std::string& roomCode) {
    const std::pair<const char*, const char*> passes[] = {
        {"76", "pre"},  {"72", "begin"},    {"normal", "draw"}, {"73", "end"},
        {"77", "post"}, {"74", "guibegin"}, {"gui", "gui"},     {"75", "guiend"},
    };
    std::string code = Entry("step", Increment("frames") + IfGlobal("frames", 2, Do("game_end"), "end")) +
                       Entry("room_code", Set("global.$frames", Num(0)) + roomCode);
    std::string events;
    for (const auto& [sub, name] : passes) {
        code += Entry(std::string("pass_") + name, IfGlobal("frames", 1, SayTag(std::string(name) + " "), "first"));
        events += std::string("  event draw ") + sub + " code=pass_" + name + "\n";
    }
    for (const char* tag : {"far", "mid1", "mid2", "near"})
        code += Entry(std::string("tag_") + tag, Set("self.$tag", Text(tag)));
    return "format 16\nname \"E2EDrawOrder\"\nwindow 320 240\nvariable global frames slot=0\n"
           "variable instance tag\ncode\n" +
           code + "end\nobjects\nobject obj_far depth=10\n" + events + "object obj_mid depth=0\n" + events +
           "object obj_near depth=-5\n" + events + "object obj_clock\n  event step code=step\n" +
           "end\nrooms\nroom first width=320 height=240 views creation=room_code\n"
           "  instance obj_mid 10 10 creation=tag_mid1\n  instance obj_near 20 10 creation=tag_near\n"
           "  instance obj_far 30 10 creation=tag_far\n  instance obj_mid 40 10 creation=tag_mid2\n"
           "  instance obj_clock 0 0\n"
           "  view x=0 y=0 w=160 h=240 port_x=0 port_y=0 port_w=160 port_h=240\n"
           "  view x=160 y=0 w=160 h=240 port_x=160 port_y=0 port_w=160 port_h=240\n"
           "end\nroom_order first\n";
}

std::string Pass(const std::string& name) {
    return name + " far\n" + name + " mid1\n" + name + " mid2\n" + name + " near\n";
}

}  // namespace

TEST(Room_Draw_EventOrder_EndToEnd, EveryDrawPassRunsFromTheHighestDepthToTheLowest) {
    const std::string view = Pass("begin") + Pass("draw") + Pass("end");
    const std::string expected =
        Pass("pre") + view + view + Pass("post") + Pass("guibegin") + Pass("gui") + Pass("guiend");
    struct Case {
        const char* why;
        std::string roomCode;
    };
    const Case cases[] = {
        {"instances alone", ""},
        {"instances merged with a particle system", Do("part_system_create")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        GameFolder folder(OrderGame(c.roomCode));
        const RunResult r = folder.Start({{}, {}, {}, false});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(folder.Output(), expected);
    }
}
