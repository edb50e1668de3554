// The README's demo game, built from its description and run inside the test process on SDL's
// offscreen driver: in its second room two views show its sprites, the painter's surface of
// shapes (whose colours the painter reads back while it draws them) and the 3-D scene's surface
// with a sprite in a tint shader, a vector sprite of gradients and a clip, and the S key saves the screen as a PNG file
// that decodes to that picture.
#include <gtest/gtest.h>

#include "Png_Reader.h"
#include "support/InProcessGame.h"

#include <SDL.h>

#include <string>

using runner_test::GameFolder;
using runner_test::InProcessGame;

TEST(Demo_Draw, TwoViewsShowSpritesAndASurfaceOfShapesAndSKeySavesTheScreen) {
    GameFolder folder(runner_test::ReadText(std::string(KORVANE_SOURCE_DIR) + "/examples/demo/game.txt"));
    InProcessGame game(folder);
    ASSERT_TRUE(game.Start());
    // The counter's alarm moves the game to the second room after one second (30 steps).
    const std::string seen = game.TickUntil("second room: creation code", 90);
    ASSERT_NE(seen.find("second room: creation code"), std::string::npos) << seen;
    game.Tick();
    game.Tick();
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.scancode = SDL_SCANCODE_S;
    SDL_PushEvent(&e);
    game.Tick();
    const std::string output = seen + game.NewOutput();
    EXPECT_NE(output.find("screen saved: demo-screen.png"), std::string::npos);
    // The painter's first draw reads its circle back, from its surface and from the room.
    EXPECT_EQ(e2e::CountOf(output, "painter: circle on its surface 65535\n"), 1) << output;
    EXPECT_EQ(e2e::CountOf(output, "painter: circle in the room 65535\n"), 1) << output;
    const PngPixels png = ReadPng(folder.Data() + "/korvane/KorvaneDemo/demo-screen.png");
    ASSERT_EQ(png.width, 640);
    ASSERT_EQ(png.height, 480);
    struct Probe {
        const char* what;
        int x, y;
        const char* rgba;
    };
    const Probe probes[] = {
        {"block at (64, 64) in the left view, full size", 72, 72, "00ff00ff"},
        {"block at (200, 100) in the left view", 208, 108, "00ff00ff"},
        {"the same block in the right view, twice as large", 320 + 2 * 40 + 28, 2 * 100 + 28, "00ff00ff"},
        {"block at (296, 200): left view", 300, 204, "00ff00ff"},
        {"block at (296, 200): right view, its far corner", 320 + 2 * 136 + 30, 2 * 200 + 30, "00ff00ff"},
        {"room background (silver) between them", 150, 150, "c0c0c0ff"},
        {"the painter's circle, drawn from its surface", 32 + 100, 300 + 64, "ffff00ff"},
        {"the painter's rectangle over the circle", 32 + 40, 300 + 40, "0000ffff"},
        {"the surface's cleared part shows the room", 32 + 124, 300 + 4, "c0c0c0ff"},
        {"the 3-D scene's surface, cleared to its fog colour", 16 + 3, 140 + 3, "202040ff"},
    };
    for (const Probe& p : probes) EXPECT_EQ(png.At(p.x, p.y), p.rgba) << p.what;
    // The lit cube's faces are green, shaded unlike each other; the yellow ship under the tint
    // shader keeps its red, loses its blue and some of its green.
    const std::string left = png.At(16 + 30, 140 + 45), right = png.At(16 + 60, 140 + 45);
    EXPECT_NE(left, right);
    for (const std::string& face : {left, right}) EXPECT_GT(face.substr(2, 2), face.substr(0, 2)) << face;
    const std::string ship = png.At(126, 188);
    EXPECT_EQ(ship.substr(0, 2), "ff") << ship;
    EXPECT_EQ(ship.substr(4, 2), "00") << ship;
    EXPECT_LT(ship.substr(2, 2), "ff") << ship;
    // The vector badge at (260, 10): outside its clip's diamond the linear gradient, blue near its
    // start; at the centre, inside the diamond, the radial gradient's pale yellow.
    const std::string corner = png.At(262, 12), centre = png.At(272, 22);
    EXPECT_EQ(corner.substr(6, 2), "ff") << corner;
    EXPECT_GT(corner.substr(4, 2), "b0") << corner;
    EXPECT_LT(corner.substr(0, 2), "40") << corner;
    EXPECT_GT(centre.substr(0, 2), "f0") << centre;
    EXPECT_GT(centre.substr(2, 2), "e0") << centre;
    EXPECT_LT(centre.substr(4, 2), "b0") << centre;
}
