// Rooms and their events through the real runner: a description with code, objects and rooms
// is built and run headless; show_debug_message output in the -output log shows the order of
// the start-up events. A headless run ends right after the first room creation code that runs.
#include <gtest/gtest.h>

#include <filesystem>

#include "GameBuilder_Objects.h"
#include "GameDesc.h"
#include "RunnerTestUtil.h"

using namespace runner_test;

namespace {

// A ".code" entry that prints its text.
std::string Print(const std::string& name, const std::string& text) {
    return ".code " + name + "\n    push.s \"" + text + "\"\n    conv.s.v\n    call.i show_debug_message 1\n    popz.v\n    exit.i\n";
}

struct GameRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

GameRun BuildAndRun(const std::string& description) {
    GameRun result;
    TempDir dir;
    CGameBuilder b;
    std::string error;
    GameDesc_AddObjectDirectives();
    if (!GameDesc_Parse(description, b, &error)) {
        ADD_FAILURE() << error;
        return result;
    }
    WriteBytes(dir / "data.win", BuildBytes(b));
    std::filesystem::create_directories(dir / "xdg");
    std::filesystem::create_directories(dir / "tmp");
    RunResult r = RunRunner(dir.Path(), {"-game", dir / "data.win", "-headless", "-output", dir / "out.log"},
                            {"XDG_DATA_HOME=" + (dir / "xdg"), "TMPDIR=" + (dir / "tmp")});
    result.exitCode = r.exitCode;
    result.out = ReadText(dir / "out.log");
    result.err = r.err;
    return result;
}

}  // namespace

TEST(Room_EndToEnd, FirstRoomStartsInOrder) {
    const std::string desc = "format 16\nname \"RoomOrder\"\ncode\n" + Print("create", "create") +
                             Print("inst_code", "instance creation code") + Print("game_start", "game start") +
                             Print("room_code", "room creation code") + Print("room_start", "room start") + R"(end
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
                             Print("end_a", "room end A") + Print("create_b", "create B") + Print("code_b", "room code B") +
                             Print("start_b", "room start B") + Print("start_a", "room start A") + R"(end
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

TEST(Room_EndToEnd, MissingFirstRoomIsNotStarted) {
    // A room order that names no room of the ROOM chunk fails the load.
    const std::string desc = R"(format 16
name "NoRoom"
rooms
room only
end
room_order 3
)";
    GameRun r = BuildAndRun(desc);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("room order entry 0 names room 3"), std::string::npos) << r.err;
}
