// What the physics library would abort on, and numbers it must never see: each such call gives
// one error and the game goes on.
#include <gtest/gtest.h>

#include "Physics_Support.h"

using namespace physics_test;

namespace {

// A fixture bound to self after `shape` has set it up in local 0; prints the result.
std::string BindCase(const std::string& shape) {
    return Set("local.$f", Call("physics_fixture_create")) + shape +
           Show(Call("physics_fixture_bind", {Var("local.$f"), Num(-1)}));
}
std::string AddPoint(int x, int y) { return Do("physics_fixture_add_point", {Var("local.$f"), Num(x), Num(y)}); }

}  // namespace

TEST(Physics_Checks, EachAbortCaseGivesOneErrorAndTheGameGoesOn) {
    const std::string f = Var("local.$f");
    struct Case {
        const char* label;
        std::string code;
        int errors = 1;
    } cases[] = {
        {"one-point chain", BindCase(Do("physics_fixture_set_chain_shape", {f, Num(0)}) + AddPoint(0, 0))},
        {"coincident chain",
         BindCase(Do("physics_fixture_set_chain_shape", {f, Num(0)}) + AddPoint(0, 0) + AddPoint(0, 0) + AddPoint(10, 0))},
        {"two-point polygon", BindCase(Do("physics_fixture_set_polygon_shape", {f}) + AddPoint(0, 0) + AddPoint(10, 0))},
        // The third point already fails the convexity check, reported by the check and by the
        // built-in (the point stays); the bind then gives the library's condition once.
        {"collinear polygon",
         BindCase(Do("physics_fixture_set_polygon_shape", {f}) + AddPoint(0, 0) + AddPoint(10, 0) + AddPoint(20, 0)), 3},
        {"zero-area box with density", BindCase(Do("physics_fixture_set_box_shape", {f, Num(0), Num(0)}) +
                                                Do("physics_fixture_set_density", {f, Num(1)}))},
        {"limits the wrong way round",
         Set("local.$j", Call("physics_joint_revolute_create", {Num(1), Num(2), Num(150), Num(100), Num(0), Num(0), Num(1),
                                                               Num(0), Num(0), Num(0), Num(0)})) +
             Do("physics_joint_set_value", {Var("local.$j"), Num(20), Num(-10)}) +
             Show(Call("physics_joint_get_value", {Var("local.$j"), Num(20)}))},
        {"pulley ratio 0",
         Show(Call("physics_joint_pulley_create", {Num(1), Num(2), Num(100), Num(0), Num(200), Num(0), Num(0), Num(0),
                                                   Num(0), Num(0), Num(0), Num(0)}))},
        {"infinite position", Set("self.$x", Real(1e39)) +
                                  BindCase(Do("physics_fixture_set_circle_shape", {f, Num(8)})) + Set("self.$x", Num(0))},
        {"infinite radius kept out", BindCase(Do("physics_fixture_set_circle_shape", {f, Num(8)}) +
                                              Do("physics_fixture_set_circle_shape", {f, Real(1e39)}))},
        {"infinite gravity", Do("physics_world_gravity", {Num(0), Real(1e39)})},
    };
    std::string code;
    for (const Case& c : cases) code += Show(Text(std::string("case ") + c.label)) + c.code;
    code += Show(Text("end")) + Do("game_end");
    PhysicsRun r(PhysicsGame("variable local f\nvariable local j\n", Entry("run_create locals=2", code),
                             "object obj_run\n  event create code=0\n"
                             "object obj_a sprite=0 physics shape=box points=-8,-8,8,-8,8,8,-8,8 density=1\n"
                             "object obj_b sprite=0 physics shape=box points=-8,-8,8,-8,8,8,-8,8 density=1\n",
                             "room first physics", "  instance obj_a 100 100\n  instance obj_b 200 100\n  instance obj_run 0 0\n"));
    // The errors are reported (a headless run's exit code says so) and the game goes on to its end.
    EXPECT_EQ(r.run.exitCode, 1) << r.run.out;
    const std::string& out = r.run.out;
    ASSERT_NE(out.find("end\n"), std::string::npos) << out;
    for (size_t k = 0; k < std::size(cases); ++k) {
        const size_t from = out.find(std::string("case ") + cases[k].label);
        const size_t to = k + 1 < std::size(cases) ? out.find(std::string("case ") + cases[k + 1].label) : out.find("end\n");
        ASSERT_NE(from, std::string::npos);
        const std::string part = out.substr(from, to - from);
        EXPECT_EQ(CountOf(part, "ERROR!!! :: "), cases[k].errors) << cases[k].label << "\n" << part;
        // Binds and joints that fail answer -1; the limit stays.
        const std::string label = cases[k].label;
        if (label == "limits the wrong way round") {
            EXPECT_NE(part.find("\n0\n"), std::string::npos) << part;
        } else if (label == "infinite radius kept out") {
            EXPECT_NE(part.find("\n0\n"), std::string::npos) << part;  // bound with the radius it had
        } else if (label != "infinite gravity") {
            EXPECT_NE(part.find("\n-1\n"), std::string::npos) << part;
        }
    }
}
