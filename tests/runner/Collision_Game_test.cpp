// Collision events through the game's steps, run in process so that the sprites of the test
// (16 x 16 boxes) stand behind the runner's sprite lookup: a child of A meeting B gets one event
// a step, a solid pair moves back before its events, and instance_change into its own object or
// after instance_destroy runs no further events.
#include <gtest/gtest.h>

#include "support/InProcessGame.h"
#include "runner/Sprite_Shape.h"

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

}  // namespace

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
    const SpriteShapeHooks saved = g_SpriteShapes;
    g_SpriteShapes.get = Square16;
    {
        GameFolder folder(desc);
        InProcessGame game(folder);
        ASSERT_TRUE(game.Start());
        g_SpriteShapes.get = Square16;
        EXPECT_EQ(game.NewOutput(), "changer create\nchanger destroy\n");
        game.Tick();
        game.Tick();
        // Per step: a and its child each meet their b once; the mover, moved to 204 into the
        // solid wall, is back at 200 when its event runs and after the second try.
        const std::string step = "meets b: 100001\nmeets b: 100003\nmover at 200\nmover ends at 200\n";
        EXPECT_EQ(game.NewOutput(), step + step);
    }
    g_SpriteShapes = saved;
}
