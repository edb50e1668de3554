// Sprites, texture pages and surfaces in built games run by the runner in a window on SDL's
// offscreen driver: what scripts read back through surface_getpixel, buffers and saved PNG files.
#include <gtest/gtest.h>

#include "GameBuilder_Graphics.h"
#include "support/GameCode.h"
#include "support/PngRead.h"
#include "support/RunnerLaunch.h"

#include <filesystem>

using namespace e2e;
using runner_test::GameFolder;

namespace {

const std::string kHeader = "format 16\nname \"Images\"\nvariable global s\nvariable global t\nvariable global b\n";

// The pixel of surface global.s at (x, y) as 0xAABBGGRR.
std::string ShowPixel(int x, int y) { return Show(Call("surface_getpixel_ext", {Var("global.$s"), Num(x), Num(y)})); }

// Draws code into a new w x h surface held in global.s.
std::string IntoSurface(int w, int h, const std::string& drawing) {
    return Set("global.$s", CallInts("surface_create", {w, h})) + Do("surface_set_target", {Var("global.$s")}) +
           drawing + Do("surface_reset_target");
}

std::string Game(const std::string& graphics, const std::string& code) {
    return RoomGame(kHeader + "graphics\n" + graphics + "end\n", code);
}

std::string PlayWindowed(GameFolder& folder) {
    const runner_test::RunResult r = folder.Start({{}, {}, {}, false});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return folder.Output();
}

}  // namespace

TEST(Images_EndToEnd, AnEntryOnPageTwoDrawsTheThirdPageOnDemandOrNot) {
    // Pages of 24 x 20 (no power of two), one of them a PNG.
    const std::string graphics =
        "page p0 24 20 colour=0xFFFF0000\npage p1 24 20 png colour=0xFF00FF00\npage p2 24 20 png colour=0xFF0000FF\n"
        "entry e2 p2 2 2 8 8\nsprite spr 8 8 frames=e2\n";
    const std::string code = IntoSurface(16, 16, Do("draw_sprite", {Num(0), Num(0), Num(4), Num(4)})) +
                             ShowPixel(4, 4) + ShowPixel(11, 11);
    for (const char* ini : {"", "[Windows]\nCreateTexturesOnDemand=1\n"}) {
        SCOPED_TRACE(ini);
        GameFolder folder(Game(graphics, code));
        if (*ini != '\0') runner_test::WriteText(folder.GameDir() + "/options.ini", ini);
        EXPECT_EQ(PlayWindowed(folder), "4294901760\n4294901760\n");
    }
}

TEST(Images_EndToEnd, PageNumbersOutsideThePagesAreLoggedAndKept) {
    CGameBuilder b;
    std::string error;
    ASSERT_TRUE(GameDesc_Parse(RoomGame(kHeader, Say("loaded")), b, &error)) << error;
    TexturePageDesc page;
    page.width = page.height = 4;
    page.pixels.assign(16, 0xFFFFFFFFu);
    PageEntryDesc good, below, above;
    good.page = 2;
    below.page = -1;
    above.page = 3;
    ASSERT_TRUE(GameBuilder_AddGraphics(b, {page, page, page}, {good, below, above}, {}, &error, false)) << error;
    GameFolder folder;
    folder.Write(b);
    EXPECT_EQ(PlayWindowed(folder), "loaded\n");
    EXPECT_EQ(CountOf(folder.RunnerLog(), "what!!!!\n"), 2) << folder.RunnerLog();
}

TEST(Images_EndToEnd, TextureValuesOfFramesAreHandlesWithCoordinatesOnTheirPage) {
    const std::string graphics = "page p 256 256\nentry e p 64 0 32 32\nsprite spr 32 32 frames=e\n";
    const std::string code =
        Set("global.$t", CallInts("sprite_get_texture", {0, 0})) + Set("global.$b", CallInts("sprite_get_uvs", {0, 0})) +
        Show(Var("global.$b")) +
        // A handle is no texture-table index and no address.
        Show(Call("texture_exists", {Var("global.$t")})) + Show(Call("texture_get_width", {Var("global.$t")})) +
        Show(Var("global.$t"));
    GameFolder folder(Game(graphics, code));
    const std::string out = PlayWindowed(folder);
    const std::vector<std::string> lines = Lines(out);
    ASSERT_EQ(lines.size(), 4u) << out;
    EXPECT_EQ(lines[0], "{ { 0.25,0,0.38,0.12,0,0,1,1 },  }");
    EXPECT_EQ(lines[1], "0");
    EXPECT_EQ(lines[2], "1");
    EXPECT_EQ(lines[3], "00004001");  // the first handle, 16385
}

namespace {

// A red and a blue 1 x 1 sprite (0 and 1) on one page.
const std::string kDots =
    "page p 4 4\nrect p 0 0 1 1 0xFFFF0000\nrect p 1 0 1 1 0xFF0000FF\nentry red p 0 0 1 1\nentry blue p 1 0 1 1\n"
    "sprite red 1 1 frames=red\nsprite blue 1 1 frames=blue\n";

// Red at (0, 0) and blue at (1, 0) of a new 2 x 1 surface in global.s.
const std::string kRedBlue =
    IntoSurface(2, 1, Do("draw_sprite", {Num(0), Num(0), Num(0), Num(0)}) + Do("draw_sprite", {Num(1), Num(0), Num(1), Num(0)}));

std::string Repeat(int n, const std::string& code) {
    std::string out;
    for (int i = 0; i < n; ++i) out += code;
    return out;
}

}  // namespace

TEST(Images_EndToEnd, SurfacesHaveFreshIdsSizeLimitsAndPixelsInScriptOrder) {
    const std::string code =
        kRedBlue + Show(Call("surface_getpixel", {Var("global.$s"), Num(0), Num(0)})) + ShowPixel(0, 0) + ShowPixel(1, 0) +
        // A freed id is never handed out again.
        Do("surface_free", {Var("global.$s")}) + Show(CallInts("surface_create", {4, 4})) +
        Show(CallInts("surface_exists", {0})) +
        // Sides outside 1 .. 8192 make no surface.
        Show(CallInts("surface_create", {0, 10})) + Show(CallInts("surface_create", {8193, 1})) +
        // Resizing: a width of 0 passes the check (and leaves no surface); these do not.
        Show(CallInts("surface_resize", {1, 10, 0})) + Show(CallInts("surface_resize", {1, 8193, 10})) +
        Show(CallInts("surface_resize", {1, 8, 6})) + Show(CallInts("surface_get_width", {1})) +
        Show(CallInts("surface_get_height", {1})) + Show(CallInts("surface_resize", {1, 0, 10})) +
        Show(CallInts("surface_exists", {1}));
    GameFolder folder(Game(kDots, code));
    const std::string out = PlayWindowed(folder);
    const std::vector<std::string> lines = Lines(out);
    const std::vector<std::string> want = {"255", "4278190335", "4294901760", "1", "0", "-1", "-1", "0", "0",
                                           "1", "8", "6", "0", "0"};
    std::vector<std::string> values;
    for (const std::string& l : lines)
        if (!l.empty() && (std::isdigit(static_cast<unsigned char>(l[0])) || l[0] == '-')) values.push_back(l);
    EXPECT_EQ(values, want) << out;
    EXPECT_EQ(CountOf(out, "Invalid surface dimensions"), 2) << out;
}

TEST(Images_EndToEnd, TargetsNestEightDeepAndARefusedSetLeavesNothingToReset) {
    const std::string set = Show(Call("surface_set_target", {Var("global.$s")}));
    const std::string reset = Show(Call("surface_reset_target"));
    const std::string code = Set("global.$s", CallInts("surface_create", {4, 4})) + reset + Repeat(9, set) +
                             Repeat(9, reset) + set + reset;
    GameFolder folder(Game(kDots, code));
    const std::string out = PlayWindowed(folder);
    std::string values;
    for (const std::string& l : Lines(out))
        if (l == "0" || l == "1") values += l;
    EXPECT_EQ(values, "0" "111111110" "111111110" "11") << out;
    EXPECT_EQ(CountOf(out, "surface stack is full - ensure surface_reset_target() is called for each surface_set_target()."), 1)
        << out;
}

TEST(Images_EndToEnd, BuffersTakeSurfacePixelsAsTheTextureStoresThem) {
    auto peek = [](int at) { return Show(Call("buffer_peek", {Var("global.$b"), Real(at), Real(1)})); };
    const std::string code =
        kRedBlue + Set("global.$b", Call("buffer_create", {Real(8), Real(0), Real(1)})) +
        Do("buffer_get_surface", {Var("global.$b"), Var("global.$s"), Real(0), Real(0), Real(0)}) + peek(0) + peek(1) +
        peek(2) + peek(3) + peek(4) + peek(5) + peek(6) + peek(7) +
        // Rows that would leave the buffer (a negative offset, or past its end) move nothing.
        Do("buffer_fill", {Var("global.$b"), Real(0), Real(1), Real(9), Real(8)}) +
        Do("buffer_get_surface", {Var("global.$b"), Var("global.$s"), Real(0), Real(-4), Real(0)}) +
        Do("buffer_get_surface", {Var("global.$b"), Var("global.$s"), Real(0), Real(4), Real(0)}) + peek(0) + peek(7) +
        // Green into pixel 0, written back to the surface.
        Do("buffer_poke", {Var("global.$b"), Real(0), Real(5), Real(4278255360.0)}) +
        Do("buffer_set_surface", {Var("global.$b"), Var("global.$s"), Real(0), Real(0), Real(0)}) + ShowPixel(0, 0) +
        ShowPixel(1, 0);
    GameFolder folder(Game(kDots, code));
    EXPECT_EQ(PlayWindowed(folder), "0\n0\n255\n255\n255\n0\n0\n255\n9\n9\n4278255360\n151587081\n");
}

TEST(Images_EndToEnd, SavedSurfacesDecodeToTheirPixels) {
    const std::string code = kRedBlue + Do("surface_save", {Var("global.$s"), Text("shots/both.png")}) +
                             Do("surface_save_part", {Var("global.$s"), Text("blue.png"), Num(1), Num(0), Num(1), Num(1)});
    GameFolder folder(Game(kDots, code));
    PlayWindowed(folder);
    const std::string area = folder.Data() + "/korvane/Images/";
    const PngImage both = Png_Read(area + "shots/both.png");
    ASSERT_EQ(both.width, 2);
    ASSERT_EQ(both.height, 1);
    EXPECT_EQ(both.At(0, 0), "FF0000FF");
    EXPECT_EQ(both.At(1, 0), "0000FFFF");
    const PngImage blue = Png_Read(area + "blue.png");
    ASSERT_EQ(blue.width, 1);
    EXPECT_EQ(blue.At(0, 0), "0000FFFF");
}

TEST(Images_EndToEnd, ASurfaceReadOrDrawnWhileItIsTheTargetGoesOnTakingDraws) {
    // Surface t shows what draw_surface takes of s: its pixel (1, 1) as 0xAABBGGRR.
    const std::string showThroughT = Do("surface_set_target", {Var("global.$t")}) + Do("draw_clear", {Num(0)}) +
                                     Do("draw_surface", {Var("global.$s"), Num(0), Num(0)}) +
                                     Do("surface_reset_target") +
                                     Show(Call("surface_getpixel_ext", {Var("global.$t"), Num(1), Num(1)}));
    auto fill = [](int colour) {
        return Do("draw_set_colour", {Num(colour)}) + Do("draw_rectangle", {Num(0), Num(0), Num(7), Num(7), Num(0)});
    };
    const std::string code =
        Do("draw_set_alpha", {Real(1)}) + Set("global.$s", CallInts("surface_create", {8, 8})) +
        Set("global.$t", CallInts("surface_create", {8, 8})) +
        // Read while it is the target: black; what is drawn after the read is read, and drawn.
        Do("surface_set_target", {Var("global.$s")}) + Do("draw_clear", {Num(0)}) + ShowPixel(1, 1) + fill(0x0000FF) +
        ShowPixel(1, 1) + Do("surface_reset_target") + ShowPixel(1, 1) + showThroughT +
        // Drawn into itself while it is the target, then drawn over in blue: blue is what it shows.
        Do("surface_set_target", {Var("global.$s")}) + Do("draw_surface", {Var("global.$s"), Num(0), Num(0)}) +
        fill(0xFF0000) + Do("surface_reset_target") + showThroughT +
        // The same again, the second time set as the target, now in green.
        Do("surface_set_target", {Var("global.$s")}) + Do("draw_surface", {Var("global.$s"), Num(0), Num(0)}) +
        fill(0x00FF00) + Do("surface_reset_target") + showThroughT;
    GameFolder folder(Game(kDots, code));
    const std::string black = "4278190080\n", red = "4278190335\n", blue = "4294901760\n", green = "4278255360\n";
    EXPECT_EQ(PlayWindowed(folder), black + red + red + red + blue + green);
}
