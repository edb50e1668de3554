// Rooms and their events through the real runner: a description with code, objects and rooms
// is built and run; show_debug_message output in the -output log shows the order of the
// start-up events. A headless run ends right after the first room creation code that runs,
// before that room's start events; without room creation code it runs until game_end.
#include <gtest/gtest.h>

#include "E2E_Support.h"

using namespace runner_test;

namespace {

// Runs the description headless.
GameRun BuildAndRun(const std::string& description) { return RunGameDesc(description, {"-headless"}); }

}  // namespace

TEST(Room_EndToEnd, FirstRoomStartsInOrder) {
    // obj_ender ends the game in its first step, which only a run that goes on reaches.
    const std::string desc = "format 16\nname \"RoomOrder\"\ncode\n" + PrintCode("create", "create") +
                             PrintCode("inst_code", "instance creation code") + PrintCode("game_start", "game start") +
                             PrintCode("room_code", "room creation code") + PrintCode("room_start", "room start") +
                             PrintCode("room_end", "room end") + PrintCode("game_end", "game end") +
                             e2e::Entry("ender_step", e2e::Do("game_end")) + R"(end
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
    GameRun headless = BuildAndRun(desc);
    EXPECT_EQ(headless.exitCode, 0) << headless.err;
    EXPECT_EQ(headless.out, startUp);
    // In a window the room start events follow, and the end events when the game ends.
    GameRun windowed = e2e::RunWindowed(desc);
    EXPECT_EQ(windowed.exitCode, 0) << windowed.err;
    EXPECT_EQ(windowed.out, startUp + "room start\nroom start\nroom end\nroom end\ngame end\ngame end\n");
}

TEST(Room_EndToEnd, HeadlessRunsStepsUntilGameEndOrALaterRoomCreationCode) {
    // The first room has no creation code: steps run headless. In its third step obj_a either
    // ends the game or goes to the second room, whose creation code is then the first to run.
    using namespace e2e;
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
        GameRun r = BuildAndRun(desc);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
    }
}

TEST(Room_EndToEnd, RoomGotoInACreateEventStartsTheNextRoomAtOnce) {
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
    GameRun r = BuildAndRun(desc);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Room A's start event is refused while the change is pending; its end event runs. The
    // headless run ends after room B's creation code, before its start event.
    EXPECT_EQ(r.out, "create A\nroom end A\ncreate B\nroom code B\n");
}
