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
