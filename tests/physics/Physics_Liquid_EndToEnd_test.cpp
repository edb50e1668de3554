// Liquid particles through the real runner: a box of water lands on a static box and stays out
// of it, region deletion, group handles after deletion and joining, the one-particle export with
// what a call passes, the maximum count, the world's absence, and particles drawn by pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "Physics_Support.h"
#include "drawing/Png_Reader.h"

using namespace physics_test;

namespace {

// physics_particle_group_begin with flags, group flags, position, colour and category; no
// angle, velocity or spin; alpha 1, strength 1.
std::string GroupBegin(int flags, int groupFlags, int x, int y, int colour, int category) {
    return Do("physics_particle_group_begin", {Num(flags), Num(groupFlags), Num(x), Num(y), Num(0), Num(0), Num(0),
                                               Num(0), Num(colour), Num(1), Num(1), Num(category)});
}
std::string GroupBox(int x, int y, int halfWidth, int halfHeight) {
    return GroupBegin(0, 0, x, y, 0xFF0000, 7) + Do("physics_particle_group_box", {Num(halfWidth), Num(halfHeight)});
}
std::string Count() { return Call("physics_particle_count"); }
// count x 8: the bytes of the positions of every particle.
std::string PositionBytes() { return Count() + "    push.i 8\n    mul.i.v\n"; }
// One step of the world happens between two step events: the game's steps are counted in a
// global and `body` runs at step `at`.
std::string AtStep(int at, const std::string& body) {
    return Increment("steps") + IfGlobal("steps", at, body, "at_" + std::to_string(at));
}
std::string LiquidGame(const std::string& create, const std::string& step, const std::string& extraObjects = "",
                       const std::string& extraInstances = "") {
    const std::string code = Entry("create", Set("global.$steps", Num(0)) + create) + Entry("step", step);
    return PhysicsGame("variable global steps\nvariable global buf\nvariable global g\nvariable global h\n"
                       "variable global n0\nvariable global list\n",
                       code, "object obj_liquid\n  event create code=create\n  event step end code=step\n" + extraObjects,
                       "room first physics speed=30 width=320 height=240", "  instance obj_liquid 0 0\n" + extraInstances);
}

std::vector<float> Floats(const PhysicsRun& r, const std::string& file) { return ReadFloats(r.folder, file); }

}  // namespace

TEST(Physics_Liquid, WaterBoxLandsOnAStaticBoxAndStaysOutOfIt) {
    // A floor with a low side at each end holds the water. 90 steps; each prints the count; then the positions go out through the whole-system and
    // the group export, with the group's centre and the buffer's position after the export.
    const std::string create = Do("physics_particle_set_radius", {Num(3)}) + GroupBox(160, 150, 24, 16) +
                               Set("global.$g", Call("physics_particle_group_end")) +
                               Set("global.$buf", Call("buffer_create", {Num(64), Num(1), Num(1)})) +
                               Set("global.$h", Call("buffer_create", {Num(64), Num(1), Num(1)}));
    const std::string end =
        Do("physics_particle_get_data", {Var("global.$buf"), Num(2)}) + Say("tell") +
        Show(Call("buffer_tell", {Var("global.$buf")})) +
        Do("buffer_save_ext", {Var("global.$buf"), Text("all.bin"), Num(0), PositionBytes()}) +
        Show(Call("physics_particle_group_get_data", {Var("global.$g"), Var("global.$h"), Num(2)})) +
        Do("buffer_save_ext", {Var("global.$h"), Text("group.bin"), Num(0), PositionBytes()}) +
        Show(Call("physics_particle_group_get_centre_x", {Var("global.$g")})) +
        Show(Call("physics_particle_group_get_centre_y", {Var("global.$g")})) +
        Show(Call("physics_particle_group_count", {Var("global.$g")})) + Do("game_end");
    const std::string game =
        LiquidGame(create, Show(Count()) + AtStep(90, end),
                   "object obj_floor sprite=0 physics shape=box points=-150,-8,150,-8,150,8,-150,8 density=0\n"
                   "object obj_side sprite=0 physics shape=box points=-4,-30,4,-30,4,30,-4,30 density=0\n",
                   "  instance obj_floor 160 200\n  instance obj_side 24 162\n  instance obj_side 296 162\n");
    PhysicsRun r(game);
    ASSERT_EQ(r.run.exitCode, 0) << r.run.out;
    const std::vector<std::string> lines = Lines(r.run.out);
    ASSERT_EQ(lines.size(), 90u + 6u) << r.run.out;
    const int count = std::stoi(lines[0]);
    EXPECT_GT(count, 40);
    for (size_t i = 0; i < 90; ++i) EXPECT_EQ(std::stoi(lines[i]), count) << "step " << i;
    EXPECT_EQ(lines[90], "tell");
    EXPECT_EQ(lines[91], "0");  // the export leaves the position where it was
    EXPECT_EQ(lines[92], "0");  // the group export's result
    EXPECT_EQ(std::stoi(lines[95]), count);

    const std::vector<float> all = Floats(r, "all.bin"), group = Floats(r, "group.bin");
    ASSERT_EQ(all.size(), 2u * static_cast<size_t>(count));
    EXPECT_TRUE(all == group);  // one group: the same particles in the same order
    double sumX = 0, sumY = 0;
    for (size_t i = 0; i < all.size(); i += 2) {
        const float x = all[i], y = all[i + 1];
        sumX += x;
        sumY += y;
        // Nothing inside the floor (x 10..310, y 192..208) or the sides (x 20..28 and 292..300,
        // y 132..192), nothing fallen past them.
        EXPECT_FALSE(x > 10.0f && x < 310.0f && y > 192.0f) << x << ", " << y;
        EXPECT_FALSE((x > 20.0f && x < 28.0f) || (x > 292.0f && x < 300.0f)) << x << ", " << y;
        EXPECT_LT(y, 193.0f) << x;
        EXPECT_GT(x, 28.0f);
        EXPECT_LT(x, 292.0f);
    }
    // It fell and rests on the floor; the group's centre is the mean of what was exported.
    EXPECT_GT(sumY / count, 175.0);
    EXPECT_NEAR(std::stod(lines[93]), sumX / count, 0.01);
    EXPECT_NEAR(std::stod(lines[94]), sumY / count, 0.01);
}

TEST(Physics_Liquid, RegionDeletionRemovesWhatLiesInsideAtTheNextStep) {
    // A still grid of wall particles 10 pixels apart from (100, 100) to (190, 190).
    std::string grid;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            grid += Do("physics_particle_create",
                       {Num(4), Num(100 + 10 * x), Num(100 + 10 * y), Num(0), Num(0), Num(255), Num(1), Num(0)});
    struct Case {
        const char* label;
        std::string deletion;
        int left;  // particles left after the step
    } cases[] = {
        {"circle", Do("physics_particle_delete_region_circle", {Num(145), Num(145), Num(12)}), 96},
        {"box", Do("physics_particle_delete_region_box", {Num(100), Num(100), Num(15), Num(25)}), 94},
        {"polygon",
         Set("global.$list", Call("ds_list_create")) +
             [] {
                 std::string adds;
                 for (int v : {95, 95, 125, 95, 125, 125, 95, 125}) adds += Do("ds_list_add", {Var("global.$list"), Num(v)});
                 return adds;
             }() +
             Do("physics_particle_delete_region_poly", {Var("global.$list")}),
         91},
        {"empty list", Do("physics_particle_delete_region_poly", {Call("ds_list_create")}), 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Step 1 deletes (the count holds until the next step), step 2 reports.
        const std::string step =
            AtStep(1, c.deletion + Show(Count())) +
            IfGlobal("steps", 2,
                     Show(Count()) + Set("global.$buf", Call("buffer_create", {Num(800), Num(0), Num(1)})) +
                         Do("physics_particle_get_data", {Var("global.$buf"), Num(2)}) +
                         Do("buffer_save", {Var("global.$buf"), Text("left.bin")}) + Do("game_end"),
                     "report");
        PhysicsRun r(LiquidGame(grid, step));
        ASSERT_EQ(r.run.exitCode, 0) << r.run.out;
        const std::vector<std::string> lines = Lines(r.run.out);
        ASSERT_EQ(lines.size(), 2u) << r.run.out;
        EXPECT_EQ(lines[0], "100");
        EXPECT_EQ(std::stoi(lines[1]), c.left);
        // The survivors keep their order and places.
        const std::vector<float> left = Floats(r, "left.bin");
        ASSERT_GE(left.size(), 2u * c.left);
        for (int i = 0; i + 1 < c.left; ++i)
            EXPECT_LT(left[2 * i + 1] * 1000 + left[2 * i], left[2 * i + 3] * 1000 + left[2 * i + 2]);
    }
}

TEST(Physics_Liquid, ListErrorsAndTheWorldsAbsenceAreReportedByName) {
    PhysicsRun bad(LiquidGame("", AtStep(1, Do("physics_particle_delete_region_poly", {Num(42)}) + Do("game_end"))));
    EXPECT_EQ(CountOf(bad.run.out, "Data structure with index does not exist."), 1) << bad.run.out;

    // Without a world: each name's message, and -1 where the built-in answers -1 first.
    const std::string code = Entry("room_code", Show(Call("physics_particle_get_group_flags", {Num(0)})) +
                                                    Show(Call("physics_particle_count")) +
                                                    Do("physics_particle_set_density", {Num(2)}) +
                                                    Do("physics_particle_draw", {Num(1), Num(0), Num(0), Num(0)}) +
                                                    Do("game_end"));
    PhysicsRun r("format 16\nname \"PhysicsTest\"\ncode\n" + code +
                 "end\nrooms\nroom first creation=room_code\nend\nroom_order 0\n");
    const std::string tail = "() The current room does not have a physics world representation";
    for (const char* name : {"physics_particle_create", "physics_particle_count", "physics_particle_set_radius",
                             "physics_particles_draw"})
        EXPECT_EQ(CountOf(r.run.out, name + tail), 1) << name << "\n" << r.run.out;
    int minusOnes = 0;
    for (const std::string& line : Lines(r.run.out)) minusOnes += line == "-1" ? 1 : 0;
    EXPECT_EQ(minusOnes, 2) << r.run.out;
}

TEST(Physics_Liquid, GroupHandlesStayTrueAfterDeletionJoiningAndEmptying) {
    // Groups a (id 0) and b (id 1); b joins a; a joins itself; the joined group's particles are
    // all deleted one by one, so it empties and goes; then the next group takes id 0 and the
    // freed id answers 0 to every getter. Bad particle indices are ignored.
    const std::string create = Do("physics_particle_set_radius", {Num(4)}) + Do("physics_world_gravity", {Num(0), Num(0)}) +
                               GroupBox(60, 60, 10, 10) + Set("global.$g", Call("physics_particle_group_end")) +
                               GroupBox(200, 60, 10, 10) + Set("global.$h", Call("physics_particle_group_end")) +
                               Show(Var("global.$g")) + Show(Var("global.$h"));
    std::string deleteAll;
    deleteAll += Set("global.$n0", Count());
    // Delete every index (counting down from n0 - 1) plus a few that name nothing.
    deleteAll += "delete_loop:\n" + Var("global.$n0") + "    push.i 0\n    set.i.v le\n    bt delete_done\n" +
                 Var("global.$n0") + "    push.i 1\n    sub.i.v\n" + Store("global.$n0") +
                 Do("physics_particle_delete", {Var("global.$n0")}) + "    b delete_loop\ndelete_done:\n" +
                 Do("physics_particle_delete", {Num(-1)}) + Do("physics_particle_delete", {Num(100000)}) +
                 Do("physics_particle_delete", {Real(std::nan(""))});
    const std::string step =
        AtStep(1, Show(Call("physics_particle_group_count", {Var("global.$g")})) +
                      Do("physics_particle_group_join", {Var("global.$g"), Var("global.$h")}) +
                      Do("physics_particle_group_join", {Var("global.$g"), Var("global.$g")}) +
                      Show(Call("physics_particle_group_count", {Var("global.$g")})) +
                      Show(Call("physics_particle_group_count", {Var("global.$h")})) + Show(Count())) +
        IfGlobal("steps", 2, deleteAll, "delete") +
        IfGlobal("steps", 3,
                 Show(Count()) + Show(Call("physics_particle_group_count", {Var("global.$g")})) +
                     Show(Call("physics_particle_group_get_mass", {Var("global.$g")})) +
                     Show(Call("physics_particle_get_group_flags", {Var("global.$g")})) + GroupBox(100, 100, 5, 5) +
                     Show(Call("physics_particle_group_end")) + GroupBox(100, 100, 5, 5) +
                     Show(Call("physics_particle_group_end")) + Do("game_end"),
                 "after");
    PhysicsRun r(LiquidGame(create, step));
    ASSERT_EQ(r.run.exitCode, 0) << r.run.out;
    const std::vector<std::string> lines = Lines(r.run.out);
    ASSERT_EQ(lines.size(), 12u) << r.run.out;
    EXPECT_EQ(lines[0], "0");
    EXPECT_EQ(lines[1], "1");
    const int one = std::stoi(lines[2]);
    EXPECT_GT(one, 4);
    EXPECT_EQ(std::stoi(lines[3]), 2 * one);  // b joined a; joining itself changed nothing
    EXPECT_EQ(lines[4], "0");                  // b's id names nothing now
    EXPECT_EQ(std::stoi(lines[5]), 2 * one);
    EXPECT_EQ(lines[6], "0");  // every particle gone, and the group with them
    EXPECT_EQ(lines[7], "0");
    EXPECT_EQ(lines[8], "0");
    EXPECT_EQ(lines[9], "0");
    EXPECT_EQ(lines[10], "0");  // the freed ids are taken again, lowest first
    EXPECT_EQ(lines[11], "1");
}

TEST(Physics_Liquid, OneParticleExportReadsOnlyWhatTheCallPasses) {
    // Two wall particles; exports into a fixed buffer of 64 bytes filled with 0xFF.
    const std::string create =
        Do("physics_particle_create", {Num(4), Num(10), Num(20), Num(0), Num(0), Num(0x0000FF), Num(1), Num(3)}) +
        Do("physics_particle_create", {Num(4), Num(30), Num(40), Num(0), Num(0), Num(0x00FF00), Real(0.5), Num(-5)}) +
        Set("global.$buf", Call("buffer_create", {Num(64), Num(0), Num(1)})) +
        Do("buffer_fill", {Var("global.$buf"), Num(0), Num(1), Num(255), Num(64)});
    // Particle 1 with every data flag (given as an int64); then at position 24 two arguments
    // (the flags read as 0: nothing written), an index equal to the count, and no such buffer.
    const std::string calls =
        Do("physics_particle_get_data_particle",
           {Num(1), Var("global.$buf"), "    push.l 31\n    conv.l.v\n"}) +
        Do("buffer_seek", {Var("global.$buf"), Num(0), Num(24)}) +
        Do("physics_particle_get_data_particle", {Num(0), Var("global.$buf")}) +
        Do("physics_particle_get_data_particle", {Num(2), Var("global.$buf"), Num(31)}) +
        Do("physics_particle_get_data_particle", {Num(0), Num(99), Num(31)}) +
        Show(Call("buffer_tell", {Var("global.$buf")})) + Do("buffer_save", {Var("global.$buf"), Text("one.bin")}) +
        Do("game_end");
    PhysicsRun r(LiquidGame(create, AtStep(1, calls)));
    // The bad buffer's error is not fatal: the game goes on to save and end.
    EXPECT_EQ(CountOf(r.run.out, "Illegal Buffer Index"), 1) << r.run.out;
    EXPECT_EQ(Lines(r.run.out).back(), "24");
    const std::string bytes = runner_test::ReadText(r.folder.Data() + "/korvane/PhysicsTest/one.bin");
    ASSERT_EQ(bytes.size(), 64u);
    auto u32 = [&](size_t at) {
        uint32_t v;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    auto f32 = [&](size_t at) {
        float v;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    // Particle 1: flags, x, y, vx, vy, colour 0xAARRGGBB (alpha 0.5 -> 127), category.
    EXPECT_EQ(u32(0), 4u);
    EXPECT_FLOAT_EQ(f32(4), 30.0f);
    EXPECT_FLOAT_EQ(f32(8), 40.0f);
    EXPECT_EQ(f32(12), 0.0f);
    EXPECT_EQ(f32(16), 0.0f);
    EXPECT_EQ(u32(20), 0x7F00FF00u);
    EXPECT_EQ(static_cast<int32_t>(u32(24)), -5);
    // Nothing else was written.
    for (size_t at = 28; at < 64; ++at) EXPECT_EQ(static_cast<uint8_t>(bytes[at]), 0xFF) << at;
}

TEST(Physics_Liquid, CreationBeyondTheMaximumCountAnswersMinusOne) {
    const std::string create =
        Do("physics_particle_set_max_count", {Num(3)}) + Show(Call("physics_particle_get_max_count"));
    std::string step;
    for (int i = 0; i < 4; ++i)
        step += Show(Call("physics_particle_create", {Num(4), Num(10 * i), Num(10), Num(0), Num(0), Num(0), Num(1), Num(0)}));
    // A group takes no particle either; lowering the maximum below the count is refused.
    step += GroupBox(100, 100, 20, 20) + Set("global.$g", Call("physics_particle_group_end")) +
            Show(Call("physics_particle_group_count", {Var("global.$g")})) +
            Do("physics_particle_set_max_count", {Num(2)}) + Show(Call("physics_particle_get_max_count")) +
            Show(Count()) + Do("game_end");
    PhysicsRun r(LiquidGame(create, step));
    EXPECT_EQ(CountOf(r.run.out, "count >= 0 && (count == 0 || particleCount <= count)"), 1) << r.run.out;
    const std::vector<std::string> lines = Lines(r.run.out);
    ASSERT_GE(lines.size(), 8u) << r.run.out;
    EXPECT_EQ(lines[0], "3");
    EXPECT_EQ(lines[1], "0");
    EXPECT_EQ(lines[2], "1");
    EXPECT_EQ(lines[3], "2");
    EXPECT_EQ(lines[4], "-1");
    EXPECT_EQ(lines[5], "0");
    EXPECT_EQ(lines.back(), "3");
    EXPECT_EQ(lines[lines.size() - 2], "3");
}

TEST(Physics_Liquid, ParticlesAreDrawnWithTheSpriteInTheirColours) {
    // Wall particles (they stay put): a red one at (100, 100) and a blue one of category 2 at
    // (200, 100); draw_ext turns the blue one green at twice the size.
    struct Case {
        const char* label;
        std::string draw;
        const char* red;     // at (100, 100)
        const char* blue;    // at (200, 100)
        const char* beside;  // at (212, 100): only inside the doubled quad
    } cases[] = {
        {"own colours", Do("physics_particle_draw", {Num(4), Num(0), Num(0), Num(0)}), "ff0000ff", "0000ffff", "000000ff"},
        {"category 2 only", Do("physics_particle_draw", {Num(4), Num(2), Num(0), Num(0)}), "000000ff", "0000ffff",
         "000000ff"},
        {"type mask without the wall bit", Do("physics_particle_draw", {Num(1), Num(0), Num(0), Num(0)}), "000000ff",
         "000000ff", "000000ff"},
        {"ext", Do("physics_particle_draw_ext", {Num(4), Num(2), Num(0), Num(0), Num(2), Num(2), Num(0), Num(0x00FF00), Num(1)}),
         "000000ff", "00ff00ff", "00ff00ff"},
        {"no such sprite", Do("physics_particle_draw", {Num(4), Num(0), Num(9), Num(0)}), "000000ff", "000000ff",
         "000000ff"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string code =
            Entry("room_code",
                  Set("global.$steps", Num(0)) +
                      Do("physics_particle_create", {Num(4), Num(100), Num(100), Num(0), Num(0), Num(0x0000FF), Num(1), Num(1)}) +
                      Do("physics_particle_create", {Num(4), Num(200), Num(100), Num(0), Num(0), Num(0xFF0000), Num(1), Num(2)})) +
            Entry("step", Increment("steps") +
                              IfGlobal("steps", 2, Do("screen_save", {Text("shot.png")}) + Do("game_end"), "save")) +
            Entry("draw", c.draw);
        runner_test::GameFolder folder(PhysicsGame("window 320 240\nwindow_colour 0x000000\nvariable global steps\n", code,
                                                   "object obj_drawer\n  event step code=step\n  event draw code=draw\n",
                                                   "room first physics width=320 height=240 colour=0 creation=room_code",
                                                   "  instance obj_drawer 0 0\n"));
        const runner_test::RunResult r = folder.Start({{}, {}, {}, false});
        ASSERT_EQ(r.exitCode, 0) << r.err << folder.Output();
        const PngPixels shot = ReadPng(folder.Data() + "/korvane/PhysicsTest/shot.png");
        EXPECT_EQ(shot.At(100, 100), c.red);
        EXPECT_EQ(shot.At(200, 100), c.blue);
        EXPECT_EQ(shot.At(212, 100), c.beside);
        EXPECT_EQ(shot.At(160, 200), "000000ff");
    }
}

TEST(Physics_Liquid, FlagsDecideWhatParticlesDo) {
    // Three wall particles 6 pixels apart (radius 4: neighbours touch), red, green and blue, of
    // categories 1, 2 and 1, with colour mixing on the first two.
    const std::string three =
        Do("physics_particle_set_radius", {Num(4)}) +
        Do("physics_particle_create", {Num(4 | 256), Num(100), Num(100), Num(0), Num(0), Num(0x0000FF), Num(1), Num(1)}) +
        Do("physics_particle_create", {Num(4 | 256), Num(106), Num(100), Num(0), Num(0), Num(0x00FF00), Num(1), Num(2)}) +
        Do("physics_particle_create", {Num(4), Num(112), Num(100), Num(0), Num(0), Num(0xFF0000), Num(1), Num(1)});
    // Step 1 changes flags; step 3 prints the count and saves colours (flag bit 8).
    auto run = [&](const std::string& change) {
        const std::string step =
            AtStep(1, change) +
            IfGlobal("steps", 3,
                     Show(Count()) + Set("global.$buf", Call("buffer_create", {Num(12), Num(0), Num(1)})) +
                         Do("physics_particle_get_data", {Var("global.$buf"), Num(8)}) +
                         Do("buffer_save", {Var("global.$buf"), Text("colours.bin")}) + Do("game_end"),
                     "report");
        return std::make_unique<PhysicsRun>(LiquidGame(three, step));
    };
    {
        SCOPED_TRACE("zombie by index: gone at the next step");
        auto r = run(Do("physics_particle_set_flags", {Num(1), Num(4 | 2)}));
        EXPECT_EQ(Lines(r->run.out).at(0), "2");
    }
    {
        SCOPED_TRACE("zombie by category 1");
        auto r = run(Do("physics_particle_set_category_flags", {Num(1), Num(2)}));
        EXPECT_EQ(Lines(r->run.out).at(0), "1");
    }
    {
        SCOPED_TRACE("category 0 is every particle");
        auto r = run(Do("physics_particle_set_category_flags", {Num(0), Num(2)}));
        EXPECT_EQ(Lines(r->run.out).at(0), "0");
    }
    {
        SCOPED_TRACE("colours mix between mixing neighbours only");
        auto r = run("");
        EXPECT_EQ(Lines(r->run.out).at(0), "3");
        const std::string bytes = runner_test::ReadText(r->folder.Data() + "/korvane/PhysicsTest/colours.bin");
        ASSERT_EQ(bytes.size(), 12u);
        uint32_t c[3];
        std::memcpy(c, bytes.data(), 12);
        // Red (0xFFFF0000) and green (0xFF00FF00) move toward each other; blue keeps its own.
        EXPECT_LT(c[0] >> 16 & 0xFF, 0xFFu);
        EXPECT_GT(c[0] >> 8 & 0xFF, 0u);
        EXPECT_GT(c[1] >> 16 & 0xFF, 0u);
        EXPECT_EQ(c[2], 0xFF0000FFu);
    }
}

TEST(Physics_Liquid, GroupsKeepTheirMakingsAndRigidGroupsTheirShape) {
    // No gravity: a group made at (100, 50) turned 30 degrees and moving (10, 0) pixels a second
    // reads its place, turn and velocity back; a box of half extents 0 is 1 x 1; a ninth polygon
    // point is ignored (the octagon alone and with a far ninth point hold the same particles).
    std::string octagon;
    for (auto [x, y] : std::vector<std::pair<int, int>>{{-8, -20}, {8, -20}, {20, -8}, {20, 8}, {8, 20}, {-8, 20}, {-20, 8}, {-20, -8}})
        octagon += Do("physics_particle_group_add_point", {Num(x), Num(y)});
    const std::string begin = Do("physics_particle_group_begin", {Num(0), Num(2), Num(100), Num(50), Num(30), Num(10), Num(0),
                                                                  Num(0), Num(0), Num(1), Num(1), Num(0)});
    const std::string level = Do("physics_particle_group_begin", {Num(0), Num(2), Num(100), Num(50), Num(0), Num(10), Num(0),
                                                                  Num(0), Num(0), Num(1), Num(1), Num(0)});
    const std::string create =
        Do("physics_world_gravity", {Num(0), Num(0)}) + Do("physics_particle_set_radius", {Num(1)}) + begin +
        Do("physics_particle_group_box", {Num(0), Num(0)}) + Set("global.$g", Call("physics_particle_group_end")) +
        Show(Call("physics_particle_group_get_x", {Var("global.$g")})) +
        Show(Call("physics_particle_group_get_y", {Var("global.$g")})) +
        Show(Call("physics_particle_group_get_angle", {Var("global.$g")})) +
        Show(Call("physics_particle_group_get_vel_x", {Var("global.$g")})) +
        Show(Call("physics_particle_group_count", {Var("global.$g")})) + level +
        Do("physics_particle_group_polygon") + octagon + Set("global.$h", Call("physics_particle_group_end")) +
        Show(Call("physics_particle_group_count", {Var("global.$h")})) + Do("physics_particle_group_polygon") + octagon +
        Do("physics_particle_group_add_point", {Num(200), Num(0)}) +
        Show(Call("physics_particle_group_count", {Call("physics_particle_group_end")})) +
        Do("physics_particle_group_delete", {Num(2)}) +
        // The octagon (unturned, rigid) moves without changing shape.
        Do("physics_particle_group_delete", {Var("global.$g")}) +
        Set("global.$buf", Call("buffer_create", {Num(64), Num(1), Num(1)}));
    const std::string step = AtStep(
        30, Do("physics_particle_group_get_data", {Var("global.$h"), Var("global.$buf"), Num(2)}) +
                Do("buffer_save_ext", {Var("global.$buf"), Text("rigid.bin"), Num(0),
                                       Call("physics_particle_group_count", {Var("global.$h")}) + "    push.i 8\n    mul.i.v\n"}) +
                Show(Call("physics_particle_group_get_x", {Var("global.$h")})) + Do("game_end"));
    PhysicsRun r(LiquidGame(create, step));
    ASSERT_EQ(r.run.exitCode, 0) << r.run.out;
    const std::vector<std::string> lines = Lines(r.run.out);
    ASSERT_EQ(lines.size(), 8u) << r.run.out;
    EXPECT_NEAR(std::stod(lines[0]), 100.0, 1e-3);
    EXPECT_NEAR(std::stod(lines[1]), 50.0, 1e-3);
    EXPECT_NEAR(std::stod(lines[2]), -30.0, 1e-4);  // read back as the library keeps it
    EXPECT_NEAR(std::stod(lines[3]), 10.0, 1e-4);
    EXPECT_GT(std::stoi(lines[4]), 0);  // 2 x 2 pixels hold a particle or more at radius 1
    const int octagonCount = std::stoi(lines[5]);
    EXPECT_GT(octagonCount, 100);
    EXPECT_EQ(std::stoi(lines[6]), octagonCount);
    // It moved with its velocity (a second at 10 pixels a second) and kept its shape.
    EXPECT_NEAR(std::stod(lines[7]), 110.0, 1.0);
    const std::vector<float> p = Floats(r, "rigid.bin");
    ASSERT_EQ(p.size(), 2u * static_cast<size_t>(octagonCount));
    float minX = 1e9f, maxX = -1e9f;
    for (size_t i = 0; i < p.size(); i += 2) {
        minX = std::min(minX, p[i]);
        maxX = std::max(maxX, p[i]);
    }
    EXPECT_LE(maxX - minX, 40.0f);
    EXPECT_GT(maxX - minX, 36.0f);
}
