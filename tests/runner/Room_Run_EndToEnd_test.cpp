// Rooms and their events through the real runner, each event printing with show_debug_message:
// the order of the start-up events, room changes, persistent rooms and instances, game restart
// and game end. A headless run ends right after the first room creation code that runs, before
// that room's start events; without room creation code it runs until game_end.
#include <gtest/gtest.h>

#include "support/GameCode.h"
#include "support/RunnerLaunch.h"

using namespace e2e;
using runner_test::GameRun;
using runner_test::PrintCode;

namespace {

// Runs body when the built-in health (100 at start-up) equals 100 + n.
std::string IfHealth(int n, const std::string& body, const std::string& label) {
    return Var("self.$health") + "    push.i " + std::to_string(100 + n) + "\n    set.i.v eq\n    bf " + label + "\n" +
           body + label + ":\n";
}
std::string HealthUp() { return Var("self.$health") + "    push.i 1\n    add.i.v\n" + Store("self.$health"); }

}  // namespace

TEST(Room_Run_EndToEnd, RoomChangesPersistentRoomsAndInstances) {
    // obj_keeper (0, persistent) counts the steps in its step event: step 1 goes to room B,
    // step 3 back to room A, step 4 ends the game. Room A is persistent and holds
    // obj_resident (1), which counts its room starts in an instance variable; room B holds
    // obj_local (2).
    const std::string code =
        Entry("keeper_create", Set("global.$steps", Num(0)) + Say("keeper create")) +                        // 0
        Entry("keeper_step", Increment("steps") + Say("keeper step") +
                                 IfGlobal("steps", 1, Do("room_goto", {Num(1)}), "b") +
                                 IfGlobal("steps", 3, Do("room_goto", {Num(0)}), "a") +
                                 IfGlobal("steps", 4, Do("game_end"), "end")) +                               // 1
        Entry("keeper_end_step", Say("keeper end step")) +                                                    // 2
        Entry("keeper_room_start", Say("keeper room start")) +                                                // 3
        Entry("keeper_room_end", Say("keeper room end")) +                                                    // 4
        Entry("resident_create", Set("self.$visits", Num(0)) + Say("resident create")) +                      // 5
        Entry("resident_room_start", Say("resident room start") + Var("self.$visits") + "    push.i 1\n    add.i.v\n" +
                                         Store("self.$visits") + Show(Var("self.$visits"))) +                 // 6
        Entry("resident_room_end", Say("resident room end")) +                                                // 7
        Entry("resident_step", Say("resident step")) +                                                        // 8
        Entry("local_create", Say("local create")) +                                                          // 9
        Entry("local_room_start", Say("local room start")) +                                                  // 10
        Entry("local_room_end", Say("local room end")) +                                                      // 11
        Entry("room_a_code", Say("room A code")) +                                                            // 12
        Entry("room_b_code", Say("room B code"));                                                             // 13
    const std::string desc = "format 16\nname \"E2ERooms\"\nvariable global steps slot=0\nvariable instance visits slot=0\ncode\n" +
                             code + R"(end
objects
object obj_keeper persistent
  event create 0 code=0
  event step normal code=1
  event step end code=2
  event other 4 code=3
  event other 5 code=4
object obj_resident
  event create 0 code=5
  event other 4 code=6
  event other 5 code=7
  event step normal code=8
object obj_local
  event create 0 code=9
  event other 4 code=10
  event other 5 code=11
end
rooms
room room_a persistent creation=12
  instance obj_keeper 0 0
  instance obj_resident 0 0
room room_b creation=13
  instance obj_local 0 0
end
room_order 0 1
)";
    GameRun r = RunWindowed(desc);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out,
              // Room A starts.
              "keeper create\nresident create\nroom A code\nkeeper room start\nresident room start\n1\n"
              // Step 1: room_goto in the step phase; other step events are refused while the
              // change is pending, and the step ends after the phase (no end step). Room A ends,
              // room B starts with the keeper carried over (no create event).
              "keeper step\nkeeper room end\nresident room end\n"
              "local create\nroom B code\nlocal room start\nkeeper room start\n"
              // Step 2: a full step in room B.
              "keeper step\nkeeper end step\n"
              // Step 3: back to the persistent room A: no create events, no creation code; the
              // resident kept its count.
              "keeper step\nlocal room end\nkeeper room end\nresident room start\n2\nkeeper room start\n"
              // Step 4: the keeper (first object type) ends the game, so the resident's step
              // event is refused; the room end events run.
              "keeper step\nresident room end\nkeeper room end\n");
}

TEST(Room_Run_EndToEnd, GameRestartRunsGameEndAndStartAgain) {
    // health keeps its value across a restart, score is reset by it. The first step sets
    // score and restarts; the step after the restart prints both and ends the game.
    const std::string code =
        Entry("create", Say("create")) +                                                                      // 0
        Entry("game_start", Say("game start")) +                                                              // 1
        Entry("game_end", Say("game end")) +                                                                  // 2
        Entry("room_start", Say("room start")) +                                                              // 3
        Entry("room_end", Say("room end")) +                                                                  // 4
        Entry("step", Say("step") + HealthUp() +
                          Show(Var("self.$health")) + Show(Var("self.$score")) + Set("self.$score", Num(5)) +
                          Var("self.$health") + "    push.i 101\n    set.i.v eq\n    bf later\n" + Do("game_restart") +
                          "    b done\nlater:\n" + Do("game_end") + "done:\n");                                // 5
    const std::string desc = "format 16\nname \"E2ERestart\"\ncode\n" + code + R"(end
objects
object obj_g
  event create 0 code=0
  event other 2 code=1
  event other 3 code=2
  event other 4 code=3
  event other 5 code=4
  event step normal code=5
end
rooms
room only
  instance obj_g 0 0
end
room_order 0
)";
    GameRun r = RunHeadless(desc);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string start = "create\ngame start\nroom start\n";
    EXPECT_EQ(r.out, start + "step\n101\n0\nroom end\ngame end\n" + start + "step\n102\n0\nroom end\ngame end\n");
}

// A restarted game shows the cursor the options ask for (the arrow), whatever cursor the game
// before the restart set.
TEST(Room_Run_EndToEnd, ARestartShowsTheCursorOfTheOptions) {
    const std::string step =
        Show(Call("window_get_cursor")) + HealthUp() +
        IfHealth(1, Do("window_set_cursor", {Num(-1)}) + Show(Call("window_get_cursor")) + Do("game_restart"),
                 "first") +
        IfHealth(2, Do("game_end"), "second");
    const std::string desc = "format 16\nname \"E2ECursor\"\ncode\n" + Entry("step", step) +
                             "end\nobjects\nobject obj_g\n  event step normal code=step\nend\n"
                             "rooms\nroom only\n  instance obj_g 0 0\nend\nroom_order 0\n";
    const GameRun r = RunHeadless(desc);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "0\n-1\n0\n");
}

TEST(Room_Run_EndToEnd, PersistentInstancesAcrossRoomsRestartAndDeactivation) {
    // The built-in health (100 at start-up, kept by a restart) counts the steps of obj_c (1,
    // persistent). obj_p (0, persistent) prints its events. Room A (not persistent) holds
    // both; room B holds obj_b, whose room start goes on to room C in the first visit.
    // Counts of obj_p, whether id 100001 (room A's obj_p) exists, and the count of obj_c.
    const std::string count = Show(Call("instance_number", {Num(0)})) + Show(Call("instance_exists", {Num(100001)})) +
                              Show(Call("instance_number", {Num(1)}));
    const std::string code =
        Entry("p_create", Say("p create")) +                                                                  // 0
        Entry("p_game_start", Say("p game start")) +                                                          // 1
        Entry("p_game_end", Say("p game end")) +                                                              // 2
        Entry("p_room_start", Say("p room start")) +                                                          // 3
        Entry("p_room_end", Say("p room end")) +                                                              // 4
        Entry("c_create", Say("c create")) +                                                                  // 5
        Entry("c_step", HealthUp() + Say("c step") +
                            IfHealth(1, Do("room_goto", {Num(1)}), "s1") + IfHealth(2, Do("game_restart"), "s2") +
                            IfHealth(4, count + Do("instance_deactivate_object", {Num(0)}) + Do("room_goto", {Num(1)}), "s4") +
                            IfHealth(5, count + Do("room_goto", {Num(0)}), "s5") +
                            IfHealth(6, count + Do("game_end"), "s6")) +                                       // 6
        Entry("b_room_start", Say("b room start") + IfHealth(1, Do("room_goto", {Num(2)}), "x")) +              // 7
        Entry("room_a_code", Say("room A code"));                                                             // 8
    const std::string desc = "format 16\nname \"E2EPersistent\"\ncode\n" + code + R"(end
objects
object obj_p persistent
  event create 0 code=0
  event other 2 code=1
  event other 3 code=2
  event other 4 code=3
  event other 5 code=4
object obj_c persistent
  event create 0 code=5
  event step normal code=6
object obj_b
  event other 4 code=7
end
rooms
room room_a creation=8
  instance obj_p 0 0
  instance obj_c 0 0
room room_b
  instance obj_b 0 0
room room_c
end
room_order 0 1 2
)";
    GameRun r = RunWindowed(desc);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string start = "p create\nc create\np game start\nroom A code\np room start\n";
    EXPECT_EQ(r.out,
              start +
                  // Step 1: to room B, whose room start asks for room C; the persistent obj_p
                  // still gets its room start in B (other events of persistent instances run
                  // while a change is pending).
                  "c step\np room end\nb room start\np room start\np room end\np room start\n"
                  // Step 2: restart: room end and game end, then a fresh game from room A.
                  "c step\np room end\np game end\n" + start +
                  // Step 4: obj_p is deactivated before room A ends: it gets no room end and
                  // is not carried; room A is not persistent, so it goes with the room.
                  "c step\nc step\n1\n1\n1\nb room start\n"
                  // Step 5: no obj_p in room B; back to room A, which is built again: its obj_p
                  // is new, while obj_c, carried over, takes the place of room A's own copy of
                  // it (same id) without a create event.
                  "c step\n0\n0\n1\np create\nroom A code\np room start\n"
                  // Step 6: one obj_p and still one obj_c.
                  "c step\n1\n1\n1\np room end\np game end\n");
}

TEST(Room_Run_EndToEnd, InstancesCreatedInTheRoomEndEvent) {
    // obj_c (0, persistent) goes to room B in its first step; its room end event then creates
    // an obj_n (1) and an obj_m (2, persistent). In room B it counts both and ends the game.
    const std::string code =
        Entry("c_step", HealthUp() + Say("c step") + IfHealth(1, Do("room_goto", {Num(1)}), "s1") +
                            IfHealth(2, Show(Call("instance_number", {Num(1)})) +
                                            Show(Call("instance_number", {Num(2)})) + Do("game_end"),
                                     "s2")) +                                                                 // 0
        Entry("c_room_end", Say("c room end") + IfHealth(1, Do("instance_create", {Num(0), Num(0), Num(1)}) +
                                                                Do("instance_create", {Num(0), Num(0), Num(2)}),
                                                         "e1")) +                                            // 1
        Entry("n_create", Say("n create")) +                                                                  // 2
        Entry("n_destroy", Say("n destroy")) +                                                                // 3
        Entry("m_create", Say("m create")) +                                                                  // 4
        Entry("m_room_start", Say("m room start"));                                                           // 5
    const std::string desc = "format 16\nname \"E2ERoomEnd\"\ncode\n" + code + R"(end
objects
object obj_c persistent
  event step normal code=0
  event other 5 code=1
object obj_n
  event create 0 code=2
  event destroy 0 code=3
object obj_m persistent
  event create 0 code=4
  event other 4 code=5
end
rooms
room room_a
  instance obj_c 0 0
room room_b
end
room_order 0 1
)";
    GameRun r = RunHeadless(desc);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The new obj_n goes with room A (without a destroy event); the new obj_m is carried to
    // room B without a second create event.
    EXPECT_EQ(r.out, "c step\nc room end\nn create\nm create\nm room start\n"
                     "c step\n0\n1\nc room end\n");
}

TEST(Room_Run_EndToEnd, RoomOrderQueriesAndGoingPastTheLastRoom) {
    // room_next and room_previous answer from the room order, -1 past its ends and for a room
    // that does not exist; room_goto_next from the last room is a fatal error that ends the
    // game (its end events still run).
    const std::string code =
        Entry("c_step", HealthUp() + Say("c step") +
                            IfHealth(1, Show(Call("room_next", {Num(0)})) + Show(Call("room_next", {Num(1)})) +
                                            Show(Call("room_previous", {Num(1)})) + Show(Call("room_previous", {Num(0)})) +
                                            Show(Call("room_previous", {Num(7)})) + Do("room_goto_next"),
                                     "s1") +
                            IfHealth(2, Do("room_goto_next"), "s2")) +                                      // 0
        Entry("c_room_start", Say("c room start")) +                                                          // 1
        Entry("c_game_end", Say("c game end"));                                                               // 2
    const std::string desc = "format 16\nname \"E2ERoomOrder\"\ncode\n" + code + R"(end
objects
object obj_c persistent
  event step normal code=0
  event other 4 code=1
  event other 3 code=2
end
rooms
room room_a
  instance obj_c 0 0
room room_b
end
room_order 0 1
)";
    GameRun r = RunHeadless(desc);
    EXPECT_EQ(r.exitCode, 1) << "the fatal error was reported";
    const std::string before = "c room start\nc step\n1\n-1\n0\n-1\n-1\nc room start\nc step\n";
    EXPECT_EQ(r.out.substr(0, before.size()), before) << r.out;
    EXPECT_NE(r.out.find("FATAL ERROR in"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Moving to next room after the last room."), std::string::npos) << r.out;
    const std::string after = "c game end\n";
    ASSERT_GE(r.out.size(), after.size());
    EXPECT_EQ(r.out.substr(r.out.size() - after.size()), after) << r.out;
}

TEST(Room_Run_EndToEnd, FirstRoomStartsInOrder) {
    // obj_ender ends the game in its first step, which only a run that goes on reaches.
    const std::string desc = "format 16\nname \"RoomOrder\"\ncode\n" + PrintCode("create", "create") +
                             PrintCode("inst_code", "instance creation code") + PrintCode("game_start", "game start") +
                             PrintCode("room_code", "room creation code") + PrintCode("room_start", "room start") +
                             PrintCode("room_end", "room end") + PrintCode("game_end", "game end") +
                             Entry("ender_step", Do("game_end")) + R"(end
objects
object obj_a
  event create 0 code=0
  event other 2 code=2
  event other 4 code=4
  event other 5 code=5
  event other 3 code=6
object obj_ender
  event step normal code=7
end
rooms
room first creation=3
  instance obj_a 10 10 creation=1
  instance obj_a 20 10
  instance obj_ender 0 0
end
room_order 0
)";
    const std::string startUp = "create\ninstance creation code\ncreate\ngame start\ngame start\nroom creation code\n";
    // Headless: nothing of the game runs after the room creation code.
    GameRun headless = RunHeadless(desc);
    EXPECT_EQ(headless.exitCode, 0) << headless.err;
    EXPECT_EQ(headless.out, startUp);
    // In a window the room start events follow, and the end events when the game ends.
    GameRun windowed = RunWindowed(desc);
    EXPECT_EQ(windowed.exitCode, 0) << windowed.err;
    EXPECT_EQ(windowed.out, startUp + "room start\nroom start\nroom end\nroom end\ngame end\ngame end\n");
}

TEST(Room_Run_EndToEnd, EachInstanceRunsItsOwnCreationCodeAmongInstancesWithout) {
    // Instances with creation code lie between instances without, in two rooms: each instance
    // that has code runs its own, right after its create event, and the others run none.
    const std::string desc = "format 16\nname \"InstanceCodes\"\ncode\n" + PrintCode("create", "create") +
                             PrintCode("code_1", "code 1") + PrintCode("code_2", "code 2") +
                             PrintCode("code_3", "code 3") + Entry("to_second", Do("room_goto", {Num(1)})) +
                             Entry("ender", Do("game_end")) + R"(end
objects
object obj_a
  event create 0 code=0
object obj_next
  event step normal code=4
object obj_ender
  event step normal code=5
end
rooms
room first
  instance obj_a 0 0
  instance obj_a 0 0 creation=1
  instance obj_a 0 0
  instance obj_a 0 0
  instance obj_a 0 0 creation=2
  instance obj_next 0 0
room second
  instance obj_a 0 0
  instance obj_a 0 0 creation=3
  instance obj_ender 0 0 creation=1
end
room_order 0 1
)";
    GameRun r = RunHeadless(desc);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "create\ncreate\ncode 1\ncreate\ncreate\ncreate\ncode 2\n"
                     "create\ncreate\ncode 3\ncode 1\n");
}

TEST(Room_Run_EndToEnd, HeadlessRunsStepsUntilGameEndOrALaterRoomCreationCode) {
    // The first room has no creation code: steps run headless. In its third step obj_a either
    // ends the game or goes to the second room, whose creation code is then the first to run.
    struct Case {
        const char* name;
        std::string thirdStep;
        const char* out;
    };
    const Case cases[] = {
        {"game_end", Do("game_end"), "room start A\n1\n2\n3\nroom end A\ngame end A\n"},
        {"a later room's creation code", Do("room_goto", {Num(1)}),
         "room start A\n1\n2\n3\nroom end A\ncreate B\nroom code B\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string code =
            Entry("a_step", Increment("steps") + Show(Var("global.$steps")) +
                                IfGlobal("steps", 3, c.thirdStep, "not_yet")) +                     // 0
            Entry("a_room_start", Set("global.$steps", Num(0)) + Say("room start A")) + Entry("a_room_end", Say("room end A")) +    // 1, 2
            Entry("a_game_end", Say("game end A")) + Entry("b_create", Say("create B")) +            // 3, 4
            Entry("b_code", Say("room code B")) + Entry("b_room_start", Say("room start B")) +       // 5, 6
            Entry("b_game_end", Say("game end B"));                                                  // 7
        const std::string desc = "format 16\nname \"HeadlessSteps\"\nvariable global steps slot=0\ncode\n" + code + R"(end
objects
object obj_a
  event step normal code=0
  event other 4 code=1
  event other 5 code=2
  event other 3 code=3
object obj_b
  event create 0 code=4
  event other 4 code=6
  event other 3 code=7
end
rooms
room first
  instance obj_a 0 0
room second creation=5
  instance obj_b 0 0
end
room_order 0 1
)";
        GameRun r = RunHeadless(desc);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
    }
}

TEST(Room_Run_EndToEnd, RoomGotoInACreateEventStartsTheNextRoomAtOnce) {
    const std::string desc = "format 16\nname \"RoomGoto\"\ncode\n"
                             ".code goto\n    push.i 1\n    conv.i.v\n    call.i room_goto 1\n    popz.v\n"
                             "    push.s \"create A\"\n    conv.s.v\n    call.i show_debug_message 1\n    popz.v\n    exit.i\n" +
                             PrintCode("end_a", "room end A") + PrintCode("create_b", "create B") + PrintCode("code_b", "room code B") +
                             PrintCode("start_b", "room start B") + PrintCode("start_a", "room start A") + R"(end
objects
object obj_a
  event create 0 code=0
  event other 5 code=1
  event other 4 code=5
object obj_b
  event create 0 code=2
  event other 4 code=4
end
rooms
room first
  instance obj_a 10 10
room second creation=3
  instance obj_b 10 10
end
room_order 0 1
)";
    GameRun r = RunHeadless(desc);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Room A's start event is refused while the change is pending; its end event runs. The
    // headless run ends after room B's creation code, before its start event.
    EXPECT_EQ(r.out, "create A\nroom end A\ncreate B\nroom code B\n");
}
