// The game step through the real runner, headless (its room has no creation code, so steps
// run): the phases of each step print in order until an alarm ends the game.
#include <gtest/gtest.h>

#include "E2E_Support.h"

using namespace runner_test;

TEST(Step_EndToEnd, PhasesRunInOrderUntilTheGameEnds) {
    // create: alarm[0] = 2. Each step prints begin, step and end; the alarm fires in the
    // second step, prints and ends the game, so that step ends right after the alarm phase.
    const std::string desc = "format 16\nname \"StepOrder\"\ncode\n"
                             ".code create\n    push.i 2\n    conv.i.v\n    push.i 0\n    conv.i.v\n"
                             "    call.i alarm_set 2\n    popz.v\n" +
                             std::string("    push.s \"create\"\n    conv.s.v\n    call.i show_debug_message 1\n"
                                         "    popz.v\n    exit.i\n") +
                             PrintCode("begin", "begin") + PrintCode("step", "step") + PrintCode("end", "end") +
                             ".code alarm\n    push.s \"alarm\"\n    conv.s.v\n    call.i show_debug_message 1\n"
                             "    popz.v\n    call.i game_end 0\n    popz.v\n    exit.i\n" +
                             R"(end
objects
object obj_a
  event create 0 code=0
  event step 1 code=1
  event step 0 code=2
  event step 2 code=3
  event alarm 0 code=4
end
rooms
room first
  instance obj_a 10 10
end
room_order 0
)";
    GameRun r = e2e::RunHeadless(desc);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "create\nbegin\nstep\nend\nbegin\nalarm\n");
}
