// The debug overlay over a windowed game on SDL's offscreen driver, read back from the back
// buffer: the frame-rate line and the timing bars that show_debug_overlay(true) turns on, the
// banner and its toggles that taps of the left button open and close, and the frame-rate
// statistics the shutdown logs.
#include <gtest/gtest.h>

#include "foundation/Debug_Timing.h"
#include "graphics/Debug_Overlay.h"
#include "graphics/Debug_Text.h"
#include "runner/Runner_Globals.h"
#include "support/InProcessGame.h"
#include "support/SdlEvents.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

using namespace e2e;
using runner_test::GameFolder;
using runner_test::InProcessGame;

namespace {

constexpr uint32_t kBackground = 0xFF303030u;  // the room's colour
constexpr uint32_t kTotalBar = 0xFF800000u;    // the "Total" mark's colour on the device
constexpr int kWidth = 640, kHeight = 480;

// The back buffer's rectangle [x0, x1) x [y0, y1), as 0xAARRGGBB pixels.
std::vector<uint32_t> Pixels(int x0, int y0, int x1, int y1) {
    GraphicsFlush();
    std::vector<uint8_t> bgra(static_cast<size_t>(x1 - x0) * static_cast<size_t>(y1 - y0) * 4);
    EXPECT_TRUE(
        Host_DeviceReadPixels(g_pDevice, Host_DeviceBackBuffer(g_pDevice), x0, y0, x1 - x0, y1 - y0, bgra.data()));
    std::vector<uint32_t> out;
    for (size_t i = 0; i < bgra.size(); i += 4)
        out.push_back(uint32_t(bgra[i]) | uint32_t(bgra[i + 1]) << 8 | uint32_t(bgra[i + 2]) << 16 |
                      uint32_t(bgra[i + 3]) << 24);
    return out;
}

int CountOf(uint32_t colour, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (uint32_t p : Pixels(x0, y0, x1, y1)) n += p == colour;
    return n;
}

int NotBackground(int x0, int y0, int x1, int y1) {
    int n = 0;
    for (uint32_t p : Pixels(x0, y0, x1, y1)) n += p != kBackground;
    return n;
}

// A game whose one instance turns the overlay on at its creation when `on`, and whose step takes
// at least 2 ms of the clock: a timing bar is as wide as its mark's time (the window stands for
// 1/15 s), and a frame of an idle game can be shorter than a pixel's worth of it.
std::string IdleGame(bool on) {
    const std::string create = on ? Do("show_debug_overlay", {Num(1)}) : std::string();
    const std::string busy = Set("global.$t0", Call("get_timer")) + "busy:\n" + Call("get_timer") + Var("global.$t0") +
                             "    sub.v.v\n" + Num(2000) + "    set.v.v lt\n    bt busy\n";
    return "format 16\nname \"Overlay\"\nwindow 640 480\nvariable global t0\ncode\n" + Entry("start", create) +
           Entry("busy", busy) +
           "end\nobjects\nobject obj_idle\n  event create code=start\n  event step code=busy\nend\n"
           "rooms\nroom first colour=0x303030\n  instance obj_idle 0 0\nend\nroom_order first\n";
}

// A press and release of the left button at window pixel (x, y), a tick each.
void Tap(InProcessGame& game, int x, int y) {
    runner_test::PushMouseMotion(x, y);
    runner_test::PushLeftButton(x, y, true);
    game.Tick();
    runner_test::PushLeftButton(x, y, false);
    game.Tick();
}

// The centre of a cell of the overlay's 10 x 10 grid.
void TapCell(InProcessGame& game, int cx, int cy) { Tap(game, cx * kWidth / 10 + 32, cy * kHeight / 10 + 24); }

int32_t Flags() { return g_RunnerOptions.perParse.debugOverlayFlags; }

// Whether every pixel of rows [y0, y1) is the background or a timing mark's colour, and some
// are marks.
bool BarsOnly(int y0, int y1) {
    // "Total", "IO&Vostrel", "Update", "Draw", "Scroll", with red and blue exchanged.
    const uint32_t marks[] = {kTotalBar, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFF00u, 0xFF808000u};
    int seen = 0;
    for (uint32_t p : Pixels(0, y0, kWidth, y1)) {
        if (p == kBackground) continue;
        if (std::find(std::begin(marks), std::end(marks), p) == std::end(marks)) {
            ADD_FAILURE() << std::hex << "a pixel of another colour: " << p;
            return false;
        }
        ++seen;
    }
    return seen > 0;
}

}  // namespace

TEST(DebugOverlay, FrameRateLineAndBarsAfterShowDebugOverlay) {
    {
        GameFolder folder(IdleGame(false));
        InProcessGame game(folder);
        ASSERT_TRUE(game.Start());
        game.Tick();
        game.Tick();
        EXPECT_EQ(NotBackground(0, 0, kWidth, 30), 0) << "no overlay unless asked for";
    }
    GameFolder folder(IdleGame(true));
    InProcessGame game(folder);
    ASSERT_TRUE(game.Start());
    game.Tick();
    game.Tick();
    EXPECT_EQ(Flags() & kDebugOverlayFrameRate, kDebugOverlayFrameRate);
    // A bar per timing mark between y 10 and 20, from the left edge; the text's line above and
    // over them reaches down to its line height.
    const int below = DebugText_LineHeight() + 1;
    ASSERT_LT(below, 20);
    EXPECT_TRUE(BarsOnly(below, 20));
    EXPECT_NE(Pixels(0, below, 1, below + 1)[0], kBackground);
    EXPECT_NE(Pixels(0, 19, 1, 20)[0], kBackground);
    EXPECT_EQ(NotBackground(0, 20, kWidth, 40), 0) << "nothing below the bars";
    // The line "<n>fps\t\t(<switches>)(<batches>)" in white on a black outline from (0, 0).
    EXPECT_GT(CountOf(0xFFFFFFFFu, 0, 0, 40, below), 20);
    // The two tabs take the counts to the next multiple of 64 (the second, already on one, stays).
    EXPECT_GT(CountOf(0xFFFFFFFFu, 64, 0, 128, below), 10) << "the counts after the tabs";
    EXPECT_GT(CountOf(0xFF000000u, 0, 0, 40, below), 20);
}

TEST(DebugOverlay, TapsOpenTheBannerAndItsTogglesAndCloseHidesThem) {
    GameFolder folder(IdleGame(false));
    InProcessGame game(folder);
    ASSERT_TRUE(game.Start());
    game.Tick();
    // A wrong tap in the middle starts the sequence again.
    const int banner[][2] = {{0, 0}, {9, 0}, {9, 9}, {0, 9}, {0, 0}, {9, 9}, {5, 5}};
    for (int i = 0; i < 4; ++i) TapCell(game, banner[i][0], banner[i][1]);
    TapCell(game, 5, 5);
    for (const auto& c : banner) {
        EXPECT_EQ(Flags() & kDebugOverlayBanner, 0);
        TapCell(game, c[0], c[1]);
    }
    ASSERT_EQ(Flags() & kDebugOverlayBanner, kDebugOverlayBanner);
    game.Tick();
    // A dark band 100 pixels high, and CLOSE in white at (width - 80, 80).
    const uint32_t band = Pixels(300, 95, 301, 96)[0];
    EXPECT_LT(band & 0xFF, 0x30u);
    EXPECT_EQ(Pixels(300, 100, 301, 101)[0], kBackground);
    EXPECT_GT(CountOf(0xFFFFFFFFu, kWidth - 80, 80, kWidth - 16, 95), 20);
    EXPECT_GT(CountOf(0xFFFFFFFFu, 0, 40, kWidth, 52), 50) << "the version line";
    EXPECT_GT(CountOf(0xFFFFFFFFu, 0, 54, kWidth, 66), 30) << "the game's line";

    // The toggles: the second sequence shows them, a tap on "FPS" turns the frame-rate line on.
    const int toggles[][2] = {{5, 5}, {0, 5}, {9, 5}, {5, 0}, {5, 9}, {0, 9}, {9, 0}, {5, 5}};
    for (const auto& c : toggles) TapCell(game, c[0], c[1]);
    ASSERT_EQ(Flags() & kDebugOverlayToggles, kDebugOverlayToggles);
    EXPECT_EQ(Flags() & kDebugOverlayFrameRate, 0);
    Tap(game, 40, 18);
    EXPECT_EQ(Flags() & kDebugOverlayFrameRate, kDebugOverlayFrameRate);
    Tap(game, 40, 38);
    EXPECT_EQ(Flags() & kDebugOverlayAudioChannels, kDebugOverlayAudioChannels);
    Tap(game, 40, 38);
    EXPECT_EQ(Flags() & kDebugOverlayAudioChannels, 0);

    // CLOSE hides the banner and the toggles; the frame-rate line stays.
    Tap(game, kWidth - 50, 88);
    EXPECT_EQ(Flags() & (kDebugOverlayBanner | kDebugOverlayToggles), 0);
    EXPECT_EQ(Flags() & kDebugOverlayFrameRate, kDebugOverlayFrameRate);
    game.Tick();
    EXPECT_EQ(Pixels(300, 95, 301, 96)[0], kBackground);
    EXPECT_TRUE(BarsOnly(DebugText_LineHeight() + 1, 20));
    g_RunnerOptions.perParse.debugOverlayFlags = 0;
}

TEST(DebugOverlay, AShortRunLogsTheFrameRateStatisticsAtTheirStartValues) {
    GameFolder folder("format 16\nname \"Short\"\nvariable global n\ncode\n" +
                      Entry("start", Set("global.$n", Num(0))) +
                      Entry("tick", Set("global.$n", Sum(Var("global.$n"), Num(1))) + Var("global.$n") + Num(5) +
                                        "    set.v.v eq\n    bf going\n" + Do("game_end") + "going:\n") +
                      "end\nobjects\nobject obj\n  event create code=start\n  event step code=tick\nend\n"
                      "rooms\nroom first\n  instance obj 0 0\nend\nroom_order first\n");
    const runner_test::RunResult r = folder.Start({{}, {}, {}, false});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string dashes(63, '-');
    EXPECT_NE(
        folder.RunnerLog().find(dashes + "\nminFPS, maxFPS, avgFPS\n2147483647, -2147483648, 30\n" + dashes + "\n"),
        std::string::npos)
        << folder.RunnerLog();
}

TEST(DebugOverlay, AFrameFasterThanTheClockMeasuresAFiniteRate) {
    // Without a device the overlay still measures; a frame whose whole mark and presentation took
    // no microsecond at all counts as one microsecond.
    g_PresentTime = 0;
    for (int i = 0; i < 50; ++i) {
        DebugTiming_StartFrame();
        DebugOverlay_Draw();
        const float rate = DebugOverlay_LastFrameRate();
        ASSERT_TRUE(std::isfinite(rate)) << i;
        ASSERT_LE(rate, 1000000.0f);
    }
    DebugTiming_Reset();
}
