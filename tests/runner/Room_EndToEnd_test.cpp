// Rooms and their events through the real runner: a description with code, objects and rooms
// is built and run headless; show_debug_message output in the -output log shows the order of
// the start-up events. A headless run ends right after the first room creation code that runs.
#include <gtest/gtest.h>

#include "RunnerTestUtil.h"

using namespace runner_test;

namespace {

// Runs the description headless.
GameRun BuildAndRun(const std::string& description) { return RunGameDesc(description, {"-headless"}); }

}  // namespace

TEST(Room_EndToEnd, FirstRoomStartsInOrder) {
    const std::string desc = "format 16\nname \"RoomOrder\"\ncode\n" + PrintCode("create", "create") +
                             PrintCode("inst_code", "instance creation code") + PrintCode("game_start", "game start") +
                             PrintCode("room_code", "room creation code") + PrintCode("room_start", "room start") + R"(end
objects
object obj_a
  event create 0 code=0
  event other 2 code=2
  event other 4 code=4
end
rooms
room first creation=3
  instance obj_a 10 10 creation=1
  instance obj_a 20 10
end
room_order 0
)";
    GameRun r = BuildAndRun(desc);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out,
              "create\ninstance creation code\ncreate\ngame start\ngame start\nroom creation code\nroom start\n"
              "room start\n");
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
    // Room A's start event is refused while the change is pending; its end event runs.
    EXPECT_EQ(r.out, "create A\nroom end A\ncreate B\nroom code B\nroom start B\n");
}
