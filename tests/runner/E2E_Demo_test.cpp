// The demo game of the README: its description builds, and a headless run prints the start-up
// lines of its objects and first room in order. A headless run ends right after the first room
// creation code: no room start, room end or game end event runs after it.
#include <gtest/gtest.h>

#include "RunnerTestUtil.h"

using namespace runner_test;

TEST(E2E_Demo, DemoGamePrintsItsStartUp) {
    GameRun r = RunGameDesc(ReadText(std::string(KORVANE_SOURCE_DIR) + "/examples/demo/game.txt"), {"-headless"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "counter: created\nHello from the Korvane demo\nfirst room: creation code\n");
}
