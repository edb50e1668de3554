// Game save and load through the real runner: a game saves, changes its state and loads; the
// next step must see the saved state again, and a save that cannot be read (truncated, foreign)
// or written (file size limit) must leave the game, and the old file, as they were. The save
// file itself is read section by section by tests/support/game_save.py.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "support/GameCode.h"
#include "support/PythonRun.h"
#include "support/RunnerLaunch.h"

using namespace e2e;
using runner_test::GameFolder;
using runner_test::GameRun;

namespace {

// The header, variables and objects shared by the games below: obj_ctl (0) runs the test in its
// step event, obj_thing (1) is there to be counted. global.marks is a ds_list, which a game save
// does not hold: it tells the step after a load from the steps before it.
std::string Game(const std::string& step, const std::string& extraHeader = "") {
    const std::string create = Set("global.$steps", Num(0)) + Set("global.$g", Num(5)) +
                               Set("global.$marks", Call("ds_list_create")) + Set("self.$hp", Num(7));
    return "format 16\nname \"SaveGame\"\nvariable global steps slot=0\nvariable global g slot=1\n"
           "variable global marks slot=2\nvariable global buf slot=3\nvariable instance hp\n" +
           extraHeader + "code\n" + Entry("ctl_create", create) + Entry("ctl_step", Increment("steps") + step) +
           R"(end
objects
object obj_ctl
  event create code=ctl_create
  event step normal code=ctl_step
object obj_thing
end
rooms
room first
  instance obj_ctl 0 0
  instance obj_thing 5 5
end
room_order first
)";
}

std::string Marks() { return Call("ds_list_size", {Var("global.$marks")}); }
std::string Mark() { return Do("ds_list_add", {Var("global.$marks"), Num(1)}); }

// Runs body when the marks list holds n entries.
std::string IfMarks(int n, const std::string& body, const std::string& label) {
    return Marks() + "    push.i " + std::to_string(n) + "\n    set.i.v eq\n    bf " + label + "\n" + body + label + ":\n";
}

// The state a test prints after the load: steps, score, g, hp, the obj_thing count and first id,
// and the id the next instance gets.
std::string PrintState() {
    return Show(Var("global.$steps")) + Show(Var("self.$score")) + Show(Var("global.$g")) + Show(Var("self.$hp")) +
           Show(Call("instance_number", {Num(1)})) + Show(Call("instance_find", {Num(1), Num(0)})) +
           Show(Call("instance_create", {Num(0), Num(0), Num(1)}));
}

std::string SaveParse(const std::string& path) {
    const std::string command =
        std::string("python3 ") + KORVANE_SOURCE_DIR + "/tests/support/game_save.py '" + path + "' --slots";
    return Python_Run(command);
}

std::string SaveFile(const GameFolder& f, const std::string& name) { return f.Data() + "/korvane/SaveGame/" + name; }

}  // namespace

TEST(Game_Save_EndToEnd, LoadBringsBackTheSavedStepOfTheGame) {
    // Step 10 saves; step 11 changes score, a global, an instance variable and the instances,
    // then loads; the step after the load prints the state of step 10 and ends.
    const std::string atTen = Set("self.$score", Num(42)) + Do("game_save", {Text("save.dat")});
    const std::string atEleven = Set("self.$score", Num(7)) + Set("global.$g", Num(99)) + Set("self.$hp", Num(1)) +
                                 Do("instance_create", {Num(0), Num(0), Num(1)}) +
                                 Do("instance_create", {Num(0), Num(0), Num(1)}) + Mark() +
                                 Do("game_load", {Text("save.dat")}) + Say("loading");
    const std::string step = IfMarks(1, Say("after load") + PrintState() + Do("game_end"), "done") +
                             IfGlobal("steps", 10, atTen, "ten") +
                             IfGlobal("steps", 11, IfMarks(0, atEleven, "first"), "eleven");
    GameFolder folder(Game(step));
    GameRun r = folder.Play({});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // steps 11 (10 restored, then this step's increment), score 42, g 5, hp 7, one obj_thing
    // (100002), and the next instance takes the saved counter's next id.
    EXPECT_EQ(r.out, "loading\nafter load\n11\n42\n5\n7\n1\n100002\n100003\n");
    const std::string parsed = SaveParse(SaveFile(folder, "save.dat"));
    EXPECT_NE(parsed.find("\"score\": 42"), std::string::npos) << parsed;
    EXPECT_NE(parsed.find("\"step\": 9"), std::string::npos) << parsed;
    EXPECT_NE(parsed.find("\"last_instance_id\": 100002"), std::string::npos) << parsed;
    EXPECT_NE(parsed.find("\"globals\": [10.0, 5.0"), std::string::npos) << parsed;
    EXPECT_NE(parsed.find("\"id\": 100001"), std::string::npos) << parsed;
    EXPECT_NE(parsed.find("\"id\": 100002"), std::string::npos) << parsed;
    EXPECT_NE(parsed.find("\"slots\": [7.0]"), std::string::npos) << parsed;
    EXPECT_NE(parsed.find("\"caption\": \"\\u0004\""), std::string::npos) << parsed;
}

TEST(Game_Save_EndToEnd, SavesThatCannotBeReadLeaveTheGameAsItWas) {
    // Step 2 saves into a buffer and damages it; step 3 changes the state and loads the buffer;
    // the step after must still see the changed state, and the runner log names the section.
    struct Case {
        const char* name;
        std::string damage;
        const char* section;
    };
    const std::string resizeHalf =
        Do("buffer_resize", {Var("global.$buf"), Call("buffer_tell", {Var("global.$buf")}) + Num(2) + "    div.v.v\n"});
    const Case cases[] = {
        {"truncated", resizeHalf, "global variables"},
        {"foreign tag", Do("buffer_poke", {Var("global.$buf"), Real(0), Real(6), Real(850)}), "run state"},
        {"virtual buttons cut short",
         Do("buffer_resize", {Var("global.$buf"), Call("buffer_tell", {Var("global.$buf")}) + Num(100) + "    sub.v.v\n"}),
         "virtual buttons"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string atTwo = Set("global.$buf", Call("buffer_create", {Real(1024), Real(1), Real(1)})) +
                                  Do("game_save_buffer", {Var("global.$buf")}) + c.damage +
                                  Do("buffer_seek", {Var("global.$buf"), Real(0), Real(0)});
        const std::string atThree = Set("self.$score", Num(7)) + Set("global.$g", Num(99)) +
                                    Do("instance_create", {Num(0), Num(0), Num(1)}) +
                                    Do("game_load_buffer", {Var("global.$buf")});
        const std::string step = IfGlobal("steps", 2, atTwo, "two") + IfGlobal("steps", 3, atThree, "three") +
                                 IfGlobal("steps", 4, PrintState() + Do("game_end"), "four");
        GameFolder folder(Game(step));
        GameRun r = folder.Play({});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, "4\n7\n99\n7\n2\n100002\n100004\n");
        const std::string log = folder.RunnerLog();
        EXPECT_NE(log.find(std::string("Game load failed: buffer 0: the ") + c.section + " could not be read"),
                  std::string::npos)
            << log;
    }
}

TEST(Game_Save_EndToEnd, AFailedWriteKeepsTheOldSaveByteForByte) {
    // The first run saves; the second changes the score and saves again under a file size limit
    // (SIGXFSZ ignored, so the write fails with EFBIG): the first save stays as it was.
    std::string big(20000, 'k');
    const std::string step = IfGlobal("steps", 1,
                                      Set("global.$g", Text(big)) + Set("self.$score", Num(3)) +
                                          Do("game_save", {Text("keep.dat")}) + Say("saved") + Do("game_end"),
                                      "one");
    GameFolder folder(Game(step));
    GameRun first = folder.Play({});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    const std::string before = runner_test::ReadText(SaveFile(folder, "keep.dat"));
    ASSERT_GT(before.size(), 20000u);

    folder.Describe(Game(IfGlobal("steps", 1,
                                  Set("self.$score", Num(4)) + Do("game_save", {Text("keep.dat")}) + Say("tried") +
                                      Do("game_end"),
                                  "one")));
    const std::vector<std::string> limited = {"/bin/sh", "-c", "trap '' XFSZ; ulimit -f 16; exec \"$0\" \"$@\""};
    GameRun second = folder.Play({{}, {}, limited, true});
    EXPECT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(second.out, "tried\n");
    EXPECT_EQ(runner_test::ReadText(SaveFile(folder, "keep.dat")), before);
    const std::string log = folder.RunnerLog();
    EXPECT_NE(log.find("Game save failed: keep.dat was not written"), std::string::npos) << log;
}

namespace {

// Background 0 for the tiles of the tests below.
const char kFloor[] = R"(graphics
page sheet 16 16 png
rect sheet 0 0 16 16 0xFF00FF00
entry floor sheet 0 0 16 16
background bg_floor entry=floor
end
)";

std::string TileAdd(int x) {
    return Call("tile_add", {Real(0), Real(0), Real(0), Real(16), Real(16), Real(x), Real(0), Real(50)});
}
std::string KeyAdd(int x, int key) {
    return Call("virtual_key_add", {Real(x), Real(0), Real(50), Real(50), Real(key)});
}

}  // namespace

TEST(Game_Save_EndToEnd, LiveTilesAndVirtualButtonsComeBackWithTheirCounters) {
    // Step 10 holds tiles 10000002 and 10000003 (10000001 deleted) and buttons in slots 1 and 2
    // (slot 0 deleted, slot 1 shown), and saves. Step 11 deletes a tile, adds one, deletes a
    // button, adds one, and loads. After the load the saved tiles exist again, the next tile
    // takes the saved counter's next id, and the next two buttons take the free slots of the
    // saved table (handles 1 and 4; without the restore they would be 2 and 4).
    const std::string atTen = Do("tile_add", {Real(0), Real(0), Real(0), Real(16), Real(16), Real(0), Real(0),
                                              Real(50)}) +
                              Do("tile_add", {Real(0), Real(0), Real(0), Real(16), Real(16), Real(16), Real(0),
                                              Real(50)}) +
                              Show(TileAdd(32)) + Do("tile_delete", {Real(10000001)}) + Show(KeyAdd(0, 32)) +
                              Show(KeyAdd(100, 65)) + Show(KeyAdd(200, 66)) + Do("virtual_key_delete", {Real(1)}) +
                              Do("virtual_key_show", {Real(2)}) + Do("game_save", {Text("tiles.sav")});
    const std::string atEleven = Do("tile_delete", {Real(10000002)}) + Show(TileAdd(48)) +
                                 Do("virtual_key_delete", {Real(2)}) + Show(KeyAdd(300, 67)) + Mark() +
                                 Do("game_load", {Text("tiles.sav")});
    std::string after = Say("after load") + Show(Call("tile_get_count"));
    for (int id = 10000001; id <= 10000004; ++id) after += Show(Call("tile_exists", {Real(id)}));
    after += Show(Call("tile_get_x", {Real(10000003)})) + Show(TileAdd(64)) + Show(KeyAdd(400, 68)) +
             Show(KeyAdd(500, 69)) + Do("game_end");
    const std::string step = IfMarks(1, after, "done") + IfGlobal("steps", 10, atTen, "ten") +
                             IfGlobal("steps", 11, IfMarks(0, atEleven, "first"), "eleven");
    GameFolder folder(Game(step, kFloor));
    GameRun r = folder.Play({});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "10000003\n1\n2\n3\n10000004\n1\n"
                     "after load\n2\n0\n1\n1\n0\n32\n10000004\n1\n4\n");
    const std::string parsed = SaveParse(SaveFile(folder, "tiles.sav"));
    EXPECT_NE(parsed.find("\"last_tile_id\": 10000003"), std::string::npos) << parsed;
    EXPECT_NE(parsed.find("\"id\": 10000002"), std::string::npos) << parsed;
    EXPECT_EQ(parsed.find("\"id\": 10000001"), std::string::npos) << parsed;
    // Slot 0 free, slot 1 active and shown with key 65, slot 2 active and hidden.
    EXPECT_NE(parsed.find("\"buttons\": [[0, 0, 0, 0, 50, 50, 50, 50, 0, 0, 32, 0], "
                          "[3, 1, 100, 0, 150, 50, 50, 50, 0, 0, 65, 0], [1, 2, 200, 0, 250, 50, 50, 50, 0, 0, 66, 0], "
                          "[0, 3,"),
              std::string::npos)
        << parsed;
}

TEST(Game_Save_EndToEnd, PersistentRoomsAreSavedAndComeBackAsSaved) {
    // A persistent controller walks first (persistent) -> second (save) -> first (a third thing
    // made) -> second (load) -> first: the first room comes back as it was saved, with two
    // things. Phases are counted in a ds_list, which a save does not hold.
    const std::string things = Show(Call("instance_number", {Num(1)}));
    std::vector<std::string> phase = {
        Do("instance_create", {Num(7), Num(7), Num(1)}) + Do("room_goto", {Num(1)}),
        Show(Var("self.$room")) + Do("game_save", {Text("rooms.sav")}) + Do("room_goto", {Num(0)}),
        things + Do("instance_create", {Num(9), Num(9), Num(1)}) + things + Do("room_goto", {Num(1)}),
        Do("game_load", {Text("rooms.sav")}),
        Say("loaded") + Show(Var("self.$room")) + Do("room_goto", {Num(0)}),
        things + Show(Call("instance_find", {Num(1), Num(0)})) + Show(Call("instance_find", {Num(1), Num(1)})) +
            Show(Call("instance_create", {Num(0), Num(0), Num(1)})) + Do("game_end"),
    };
    std::string step;
    for (size_t i = 0; i < phase.size(); ++i)
        step += IfMarks(static_cast<int>(i), phase[i] + Mark() + "    b next\n", "p" + std::to_string(i));
    step += "next:\n";
    const std::string create = Set("global.$marks", Call("ds_list_create"));
    const std::string game = "format 16\nname \"SaveGame\"\nvariable global marks slot=0\ncode\n" +
                             Entry("ctl_create", create) + Entry("ctl_step", step) + R"(end
objects
object obj_ctl persistent
  event create code=ctl_create
  event step normal code=ctl_step
object obj_thing
end
rooms
room first persistent
  instance obj_ctl 0 0
  instance obj_thing 5 5
room second
end
room_order first second
)";
    GameFolder folder(game);
    GameRun r = folder.Play({});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "1\n2\n3\nloaded\n1\n2\n100002\n100003\n100004\n");
    const std::string parsed = SaveParse(SaveFile(folder, "rooms.sav"));
    // Two slots: the persistent first room with its two things, and the current room.
    EXPECT_NE(parsed.find("\"persistent\": 1"), std::string::npos) << parsed;
    EXPECT_NE(parsed.find("\"last_instance_id\": 100003"), std::string::npos) << parsed;
}

TEST(Game_Save_EndToEnd, ASaveLargerThanAnyBufferIsRefusedBeforeItIsRead) {
    // A sparse file of 4 GiB and a few bytes: its size is taken in 64 bits, so the load is
    // refused as too large instead of reading a wrapped size; the game goes on.
    const std::string step = IfGlobal("steps", 1, Do("game_load", {Text("huge.sav")}), "one") +
                             IfGlobal("steps", 3, Show(Var("global.$steps")) + Do("game_end"), "three");
    GameFolder folder(Game(step));
    std::filesystem::create_directories(SaveFile(folder, ""));
    runner_test::WriteText(SaveFile(folder, "huge.sav"), "");
    std::filesystem::resize_file(SaveFile(folder, "huge.sav"), (uintmax_t(1) << 32) + 8);
    GameRun r = folder.Play({});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "3\n");
    const std::string log = folder.RunnerLog();
    EXPECT_NE(log.find("huge.sav is too large"), std::string::npos) << log;
}
