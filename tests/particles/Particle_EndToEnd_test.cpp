// Particle systems in built games: the texts games see and the runner log, and the pixels of
// frames drawn on SDL's offscreen driver (screen saves read back as PNG).
#include <gtest/gtest.h>

#include "drawing/Png_Reader.h"
#include "support/GameCode.h"
#include "support/RunnerLaunch.h"

using namespace e2e;
using runner_test::GameFolder;
using runner_test::RunResult;

namespace {

// SquareType and Create refer to these names through G, so every game description built here
// carries this block ahead of its code section.
const std::string kGlobals =
    "variable global steps slot=0\nvariable global sys slot=1\nvariable global t1 slot=2\nvariable global t2 slot=3\n";

std::string G(const std::string& name) { return Var("global.$" + name); }

// A square type of a colour (script colour), living long and standing still.
std::string SquareType(const std::string& global, int colour, bool additive = false) {
    // Returns script text rather than running anything: the type's index goes into the named
    // global first, and the later calls read it back from there. The life of 1000 outlasts the two
    // steps of a screenshot game. The blend call is added only for additive types, so the others
    // keep the mode a new type starts with.
    return Set("global.$" + global, Call("part_type_create")) + Do("part_type_shape", {G(global), Num(2)}) +
           Do("part_type_colour1", {G(global), Num(colour)}) + Do("part_type_life", {G(global), Num(1000), Num(1000)}) +
           (additive ? Do("part_type_blend", {G(global), Num(1)}) : "");
}
std::string Create(const std::string& type, double x, double y) {
    // Reads the system from the global sys, so the script text placed before this must already
    // have stored one there. ShotGame does that ahead of its setup, while the text test does it
    // itself.
    return Do("part_particles_create", {G("sys"), Real(x), Real(y), G(type), Num(1)});
}

// A black 320 x 240 room in a window of its size whose creation code runs `setup`; the frame of
// step 1 is saved in step 2 and the game ends. `objects` adds objects (placed by `instances`).
std::string ShotGame(const std::string& setup, const std::string& entries = "", const std::string& objects = "",
                     const std::string& instances = "") {
    // The counter is zeroed in the creation code and raised at each step. At 1 nothing is saved,
    // so a frame gets drawn; at 2 the save picks up that frame and the game ends. The system is
    // made before setup because the setup text uses global.$sys.
    const std::string code =
        Entry("step", Increment("steps") +
                          IfGlobal("steps", 2, Do("screen_save", {Text("shot.png")}) + Do("game_end"), "save")) +
        Entry("room_code", Set("global.$steps", Num(0)) + Set("global.$sys", Call("part_system_create")) + setup) +
        entries;
    // Room and window share one size, so a pixel of the shot has the same coordinates as a point
    // in the room. The objects and instances texts are spliced in just before the "end" of their
    // sections and must therefore be whole lines.
    return "format 16\nname \"E2EParticles\"\nwindow 320 240\nwindow_colour 0x000000\n" + kGlobals + "code\n" + code +
           "end\nobjects\nobject obj_shooter\n  event step normal code=step\n" + objects +
           "end\nrooms\nroom first colour=0 width=320 height=240 creation=room_code\n  instance obj_shooter 0 0\n" +
           instances + "end\nroom_order first\n";
}

PngPixels Shot(const std::string& description) {
    // The exit code is checked with EXPECT because the ASSERT macros of GoogleTest return without
    // a value and cannot stand in a function that returns pixels. After a bad exit the read is
    // still attempted.
    GameFolder folder(description);
    const RunResult r = folder.Start({{}, {}, {}, false});
    EXPECT_EQ(r.exitCode, 0) << r.err << folder.Output();
    return ReadPng(folder.Data() + "/korvane/E2EParticles/shot.png");
}

}  // namespace

TEST(Particle_EndToEnd, GamesSeeTheSpawnErrorTheLogLinesAndDestroyedSystems) {
    // The type names itself as its step type, which is what raises the spawn error. One particle
    // and one update by hand, with the system destroyed in the same creation code, give exactly
    // one error. System 99 was never made, and the last two lines query the system after it is
    // destroyed.
    const std::string room =
        SquareType("t1", 255) + Do("part_type_step", {G("t1"), Num(1), G("t1")}) +
        Set("global.$sys", Call("part_system_create")) + Create("t1", 10, 10) + Do("part_system_update", {G("sys")}) +
        Do("part_particles_create", {Num(99), Num(0), Num(0), G("t1"), Num(1)}) +
        Do("part_emitter_stream", {Num(99), Num(0), G("t1"), Num(1)}) + Do("part_system_destroy", {G("sys")}) +
        Show(Text("emitter ") + Call("string", {Call("part_emitter_create", {G("sys")})}) + "    add.v.v\n") +
        Show(Text("count ") + Call("string", {Call("part_particles_count", {G("sys")})}) + "    add.v.v\n");
    GameFolder folder(RoomGame("format 16\nname \"E2EParticleTexts\"\n" + kGlobals, room));
    folder.Run();
    const std::string out = folder.Output(), log = folder.RunnerLog();
    // The lines checked next come from code after the faulty update, so they also show that the
    // script went on past the error.
    EXPECT_EQ(CountOf(out, "Error: a particle cannot spawn another of the same type"), 1) << out;
    EXPECT_NE(out.find("emitter -1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("count 0\n"), std::string::npos) << out;
    EXPECT_NE(log.find("part_particles_create :: particle system does not exist!\n"), std::string::npos) << log;
    EXPECT_NE(log.find("part_emitter_stream :: particle system does not exist!\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Part Create Textures\n"), std::string::npos) << log;
}

TEST(Particle_EndToEnd, ASquareParticleDrawsItsQuadCentredOnItsTruncatedPositionInItsColour) {
    // Red at (100.7, 80.9): the quad is centred on (100, 80); the square fills 0.9 of each half.
    const PngPixels shot = Shot(ShotGame(SquareType("t1", 0x0000FF) + Create("t1", 100.7, 80.9)));
    struct Probe {
        int x, y;
        const char* pixel;
    };
    // With a half side of 32, the filled part reaches 28.8 from the centre. Pixel centres lie at
    // half coordinates, so 72 and 127 are both 27.5 away from 100 and inside, while 66 and 134 are
    // 33.5 and 34.5 away, beyond the quad itself.
    const Probe probes[] = {{100, 80, "ff0000ff"}, {72, 52, "ff0000ff"}, {127, 107, "ff0000ff"},
                            {66, 80, "000000ff"},  {134, 80, "000000ff"}, {100, 46, "000000ff"},
                            {100, 114, "000000ff"}};
    for (const Probe& p : probes) EXPECT_EQ(shot.At(p.x, p.y), p.pixel) << p.x << ", " << p.y;
}

TEST(Particle_EndToEnd, BlendingDrawOrderAndDepthAgainstInstances) {
    struct Case {
        const char* why;
        std::string setup, objects, instances;
        const char* centre;
    };
    // A blue rectangle drawn by an instance of depth 0 under (or over) the particles.
    const std::string box =
        Entry("box_draw", Do("draw_set_colour", {Num(0xFF0000)}) +
                              Do("draw_rectangle", {Num(60), Num(40), Num(140), Num(120), Num(0)}));
    // Depth 0 is what the cases compare the system's depth with. The rectangle covers (100, 80),
    // so the probed pixel tells which of the two was drawn last.
    const std::string boxObject = "object obj_box depth=0\n  event draw normal code=box_draw\n";
    const std::string boxInstance = "  instance obj_box 0 0\n";
    // Script colours hold red in the low byte, while the pixel text starts with red: 0x0000FF is
    // expected as ff0000ff. In each two-type case t1's particle is created first, so it is the
    // older one. Where nothing is drawn, the black of the room remains.
    const Case cases[] = {
        {"additive red and green add up to yellow",
         SquareType("t1", 0x0000FF, true) + SquareType("t2", 0x00FF00, true) + Create("t1", 100, 80) +
             Create("t2", 100, 80),
         "", "", "ffff00ff"},
        {"normal blending: the newer particle on top", SquareType("t1", 0x0000FF) + SquareType("t2", 0x00FF00) +
                                                           Create("t1", 100, 80) + Create("t2", 100, 80),
         "", "", "00ff00ff"},
        {"newest first: the older particle on top",
         SquareType("t1", 0x0000FF) + SquareType("t2", 0x00FF00) + Create("t1", 100, 80) + Create("t2", 100, 80) +
             Do("part_system_draw_order", {G("sys"), Num(0)}),
         "", "", "ff0000ff"},
        {"equal depth: the instance first, the system over it", SquareType("t1", 0x0000FF) + Create("t1", 100, 80),
         boxObject, boxInstance, "ff0000ff"},
        {"a deeper system under the instance",
         SquareType("t1", 0x0000FF) + Create("t1", 100, 80) + Do("part_system_depth", {G("sys"), Num(1)}), boxObject,
         boxInstance, "0000ffff"},
        {"a system at -1e8 is never drawn by the room",
         SquareType("t1", 0x0000FF) + Create("t1", 100, 80) + Do("part_system_depth", {G("sys"), Real(-1e8)}), "", "",
         "000000ff"},
        {"automatic drawing off", SquareType("t1", 0x0000FF) + Create("t1", 100, 80) +
                                       Do("part_system_automatic_draw", {G("sys"), Num(0)}),
         "", "", "000000ff"},
    };
    // Each case builds and runs a game of its own, so no type or system carries over. The box's
    // code entry is passed only when the case has an object that uses it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const PngPixels shot = Shot(ShotGame(c.setup, c.objects.empty() ? "" : box, c.objects, c.instances));
        EXPECT_EQ(shot.At(100, 80), c.centre);
    }
}
