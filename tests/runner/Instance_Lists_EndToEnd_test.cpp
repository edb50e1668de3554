// The lists of instances that a game can see (instance_find through a parent, instance_number,
// instance_count, instance_id[]) stay exact when instances leave them from anywhere: destroys
// spread over a list, and instances brought back and changed into another object in one step.
#include <gtest/gtest.h>

#include <set>

#include "E2E_Support.h"
#include "support/InProcessGame.h"

using namespace e2e;
using runner_test::GameRun;

namespace {

// Every instance of obj_base (0) in instance_find order, then instance_number of obj_base,
// obj_a (1) and obj_b (2), then instance_count and each instance_id[k].
std::string ShowLists(int most) {
    std::string out;
    for (int k = 0; k < most; ++k) out += Show(Call("instance_find", {Num(0), Num(k)}));
    for (int o = 0; o < 3; ++o) out += Show(Call("instance_number", {Num(o)}));
    out += Show(Var("self.$instance_count"));
    for (int k = 0; k < most + 1; ++k) out += "    push.i " + std::to_string(k) + "\n    push.v self.$instance_id[]\n" + Show("");
    return out;
}

}  // namespace

TEST(InstanceListsEndToEnd, SpreadDestroysAndChangesOfInstancesBroughtBack) {
    // obj_ctl (3, id 100001) and 40 instances, ids 100002.. alternating obj_a and obj_b, both
    // children of obj_base. Step 1 destroys ids 100002 + (7k mod 40), k < 20: spread over every
    // list. Step 2 deactivates obj_a; step 3 brings obj_a back and changes each into obj_b in
    // the same step, while they still wait in the deactivated list.
    constexpr int kCount = 40;
    const std::string destroyLoop =
        Set("global.$k", Num(0)) + "loop:\n" + Var("global.$k") + "    push.i 20\n    set.i.v lt\n    bf looped\n" +
        Var("global.$k") + "    push.i 7\n    mul.i.v\n    push.i 40\n    mod.i.v\n    push.i 100002\n    add.i.v\n" +
        "    conv.v.i\n    pushenv kill_after\nkill_body:\n" + Do("instance_destroy") +
        "    popenv kill_body\nkill_after:\n" + Increment("k") + "    b loop\nlooped:\n";
    const std::string change = "    push.i 1\n    pushenv change_after\nchange_body:\n" +
                               Do("instance_change", {Num(2), "    push.b false\n    conv.b.v\n"}) +
                               "    popenv change_body\nchange_after:\n";
    const std::string step = IfGlobal("steps", 0, destroyLoop, "s0") + IfGlobal("steps", 1, ShowLists(kCount) +
                             Do("instance_deactivate_object", {Num(1)}), "s1") +
                             IfGlobal("steps", 2, ShowLists(kCount) + Do("instance_activate_object", {Num(1)}) + change, "s2") +
                             IfGlobal("steps", 3, ShowLists(kCount) + Do("game_end"), "s3") + Increment("steps");
    const std::string code = Entry("ctl_step", step) + Entry("ctl_create", Set("global.$steps", Num(0)));
    std::string rooms = "rooms\nroom first\n  instance obj_ctl 0 0\n";
    for (int k = 0; k < kCount; ++k) rooms += k % 2 == 0 ? "  instance obj_a 0 0\n" : "  instance obj_b 0 0\n";
    rooms += "end\nroom_order 0\n";
    const std::string desc = "format 16\nname \"E2EInstanceLists\"\nvariable global steps slot=0\nvariable global k slot=1\ncode\n" +
                             code + "end\nobjects\nobject obj_base\nobject obj_a parent=obj_base\nobject obj_b parent=obj_base\n"
                             "object obj_ctl\n  event step normal code=0\n  event create 0 code=1\nend\n" + rooms;
    GameRun r = RunHeadless(desc);
    ASSERT_EQ(r.exitCode, 0) << r.err;

    // The expected lines, from a model of the lists.
    std::set<int> destroyed;
    for (int k = 0; k < 20; ++k) destroyed.insert(100002 + (7 * k) % 40);
    std::vector<int> as, bs;
    for (int k = 0; k < kCount; ++k)
        if (destroyed.count(100002 + k) == 0) (k % 2 == 0 ? as : bs).push_back(100002 + k);
    auto lists = [&](const std::vector<int>& base, int a, int b, const std::vector<int>& room) {
        std::string out;
        for (int k = 0; k < kCount; ++k) out += std::to_string(k < static_cast<int>(base.size()) ? base[k] : -4) + "\n";
        out += std::to_string(base.size()) + "\n" + std::to_string(a) + "\n" + std::to_string(b) + "\n";
        out += std::to_string(room.size()) + "\n";
        for (int k = 0; k < kCount + 1; ++k) out += std::to_string(k < static_cast<int>(room.size()) ? room[k] : -4) + "\n";
        return out;
    };
    std::vector<int> alive;  // in the order made
    for (int k = 0; k < kCount; ++k)
        if (destroyed.count(100002 + k) == 0) alive.push_back(100002 + k);
    std::vector<int> room = {100001};
    room.insert(room.end(), alive.begin(), alive.end());
    std::vector<int> roomWithoutA = {100001};
    roomWithoutA.insert(roomWithoutA.end(), bs.begin(), bs.end());
    // Back in step 3, the former obj_a instances follow the others in every list, in the order
    // they left.
    std::vector<int> base = bs;
    base.insert(base.end(), as.begin(), as.end());
    std::vector<int> roomBack = roomWithoutA;
    roomBack.insert(roomBack.end(), as.begin(), as.end());
    EXPECT_EQ(r.out, lists(alive, static_cast<int>(as.size()), static_cast<int>(bs.size()), room) +
                         lists(bs, 0, static_cast<int>(bs.size()), roomWithoutA) +
                         lists(base, 0, static_cast<int>(base.size()), roomBack));
}

namespace {

// Runs body with each instance named by the expression as self (a with-block).
std::string WithEach(const std::string& target, const std::string& body, const std::string& label) {
    return target + "    conv.v.i\n    pushenv " + label + "_after\n" + label + "_body:\n" + body + "    popenv " + label +
           "_body\n" + label + "_after:\n";
}

}  // namespace

TEST(InstanceListsEndToEnd, WalkOrdersAfterEveryWayTheListsChangeInBothRunLoops) {
    // obj_a (1) and obj_b (2), children of obj_base (0), show their ids in their step events,
    // which the dispatch runs object by object in the order of each object's own list; the
    // controller (3) steps after them, shows obj_base's instances in instance_find order (the
    // all-instances list) and changes the lists. Room: ids 100002 a, 100003 a, 100004 b,
    // 100005 b, 100006 a, 100007 b. Destroyed instances' nodes are taken again by the instances
    // made after them.
    std::string listing = Say("find");
    for (int k = 0; k < 8; ++k) listing += Show(Call("instance_find", {Num(0), Num(k)}));
    const std::string step =
        listing +
        IfGlobal("steps", 0,
                 WithEach(Num(100003), Do("instance_destroy"), "d1") + WithEach(Num(100004), Do("instance_destroy"), "d2") +
                     Do("instance_create", {Num(0), Num(0), Num(1)}) + Do("instance_create", {Num(0), Num(0), Num(2)}),
                 "s0") +
        IfGlobal("steps", 1,
                 WithEach(Num(100002), Do("instance_change", {Num(2), "    push.b false\n    conv.b.v\n"}), "c1") +
                     Do("instance_deactivate_object", {Num(100005)}) + Do("instance_create", {Num(0), Num(0), Num(1)}),
                 "s1") +
        IfGlobal("steps", 2,
                 Do("instance_activate_object", {Num(0)}) +
                     WithEach(Num(100006), Do("instance_destroy"), "d3") + Do("instance_create", {Num(0), Num(0), Num(2)}),
                 "s2") +
        IfGlobal("steps", 3, Do("game_end"), "s3") + Increment("steps");
    const std::string code = Entry("ctl_step", step) + Entry("ctl_create", Set("global.$steps", Num(0))) +
                             Entry("show_id", Show(Var("self.$id")));
    const std::string desc =
        "format 16\nname \"E2EWalkOrders\"\nvariable global steps slot=0\ncode\n" + code +
        "end\nobjects\nobject obj_base\nobject obj_a parent=obj_base\n  event step normal code=2\n"
        "object obj_b parent=obj_base\n  event step normal code=2\nobject obj_ctl\n  event step normal code=0\n"
        "  event create 0 code=1\nend\nrooms\nroom first\n  instance obj_ctl 0 0\n  instance obj_a 0 0\n"
        "  instance obj_a 0 0\n  instance obj_b 0 0\n  instance obj_b 0 0\n  instance obj_a 0 0\n  instance obj_b 0 0\n"
        "end\nroom_order 0\n";
    const auto steps = [](std::initializer_list<std::pair<std::vector<int>, std::vector<int>>> each) {
        std::string out;
        for (const auto& [walked, found] : each) {
            for (int id : walked) out += std::to_string(id) + "\n";
            out += "find\n";
            for (int k = 0; k < 8; ++k) out += std::to_string(k < static_cast<int>(found.size()) ? found[k] : -4) + "\n";
        }
        return out;
    };
    const std::string expected = steps({
        // As the room made them.
        {{100002, 100003, 100006, 100004, 100005, 100007}, {100002, 100003, 100004, 100005, 100006, 100007}},
        // Two destroyed, 100008 (a) and 100009 (b) made: each at the end of its lists.
        {{100002, 100006, 100008, 100005, 100007, 100009}, {100002, 100005, 100006, 100007, 100008, 100009}},
        // 100002 changed into obj_b: it moves at the end of the step, after 100010 (a), made
        // after the change was asked for; 100005 deactivated.
        {{100006, 100008, 100010, 100007, 100009, 100002}, {100006, 100007, 100008, 100009, 100010, 100002}},
        // 100006 destroyed, 100011 (b) made; 100005 comes back at the end of the step, after it.
        {{100008, 100010, 100007, 100009, 100002, 100011, 100005}, {100007, 100008, 100009, 100010, 100002, 100011, 100005}},
    });
    GameRun r = RunHeadless(desc);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(runner_test::OutputInDebuggerLoop(desc, 4), expected);
}
