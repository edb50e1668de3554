// Room drawing through the real runner on SDL's offscreen driver, checked by the pixels of
// screen saves: the application surface stretched or letterboxed onto the window, and a frame
// whose draw event leaves a surface target set.
#include <gtest/gtest.h>

#include "support/GameCode.h"
#include "support/RunnerLaunch.h"
#include "Png_Reader.h"

#include <filesystem>

using namespace e2e;
using runner_test::GameFolder;
using runner_test::RunResult;

namespace {

RunResult Play(const GameFolder& folder) { return folder.Start({{}, {}, {}, false}); }


// A red room (`roomArgs`) with one object whose step event saves the screen in step 2 and ends
// the game; `header` adds header lines.
std::string ShotGame(const std::string& header, const std::string& roomArgs) {
    const std::string code = Entry("step", Increment("steps") +
                                               IfGlobal("steps", 2, Do("screen_save", {Text("shot.png")}) + Do("game_end"),
                                                        "save")) +
                             Entry("room_code", Set("global.$steps", Num(0)));
    return "format 16\nname \"E2EPixels\"\n" + header + "window_colour 0x000000\nvariable global steps slot=0\ncode\n" +
           code + "end\nobjects\nobject obj_shooter\n  event step normal code=step\nend\nrooms\nroom first colour=255 " +
           roomArgs + " creation=room_code\n  instance obj_shooter 0 0\nend\nroom_order first\n";
}

}  // namespace

TEST(Room_Draw_Pixels_EndToEnd, TheApplicationSurfaceIsStretchedOrLetterboxedOntoTheWindow) {
    struct Probe {
        int x, y;
        const char* pixel;
    };
    struct Case {
        const char* why;
        std::string header, room;
        int width, height;
        std::vector<Probe> probes;
    };
    const Case cases[] = {
        {"views off: a 320 x 240 room fills a 640 x 480 window", "window 640 480\n", "width=320 height=240", 640, 480,
         {{0, 0, "ff0000ff"}, {639, 479, "ff0000ff"}, {400, 300, "ff0000ff"}}},
        {"keep aspect: 640 x 480 shown 666.67 wide from x = 166.67 in 1000 x 500", "window 1000 500\nflags 16\n", "",
         1000, 500,
         {{166, 250, "000000ff"}, {167, 250, "ff0000ff"}, {832, 250, "ff0000ff"}, {833, 250, "000000ff"},
          {500, 0, "ff0000ff"}, {500, 499, "ff0000ff"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        GameFolder folder(ShotGame(c.header, c.room));
        const RunResult r = Play(folder);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const PngPixels shot = ReadPng(folder.Data() + "/korvane/E2EPixels/shot.png");
        EXPECT_EQ(shot.width, c.width);
        EXPECT_EQ(shot.height, c.height);
        for (const Probe& p : c.probes) EXPECT_EQ(shot.At(p.x, p.y), p.pixel) << p.x << ", " << p.y;
    }
}

TEST(Room_Draw_Pixels_EndToEnd, AnUnbalancedSurfaceStackIsReportedOnceAndTheNextFrameIsNormal) {
    // The draw event of frame 1 sets a surface as target and never resets it: that frame reports
    // the unbalanced stack and skips its GUI pass; frame 2 draws normally (its GUI event runs)
    // and the game ends in step 3.
    const std::string code =
        Entry("step", Increment("frames") + IfGlobal("frames", 3, Do("game_end"), "end")) +
        Entry("draw", IfGlobal("frames", 1,
                               Set("global.$surface", CallInts("surface_create", {16, 16})) +
                                   Do("surface_set_target", {Var("global.$surface")}),
                               "first")) +
        Entry("gui", Show(Text("gui ") + Call("string", {Var("global.$frames")}) + "    add.v.v\n")) +
        Entry("room_code", Set("global.$frames", Num(0)));
    GameFolder folder("format 16\nname \"E2EUnbalanced\"\nvariable global frames slot=0\nvariable global surface slot=1\n"
                      "code\n" + code +
                      "end\nobjects\nobject obj_drawer\n  event step normal code=step\n  event draw normal code=draw\n"
                      "  event draw gui code=gui\nend\nrooms\nroom first creation=room_code\n  instance obj_drawer 0 0\n"
                      "end\nroom_order first\n");
    const RunResult r = Play(folder);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string out = folder.Output();
    EXPECT_EQ(CountOf(out, "Unbalanced surface stack. You MUST use surface_reset_target() for each set."), 1) << out;
    EXPECT_EQ(CountOf(out, "gui 1\n"), 0) << out;
    EXPECT_EQ(CountOf(out, "gui 2\n"), 1) << out;
}

TEST(Room_Draw_Pixels_EndToEnd, TranslucentDrawsReadBackAlikeFromSurfacesAndTheScreenHeadlessOrShown) {
    // Frame 1's draw event fills a 4 x 4 surface with a half-transparent colour, blends a
    // half-transparent red square over its top-left corner and draws the surface at (10, 10)
    // into the application surface; step 2 reads the surface, the screen (the window's image
    // after the application surface reached it) and saves it. What a game reads is the same
    // whether the window is shown or not.
    const std::string fill =
        Set("global.$s", CallInts("surface_create", {4, 4})) + Do("surface_set_target", {Var("global.$s")}) +
        Do("draw_clear_alpha", {Num(0x336699), Real(0.5)}) + Do("draw_set_alpha", {Real(0.5)}) +
        Do("draw_set_colour", {Num(0x0000FF)}) + Do("draw_rectangle", {Num(0), Num(0), Num(1), Num(1), Num(0)}) +
        Do("draw_set_alpha", {Real(1)}) + Do("surface_reset_target") +
        Do("draw_surface", {Var("global.$s"), Num(10), Num(10)});
    auto hex = [](const std::string& value) { return Call("string", {value}); };
    const std::string read = Show(hex(Call("surface_getpixel_ext", {Var("global.$s"), Num(0), Num(0)}))) +
                             Show(hex(Call("surface_getpixel_ext", {Var("global.$s"), Num(3), Num(3)}))) +
                             Show(hex(Call("draw_getpixel_ext", {Num(10), Num(10)}))) +
                             Show(hex(Call("draw_getpixel_ext", {Num(13), Num(13)}))) +
                             Show(hex(Call("draw_getpixel_ext", {Num(20), Num(20)}))) +
                             Do("screen_save", {Text("shot.png")}) + Do("game_end");
    const std::string code = Entry("step", Increment("frames") + IfGlobal("frames", 2, read, "read")) +
                             Entry("draw", IfGlobal("frames", 1, fill, "fill")) +
                             Entry("create", Set("global.$frames", Num(0)));
    // No room creation code: a headless run goes on until the game ends itself.
    GameFolder folder(
        "format 16\nname \"E2ETranslucent\"\nwindow 64 48\nwindow_colour 0x000000\n"
        "variable global frames slot=0\nvariable global s slot=1\ncode\n" +
        code +
        "end\nobjects\nobject obj_drawer\n  event create code=create\n  event step normal code=step\n"
        "  event draw normal code=draw\nend\nrooms\nroom first width=64 height=48 colour=0x00FF00\n"
        "  instance obj_drawer 0 0\nend\nroom_order first\n");
    for (const bool headless : {true, false}) {
        SCOPED_TRACE(headless ? "headless" : "window shown");
        const RunResult r = folder.Start({{}, {}, {}, headless});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(Lines(folder.Output()),
                  (std::vector<std::string>{"2132423628", "2134075033", "3205339494", "3206132556", "4278255360"}));
        const PngPixels shot = ReadPng(folder.Data() + "/korvane/E2ETranslucent/shot.png");
        EXPECT_EQ(shot.At(10, 10), "66990dff");
        EXPECT_EQ(shot.At(13, 13), "4cb319ff");
        EXPECT_EQ(shot.At(20, 20), "00ff00ff");
    }
}
