// The world's debug drawing by the pixels of a screen save: shapes selected by the script's
// flags are drawn in the library's colours; flags that select nothing draw nothing.
#include <gtest/gtest.h>

#include "Physics_Support.h"
#include "drawing/Png_Reader.h"

using namespace physics_test;

TEST(Physics_Debug, WorldDrawsItsShapesByTheFlags) {
    struct Case {
        int flags;
        const char* inside;  // the pixel in the middle of the static box
    } cases[] = {
        {1, "80e680ff"},   // shapes: a static body filled in (0.5, 0.9, 0.5)
        {0, "000000ff"},   // nothing
        {16, "000000ff"},  // oriented boxes: no library bit
        {32, "000000ff"},  // core shapes: no library bit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        const std::string code =
            Entry("room_code", Set("global.$steps", Num(0))) +
            Entry("step", Increment("steps") +
                              IfGlobal("steps", 2, Do("screen_save", {Text("shot.png")}) + Do("game_end"), "save")) +
            Entry("draw", Do("physics_world_draw_debug", {Num(c.flags)}));
        const std::string objects =
            "object obj_wall sprite=0 invisible physics shape=box points=-16,-16,16,-16,16,16,-16,16 density=0\n"
            "object obj_drawer\n  event step code=step\n  event draw code=draw\n";
        runner_test::GameFolder folder(PhysicsGame("window 320 240\nwindow_colour 0x000000\nvariable global steps\n", code,
                                                   objects, "room first physics width=320 height=240 colour=0 creation=room_code",
                                                   "  instance obj_wall 100 100\n  instance obj_drawer 0 0\n"));
        const runner_test::RunResult r = folder.Start({{}, {}, {}, false});
        ASSERT_EQ(r.exitCode, 0) << r.err << folder.Output();
        const PngPixels shot = ReadPng(folder.Data() + "/korvane/PhysicsTest/shot.png");
        EXPECT_EQ(shot.At(100, 100), c.inside);
        EXPECT_EQ(shot.At(200, 200), "000000ff");
    }
}
