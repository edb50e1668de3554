// Fixtures bound to instances through the real runner: the body's kind comes from the first
// fixture's density and kinematic flag, later fixtures join the same body under the next index,
// a polygon refuses a ninth point and keeps its eight, a static body given a velocity turns
// kinematic, and a turned instance's offset is turned with it.
#include <gtest/gtest.h>

#include "Physics_Support.h"

using namespace physics_test;

TEST(Physics_Bodies, BindsMakeBodiesOfTheirKindAndAddToThem) {
    const std::string f = Var("global.$f");
    auto fixture = [&](const std::string& setup) { return Set("global.$f", Call("physics_fixture_create")) + setup; };
    auto bind = [&](int object) { return Show(Call("physics_fixture_bind", {f, Num(object)})); };
    auto point = [&](int x, int y) { return Do("physics_fixture_add_point", {f, Num(x), Num(y)}); };
    const std::string code =
        // obj_a: density 0, not kinematic: static.
        fixture(Do("physics_fixture_set_box_shape", {f, Num(8), Num(8)})) + bind(0) +
        Show(Var("obj_a.$phy_dynamic")) + Show(Var("obj_a.$phy_kinematic")) +
        // obj_b: density 0.1: dynamic.
        fixture(Do("physics_fixture_set_circle_shape", {f, Num(8)}) + Do("physics_fixture_set_density", {f, Real(0.1)})) +
        bind(1) + Show(Var("obj_b.$phy_dynamic")) +
        // obj_c: density 0 with the kinematic flag.
        fixture(Do("physics_fixture_set_circle_shape", {f, Num(8)}) + Do("physics_fixture_set_kinematic", {f})) + bind(2) +
        Show(Var("obj_c.$phy_kinematic")) +
        // The dynamic circle bound to obj_a too: index 1 on the same body, which stays static.
        fixture(Do("physics_fixture_set_circle_shape", {f, Num(4)}) + Do("physics_fixture_set_density", {f, Num(1)})) +
        bind(0) + Show(Var("obj_a.$phy_dynamic")) +
        // A static body keeps its kind at velocity 0 and turns kinematic when given one.
        Set("obj_a.$phy_linear_velocity_x", Num(0)) + Show(Var("obj_a.$phy_kinematic")) +
        Set("obj_a.$phy_linear_velocity_x", Num(5)) + Show(Var("obj_a.$phy_kinematic")) + Say("octagon") +
        // An octagon clockwise on screen (328 square pixels); a ninth point is refused.
        fixture(Do("physics_fixture_set_polygon_shape", {f}) + point(-10, -4) + point(-4, -10) + point(4, -10) +
                point(10, -4) + point(10, 4) + point(4, 10) + point(-4, 10) + point(-10, 4) + Say("ninth") +
                point(0, 20) + Do("physics_fixture_set_density", {f, Num(1)})) +
        bind(3) + Show(Var("obj_d.$phy_mass")) +
        // obj_e turned by 90 degrees with an offset of (10, 0): its body lies 10 pixels below it.
        fixture(Do("physics_fixture_set_circle_shape", {f, Num(4)})) + Set("obj_e.$image_angle", Num(90)) +
        Show(Call("physics_fixture_bind_ext", {f, Num(4), Num(10), Num(0)})) + Show(Var("obj_e.$phy_position_x")) +
        Show(Var("obj_e.$phy_position_y")) + Show(Var("obj_e.$phy_rotation")) + Do("game_end");
    const std::string objects =
        "object obj_a sprite=0\nobject obj_b sprite=0\nobject obj_c sprite=0\nobject obj_d sprite=0\n"
        "object obj_e sprite=0\nobject obj_run\n  event create code=run_create\n";
    PhysicsRun r(PhysicsGame("variable global f\n", Entry("run_create", code), objects, "room first physics",
                             "  instance obj_a 100 100\n  instance obj_b 200 100\n  instance obj_c 300 100\n"
                             "  instance obj_d 100 300\n  instance obj_e 200 200\n  instance obj_run 0 0\n"));
    EXPECT_EQ(r.run.exitCode, 1) << r.run.out << r.run.err;  // the ninth point is reported
    const std::string& out = r.run.out;
    const size_t octagon = out.find("octagon\n"), ninth = out.find("ninth\n");
    ASSERT_NE(octagon, std::string::npos) << out;
    ASSERT_NE(ninth, std::string::npos) << out;
    // Index, dynamic and kinematic of obj_a; index and dynamic of obj_b; index and kinematic of
    // obj_c; the second index on obj_a and its kind; obj_a kinematic at velocity 0 and at 5.
    EXPECT_EQ(out.substr(0, octagon), "0\n0\n0\n" "0\n1\n" "0\n1\n" "1\n0\n" "0\n1\n");
    // Eight points give no error; the ninth gives the built-in's once.
    EXPECT_EQ(CountOf(out.substr(octagon, ninth - octagon), "ERROR"), 0) << out;
    const std::string after = out.substr(ninth);
    EXPECT_EQ(CountOf(after, "ERROR!!! :: "), 1) << after;
    EXPECT_EQ(CountOf(after, "The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points"), 1);
    std::vector<std::string> tail = Lines(after);
    ASSERT_GE(tail.size(), 5u) << after;
    tail.erase(tail.begin(), tail.end() - 5);
    EXPECT_NEAR(std::stod(tail[0]), 3.28, 0.005);  // 328 square pixels at 0.01 square metres each
    EXPECT_EQ(tail[1], "0");
    EXPECT_NEAR(std::stod(tail[2]), 200.0, 0.01);
    EXPECT_NEAR(std::stod(tail[3]), 210.0, 0.01);
    EXPECT_NEAR(std::stod(tail[4]), -90.0, 0.01);
}
