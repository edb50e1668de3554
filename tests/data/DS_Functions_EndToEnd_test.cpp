// Data structures in whole games: a game file built with the tools, run by the runner, checked
// by its console output and exit code.
#include <gtest/gtest.h>

#include "support/GameCode.h"
#include "support/RunnerLaunch.h"

using namespace e2e;
using runner_test::GameRun;

namespace {

constexpr int kLinks = 200000;

// A create event that makes kLinks lists, each marked as holding the next (global.head is the
// first, global.prev the last), then runs tail.
std::string ChainGame(const std::string& name, const std::string& tail) {
    const std::string make =
        Set("global.$head", Call("ds_list_create")) + Set("global.$prev", Var("global.$head")) +
        Set("global.$i", Num(1)) + "loop:\n" + Var("global.$i") + "    push.i " + std::to_string(kLinks) +
        "\n    set.i.v lt\n    bf made\n" + Set("global.$cur", Call("ds_list_create")) +
        Do("ds_list_add", {Var("global.$prev"), Var("global.$cur")}) +
        Do("ds_list_mark_as_list", {Var("global.$prev"), Num(0)}) + Set("global.$prev", Var("global.$cur")) +
        Var("global.$i") + "    push.i 1\n    add.i.v\n" + Store("global.$i") + "    b loop\nmade:\n" +
        Show(Var("global.$prev")) + tail + Do("game_end");
    return "format 16\nname \"" + name +
           "\"\nvariable global head slot=0\nvariable global prev slot=1\nvariable global cur slot=2\nvariable global i slot=3\ncode\n" +
           Entry("make", make) + R"(end
objects
object obj_chain
  event create 0 code=0
end
rooms
room first
  instance obj_chain 0 0
end
room_order 0
)";
}

}  // namespace

// Destroying the head of a 200,000-link chain destroys every link, and the ids are free again.
TEST(DS_Game, LongChainOfMarkedListsIsDestroyedWithItsHead) {
    const std::string tail = Do("ds_list_destroy", {Var("global.$head")}) + Say("destroyed") +
                             Show(Call("ds_exists", {Var("global.$prev"), Num(2)})) +
                             Show(Call("ds_exists", {Num(kLinks / 2), Num(2)})) + Show(Call("ds_list_create"));
    GameRun r = RunWindowed(ChainGame("ChainDestroyed", tail));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, std::to_string(kLinks - 1) + "\ndestroyed\n0\n0\n0\n");
}

// Left alive, the chain goes with everything else when the game ends.
TEST(DS_Game, LongChainOfMarkedListsGoesAtGameEnd) {
    GameRun r = RunWindowed(ChainGame("ChainAtEnd", Say("leaving")));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, std::to_string(kLinks - 1) + "\nleaving\n");
}

// A map filled and read as compiled code calls it (locals pushed as the arguments, the add's
// result dropped, each value found added into a local): whole-number keys, a string value
// joined to a string, and a missing key, whose undefined value cannot be added to a real.
TEST(DS_Game, MapCallsInCompiledShapes) {
    const std::string code =
    "    call.i ds_map_create 0\n"
    "    pop.v.v local.0\n"
    "    push.i.e 0\n"
    "    conv.i.v\n"
    "    pop.v.v local.1\n"
    "fill:\n"
    "    push.l.v local.1\n"
    "    push.i 10\n"
    "    set.i.v lt\n"
    "    bf filled\n"
    "    push.l.v local.1\n"
    "    push.l.v local.1\n"
    "    push.l.v local.0\n"
    "    call.i ds_map_add 3\n"
    "    popz.v\n"
    "    push.l.v local.1\n"
    "    push.i.e 1\n"
    "    add.i.v\n"
    "    pop.v.v local.1\n"
    "    b fill\n"
    "filled:\n"
    "    push.s \"text\"\n"
    "    conv.s.v\n"
    "    push.s \"k\"\n"
    "    conv.s.v\n"
    "    push.l.v local.0\n"
    "    call.i ds_map_add 3\n"
    "    popz.v\n"
    "    push.i.e 0\n"
    "    conv.i.v\n"
    "    pop.v.v local.2\n"
    "    push.i.e 0\n"
    "    conv.i.v\n"
    "    pop.v.v local.1\n"
    "look:\n"
    "    push.l.v local.1\n"
    "    push.i 10\n"
    "    set.i.v lt\n"
    "    bf looked\n"
    "    push.l.v local.2\n"
    "    push.l.v local.1\n"
    "    push.l.v local.0\n"
    "    call.i ds_map_find_value 2\n"
    "    add.v.v\n"
    "    pop.v.v local.2\n"
    "    push.l.v local.1\n"
    "    push.i.e 1\n"
    "    add.i.v\n"
    "    pop.v.v local.1\n"
    "    b look\n"
    "looked:\n"
    "    push.l.v local.2\n"
    "    call.i show_debug_message 1\n"
    "    popz.v\n"
    "    push.s \"<\"\n"
    "    conv.s.v\n"
    "    pop.v.v local.3\n"
    "    push.l.v local.3\n"
    "    push.s \"k\"\n"
    "    conv.s.v\n"
    "    push.l.v local.0\n"
    "    call.i ds_map_find_value 2\n"
    "    add.v.v\n"
    "    pop.v.v local.3\n"
    "    push.l.v local.3\n"
    "    call.i show_debug_message 1\n"
    "    popz.v\n"
    "    push.l.v local.2\n"
    "    push.i 100\n"
    "    conv.i.v\n"
    "    push.l.v local.0\n"
    "    call.i ds_map_find_value 2\n"
    "    add.v.v\n"
    "    pop.v.v local.2\n"
    "    push.l.v local.2\n"
    "    call.i show_debug_message 1\n"
    "    popz.v\n";
    GameRun r = RunHeadless(runner_test::RoomCodeGame("MapCalls", code, 4));
    EXPECT_EQ(r.exitCode, 255) << r.err;
    EXPECT_EQ(r.out.rfind("45\n<text\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("\nDoAdd :1: undefined value\nat room_code\n"), std::string::npos) << r.out;
}
