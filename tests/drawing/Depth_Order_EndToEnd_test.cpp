// The depth order of a drawn frame through the runner on SDL's offscreen driver: contents with a
// larger depth are drawn first, so a nearer instance covers a deeper one. Three instances at
// depths 10, 0 and -5 (placed in a shuffled order) print from their draw events, read back with
// draw_getpixel what is already drawn under them, then draw their sprites; tiles and automatically
// drawn particle systems lie at depths between and equal to theirs (at equal depth the instance
// comes first, then the particle system, then the tile). A screen save shows the end of the
// frame. The events that walk the active list outside drawing (room start) keep its ascending
// order.
#include <gtest/gtest.h>

#include "support/GameCode.h"
#include "support/RunnerLaunch.h"
#include "Png_Reader.h"

#include <string>
#include <vector>

using namespace e2e;
using runner_test::GameFolder;
using runner_test::RunResult;

namespace {

// A sheet of 16 x 16 squares: red, green, blue, yellow, white, magenta. Sprites 0 to 3: red,
// green, blue, magenta; background 0 is the whole sheet (the tiles pick their squares from it).
const char kGraphics[] =
    "graphics\n"
    "page sheet 128 16 colour=0xFF000000\n"
    "rect sheet 0 0 16 16 0xFFFF0000\n"
    "rect sheet 16 0 16 16 0xFF00FF00\n"
    "rect sheet 32 0 16 16 0xFF0000FF\n"
    "rect sheet 48 0 16 16 0xFFFFFF00\n"
    "rect sheet 64 0 16 16 0xFFFFFFFF\n"
    "rect sheet 80 0 16 16 0xFFFF00FF\n"
    "entry red sheet 0 0 16 16\n"
    "entry green sheet 16 0 16 16\n"
    "entry blue sheet 32 0 16 16\n"
    "entry magenta sheet 80 0 16 16\n"
    "entry all sheet 0 0 128 16\n"
    "sprite spr_red 16 16 frames=red\n"
    "sprite spr_green 16 16 frames=green\n"
    "sprite spr_blue 16 16 frames=blue\n"
    "sprite spr_magenta 16 16 frames=magenta\n"
    "background bg_sheet entry=all\n"
    "end\n";

// Colours as draw_getpixel gives them (0xBBGGRR).
constexpr int kBlack = 0, kRed = 0x0000FF, kGreen = 0x00FF00, kYellow = 0x00FFFF, kWhite = 0xFFFFFF,
              kMagenta = 0xFF00FF;

// Where the draw events look, in room (and application-surface) pixels:
//   back/mid  the red sprite (depth 10, at 0, 0) under the green one (depth 0, at 8, 0)
//   mid/front the green sprite under the blue one (depth -5, at 16, 0)
//   tile 5    a yellow tile of depth 5 at (40, 0)
//   part 5    a magenta particle of a system of depth 5 at (88, 8)
//   tile 0    a white tile of depth 0 at (60, 0) over a magenta particle of a system of depth 0
//             at (70, 10)
//   part 0    that particle where the tile does not reach
// A particle's sprite covers its probes whether it is placed by its top-left corner or centred.
struct Probe {
    const char* name;
    int x, y;
};
const Probe kProbes[] = {{"back/mid", 10, 4}, {"mid/front", 18, 4}, {"tile 5", 44, 4},
                         {"part 5", 90, 12},  {"tile 0", 72, 12},   {"part 0", 76, 12}};

std::string G(const std::string& name) { return Var("global.$" + name); }
std::string Str(const std::string& value) { return Call("string", {value}); }

// Prints `tag` and the instance's depth when global steps equals `when`.
std::string Tell(const std::string& tag, int when, const std::string& label) {
    return IfGlobal("steps", when, Show(Sum(Text(tag + " "), Str(Var("self.$depth")))), label);
}

// The draw event: in the first drawn frame, the depth and what lies under each probe; then the
// instance's own sprite.
std::string DrawEntry() {
    std::string line = Sum(Text("draw "), Str(Var("self.$depth")));
    for (const Probe& p : kProbes) line = Sum(Sum(line, Text(" ")), Str(Call("draw_getpixel", {Num(p.x), Num(p.y)})));
    return Entry("tell_draw", IfGlobal("steps", 1, Show(line), "first") + Do("draw_self"));
}

// A particle system of a depth with one magenta sprite particle at (x, y) that lives on.
std::string ParticleAt(const std::string& sys, int depth, int x, int y) {
    return Set("global.$" + sys, Call("part_system_create")) + Do("part_system_depth", {G(sys), Num(depth)}) +
           Do("part_particles_create", {G(sys), Num(x), Num(y), G("type"), Num(1)});
}

struct Room {
    bool tiles = false, particles = false, view = false;
};

// The game: a controller counts the steps, saves the screen in step 2 (the frame drawn after step
// 1) and ends the game; the three instances print their room start event and their draw-family
// events in the frame after step 1.
std::string DepthGame(const Room& room, const std::string& name) {
    std::string roomCode = Set("global.$steps", Num(0));
    if (room.particles)
        roomCode += Set("global.$type", Call("part_type_create")) +
                    Do("part_type_sprite", {G("type"), Num(3), Num(0), Num(0), Num(0)}) +
                    Do("part_type_life", {G("type"), Num(1000), Num(1000)}) + ParticleAt("sys5", 5, 88, 8) +
                    ParticleAt("sys0", 0, 70, 10);
    const std::string code =
        Entry("ctl_step", Increment("steps") +
                              IfGlobal("steps", 2, Do("screen_save", {Text("shot.png")}) + Do("game_end"), "save")) +
        Entry("room_code", roomCode) + Entry("tell_start", Show(Sum(Text("start "), Str(Var("self.$depth"))))) +
        DrawEntry() + Entry("tell_begin", Tell("begin", 1, "b")) + Entry("tell_end", Tell("end", 1, "e")) +
        Entry("tell_pre", Tell("pre", 1, "p")) + Entry("tell_post", Tell("post", 1, "p")) +
        Entry("tell_guibegin", Tell("guibegin", 1, "g")) + Entry("tell_gui", Tell("gui", 1, "g")) +
        Entry("tell_guiend", Tell("guiend", 1, "g"));
    std::string rooms = "rooms\nroom first width=160 height=120 colour=0 creation=room_code";
    if (room.view) rooms += " views\n  view x=0 y=0 w=160 h=120 port_w=160 port_h=120";
    rooms += "\n";
    if (room.tiles) rooms += "  tile 0 48 0 16 16 40 0 depth=5\n  tile 0 64 0 16 16 60 0 depth=0\n";
    rooms +=
        "  instance obj_mid 8 0\n  instance obj_ctl 0 0\n  instance obj_front 16 0\n  instance obj_back 0 0\n"
        "end\nroom_order first\n";
    // The three instances' object: obj_mid and obj_front inherit its events.
    const std::string back =
        "object obj_back depth=10 sprite=0\n"
        "  event other room_start code=tell_start\n"
        "  event draw normal code=tell_draw\n"
        "  event draw 72 code=tell_begin\n"
        "  event draw 73 code=tell_end\n"
        "  event draw 76 code=tell_pre\n"
        "  event draw 77 code=tell_post\n"
        "  event draw 74 code=tell_guibegin\n"
        "  event draw gui code=tell_gui\n"
        "  event draw 75 code=tell_guiend\n";
    return "format 16\nname \"" + name +
           "\"\nwindow 160 120\nwindow_colour 0x000000\nvariable global steps slot=0\n"
           "variable global type slot=1\nvariable global sys5 slot=2\nvariable global sys0 slot=3\n" +
           kGraphics + "code\n" + code +
           "end\nobjects\nobject obj_ctl depth=1000\n  event step normal code=ctl_step\n" + back +
           "object obj_mid depth=0 sprite=1 parent=obj_back\nobject obj_front depth=-5 sprite=2 parent=obj_back\n" +
           "end\n" + rooms;
}

// The lines of the output that start with `tag` and a blank.
std::vector<std::string> Tagged(const std::string& out, const std::string& tag) {
    std::vector<std::string> lines;
    for (const std::string& line : Lines(out))
        if (line.rfind(tag + " ", 0) == 0) lines.push_back(line);
    return lines;
}

std::string DrawLine(int depth, const std::vector<int>& under) {
    std::string line = "draw " + std::to_string(depth);
    for (int c : under) line += " " + std::to_string(c);
    return line;
}

}  // namespace

TEST(Depth_Order_EndToEnd, DeeperContentsAreDrawnFirstAndSeenByNearerInstances) {
    struct Case {
        const char* why;
        Room room;
    };
    const Case cases[] = {
        {"tiles and particle systems merged with the instances", {true, true, false}},
        {"instances alone (no tiles, no particle systems)", {false, false, false}},
        {"particle systems without tiles", {false, true, false}},
        {"tiles without particle systems", {true, false, false}},
        {"tiles and particle systems drawn through a view", {true, true, true}},
        {"instances alone drawn through a view", {false, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const bool t = c.room.tiles, p = c.room.particles;
        GameFolder folder(DepthGame(c.room, "E2EDepth"));
        const RunResult r = folder.Start({{}, {}, {}, false});
        ASSERT_EQ(r.exitCode, 0) << r.err << folder.Output();
        const std::string out = folder.Output();
        // The room start event walks the active list itself: ascending depth, whatever the placing
        // order.
        EXPECT_EQ(Tagged(out, "start"), (std::vector<std::string>{"start -5", "start 0", "start 10"})) << out;
        // Probes in kProbes order. Depth 10 comes first and finds nothing drawn; depth 0 finds the
        // red sprite and what lies at depth 5, but not the particle system and the tile of its own
        // depth; depth -5 finds everything, the tile of depth 0 over the particle of depth 0.
        const std::vector<std::string> expected = {
            DrawLine(10, {kBlack, kBlack, kBlack, kBlack, kBlack, kBlack}),
            DrawLine(0, {kRed, kBlack, t ? kYellow : kBlack, p ? kMagenta : kBlack, kBlack, kBlack}),
            DrawLine(-5, {kGreen, kGreen, t ? kYellow : kBlack, p ? kMagenta : kBlack,
                          t ? kWhite : (p ? kMagenta : kBlack), p ? kMagenta : kBlack}),
        };
        EXPECT_EQ(Tagged(out, "draw"), expected) << out;
        // The end of the frame: the nearest content on top where they overlap.
        const PngPixels shot = ReadPng(folder.Data() + "/korvane/E2EDepth/shot.png");
        ASSERT_EQ(shot.width, 160);
        struct Pixel {
            const char* why;
            int x, y;
            std::string rgba;
        };
        const Pixel pixels[] = {
            {"the red sprite alone", 4, 4, "ff0000ff"},
            {"green (depth 0) over red (depth 10)", 10, 4, "00ff00ff"},
            {"blue (depth -5) over green (depth 0)", 18, 4, "0000ffff"},
            {"the blue sprite alone", 28, 4, "0000ffff"},
            {"the tile of depth 5", 44, 4, t ? "ffff00ff" : "000000ff"},
            {"the particle of depth 5", 90, 12, p ? "ff00ffff" : "000000ff"},
            {"the tile of depth 0 over the particle of depth 0", 72, 12,
             t ? "ffffffff" : (p ? "ff00ffff" : "000000ff")},
            {"the particle of depth 0", 76, 12, p ? "ff00ffff" : "000000ff"},
        };
        for (const Pixel& px : pixels) EXPECT_EQ(shot.At(px.x, px.y), px.rgba) << px.why;
    }
}

// Every event of the drawn frame walks the instances in the drawing order: deepest first. The
// pre-draw, draw-begin, draw-end and post-draw events, and the three events of the GUI pass.
TEST(Depth_Order_EndToEnd, TheOtherDrawEventsAndTheGuiPassRunDeepestFirst) {
    for (const bool view : {false, true}) {
        SCOPED_TRACE(view ? "views on" : "views off");
        GameFolder folder(DepthGame({true, true, view}, "E2EDepthEvents"));
        const RunResult r = folder.Start({{}, {}, {}, false});
        ASSERT_EQ(r.exitCode, 0) << r.err << folder.Output();
        const std::string out = folder.Output();
        for (const char* tag : {"pre", "begin", "end", "post", "guibegin", "gui", "guiend"}) {
            const std::string t = tag;
            EXPECT_EQ(Tagged(out, t), (std::vector<std::string>{t + " 10", t + " 0", t + " -5"})) << out;
        }
        // The events of one frame in the pipeline's order.
        std::vector<std::string> kinds;
        for (const std::string& line : Lines(out)) {
            const std::string kind = line.substr(0, line.find(' '));
            if (kind != "start" && (kinds.empty() || kinds.back() != kind)) kinds.push_back(kind);
        }
        EXPECT_EQ(kinds, (std::vector<std::string>{"pre", "begin", "draw", "end", "post", "guibegin", "gui", "guiend"}))
            << out;
    }
}

// Instances of equal depth are drawn in the order they were created, whether the room's contents
// are merged with tiles and particle systems or drawn as a plain list: the green instance, placed
// first, under the red one, though the red one's object comes first. Both also run their draw
// events in that order.
TEST(Depth_Order_EndToEnd, EqualDepthsDrawInTheOrderOfCreation) {
    const std::string code =
        Entry("ctl_step", Increment("steps") +
                              IfGlobal("steps", 2, Do("screen_save", {Text("shot.png")}) + Do("game_end"), "save")) +
        Entry("room_code", Set("global.$steps", Num(0))) +
        Entry("tie_draw",
              IfGlobal("steps", 1, Show(Sum(Text("tie "), Str(Var("self.$sprite_index")))), "first") + Do("draw_self"));
    for (const bool merged : {false, true}) {
        SCOPED_TRACE(merged ? "merged with a tile" : "a plain list of instances");
        GameFolder folder(
            "format 16\nname \"E2EDepthTies\"\nwindow 160 120\nwindow_colour 0x000000\n"
            "variable global steps slot=0\n" +
            std::string(kGraphics) + "code\n" + code +
            "end\nobjects\nobject obj_ctl\n  event step normal code=ctl_step\n"
            "object obj_red depth=3 sprite=0\n  event draw normal code=tie_draw\n"
            "object obj_green depth=3 sprite=1\n  event draw normal code=tie_draw\nend\n"
            "rooms\nroom first width=160 height=120 colour=0 creation=room_code\n" +
            (merged ? "  tile 0 48 0 16 16 100 100 depth=50\n" : "") +
            "  instance obj_green 8 0\n  instance obj_ctl 0 0\n  instance obj_red 0 0\n"
            "end\nroom_order first\n");
        const RunResult r = folder.Start({{}, {}, {}, false});
        ASSERT_EQ(r.exitCode, 0) << r.err << folder.Output();
        EXPECT_EQ(Tagged(folder.Output(), "tie"), (std::vector<std::string>{"tie 1", "tie 0"})) << folder.Output();
        const PngPixels shot = ReadPng(folder.Data() + "/korvane/E2EDepthTies/shot.png");
        EXPECT_EQ(shot.At(12, 4), "ff0000ff") << "the red instance, created second, over the green one";
        EXPECT_EQ(shot.At(20, 4), "00ff00ff");
    }
}
