// Collision events and mouse events of instances through the game's steps, run in process so
// that the sprites of the test (16 x 16 boxes, one of them a precise ring) stand behind the
// runner's sprite lookup: a child of A meeting B gets one event a step, a solid pair moves back
// before its events, instance_change into its own object or after instance_destroy runs no
// further events, and the pointer meets an instance only over a solid cell of its mask.
#include <gtest/gtest.h>

#include "support/InProcessGame.h"
#include "support/SdlEvents.h"
#include "runner/Sprite_Shape.h"

#include <vector>

using namespace e2e;
using runner_test::GameFolder;
using runner_test::InProcessGame;

namespace {

bool Square16(int32_t index, SpriteShape* out) {
    if (index != 0) return false;
    *out = SpriteShape{};
    out->width = out->height = 16;
    out->bboxRight = out->bboxBottom = 15;
    out->frameCount = 1;
    return true;
}

// Sprite 1: a precise 16 x 16 ring, two pixels thick, round a hole of 12 x 12 (cells 2..13).
std::vector<uint8_t> RingCells() {
    std::vector<uint8_t> cells(16 * 16, 1);
    for (int y = 2; y < 14; ++y)
        for (int x = 2; x < 14; ++x) cells[size_t(y * 16 + x)] = 0;
    return cells;
}
const std::vector<uint8_t> g_ring = RingCells();
const uint8_t* const g_ringMasks[] = {g_ring.data()};

bool SquareAndRing(int32_t index, SpriteShape* out) {
    if (index == 0) return Square16(0, out);
    if (index != 1) return false;
    Square16(0, out);
    out->precise = 1;
    out->maskCount = 1;
    out->masks = g_ringMasks;
    return true;
}

// Runs the game in the test process with `lookup` behind the runner's sprite lookup (the
// runner's start installs its own, so the test's goes in again once the game has started);
// `play` drives the started game.
template <typename Play>
void PlayWithSprites(const std::string& desc, bool (*lookup)(int32_t, SpriteShape*), Play play) {
    const SpriteShapeHooks saved = g_SpriteShapes;
    g_SpriteShapes.get = lookup;
    {
        GameFolder folder(desc);
        InProcessGame game(folder);
        if (game.Start()) {
            g_SpriteShapes.get = lookup;
            play(game);
        } else {
            ADD_FAILURE() << "the game did not start";
        }
    }
    g_SpriteShapes = saved;
}

}  // namespace

// The instance mouse events test the pointer against the sprite's mask: over the ring's hole the
// pointer is inside the box but not over the instance, so no event, and no enter before the
// pointer reaches the ring itself.
TEST(Collision_Game, MouseEventsOfInstancesTestTheMask) {
    const std::string code = Entry("over", Say("over the ring")) + Entry("enter", Say("entered the ring")) +
                             Entry("leave", Say("left the ring"));
    const std::string desc = "format 16\nname \"MouseMasks\"\ncode\n" + code + R"(end
objects
object obj_ring sprite=1
  event mouse no_button code=0
  event mouse mouse_enter code=1
  event mouse mouse_leave code=2
end
rooms
room first width=640 height=480
  instance obj_ring 100 100
end
room_order 0
)";
    PlayWithSprites(desc, SquareAndRing, [](InProcessGame& game) {
        const struct {
            int x, y;
            const char* want;
        } moves[] = {
            {108, 108, ""},                                   // the hole: inside the box only
            {113, 102, ""},                                   // the hole's far corner
            {114, 108, "over the ring\nentered the ring\n"},  // the ring's right side
            {101, 101, "over the ring\n"},                    // its top-left part
            {108, 110, "left the ring\n"},                    // back in the hole
            {116, 108, ""},                                   // right of the box
        };
        game.Tick();
        game.NewOutput();
        for (const auto& m : moves) {
            runner_test::PushMouseMotion(m.x, m.y);
            game.Tick();
            EXPECT_EQ(game.NewOutput(), m.want) << m.x << ", " << m.y;
        }
    });
}

TEST(Collision_Game, ChildPairsSolidPairsAndInstanceChange) {
    const std::string code =
        Entry("a_meets_b", Show(Sum(Text("meets b: "), Call("string", {Var("self.$id")})))) +              // 0
        Entry("mover_meets_wall", Show(Sum(Text("mover at "), Call("string", {Var("self.$x")})))) +        // 1
        Entry("mover_end", Show(Sum(Text("mover ends at "), Call("string", {Var("self.$x")})))) +          // 2
        Entry("changer_create", Say("changer create") + Do("instance_change", {Num(5), Num(1)}) +
                                    Do("instance_destroy") + Do("instance_change", {Num(1), Num(1)})) +    // 3
        Entry("changer_destroy", Say("changer destroy")) +                                                 // 4
        Entry("mover_create", Set("self.$hspeed", Num(4)));                                                // 5
    const std::string desc = "format 16\nname \"Collisions\"\ncode\n" + code + R"(end
objects
object obj_a sprite=0
  event collision obj_b code=0
object obj_b sprite=0
object obj_child sprite=0 parent=obj_a
object obj_wall sprite=0 solid
object obj_mover sprite=0
  event create 0 code=5
  event collision obj_wall code=1
  event step end code=2
object obj_changer
  event create 0 code=3
  event destroy 0 code=4
end
rooms
room first width=640 height=480
  instance obj_a 0 0
  instance obj_b 8 0
  instance obj_child 100 0
  instance obj_b 108 0
  instance obj_mover 200 0
  instance obj_wall 216 0
  instance obj_changer 300 300
end
room_order 0
)";
    PlayWithSprites(desc, Square16, [](InProcessGame& game) {
        EXPECT_EQ(game.NewOutput(), "changer create\nchanger destroy\n");
        game.Tick();
        game.Tick();
        // Per step: a and its child each meet their b once; the mover, moved to 204 into the
        // solid wall, is back at 200 when its event runs and after the second try.
        const std::string step = "meets b: 100001\nmeets b: 100003\nmover at 200\nmover ends at 200\n";
        EXPECT_EQ(game.NewOutput(), step + step);
    });
}
