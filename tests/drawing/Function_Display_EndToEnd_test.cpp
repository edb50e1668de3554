// The display, window and screen-capture built-ins through the real runner in a window on SDL's
// offscreen driver (one display of 1024 x 768): what the window and display built-ins answer,
// a window resize that lands some frames later, and screen saves read back with an independent
// PNG reader.
#include <gtest/gtest.h>

#include "support/GameCode.h"
#include "support/RunnerLaunch.h"
#include "Png_Reader.h"

#include <filesystem>

using namespace e2e;
using runner_test::GameFolder;
using runner_test::RunResult;

namespace {

// Every test follows the same path: build a GameFolder from a game description, run it here until
// the process ends, check the exit code with the runner's error text as the failure message, then
// check the printed output or the saved files.
RunResult Play(const GameFolder& folder) { return folder.Start({{}, {}, {}, false}); }

// A game whose room creation code runs `code` and ends the game.
std::string CodeGame(const std::string& code) {
    // The options here feed expected values in the table below: 0x102030 is the 1056816 the colour
    // case prints first, and 640 x 480 is the client size another case prints. Change them
    // together.
    return RoomGame("format 16\nname \"E2EWindow\"\nwindow 640 480\nwindow_colour 0x102030\n", code);
}


}  // namespace

TEST(Function_Display_EndToEnd, WindowAndDisplayBuiltinsAnswerWhatTheWindowIs) {
    // `why` only labels a failure. `expected` is the entire output of the run, one line per Show,
    // so a stray or missing line fails the case as surely as a wrong value.
    struct Case {
        const char* why;
        std::string code;
        const char* expected;
    };
    // Worked values: level 2.5 is clamped to 1 and -1 to 0, while the text "0.5" becomes a number
    // and prints as 0.50. The rectangle (-10, 20, 100, 2000) is cut to the display as
    // 0,20,100,768, followed by the display's own 0,0,1024,768; a rectangle that misses the
    // display leaves four zeros in front of those bounds.
    const Case cases[] = {
        {"the caption is kept", Do("window_set_caption", {Text("Korvane \xC3\xA9")}) + Show(Call("window_get_caption")),
         "Korvane \xC3\xA9\n"},
        {"the window colour of the options, then a script's",
         Show(Call("window_get_colour")) + Do("window_set_colour", {Num(255)}) + Show(Call("window_get_color")),
         "1056816\n255\n"},
        {"cursor kinds are kept; -30 changes nothing else",
         Do("window_set_cursor", {Num(-1)}) + Show(Call("window_get_cursor")) + Do("window_set_cursor", {Num(-30)}) +
             Show(Call("window_get_cursor")),
         "-1\n-30\n"},
        {"the window's flags that do nothing here",
         Do("window_set_sizeable", {Num(1)}) + Show(Call("window_get_sizeable")) + Show(Call("window_get_visible")) +
             Show(Call("window_get_fullscreen")),
         "0\n1\n0\n"},
        {"the client size and the display", Show(Call("window_get_width")) + Show(Call("window_get_height")) +
                                                Show(Call("display_get_width")) + Show(Call("display_get_height")),
         "640\n480\n1024\n768\n"},
        {"display modes: a depth alone, and a size the display lacks",
         Show(CallInts("display_test_all", {-1, -1, -1, 32})) + Show(CallInts("display_test_all", {12345, 7, -1, -1})) +
             Show(Call("display_get_colordepth")),
         "1\n0\n32\n"},
        {"vertex buffer methods: 7 changes nothing",
         Do("display_set_windows_vertex_buffer_method", {Num(7)}) +
             Show(Call("display_get_windows_vertex_buffer_method")) +
             Do("display_set_windows_vertex_buffer_method", {Num(2)}) +
             Show(Call("display_get_windows_vertex_buffer_method")) +
             Do("display_set_windows_vertex_buffer_method", {Num(0)}) +
             Show(Call("display_get_windows_vertex_buffer_method")),
         "0\n2\n0\n"},
        {"the anti-aliasing level is clamped, and a text converts by its kind",
         Do("draw_set_swf_aa_level", {Real(2.5)}) + Show(Call("draw_get_swf_aa_level")) +
             Do("draw_set_swf_aa_level", {Real(-1)}) + Show(Call("draw_get_swf_aa_level")) +
             Do("draw_set_swf_aa_level", {Text("0.5")}) + Show(Call("draw_get_swf_aa_level")),
         "1\n0\n0.50\n"},
        {"the visible parts of a rectangle on the one display",
         Show(Call("window_get_visible_rects", {Num(-10), Num(20), Num(100), Num(2000)})),
         "{ { 0,20,100,768,0,0,1024,768 },  }\n"},
        {"a rectangle beside the display", Show(Call("window_get_visible_rects", {Num(2000), Num(0), Num(2100), Num(10)})),
         "{ { 0,0,0,0,0,0,1024,768 },  }\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // A fresh game and a fresh run for each case, so a caption, colour or cursor set by one
        // case can't reach the next, and the cases may stand in any order.
        GameFolder folder(CodeGame(c.code));
        const RunResult r = Play(folder);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(folder.Output(), c.expected);
    }
}

// The comparison runs in every step, before the check for step 20. In step 1 the width still
// equals global.$last (640), so the branch to `same` skips the print; once the width reads 800 it
// is printed and stored, and later steps are silent again. A resize that has not landed by step 20
// leaves the 800 out.
TEST(Function_Display_EndToEnd, WindowSizeLandsAfterTheCountdownAndSetsTheClientSize) {
    // Step 1 asks for 800 x 600 and prints the size at once (unchanged); the steps after print
    // the size whenever it changes, and step 20 ends the game.
    const std::string code =
        Entry("step", Increment("steps") +
                          IfGlobal("steps", 1,
                                   Do("window_set_size", {Num(800), Num(600)}) + Show(Call("window_get_width")), "first") +
                          Call("window_get_width") + Var("global.$last") + "    set.v.v ne\n    bf same\n" +
                          Set("global.$last", Call("window_get_width")) + Show(Var("global.$last")) + "same:\n" +
                          IfGlobal("steps", 20, Do("game_end"), "done")) +
        Entry("room_code", Set("global.$steps", Num(0)) + Set("global.$last", Num(640)));
    // The creation code gives both globals their values before the first step reads them. The
    // starting 640 of global.$last has to match the window width given here, or step 1 would print
    // an extra line.
    GameFolder folder("format 16\nname \"E2EResize\"\nwindow 640 480\nvariable global steps slot=0\n"
                      "variable global last slot=1\ncode\n" + code +
                      "end\nobjects\nobject obj_sizer\n  event step normal code=step\nend\nrooms\n"
                      "room first creation=room_code\n  instance obj_sizer 0 0\nend\nroom_order first\n");
    const RunResult r = Play(folder);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The 640 is the read made straight after the request, so a resize that took effect at once
    // would fail here too. The single 800 shows that the width changed once and then stayed.
    EXPECT_EQ(folder.Output(), "640\n800\n");
}

TEST(Function_Display_EndToEnd, ScreenSavesWriteTheBackBufferOpaque) {
    // A red room seen through two ports (top left and bottom right) of a 640 x 480 window; in
    // step 2 the screen is saved whole and in two parts, one clipped at the left edge and one
    // wholly outside the window.
    const std::string code =
        Entry("step", Increment("steps") +
                          IfGlobal("steps", 2,
                                   Do("screen_save", {Text("shots/whole.png")}) +
                                       Do("screen_save_part", {Text("part.png"), Num(-10), Num(230), Num(100), Num(20)}) +
                                       Do("screen_save_part", {Text("none.png"), Num(640), Num(0), Num(10), Num(10)}) +
                                       Do("game_end"),
                                   "save")) +
        Entry("room_code", Set("global.$steps", Num(0)));
    // Both views show the same 320 x 240 of the room at scale 1, each filling one quarter of the
    // window. The top right and bottom left quarters belong to no port and keep the black window
    // colour.
    GameFolder folder("format 16\nname \"E2EShots\"\nwindow 640 480\nwindow_colour 0x000000\n"
                      "variable global steps slot=0\ncode\n" + code +
                      "end\nobjects\nobject obj_shooter\n  event step normal code=step\nend\nrooms\n"
                      "room first views colour=255 creation=room_code\n  instance obj_shooter 0 0\n"
                      "  view x=0 y=0 w=320 h=240 port_w=320 port_h=240\n"
                      "  view x=0 y=0 w=320 h=240 port_x=320 port_y=240 port_w=320 port_h=240\nend\nroom_order first\n");
    const RunResult r = Play(folder);
    // A failed run stops the test here, since the checks below need the files it should have
    // written.
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The saves land in a folder named after the game, so this path must follow the name in the
    // description. The test makes no `shots` folder itself.
    const std::string area = folder.Data() + "/korvane/E2EShots/";
    const PngPixels whole = ReadPng(area + "shots/whole.png");
    EXPECT_EQ(whole.width, 640);
    EXPECT_EQ(whole.height, 480);
    // Pixels read as red, green, blue, alpha in hex, whereas the game's colours hold red in the
    // lowest byte: colour 255 is ff0000. The black pixels must have alpha ff as well.
    EXPECT_EQ(whole.At(10, 10), "ff0000ff");
    EXPECT_EQ(whole.At(319, 239), "ff0000ff");
    EXPECT_EQ(whole.At(330, 10), "000000ff");
    EXPECT_EQ(whole.At(10, 470), "000000ff");
    EXPECT_EQ(whole.At(639, 479), "ff0000ff");
    const PngPixels part = ReadPng(area + "part.png");
    // Columns -10 to 89 were asked for and 0 to 89 exist, hence 90. Rows start at window y 230, so
    // row 9 is y 239, the last of the upper port, and row 10 is y 240, already black.
    EXPECT_EQ(part.width, 90);
    EXPECT_EQ(part.height, 20);
    EXPECT_EQ(part.At(0, 0), "ff0000ff");
    EXPECT_EQ(part.At(89, 9), "ff0000ff");
    EXPECT_EQ(part.At(0, 10), "000000ff");
    // x = 640 is the first column past the window, so nothing is left after clipping and no file
    // is written.
    EXPECT_FALSE(std::filesystem::exists(area + "none.png"));
}

TEST(Function_Display_EndToEnd, PixelsAndScreenSavesReadWhatIsBeingDrawn) {
    // Room creation code clears the window to yellow and reads it back; the draw event draws a
    // green square over the blue room (into the application surface), reads it and the room
    // beside it, and saves the screen whole and in part.
    auto say = [](const std::string& tag, const std::string& value) {
        // The value goes through `string` first so that Sum joins two texts; the tag tells which
        // read went wrong.
        return Show(Sum(Text(tag + " "), Call("string", {value})));
    };
    const std::string code =
        Entry("draw", Do("draw_set_colour", {Num(0x00FF00)}) +
                          Do("draw_rectangle", {Num(0), Num(0), Num(15), Num(15), Num(0)}) +
                          say("draw", CallInts("draw_getpixel", {5, 5})) +
                          say("draw ext", CallInts("draw_getpixel_ext", {5, 5})) +
                          say("draw room", CallInts("draw_getpixel", {40, 40})) +
                          Do("screen_save", {Text("draw.png")}) +
                          Do("screen_save_part", {Text("part.png"), Num(4), Num(4), Num(20), Num(20)}) +
                          Do("game_end")) +
        Entry("room_code", Do("draw_set_alpha", {Real(1)}) + Do("draw_clear", {Num(0x00FFFF)}) +
                               say("create", CallInts("draw_getpixel", {10, 10})) +
                               say("create ext", CallInts("draw_getpixel_ext", {10, 10})));
    // Room and window are both 64 x 64, so a room position is the same pixel in the saves.
    GameFolder folder("format 16\nname \"E2EReads\"\nwindow 64 64\nwindow_colour 0x000000\ncode\n" + code +
                      "end\nobjects\nobject obj_reader\n  event draw normal code=draw\nend\nrooms\n"
                      "room first width=64 height=64 colour=0xFF0000 creation=room_code\n  instance obj_reader 0 0\n"
                      "end\nroom_order first\n");
    const RunResult r = Play(folder);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Creation code runs before the first draw, which fixes the order. The ext reads add alpha 255
    // in the top byte: 65280 + 0xFF000000 = 4278255360.
    EXPECT_EQ(folder.Output(), "create 65535\ncreate ext 4278255615\ndraw 65280\ndraw ext 4278255360\n"
                               "draw room 16711680\n");
    const std::string area = folder.Data() + "/korvane/E2EReads/";
    const PngPixels whole = ReadPng(area + "draw.png");
    EXPECT_EQ(whole.width, 64);
    EXPECT_EQ(whole.height, 64);
    EXPECT_EQ(whole.At(0, 0), "00ff00ff");
    // The rectangle includes its end corner, so green covers 0 to 15 and blue starts at 16.
    EXPECT_EQ(whole.At(15, 15), "00ff00ff");
    EXPECT_EQ(whole.At(16, 16), "0000ffff");
    EXPECT_EQ(whole.At(63, 63), "0000ffff");
    const PngPixels part = ReadPng(area + "part.png");
    EXPECT_EQ(part.width, 20);
    EXPECT_EQ(part.height, 20);
    EXPECT_EQ(part.At(0, 0), "00ff00ff");
    // The part starts at (4, 4), so its pixel 11 is window pixel 15, the last green one, and 12 is
    // 16.
    EXPECT_EQ(part.At(11, 11), "00ff00ff");
    EXPECT_EQ(part.At(12, 12), "0000ffff");
}
