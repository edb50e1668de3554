// The physics world through the real runner: bodies made from objects' settings fall as the
// library integrates them (checked against a float model of its step), sub-steps follow the
// update speed, contacts become collision events with their points, sensors report once,
// categories let only partners meet, and a run is the same twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "Physics_Support.h"

using namespace physics_test;

namespace {

// A falling ball (circle centred on its origin, density 1, no damping) whose end step writes its
// y into the buffer; its create event writes its mass first and runs `setup`.
std::string FallingBall(int roomSpeed, const std::string& setup, int steps) {
    const std::string code =
        Entry("ball_create", Set("global.$steps", Num(0)) + MakeBuffer() + WriteF32(Var("self.$phy_mass")) + setup) +
        Entry("ball_end", WriteF32(Var("self.$y")) + Increment("steps") +
                              IfGlobal("steps", steps, SaveBuffer("ys.bin") + Do("game_end"), "go_on"));
    return PhysicsGame("variable global steps\nvariable global buf\n", code,
                       "object obj_ball sprite=0 physics shape=circle points=0,0,8,0 density=1 linear_damping=0 "
                       "angular_damping=0\n  event create code=ball_create\n  event step end code=ball_end\n",
                       "room first physics speed=" + std::to_string(roomSpeed), "  instance obj_ball 100 100\n");
}

// A static floor 128 x 16 pixels centred on its instance, whose collision event with `partner`
// (the code entry "nothing") only makes the two meet.
std::string QuietFloor(const std::string& partner) {
    return "object obj_floor sprite=0 physics shape=box points=-64,-8,64,-8,64,8,-64,8 density=0\n"
           "  event collision " + partner + " code=nothing\n";
}

// The library's step of a free body under gravity (0, 10), with the world's sub-steps: the ys
// in pixels after each game step.
std::vector<float> EulerModel(float mass, int roomSpeed, int updateSpeed, int steps) {
    const float invMass = 1.0f / mass;
    const float scale = 0.1f;
    const float inv = static_cast<float>(1.0 / static_cast<double>(scale));
    float c = 100.0f * scale, v = 0.0f;
    std::vector<float> ys;
    for (int s = 0; s < steps; ++s) {
        const float f = static_cast<float>(updateSpeed);
        const float dt = static_cast<float>(1.0 / static_cast<double>(f));
        float n = static_cast<float>(static_cast<double>(f) / roomSpeed);
        while (n > 0.0f) {
            const float h = n > 1.0f ? dt : static_cast<float>(static_cast<double>(n) * dt);
            v += h * invMass * (1.0f * mass * 10.0f);
            v *= 1.0f / (1.0f + h * 0.0f);
            c += h * v;
            n = static_cast<float>(static_cast<double>(n) - 1.0);
        }
        ys.push_back(static_cast<float>(static_cast<double>(c) * inv + -0.0f));
    }
    return ys;
}

}  // namespace

TEST(Physics_World, FallingBodyFollowsTheStepAndItsSubSteps) {
    struct Case {
        int roomSpeed, updateSpeed;
        const char* label;
    } cases[] = {
        {30, 30, "one step per game step"},
        {30, 60, "two sub-steps of 1/60 s"},
        {30, 50, "a whole and a part sub-step"},
        {30, 15, "half a step of 1/15 s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string setup =
            c.updateSpeed == c.roomSpeed ? "" : Do("physics_world_update_speed", {Num(c.updateSpeed)});
        PhysicsRun r(FallingBall(c.roomSpeed, setup, 12));
        ASSERT_EQ(r.run.exitCode, 0) << r.run.out << r.run.err;
        const std::vector<float> got = ReadFloats(r.folder, "ys.bin");
        ASSERT_EQ(got.size(), 13u) << r.run.out;
        const std::vector<float> want = EulerModel(got[0], c.roomSpeed, c.updateSpeed, 12);
        for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i + 1], want[i]) << "step " << i;
    }
}

// A force applied before a step acts in every sub-step of that step and is gone after it: with
// no gravity, the ys follow the library's step with the force in the first game step only.
TEST(Physics_World, AForceActsInEverySubStepOfItsStepThenClears) {
    constexpr float kForce = 10.0f;
    for (const int updateSpeed : {30, 60, 90}) {
        SCOPED_TRACE(updateSpeed);
        const std::string setup = Do("physics_world_gravity", {Num(0), Num(0)}) +
                                  Do("physics_world_update_speed", {Num(updateSpeed)}) +
                                  Do("physics_apply_force", {Num(100), Num(100), Num(0), Num(kForce)});
        PhysicsRun r(FallingBall(30, setup, 4));
        ASSERT_EQ(r.run.exitCode, 0) << r.run.out << r.run.err;
        const std::vector<float> got = ReadFloats(r.folder, "ys.bin");
        ASSERT_EQ(got.size(), 5u) << r.run.out;
        const float invMass = 1.0f / got[0];
        const float inv = static_cast<float>(1.0 / 0.1);
        float c = 100.0f * 0.1f, v = 0.0f;
        for (size_t s = 0; s < 4; ++s) {
            const float dt = static_cast<float>(1.0 / static_cast<double>(updateSpeed));
            float n = static_cast<float>(static_cast<double>(updateSpeed) / 30);
            while (n > 0.0f) {
                const float h = n > 1.0f ? dt : static_cast<float>(static_cast<double>(n) * dt);
                v += h * invMass * (s == 0 ? kForce : 0.0f);
                v *= 1.0f / (1.0f + h * 0.0f);
                c += h * v;
                n = static_cast<float>(static_cast<double>(n) - 1.0);
            }
            EXPECT_EQ(got[s + 1], static_cast<float>(static_cast<double>(c) * inv + -0.0f)) << "step " << s;
        }
    }
}

TEST(Physics_World, PausedWorldAndZeroUpdateSpeedHoldBodiesStill) {
    for (const std::string& setup : {Do("physics_pause_enable", {Num(1)}), Do("physics_world_update_speed", {Num(0)})}) {
        PhysicsRun r(FallingBall(30, setup, 5));
        ASSERT_EQ(r.run.exitCode, 0) << r.run.out;
        const std::vector<float> got = ReadFloats(r.folder, "ys.bin");
        ASSERT_EQ(got.size(), 6u);
        for (size_t i = 1; i < got.size(); ++i) EXPECT_EQ(got[i], 100.0f);
    }
}

namespace {

// A box dropped onto a static floor; the end step prints how many collision events each side
// had this step, and the last one's point count and first point.
std::string BoxOnFloor(const std::string& floorFlags) {
    const std::string code =
        Entry("box_create", Set("global.$steps", Num(0)) + Set("global.$hb", Num(0)) + Set("global.$hf", Num(0)) +
                                Set("global.$pts", Num(-1)) + Set("global.$cy", Num(-1))) +
        Entry("box_hit", Increment("hb") + Set("global.$pts", Var("self.$phy_collision_points")) +
                             // A sensor's contact has no points to read.
                             Var("global.$pts") + "    push.i 0\n    set.i.v gt\n    bf no_points\n" +
                             "    push.i 0\n    push.v self.$phy_collision_y[]\n" + Store("global.$cy") +
                             "no_points:\n") +
        Entry("floor_hit", Increment("hf")) +
        Entry("box_end", Show(Var("global.$hb")) + Show(Var("global.$hf")) + Set("global.$hb", Num(0)) +
                             Set("global.$hf", Num(0)) + Increment("steps") +
                             IfGlobal("steps", 45,
                                      Show(Text("points")) + Show(Var("global.$pts")) + Show(Var("global.$cy")) +
                                          Do("game_end"),
                                      "go_on"));
    return PhysicsGame("variable global steps\nvariable global hb\nvariable global hf\nvariable global pts\n"
                       "variable global cy\n",
                       code,
                       "object obj_box sprite=0 physics shape=box points=-8,-8,8,-8,8,8,-8,8 density=1\n"
                       "  event create code=box_create\n  event collision obj_floor code=box_hit\n"
                       "  event step end code=box_end\n"
                       "object obj_floor sprite=0 physics shape=box points=-64,-8,64,-8,64,8,-64,8 density=0 " +
                           floorFlags + "\n  event collision obj_box code=floor_hit\n",
                       "room first physics speed=30", "  instance obj_floor 100 200\n  instance obj_box 100 160\n");
}

// The (box, floor) event counts of each step, then the lines after "points".
std::vector<std::pair<int, int>> EventCounts(const std::string& out, std::vector<std::string>* tail) {
    std::vector<std::string> lines = Lines(out);
    std::vector<std::pair<int, int>> counts;
    size_t i = 0;
    for (; i + 1 < lines.size() && lines[i] != "points"; i += 2) counts.emplace_back(std::stoi(lines[i]), std::stoi(lines[i + 1]));
    if (i < lines.size()) tail->assign(lines.begin() + static_cast<long>(i) + 1, lines.end());
    return counts;
}

}  // namespace

TEST(Physics_Contacts, RestingBoxGivesOneEventPairPerStepWithItsPoints) {
    PhysicsRun r(BoxOnFloor(""));
    ASSERT_EQ(r.run.exitCode, 0) << r.run.out;
    std::vector<std::string> tail;
    const auto counts = EventCounts(r.run.out, &tail);
    ASSERT_EQ(counts.size(), 45u) << r.run.out;
    int touching = 0;
    for (const auto& [box, floor] : counts) {
        EXPECT_EQ(box, floor);
        EXPECT_LE(box, 1);
        touching += box;
    }
    // It falls for a while first, then rests on the floor step after step.
    EXPECT_EQ(counts[0].first, 0);
    EXPECT_GE(touching, 8);
    ASSERT_EQ(tail.size(), 2u);
    EXPECT_EQ(tail[0], "2");
    // The points lie on the floor's top face (y 192).
    EXPECT_NEAR(std::stod(tail[1]), 192.0, 0.5);
}

TEST(Physics_Contacts, SensorReportsItsContactOnce) {
    PhysicsRun r(BoxOnFloor("sensor"));
    ASSERT_EQ(r.run.exitCode, 0) << r.run.out;
    std::vector<std::string> tail;
    int box = 0, floor = 0;
    for (const auto& [b, f] : EventCounts(r.run.out, &tail)) {
        box += b;
        floor += f;
    }
    EXPECT_EQ(box, 1);
    EXPECT_EQ(floor, 1);
}

TEST(Physics_Contacts, OnlyPartnersCollide) {
    // The floor has a collision event with obj_a only: obj_b falls through it.
    const std::string code =
        Entry("a_create", Set("global.$steps", Num(0))) +
        Entry("a_end", Increment("steps") +
                           IfGlobal("steps", 40, Show(Var("obj_a.$y")) + Show(Var("obj_b.$y")) + Do("game_end"), "go_on")) +
        Entry("nothing", "");
    const std::string objects =
        "object obj_a sprite=0 physics shape=box points=-8,-8,8,-8,8,8,-8,8 density=1\n  event create code=a_create\n"
        "  event step end code=a_end\n"
        "object obj_b sprite=0 physics shape=box points=-8,-8,8,-8,8,8,-8,8 density=1\n" +
        QuietFloor("obj_a");
    PhysicsRun r(PhysicsGame("variable global steps\n", code, objects, "room first physics speed=30",
                             "  instance obj_floor 100 200\n  instance obj_a 60 160\n  instance obj_b 140 160\n"));
    ASSERT_EQ(r.run.exitCode, 0) << r.run.out;
    const std::vector<std::string> lines = Lines(r.run.out);
    ASSERT_EQ(lines.size(), 2u) << r.run.out;
    EXPECT_NEAR(std::stod(lines[0]), 184.0, 1.0);  // resting on the floor's top
    EXPECT_GT(std::stod(lines[1]), 230.0);         // fell through
}

TEST(Physics_Contacts, TheThirtyThirdOwnerGetsTheCategoryErrorAndCollidesWithNothing) {
    // A floor with a collision event for each of 32 objects: with the floor, 33 owners want a
    // category. The floor's instance comes first, so obj_32's is the one left without.
    std::string objects = "object obj_floor sprite=0 physics shape=box points=-300,-8,300,-8,300,8,-300,8 density=0\n";
    std::string instances = "  instance obj_floor 300 200\n";
    for (int i = 1; i <= 32; ++i) {
        const std::string name = "obj_" + std::to_string(i);
        objects += "  event collision " + name + " code=nothing\n";
        instances += "  instance " + name + " " + std::to_string(20 + 18 * (i - 1)) + " 160\n";
    }
    for (int i = 1; i <= 32; ++i)
        objects += "object obj_" + std::to_string(i) + " sprite=0 physics shape=box points=-8,-8,8,-8,8,8,-8,8 density=1\n";
    objects += "object obj_end\n  event create code=start\n  event step code=finish\n";
    instances += "  instance obj_end 0 0\n";
    const std::string code =
        Entry("nothing", "") + Entry("start", Set("global.$steps", Num(0))) +
        Entry("finish", Increment("steps") + IfGlobal("steps", 40,
                                                      Show(Var("obj_31.$y")) + Show(Var("obj_32.$y")) + Do("game_end"),
                                                      "go_on"));
    PhysicsRun r(PhysicsGame("variable global steps\n", code, objects, "room first physics width=800", instances));
    EXPECT_EQ(CountOf(r.run.out, "Unable to assign a collision category for object obj_32.\nConsider using parenting"), 1)
        << r.run.out;
    EXPECT_EQ(CountOf(r.run.out, "Unable to assign a collision category"), 1);
    // The 32nd owner rests on the floor (its top at 192); the 33rd falls through it.
    const std::vector<std::string> lines = Lines(r.run.out);
    ASSERT_GE(lines.size(), 2u) << r.run.out;
    EXPECT_NEAR(std::stod(lines[lines.size() - 2]), 184.0, 1.0);
    EXPECT_GT(std::stod(lines.back()), 230.0);
}

TEST(Physics_World, TheSameGameTwiceWritesTheSameBodiesStepByStep) {
    // Boxes and balls piling onto a floor: every body's x, y and angle after every step, and the
    // liquid particles' positions.
    std::string instances = "  instance obj_floor 160 220\n";
    for (int i = 0; i < 24; ++i)
        instances += std::string("  instance ") + (i % 2 == 0 ? "obj_box " : "obj_ball ") + std::to_string(100 + 14 * (i % 8)) +
                     " " + std::to_string(40 + 16 * (i / 8)) + "\n";
    instances += "  instance obj_rec 0 0\n";
    const std::string code =
        // A box of water pours onto the pile: its particles' positions follow the bodies' values.
        Entry("rec_create", Set("global.$steps", Num(0)) + MakeBuffer() + Do("physics_particle_set_radius", {Num(3)}) +
                                Do("physics_particle_group_begin", {Num(0), Num(0), Num(160), Num(10), Num(0), Num(0), Num(0),
                                                                    Num(0), Num(0xFF0000), Num(1), Num(1), Num(0)}) +
                                Do("physics_particle_group_box", {Num(30), Num(8)}) + Do("physics_particle_group_end")) +
        Entry("body_end", WriteF32(Var("self.$x")) + WriteF32(Var("self.$y")) + WriteF32(Var("self.$image_angle"))) +
        Entry("rec_end", Do("physics_particle_get_data", {Var("global.$buf"), Num(2)}) +
                             Do("buffer_seek", {Var("global.$buf"), Num(1),
                                                Call("physics_particle_count") + "    push.i 8\n    mul.i.v\n"}) +
                             Increment("steps") + IfGlobal("steps", 60, SaveBuffer("bodies.bin") + Do("game_end"), "go_on")) +
        Entry("nothing", "");
    const std::string objects =
        "object obj_box sprite=0 physics shape=box points=-6,-6,6,-6,6,6,-6,6 density=1\n"
        "  event step end code=body_end\n  event collision obj_ball code=nothing\n  event collision obj_box code=nothing\n"
        "object obj_ball sprite=0 physics shape=circle points=0,0,6,0 density=1\n  event step end code=body_end\n"
        "  event collision obj_floor code=nothing\n"
        "object obj_floor sprite=0 physics shape=box points=-100,-8,100,-8,100,8,-100,8 density=0\n"
        "  event collision obj_box code=nothing\n"
        "object obj_rec depth=-10\n  event create code=rec_create\n  event step end code=rec_end\n";
    const std::string game = PhysicsGame("variable global steps\nvariable global buf\n", code, objects,
                                         "room first physics speed=30", instances);
    PhysicsRun first(game), second(game);
    ASSERT_EQ(first.run.exitCode, 0) << first.run.out;
    ASSERT_EQ(second.run.exitCode, 0) << second.run.out;
    const std::vector<float> a = ReadFloats(first.folder, "bodies.bin"), b = ReadFloats(second.folder, "bodies.bin");
    // Every body's three values and every particle's two, step after step.
    EXPECT_GT(a.size(), 60u * 24u * 3u + 60u * 2u * 20u);
    EXPECT_TRUE(a == b);
    // They did fall.
    ASSERT_FALSE(a.empty());
    const size_t particles = (a.size() - 60u * 72u) / 120u;
    EXPECT_GT(a[a.size() - 72u - 2u * particles + 1], a[1]);
}

TEST(Physics_Contacts, FixturesDestroyedInsideACollisionEventKeepTheContactData) {
    // The first event of the pair takes the other instance's fixture away (and turns itself into
    // another physics object, which makes its own body again); the contact being dispatched
    // still answers in that event and in the other instance's event that follows.
    const std::string code =
        Entry("hit", Increment("hits") +
                         IfGlobal("hits", 1,
                                  Do("physics_remove_fixture", {Var("other.$id"), Num(0)}) +
                                      Do("instance_change", {Num(1), Num(0)}),
                                  "second") +
                         Show(Var("self.$phy_collision_points")) + IfGlobal("hits", 2, Do("game_end"), "going_on")) +
        Entry("start", Set("global.$hits", Num(0)));
    const std::string objects =
        "object obj_box sprite=0 physics shape=box points=-8,-8,8,-8,8,8,-8,8 density=1\n"
        "  event create code=start\n  event collision obj_floor code=hit\n  event collision obj_changed code=hit\n"
        "object obj_changed sprite=0 physics shape=circle points=0,0,8,0 density=1\n"
        "  event collision obj_floor code=hit\n"
        "object obj_floor sprite=0 physics shape=box points=-64,-8,64,-8,64,8,-64,8 density=0\n"
        "  event collision obj_box code=hit\n  event collision obj_changed code=hit\n";
    PhysicsRun r(PhysicsGame("variable global hits\n", code, objects, "room first physics",
                             "  instance obj_floor 100 200\n  instance obj_box 100 160\n"));
    ASSERT_EQ(r.run.exitCode, 0) << r.run.out;
    EXPECT_EQ(r.run.out, "2\n2\n");
}

TEST(Physics_World, RoomSpeedZeroMovesNothingAndRaisesNoEvent) {
    // A room of speed 0 (which the main loop paces as 1): its world takes the room speed as its
    // update speed, so no sub-step runs. A ball touches a floor from the start and a box hangs
    // free beside it: for two steps neither moves and no event comes. In the third step's begin
    // step the world gets an update speed of 30, and that step does move them and raise events.
    const std::string code =
        Entry("ball_create", Set("global.$steps", Num(0)) + Set("global.$hits", Num(0))) +
        Entry("ball_begin", IfGlobal("steps", 2, Do("physics_world_update_speed", {Num(30)}), "later")) +
        Entry("ball_hit", Increment("hits")) +
        Entry("ball_end", Show(Var("self.$y")) + Show(Var("obj_free.$y")) + Show(Var("global.$hits")) +
                              Increment("steps") + IfGlobal("steps", 3, Do("game_end"), "go_on")) +
        Entry("nothing", "");
    const std::string objects =
        "object obj_ball sprite=0 physics shape=circle points=0,0,8,0 density=1\n  event create code=ball_create\n"
        "  event step begin code=ball_begin\n  event collision obj_floor code=ball_hit\n  event step end code=ball_end\n" +
        QuietFloor("obj_ball") +
        "object obj_free sprite=0 physics shape=box points=-8,-8,8,-8,8,8,-8,8 density=1\n";
    PhysicsRun r(PhysicsGame("variable global steps\nvariable global hits\n", code, objects, "room first physics speed=0",
                             "  instance obj_floor 100 116\n  instance obj_ball 100 100\n  instance obj_free 300 60\n"));
    ASSERT_EQ(r.run.exitCode, 0) << r.run.out << r.run.err;
    const std::vector<std::string> lines = Lines(r.run.out);
    ASSERT_EQ(lines.size(), 9u) << r.run.out;
    for (size_t s = 0; s < 2; ++s)
        EXPECT_EQ(std::vector<std::string>(lines.begin() + 3 * s, lines.begin() + 3 * s + 3),
                  (std::vector<std::string>{"100", "60", "0"}))
            << "step " << s;
    // Thirty sub-steps of 1/30 s: a second of falling, about 50 pixels; the ball rests, touching.
    EXPECT_NEAR(std::stod(lines[7]), 110.0, 2.0);
    EXPECT_NEAR(std::stod(lines[6]), 100.0, 0.5);
    EXPECT_EQ(lines[8], "1");
}

TEST(Physics_World, PausedWorldStillMovesKinematicBodiesAlongTheirPaths) {
    // Both instances follow a path 4 pixels a step to the right while the world is paused: the
    // kinematic body goes with its instance, the dynamic one stays where it was.
    const std::string code =
        Entry("start", Do("physics_pause_enable", {Num(1)}) + Do("path_start", {Num(0), Num(4), Num(0), Num(0)})) +
        Entry("init", Set("global.$steps", Num(0))) +
        Entry("report", Increment("steps") +
                            IfGlobal("steps", 10,
                                     Show(Var("obj_slider.$x")) + Show(Var("obj_slider.$phy_position_x")) +
                                         Show(Var("obj_dyn.$x")) + Show(Var("obj_dyn.$phy_position_x")) + Do("game_end"),
                                     "go_on"));
    const std::string objects =
        "object obj_slider sprite=0 physics shape=box points=-8,-8,8,-8,8,8,-8,8 density=0 kinematic\n"
        "  event create code=start\n"
        "object obj_dyn sprite=0 physics shape=box points=-8,-8,8,-8,8,8,-8,8 density=1\n  event create code=start\n"
        "object obj_end\n  event create code=init\n  event step end code=report\n";
    const std::string description =
        PhysicsGame("variable global steps\n", code, objects, "room first physics",
                    "  instance obj_slider 100 100\n  instance obj_dyn 100 200\n  instance obj_end 0 0\n") +
        "paths\npath pth_right open\n  point 0 0\n  point 200 0\nend\n";
    PhysicsRun r(description);
    ASSERT_EQ(r.run.exitCode, 0) << r.run.out << r.run.err;
    const std::vector<std::string> lines = Lines(r.run.out);
    ASSERT_EQ(lines.size(), 4u) << r.run.out;
    EXPECT_NEAR(std::stod(lines[0]), 140.0, 0.01);
    EXPECT_NEAR(std::stod(lines[1]), 140.0, 0.01);
    EXPECT_NEAR(std::stod(lines[2]), 140.0, 0.01);
    EXPECT_NEAR(std::stod(lines[3]), 100.0, 0.01);
}

TEST(Physics_Contacts, ABodyRemadeInACollisionEventTakesItsOtherContactsOfTheStepWithIt) {
    // Box A rests on the floor and box B on A: two contacts each step. The first event that A
    // runs turns it into another physics object, which makes its body again; the other contact
    // of that step that held A's old fixture is dropped, whichever order they come in, and the
    // new body goes on colliding in the steps after.
    const std::string code =
        Entry("box_create", IfGlobal("made", 0, Set("global.$a", Var("self.$id")), "not_a") + Increment("made")) +
        Entry("hit", Increment("hits") + Var("self.$id") + Var("global.$a") + "    set.v.v eq\n    bf not_a\n" +
                         IfGlobal("changed", 0,
                                  Set("global.$changed", Num(1)) + Set("global.$step_hits", Var("global.$hits")) +
                                      Do("instance_change", {Num(1), Num(0)}),
                                  "done") +
                         "not_a:\n") +
        Entry("floor_end", Show(Var("global.$hits")) + Set("global.$hits", Num(0)) + Increment("steps") +
                               IfGlobal("steps", 5, Do("game_end"), "go_on"));
    const std::string objects =
        "object obj_box sprite=0 physics shape=box points=-8,-8,8,-8,8,8,-8,8 density=1\n"
        "  event create code=box_create\n  event collision obj_floor code=hit\n  event collision obj_box code=hit\n"
        "  event collision obj_changed code=hit\n"
        "object obj_changed sprite=0 physics shape=box points=-8,-8,8,-8,8,8,-8,8 density=1\n"
        "  event collision obj_floor code=hit\n  event collision obj_box code=hit\n"
        "object obj_floor sprite=0 physics shape=box points=-64,-8,64,-8,64,8,-64,8 density=0\n"
        "  event create code=init\n  event collision obj_box code=hit\n  event collision obj_changed code=hit\n"
        "  event step end code=floor_end\n";
    PhysicsRun r(PhysicsGame("variable global a\nvariable global made\nvariable global hits\nvariable global changed\n"
                             "variable global step_hits\nvariable global steps\n",
                             Entry("init", Set("global.$made", Num(0)) + Set("global.$hits", Num(0)) +
                                               Set("global.$changed", Num(0)) + Set("global.$steps", Num(0))) +
                                 code,
                             objects, "room first physics",
                             "  instance obj_floor 100 200\n  instance obj_box 100 184\n  instance obj_box 100 168\n"));
    ASSERT_EQ(r.run.exitCode, 0) << r.run.out << r.run.err;
    const std::vector<std::string> lines = Lines(r.run.out);
    ASSERT_EQ(lines.size(), 5u) << r.run.out;
    // The step of the change: the first pair's two events only; then both pairs, two each.
    EXPECT_EQ(lines[0], "2");
    for (size_t s = 1; s < lines.size(); ++s) EXPECT_EQ(lines[s], "4") << "step " << s;
}

TEST(Physics_Contacts, APairKeepsEightManifoldsAStepAndWarnsOfTheRest) {
    // A box resting on the floor with ten sub-steps a step (update speed 300 at room speed 30):
    // the pair is gathered at least ten times a step (the library may solve a contact once more
    // in a step's time-of-impact pass), eight manifolds of two points are kept and each gathering
    // beyond them is a warning in the runner log.
    const std::string code =
        Entry("box_create", Set("global.$steps", Num(0)) + Do("physics_world_update_speed", {Num(300)})) +
        Entry("box_hit", Set("global.$pts", Var("self.$phy_collision_points"))) +
        Entry("box_end", Increment("steps") + Show(Var("global.$pts")) + IfGlobal("steps", 6, Do("game_end"), "go_on")) +
        Entry("nothing", "");
    const std::string objects =
        "object obj_box sprite=0 physics shape=box points=-8,-8,8,-8,8,8,-8,8 density=1\n  event create code=box_create\n"
        "  event collision obj_floor code=box_hit\n  event step end code=box_end\n" +
        QuietFloor("obj_box");
    PhysicsRun r(PhysicsGame("variable global steps\nvariable global pts\n", code, objects, "room first physics speed=30",
                             "  instance obj_floor 100 200\n  instance obj_box 100 184\n"));
    ASSERT_EQ(r.run.exitCode, 0) << r.run.out << r.run.err;
    EXPECT_EQ(r.run.out, "16\n16\n16\n16\n16\n16\n");
    EXPECT_GE(CountOf(r.folder.RunnerLog(), "WARNING: Too many manifolds in collision\n"), 6 * 2);
}

TEST(Physics_Contacts, EventsThatStartToRunCodeMidDispatchRunForTheRestOfTheStep) {
    // Boxes rest on the floor from the first step. The quiet boxes' events with the floor do
    // nothing, and the floor has none for them, until the loud box's event makes obj_base their
    // parent: the floor's event with obj_base then runs for the quiet boxes' contacts, from the
    // very next record of the same step on.
    const std::string code =
        Entry("nothing", "") + Entry("start", Set("global.$steps", Num(0))) +
        Entry("loud_hit", Say("loud") + Do("object_set_parent", {"    push.i obj_quiet\n    conv.i.v\n",
                                                                 "    push.i obj_base\n    conv.i.v\n"})) +
        Entry("base_hit", Say("base")) +
        Entry("ctl_end", Say("step") + Increment("steps") + IfGlobal("steps", 3, Do("game_end"), "go_on"));
    std::string instances = "  instance obj_ctl 0 0\n";
    for (int k = 0; k < 7; ++k)
        instances += "  instance " + std::string(k == 3 ? "obj_loud" : "obj_quiet") + " " +
                     std::to_string(40 + 40 * k) + " 184\n";
    PhysicsRun r(
        PhysicsGame("variable global steps\n", code,
                    "object obj_floor sprite=0 physics shape=box points=-200,-8,200,-8,200,8,-200,8 density=0\n"
                    "  event collision obj_base code=base_hit\n"
                    "object obj_base\n"
                    "object obj_quiet sprite=0 physics shape=box points=-8,-8,8,-8,8,8,-8,8 density=1\n"
                    "  event collision obj_floor code=nothing\n"
                    "object obj_loud sprite=0 physics shape=box points=-8,-8,8,-8,8,8,-8,8 density=1\n"
                    "  event collision obj_floor code=loud_hit\n"
                    "object obj_ctl\n  event create code=start\n  event step end code=ctl_end\n",
                    "room first physics speed=30", "  instance obj_floor 160 200\n" + instances));
    ASSERT_EQ(r.run.exitCode, 0) << r.run.out << r.run.err;
    std::vector<std::vector<std::string>> steps(1);
    std::istringstream in(r.run.out);
    for (std::string line; std::getline(in, line);) {
        if (line == "step")
            steps.emplace_back();
        else if (line == "loud" || line == "base")
            steps.back().push_back(line);
    }
    ASSERT_EQ(steps.size(), 4u) << r.run.out;
    // From the second step on, every quiet box's contact runs the floor's event.
    const std::vector<std::string>& second = steps[1];
    ASSERT_EQ(std::count(second.begin(), second.end(), "loud"), 1) << r.run.out;
    EXPECT_EQ(std::count(second.begin(), second.end(), "base"), 6) << r.run.out;
    EXPECT_EQ(steps[2], second) << r.run.out;
    // In the first, those popped after the loud box's contact (the contacts come in the same
    // order each step).
    std::vector<std::string> first(std::find(second.begin(), second.end(), "loud"), second.end());
    EXPECT_EQ(steps[0], first) << r.run.out;
}
