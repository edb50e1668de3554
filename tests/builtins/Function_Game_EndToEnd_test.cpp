// Instance destruction, deactivation and the instance queries through the real runner, each
// answer printed with show_debug_message during the steps of a short game.
#include <gtest/gtest.h>

#include "support/GameCode.h"
#include "support/RunnerLaunch.h"

using namespace e2e;
using runner_test::GameRun;

TEST(Function_Game_EndToEnd, DestroyDeactivateActivateAndQueries) {
    // Objects: obj_ctl (0) asks and acts in its step events, obj_victim (1) destroys itself in
    // its first begin step, obj_a (2) has two instances, obj_b (3) prints its end steps.
    // Room instance ids: ctl 100001, victim 100002, a 100003 and 100004, b 100005.
    const std::string firstStep =
        Show(Call("instance_exists", {Num(1)})) + Show(Call("instance_exists", {Num(100002)})) +
        Show(Call("instance_number", {Num(1)})) + Show(Call("instance_number", {Num(2)})) +
        Show(Call("instance_find", {Num(2), Num(0)})) + Show(Call("instance_find", {Num(2), Num(1)})) +
        Show(Call("instance_find", {Num(2), Num(2)})) + Show(Call("instance_find", {Num(100004), Num(0)})) +
        Show(Call("instance_find", {Num(100004), Num(1)})) + Show(Call("instance_find", {Num(-3), Num(1)})) +
        Do("instance_deactivate_object", {Num(3)}) + Show(Call("instance_exists", {Num(3)})) +
        Show(Call("instance_exists", {Num(100005)})) + Show(Call("instance_number", {Num(3)})) +
        Show(Call("instance_number", {Num(-3)}));
    const std::string secondStep = Show(Call("instance_exists", {Num(3)})) + Do("instance_activate_object", {Num(3)}) +
                                   Show(Call("instance_exists", {Num(3)}));
    const std::string code =
        Entry("ctl_create", Set("global.$steps", Num(0))) +                                                  // 0
        Entry("ctl_step", Say("ctl step") + IfGlobal("steps", 0, firstStep, "first") +
                              IfGlobal("steps", 1, secondStep, "second") + Increment("steps")) +             // 1
        Entry("victim_begin", Say("victim begin") + Do("instance_destroy") + Say("victim destroyed")) +     // 2
        Entry("victim_destroy", Say("victim destroy event")) +                                              // 3
        Entry("victim_step", Say("victim step")) +                                                          // 4
        Entry("b_end", Say("b end step") + IfGlobal("steps", 2, Do("game_end"), "last"));                   // 5
    const std::string desc = "format 16\nname \"E2EInstances\"\nvariable global steps slot=0\ncode\n" + code + R"(end
objects
object obj_ctl
  event create 0 code=0
  event step normal code=1
object obj_victim
  event step begin code=2
  event destroy 0 code=3
  event step normal code=4
object obj_a
object obj_b
  event step end code=5
end
rooms
room first
  instance obj_ctl 0 0
  instance obj_victim 0 0
  instance obj_a 0 0
  instance obj_a 0 0
  instance obj_b 0 0
end
room_order 0
)";
    GameRun r = RunHeadless(desc);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // First step: the destroyed instance is gone from every query at once and gets no step;
    // obj_b, deactivated in the step phase, gets no end step. Second step: obj_b counts again
    // as soon as it is activated, and its end step runs after the lists are updated (it ends
    // the game there: a game_end in an earlier phase would end the step at once).
    EXPECT_EQ(r.out,
              "victim begin\nvictim destroy event\nvictim destroyed\n"
              "ctl step\n0\n0\n0\n2\n100003\n100004\n-4\n100004\n-4\n100003\n0\n0\n0\n3\n"
              "ctl step\n0\n1\nb end step\n");
}

TEST(Function_Game_EndToEnd, RegionDeactivationAndAPersistentRoom) {
    // obj_c (0, persistent, at 100,100) drives the game with the built-in health as a step
    // counter; room A (persistent, 200 x 200) also holds obj_a (1) at 10,10 and 150,150 and
    // obj_b (2) at 100,10. Each query prints the counts of obj_a and obj_b.
    auto ifStep = [](int n, const std::string& body, const std::string& label) {
        return Var("self.$health") + "    push.i " + std::to_string(100 + n) + "\n    set.i.v eq\n    bf " + label + "\n" +
               body + label + ":\n";
    };
    const std::string counts = Show(Call("instance_number", {Num(1)})) + Show(Call("instance_number", {Num(2)}));
    const std::string code =
        Entry("c_step",
              Var("self.$health") + "    push.i 1\n    add.i.v\n" + Store("self.$health") + Say("c step") +
                  // Deactivate what lies inside (0,0)-(50,50), not the caller; leave the room.
                  ifStep(1, Do("instance_deactivate_region", {Num(0), Num(0), Num(50), Num(50), Num(1), Num(1)}) + counts +
                                Do("room_goto", {Num(1)}), "s1") +
                  ifStep(2, Do("room_goto", {Num(0)}), "s2") +
                  // Back in room A: activating outside the region wakes nothing.
                  ifStep(3, counts + Do("instance_activate_region", {Num(0), Num(0), Num(50), Num(50), Num(0)}) + counts,
                         "s3") +
                  ifStep(4, counts + Do("instance_activate_all") + Show(Call("instance_exists", {Num(1)})), "s4") +
                  // Deactivate all but the caller, which then carries itself to room B.
                  ifStep(5, counts + Do("instance_deactivate_all", {Num(1)}) + counts + Do("room_goto", {Num(1)}), "s5") +
                  ifStep(6, Do("room_goto", {Num(0)}), "s6") + ifStep(7, counts + Do("game_end"), "s7")) +  // 0
        Entry("a_step", Say("a step")) +                                                                    // 1
        Entry("b_step", Say("b step")) +                                                                    // 2
        Entry("a_room_start", Say("a room start")) +                                                        // 3
        Entry("c_room_start", Say("c room start"));                                                         // 4
    const std::string desc = "format 16\nname \"E2ERegion\"\ncode\n" + code + R"(end
objects
object obj_c persistent
  event step normal code=0
  event other 4 code=4
object obj_a
  event step normal code=1
  event other 4 code=3
object obj_b
  event step normal code=2
end
rooms
room room_a persistent width=200 height=200
  instance obj_c 100 100
  instance obj_a 10 10
  instance obj_b 100 10
  instance obj_a 150 150
room room_b
end
room_order 0 1
)";
    GameRun r = RunHeadless(desc);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out,
              "c room start\na room start\na room start\n"
              // Step 1: one obj_a is asleep; the room change refuses the other step events.
              "c step\n1\n1\nc room start\n"
              // Step 2: back in room A, only the awake obj_a gets its room start.
              "c step\na room start\nc room start\n"
              "c step\n1\n1\n1\n1\na step\nb step\n"
              // Step 4: activated instances count for instance_exists at once, but join their
              // object's list (and its step events) only after the phase.
              "c step\n1\n1\n1\na step\nb step\n"
              "c step\n2\n1\n0\n0\nc room start\n"
              // Step 7: room A kept its instances, all still deactivated.
              "c step\nc room start\nc step\n0\n0\n");
}
