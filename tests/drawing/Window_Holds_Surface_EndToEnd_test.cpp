// The window's own buffers holding the application surface: a room drawn into a surface that
// covers the window texel for pixel reaches the window without a copy. Whatever a game reads
// of the application surface or of the screen, between frames or while it draws, is the same
// as when the surface is a target of its own. The same games run twice: as they are, and with
// one more object whose empty draw GUI event keeps the application surface a target of its own
// (something drawn after the surface), and every read and saved pixel must match.
#include <gtest/gtest.h>

#include "support/GameCode.h"
#include "support/RunnerLaunch.h"
#include "Png_Reader.h"

using namespace e2e;
using runner_test::GameFolder;
using runner_test::RunResult;

namespace {

const std::string kApp = Var("self.$application_surface");

std::string Hex(const std::string& value) { return Call("string", {value}); }

// Shapes whose edges fall on pixel centres and between them, lines, a translucent fill, a
// surface copied texel for pixel and one stretched.
std::string Art() {
    auto n = [](std::initializer_list<int> v) {
        std::vector<std::string> out;
        for (int x : v) out.push_back(Num(x));
        return out;
    };
    auto draw = [](const std::string& name, const std::vector<std::string>& args) {
        std::string code;  // pushed last first
        for (auto a = args.rbegin(); a != args.rend(); ++a) code += *a;
        return code + "    call.i " + name + " " + std::to_string(args.size()) + "\n    popz.v\n";
    };
    return Do("draw_set_colour", {Num(0x00FFFF)}) + draw("draw_rectangle", n({3, 2, 20, 15, 0})) +
           Do("draw_set_alpha", {Real(0.5)}) + Do("draw_set_colour", {Num(0x0000FF)}) +
           draw("draw_rectangle", n({10, 8, 40, 30, 0})) + Do("draw_set_alpha", {Real(1)}) +
           Do("draw_set_colour", {Num(0xFFFFFF)}) + draw("draw_line", n({0, 0, 95, 63})) +
           draw("draw_line", n({10, 50, 60, 40})) + draw("draw_line", n({90, 2, 88, 60})) +
           draw("draw_rectangle", n({30, 5, 50, 25, 1})) + Do("draw_set_colour", {Num(0x00FF00)}) +
           draw("draw_triangle", n({60, 5, 90, 30, 70, 50, 0})) + draw("draw_circle", n({20, 45, 10, 0})) +
           draw("draw_point", n({5, 60})) +
           draw("draw_rectangle", {Real(40.5), Real(30.25), Real(55.7), Real(44.5), Num(0)}) +
           Do("draw_surface", {Var("global.$s"), Num(80), Num(50)}) +
           Do("draw_surface_stretched", {Var("global.$s"), Num(70), Num(40), Num(9), Num(7)});
}

// Reads every probe of the application surface and of the screen, and saves both.
std::string ReadAll(const std::string& tag) {
    std::string code;
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 0},
                                                               {3, 2},
                                                               {20, 15},
                                                               {21, 16},
                                                               {15, 10},
                                                               {40, 30},
                                                               {47, 31},
                                                               {30, 5},
                                                               {50, 25},
                                                               {62, 41},
                                                               {81, 51},
                                                               {95, 63}})
        code += Show(Hex(Call("surface_getpixel_ext", {kApp, Num(x), Num(y)}))) +
                Show(Hex(Call("draw_getpixel_ext", {Num(x), Num(y)})));
    return code + Show(Call("surface_get_width", {kApp})) + Do("surface_save", {kApp, Text("app" + tag + ".png")}) +
           Do("screen_save", {Text("screen" + tag + ".png")});
}

std::string Header(const std::string& name, const std::string& globals) {
    return "format 16\nname \"" + name + "\"\nwindow 96 64\nwindow_colour 0x000000\n" + globals + "code\n";
}

struct Outcome {
    std::string output;
    std::vector<PngPixels> shots;
};

Outcome Play(const std::string& game, const std::string& name, const std::vector<std::string>& shots, bool headless) {
    GameFolder folder(game);
    const RunResult r = folder.Start({{}, {}, {}, headless});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    Outcome run{folder.Output(), {}};
    const std::string saves = folder.Data() + "/korvane/" + name + "/";
    for (const std::string& shot : shots) run.shots.push_back(ReadPng(saves + shot));
    return run;
}

// The pixels that differ, with the first few named.
std::string Differences(const PngPixels& a, const PngPixels& b) {
    if (a.width != b.width || a.height != b.height)
        return "sizes " + std::to_string(a.width) + "x" + std::to_string(a.height) + " and " + std::to_string(b.width) +
               "x" + std::to_string(b.height);
    std::string out;
    int count = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (a.At(x, y) != b.At(x, y) && ++count <= 5)
                out += " (" + std::to_string(x) + ", " + std::to_string(y) + ") " + a.At(x, y) + " " + b.At(x, y);
    return count == 0 ? "" : std::to_string(count) + " pixels differ:" + out;
}

void ExpectSame(const Outcome& held, const Outcome& own) {
    EXPECT_EQ(held.output, own.output);
    ASSERT_EQ(held.shots.size(), own.shots.size());
    for (size_t i = 0; i < held.shots.size(); ++i) {
        EXPECT_GT(held.shots[i].width, 0) << "shot " << i;
        EXPECT_EQ(Differences(held.shots[i], own.shots[i]), "") << "shot " << i;
    }
}

// The extra object of the second run: an empty draw GUI event.
const std::string kGuiObject = "object obj_gui\n  event draw gui code=nothing\n";
const std::string kNothing = Entry("nothing", "");

}  // namespace

// Each way of running a game on its own (headless; window shown and paced; window shown and
// stepped as fast as it goes): the runs read many images each.
struct ReadsWay {
    const char* name;
    bool headless;
    bool paced;
};

class Window_Holds_Surface_Reads : public ::testing::TestWithParam<ReadsWay> {};

TEST_P(Window_Holds_Surface_Reads, BetweenAndDuringFramesAfterResizeAndWithoutTheSurfaceMatch) {
    // Frames 1 and 2 draw the art (frame 2's draw event also reads the application surface while
    // it is the target); step 3 reads everything and halves the application surface; step 5
    // reads again and gives it back the window's size; step 7 reads and turns the application
    // surface off; step 9 reads the screen and ends.
    const std::string draw =
        Art() + IfGlobal("frames", 2, Show(Hex(Call("surface_getpixel_ext", {kApp, Num(15), Num(10)}))), "during");
    const std::string step =
        Increment("frames") +
        IfGlobal("frames", 3, ReadAll("3") + Do("surface_resize", {kApp, Num(48), Num(32)}), "third") +
        IfGlobal("frames", 5, ReadAll("5") + Do("surface_resize", {kApp, Num(96), Num(64)}), "fifth") +
        IfGlobal("frames", 7, ReadAll("7") + Do("application_surface_enable", {Num(0)}), "seventh") +
        IfGlobal("frames", 9,
                 Show(Hex(Call("draw_getpixel_ext", {Num(15), Num(10)}))) + Do("screen_save", {Text("screen9.png")}) +
                     Do("game_end"),
                 "ninth");
    const std::string create = Set("global.$frames", Num(0)) + Set("global.$s", CallInts("surface_create", {4, 4})) +
                               Do("surface_set_target", {Var("global.$s")}) +
                               Do("draw_clear_alpha", {Num(0x336699), Real(0.5)}) + Do("surface_reset_target");
    const std::string code = Entry("step", step) + Entry("draw", draw) + Entry("create", create) + kNothing;
    // Paced, a shown frame leaves the window before the idle time that follows it; stepped as
    // fast as it goes, the window keeps it until the next frame, and the reads between frames
    // find it there.
    auto game = [&](bool gui, bool paced) {
        return Header("E2EWindowHolds", "variable global frames slot=0\nvariable global s slot=1\n") + code +
               "end\nobjects\nobject obj_art\n  event create code=create\n  event step normal code=step\n"
               "  event draw normal code=draw\n" +
               (gui ? kGuiObject : "") + "end\nrooms\nroom first width=96 height=64 colour=0x804020" +
               (paced ? "" : " speed=1000000") + "\n  instance obj_art 0 0\n" +
               (gui ? "  instance obj_gui 0 0\n" : "") + "end\nroom_order first\n";
    };
    const std::vector<std::string> shots = {"app3.png", "screen3.png", "app5.png",   "screen5.png",
                                            "app7.png", "screen7.png", "screen9.png"};
    const ReadsWay way = GetParam();
    const Outcome held = Play(game(false, way.paced), "E2EWindowHolds", shots, way.headless);
    const Outcome own = Play(game(true, way.paced), "E2EWindowHolds", shots, way.headless);
    ExpectSame(held, own);
    // Not the same fault twice: the room's colour, the translucent red over it and the copied
    // surface are where they belong.
    ASSERT_EQ(held.shots.size(), shots.size());
    EXPECT_EQ(held.shots[0].At(94, 1), "204080ff");
    EXPECT_EQ(held.shots[0].At(35, 28), "8f2040bf");
    EXPECT_EQ(held.shots[0].At(81, 51), "5c5359bf");
    EXPECT_EQ(held.shots[2].width, 48);
}

INSTANTIATE_TEST_SUITE_P(Ways, Window_Holds_Surface_Reads,
                         ::testing::Values(ReadsWay{"Headless", true, true}, ReadsWay{"WindowPaced", false, true},
                                           ReadsWay{"WindowUnpaced", false, false}),
                         [](const ::testing::TestParamInfo<ReadsWay>& i) { return std::string(i.param.name); });

TEST(Window_Holds_Surface_EndToEnd, TheApplicationSurfaceDrawnAfterTheRoomMatches) {
    // The first two frames have nothing drawn after the application surface; in step 2 an object
    // comes whose post-draw and draw GUI events draw the application surface, halved, into the
    // window; step 4 saves the screen.
    const std::string draw = Do("draw_set_colour", {Num(0xFFFFFF)}) +
                             Do("draw_rectangle", {Num(10), Num(10), Num(30), Num(50), Num(0)}) +
                             Do("draw_line", {Num(0), Num(63), Num(95), Num(0)});
    const std::string step = Increment("frames") +
                             IfGlobal("frames", 2, Do("instance_create", {Num(0), Num(0), Num(1)}), "second") +
                             IfGlobal("frames", 4,
                                      Show(Hex(Call("surface_getpixel_ext", {kApp, Num(20), Num(20)}))) +
                                          Do("screen_save", {Text("screen.png")}) + Do("game_end"),
                                      "fourth");
    const std::string post =
        Do("draw_surface_ext", {kApp, Num(48), Num(0), Real(0.5), Real(0.5), Num(0), Num(0xFFFFFF), Real(1)});
    const std::string gui =
        Do("draw_surface_ext", {kApp, Num(48), Num(32), Real(0.5), Real(0.5), Num(0), Num(0xFFFFFF), Real(1)});
    const std::string code = Entry("step", step) + Entry("draw", draw) + Entry("post", post) + Entry("gui", gui) +
                             Entry("create", Set("global.$frames", Num(0))) + kNothing;
    auto game = [&](bool extra) {
        return Header("E2EWindowShown", "variable global frames slot=0\n") + code +
               "end\nobjects\nobject obj_room\n  event create code=create\n  event step normal code=step\n"
               "  event draw normal code=draw\nobject obj_shower\n  event draw 77 code=post\n"
               "  event draw gui code=gui\n" +
               (extra ? kGuiObject : "") + "end\nrooms\nroom first width=96 height=64 colour=0x804020\n" +
               "  instance obj_room 0 0\n" + (extra ? "  instance obj_gui 0 0\n" : "") + "end\nroom_order first\n";
    };
    for (const bool headless : {true, false}) {
        SCOPED_TRACE(headless ? "headless" : "window shown");
        const Outcome held = Play(game(false), "E2EWindowShown", {"screen.png"}, headless);
        const Outcome own = Play(game(true), "E2EWindowShown", {"screen.png"}, headless);
        ExpectSame(held, own);
        ASSERT_EQ(held.shots.size(), 1u);
        // The post-draw event's copy is covered by the application surface; the GUI event's shows.
        EXPECT_EQ(held.shots[0].At(20, 20), "ffffffff");
        EXPECT_EQ(held.shots[0].At(58, 10), "204080ff");
        EXPECT_EQ(held.shots[0].At(58, 42), "ffffffff");
    }
}
