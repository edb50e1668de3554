// Backgrounds and tiles through the runner: the tile built-ins on a built game's room, and a room
// with tiles, background slots and instances drawn on SDL's offscreen driver, checked by the
// pixels of a screen save.
#include <gtest/gtest.h>

#include "support/GameCode.h"
#include "support/RunnerLaunch.h"
#include "Png_Reader.h"

#include <string>

using namespace e2e;
using runner_test::GameFolder;
using runner_test::RunResult;

namespace {

// A 64 x 16 sheet of four 16 x 16 squares: red, green, blue, white. Background 0 is the whole
// sheet, background 1 its red and green half; sprite 0 the white square.
const char kGraphics[] =
    "graphics\n"
    "page sheet 64 16 colour=0xFF000000\n"
    "rect sheet 0 0 16 16 0xFFFF0000\n"
    "rect sheet 16 0 16 16 0xFF00FF00\n"
    "rect sheet 32 0 16 16 0xFF0000FF\n"
    "rect sheet 48 0 16 16 0xFFFFFFFF\n"
    "entry all sheet 0 0 64 16\n"
    "entry halves sheet 0 0 32 16\n"
    "entry white sheet 48 0 16 16\n"
    "background bg_sheet entry=all\n"
    "background bg_halves entry=halves\n"
    "background bg_gone absent\n"
    "sprite spr_white 16 16 frames=white\n"
    "end\n";

std::string Difference(const std::string& a, const std::string& b) { return a + b + "    sub.v.v\n"; }

std::string Line(const std::string& tag, const std::string& value) {
    return Show(Sum(Text(tag + " "), Call("string", {value})));
}

}  // namespace

TEST(Room_Tiles_EndToEnd, TheTileBuiltInsReadChangeAddAndDeleteTheRoomsTiles) {
    const std::string t = Var("global.$t");
    const std::string code =
        Line("ids", Call("tile_get_ids")) + Line("count", Call("tile_get_count")) +
        Line("no background", CallInts("tile_add", {2, 0, 0, 16, 16, 0, 0, 10})) +
        Set("global.$t", CallInts("tile_add", {0, 16, 0, 16, 16, 10, 20, 100})) +
        Line("exists", Call("tile_exists", {t})) + Line("x", Call("tile_get_x", {t})) +
        Line("left", Call("tile_get_left", {t})) + Line("background", Call("tile_get_background", {t})) +
        Line("blend", Call("tile_get_blend", {t})) + Line("alpha", Call("tile_get_alpha", {t})) +
        Line("count", Call("tile_get_count")) + Line("past the end", Call("tile_get_id", {Call("tile_get_count")})) +
        Line("first", Difference(Call("tile_get_id", {Num(0)}), t)) +
        Line("ids are an array", Call("is_array", {Call("tile_get_ids")})) +
        Line("none at depth 5", Call("array_length_1d", {Call("tile_get_ids_at_depth", {Num(5)})})) +
        Line("unknown x", Call("tile_get_x", {Num(999)})) +
        Do("tile_set_scale", {t, Real(2), Real(1)}) + Do("tile_set_visible", {t, Num(0)}) +
        Line("visible", Call("tile_get_visible", {t})) +
        Line("found", Difference(Call("tile_layer_find", {Num(100), Num(41), Num(25)}), t)) +
        Line("outside", Call("tile_layer_find", {Num(100), Num(42), Num(25)})) +
        Do("tile_layer_shift", {Num(100), Real(0.5), Num(0)}) + Line("shifted", Call("tile_get_x", {t})) +
        Do("tile_delete", {t}) + Line("deleted", Call("tile_exists", {t})) +
        Line("ids after", Call("tile_get_ids")) + Set("global.$uv", Call("background_get_uvs", {Num(1), Num(0)})) +
        Line("uv right", "    push.i 2\n    push.v global.$uv[]\n") +
        Line("uvs of none", Call("background_get_uvs", {Num(2), Num(0)}));
    GameFolder folder("format 16\nname \"E2ETiles\"\nvariable global t slot=0\nvariable global uv slot=1\n" + std::string(kGraphics) +
                      RoomGame("", code));
    const RunResult r = folder.Start({{}, {}, {}, true});
    const std::string out = folder.Output();
    // The non-fatal errors make a headless run end with exit code 1.
    EXPECT_EQ(r.exitCode, 1) << r.err << out;
    for (const char* line : {"ids 0\n", "count 0\n", "no background -1\n", "exists 1\n", "x 10\n", "left 16\n",
                             "background 0\n", "blend 16777215\n", "alpha 1\n", "count 1\n", "past the end -1\n",
                             "first 0\n", "ids are an array 1\n", "none at depth 5 1\n", "unknown x 0\n", "visible 0\n",
                             "found 0\n", "outside -1\n", "shifted 10.50\n", "deleted 0\n", "ids after 0\n",
                             "uv right 0.50\n", "uvs of none 0\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "in\n" << out;
    EXPECT_EQ(CountOf(out + r.err, "Background does not exist."), 1) << out << r.err;
    EXPECT_EQ(CountOf(out + r.err, "Tile does not exist."), 1) << out << r.err;
    EXPECT_EQ(CountOf(out + r.err, "Trying to get texture from non-existing background."), 1) << out << r.err;
}

TEST(Room_Tiles_EndToEnd, TilesAndBackgroundSlotsDrawInDepthOrderWithTheInstances) {
    const std::string code = Entry("step", Increment("steps") +
                                               IfGlobal("steps", 2, Do("screen_save", {Text("shot.png")}) + Do("game_end"),
                                                        "save")) +
                             Entry("room_code", Set("global.$steps", Num(0)));
    // Tiles at depths 100 (red), 1000 (green), 100 (blue), overlapping along y 0..15; a blue tile
    // over a white instance of equal depth; a blue tile mirrored in from beyond the right edge;
    // the sheet as a foreground over an instance (its blue square) and as a background under
    // one; the red and green halves tiled over the whole room behind everything (the probes of
    // blue and white pixels cannot be met by it).
    const std::string rooms =
        "rooms\nroom first width=160 height=120 creation=room_code\n"
        "  background 1\n"
        "  background 0 x=0 y=40 no_htiled no_vtiled foreground\n"
        "  background 0 x=80 y=40 no_htiled no_vtiled\n"
        "  tile 0 0 0 16 16 0 0 depth=100\n"
        "  tile 0 16 0 16 16 4 0 depth=1000\n"
        "  tile 0 32 0 16 16 12 0 depth=100\n"
        "  tile 0 32 0 16 16 40 0 depth=0\n"
        "  tile 0 32 0 16 16 170 0 xscale=-1\n"
        "  instance obj_shooter 0 0\n"
        "  instance obj_white 40 0\n"
        "  instance obj_white 32 40\n"
        "  instance obj_white 80 40\n"
        "end\nroom_order first\n";
    GameFolder folder("format 16\nname \"E2ETilePixels\"\nwindow 160 120\nwindow_colour 0x000000\n"
                      "variable global steps slot=0\n" + std::string(kGraphics) + "code\n" + code +
                      "end\nobjects\nobject obj_shooter\n  event step normal code=step\n"
                      "object obj_white sprite=0 depth=0\nend\n" + rooms);
    const RunResult r = folder.Start({{}, {}, {}, false});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const PngPixels shot = ReadPng(folder.Data() + "/korvane/E2ETilePixels/shot.png");
    ASSERT_EQ(shot.width, 160);
    struct Probe {
        const char* why;
        int x, y;
        const char* pixel;
    };
    const Probe probes[] = {
        {"the deepest tile first: red over green", 6, 4, "ff0000ff"},
        {"equal depths keep their order: blue after red", 13, 4, "0000ffff"},
        {"an instance before a tile of equal depth", 44, 4, "0000ffff"},
        {"a mirrored tile culls on its mirrored box", 157, 4, "0000ffff"},
        {"a foreground covers an instance", 36, 44, "0000ffff"},
        {"an instance covers a background", 84, 44, "ffffffff"},
        {"a tiled background: red", 5, 100, "ff0000ff"},
        {"a tiled background: green", 20, 100, "00ff00ff"},
        {"a tiled background: red again", 37, 100, "ff0000ff"},
    };
    for (const Probe& p : probes) EXPECT_EQ(shot.At(p.x, p.y), p.pixel) << p.why;
}
