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

std::string Fixture(const std::string& name) {
    return std::string(KORVANE_SOURCE_DIR) + "/tests/graphics/fixtures/" + name;
}

// A game of one 64 x 64 room holding one instance whose step event runs `step`; `graphics` is
// the graphics block's lines, `tail` further lines (variables); the room's creation code sets the
// global k to 0 when the game has it.
std::string VectorGame(const std::string& step, const std::string& graphics, const std::string& tail = "") {
    const bool counter = tail.find("variable global k ") != std::string::npos;
    return "format 16\nname \"E2EVector\"\nwindow 64 64\n" + tail + "graphics\n" + graphics + "end\ncode\n" +
           Entry("step", step) + Entry("room_code", counter ? Set("global.$k", Num(0)) : "") +
           "end\nobjects\nobject obj_drawer\n  event step code=step\nend\nrooms\nroom first width=64 height=64 "
           "creation=room_code\n  instance obj_drawer 0 0\nend\nroom_order first\n";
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

// A shape of one bitmap fill sampling texel (tx, 0.5) over the 8 x 8 cell at "x,y".
std::string TexelCell(int shape, int kind, int id, double tx, const std::string& at) {
    return "shape " + std::to_string(shape) + "\n" + Texel(kind, id, tx, 0.5) + "rect 0 -1 " + at + ",8,8\n";
}

}  // namespace

TEST(Vector_Sprite_EndToEnd, EveryFillKindAndBitmapTypeByPixels) {
    // One frame of 8 x 8 cells, each filled another way. Solid colours pass the draw colour as
    // 255 / 256 (full white draws 0xFE); textured ones multiply by the whole draw colour. a shape's textured fills
    // sample one texel of their texture (matrices of 0 with an offset), so that each cell is one known colour.
    const std::string grey = Fixture("grey.jpg");
    const std::string graphics =
        "vector spr_fills bounds=0,64,0,64\n"
        "bitmap 100 3 4 4 colour=0xFF00FF00\n"                                  // PNG, green
        "bitmap 101 6 2 2 colour=0xFF123456\n"                                  // raw pixels
        "bitmap 102 5 3 2 palette=0xFF000000,0xFFAA5500 indices=1,1,1,1,1,1\n"  // palette, padded rows
        "bitmap 103 1 16 16 data=" +
        grey +
        "\n"  // JPEG
        "bitmap 104 0 16 16 data=" +
        grey +
        " tables=100\n"  // JPEG after the shared tables
        "bitmap 105 2 16 16 data=" +
        grey +
        " alpha=0x80\n"  // JPEG with an alpha plane
        "bitmap 106 4 4 2 data=" +
        Fixture("transparent5.gif") +
        "\n"                                     // GIF
        "bitmap 107 1 4 4 raw=00112233\n"        // JPEG that does not decode
        "bitmap 108 8 1 1 palette=0xFF0000FF\n"  // palette, one entry
        // An alpha plane of 8 x 8 for a 16 x 16 image does not fit it: the image keeps its alpha.
        "bitmap 109 2 8 8 data=" +
        grey +
        " alpha=0x80\n"
        "shape 1\nsolid 0xFFFF0000\nrect 0 -1 0,0,8,8\n"
        // The gradient's texel 128 between opaque black and opaque white: 0x7F and alpha 0xFE.
        "shape 2\ngradient linear 0,0,64,0,0,0 0:0xFF000000 255:0xFFFFFFFF\nrect 0 -1 8,0,8,8\n"
        // The radial texture's texel (62, 31) lies 31 from the centre: the last stop.
        "shape 3\ngradient radial 0,0,15616,0,0,-256 0:0xFF00FF00 255:0xFF0000FF\nrect 0 -1 16,0,8,8\n" +
        TexelCell(4, 0, 100, 0.5, "24,0") + TexelCell(5, 1, 101, 0.5, "32,0") + TexelCell(6, 2, 102, 0.5, "40,0") +
        TexelCell(7, 3, 103, 0.5, "48,0") + TexelCell(8, 0, 104, 0.5, "56,0") + TexelCell(9, 0, 105, 0.5, "0,8") +
        TexelCell(10, 0, 106, 1.5, "8,8") +
        // The undecodable bitmap leaves its fill out; the mesh's line is still drawn (x 20..24).
        "shape 11\n" + Texel(0, 107, 0.5, 0.5) +
        "linecolour 0xFFFFFF00\n"
        "mesh 0 0 verts=16,8,20,8,20,16,16,16 tris=0,1,2,0,2,3 lverts=20,8,24,8,24,16,20,16 ltris=0,1,2,0,2,3\n" +
        // A bitmap id that no earlier item has draws nothing.
        TexelCell(12, 0, 999, 0.5, "24,8") +
        // The colour transform: white with red and green multiplied by 0 and 255 added to blue.
        "shape 13\nsolid 0xFFFFFFFF\nrect 0 -1 32,8,8,8\n"
        "shape 14\nsolid 0xFFFFFFFF\nrect 0 -1 40,8,8,8\n" +
        TexelCell(15, 0, 108, 0.5, "48,8") + TexelCell(16, 0, 109, 0.5, "56,8") + "frame\n";
    std::string places;
    // Items 0 to 9 are the bitmaps, 10 to 25 the shapes.
    for (int item = 10; item <= 21; ++item)
        places += "place " + std::to_string(item) + " " + std::to_string(item) + "\n";
    places += "place 22 22 multiply=0,0,256,256 add=0,0,255,0\n";  // shape 13
    places += "place 23 23 hidden\n";                              // shape 14
    places += "place 24 24\n";                                     // shape 15
    places += "place 25 25\n";                                     // shape 16
    const std::string probes = Probe("px solid", 4, 4) + Probe("px linear", 12, 4) + Probe("px radial", 20, 4) +
                               Probe("px png", 28, 4) + Probe("px raw", 36, 4) + Probe("px palette", 44, 4) +
                               Probe("px jpeg", 52, 4) + Probe("px tables", 60, 4) + Probe("px plane", 4, 12) +
                               Probe("px gif", 12, 12) + Probe("px nofill", 17, 12) + Probe("px line", 22, 12) +
                               Probe("px noitem", 28, 12) + Probe("px transform", 36, 12) + Probe("px hidden", 44, 12) +
                               Probe("px onecolour", 52, 12) + Probe("px shortplane", 60, 12);
    GameFolder folder(VectorGame(Prepare() + Do("draw_sprite", {Res("spr_fills"), Num(0), Num(0), Num(0)}) + probes,
                                 graphics + places + "endvector\n"));
    EXPECT_EQ(DrawOneStep(folder),
              Line("solid", 0xFE0000FEu) + Line("linear", 0xFE7F7F7Fu) + Line("radial", 0xFFFF0000u) +
                  Line("png", 0xFF00FF00u) + Line("raw", 0xFF563412u) + Line("palette", 0xFF0055AAu) +
                  Line("jpeg", 0xFF808080u) + Line("tables", 0xFF808080u) + Line("plane", 0x80808080u) +
                  Line("gif", 0xFF0000FFu) + Line("nofill", 0xFF000000u) + Line("line", 0xFE00FEFEu) +
                  Line("noitem", 0xFF000000u) + Line("transform", 0xFEFF0000u) + Line("hidden", 0xFF000000u) +
                  Line("onecolour", 0xFFFF0000u) + Line("shortplane", 0xFF808080u));
}

namespace {

// Writes the ".qvs" cases of tests/support/vector_block.py into the game's folder.
void WriteQvsCases(const GameFolder& folder) {
    Python_Run("python3 '" + std::string(KORVANE_SOURCE_DIR) + "/tests/support/vector_block.py' '" + folder.GameDir() +
               "'");
}

// Prints "add NAME INDEX" and, for a sprite that loaded, its size, frames, precise flag,
// bounding box and origin.
std::string AddAndDescribe(const std::string& name) {
    const std::string s = Var("global.$s");
    std::string values = Text("add " + name + " ") + Call("string", {s}) + "    add.v.v\n";
    for (const char* getter : {"sprite_get_width", "sprite_get_height", "sprite_get_number", "sprite_get_precise",
                               "sprite_get_bbox_left", "sprite_get_bbox_right", "sprite_get_bbox_top",
                               "sprite_get_bbox_bottom", "sprite_get_xoffset", "sprite_get_yoffset"})
        values += Text(" ") + "    add.v.v\n" + Call("string", {Call(getter, {s})}) + "    add.v.v\n";
    return Set("global.$s", Call("sprite_add", {Text(name + ".qvs"), Num(1), Num(0), Num(0), Num(3), Num(4)})) +
           Show(values);
}

}  // namespace

TEST(Vector_Sprite_EndToEnd, QvsFilesOfEveryVersionLoadAndDamagedOnesAnswerMinusOne) {
    const char* good[] = {"v4", "v5", "v6", "lines6", "badnormals", "masks"};
    // A style or display item index that names nothing is no damage: the file loads.
    const char* loose[] = {"loose_fillstyle", "loose_linestyle", "loose_displayitem"};
    const char* bad[] = {"bad_truncated",    "bad_itemcount",  "bad_framecount",  "bad_negativecount", "bad_triangle",
                         "bad_wide_index",   "bad_edge",       "bad_vertexcount", "bad_stops",         "bad_palette",
                         "bad_palette_rows", "bad_raw",        "bad_side",        "bad_datalength",    "bad_mask_side",
                         "bad_mask_cells",   "bad_mask_length"};
    std::string adds;
    for (const char* n : good) adds += AddAndDescribe(n);
    auto addIndex = [](const char* n) {
        return Show(Text(std::string("add ") + n + " ") +
                    Call("string", {Call("sprite_add",
                                         {Text(std::string(n) + ".qvs"), Num(1), Num(0), Num(0), Num(3), Num(4)})}) +
                    "    add.v.v\n");
    };
    for (const char* n : loose) adds += addIndex(n);
    for (const char* n : bad) adds += addIndex(n);
    // After the failures the next sprite takes the index after the good ones.
    adds += AddAndDescribe("v4");
    GameFolder folder(VectorGame(adds, "", "variable global s slot=0\n"));
    WriteQvsCases(folder);
    InProcessGame game(folder);
    ASSERT_TRUE(game.Start());
    ProbeInWindowView(64, 64);
    game.Tick();
    // Without masks: not precise, the size from the overall bounds' right and bottom, the box the
    // bounds. With masks: precise, the masks' size, two frames.
    std::string expected;
    for (int i = 0; i < 5; ++i)
        expected += std::string("add ") + good[i] + " " + std::to_string(i) +
                    (i == 3   ? " 10 8 1 0 0 10 0 8 3 4\n"
                     : i == 4 ? " 8 8 1 0 0 8 0 8 3 4\n"
                              : " 32 24 1 0 0 32 0 24 3 4\n");
    expected += "add masks 5 8 2 2 1 0 8 0 2 3 4\n";
    for (int i = 0; i < 3; ++i) expected += std::string("add ") + loose[i] + " " + std::to_string(6 + i) + "\n";
    for (const char* n : bad) expected += std::string("add ") + n + " -1\n";
    expected += "add v4 9 32 24 1 0 0 32 0 24 3 4\n";
    EXPECT_EQ(game.NewOutput({"add "}), expected);
}

TEST(Vector_Sprite_EndToEnd, AddAlphaTriesQvsFilesAsImages) {
    // Only sprite_add reads ".qvs" files as vector sprites; sprite_add_alpha (bound for the older
    // data) decodes them as images, which they are not.
    const std::string add =
        Show(Text("alpha ") +
             Call("string", {Call("sprite_add_alpha", {Text("v4.qvs"), Num(1), Num(0), Num(0), Num(3), Num(4)})}) +
             "    add.v.v\n");
    GameFolder folder("checks off\n" + VectorGame(add, "", "header_tag GEN7\n"));
    WriteQvsCases(folder);
    InProcessGame game(folder);
    ASSERT_TRUE(game.Start());
    game.Tick();
    EXPECT_EQ(game.NewOutput({"alpha "}), "alpha -1\n");
}

TEST(Vector_Sprite_EndToEnd, FringesFollowTheAntiAliasingBuiltinsAndTheNormals) {
    // Sprites 0 to 4 are v4, v5, v6, lines6 and badnormals, drawn one a step at (20, 20) (origin
    // (3, 4)), the last three steps v6 with anti-aliasing off, then on at level 0.
    std::string adds;
    for (const char* n : {"v4", "v5", "v6", "lines6", "badnormals"})
        adds += Do("sprite_add", {Text(std::string(n) + ".qvs"), Num(1), Num(0), Num(0), Num(3), Num(4)});
    auto Level = []() {
        return Show(Text("level ") + Call("string", {Call("draw_get_swf_aa_level")}) + "    add.v.v\n");
    };
    auto draw = [](int sprite) {
        return Do("draw_sprite", {Num(sprite), Num(0), Num(20), Num(20)}) + Probe("px edge", 33, 24) +
               Probe("px inside", 23, 18);
    };
    const std::string step =
        Prepare() + IfGlobal("k", 0, adds + Do("draw_enable_swf_aa", {Num(1)}) + Level(), "k0") +
        IfGlobal("k", 1, draw(0), "k1") + IfGlobal("k", 2, draw(1), "k2") + IfGlobal("k", 3, draw(2), "k3") +
        IfGlobal("k", 4, draw(3), "k4") + IfGlobal("k", 5, draw(4), "k5") +
        IfGlobal("k", 6, Do("draw_enable_swf_aa", {Num(0)}) + draw(2), "k6") +
        IfGlobal("k", 7,
                 Do("draw_enable_swf_aa", {Num(1)}) + Do("draw_set_swf_aa_level", {Real(-3)}) + Level() + draw(2),
                 "k7") +
        Increment("k");
    GameFolder folder(VectorGame(step, "", "variable global k slot=0\n"));
    WriteQvsCases(folder);
    InProcessGame game(folder);
    ASSERT_TRUE(game.Start());
    ProbeInWindowView(64, 64);
    const int64_t fringes[] = {0, 0, 8, 8, 12, 0, 0, 8};
    for (int k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        const int64_t before = g_VectorDrawCounters.fringeTriangles;
        game.Tick();
        EXPECT_EQ(g_VectorDrawCounters.fringeTriangles - before, fringes[k]);
        const std::string out = game.NewOutput({"px ", "level "});
        if (k == 0) {
            EXPECT_EQ(out, "level 1\n");
            continue;
        }
        if (k == 7) {
            EXPECT_EQ(out.substr(0, 8), "level 0\n");
        }
        // Inside: the solid red; the pixel past the edge is touched only by a fringe of width.
        EXPECT_NE(out.find("px inside 4261413118\n"), std::string::npos) << out;
        const bool fringed = k == 2 || k == 3;
        EXPECT_EQ(out.find("px edge 4278190080\n") == std::string::npos, fringed) << out;
    }
}

TEST(Vector_Sprite_EndToEnd, ClipItemsMaskTheItemsUpToTheirClipDepth) {
    // A clip of the left half at depth 1 masks the items at depths 2 and 3 (red, green rows) and
    // ends before depth 4 (blue row, whole); a clip of the right half at depth 5 is still active
    // after the last item (white row). Drawn twice: every clip's stencil increment is undone.
    const std::string graphics =
        "vector spr_clip bounds=0,64,0,64\n"
        "shape 1\nsolid 0xFF808080\nrect 0 -1 0,0,32,64\n"
        "shape 2\nsolid 0xFFFF0000\nrect 0 -1 0,0,64,16\n"
        "shape 3\nsolid 0xFF00FF00\nrect 0 -1 0,16,64,16\n"
        "shape 4\nsolid 0xFF0000FF\nrect 0 -1 0,32,64,16\n"
        "shape 5\nsolid 0xFF808080\nrect 0 -1 32,0,32,64\n"
        "shape 6\nsolid 0xFFFFFFFF\nrect 0 -1 0,48,64,16\n"
        "frame\nplace 0 1 clip=3\nplace 1 2\nplace 2 3\nplace 3 4\nplace 4 5 clip=100\nplace 5 6\nendvector\n";
    std::string probes;
    for (int y : {8, 24, 40, 56})
        for (int x : {10, 40}) probes += Probe("px " + std::to_string(x) + "," + std::to_string(y), x, y);
    const std::string draw = Do("draw_sprite", {Res("spr_clip"), Num(0), Num(0), Num(0)});
    // After the draws, a rectangle over everything shows the stencil test is off again.
    const std::string after = Do("draw_set_colour", {Num(0xFFFF)}) +
                              Do("draw_rectangle", {Num(0), Num(60), Num(64), Num(64), Num(0)}) +
                              Probe("px after", 10, 62);
    GameFolder folder(
        VectorGame(Prepare() + draw + probes + Do("draw_clear_alpha", {Num(0), Real(1)}) + draw + draw + probes + after,
                   graphics));
    const std::string once = Line("10,8", 0xFE0000FEu) + Line("40,8", 0xFF000000u) + Line("10,24", 0xFE00FE00u) +
                             Line("40,24", 0xFF000000u) + Line("10,40", 0xFEFE0000u) + Line("40,40", 0xFEFE0000u) +
                             Line("10,56", 0xFF000000u) + Line("40,56", 0xFEFEFEFEu);
    EXPECT_EQ(DrawOneStep(folder), once + once + Line("after", 0xFF00FFFFu));
}

// Indices that name nothing, as other tools write them: a mesh's fill or line style past its
// part's styles (or below -1), and display items naming an item the block lacks. The sprite
// loads; those draw nothing and the rest of the frame draws.
TEST(Vector_Sprite_EndToEnd, IndicesNamingNothingDrawNothingAndTheRestDraws) {
    const std::string graphics =
        "vector spr_loose bounds=0,64,0,64\n"
        "shape 1\nsolid 0xFFFF0000\nlinecolour 0xFF00FF00\n"
        "rect 0 -1 0,0,8,8\n"                                       // red
        "rect 5 -1 8,0,8,8\n"                                       // fill style 5 of 1
        "rect -7 -1 16,0,8,8\n"                                     // fill style -7
        "mesh -1 3 lverts=24,0,32,0,32,8,24,8 ltris=0,1,2,0,2,3\n"  // line style 3 of 1
        "mesh -1 0 lverts=32,0,40,0,40,8,32,8 ltris=0,1,2,0,2,3\n"  // green
        "shape 2\nsolid 0xFF0000FF\nrect 0 -1 40,0,8,8\n"           // blue
        "frame\nplace 0 1\nplace 7 2\nplace -3 3\nplace 1 4\nendvector\n";
    const std::string probes = Probe("px fill", 4, 4) + Probe("px pastfills", 12, 4) + Probe("px belowfills", 20, 4) +
                               Probe("px pastlines", 28, 4) + Probe("px line", 36, 4) + Probe("px after", 44, 4);
    GameFolder folder(
        VectorGame(Prepare() + Do("draw_sprite", {Res("spr_loose"), Num(0), Num(0), Num(0)}) + probes, graphics));
    EXPECT_EQ(DrawOneStep(folder), Line("fill", 0xFE0000FEu) + Line("pastfills", 0xFF000000u) +
                                       Line("belowfills", 0xFF000000u) + Line("pastlines", 0xFF000000u) +
                                       Line("line", 0xFE00FE00u) + Line("after", 0xFEFE0000u));
}

TEST(Vector_Sprite_EndToEnd, TiledAndStretchedDrawsAndATileUnderOnePixelDrawsNothing) {
    // A red square of 10 in a sprite 30 wide and 20 high: tiles every 30 x 20 pixels. A sprite of
    // width 0 (bounds right 0), and a tile under one pixel, draw nothing instead of tiling for
    // ever; x scale 0 draws nothing.
    const std::string graphics =
        "vector spr_tile bounds=0,30,0,20\nshape 1\nsolid 0xFFFF0000\nrect 0 -1 0,0,10,10\nframe\nplace 0 "
        "1\nendvector\n"
        "vector spr_flat bounds=0,0,0,20\nshape 1\nsolid 0xFFFF0000\nrect 0 -1 0,0,10,10\nframe\nplace 0 "
        "1\nendvector\n";
    const std::string step =
        Prepare() + Do("draw_sprite_tiled", {Res("spr_tile"), Num(0), Num(0), Num(0)}) + Probe("px tile 35,5", 35, 5) +
        Probe("px tile 15,5", 15, 5) + Probe("px tile 65,45", 5, 45) + Do("draw_clear_alpha", {Num(0), Real(1)}) +
        Do("draw_sprite_tiled", {Res("spr_flat"), Num(0), Num(0), Num(0)}) +
        Do("draw_sprite_tiled_ext",
           {Res("spr_tile"), Num(0), Num(0), Num(0), Real(0.01), Real(1), Num(0xFFFFFF), Real(1)}) +
        Do("draw_sprite_tiled_ext",
           {Res("spr_tile"), Num(0), Num(0), Num(0), Real(0), Real(1), Num(0xFFFFFF), Real(1)}) +
        Probe("px flat", 5, 5) + Probe("px flat", 35, 25) +
        // Stretched to 60 x 40: scales 2 and 2, the square over 0..20.
        Do("draw_sprite_stretched", {Res("spr_tile"), Num(0), Num(0), Num(0), Num(60), Num(40)}) +
        Probe("px stretched", 15, 15) + Probe("px stretched", 25, 15);
    GameFolder folder(VectorGame(step, graphics));
    EXPECT_EQ(DrawOneStep(folder), Line("tile 35,5", 0xFE0000FEu) + Line("tile 15,5", 0xFF000000u) +
                                       Line("tile 65,45", 0xFE0000FEu) + Line("flat", 0xFF000000u) +
                                       Line("flat", 0xFF000000u) + Line("stretched", 0xFE0000FEu) +
                                       Line("stretched", 0xFF000000u));
}

TEST(Vector_Sprite_EndToEnd, PreciseCollisionsUseTheMasksOfAQvsFile) {
    // masks.qvs: two frames sharing one mask of 8 x 2 whose cell (6, 0) is empty.
    auto point = [](int x, int y, int precise) {
        return Show(
            Text("hit " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(precise) + " ") +
            Call("string", {Call("collision_point", {Num(x), Num(y), Res("obj_drawer"), Num(precise), Num(0)})}) +
            "    add.v.v\n");
    };
    const std::string probes = point(5, 0, 1) + point(6, 0, 1) + point(7, 0, 1) + point(6, 1, 1) + point(6, 0, 0);
    const std::string step =
        Set("self.$sprite_index", Call("sprite_add", {Text("masks.qvs"), Num(1), Num(0), Num(0), Num(0), Num(0)})) +
        Show(Text("precise ") + Call("string", {Call("sprite_get_precise", {Var("self.$sprite_index")})}) +
             "    add.v.v\n") +
        probes + Set("self.$image_index", Num(1)) + probes;
    GameFolder folder(VectorGame(step, ""));
    WriteQvsCases(folder);
    InProcessGame game(folder);
    ASSERT_TRUE(game.Start());
    game.Tick();
    // The instance's id where it is hit, noone (-4) where not.
    const std::string hits = "hit 5,0 1 100001\nhit 6,0 1 -4\nhit 7,0 1 100001\nhit 6,1 1 100001\nhit 6,0 0 100001\n";
    EXPECT_EQ(game.NewOutput({"hit ", "precise "}), "precise 1\n" + hits + hits);
}

TEST(Vector_Sprite_EndToEnd, TheBuilderWritesQvsFilesThatSpriteAddReads) {
    // A version-4 block (no edge or normal counts) with a mask of its left half, as a file beside
    // the game: sprite_add makes a precise sprite of the mask's size, drawn at (20, 20).
    const std::string graphics =
        "qvs art/badge.qvs version=4 bounds=0,16,0,16\nshape 1\nsolid 0xFF00FF00\nrect 0 -1 0,0,16,16\nframe\n"
        "place 0 1\nmasksize 16 16\nmask rect=0,0,8,16\nendvector\n";
    const std::string s = Var("global.$s");
    const std::string step =
        Prepare() +
        Set("global.$s", Call("sprite_add", {Text("art/badge.qvs"), Num(1), Num(0), Num(0), Num(0), Num(0)})) +
        Show(Text("qvs ") + Call("string", {s}) + "    add.v.v\n" + Text(" ") + "    add.v.v\n" +
             Call("string", {Call("sprite_get_precise", {s})}) + "    add.v.v\n" + Text(" ") + "    add.v.v\n" +
             Call("string", {Call("sprite_get_width", {s})}) + "    add.v.v\n") +
        Do("draw_sprite", {s, Num(0), Num(20), Num(20)}) + Probe("px drawn", 30, 30) + Probe("px outside", 40, 30);
    GameFolder folder(VectorGame(step, graphics, "variable global s slot=0\n"));
    InProcessGame game(folder);
    ASSERT_TRUE(game.Start());
    ProbeInWindowView(64, 64);
    game.Tick();
    EXPECT_EQ(game.NewOutput({"qvs ", "px "}),
              "qvs 0 1 16\n" + Line("drawn", 0xFE00FE00u) + Line("outside", 0xFF000000u));
}
