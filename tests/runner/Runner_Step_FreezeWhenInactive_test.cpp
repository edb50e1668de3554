// A game whose options ask it to freeze while another window is in front: once its window loses
// the focus no event runs, nothing moves and nothing is drawn, until the focus comes back. A
// game without the option keeps running.
#include <gtest/gtest.h>

#include <string>

#include "support/GameCode.h"
#include "support/InProcessGame.h"
#include "support/SdlEvents.h"

using namespace e2e;
using runner_test::GameFolder;
using runner_test::InProcessGame;

namespace {

// One instance that moves right by 1 each step, prints its x in its step event and "draw" in
// its draw event.
std::string MovingGame(bool freeze) {
    const std::string code = Entry("create", Set("self.$hspeed", Num(1))) +
                             Entry("step", Show(Sum(Text("step "), Call("string", {Var("self.$x")})))) +
                             Entry("draw", Say("draw"));
    return std::string("format 16\nname \"Freeze\"\noption freeze_when_inactive ") + (freeze ? "on" : "off") +
           "\ncode\n" + code +
           "end\nobjects\nobject obj_mover\n  event create 0 code=0\n  event step normal code=1\n"
           "  event draw normal code=2\nend\nrooms\nroom first width=64 height=64\n  instance obj_mover 0 0\nend\n"
           "room_order 0\n";
}

}  // namespace

TEST(Runner_Step_FreezeWhenInactive, TheStepWaitsWhileAnotherWindowIsInFront) {
    const struct {
        bool freeze;
        const char* whileAway;  // the output of the three ticks without the focus
        const char* back;       // and of the tick after it came back
    } cases[] = {
        {true, "", "step 1\ndraw\n"},
        {false, "step 1\ndraw\nstep 2\ndraw\nstep 3\ndraw\n", "step 4\ndraw\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.freeze ? "freezes" : "does not freeze");
        GameFolder folder(MovingGame(c.freeze));
        InProcessGame game(folder);
        ASSERT_TRUE(game.Start());
        game.Tick();
        EXPECT_EQ(game.NewOutput(), "step 0\ndraw\n");
        runner_test::PushFocus(false);
        for (int t = 0; t < 3; ++t) game.Tick();
        EXPECT_EQ(game.NewOutput(), c.whileAway);
        runner_test::PushFocus(true);
        game.Tick();
        EXPECT_EQ(game.NewOutput(), c.back);
    }
}
