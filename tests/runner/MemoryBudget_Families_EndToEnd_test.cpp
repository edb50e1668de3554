// The memory budget through the other families of script data, each a small hostile game under a
// small budget: the call past the budget fails with its own non-fatal error, the structure keeps
// what it held, and the game goes on; the process never runs out of memory.
#include <gtest/gtest.h>

#include "support/GameCode.h"
#include "support/PeakMemory.h"
#include "support/RunnerLaunch.h"

using namespace runner_test;
using namespace e2e;

namespace {

// Leaves the loop of label unless value equals local n + 1 (the count the loop reached).
std::string LeaveUnlessCount(const std::string& value, int n, const std::string& label) {
    return value + Local(n) + "    push.i 1\n    add.i.v\n    set.v.v eq\n    bf " + label + "_end\n";
}

struct HostileGame {
    const char* name;
    const char* budgetMiB;
    std::string code;
    const char* error;      // the one non-fatal report expected
    const char* afterward;  // what the game shows once past the refusal
    std::string instances = "";  // instance lines of the room, of the one object obj_a
};

// A game of one object, obj_a, whose first room's creation code is code.
std::string ObjectGame(const std::string& code, const std::string& instances) {
    return "format 16\nname \"Budget\"\ncode\n.code room_code locals=6\n" + code +
           "    exit.i\nend\nobjects\nobject obj_a\nend\nrooms\nroom first creation=0\n" + instances +
           "end\nroom_order 0\n";
}

std::string ManyInstances(int n) {
    std::string lines;
    for (int k = 0; k < n; ++k) lines += "  instance obj_a 0 0\n";
    return lines;
}

}  // namespace

TEST(MemoryBudget_Families_EndToEnd, EachFamilyFailsItsCallAndTheGameGoesOn) {
    const std::vector<HostileGame> games = {
        // A list grown one value at a time until an add is refused; the list keeps its values.
        {"list adds", "16",
         Call("ds_list_create") + StoreLocal(1) +
             LocalLoop(
                 0, 4000000,
                 Do("ds_list_add", {Local(1), Real(7)}) + LeaveUnlessCount(Call("ds_list_size", {Local(1)}), 0, "adds"),
                 "adds") +
             Show(Call("ds_list_find_value", {Local(1), Real(1000)})),
         "ds_list_add: out of memory (the memory budget of 16777216 bytes is full)", "\n7\n"},
        // The same list text read into new lists until one read is refused.
        {"list texts", "16",
         Call("ds_list_create") + StoreLocal(1) + LocalLoop(0, 100000, Do("ds_list_add", {Local(1), Real(3)}), "fill") +
             Call("ds_list_write", {Local(1)}) + StoreLocal(2) +
             LocalLoop(0, 1000,
                       Call("ds_list_create") + StoreLocal(3) + Do("ds_list_read", {Local(3), Local(2)}) +
                           "    push.i 0\n    conv.i.v\n" + StoreLocal(4) +
                           LeaveUnlessCount(Sum(Call("ds_list_size", {Local(3)}), Real(-99999)), 4, "reads"),
                       "reads") +
             Show(Call("ds_list_size", {Local(3)})),
         "ds_list_read: out of memory (the memory budget of 16777216 bytes is full)", "\n0\n"},
        // Stacks, queues and priority queues grown until a push is refused.
        {"stack pushes", "16",
         Call("ds_stack_create") + StoreLocal(1) +
             LocalLoop(0, 4000000,
                       Do("ds_stack_push", {Local(1), Real(9)}) +
                           LeaveUnlessCount(Call("ds_stack_size", {Local(1)}), 0, "pushes"),
                       "pushes") +
             Show(Call("ds_stack_top", {Local(1)})),
         "ds_stack_push: out of memory (the memory budget of 16777216 bytes is full)", "\n9\n"},
        {"queue entries", "16",
         Call("ds_queue_create") + StoreLocal(1) +
             LocalLoop(0, 4000000,
                       Do("ds_queue_enqueue", {Local(1), Real(8)}) +
                           LeaveUnlessCount(Call("ds_queue_size", {Local(1)}), 0, "entries"),
                       "entries") +
             Show(Call("ds_queue_head", {Local(1)})),
         "ds_queue_enqueue: out of memory (the memory budget of 16777216 bytes is full)", "\n8\n"},
        {"priority entries", "16",
         Call("ds_priority_create") + StoreLocal(1) +
             LocalLoop(0, 4000000,
                       Do("ds_priority_add", {Local(1), Real(6), Local(0)}) +
                           LeaveUnlessCount(Call("ds_priority_size", {Local(1)}), 0, "prios"),
                       "prios") +
             Show(Call("ds_priority_find_min", {Local(1)})),
         "ds_priority_add: out of memory (the memory budget of 16777216 bytes is full)", "\n6\n"},
        // Maps of one string key made until one is refused: each counts what it holds.
        {"maps", "16",
         LocalLoop(0, 200000,
                   Call("ds_map_create") + StoreLocal(1) + Local(1) +
                       "    push.i 0\n    set.i.v lt\n    bt maps_end\n" +
                       Do("ds_map_add", {Local(1), Text("key"), Real(5)}),
                   "maps") +
             Show(Call("ds_map_find_value", {Real(0), Text("key")})) + Do("ds_map_destroy", {Real(0)}) +
             Do("ds_map_destroy", {Real(1)}) + Show(Call("ds_map_create")),
         "ds_map_create: out of memory (the memory budget of 16777216 bytes is full)", "\n5\n0\n"},
        // One map given new keys until an add is refused; a key it holds still takes a new value,
        // and destroying the map gives its memory back. (The refusal may leave the budget full
        // until the map goes: the key is made and the value read into locals before anything is
        // shown.)
        {"map keys", "16",
         Text("7") + StoreLocal(3) + Call("ds_map_create") + StoreLocal(1) +
             LocalLoop(
                 0, 400000,
                 LeaveUnlessCount(Sum(Call("ds_map_add", {Local(1), Call("string", {Local(0)}), Local(0)}), Local(0)),
                                  0, "keys"),
                 "keys") +
             Do("ds_map_set", {Local(1), Local(3), Real(70)}) + Call("ds_map_find_value", {Local(1), Local(3)}) +
             StoreLocal(4) + Do("ds_map_destroy", {Local(1)}) + Show(Local(4)) + Call("ds_map_create") + StoreLocal(1) +
             Show(Call("ds_map_add", {Local(1), Text("again"), Real(1)})),
         "ds_map_add: out of memory (the memory budget of 16777216 bytes is full)", "\n70\n1\n"},
        // One map given the whole numbers as keys: the add that would double its table (32 MiB to
        // 64 MiB, past the budget of 48) is refused before the table grows, so the map keeps
        // what it held and the room it did not take still holds a buffer of 8 MiB.
        {"map table growth", "48",
         Call("ds_map_create") + StoreLocal(1) +
             LocalLoop(0, 8388608,
                       LeaveUnlessCount(Sum(Call("ds_map_add", {Local(1), Local(0), Real(1)}), Local(0)), 0, "whole"),
                       "whole") +
             Show(Call("ds_map_size", {Local(1)})) + Show(Call("buffer_create", {Real(8388608), Real(0), Real(1)})),
         "ds_map_add: out of memory (the memory budget of 50331648 bytes is full)", "\n2097152\n0\n"},
        // A JSON text of more objects than the budget holds: the decode fails whole.
        {"json maps", "16",
         Show(Call("json_decode",
                   {Sum(Sum(Text("["), Call("string_repeat", {Text("{},"), Real(200000)})), Text("{}]"))})) +
             Show(Call("ds_map_size", {Call("json_decode", {Text("[1]")})})),
         "json_decode: out of memory (the memory budget of 16777216 bytes is full)", "\n-1\n1\n"},
        // Instances made until one is refused; an instance destroyed makes room again.
        {"instances", "16",
         LocalLoop(0, 100000,
                   Call("instance_create", {Real(0), Real(0), Real(0)}) + StoreLocal(1) + Local(1) +
                       "    push.i 0\n    set.i.v lt\n    bt made_end\n",
                   "made") +
             Show(Local(1)),
         "instance_create: out of memory (the memory budget of 16777216 bytes is full)", "\n-1\n"},
        // Asynchronous saves queued until one copy is refused: nothing is queued for it.
        {"async copies", "16",
         Call("buffer_create", {Real(1048576), Real(0), Real(1)}) + StoreLocal(2) +
             LocalLoop(0, 40,
                       Call("buffer_save_async", {Local(2), Text("copy.bin"), Real(0), Real(1048576)}) + StoreLocal(1) +
                           Local(1) + "    push.i 0\n    set.i.v lt\n    bt copies_end\n",
                       "copies") +
             Show(Local(1)),
         "buffer_save_async: out of memory (the memory budget of 16777216 bytes is full)", "\n-1\n"},
        // A room listing more instances than the budget holds: those past it are left out.
        // A room filled to the budget leaves too little for even a short text, so this game shows
        // nothing after the refusal: it goes on as its exit code says (never 255).
        {"room instances", "16", "", "room instances: out of memory (the memory budget of 16777216 bytes is full)", "",
         ManyInstances(40000)},
    };
    for (const HostileGame& game : games) {
        SCOPED_TRACE(game.name);
        GameFolder g(ObjectGame(game.code + Say("game goes on"), game.instances));
        RunResult r = g.Run({"-memorybudget", game.budgetMiB});
        const std::string out = g.Output();
        EXPECT_NE(r.exitCode, 255) << r.err << out.substr(0, 2000);
        EXPECT_EQ(CountOf(out, game.error), 1) << out.substr(0, 2000);
        const size_t at = out.find(game.error);
        EXPECT_NE(out.find(game.afterward, at == std::string::npos ? 0 : at), std::string::npos) << out.substr(0, 2000);
        if (game.instances.empty()) {
            EXPECT_NE(out.find("\ngame goes on\n"), std::string::npos) << out.substr(0, 2000);
        }
        EXPECT_EQ(r.err.find("Out of Memory"), std::string::npos) << r.err;
        EXPECT_EQ(out.find("Out of Memory"), std::string::npos);
    }
}

// A string doubled until it would pass 2 GiB, with no budget: refused with the string message,
// which names the largest string rather than a budget that is off, a string without text, and
// the game goes on.
TEST(MemoryBudget_Families_EndToEnd, StringPastTwoGibIsRefusedNotFatal) {
#ifdef KORVANE_SANITIZE
    GTEST_SKIP() << "holds a 1 GiB string";
#else
    const std::string code = Call("string_repeat", {Text("ab"), Real(536870912.0)}) + StoreLocal(1) +
                             Local(1) + Local(1) + "    add.v.v\n" + StoreLocal(1) +
                             Show(Sum(Sum(Text("["), Local(1)), Text("]"))) + Say("game goes on");
    GameFolder g(RoomCodeGame("Budget", code));
    RunResult r = g.Run({"-memorybudget", "0"});
    const std::string out = g.Output();
    EXPECT_NE(r.exitCode, 255) << r.err;
    EXPECT_EQ(CountOf(out, "Out of memory: a string of 2147483649 bytes passes the largest a string can hold"), 1)
        << out.substr(0, 2000);
    EXPECT_EQ(out.find("memory budget of 0 bytes"), std::string::npos) << out.substr(0, 2000);
    EXPECT_NE(out.find("\n[]\ngame goes on\n"), std::string::npos) << out.substr(0, 2000);
    EXPECT_EQ(r.err.find("Out of Memory"), std::string::npos) << r.err;
#endif
}

using runner_test::kPeakLauncher;
using runner_test::PeakBytes;

// Requests whose working memory the budget cannot hold are refused before it is allocated: a
// JSON text whose parse tree would take about 800 MB fails json_decode under a budget of 16
// MiB, and the process's peak stays within the budget of what a game that asks nothing peaks at.
TEST(MemoryBudget_Families_EndToEnd, RefusedWorkingMemoryKeepsThePeakWithinTheBudget) {
#ifdef KORVANE_SANITIZE
    GTEST_SKIP() << "the sanitizer's shadow memory swamps the peak";
#else
    GameFolder idle(ObjectGame(Say("game goes on"), ""));
    const RunResult base = idle.Run({"-memorybudget", "16"}, kPeakLauncher);
    ASSERT_GT(PeakBytes(base.err), 0) << base.err;
    const std::string code =
        Show(Call("json_decode",
                  {Sum(Sum(Text("["), Call("string_repeat", {Text("{},"), Real(1000000)})), Text("{}]"))})) +
        Show(Call("ds_map_size", {Call("json_decode", {Text("{\\\"a\\\":[1,2]}")})}));
    GameFolder g(ObjectGame(code + Say("game goes on"), ""));
    const RunResult r = g.Run({"-memorybudget", "16"}, kPeakLauncher);
    const std::string out = g.Output();
    EXPECT_NE(r.exitCode, 255) << r.err << out.substr(0, 2000);
    EXPECT_EQ(r.err.find("Out of Memory"), std::string::npos) << r.err;
    EXPECT_EQ(CountOf(out, "json_decode: out of memory (the memory budget of 16777216 bytes is full)"), 1)
        << out.substr(0, 2000);
    EXPECT_NE(out.find("\n-1\n1\ngame goes on\n"), std::string::npos) << out.substr(0, 2000);
    // The text itself (3 MB) and its copies count too: a margin of the budget again.
    EXPECT_LT(PeakBytes(r.err), PeakBytes(base.err) + 2 * (int64_t(16) << 20)) << r.err << base.err;
#endif
}
