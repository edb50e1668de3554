// Graphics start-up through the real runner in a window on SDL's offscreen driver (Mesa's
// software OpenGL): the window and device sizes the start-up picks, the antialiasing levels a
// game sees, and a run without any video driver.
#include <gtest/gtest.h>

#include "support/GameCode.h"
#include "support/RunnerLaunch.h"

using namespace e2e;
using runner_test::GameFolder;
using runner_test::RunResult;

namespace {

// A game whose header asks for a window of the given size; its room creation code prints
// display_aa and ends the game.
std::string WindowGame(int width, int height) {
    return RoomGame("format 16\nname \"E2EWindow\"\nwindow " + std::to_string(width) + " " + std::to_string(height) + "\n",
                    Show(Var("self.$display_aa")));
}

}  // namespace

TEST(Graphics_Start_EndToEnd, WindowIsClampedToTheScreenAndTheDeviceReportsItsLevels) {
    struct Case {
        int width, height;
        const char* resolution;
    };
    // The offscreen display is one 1024 x 768 mode without window borders.
    const Case cases[] = {
        {2000, 1000, "Selected Resolution: 1024x768\n"},
        {320, 200, "Selected Resolution: 320x200\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resolution);
        GameFolder folder(WindowGame(c.width, c.height));
        const RunResult r = folder.Start({{}, {}, {}, false});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "");
        // Software OpenGL multisamples RGBA8 at 4 samples only: bit 4 of the mask.
        EXPECT_EQ(folder.Output(), "16\n");
        const std::string log = folder.RunnerLog();
        EXPECT_NE(log.find(c.resolution), std::string::npos) << log;
        EXPECT_NE(log.find("Graphics initialisation end...\n"), std::string::npos);
    }
}

TEST(Graphics_Start_EndToEnd, NoVideoDriverIsOneLineAndAFailure) {
    GameFolder folder(WindowGame(640, 480));
    const RunResult r = folder.Start({{}, {"SDL_VIDEODRIVER=no-such-driver"}, {}, false});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_EQ(CountOf(r.err, "\n"), 1) << r.err;
    EXPECT_NE(r.err.find("korvane-runner: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("cannot open the game window"), std::string::npos) << r.err;
    // The window's own report on the game's output, and no game code runs.
    EXPECT_EQ(folder.Output(), "Failed to create mainwindow\n");
}
