// The start-up splash of a game with "splash.png" beside it, read back from the window's back
// buffer once start-up is over (nothing else draws yet, and the back buffer keeps its contents).
#include <gtest/gtest.h>

#include "support/InProcessGame.h"
#include "graphics/Graphics_Device.h"
#include "host/Host_Device.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using runner_test::GameFolder;
using runner_test::InProcessGame;

namespace {

std::vector<uint8_t> Fixture(const std::string& name) {
    std::ifstream in(std::string(KORVANE_SOURCE_DIR) + "/tests/graphics/fixtures/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

uint32_t BackPixel(int32_t x, int32_t y) {
    uint32_t p = 0;
    EXPECT_TRUE(Host_DeviceReadPixels(g_pDevice, Host_DeviceBackBuffer(g_pDevice), x, y, 1, 1, &p));
    return p;
}

}  // namespace

TEST(Splash, FillsTheWindowHeightCentredBetweenBlackBars) {
    // A 2 x 1 image (red, green) in a 64 x 16 window: the image's aspect is half the window's,
    // so it spans the full height and the middle half of the width (bars of 16 pixels).
    GameFolder folder("format 16\nname \"E2ESplash\"\nwindow 64 16\nrooms\nroom first\nend\nroom_order first\n");
    runner_test::WriteBytes(folder.GameDir() + "/splash.png", Fixture("palette.png"));
    InProcessGame game(folder);
    ASSERT_TRUE(game.Start());
    ASSERT_NE(g_pDevice, nullptr);
    for (int32_t y : {0, 8, 15}) {
        SCOPED_TRACE(y);
        EXPECT_EQ(BackPixel(8, y), 0xFF000000u) << "left bar";
        EXPECT_EQ(BackPixel(56, y), 0xFF000000u) << "right bar";
        // Filtered (the splash is drawn with interpolation on): the texel centres lie at 24 and 40.
        const uint32_t red = BackPixel(24, y), green = BackPixel(40, y);
        EXPECT_GE((red >> 16) & 0xFF, 0xF0u) << std::hex << red;
        EXPECT_LE((red >> 8) & 0xFF, 0x10u) << std::hex << red;
        EXPECT_GE((green >> 8) & 0xFF, 0xF0u) << std::hex << green;
        EXPECT_LE((green >> 16) & 0xFF, 0x10u) << std::hex << green;
    }
    EXPECT_EQ(BackPixel(15, 8), 0xFF000000u) << "the bar ends at the image's edge";
    EXPECT_NE(BackPixel(16, 8), 0xFF000000u);
}
