// The README demo's physics room, entered as a player does (the P key, once the game is in its
// second room) and watched through the screen saves of the S key, inside the test process on
// SDL's offscreen driver: the green crates and red balls slide down the ramp onto the floor
// beyond its foot, and the red bob swings from the right of its pivot to the left and back; F5
// there says that the room cannot be saved.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>

#include "drawing/Png_Reader.h"
#include "support/InProcessGame.h"

using runner_test::GameFolder;
using runner_test::InProcessGame;

namespace {

void Press(InProcessGame& game, SDL_Scancode code) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.scancode = code;
    SDL_PushEvent(&e);
    game.Tick();
    e.type = SDL_KEYUP;
    e.key.state = SDL_RELEASED;
    SDL_PushEvent(&e);
    game.Tick();
}

// Pixels of one colour in the box [x0, x1) x [y0, y1).
int CountIn(const PngPixels& png, const char* rgba, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) n += png.At(x, y) == rgba;
    return n;
}

constexpr const char* kCrate = "00ff00ff";
constexpr const char* kBall = "ff0000ff";

}  // namespace

TEST(Physics_Demo, PKeyOpensThePhysicsRoomWhereBodiesSlideDownTheRampAndThePendulumSwings) {
    GameFolder folder(runner_test::ReadText(std::string(KORVANE_SOURCE_DIR) + "/examples/demo/game.txt"));
    InProcessGame game(folder);
    ASSERT_TRUE(game.Start());
    const std::string seen = game.TickUntil("second room: creation code", 90);
    ASSERT_NE(seen.find("second room: creation code"), std::string::npos) << seen;
    // P goes to the physics room (the room changes at the end of the tick that sees the key).
    Press(game, SDL_SCANCODE_P);
    int ticks = 1;
    auto shotAt = [&](int tick) {
        for (; ticks < tick - 1; ++ticks) game.Tick();
        Press(game, SDL_SCANCODE_S);
        ticks += 2;
        EXPECT_NE(game.NewOutput({"screen saved"}), "");
        return ReadPng(folder.Data() + "/korvane/KorvaneDemo/demo-screen.png");
    };

    // Just entered: the crates and balls wait above the ramp's top (y 200) at the left, the bob
    // hangs to the right of its pivot (480, 120), at (600, 240).
    const PngPixels start = shotAt(4);
    ASSERT_EQ(start.width, 640);
    EXPECT_GT(CountIn(start, kCrate, 0, 0, 200, 200), 3 * 100);
    EXPECT_GT(CountIn(start, kBall, 0, 0, 200, 200), 3 * 100);
    EXPECT_GT(CountIn(start, kBall, 584, 224, 616, 256), 200);

    // Four seconds on: the bob is at the far left of its swing.
    const PngPixels swung = shotAt(120);
    EXPECT_GT(CountIn(swung, kBall, 330, 200, 420, 300), 100);
    EXPECT_EQ(CountIn(swung, kBall, 540, 200, 640, 300), 0);

    // Eight seconds on: the crates and balls have left the top of the ramp and lie on the floor
    // (its top at 460) to the right of the ramp's foot (320, 360); the bob has swung back.
    const PngPixels landed = shotAt(240);
    EXPECT_EQ(CountIn(landed, kCrate, 0, 0, 200, 200), 0);
    EXPECT_EQ(CountIn(landed, kBall, 0, 0, 200, 200), 0);
    EXPECT_GT(CountIn(landed, kCrate, 330, 400, 640, 460), 2 * 100);
    EXPECT_GT(CountIn(landed, kBall, 330, 400, 640, 460), 2 * 100);
    EXPECT_GT(CountIn(landed, kBall, 540, 200, 640, 300), 100);

    // F5 does not call game_save here, which cannot save a room with a physics world: the demo
    // says so and runs on.
    game.NewOutput();
    Press(game, SDL_SCANCODE_F5);
    EXPECT_EQ(game.NewOutput({"game"}), "game not saved: the physics room cannot be saved\n");
    game.Tick();
    EXPECT_TRUE(g_bRunning);

    EXPECT_EQ(game.Output().find("ERROR"), std::string::npos);
}
