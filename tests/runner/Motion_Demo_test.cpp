// The README demo's motion, run inside the test process on SDL's offscreen driver: in the second
// room the seeker finds a route round the blocks on its motion-planning grid and follows it to
// its goal without touching a block, and the ship flies round its smooth closed path lap after
// lap.
#include <gtest/gtest.h>

#include "support/GameCode.h"
#include "support/InProcessGame.h"

#include <string>

using runner_test::GameFolder;
using runner_test::InProcessGame;

TEST(Motion_Demo, SeekerRoutesRoundTheBlocksAndTheShipFliesLaps) {
    GameFolder folder(runner_test::ReadText(std::string(KORVANE_SOURCE_DIR) + "/examples/demo/game.txt"));
    InProcessGame game(folder);
    ASSERT_TRUE(game.Start());
    std::string seen;
    int ticks = 0;
    for (; ticks < 600 && e2e::CountOf(seen, "ship: lap done\n") < 2; ++ticks) {
        game.Tick();
        seen += game.NewOutput({"seeker: ", "ship: "});
    }
    // The seeker's straight way down from (208, 40) to (216, 184) is blocked by the block at
    // (200, 100); the route goes round it at 2 pixels a step and ends on the goal.
    EXPECT_EQ(seen.find("seeker: touched a block"), std::string::npos) << seen;
    const std::string want = "ship: flying its smooth path\nseeker: routing round the blocks\n";
    EXPECT_EQ(seen.substr(0, want.size()), want) << seen;
    EXPECT_NE(seen.find("seeker: arrived at 216, 184\n"), std::string::npos) << seen;
    EXPECT_EQ(e2e::CountOf(seen, "ship: lap done\n"), 2) << seen;
}
