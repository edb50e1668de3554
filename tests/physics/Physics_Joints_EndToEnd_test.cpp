// Joints through the real runner: a pendulum keeps the analytic period, a rope holds its length,
// joint properties read as scripts expect, and a joint's dependents (gears) and records go with
// it, with its bodies and with its world.
#include <gtest/gtest.h>

#include <cmath>

#include "Physics_Support.h"

using namespace physics_test;

namespace {

constexpr const char* kPivot = "object obj_pivot sprite=0 physics shape=circle points=0,0,2,0 density=0\n";
// A small dynamic ball without damping.
std::string Bob(const std::string& name, const std::string& events) {
    return "object " + name +
           " sprite=0 physics shape=circle points=0,0,2,0 density=1 linear_damping=0 angular_damping=0\n" + events;
}

// A persistent physics room where obj_bob hangs 100 pixels below obj_pivot on a distance joint
// (global j, made in its create event after `bobCreate`), and a second room (with a world when
// `secondPhysics`) holding obj_other; `bobStep` and `otherStep` are the two objects' step code.
std::string PersistentPivotGame(const std::string& globals, const std::string& bobCreate, const std::string& bobStep,
                                const std::string& otherStep, bool secondPhysics) {
    const std::string code =
        Entry("bob_create", bobCreate + Set("global.$j", Call("physics_joint_distance_create",
                                                              {Num(0), Num(-1), Num(200), Num(100), Num(200), Num(200),
                                                               Num(0)}))) +
        Entry("bob_step", bobStep) + Entry("other_step", otherStep);
    const std::string objects = std::string(kPivot) +
                                Bob("obj_bob", "  event create code=bob_create\n  event step code=bob_step\n") +
                                "object obj_other\n  event step code=other_step\n";
    return "format 16\nname \"PhysicsTest\"\nvariable global j\n" + globals + SpriteBlock() + "code\n" + code +
           "end\nobjects\n" + objects +
           "end\nrooms\nroom first physics persistent\n  instance obj_pivot 200 100\n  instance obj_bob 200 200\n"
           "room second" + (secondPhysics ? " physics" : "") + "\n  instance obj_other 0 0\nend\nroom_order 0 1\n";
}

}  // namespace

TEST(Physics_Joints, PendulumKeepsTheAnalyticPeriod) {
    // Pivot at (200, 100); the bob 100.4 px away at about 5 degrees; gravity 1000 m/s^2 at a
    // scale of 0.1: L = 10.04 m and T = 2 pi sqrt(L / g).
    const int steps = 300;
    const std::string code =
        Entry("bob_create",
              Set("global.$steps", Num(0)) + MakeBuffer() + Do("physics_world_gravity", {Num(0), Num(1000)}) +
                  Set("global.$j", Call("physics_joint_revolute_create",
                                        {Num(0), Num(-1), Num(200), Num(100), Num(0), Num(0), Num(0), Num(0), Num(0),
                                         Num(0), Num(0)})) +
                  Show(Var("global.$j")) + Show(Call("physics_joint_get_value", {Var("global.$j"), Num(0)})) +
                  Show(Call("physics_joint_get_value", {Var("global.$j"), Num(1)})) +
                  Show(Call("physics_joint_get_value", {Var("global.$j"), Num(13)}))) +
        Entry("bob_end", WriteF64(Var("self.$x")) + Increment("steps") +
                             IfGlobal("steps", steps,
                                      Show(Call("physics_joint_get_value", {Var("global.$j"), Num(19)})) +
                                          SaveBuffer("xs.bin") + Do("game_end"),
                                      "go_on"));
    PhysicsRun r(PhysicsGame("variable global steps\nvariable global buf\nvariable global j\n", code,
                             std::string(kPivot) + Bob("obj_bob", "  event create code=bob_create\n  event step end code=bob_end\n"),
                             "room first physics speed=120", "  instance obj_pivot 200 100\n  instance obj_bob 209 200\n"));
    ASSERT_EQ(r.run.exitCode, 0) << r.run.out;
    // The first joint's id, its anchor in pixels, property 13 of a revolute joint (0) and its
    // lower limit in degrees.
    EXPECT_EQ(Lines(r.run.out), (std::vector<std::string>{"1", "200.00", "100.00", "0", "0"})) << r.run.out;
    const std::vector<double> xs = ReadDoubles(r.folder, "xs.bin");
    ASSERT_EQ(xs.size(), static_cast<size_t>(steps));
    // Crossings of the pivot's vertical going right, interpolated within the step.
    std::vector<double> crossings;
    for (size_t i = 1; i < xs.size(); ++i)
        if (xs[i - 1] < 200.0 && xs[i] >= 200.0) crossings.push_back(i - 1 + (200.0 - xs[i - 1]) / (xs[i] - xs[i - 1]));
    ASSERT_GE(crossings.size(), 3u);
    const double period = (crossings.back() - crossings.front()) / static_cast<double>(crossings.size() - 1) / 120.0;
    const double length = std::sqrt(9.0 * 9.0 + 100.0 * 100.0) * 0.1;
    const double analytic = 2.0 * M_PI * std::sqrt(length / 1000.0);
    EXPECT_NEAR(period, analytic, analytic * 0.01);
}

TEST(Physics_Joints, RopeHoldsItsLengthAndReadsItBack) {
    const std::string code =
        Entry("bob_create", Set("global.$steps", Num(0)) + Set("global.$far", Num(0)) +
                                Set("global.$j", Call("physics_joint_rope_create",
                                                      {Num(0), Num(-1), Num(200), Num(100), Num(300), Num(100), Num(100),
                                                       Num(0)})) +
                                Show(Call("physics_joint_get_value", {Var("global.$j"), Num(22)})) +
                                Show(Call("physics_joint_get_value", {Var("global.$j"), Num(15)}))) +
        Entry("bob_end",
              Set("global.$d", Call("point_distance", {Num(200), Num(100), Var("self.$x"), Var("self.$y")})) +
                  Var("global.$d") + Var("global.$far") + "    set.v.v gt\n    bf not_farther\n" +
                  Set("global.$far", Var("global.$d")) + "not_farther:\n" + Increment("steps") +
                  IfGlobal("steps", 60, Show(Var("global.$far")) + Do("game_end"), "go_on"));
    PhysicsRun r(PhysicsGame("variable global steps\nvariable global far\nvariable global d\nvariable global j\n", code,
                             std::string(kPivot) + Bob("obj_bob", "  event create code=bob_create\n  event step end code=bob_end\n"),
                             "room first physics speed=30", "  instance obj_pivot 200 100\n  instance obj_bob 300 100\n"));
    ASSERT_EQ(r.run.exitCode, 0) << r.run.out;
    const std::vector<std::string> lines = Lines(r.run.out);
    ASSERT_EQ(lines.size(), 3u) << r.run.out;
    EXPECT_EQ(lines[0], "100.00");  // the maximum length in pixels
    EXPECT_EQ(lines[1], "0");    // a rope has no distance length
    EXPECT_GT(std::stod(lines[2]), 99.0);
    EXPECT_LT(std::stod(lines[2]), 101.0);
}

TEST(Physics_Joints, DeletingAJointTakesItsGearAndBodiesTakeTheirJoints) {
    const std::string rev = "physics_joint_revolute_create";
    auto revolute = [&](const std::string& a, const std::string& b, int x) {
        return Call(rev, {a, b, Num(x), Num(100), Num(0), Num(0), Num(0), Num(0), Num(0), Num(0), Num(0)});
    };
    const std::string code =
        Entry("wheels_create",
              Set("global.$r1", revolute(Num(0), Num(1), 100)) + Set("global.$r2", revolute(Num(0), Num(2), 200)) +
                  Set("global.$g", Call("physics_joint_gear_create",
                                        {Num(1), Num(2), Var("global.$r1"), Var("global.$r2"), Num(2)})) +
                  Show(Var("global.$r1")) + Show(Var("global.$r2")) + Show(Var("global.$g")) +
                  // A gear needs revolute or prismatic joints.
                  Set("global.$d", Call("physics_joint_distance_create",
                                        {Num(1), Num(2), Num(100), Num(100), Num(200), Num(100), Num(0)})) +
                  Show(Call("physics_joint_gear_create", {Num(1), Num(2), Var("global.$r1"), Var("global.$d"), Num(1)})) +
                  Show(Text("delete")) + Do("physics_joint_delete", {Var("global.$r1")}) +
                  Show(Call("physics_joint_get_value", {Var("global.$g"), Num(0)})) + Show(Text("destroy")) +
                  Set("global.$kill", Num(1))) +
        // obj_w2 goes in the step; its body and joints with it when it is removed after the phase.
        Entry("w2_step", IfGlobal("kill", 1, Do("instance_destroy"), "stay")) +
        // The step after: obj_w2 has been removed.
        Entry("wheels_step", Increment("kill") +
                                 IfGlobal("kill", 3,
                                          Show(Call("physics_joint_get_value", {Var("global.$r2"), Num(0)})) +
                                              Show(Call("physics_joint_get_value", {Var("global.$d"), Num(0)})) +
                                              Do("game_end"),
                                          "not_yet"));
    const std::string objects = std::string(kPivot) + Bob("obj_w1", "") + Bob("obj_w2", "  event step code=w2_step\n") +
                                "object obj_run\n  event create code=wheels_create\n  event step code=wheels_step\n";
    PhysicsRun r(PhysicsGame("variable global r1\nvariable global r2\nvariable global g\nvariable global d\nvariable global kill\n", code,
                             objects, "room first physics speed=30",
                             "  instance obj_pivot 150 50\n  instance obj_w1 100 100\n  instance obj_w2 200 100\n"
                             "  instance obj_run 0 0\n"));
    EXPECT_EQ(r.run.exitCode, 1) << r.run.out;  // the errors below are reported
    EXPECT_EQ(CountOf(r.run.out, "A joint does not exist"), 3) << r.run.out;
    const size_t del = r.run.out.find("delete\n"), destroy = r.run.out.find("destroy\n");
    ASSERT_NE(del, std::string::npos);
    ASSERT_NE(destroy, std::string::npos);
    EXPECT_EQ(r.run.out.substr(0, del), "1\n2\n3\n-1\n");
    // The gear went with its joint; the joints on obj_w2 went with its body.
    EXPECT_EQ(CountOf(r.run.out.substr(del, destroy - del), "A joint does not exist"), 1);
    EXPECT_EQ(CountOf(r.run.out.substr(destroy), "A joint does not exist"), 2);
}

TEST(Physics_Joints, PersistentRoomWorldGoesCleanlyAtGameEnd) {
    // A persistent physics room left with its joint and bodies; the game ends in another room.
    PhysicsRun r(PersistentPivotGame(
        "", "", Do("room_goto", {Num(1)}),
        Show(Call("physics_joint_get_value", {Var("global.$j"), Num(15)})) + Do("game_end"), false));
    EXPECT_EQ(r.run.exitCode, 0) << r.run.out << r.run.err;
    EXPECT_EQ(r.run.out, "100.00\n");
}

TEST(Physics_Joints, RestartWithAPersistentPhysicsRoomStartsItsWorldAfresh) {
    // A persistent physics room with two bodies and a joint between them; the game restarts once
    // (a file in the save area says it did), from the other room while the physics room waits
    // with its world, or from the physics room itself. The restarted game makes the room, its
    // bodies and a joint again and goes on.
    auto markOrEnd = [](const std::string& after) {
        return Call("file_exists", {Text("restarted")}) + "    push.i 1\n    set.i.v eq\n    bf first_run\n" + after + Do("game_end") +
               "    b done\nfirst_run:\n" + Say("restart") +
               Set("global.$buf", Call("buffer_create", {Num(8), Num(1), Num(1)})) +
               Do("buffer_save", {Var("global.$buf"), Text("restarted")}) + Do("game_restart") + "done:\n";
    };
    const std::string length = Show(Call("physics_joint_get_value", {Var("global.$j"), Num(15)}));
    struct Case {
        const char* label;
        std::string bobStep, otherStep;
    } cases[] = {
        {"from the other room", Do("room_goto", {Num(1)}), markOrEnd(length)},
        {"from the physics room", markOrEnd(length), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        PhysicsRun r(PersistentPivotGame("variable global buf\n", "", c.bobStep, c.otherStep, false));
        EXPECT_EQ(r.run.exitCode, 0) << r.run.out << r.run.err;
        EXPECT_EQ(r.run.out, "restart\n100.00\n");
    }
}

TEST(Physics_Joints, PropertiesReadAndSetByKind) {
    // Two balls 100 pixels apart at a scale of 0.1; each joint kind is made between them before
    // any step and its properties written into a buffer: lengths in pixels, angles in radians
    // except the revolute limits in degrees, spring values as given, set values read back, and
    // what a kind does not have read as 0 (and left alone when set).
    struct Case {
        const char* label;
        std::string create;
        std::vector<std::pair<int, double>> sets;  // property, value, before the reads
        std::vector<std::pair<int, double>> reads;  // property, expected value
    } cases[] = {
        {"distance", Call("physics_joint_distance_create", {Num(0), Num(1), Num(100), Num(100), Num(200), Num(100), Num(0)}),
         {{17, 0.5}, {18, 4}},
         {{15, 100}, {17, 0.5}, {18, 4}, {0, 100}, {1, 100}, {2, 200}, {3, 100}, {7, 0}, {22, 0}}},
        // Length 2 is metres: 20 pixels.
        {"distance length", Call("physics_joint_distance_create", {Num(0), Num(1), Num(100), Num(100), Num(200), Num(100), Num(0)}),
         {{15, 2}},
         {{15, 20}}},
        {"revolute", Call("physics_joint_revolute_create", {Num(0), Num(1), Num(150), Num(100), Num(-30), Num(45), Num(1), Num(7),
                                                            Num(3), Num(0), Num(0)}),
         {{14, 5}, {19, -60}},
         {{19, -60}, {20, 45}, {21, 1}, {10, 7}, {7, 3}, {13, 0}, {14, 0}, {15, 0}}},
        {"weld", Call("physics_joint_weld_create", {Num(0), Num(1), Num(150), Num(100), Num(90), Num(0), Num(0), Num(0)}),
         {},
         {{8, -M_PI / 2}, {18, 0}}},
        // Maximum length 5 is metres: 50 pixels.
        {"rope", Call("physics_joint_rope_create", {Num(0), Num(1), Num(100), Num(100), Num(200), Num(100), Num(150), Num(0)}),
         {{22, 5}},
         {{22, 50}, {15, 0}, {18, 0}}},
        {"prismatic", Call("physics_joint_prismatic_create", {Num(0), Num(1), Num(150), Num(100), Num(1), Num(0), Num(-10),
                                                              Num(10), Num(1), Num(3), Num(2), Num(0), Num(0)}),
         {},
         {{14, 3}, {7, 2}, {11, 0}, {10, 0}}},
        {"friction", Call("physics_joint_friction_create", {Num(0), Num(1), Num(150), Num(100), Num(2), Num(3), Num(0)}),
         {{23, 4}},
         {{24, 2}, {23, 4}}},
        {"pulley", Call("physics_joint_pulley_create", {Num(0), Num(1), Num(100), Num(40), Num(200), Num(20), Num(0), Num(0),
                                                        Num(0), Num(0), Num(1), Num(0)}),
         {},
         {{15, 60}, {16, 80}}},
        {"wheel", Call("physics_joint_wheel_create", {Num(0), Num(1), Num(150), Num(100), Num(0), Num(1), Num(0), Num(2), Num(1),
                                                      Num(4), Real(0.75), Num(0)}),
         {},
         {{18, 4}, {17, 0.75}, {10, 2}, {7, 1}, {14, 0}}},
    };
    std::string code = MakeBuffer();
    for (const Case& c : cases) {
        code += Set("global.$j", c.create);
        for (const auto& [property, value] : c.sets)
            code += Do("physics_joint_set_value", {Var("global.$j"), Num(property), Real(value)});
        for (const auto& [property, value] : c.reads)
            code += WriteF64(Call("physics_joint_get_value", {Var("global.$j"), Num(property)}));
    }
    // A revolute joint's angle in radians once its second body is turned by 90 degrees.
    code += Set("global.$j", Call("physics_joint_revolute_create", {Num(0), Num(1), Num(150), Num(100), Num(0), Num(0), Num(0),
                                                                   Num(0), Num(0), Num(0), Num(0)})) +
            Set("obj_b.$phy_rotation", Num(90)) + WriteF64(Call("physics_joint_get_value", {Var("global.$j"), Num(8)})) +
            SaveBuffer("values.bin") + Do("game_end");
    const std::string objects = Bob("obj_a", "") + Bob("obj_b", "") + "object obj_run\n  event create code=run_create\n";
    PhysicsRun r(PhysicsGame("variable global buf\nvariable global j\n", Entry("run_create", code), objects,
                             "room first physics", "  instance obj_a 100 100\n  instance obj_b 200 100\n  instance obj_run 0 0\n"));
    ASSERT_EQ(r.run.exitCode, 0) << r.run.out << r.run.err;
    const std::vector<double> got = ReadDoubles(r.folder, "values.bin");
    size_t k = 0;
    for (const Case& c : cases)
        for (const auto& [property, want] : c.reads) {
            ASSERT_LT(k, got.size());
            EXPECT_NEAR(got[k], want, 1e-3) << c.label << " property " << property;
            ++k;
        }
    ASSERT_EQ(got.size(), k + 1);
    EXPECT_NEAR(got[k], M_PI / 2, 1e-3) << "revolute angle";
}

TEST(Physics_Joints, AJointIsDeletedInTheWorldItWasMadeIn) {
    // A bob hangs on a distance joint in a persistent physics room; another physics room deletes
    // the joint while the first waits with its world. Back there, the bob falls.
    PhysicsRun r(PersistentPivotGame(
        "variable global steps\n", Set("global.$steps", Num(0)),
        Increment("steps") + IfGlobal("steps", 1, Do("room_goto", {Num(1)}), "stay") +
            IfGlobal("steps", 31, Show(Var("self.$y")) + Do("game_end"), "go_on"),
        Do("physics_joint_delete", {Var("global.$j")}) +
            Show(Call("physics_joint_get_value", {Var("global.$j"), Num(15)})) + Do("room_goto", {Num(0)}),
        true));
    EXPECT_EQ(r.run.exitCode, 1) << r.run.out << r.run.err;  // the read of the deleted joint is reported
    EXPECT_EQ(CountOf(r.run.out, "A joint does not exist"), 1) << r.run.out;
    const std::vector<std::string> lines = Lines(r.run.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_GT(std::stod(lines.back()), 230.0) << r.run.out;
}
