// The memory budget of script data through the real runner for what scripts make of pixels and
// particles: each hostile game asks for far more than a small budget holds; every request past
// it fails with its call's own error, the game goes on, memory given back is taken again, and
// the process never runs out of memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "support/GameCode.h"
#include "support/PeakMemory.h"
#include "support/RunnerLaunch.h"

using namespace e2e;
using runner_test::GameFolder;

namespace {

// Adds one to local n when the value on the stack is at least `least` (label: unique).
std::string CountIfAtLeast(int n, double least, const std::string& label) {
    return Real(least) + "    set.v.v ge\n    bf " + label + "\n" + AddToLocal(n, 1) + label + ":\n";
}

// A game whose first room runs `code` in a window (offscreen) and then ends the game.
std::string WindowedGame(const std::string& code, const std::string& graphics = "") {
    return "format 16\nname \"Budget\"\n" + (graphics.empty() ? std::string() : "graphics\n" + graphics + "end\n") +
           "code\n" + Entry("room_create locals=8", code + Do("game_end")) +
           "end\nobjects\nend\nrooms\nroom first creation=0\nend\nroom_order 0\n";
}

struct BudgetCase {
    const char* family;
    std::string code;
    std::string graphics;
    // The errors the refused calls report, each with how many times.
    std::vector<std::pair<std::string, int>> errors;
    // What the game prints, in order.
    std::vector<std::string> lines;
};

constexpr int kBudgetMiB = 64;

void RunCase(const BudgetCase& c) {
    SCOPED_TRACE(c.family);
    GameFolder folder(WindowedGame(c.code + Say("game goes on"), c.graphics));
    const runner_test::RunResult r = folder.Start({{"-memorybudget", std::to_string(kBudgetMiB)}, {}, {}, false});
    const std::string out = folder.Output();
    EXPECT_EQ(r.exitCode, 0) << r.err << out.substr(0, 2000);
    EXPECT_EQ(r.err.find("Out of Memory"), std::string::npos) << r.err;
    EXPECT_EQ(out.find("Out of Memory"), std::string::npos);
    for (const auto& [error, count] : c.errors) EXPECT_EQ(CountOf(out, error), count) << error << "\n" << out.substr(0, 3000);
    // Nothing else is refused: not even the text of a report.
    EXPECT_EQ(CountOf(out, "Out of memory: a string"), 0);
    std::vector<std::string> printed = Lines(out);
    std::vector<std::string> expected = c.lines;
    expected.push_back("game goes on");
    // Every expected line, in order, among what the game printed.
    size_t at = 0;
    for (const std::string& line : expected) {
        while (at < printed.size() && printed[at] != line) ++at;
        ASSERT_LT(at, printed.size()) << "missing in order: " << line << "\n" << out.substr(0, 3000);
        ++at;
    }
}

// The error of a request past the budget of 64 MiB.
std::string Refused(const std::string& what) {
    return "Out of memory: " + what + " does not fit the memory budget of 67108864 bytes";
}

}  // namespace

// Surfaces of 1000 x 1000 (8 MB each with their depth) until 40 were asked for: eight fit the
// 64 MiB, the rest are refused; freed surfaces give their pixels back; a resize to
// 8192 x 8192 is refused and takes the surface with it, as a failed resize does.
TEST(MemoryBudget_Graphics_EndToEnd, SurfacesPastTheBudgetAreRefused) {
    const std::string made =
        LocalLoop(0, 40, Call("surface_create", {Num(1000), Num(1000)}) + CountIfAtLeast(1, 0, "made"), "surfaces");
    const std::string code =
        Real(0) + StoreLocal(1) + made + Show(Local(1)) +
        LocalLoop(0, 40, Do("surface_free", {Local(0)}), "frees") +
        Set("local.2", Call("surface_create", {Num(1000), Num(1000)})) + Show(Call("surface_exists", {Local(2)})) +
        Show(Call("surface_resize", {Local(2), Num(8192), Num(8192)})) + Show(Call("surface_exists", {Local(2)})) +
        Show(Call("surface_get_width", {Call("surface_create", {Num(2048), Num(1024)})}));
    RunCase({"surfaces",
             code,
             "",
             {{Refused("a surface of 1000 x 1000"), 32}, {Refused("a surface of 8192 x 8192"), 1}},
             {"8", "1", "0", "0", "2048"}});
}

// Eight systems asked for 4,194,304 particles each (256 MiB of records apiece): each is refused
// with one error and makes none; a system's smaller request is made; destroyed systems give their
// records back to a new one.
TEST(MemoryBudget_Graphics_EndToEnd, ParticlesPastTheBudgetAreRefused) {
    auto create = [](const std::string& system, int n) {
        return Do("part_particles_create", {system, Num(0), Num(0), Local(7), Num(n)});
    };
    const std::string code =
        Set("local.7", Call("part_type_create")) + Set("local.1", Call("part_system_create")) +
        create(Local(1), 4194304) + create(Local(1), 4194304) + Show(Call("part_particles_count", {Local(1)})) +
        create(Local(1), 100000) + Show(Call("part_particles_count", {Local(1)})) +
        LocalLoop(0, 7, Set("local.2", Call("part_system_create")) + create(Local(2), 4194304) +
                       Show(Call("part_particles_count", {Local(2)})),
             "systems") +
        LocalLoop(0, 8, Do("part_system_destroy", {Local(0)}), "destroy") + Set("local.1", Call("part_system_create")) +
        create(Local(1), 500000) + Show(Call("part_particles_count", {Local(1)}));
    std::vector<std::pair<std::string, int>> errors;
    for (int system = 0; system < 8; ++system)
        errors.push_back({Refused("particle system " + std::to_string(system) + " of " +
                                  "4194400 particles"),
                          1});
    RunCase({"particles", code, "", errors, {"0", "100000", "0", "0", "0", "0", "0", "0", "0", "500000"}});
}

// Sprites of 1000 x 1000 (a bitmap of 4 MB and a texture of 1024 x 1024 with its copy, 12.4 MB
// each) from a file, from a surface and as duplicates, twenty of each asked for: the four the
// budget holds beside the call's working copies are made, the rest answer -1 and leave no slot;
// merges double a sprite's frames until the budget refuses them, and add none then; deleted
// sprites give their pixels back.
TEST(MemoryBudget_Graphics_EndToEnd, SpritesPastTheBudgetAreRefused) {
    auto countMade = [](const std::string& call, const std::string& label) {
        return Real(0) + StoreLocal(1) + LocalLoop(0, 20, call + CountIfAtLeast(1, 0, label + "_made"), label) + Show(Local(1));
    };
    const std::string fromFile = Call("sprite_add", {Text("big.png"), Num(1), Num(0), Num(0), Num(0), Num(0)});
    const std::string fromSurface = Call("sprite_create_from_surface", {Local(5), Num(0), Num(0), Num(1000), Num(1000),
                                                                        Num(0), Num(0), Num(0), Num(0)});
    const std::string code =
        Set("local.5", Call("surface_create", {Num(1000), Num(1000)})) +
        Do("surface_save", {Local(5), Text("big.png")}) + countMade(fromFile, "files") +
        LocalLoop(0, 20, Do("sprite_delete", {Local(0)}), "del1") + countMade(fromSurface, "surfaces") +
        LocalLoop(0, 40, Do("sprite_delete", {Local(0)}), "del2") + Set("local.6", fromSurface) +
        Do("surface_free", {Local(5)}) + countMade(Call("sprite_duplicate", {Local(6)}), "duplicates") +
        LocalLoop(0, 20, Do("sprite_delete", {Sum(Sum(Local(6), Local(0)), Real(1))}), "del3") +
        LocalLoop(0, 5, Do("sprite_merge", {Local(6), Local(6)}), "merges") + Show(Call("sprite_get_number", {Local(6)})) +
        Do("sprite_delete", {Local(6)}) + Show(Call("sprite_exists", {fromFile}));
    RunCase({"sprites",
             code,
             "",
             {{Refused("a sprite of 1000 x 1000 (1 frame)"), 16 * 3}, {Refused("a sprite of 1000 x 1000 (4 frames)"), 3}},
             {"4", "4", "4", "4", "1"}});
}

// A sprite whose frames are taller than the largest texture is no budget refusal: with room in the
// budget it is made, its frames kept without a texture, and no memory error is reported.
TEST(MemoryBudget_Graphics_EndToEnd, AFrameTallerThanTheLargestTextureIsNoRefusal) {
    const std::string code = Set("local.0", Call("sprite_add", {Text("tall.png"), Num(2), Num(0), Num(0), Num(0), Num(0)})) +
                             Show(Call("sprite_exists", {Local(0)})) + Show(Call("sprite_get_number", {Local(0)})) +
                             Show(Call("sprite_get_height", {Local(0)}));
    RunCase({"tall frames", code, "image tall.png 4 9000 colour=0xFF00FF00\n", {{"Out of memory", 0}}, {"1", "2", "9000"}});
}

// Backgrounds of 1000 x 1000 (12.4 MB each, as a sprite's frame) from a file, from a surface, of a
// colour and as duplicates, twenty of each asked for: the ones the budget holds beside the call's
// working copies are made (four, four beside the surface, five, and four beside the source) and
// the rest answer -1 and leave no slot; deleted backgrounds give their pixels back.
TEST(MemoryBudget_Graphics_EndToEnd, BackgroundsPastTheBudgetAreRefused) {
    auto countMade = [](const std::string& call, const std::string& label) {
        return Real(0) + StoreLocal(1) + LocalLoop(0, 20, call + CountIfAtLeast(1, 0, label + "_made"), label) + Show(Local(1));
    };
    // A 1 x 1 background in local 6 before a batch: the batch's backgrounds follow it.
    const std::string mark = Set("local.6", Call("background_create_colour", {Num(1), Num(1), Num(255)}));
    // Deletes the mark and the local 1 backgrounds after it.
    auto deleteMade = [](const std::string& label) {
        return Real(0) + StoreLocal(0) + label + ":\n" + Local(0) + Local(1) + "    set.v.v le\n    bf " + label +
               "_end\n" + Do("background_delete", {Sum(Local(6), Local(0))}) + AddToLocal(0, 1) + "    b " + label +
               "\n" + label + "_end:\n";
    };
    const std::string code =
        Set("local.5", Call("surface_create", {Num(1000), Num(1000)})) +
        Do("surface_save", {Local(5), Text("big.png")}) + mark +
        countMade(Call("background_add", {Text("big.png"), Num(0), Num(0)}), "files") + deleteMade("del1") + mark +
        countMade(Call("background_create_from_surface", {Local(5), Num(0), Num(0), Num(1000), Num(1000), Num(0), Num(0)}),
                  "surfaces") +
        deleteMade("del2") + Do("surface_free", {Local(5)}) + mark +
        countMade(Call("background_create_colour", {Num(1000), Num(1000), Num(255)}), "colours") + deleteMade("del3") +
        Set("local.6", Call("background_create_gradient", {Num(1000), Num(1000), Num(255), Num(0), Num(0)})) +
        countMade(Call("background_duplicate", {Local(6)}), "copies") + deleteMade("del4") +
        Show(Call("background_exists", {Call("background_add", {Text("big.png"), Num(0), Num(0)})}));
    RunCase({"backgrounds", code, "", {{Refused("a background of 1000 x 1000"), 16 + 16 + 15 + 16}}, {"4", "4", "5", "4", "1"}});
}

using runner_test::kPeakLauncher;
using runner_test::PeakBytes;

// Images whose decoded pixels the budget cannot hold (8192 x 8192, 256 MiB) are refused from
// their size alone, before they are decoded: sprite_add and background_add answer -1 with their
// errors, a smaller image is made, and the process peaks within the budget of what a game that
// makes nothing peaks at.
TEST(MemoryBudget_Graphics_EndToEnd, ImagesPastTheBudgetAreRefusedBeforeDecoding) {
#ifdef KORVANE_SANITIZE
    GTEST_SKIP() << "the sanitizer's shadow memory swamps the peak";
#else
    const std::string graphics =
        "image huge.png 8192 8192 colour=0xFF00FF00\nimage small.png 64 64 colour=0xFF0000FF\n";
    GameFolder idle(WindowedGame(Say("game goes on"), graphics));
    const runner_test::RunResult base =
        idle.Start({{"-memorybudget", std::to_string(kBudgetMiB)}, {}, kPeakLauncher, false});
    ASSERT_GT(PeakBytes(base.err), 0) << base.err;
    const std::string code =
        Show(Call("sprite_add", {Text("huge.png"), Num(2), Num(0), Num(0), Num(0), Num(0)})) +
        Show(Call("background_add", {Text("huge.png"), Num(0), Num(0)})) +
        Show(Call("sprite_get_width",
                  {Call("sprite_add", {Text("small.png"), Num(1), Num(0), Num(0), Num(0), Num(0)})})) +
        Say("game goes on");
    GameFolder folder(WindowedGame(code, graphics));
    const runner_test::RunResult r =
        folder.Start({{"-memorybudget", std::to_string(kBudgetMiB)}, {}, kPeakLauncher, false});
    const std::string out = folder.Output();
    EXPECT_EQ(r.exitCode, 0) << r.err << out.substr(0, 2000);
    EXPECT_EQ(CountOf(out, Refused("a sprite of 4096 x 8192 (2 frames)")), 1) << out.substr(0, 2000);
    EXPECT_EQ(CountOf(out, Refused("a background of 8192 x 8192")), 1) << out.substr(0, 2000);
    size_t at = 0;
    for (const char* line : {"\n-1\n", "\n-1\n", "\n64\n", "\ngame goes on\n"}) {
        at = out.find(line, at);
        ASSERT_NE(at, std::string::npos) << "missing in order: " << line << "\n" << out.substr(0, 3000);
        ++at;
    }
    EXPECT_LT(PeakBytes(r.err), PeakBytes(base.err) + (int64_t(kBudgetMiB) << 20)) << r.err << base.err;
#endif
}

// A GIF of a few bytes whose screen is 16384 x 16384 (1 GiB of decoded pixels) under an
// address-space limit of 1.5 GiB and the budget: refused from its header, before its pixels are
// allocated, by sprite_add and background_add with their errors; the game goes on and the
// process never runs out of memory.
TEST(MemoryBudget_Graphics_EndToEnd, AGifOfAHugeScreenIsRefusedBeforeDecoding) {
#ifdef KORVANE_SANITIZE
    GTEST_SKIP() << "the sanitizer's allocator reserves address space a limit would break";
#else
    // Screen 16384 x 16384 with a two-colour map, and one image of one pixel.
    const unsigned char gif[] = {'G', 'I', 'F', '8', '9',  'a',  0x00, 0x40, 0x00, 0x40, 0x80, 0,
                                 0,   0,   0,   0,   0xFF, 0xFF, 0xFF, ',',  0,    0,    0,    0,
                                 1,   0,   1,   0,   0,    2,    2,    0x44, 0x01, 0,    ';'};
    const std::string code = Show(Call("sprite_add", {Text("huge.gif"), Num(1), Num(0), Num(0), Num(0), Num(0)})) +
                             Show(Call("background_add", {Text("huge.gif"), Num(0), Num(0)})) + Say("game goes on");
    GameFolder folder(WindowedGame(code));
    {
        std::ofstream out(folder.GameDir() + "/huge.gif", std::ios::binary);
        out.write(reinterpret_cast<const char*>(gif), sizeof gif);
    }
    const runner_test::RunResult r =
        folder.Start({{"-memorybudget", std::to_string(kBudgetMiB)},
                      {},
                      {"/usr/bin/prlimit", "--as=" + std::to_string(int64_t(3) << 29), "--"},
                      false});
    const std::string out = folder.Output();
    EXPECT_EQ(r.exitCode, 0) << r.err << out.substr(0, 2000);
    EXPECT_EQ(r.err.find("Out of Memory"), std::string::npos) << r.err;
    EXPECT_EQ(CountOf(out, Refused("a sprite of 16384 x 16384 (1 frame)")), 1) << out.substr(0, 2000);
    EXPECT_EQ(CountOf(out, Refused("a background of 16384 x 16384")), 1) << out.substr(0, 2000);
    EXPECT_NE(out.find("game goes on"), std::string::npos) << out.substr(0, 2000);
#endif
}

// A screen grab is charged while screen_save writes it: with a buffer of 63 MiB holding the
// budget, a save of the window is refused with its error and answers -1; once the buffer is
// gone the same save is written.
TEST(MemoryBudget_Graphics_EndToEnd, ScreenGrabsPastTheBudgetAreRefused) {
    const std::string code = Set("local.1", Call("buffer_create", {Num(66060288), Num(0), Num(1)})) +
                             Show(Call("window_get_width")) + Show(Call("window_get_height")) +
                             Show(Call("screen_save", {Text("grab.png")})) + Do("buffer_delete", {Local(1)}) +
                             Show(Call("screen_save", {Text("grab.png")}));
    RunCase({"screen grabs", code, "", {{Refused("a screen grab of 640 x 480"), 1}}, {"640", "480", "-1", "0"}});
}

// Collision masks are charged before they are made: with buffers of 1 MiB filling the budget
// beside a sprite of 1000 x 1000, its precise mask (1.1 MB) is refused with its error and the game
// goes on; with one buffer deleted the same mask is made.
TEST(MemoryBudget_Graphics_EndToEnd, CollisionMasksPastTheBudgetAreRefused) {
    const std::string mask =
        Do("sprite_collision_mask", {Local(6), Num(0), Num(1), Num(0), Num(0), Num(0), Num(0), Num(0), Num(0)});
    const std::string code =
        Set("local.5", Call("surface_create", {Num(1000), Num(1000)})) +
        Set("local.6", Call("sprite_create_from_surface",
                            {Local(5), Num(0), Num(0), Num(1000), Num(1000), Num(0), Num(0), Num(0), Num(0)})) +
        Do("surface_free", {Local(5)}) + Show(Call("sprite_exists", {Local(6)})) +
        // Buffers of 1 MiB until one is refused; local 2 holds the last made.
        "fill:\n" + Call("buffer_create", {Num(1048576), Num(0), Num(1)}) + StoreLocal(1) + Local(1) +
        "    push.i 0\n    set.i.v lt\n    bt fill_end\n" + Local(1) + StoreLocal(2) + "    b fill\nfill_end:\n" +
        mask + Show(Call("sprite_exists", {Local(6)})) + Do("buffer_delete", {Local(2)}) + mask + Show(Num(2));
    RunCase(
        {"collision masks",
         code,
         "",
         {{"Out of memory: the collision masks of a sprite of 1000 x 1000 (1 frame) do not fit the memory budget of "
           "67108864 bytes",
           1},
          {"buffer_create: Illegal size", 1}},
         {"1", "1", "2"}});
}

// A font of 1000 pixels asks for a glyph cache of 8192 x 8192 (512 MiB with its copy): font_add
// refuses the cache with its error and the font draws nothing, a font of 20 pixels is made and
// measures text, and the process peaks within the budget of what a game that adds no font
// peaks at.
TEST(MemoryBudget_Graphics_EndToEnd, FontGlyphCachesPastTheBudgetAreRefused) {
#ifdef KORVANE_SANITIZE
    GTEST_SKIP() << "the sanitizer's shadow memory swamps the peak";
#else
    const char* const dejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    ASSERT_TRUE(std::filesystem::exists(dejaVu));
    GameFolder idle(WindowedGame(Say("game goes on")));
    const runner_test::RunResult base =
        idle.Start({{"-memorybudget", std::to_string(kBudgetMiB)}, {}, kPeakLauncher, false});
    ASSERT_GT(PeakBytes(base.err), 0) << base.err;
    auto width = [](int size) {
        return Do("draw_set_font",
                  {Call("font_add", {Text("DejaVuSans.ttf"), Num(size), Num(0), Num(0), Num(32), Num(127)})}) +
               Show(Sum(Call("string_width", {Text("W")}), Real(0)));
    };
    GameFolder folder(WindowedGame(width(1000) + width(20) + Say("game goes on")));
    std::filesystem::copy_file(dejaVu, folder.GameDir() + "/DejaVuSans.ttf");
    const runner_test::RunResult r =
        folder.Start({{"-memorybudget", std::to_string(kBudgetMiB)}, {}, kPeakLauncher, false});
    const std::string out = folder.Output();
    EXPECT_EQ(r.exitCode, 0) << r.err << out.substr(0, 2000);
    EXPECT_EQ(CountOf(out, Refused("a font glyph cache of 8192 x 8192")), 1) << out.substr(0, 2000);
    const std::vector<std::string> printed = Lines(out);
    const size_t at = std::find(printed.begin(), printed.end(), "0") - printed.begin();
    ASSERT_LT(at + 2, printed.size()) << out.substr(0, 3000);
    EXPECT_GT(std::stoi(printed[at + 1]), 0) << out.substr(0, 3000);
    EXPECT_EQ(printed[at + 2], "game goes on");
    EXPECT_LT(PeakBytes(r.err), PeakBytes(base.err) + (int64_t(kBudgetMiB) << 20)) << r.err << base.err;
#endif
}

// Under an address-space limit of 2 GiB and the default budget (half of it), forty surfaces of
// 2048 x 2048, forty sprites made from one and eight systems of 4,194,304 particles: what the budget or the memory left cannot
// hold is refused with the call's error (the software device and the sound library take much of
// the limit), the game goes on and the process never ends with "Out of Memory".
TEST(MemoryBudget_Graphics_EndToEnd, AnAddressSpaceLimitFailsTheCallsNotTheProcess) {
#ifdef KORVANE_SANITIZE
    GTEST_SKIP() << "the sanitizer's allocator reserves address space a limit would break";
#else
    const std::string code =
        LocalLoop(0, 40, Do("surface_create", {Num(2048), Num(2048)}), "surfaces") +
        LocalLoop(0, 40, Do("surface_free", {Local(0)}), "frees") +
        Set("local.5", Call("surface_create", {Num(2048), Num(2048)})) +
        LocalLoop(0, 40, Do("sprite_create_from_surface", {Local(5), Num(0), Num(0), Num(2048), Num(2048), Num(0), Num(0),
                                                       Num(0), Num(0)}),
             "sprites") +
        LocalLoop(0, 40, Do("sprite_delete", {Local(0)}), "deletes") + Do("surface_free", {Local(5)}) +
        Set("local.7", Call("part_type_create")) +
        LocalLoop(0, 8, Set("local.2", Call("part_system_create")) +
                       Do("part_particles_create", {Local(2), Num(0), Num(0), Local(7), Num(4194304)}),
             "systems") +
        Say("game goes on");
    GameFolder folder(WindowedGame(code));
    const runner_test::RunResult r =
        folder.Start({{}, {}, {"/usr/bin/prlimit", "--as=" + std::to_string(int64_t(2) << 30), "--"}, false});
    const std::string out = folder.Output();
    EXPECT_EQ(r.exitCode, 0) << r.err << out.substr(0, 2000);
    EXPECT_EQ(r.err.find("Out of Memory"), std::string::npos) << r.err;
    EXPECT_EQ(out.find("Out of Memory"), std::string::npos);
    EXPECT_GT(CountOf(out, "Out of memory: a surface of 2048 x 2048"), 0) << out.substr(0, 2000);
    EXPECT_GT(CountOf(out, "Out of memory: a sprite of 2048 x 2048"), 0);
    EXPECT_GT(CountOf(out, "Out of memory: particle system"), 0);
    EXPECT_NE(out.find("game goes on"), std::string::npos);
#endif
}
