// Vector sprites through the runner: sprites of the sprite chunk written by the builder from a
// description, and ".qvs" files written by tests/support/vector_block.py and added with
// sprite_add. Their drawing is checked by the pixels the game reads back (draw_getpixel_ext,
// 0xAABBGGRR), the fringes by the triangles counted in the process.
#include <gtest/gtest.h>

#include "drawing/Sprite_Class.h"
#include "drawing/Sprite_Vector.h"
#include "support/GameCode.h"
#include "support/InProcessGame.h"
#include "support/PixelProbe.h"
#include "support/PythonRun.h"

#include <string>

using namespace e2e;
using runner_test::GameFolder;
using runner_test::InProcessGame;

namespace {

std::string Fixture(const std::string& name) { return std::string(KORVANE_SOURCE_DIR) + "/tests/graphics/fixtures/" + name; }

// A game of one 64 x 64 room holding one instance whose step event runs `step`; `graphics` is
// the graphics block's lines.
std::string VectorGame(const std::string& step, const std::string& graphics, const std::string& tail = "") {
    return "format 16\nname \"E2EVector\"\nwindow 64 64\ngraphics\n" + graphics + "end\ncode\n" + Entry("step", step) +
           "end\nobjects\nobject obj_drawer\n  event step code=step\nend\nrooms\nroom first width=64 height=64\n"
           "  instance obj_drawer 0 0\nend\nroom_order first\n" + tail;
}

// Runs one step of a game whose step draws and probes; what it printed with the prefix "px ".
std::string DrawOneStep(const GameFolder& folder) {
    InProcessGame game(folder);
    EXPECT_TRUE(game.Start());
    ProbeInWindowView(64, 64);
    game.Tick();
    return game.NewOutput({"px "});
}

// A resource's number as a value.
std::string Res(const std::string& name) { return "    push.i " + name + "\n    conv.i.v\n"; }

std::string Line(const std::string& tag, uint32_t abgr) { return "px " + tag + " " + std::to_string(abgr) + "\n"; }

// Opaque black, blending off (so that a pixel holds the colour and alpha drawn), then the draw.
std::string Prepare() {
    return Do("draw_set_alpha", {Real(1)}) + Do("draw_clear_alpha", {Num(0), Real(1)}) +
           Do("draw_enable_alphablend", {Num(0)});
}

// A bitmap fill sampling one texel (tx, ty) of its bitmap wherever it is drawn.
std::string Texel(int kind, int id, double tx, double ty) {
    return "bitmapfill " + std::to_string(kind) + " " + std::to_string(id) + " 0,0," + std::to_string(tx) + ",0,0," +
           std::to_string(ty) + "\n";
}

}  // namespace

TEST(Vector_Sprite_EndToEnd, EveryFillKindAndBitmapTypeByPixels) {
    // One frame of 8 x 8 cells, each filled another way. Solid colours pass the draw colour as
    // 255 / 256 (full white draws 0xFE); textured ones multiply by the whole draw colour. a shape's textured fills sample one texel
    // of their texture (matrices of 0 with an offset), so that each cell is one known colour.
    const std::string grey = Fixture("grey.jpg");
    const std::string graphics =
        "vector spr_fills bounds=0,64,0,64\n"
        "bitmap 100 3 4 4 colour=0xFF00FF00\n"                       // PNG, green
        "bitmap 101 6 2 2 colour=0xFF123456\n"                       // raw pixels
        "bitmap 102 5 3 2 palette=0xFF000000,0xFFAA5500 indices=1,1,1,1,1,1\n"  // palette, padded rows
        "bitmap 103 1 16 16 data=" + grey + "\n"                     // JPEG
        "bitmap 104 0 16 16 data=" + grey + " tables=100\n"          // JPEG after the shared tables
        "bitmap 105 2 16 16 data=" + grey + " alpha=0x80\n"          // JPEG with an alpha plane
        "bitmap 106 4 4 2 data=" + Fixture("transparent5.gif") + "\n"  // GIF
        "bitmap 107 1 4 4 raw=00112233\n"                            // JPEG that does not decode
        "bitmap 108 8 1 1 palette=0xFF0000FF\n"                      // palette, one entry
        "shape 1\nsolid 0xFFFF0000\nrect 0 -1 0,0,8,8\n"
        // The gradient's texel 128 between opaque black and opaque white: 0x7F and alpha 0xFE.
        "shape 2\ngradient linear 0,0,64,0,0,0 0:0xFF000000 255:0xFFFFFFFF\nrect 0 -1 8,0,8,8\n"
        // The radial texture's texel (62, 31) lies 31 from the centre: the last stop.
        "shape 3\ngradient radial 0,0,15616,0,0,-256 0:0xFF00FF00 255:0xFF0000FF\nrect 0 -1 16,0,8,8\n"
        "shape 4\n" + Texel(0, 100, 0.5, 0.5) + "rect 0 -1 24,0,8,8\n"
        "shape 5\n" + Texel(1, 101, 0.5, 0.5) + "rect 0 -1 32,0,8,8\n"
        "shape 6\n" + Texel(2, 102, 0.5, 0.5) + "rect 0 -1 40,0,8,8\n"
        "shape 7\n" + Texel(3, 103, 0.5, 0.5) + "rect 0 -1 48,0,8,8\n"
        "shape 8\n" + Texel(0, 104, 0.5, 0.5) + "rect 0 -1 56,0,8,8\n"
        "shape 9\n" + Texel(0, 105, 0.5, 0.5) + "rect 0 -1 0,8,8,8\n"
        "shape 10\n" + Texel(0, 106, 1.5, 0.5) + "rect 0 -1 8,8,8,8\n"
        // The undecodable bitmap leaves its fill out; the mesh's line is still drawn (x 20..24).
        "shape 11\n" + Texel(0, 107, 0.5, 0.5) + "linecolour 0xFFFFFF00\n"
        "mesh 0 0 verts=16,8,20,8,20,16,16,16 tris=0,1,2,0,2,3 lverts=20,8,24,8,24,16,20,16 ltris=0,1,2,0,2,3\n"
        // A bitmap id that no earlier item has draws nothing.
        "shape 12\n" + Texel(0, 999, 0.5, 0.5) + "rect 0 -1 24,8,8,8\n"
        // The colour transform: white with red and green multiplied by 0 and 255 added to blue.
        "shape 13\nsolid 0xFFFFFFFF\nrect 0 -1 32,8,8,8\n"
        "shape 14\nsolid 0xFFFFFFFF\nrect 0 -1 40,8,8,8\n"
        "shape 15\n" + Texel(0, 108, 0.5, 0.5) + "rect 0 -1 48,8,8,8\n"
        "frame\n";
    std::string places;
    // Items 0 to 8 are the bitmaps, 9 to 23 the shapes.
    for (int item = 9; item <= 20; ++item) places += "place " + std::to_string(item) + " " + std::to_string(item) + "\n";
    places += "place 21 21 multiply=0,0,256,256 add=0,0,255,0\n";  // shape 13
    places += "place 22 22 hidden\n";                               // shape 14
    places += "place 23 23\n";                                      // shape 15
    const std::string probes = Probe("px solid", 4, 4) + Probe("px linear", 12, 4) + Probe("px radial", 20, 4) +
                               Probe("px png", 28, 4) + Probe("px raw", 36, 4) + Probe("px palette", 44, 4) +
                               Probe("px jpeg", 52, 4) + Probe("px tables", 60, 4) + Probe("px plane", 4, 12) +
                               Probe("px gif", 12, 12) + Probe("px nofill", 17, 12) + Probe("px line", 22, 12) +
                               Probe("px noitem", 28, 12) + Probe("px transform", 36, 12) +
                               Probe("px hidden", 44, 12) + Probe("px onecolour", 52, 12);
    GameFolder folder(VectorGame(Prepare() + Do("draw_sprite", {Res("spr_fills"), Num(0), Num(0), Num(0)}) + probes,
                                 graphics + places + "endvector\n"));
    EXPECT_EQ(DrawOneStep(folder),
              Line("solid", 0xFE0000FEu) + Line("linear", 0xFE7F7F7Fu) + Line("radial", 0xFFFF0000u) +
                  Line("png", 0xFF00FF00u) + Line("raw", 0xFF563412u) + Line("palette", 0xFF0055AAu) +
                  Line("jpeg", 0xFF808080u) + Line("tables", 0xFF808080u) + Line("plane", 0x80808080u) +
                  Line("gif", 0xFF0000FFu) + Line("nofill", 0xFF000000u) + Line("line", 0xFE00FEFEu) +
                  Line("noitem", 0xFF000000u) + Line("transform", 0xFEFF0000u) + Line("hidden", 0xFF000000u) +
                  Line("onecolour", 0xFFFF0000u));
}
