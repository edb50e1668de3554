// Instances found by id when thousands of them share one bucket of the id table, and two
// instances listed with the same id: lookups answer the one listed first until it is gone.
#include <gtest/gtest.h>

#include "E2E_Support.h"

using namespace e2e;
using runner_test::GameRun;

namespace {

// The x of the instance with that id (the instance taken from the stack, as "id.x" compiles).
std::string XOf(int id) { return "    push.i " + std::to_string(id) + "\n    push.v stack.$x\n"; }

}  // namespace

TEST(InstanceIdsEndToEnd, ThousandsInOneBucketAndAnIdListedTwice) {
    // obj_tag (0): 3000 instances with ids 300000 + 512k (one bucket of the id table), x = k mod
    // 600, and two more both listed with id 900000, at x 10 and x 20. obj_ctl (1) steps.
    constexpr int kTags = 3000;
    auto tagId = [](int k) { return 300000 + 512 * k; };
    // Step 0: destroy the first instance of id 900000 and the tags k = 0, 3, 6, ... 2997.
    const std::string destroyLoop =
        Set("global.$k", Num(0)) + "loop:\n" + Var("global.$k") + "    push.i 1000\n    set.i.v lt\n    bf looped\n" +
        Var("global.$k") + "    push.i 1536\n    mul.i.v\n    push.i 300000\n    add.i.v\n    conv.v.i\n" +
        "    pushenv kill_after\nkill_body:\n" + Do("instance_destroy") + "    popenv kill_body\nkill_after:\n" +
        Increment("k") + "    b loop\nlooped:\n";
    const std::string firstStep = Show(Call("instance_exists", {Num(tagId(1234))})) + Show(XOf(tagId(2999))) +
                                  Show(XOf(900000)) + "    push.i 900000\n    pushenv dup_after\ndup_body:\n" +
                                  Do("instance_destroy") + "    popenv dup_body\ndup_after:\n" + destroyLoop;
    const std::string secondStep = Show(XOf(900000)) + Show(Call("instance_number", {Num(0)})) +
                                   Show(Call("instance_exists", {Num(tagId(3))})) +
                                   Show(Call("instance_exists", {Num(tagId(4))})) + Show(XOf(tagId(2998))) +
                                   Do("game_end");
    const std::string code = Entry("ctl_step", IfGlobal("steps", 0, firstStep, "first") +
                                                   IfGlobal("steps", 1, secondStep, "second") + Increment("steps")) +
                             Entry("ctl_create", Set("global.$steps", Num(0)));
    std::string rooms = "rooms\nroom first\n  instance obj_ctl 0 0 id=200000\n";
    for (int k = 0; k < kTags; ++k)
        rooms += "  instance obj_tag " + std::to_string(k % 600) + " 0 id=" + std::to_string(tagId(k)) + "\n";
    rooms += "  instance obj_tag 10 0 id=900000\n  instance obj_tag 20 0 id=900000\nend\nroom_order 0\n";
    const std::string desc = "format 16\nname \"E2EInstanceIds\"\nvariable global steps slot=0\nvariable global k slot=1\ncode\n" +
                             code + "end\nobjects\nobject obj_tag\nobject obj_ctl\n  event step normal code=0\n  event create 0 code=1\nend\n" +
                             rooms;
    GameRun r = RunHeadless(desc);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "1\n599\n10\n20\n2001\n0\n1\n598\n");
}
