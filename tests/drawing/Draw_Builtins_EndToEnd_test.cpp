// The drawing-state, colour, shape and primitive built-ins through the runner: built games whose
// code calls them through the function table as compiled games do, their printed results, their
// errors, and the pixels they draw read back by the game through draw_getpixel_ext.
#include <gtest/gtest.h>

#include "graphics/Graphics_Transform.h"
#include "support/GameCode.h"
#include "support/InProcessGame.h"
#include "support/PixelProbe.h"

#include <string>

using namespace e2e;
using runner_test::GameFolder;
using runner_test::InProcessGame;

namespace {

// Script constants as a compiler folds them.
constexpr int kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000, kWhite = 0xFFFFFF, kBlack = 0;

// A game of one 64 x 64 room holding one instance whose step event runs `step`; `tail` adds
// blocks to the description.
std::string StepGame(const std::string& step, const std::string& tail = "") {
    return "format 16\nname \"E2EDraw\"\nwindow 64 64\ncode\n" + Entry("step", step) +
           "end\nobjects\nobject obj_drawer\n  event step code=step\nend\nrooms\nroom first width=64 height=64\n"
           "  instance obj_drawer 0 0\nend\nroom_order first\n" + tail;
}

// A probe's line: the pixel as draw_getpixel_ext answers it, 0xAABBGGRR.
std::string ProbeLine(const std::string& tag, uint32_t abgr) { return tag + " " + std::to_string(abgr) + "\n"; }

// Runs one step of a game whose step draws and probes; answers what it printed.
std::string DrawOneStep(const std::string& step, const std::string& tail = "") {
    GameFolder folder(StepGame(step, tail));
    InProcessGame game(folder);
    EXPECT_TRUE(game.Start());
    // The step draws in a 2-D view of the whole window.
    ProbeInWindowView(64, 64);
    game.Tick();
    return game.NewOutput({"px "});
}

std::string Clear(int colour) { return Do("draw_set_alpha", {Real(1)}) + Do("draw_clear", {Num(colour)}); }
std::string Colour(int colour) { return Do("draw_set_colour", {Num(colour)}); }
std::string Rectangle(int x1, int y1, int x2, int y2, const std::string& outline) {
    return Do("draw_rectangle", {Num(x1), Num(y1), Num(x2), Num(y2), outline});
}

}  // namespace

TEST(Draw_Builtins_EndToEnd, ColourValuesAndTheDrawingStateReadBack) {
    const std::string code =
        Show(CallInts("make_colour_rgb", {255, 255, 255})) + Show(CallInts("make_color_rgb", {0, 0, 256})) +
        Show(CallInts("make_colour", {256, 0, 0})) + Show(CallInts("make_colour_rgb", {-1, 0, 0})) +
        Show(CallInts("colour_get_red", {-1})) + Show(CallInts("colour_get_blue", {kBlue})) +
        Show(CallInts("color_get_green", {0x123456})) + Show(CallInts("colour_get_blue", {-65536})) +
        Show(CallInts("make_colour_hsv", {256, 256, 511})) + Show(CallInts("make_color_hsv", {0, 255, 255})) +
        Show(CallInts("colour_get_value", {kWhite})) + Show(CallInts("colour_get_saturation", {kWhite})) +
        Show(CallInts("colour_get_hue", {kRed})) +
        Show(Call("merge_colour", {Num(kRed), Num(kBlue), Real(0.5)})) +
        Show(Call("merge_color", {Num(-1), Num(-1), Real(0.25)})) +
        // The colour without its alpha byte, whatever the alpha.
        Colour(kRed) + Do("draw_set_alpha", {Real(0.5)}) + Show(Call("draw_get_colour")) +
        Show(Call("draw_get_alpha")) + Do("draw_set_alpha", {Real(7)}) + Show(Call("draw_get_alpha")) +
        Do("draw_set_alpha_test", {Real(0.6)}) + Show(Call("draw_get_alpha_test")) +
        Do("draw_set_alpha_test", {Real(0.4)}) + Show(Call("draw_get_alpha_test")) +
        Do("draw_set_alpha_test_ref_value", {Num(-1)}) + Show(Call("draw_get_alpha_test_ref_value")) +
        Do("draw_path", {Num(3), Real(10), Real(10), Num(1)}) + Say("after the path");
    const runner_test::GameRun r = RunWindowed(RoomGame("format 16\nname \"E2EColours\"\n", code));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string values =
        "16777215\n16777216\n256\n-1\n-1\n255\n52\n-1\n16777215\n255\n255\n0\n0\n8388736\n16777215\n255\n0.50\n1\n1\n0\n"
        "4294967295\n";
    EXPECT_EQ(r.out.substr(0, values.size()), values) << r.out;
    EXPECT_EQ(CountOf(r.out, "Trying to drawn non-existing path."), 1) << r.out;
    EXPECT_NE(r.out.find("after the path\n"), std::string::npos) << r.out;
}

TEST(Draw_Builtins_EndToEnd, ShapesClearsAndStatesByPixels) {
    const std::string step =
        // A filled rectangle from 0 to 10 covers pixels 0 to 10; the outline flag reads as a bool.
        Clear(kBlack) + Colour(kWhite) + Rectangle(0, 0, 10, 10, Real(0.3)) + Probe("px fill 10", 10, 10) +
        Probe("px fill 11", 11, 5) + Probe("px fill below", 5, 11) +
        // draw_triangle's outline flag is any float above 0: 0.3 draws the outline.
        Clear(kBlack) + Colour(kWhite) +
        Do("draw_triangle", {Num(0), Num(0), Num(40), Num(0), Num(0), Num(40), Real(0.3)}) + Probe("px tri inside", 8, 8) +
        Do("draw_triangle", {Num(0), Num(0), Num(40), Num(0), Num(0), Num(40), Real(0)}) + Probe("px tri filled", 8, 8) +
        // draw_clear is opaque whatever the draw alpha; draw_clear_alpha takes its own.
        Do("draw_set_alpha", {Real(0)}) + Do("draw_clear", {Num(kRed)}) + Probe("px clear red", 30, 30) +
        Do("draw_clear_alpha", {Num(kBlue), Real(0.5)}) + Probe("px clear blue half", 30, 30) +
        // Additive blending over dark red.
        Clear(0x000080) + Do("draw_set_blend_mode", {Num(1)}) + Colour(kBlue) + Rectangle(0, 0, 9, 9, Num(0)) +
        Do("draw_set_blend_mode", {Num(0)}) + Probe("px add", 4, 4) +
        // Subtractive: (zero, inverse source colour) takes the drawn colour out of the target, and
        // the alpha channel, blended with the same factors, goes to 0.
        Clear(kWhite) + Do("draw_set_blend_mode", {Num(3)}) + Colour(kRed) + Rectangle(0, 0, 9, 9, Num(0)) +
        Do("draw_set_blend_mode_ext", {Num(5), Num(6)}) + Probe("px subtract", 4, 4) +
        // The alpha test drops what is not above the reference (alpha 0.5 is 127).
        Clear(kBlack) + Colour(kWhite) + Do("draw_set_alpha_test", {Num(1)}) +
        Do("draw_set_alpha_test_ref_value", {Num(127)}) + Do("draw_set_alpha", {Real(0.5)}) +
        Rectangle(0, 0, 9, 9, Num(0)) + Probe("px alpha test dropped", 4, 4) + Do("draw_set_alpha", {Real(1)}) +
        Rectangle(0, 0, 9, 9, Num(0)) + Probe("px alpha test passed", 4, 4) + Do("draw_set_alpha_test", {Num(0)}) +
        // The colour mask keeps the channels switched off.
        Clear(kBlack) + Do("draw_set_colour_write_enable", {Num(1), Num(0), Num(0), Num(1)}) + Colour(kWhite) +
        Rectangle(0, 0, 9, 9, Num(0)) + Do("draw_set_color_write_enable", {Num(1), Num(1), Num(1), Num(1)}) +
        Probe("px mask red only", 4, 4) +
        // A circle, a colour rectangle's corners, and a free primitive.
        Clear(kBlack) + Colour(kGreen) + Do("draw_circle", {Num(32), Num(32), Num(10), Num(0)}) +
        Probe("px circle centre", 32, 32) + Probe("px circle outside", 32, 45) +
        // A colour rectangle's far corner lies at x2 + 1.01: pixel 50 is in, 51 out.
        Do("draw_rectangle_colour", {Num(40), Num(0), Num(50), Num(10), Num(kBlue), Num(kBlue), Num(kBlue), Num(kBlue), Num(0)}) +
        Probe("px colour rectangle 50", 50, 10) + Probe("px colour rectangle 51", 51, 5) +
        Do("draw_primitive_begin", {Num(4)}) + Do("draw_vertex", {Num(0), Num(40)}) +
        Do("draw_vertex_colour", {Num(20), Num(40), Num(kGreen), Real(1)}) + Do("draw_vertex", {Num(0), Num(60)}) +
        Do("draw_primitive_end") + Probe("px primitive", 3, 43) + Probe("px primitive outside", 18, 58) +
        Do("game_end");
    const std::string out = DrawOneStep(step);
    const std::string want = ProbeLine("px fill 10", 0xFFFFFFFFu) + ProbeLine("px fill 11", 0xFF000000u) +
                             ProbeLine("px fill below", 0xFF000000u) + ProbeLine("px tri inside", 0xFF000000u) +
                             ProbeLine("px tri filled", 0xFFFFFFFFu) + ProbeLine("px clear red", 0xFF0000FFu) +
                             ProbeLine("px clear blue half", 0x7FFF0000u) + ProbeLine("px add", 0xFFFF0080u) +
                             ProbeLine("px subtract", 0x00FFFF00u) + ProbeLine("px alpha test dropped", 0xFF000000u) +
                             ProbeLine("px alpha test passed", 0xFFFFFFFFu) + ProbeLine("px mask red only", 0xFF0000FFu) +
                             ProbeLine("px circle centre", 0xFF00FF00u) + ProbeLine("px circle outside", 0xFF000000u) +
                             ProbeLine("px colour rectangle 50", 0xFFFF0000u) +
                             ProbeLine("px colour rectangle 51", 0xFF000000u) + ProbeLine("px primitive", 0xFF00FF00u) + ProbeLine("px primitive outside", 0xFF000000u);
    EXPECT_EQ(out, want);
}

TEST(Draw_Builtins_EndToEnd, PrimitiveTexturesThatAreNeitherIndicesNorHandlesAreFatal) {
    struct Case {
        const char* what;
        std::string texture;
        bool fatal;
    };
    const Case cases[] = {
        {"no texture", Num(-1), false},
        // (The particle shapes take the first texture indices at start-up.)
        {"a texture index that does not exist", Num(1000), true},
        {"a negative value other than -1", Num(-7), true},
        // Not a registered page entry: never read as an address.
        {"a large number", Real(123456789), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string code = Do("draw_primitive_begin_texture", {Num(4), c.texture}) +
                                 Do("draw_vertex_texture", {Num(0), Num(0), Num(0), Num(0)}) +
                                 Do("draw_primitive_end") + Say("went on");
        // Headless: a reported error makes the exit code 1.
        const runner_test::GameRun r = RunHeadless(RoomGame("format 16\nname \"E2ETexture\"\n", code));
        if (c.fatal) {
            EXPECT_EQ(r.exitCode, 1) << r.out;
            EXPECT_EQ(CountOf(r.out, "FATAL ERROR in"), 1) << r.out;
            EXPECT_NE(r.out.find("Illegal texture supplied."), std::string::npos) << r.out;
        } else {
            EXPECT_EQ(r.exitCode, 0) << r.out;
            EXPECT_NE(r.out.find("went on"), std::string::npos) << r.out;
        }
    }
}

TEST(Draw_Builtins_EndToEnd, MotionGridCellsDrawRedWhereBlockedAndGreenElsewhere) {
    // A grid of 3 x 2 cells of 10 pixels at (8, 8), cell (1, 0) blocked. Cells are drawn column by
    // column, each up to and including its far edge, so a later cell covers the shared edge.
    const std::string step =
        Clear(kBlack) + Colour(kBlue) +
        Do("mp_grid_create", {Num(8), Num(8), Num(3), Num(2), Num(10), Num(10)}) +  // the first grid: 0
        Do("mp_grid_add_cell", {Num(0), Num(1), Num(0)}) + Do("mp_grid_draw", {Num(0)}) +
        Probe("px free", 12, 12) + Probe("px blocked", 22, 12) + Probe("px blocked edge", 18, 12) +
        Probe("px free edge", 28, 12) + Probe("px far corner", 38, 28) + Probe("px lower row", 22, 24) +
        Probe("px right", 39, 12) + Probe("px below", 12, 29) + Probe("px left", 7, 12) + Do("game_end");
    constexpr uint32_t kGridGreen = 0xFF008000u, kGridRed = 0xFF0000FFu, kOff = 0xFF000000u;
    EXPECT_EQ(DrawOneStep(step), ProbeLine("px free", kGridGreen) + ProbeLine("px blocked", kGridRed) +
                                     ProbeLine("px blocked edge", kGridRed) + ProbeLine("px free edge", kGridGreen) +
                                     ProbeLine("px far corner", kGridGreen) + ProbeLine("px lower row", kGridGreen) +
                                     ProbeLine("px right", kOff) + ProbeLine("px below", kOff) +
                                     ProbeLine("px left", kOff));
}

TEST(Draw_Builtins_EndToEnd, PathsDrawWhereTheyLieOrFromAPointInEveryPartOfTheirLength) {
    // Path 0: 48 pixels along row 20; path 1: shorter than 2 pixels; path 2: 8,030 pixels, more
    // vertices (one each 4 pixels) than one primitive holds, ending along row 50 back to x 10.
    const std::string paths =
        "paths\npath pth_line open\n  point 8.5 20.5\n  point 56.5 20.5\n"
        "path pth_short open\n  point 4.5 60.5\n  point 6.4 60.5\n"
        "path pth_long open\n  point 0.5 10.5\n  point 4000.5 10.5\n  point 4000.5 50.5\n  point 10.5 50.5\n"
        // Path 3: a length beyond the float range; path 4: far beyond any room, drawn in part.
        "path pth_endless open\n  point -3e38 0\n  point 3e38 0\npath pth_far open\n  point 0.5 30.5\n  point 1e12 30.5\nend\n";
    const std::string step =
        // Absolute: drawn where it lies, x and y ignored.
        Clear(kBlack) + Colour(kWhite) + Do("draw_path", {Num(0), Num(30), Num(30), Num(1)}) +
        Probe("px absolute", 30, 20) + Probe("px absolute elsewhere", 30, 40) +
        // Relative: moved so that it starts at (8.5, 40.5).
        Clear(kBlack) + Colour(kGreen) + Do("draw_path", {Num(0), Real(8.5), Real(40.5), Num(0)}) +
        Probe("px relative", 30, 40) + Probe("px relative origin", 30, 20) +
        Clear(kBlack) + Colour(kWhite) + Do("draw_path", {Num(1), Num(0), Num(0), Num(1)}) + Probe("px short", 5, 60) +
        Clear(kBlack) + Do("draw_path", {Num(2), Num(0), Num(0), Num(1)}) + Probe("px long start", 5, 10) +
        Probe("px long end", 30, 50) + Do("draw_path", {Num(3), Num(0), Num(0), Num(1)}) +
        Do("draw_path", {Num(4), Num(0), Num(0), Num(1)}) + Say("px after the far paths") + Do("game_end");
    EXPECT_EQ(DrawOneStep(step, paths),
              ProbeLine("px absolute", 0xFFFFFFFFu) + ProbeLine("px absolute elsewhere", 0xFF000000u) +
                  ProbeLine("px relative", 0xFF00FF00u) + ProbeLine("px relative origin", 0xFF000000u) +
                  ProbeLine("px short", 0xFF000000u) + ProbeLine("px long start", 0xFFFFFFFFu) +
                  ProbeLine("px long end", 0xFFFFFFFFu) + "px after the far paths\n");
}
