// The game step through the real runner: several object types, one inheriting its parent's
// events, an instance created during the begin-step phase, alarms, and the game end event,
// each seen through show_debug_message in the order the step runs them.
#include <gtest/gtest.h>

#include "support/GameCode.h"
#include "support/RunnerLaunch.h"

using namespace e2e;
using runner_test::GameRun;
using runner_test::PrintCode;

TEST(Runner_Step_EndToEnd, PhasesObjectsParentsAndNewInstancesRunInOrder) {
    // obj_p (0) has begin step, end step and game end; obj_a (1) inherits them and has its
    // own create, step and alarm 0 (set to 1 in create, so it fires in the first alarm
    // phase); obj_spawn (2) creates an obj_a in its begin step of the first step and ends
    // the game in its end step of the second. The room's obj_a is renamed by its creation code.
    const std::string code =
        Entry("p_create", Set("self.$tag", Text("P")) + SayTag("create ")) +                               // 0
        Entry("p_begin", SayTag("begin ")) +                                                                // 1
        Entry("p_end", SayTag("end ")) +                                                                    // 2
        Entry("p_game_end", SayTag("game end ")) +                                                          // 3
        Entry("a_create", Set("self.$tag", Text("new A")) + Do("alarm_set", {Num(0), Num(1)}) + SayTag("create ")) +  // 4
        Entry("a_step", SayTag("step ")) +                                                                  // 5
        Entry("a_alarm", SayTag("alarm ")) +                                                                // 6
        Entry("a_code", Set("self.$tag", Text("A"))) +                                                      // 7
        Entry("s_create", Set("global.$steps", Num(0)) + Say("create S")) +                                 // 8
        Entry("s_begin", Say("begin S") + IfGlobal("steps", 0, Do("instance_create", {Num(5), Num(5), Num(1)}), "skip")) +  // 9
        Entry("s_step", Say("step S")) +                                                                    // 10
        Entry("s_end", Say("end S") + Increment("steps") + IfGlobal("steps", 2, Do("game_end"), "skip"));  // 11
    const std::string desc = "format 16\nname \"E2EStep\"\nvariable global steps slot=0\nvariable instance tag slot=0\ncode\n" +
                             code + R"(end
objects
object obj_p
  event create 0 code=0
  event step begin code=1
  event step end code=2
  event other 3 code=3
object obj_a parent=obj_p
  event create 0 code=4
  event step normal code=5
  event alarm 0 code=6
object obj_spawn
  event create 0 code=8
  event step begin code=9
  event step normal code=10
  event step end code=11
end
rooms
room first
  instance obj_spawn 0 0
  instance obj_a 10 10 creation=7
  instance obj_p 20 20
end
room_order 0
)";
    GameRun r = RunHeadless(desc);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Dispatch goes object type by object type in index order: obj_p, then obj_a (which has
    // the inherited events), then obj_spawn. The instance made in the begin-step phase gets
    // no begin step in that step but its alarm, step and end step; the game end event goes
    // to the active instances that have it, in room order.
    const std::string step2 = "begin P\nbegin A\nbegin new A\nbegin S\n"
                              "step A\nstep new A\nstep S\n"
                              "end P\nend A\nend new A\nend S\n";
    EXPECT_EQ(r.out, "create S\ncreate new A\ncreate P\n"
                     "begin P\nbegin A\nbegin S\ncreate new A\n"
                     "alarm A\nalarm new A\n"
                     "step A\nstep new A\nstep S\n"
                     "end P\nend A\nend new A\nend S\n" +
                         step2 + "game end A\ngame end P\ngame end new A\n");
}

TEST(Runner_Step_EndToEnd, OtherEventsOfTheStepRunInTheirPhases) {
    // One instance without a sprite, left of a 100 x 100 room: every step gives the animation
    // end event (no sprite, so the image wraps every step) before the begin step, the
    // no-key keyboard, key-press and key-release events after the alarms, and the boundary
    // event after the step event; the outside-room event comes once. A user event performed
    // from the create event runs at once. The third end step ends the game.
    const std::string code = Entry("anim", Say("animation end")) +                                           // 0
                             Entry("begin", Say("begin")) +                                                 // 1
                             Entry("alarm", Say("alarm")) +                                                 // 2
                             Entry("keyboard", Say("keyboard none")) +                                      // 3
                             Entry("keypress", Say("key press none")) +                                     // 4
                             Entry("keyrelease", Say("key release none")) +                                 // 5
                             Entry("step", Say("step")) +                                                   // 6
                             Entry("outside", Say("outside room")) +                                        // 7
                             Entry("boundary", Say("boundary")) +                                           // 8
                             Entry("end", Say("end step") + Increment("steps") +
                                              IfGlobal("steps", 3, Do("game_end"), "last")) +               // 9
                             Entry("create", Set("global.$steps", Num(0)) + Do("alarm_set", {Num(0), Num(1)}) +
                                                 Do("event_user", {Num(2)}) + Say("create")) +              // 10
                             Entry("user", Say("user 2"));                                                  // 11
    const std::string desc = "format 16\nname \"E2EOther\"\nvariable global steps slot=0\ncode\n" + code + R"(end
objects
object obj_c
  event create 0 code=10
  event other 7 code=0
  event step begin code=1
  event alarm 0 code=2
  event keyboard 0 code=3
  event keypress 0 code=4
  event keyrelease 0 code=5
  event step normal code=6
  event other 0 code=7
  event other 1 code=8
  event step end code=9
  event other 12 code=11
end
rooms
room room_a width=100 height=100
  instance obj_c -10 50
end
room_order 0
)";
    GameRun r = RunHeadless(desc);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string keys = "keyboard none\nkey press none\nkey release none\n";
    EXPECT_EQ(r.out, "user 2\ncreate\n"
                     "animation end\nbegin\nalarm\n" + keys + "step\noutside room\nboundary\nend step\n" +
                         "animation end\nbegin\n" + keys + "step\nboundary\nend step\n" +
                         "animation end\nbegin\n" + keys + "step\nboundary\nend step\n");
}

TEST(Runner_Step_EndToEnd, AlarmsCountDownOnlyWithTheirEvent) {
    // Create: alarm 0 = 2 (the object has no alarm 0 event, so it never counts down), alarm
    // 1 = 0 (becomes -1 without firing), alarm 2 = 2 (its event sets it again: a repeating
    // timer). Each step prints the three alarms; the sixth step ends the game.
    const std::string code =
        Entry("create", Set("global.$steps", Num(0)) + Do("alarm_set", {Num(0), Num(2)}) + Do("alarm_set", {Num(1), Num(0)}) +
                            Do("alarm_set", {Num(2), Num(2)})) +                                                  // 0
        Entry("step", Increment("steps") + Say("step") + Show(Call("alarm_get", {Num(0)})) +
                          Show(Call("alarm_get", {Num(1)})) + Show(Call("alarm_get", {Num(2)})) +
                          IfGlobal("steps", 6, Do("game_end"), "last")) +                                         // 1
        Entry("alarm1", Say("alarm 1")) +                                                                         // 2
        Entry("alarm2", Say("alarm 2") + Do("alarm_set", {Num(2), Num(2)}));                                     // 3
    const std::string desc = "format 16\nname \"E2EAlarms\"\nvariable global steps slot=0\ncode\n" + code + R"(end
objects
object obj_a
  event create 0 code=0
  event step normal code=1
  event alarm 1 code=2
  event alarm 2 code=3
end
rooms
room room_a
  instance obj_a 0 0
end
room_order 0
)";
    GameRun r = RunHeadless(desc);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string twoSteps = "step\n2\n-1\n1\nalarm 2\nstep\n2\n-1\n2\n";
    EXPECT_EQ(r.out, twoSteps + twoSteps + twoSteps);
}

// Headless (the room has no creation code, so steps run): the phases of each step print in
// order until an alarm ends the game.
TEST(Runner_Step_EndToEnd, PhasesRunInOrderUntilTheGameEnds) {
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
    GameRun r = RunHeadless(desc);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "create\nbegin\nstep\nend\nbegin\nalarm\n");
}
