// Instances destroyed a few at a time, spread over the room's list and among instances made in
// the same step: every later pass over the list (the motion that moves each instance by its
// speed, the draw events in list order) reaches exactly the instances left, once each, in both
// run loops.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "E2E_Support.h"
#include "support/InProcessGame.h"

using namespace e2e;
using runner_test::GameRun;

namespace {

// with (id) instance_destroy(); for an id on the stack.
std::string DestroyId(const std::string& id, const std::string& label) {
    return id + "    conv.v.i\n    pushenv " + label + "_after\n" + label + "_body:\n" + Do("instance_destroy") +
           "    popenv " + label + "_body\n" + label + "_after:\n";
}

std::string Game() {
    // obj_a (0): hspeed = 1 + id mod 3; its draw event shows id * 1000 + x.
    const std::string aCreate = Var("self.$id") + "    push.i 3\n    mod.i.v\n    push.i 1\n    add.i.v\n" +
                                Store("self.$hspeed");
    const std::string aDraw = Show(Var("self.$id") + "    push.i 1000\n    mul.i.v\n" + Var("self.$x") + "    add.v.v\n");
    // obj_ctl (1, id 100001, first in the list): its draw event shows -1 before the others.
    // Step 0 destroys ids 100002 + (5k mod 12), k < 4; step 1 makes three (100014 ..) and
    // destroys the first of them, 100003 and 100013; step 2 destroys every even id of obj_a;
    // step 3 ends the game.
    std::string step0;
    for (int k = 0; k < 4; ++k)
        step0 += DestroyId(Num(100002 + (5 * k) % 12), "a" + std::to_string(k));
    std::string step1;
    for (int k = 0; k < 3; ++k) step1 += Do("instance_create", {Num(0), Num(0), Num(0)});
    step1 += DestroyId(Num(100014), "b0") + DestroyId(Num(100003), "b1") + DestroyId(Num(100013), "b2");
    const std::string step2 = "    push.i 0\n    pushenv even_after\neven_body:\n" + Var("self.$id") +
                              "    push.i 2\n    mod.i.v\n    push.i 0\n    set.i.v eq\n    bf odd\n" +
                              Do("instance_destroy") + "odd:\n    popenv even_body\neven_after:\n";
    const std::string ctlStep = IfGlobal("steps", 0, step0, "s0") + IfGlobal("steps", 1, step1, "s1") +
                                IfGlobal("steps", 2, step2, "s2") + IfGlobal("steps", 3, Do("game_end"), "s3") +
                                Increment("steps");
    const std::string code = Entry("a_create", aCreate) + Entry("a_draw", aDraw) + Entry("ctl_step", ctlStep) +
                             Entry("ctl_draw", Show(Num(-1))) + Entry("ctl_create", Set("global.$steps", Num(0)));
    std::string rooms = "rooms\nroom first width=32 height=32\n  instance obj_ctl 0 0\n";
    for (int k = 0; k < 12; ++k) rooms += "  instance obj_a 0 0\n";
    rooms += "end\nroom_order 0\n";
    return "format 16\nname \"E2EDestroySpread\"\nvariable global steps slot=0\ncode\n" + code +
           "end\nobjects\nobject obj_a\n  event create 0 code=0\n  event draw normal code=1\n"
           "object obj_ctl\n  event step normal code=2\n  event draw normal code=3\n  event create 0 code=4\nend\n" +
           rooms;
}

// The lines the draw events show, from a model of the list: each step's destroys and makes,
// then every instance left moves by its speed (those made in the step as well).
std::string Expected() {
    struct Inst {
        int id, firstStep;
    };
    std::vector<Inst> list;
    for (int k = 0; k < 12; ++k) list.push_back({100002 + k, 0});
    auto drop = [&](const std::set<int>& ids) {
        std::vector<Inst> kept;
        for (const Inst& i : list)
            if (ids.count(i.id) == 0) kept.push_back(i);
        list = kept;
    };
    std::string out;
    for (int s = 0; s < 3; ++s) {
        if (s == 0) {
            std::set<int> ids;
            for (int k = 0; k < 4; ++k) ids.insert(100002 + (5 * k) % 12);
            drop(ids);
        } else if (s == 1) {
            for (int k = 0; k < 3; ++k) list.push_back({100014 + k, 1});
            drop({100014, 100003, 100013});
        } else {
            std::set<int> even;
            for (const Inst& i : list)
                if (i.id % 2 == 0) even.insert(i.id);
            drop(even);
        }
        out += "-1\n";
        for (const Inst& i : list) out += std::to_string(i.id * 1000 + (s - i.firstStep + 1) * (1 + i.id % 3)) + "\n";
    }
    return out;
}

}  // namespace

TEST(InstanceDestroyEndToEnd, PassesAfterSpreadDestroysReachEachInstanceLeftOnce) {
    GameRun r = RunHeadless(Game());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, Expected());
    EXPECT_EQ(runner_test::OutputInDebuggerLoop(Game(), 6), r.out);
}
