// A variable read or written through an object's index or an instance id at one code site that
// runs again and again (a script called after each change): every run reaches the instance that
// the reference gives at that moment, whatever the site reached before, as instances are made,
// deactivated and activated, changed into another object and destroyed. A read through a site
// met for the first time (straight-line code) prints beside it as the reference.
#include <gtest/gtest.h>

#include "E2E_Support.h"

using namespace e2e;
using runner_test::GameRun;

namespace {

// obj_a's v, read by the script "probe" (the same site each time) and by a site of the caller.
std::string Probe() { return Do("probe") + Show(Var("obj_a.$v")); }
// v of instance id, the id taken from the stack.
std::string VOf(int id) { return "    push.i " + std::to_string(id) + "\n    push.v stack.$v\n"; }
// Sets v of instance id to n.
std::string SetV(int id, int n) {
    return "    push.i " + std::to_string(id) + "\n" + Num(n) + "    pop.v.v stack.$v\n";
}
// v of the instance made by the room's code.
const std::string kMadeV = "    push.v global.$made\n    conv.v.i\n    push.v stack.$v\n";
// Runs body on the instance with that id.
std::string With(int id, const std::string& body, const std::string& label) {
    return "    push.i " + std::to_string(id) + "\n    conv.i.v\n    conv.v.i\n    pushenv " + label + "_end\n" +
           label + "_body:\n" + body + "    popenv " + label + "_body\n" + label + "_end:\n";
}

}  // namespace

TEST(VariableObjectReachEndToEnd, OneSiteFollowsEveryChangeOfTheInstancesItReaches) {
    // obj_a (0): 100001 (v = 1) and 100002 (v = 2); obj_b (1) none.
    const std::string room =
        SetV(100001, 1) + SetV(100002, 2) + Probe() +
        // Deactivated, the first is skipped; activated again, it is first again.
        Do("instance_deactivate_object", {Num(100001)}) + Probe() + Do("instance_activate_object", {Num(100001)}) +
        Probe() +
        // A write through the object reaches both while there are two; with one left (the other
        // destroyed), the one; with a new instance made, both again.
        Do("poke", {Num(10)}) + Show(VOf(100001)) + Show(VOf(100002)) + With(100001, Do("instance_destroy"), "kill") +
        Probe() + Do("poke", {Num(20)}) + Show(VOf(100002)) + Call("instance_create", {Num(0), Num(0), Num(0)}) +
        "    pop.v.v global.$made\n" + Do("poke", {Num(30)}) + Show(VOf(100002)) + Show(kMadeV) + Probe() +
        "    push.v global.$made\n    conv.v.i\n" + Num(40) + "    pop.v.v stack.$v\n" +
        // 100002 changed into obj_b: the site reads what the object's lists then give; its id
        // still reaches it. Destroyed, the made one is left.
        With(100002, Do("instance_change", {Num(1), "    push.b false\n    conv.b.v\n"}), "change") + Probe() +
        Do("probe_id") + With(100002, Do("instance_destroy"), "kill2") + Probe();
    const std::string entries = ".code probe_code\n" + Show(Var("obj_a.$v")) + "    exit.i\n" + ".code poke_code\n" +
                                Var("self.$argument0") + "    pop.v.v obj_a.$v\n    exit.i\n" +
                                ".code probe_id_code\n" + Show(VOf(100002)) + "    exit.i\n";
    const std::string desc = RoomGame(
        "format 16\nname \"E2EObjectReach\"\nvariable instance v slot=0\nvariable global made slot=0\n"
        "script probe probe_code\nscript poke poke_code\nscript probe_id probe_id_code\n",
        room, entries, "object obj_a\nobject obj_b\n",
        "  instance obj_a 0 0 id=100001\n  instance obj_a 0 0 id=100002\n");
    GameRun r = RunHeadless(desc);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Each probe prints the script's read then the fresh site's: they agree at every step.
    const std::vector<std::string> lines = Lines(r.out);
    const std::vector<std::string> expected = {
        "1",  "1",   // both there: the first
        "2",  "2",   // the first deactivated
        "1",  "1",   // activated again
        "10", "10",  // the write reached both
        "10", "10",  // the first destroyed
        "20",        // the write reached the one left
        "30", "30",  // with a new instance the write reaches both
        "30", "30",  // 100002 still first
    };
    ASSERT_EQ(lines.size(), expected.size() + 5) << r.out;
    for (size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(lines[k], expected[k]) << "line " << k << "\n" << r.out;
    // Changed into obj_b: the script's read and the fresh one agree; by id it is still found.
    const size_t at = expected.size();
    EXPECT_EQ(lines[at], lines[at + 1]) << r.out;
    EXPECT_EQ(lines[at + 2], "30") << r.out;
    // 100002 destroyed: the made instance.
    EXPECT_EQ(lines[at + 3], "40") << r.out;
    EXPECT_EQ(lines[at + 4], "40") << r.out;
}

TEST(VariableObjectReachEndToEnd, EngineNumbersReadInPlaceFollowTheirSetters) {
    // room, score and lives read by push.v self and by push.b.v at the same sites (a script) as
    // their setters change them; health, a real, beside them. The game starts in its second room.
    const std::string show = ".code show_code\n" + Show(Var("self.$room")) + Show("    push.b.v self.$room\n") +
                             Show(Var("self.$score")) + Show("    push.b.v self.$score\n") + Show(Var("self.$lives")) +
                             Show(Var("self.$health")) + "    exit.i\n";
    const std::string code = Do("show") + Num(12) + Store("self.$score") + Num(3) + Store("self.$lives") + Real(2.5) +
                             Store("self.$health") + Do("show") + "    push.d 7.6\n    conv.d.v\n" +
                             Store("self.$score") + Do("show");
    const std::string desc = "format 16\nname \"E2EEngineNumbers\"\nscript show show_code\ncode\n" +
                             Entry("start_code", code) + show +
                             "end\nrooms\nroom zero\nroom one creation=0\nend\nroom_order 1 0\n";
    GameRun r = RunHeadless(desc);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "1\n1\n0\n0\n-1\n100\n1\n1\n12\n12\n3\n2.50\n1\n1\n8\n8\n3\n2.50\n") << r.out;
}
