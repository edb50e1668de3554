// The sprite and background rows of the resource family in built games: sprites cut from image
// files beside the game, failed adds, strips and frames saved as PNG files (read back by the
// Python reader), merge, alpha from another sprite, assigning a resource to itself, the rows a
// GEN7 or GEN8 file binds, and a download's image-loaded event.
#include <gtest/gtest.h>

#include "support/GameCode.h"
#include "support/PngRead.h"
#include "support/RunnerLaunch.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

using namespace e2e;
using runner_test::GameFolder;

namespace {

const std::string kHeader = "format 16\nname \"Sprites\"\nvariable global s\nvariable global t\nvariable global u\n";

std::string Game(const std::string& graphics, const std::string& code, const std::string& header = kHeader) {
    return RoomGame(header + "graphics\n" + graphics + "end\n", code);
}

// sprite_add(file, frames, removeback, smooth, 0, 0) as a GEN8 file calls it.
std::string Add(const std::string& file, int frames, int removeBack = 0) {
    return Call("sprite_add", {Text(file), Num(frames), Num(removeBack), Num(0), Num(0), Num(0)});
}

std::string Headless(const std::string& description) {
    GameFolder folder(description);
    const runner_test::RunResult r = folder.Run();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return folder.Output();
}

std::string SaveArea(const GameFolder& folder) { return folder.Data() + "/korvane/Sprites/"; }

}  // namespace

TEST(Sprite_Resource_EndToEnd, AddCutsStripsAndAFailedAddLeavesItsIndexToTheNext) {
    const std::string graphics = "image strip.png 100 20 colour=0xFFFF0000\n";
    const std::string code =
        Set("global.$s", Add("strip.png", 3)) + Show(Var("global.$s")) +
        Show(Call("sprite_get_number", {Var("global.$s")})) + Show(Call("sprite_get_width", {Var("global.$s")})) +
        Show(Call("sprite_get_height", {Var("global.$s")})) +
        // No frame count gives one frame of the whole image.
        Set("global.$t", Add("strip.png", 0)) + Show(Call("sprite_get_number", {Var("global.$t")})) +
        Show(Call("sprite_get_width", {Var("global.$t")})) +
        // Failures: an upper-case scheme is a file name, a missing file, more frames than columns.
        Show(Add("HTTP://strip.png", 1)) + Show(Add("missing.png", 1)) + Show(Add("strip.png", 101)) +
        Show(Add("strip.png", 1)) + Show(CallInts("sprite_get_width", {-1})) +
        Show(CallInts("sprite_get_precise", {-1})) +
        // Replace: more frames than columns fails and keeps the sprite; a missing sprite is -1.
        Show(Call("sprite_replace", {Var("global.$s"), Text("strip.png"), Num(200), Num(0), Num(0), Num(0), Num(0)})) +
        Show(Call("sprite_get_width", {Var("global.$s")})) +
        Show(Call("sprite_replace", {Num(9), Text("strip.png"), Num(1), Num(0), Num(0), Num(0), Num(0)})) +
        Show(Call("sprite_replace", {Var("global.$s"), Text("strip.png"), Num(4), Num(0), Num(0), Num(0), Num(0)})) +
        Show(Call("sprite_get_width", {Var("global.$s")})) + Show(Call("sprite_get_name", {Var("global.$s")}));
    EXPECT_EQ(Headless(Game(graphics, code)),
              "0\n3\n33\n20\n1\n100\n-1\n-1\n-1\n2\n-1\n-1\n0\n33\n-1\n1\n25\n__newsprite0\n");
}

TEST(Sprite_Resource_EndToEnd, StripsAndFramesSaveAsTheirPixels) {
    // Three 16 x 8 frames: blue, green, red.
    const std::string graphics =
        "image three.png 48 8 colour=0xFF0000FF\nrect three.png 16 0 16 8 0xFF00FF00\n"
        "rect three.png 32 0 16 8 0xFFFF0000\n";
    const std::string code = Set("global.$s", Add("three.png", 3)) +
                             Do("sprite_save_strip", {Var("global.$s"), Text("strip.png")}) +
                             Do("sprite_save", {Var("global.$s"), Num(1), Text("frame1.png")}) +
                             // Frame 3 does not exist: nothing is written.
                             Do("sprite_save", {Var("global.$s"), Num(3), Text("frame3.png")});
    GameFolder folder(Game(graphics, code));
    ASSERT_EQ(folder.Run().exitCode, 0);
    const PngImage strip = Png_Read(SaveArea(folder) + "strip.png");
    ASSERT_EQ(strip.width, 48);
    ASSERT_EQ(strip.height, 8);
    EXPECT_EQ(strip.At(0, 0), "0000FFFF");
    EXPECT_EQ(strip.At(16, 7), "00FF00FF");
    EXPECT_EQ(strip.At(47, 0), "FF0000FF");
    const PngImage frame = Png_Read(SaveArea(folder) + "frame1.png");
    ASSERT_EQ(frame.width, 16);
    EXPECT_EQ(frame.At(15, 7), "00FF00FF");
    EXPECT_EQ(Png_Read(SaveArea(folder) + "frame3.png").width, -1);
    EXPECT_NE(folder.RunnerLog().find("sprite_save() failed - no bitmap data available\n"), std::string::npos);
}

TEST(Sprite_Resource_EndToEnd, MergeScalesByNearestNeighbourAndASpriteMergesWithItself) {
    // A 16 x 16 sprite whose left half is red merged into a 32 x 32 blue one.
    const std::string graphics =
        "image small.png 16 16 colour=0xFF00FF00\nrect small.png 0 0 8 16 0xFFFF0000\n"
        "image big.png 32 32 colour=0xFF0000FF\n";
    const std::string code =
        Set("global.$s", Add("big.png", 1)) + Set("global.$t", Add("small.png", 1)) +
        Do("sprite_merge", {Var("global.$s"), Var("global.$t")}) +
        Show(Call("sprite_get_number", {Var("global.$s")})) + Show(Call("sprite_get_width", {Var("global.$s")})) +
        Do("sprite_merge", {Var("global.$s"), Var("global.$s")}) + Show(Call("sprite_get_number", {Var("global.$s")})) +
        Do("sprite_save_strip", {Var("global.$s"), Text("merged.png")});
    GameFolder folder(Game(graphics, code));
    ASSERT_EQ(folder.Run().exitCode, 0);
    EXPECT_EQ(folder.Output(), "2\n32\n4\n");
    const PngImage merged = Png_Read(SaveArea(folder) + "merged.png");
    ASSERT_EQ(merged.width, 128);
    ASSERT_EQ(merged.height, 32);
    // Frame 1: columns 0-15 red, 16-31 green; frames 2 and 3 repeat frames 0 and 1.
    for (int base : {32, 96}) {
        EXPECT_EQ(merged.At(base + 15, 31), "FF0000FF") << base;
        EXPECT_EQ(merged.At(base + 16, 0), "00FF00FF") << base;
    }
    EXPECT_EQ(merged.At(64, 0), "0000FFFF");
}

TEST(Sprite_Resource_EndToEnd, AlphaFromASpriteOfFewerFramesWrapsAround) {
    // Source frames: white (alpha stays) and black (alpha 0); destination frames all opaque grey.
    const std::string graphics =
        "image dest.png 12 4 colour=0xFF808080\nimage src.png 8 4 colour=0xFFFFFFFF\nrect src.png 4 0 4 4 0xFF000000\n";
    const std::string code = Set("global.$s", Add("dest.png", 3)) + Set("global.$t", Add("src.png", 2)) +
                             Do("sprite_set_alpha_from_sprite", {Var("global.$s"), Var("global.$t")}) +
                             Do("sprite_save_strip", {Var("global.$s"), Text("alpha.png")});
    GameFolder folder(Game(graphics, code));
    ASSERT_EQ(folder.Run().exitCode, 0);
    const PngImage strip = Png_Read(SaveArea(folder) + "alpha.png");
    ASSERT_EQ(strip.width, 12);
    EXPECT_EQ(strip.At(0, 0), "808080FF");
    EXPECT_EQ(strip.At(4, 0), "80808000");
    EXPECT_EQ(strip.At(8, 0), "808080FF");
}

TEST(Sprite_Resource_EndToEnd, AssigningToItselfKeepsTheResource) {
    const std::string graphics = "image pic.png 20 10 colour=0xFF00FF00\n";
    const std::string code =
        Set("global.$s", Add("pic.png", 2)) + Show(Call("sprite_assign", {Var("global.$s"), Var("global.$s")})) +
        Show(Call("sprite_get_number", {Var("global.$s")})) + Show(Call("sprite_get_width", {Var("global.$s")})) +
        Set("global.$t", Call("background_add", {Text("pic.png"), Num(0), Num(0)})) +
        Show(Call("background_assign", {Var("global.$t"), Var("global.$t")})) +
        Show(Call("background_get_width", {Var("global.$t")})) +
        // A copy into a new sprite and a background duplicate own their pixels.
        Set("global.$u", Call("sprite_duplicate", {Var("global.$s")})) +
        Show(Call("sprite_get_width", {Var("global.$u")})) +
        Show(Call("background_get_width", {Call("background_duplicate", {Var("global.$t")})}));
    EXPECT_EQ(Headless(Game(graphics, code)), "1\n2\n10\n1\n20\n10\n20\n");
}

TEST(Sprite_Resource_EndToEnd, BackgroundsFromColoursAndFilesKeepTheirRules) {
    const std::string graphics = "image pic.png 20 10 colour=0xFF00FF00\n";
    const std::string code =
        // Three arguments preload; a fourth false does not; a side below 1 makes an empty record.
        Set("global.$s", CallInts("background_create_colour", {32, 32, 255})) +
        Show(Call("background_get_preload", {Var("global.$s")})) +
        Show(Call("background_get_preload", {CallInts("background_create_colour", {32, 32, 255, 0})})) +
        Show(Call("background_get_width", {CallInts("background_create_colour", {0, 32, 255})})) +
        Show(Call("background_get_width", {CallInts("background_create_gradient", {16, 9000, 255, 0, 1})})) +
        Show(Call("background_get_height", {CallInts("background_create_gradient", {16, 9000, 255, 0, 1})})) +
        Show(Call("background_add", {Text("missing.png"), Num(0), Num(0)})) + Say("missing") +
        Show(Call("background_replace", {Num(99), Text("pic.png"), Num(0), Num(0)})) +
        Show(CallInts("background_delete", {99}));
    // A game may pass the optional preload beyond the registered count.
    GameFolder folder("checks off\n" + Game(graphics, code));
    // The two errors reported make the exit code 1.
    EXPECT_EQ(folder.Run().exitCode, 1);
    const std::string out = folder.Output();
    EXPECT_EQ(out.substr(0, out.find("missing\n")), "1\n0\n0\n16\n8192\n-1\n") << out;
    EXPECT_EQ(CountOf(out + folder.RunnerLog(), "Trying to replace non-existing background."), 1) << out;
    EXPECT_EQ(CountOf(out + folder.RunnerLog(), "Trying to delete non-existing background."), 1) << out;
    EXPECT_EQ(CountOf(folder.RunnerLog(), "exceeds maximum texture size of 8192"), 2) << folder.RunnerLog();
}

TEST(Sprite_Resource_EndToEnd, TheDataVersionBindsTheAlphaLoadersOrTheStripSave) {
    const std::string graphics = "image pic.png 20 10 colour=0xFF00FF00\n";
    // GEN7: sprite_add takes eight arguments and sprite_add_alpha is there.
    const std::string old =
        "checks off\n" +
        Game(graphics,
             Show(Call("sprite_get_width", {Call("sprite_add_alpha", {Text("pic.png"), Num(2), Num(0), Num(0), Num(0),
                                                                       Num(0)})})) +
                 Show(Call("sprite_add", {Text("pic.png"), Num(1), Num(0), Num(0), Num(0), Num(0), Num(0), Num(0)})),
             kHeader + "header_tag GEN7\n");
    EXPECT_EQ(Headless(old), "10\n1\n");
    const std::string now = Game(graphics, Set("global.$s", Add("pic.png", 1)) +
                                               Do("sprite_save_strip", {Var("global.$s"), Text("s.png")}) + Say("saved"));
    EXPECT_EQ(Headless(now), "saved\n");
    const std::string unbound = "checks off\n" + Game(graphics, Show(Call("sprite_save_strip", {Num(0), Text("s.png")})),
                                                      kHeader + "header_tag GEN7\n");
    GameFolder folder(unbound);
    EXPECT_NE(folder.Run().exitCode, 0);
}

TEST(Sprite_Resource_EndToEnd, ADownloadRunsTheImageLoadedEventWithItsIndex) {
    // A download that fails (nothing listens on the port) still runs the event with the
    // resource's index, "status" -1 and "http_status" 0, and the resource stays empty.
    const std::string map = Var("self.$async_load");
    auto key = [&](const char* k) { return Show(Call("ds_map_find_value", {map, Text(k)})); };
    const std::string create = Set("global.$s", Add("http://127.0.0.1:1/a.png", 1)) + Show(Var("global.$s")) +
                               Show(Call("background_add", {Text("https://127.0.0.1:1/b.png"), Num(0), Num(0)}));
    const std::string loaded = key("id") + key("status") + key("http_status") + key("filename") + Increment("t") +
                               IfGlobal("t", 2, Show(Call("sprite_get_number", {Var("global.$s")})) + Do("game_end"),
                                        "both");
    const std::string step = Increment("u") + IfGlobal("u", 100, Say("no event") + Do("game_end"), "late");
    const std::string description =
        kHeader + "code\n" + Entry("loader_create", Set("global.$t", Num(0)) + Set("global.$u", Num(0)) + create) +
        Entry("loader_loaded", loaded) + Entry("loader_step", step) +
        "end\nobjects\nobject obj_loader\n  event create code=loader_create\n"
        "  event other image_loaded code=loader_loaded\n  event step code=loader_step\nend\n"
        "rooms\nroom first\n  instance obj_loader 0 0\nend\nroom_order first\n";
    GameFolder folder(description);
    const runner_test::RunResult r = folder.Start({{}, {}, {}, false});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Both fail in the same step; the newer request's event may come first.
    const std::string sprite = "0\n-1\n0\nhttp://127.0.0.1:1/a.png\n";
    const std::string background = "0\n-1\n0\nhttps://127.0.0.1:1/b.png\n";
    const std::string out = folder.Output();
    EXPECT_TRUE(out == "0\n0\n" + sprite + background + "0\n" || out == "0\n0\n" + background + sprite + "0\n") << out;
}

TEST(Sprite_Resource_EndToEnd, ADuplicateOfATrimmedGameFileSpriteHasFullSizeFrames) {
    // A 4 x 4 red image trimmed from a 16 x 16 frame, at 6, 6.
    const std::string graphics =
        "page sheet 32 16 png colour=0x00000000\nrect sheet 16 0 4 4 0xFFFF0000\n"
        "entry dot sheet 16 0 4 4 6 6 4 4 16 16\nsprite spr 16 16 frames=dot\n";
    const std::string code =
        Set("global.$t", CallInts("sprite_duplicate", {0})) + Show(Call("sprite_get_width", {Var("global.$t")})) +
        Do("sprite_save", {Var("global.$t"), Num(0), Text("dup.png")}) +
        // The game-file sprite itself holds no pixels to save or merge into.
        Do("sprite_save", {Num(0), Num(0), Text("none.png")}) + Do("sprite_merge", {Num(0), Var("global.$t")});
    GameFolder folder(Game(graphics, code));
    folder.Start({{}, {}, {}, false});
    EXPECT_EQ(folder.Output().substr(0, 3), "16\n") << folder.Output();
    const PngImage dup = Png_Read(SaveArea(folder) + "dup.png");
    ASSERT_EQ(dup.width, 16);
    ASSERT_EQ(dup.height, 16);
    EXPECT_EQ(dup.At(0, 0), "00000000");
    EXPECT_EQ(dup.At(6, 6), "FF0000FF");
    EXPECT_EQ(dup.At(9, 9), "FF0000FF");
    EXPECT_EQ(dup.At(10, 10), "00000000");
    EXPECT_EQ(CountOf(folder.Output() + folder.RunnerLog(),
                      "sprite_merge() requires the destination sprite to have been duplicated"),
              1);
}

namespace {

// A 16 x 8 picture: white with an 8 x 4 red block at 4, 2. Drawn onto the screen and a surface
// and grabbed back as frames of a blue 16 x 8 sprite; removeback takes the bottom-left pixel's
// white away, smooth then lowers the alpha of the red beside it by 32 per clear neighbour.
const std::string kGrabImages = "image fg.png 16 8 colour=0xFFFFFFFF\nrect fg.png 4 2 8 4 0xFFFF0000\n"
                                "image blue.png 16 8 colour=0xFF0000FF\n";

// A game whose one instance, in its first draw event, makes the sprites (global.s the blue one,
// global.t the picture) and a surface holding the picture (global.u), draws the picture on the
// screen at 0, 0, runs `grabs` and saves frames 1 to `frames` of global.s as frame<N>.png.
// `add` is sprite_add of a file with the data version's argument count.
GameFolder GrabGame(const std::string& header, std::string (*add)(const std::string& file), const std::string& grabs,
                    int frames) {
    std::string draw = Set("global.$s", add("blue.png")) + Set("global.$t", add("fg.png")) +
                       Set("global.$u", CallInts("surface_create", {16, 8})) +
                       Do("surface_set_target", {Var("global.$u")}) + Do("draw_clear", {Num(0)}) +
                       Do("draw_sprite", {Var("global.$t"), Num(0), Num(0), Num(0)}) + Do("surface_reset_target") +
                       Do("draw_sprite", {Var("global.$t"), Num(0), Num(0), Num(0)}) + grabs;
    for (int f = 1; f <= frames; ++f)
        draw += Do("sprite_save", {Var("global.$s"), Num(f), Text("frame" + std::to_string(f) + ".png")});
    draw += Do("game_end");
    return GameFolder(header + "graphics\n" + kGrabImages + "end\ncode\n" + Entry("grab_draw", draw) +
                      "end\nobjects\nobject obj_grab\n  event draw code=grab_draw\nend\n"
                      "rooms\nroom first\n  instance obj_grab 0 0\nend\nroom_order first\n");
}

std::string AddNow(const std::string& file) { return Add(file, 1); }
std::string AddOld(const std::string& file) {
    return Call("sprite_add", {Text(file), Num(1), Num(0), Num(0), Num(0), Num(0), Num(0), Num(0)});
}

// Pixels of the saved frames: frame number, x, y and the "RRGGBBAA" expected (two letters: the
// alpha alone).
struct FramePixel {
    int frame, x, y;
    const char* want;
};

void ExpectFramePixels(const GameFolder& folder, const std::vector<FramePixel>& pixels) {
    std::map<int, PngImage> frames;  // each file read once
    for (const FramePixel& p : pixels) {
        auto it = frames.find(p.frame);
        if (it == frames.end())
            it = frames.emplace(p.frame, Png_Read(SaveArea(folder) + "frame" + std::to_string(p.frame) + ".png")).first;
        const PngImage& frame = it->second;
        ASSERT_EQ(frame.width, 16) << "frame " << p.frame << "\n" << folder.Output() << folder.RunnerLog();
        ASSERT_EQ(frame.height, 8) << "frame " << p.frame;
        const std::string got = frame.At(p.x, p.y);
        EXPECT_EQ(std::strlen(p.want) == 2 ? got.substr(6) : got, p.want)
            << "frame " << p.frame << " at " << p.x << "," << p.y;
    }
}

}  // namespace

TEST(Sprite_Resource_EndToEnd, FramesAddedFromTheScreenAndASurfaceTakeRemovebackAndSmooth) {
    const std::string s = Var("global.$s"), u = Var("global.$u");
    const std::string grabs =
        Do("sprite_add_from_surface", {s, u, Num(0), Num(0), Num(16), Num(8), Num(1), Num(0)}) +
        Do("sprite_add_from_surface", {s, u, Num(0), Num(0), Num(16), Num(8), Num(1), Num(1)}) +
        Do("sprite_add_from_screen", {s, Num(0), Num(0), Num(16), Num(8), Num(0), Num(0)}) +
        Do("sprite_add_from_screen", {s, Num(0), Num(0), Num(16), Num(8), Num(1), Num(1)}) +
        Show(Call("sprite_get_number", {s}));
    GameFolder folder = GrabGame(kHeader, AddNow, grabs, 4);
    const runner_test::RunResult r = folder.Start({{}, {}, {}, false});
    ASSERT_EQ(r.exitCode, 0) << r.err << folder.Output();
    EXPECT_EQ(folder.Output(), "5\n");
    ExpectFramePixels(folder, {
        {1, 0, 0, "00"}, {1, 0, 7, "00"}, {1, 4, 2, "FF0000FF"}, {1, 8, 4, "FF0000FF"},  // removeback alone
        {2, 0, 0, "00"}, {2, 4, 2, "FF00005F"}, {2, 8, 2, "FF00009F"}, {2, 8, 4, "FF0000FF"},  // and smooth
        {3, 0, 0, "FFFFFFFF"}, {3, 4, 2, "FF0000FF"}, {3, 15, 7, "FFFFFFFF"},  // neither: opaque
        {4, 0, 0, "00"}, {4, 4, 2, "FF00005F"}, {4, 8, 2, "FF00009F"}, {4, 11, 5, "FF00005F"},
    });
}

TEST(Sprite_Resource_EndToEnd, TheOlderCountsAddOpaqueFrames) {
    // A GEN7 file registers sprite_add_from_screen with 5 arguments and _from_surface with 6:
    // removeback and smooth are false.
    const std::string s = Var("global.$s");
    const std::string grabs =
        Do("sprite_add_from_surface", {s, Var("global.$u"), Num(0), Num(0), Num(16), Num(8)}) +
        Do("sprite_add_from_screen", {s, Num(0), Num(0), Num(16), Num(8)}) + Show(Call("sprite_get_number", {s}));
    GameFolder folder = GrabGame("checks off\n" + kHeader + "header_tag GEN7\n", AddOld, grabs, 2);
    const runner_test::RunResult r = folder.Start({{}, {}, {}, false});
    ASSERT_EQ(r.exitCode, 0) << r.err << folder.Output();
    EXPECT_EQ(folder.Output(), "3\n");
    ExpectFramePixels(folder, {{1, 0, 0, "FFFFFFFF"}, {1, 4, 2, "FF0000FF"}, {1, 0, 7, "FFFFFFFF"},
                               {2, 0, 0, "FFFFFFFF"}, {2, 4, 2, "FF0000FF"}, {2, 0, 7, "FFFFFFFF"}});
}

TEST(Sprite_Resource_EndToEnd, PrefetchMultiTakesOneRowOfSpriteIndices) {
    const std::string a = Var("global.$t");
    auto put = [](int index, const std::string& value) {
        return "    push.i " + std::to_string(index) + "\n" + value + "    pop.v.v global.$t[]\n";
    };
    const std::string code =
        Set("global.$s", Add("pic.png", 1)) +
        // One row: a sprite, a missing index and a text (skipped), then the sprite again.
        put(3, Var("global.$s")) + put(2, Text("x")) + put(1, Real(99)) + put(0, Var("global.$s")) +
        Show(Call("sprite_prefetch_multi", {a})) +
        // A second row (index 32000 is row 1, column 0): not one row.
        put(32000, Var("global.$s")) + Show(Call("sprite_prefetch_multi", {a})) +
        Show(Call("sprite_prefetch_multi", {Num(0)})) + Show(Call("background_prefetch_multi", {a}));
    GameFolder folder(Game("image pic.png 4 4 colour=0xFF00FF00\n", code));
    ASSERT_EQ(folder.Run().exitCode, 0) << folder.Output();
    EXPECT_EQ(folder.Output(), "0\n-1\n-1\n-1\n");
    const std::string log = folder.RunnerLog();
    for (const char* line : {"sprite_prefetch_multi: Sprite id 99 not found\n",
                             "sprite_prefetch_multi: array entry 2 has wrong type\n",
                             "sprite_prefetch_multi: array parameter invalid\n",
                             "sprite_prefetch_multi: parameter should be array of sprite indices\n",
                             "background_prefetch_multi: array parameter invalid\n"})
        EXPECT_EQ(CountOf(log, line), 1) << line << log;
}

// A file that is there but holds no image (a damaged PNG, a text file, a folder) fails
// background_add as it fails sprite_add: -1, with no slot taken, so the next background added
// gets the index the failed ones would have had.
TEST(Sprite_Resource_EndToEnd, BackgroundAddOfAFileThatIsNoImageFailsAsSpriteAddDoes) {
    const std::string graphics = "image pic.png 20 10 colour=0xFF00FF00\n";
    const std::string code = Set("global.$t", Call("background_add", {Text("pic.png"), Num(0), Num(0)})) +
                             Show(Call("background_add", {Text("bad.png"), Num(0), Num(0)})) +
                             Show(Call("background_add", {Text("notes.txt"), Num(0), Num(0)})) +
                             Show(Call("background_add", {Text("folder"), Num(0), Num(0)})) +
                             Show(Add("bad.png", 1)) +
                             Show(Call("background_add", {Text("pic.png"), Num(0), Num(0)}) + Var("global.$t") +
                                  "    sub.v.v\n");
    GameFolder folder(Game(graphics, code));
    runner_test::WriteText(folder.GameDir() + "/bad.png", std::string("\x89PNG\r\n\x1a\n", 8) + "not the rest of a PNG");
    runner_test::WriteText(folder.GameDir() + "/notes.txt", "plain text");
    std::filesystem::create_directories(folder.GameDir() + "/folder");
    const runner_test::RunResult r = folder.Run();
    EXPECT_EQ(r.exitCode, 0) << r.err << folder.Output();
    // The second pic.png takes the index right after the first.
    EXPECT_EQ(folder.Output(), "-1\n-1\n-1\n-1\n1\n") << folder.RunnerLog();
}
