// Outside-room, boundary, collision, mouse and key events.
#include "ObjectRoom_Fixture.h"

#include "GameDesc.h"
#include "support/InProcessGame.h"
#include "support/SdlEvents.h"
#include "runner/IO_Input.h"
#include "vm/Variable_BuiltIn.h"

using namespace e2e;
using runner_test::GameFolder;
using runner_test::InProcessGame;

namespace {

// A code entry that moves its instance dx pixels right (x += dx).
std::string MoveCode(const std::string& name, int32_t dx) {
    const std::string x = BuiltinVar("x");
    return Entry(name, Sum(Var(x), Num(dx)) + Store(x));
}

// Sprite 0: a 16 x 16 box from its own texture page.
const char* const kBoxSprite = R"(graphics
page sheet 16 16 png
rect sheet 0 0 16 16 0xFFFF0000
entry box sheet 0 0 16 16
sprite spr_box 16 16 frames=box
end
)";

class OtherTest : public ObjectRoomTest {
protected:
    // The box sprite goes into the built file beside the objects and rooms.
    void AddBoxSprite() {
        std::string error;
        ASSERT_TRUE(GameDesc_Parse(kBoxSprite, builder, &error)) << error;
    }
};

}  // namespace

TEST_F(OtherTest, OutsideRoomFiresOncePerExitAndTheEdgeIsInside) {
    // Without a sprite: position tests. The room is 100 wide; the instance starts at x = 90 and
    // moves 10 right each step: 100 is on the edge (inside), 110 is outside.
    const std::string code = MoveCode("walk", 10) + PrintCode("out", "outside") + PrintCode("edge", "boundary");
    ObjectDesc o;
    o.name = "walker";
    o.events = {{3, 1, 0}, {7, 0, 1}, {7, 1, 2}};
    objects.push_back(o);
    RoomDesc r;
    r.name = "r";
    r.width = 100;
    r.instances = {{90, 10, 0, 100001, -1, 1, 1, 0xFFFFFFFF, 0}};
    rooms.push_back(r);
    ASSERT_TRUE(Load(code));
    StartGame();
    Tick();  // x = 100: on the edge
    EXPECT_EQ(Out(), "");
    Tick();  // x = 110: outside once, boundary every step while not inside
    EXPECT_EQ(Out(), "outside\nboundary\n");
    Tick();
    EXPECT_EQ(Out(), "boundary\n");
    // Back inside, then out again: a second outside event.
    Instance_Lookup(100001)->SetPosition(50, 10);
    Tick();
    EXPECT_EQ(Out(), "");
    Instance_Lookup(100001)->SetPosition(150, 10);
    Tick();
    EXPECT_EQ(Out(), "outside\nboundary\n");
}

TEST_F(OtherTest, CollisionEventsRunForBothAndSolidPairsAreMovedBack) {
    AddBoxSprite();
    const std::string code = MoveCode("right", 10) + PrintCode("hit_b", "a hits b") + PrintCode("hit_a", "b hits a");
    ObjectDesc a;
    a.name = "a";
    a.sprite = 0;
    a.solid = true;
    a.events = {{3, 1, 0}, {4, 1, 1}};
    ObjectDesc b;
    b.name = "b";
    b.sprite = 0;
    b.events = {{4, 0, 2}};
    objects = {a, b};
    RoomDesc r;
    r.name = "r";
    r.instances = {{0, 0, 0, 100001, -1, 1, 1, 0xFFFFFFFF, 0}, {30, 0, 1, 100002, -1, 1, 1, 0xFFFFFFFF, 0}};
    rooms.push_back(r);
    ASSERT_TRUE(Load(code));
    StartGame();
    ASSERT_EQ(g_CollisionPairs.size(), 1u);
    Tick();  // a at 10: its box 10..25 does not reach b at 30
    EXPECT_EQ(Out(), "");
    Tick();  // a at 20: boxes overlap; a is solid, so both go back to their previous positions
    EXPECT_EQ(Out(), "a hits b\nb hits a\n");
    EXPECT_FLOAT_EQ(Instance_Lookup(100001)->x, 10);
}

// The mouse as the desktop delivers it to a built game in a window: a 16 x 16 box under the
// pointer, and an instance far from it with the global events.
TEST(Event_Dispatch_Other, HoldingTheLeftButtonOverAnInstance) {
    const std::string code = Entry("left", Say("left")) + Entry("glob", Say("glob left")) +
                             Entry("pressed", Say("pressed")) + Entry("any_pressed", Say("any pressed")) +
                             Entry("glob_pressed", Say("glob pressed")) + Entry("enter", Say("enter")) +
                             Entry("leave", Say("leave"));
    const std::string desc = "format 16\nname \"MouseHold\"\n" + std::string(kBoxSprite) + "code\n" + code + R"(end
objects
object obj_under sprite=0
  event mouse left_button code=left
  event mouse left_press code=pressed
  event mouse mouse_enter code=enter
  event mouse mouse_leave code=leave
object obj_watcher
  event mouse global_left_button code=glob
  event mouse 12 code=any_pressed
  event mouse global_left_press code=glob_pressed
end
rooms
room first width=640 height=480
  instance obj_under 0 0
  instance obj_watcher 300 300
end
room_order 0
)";
    GameFolder folder(desc);
    InProcessGame game(folder);
    ASSERT_TRUE(game.Start());
    runner_test::PushMouseMotion(200, 5);
    game.Tick();
    EXPECT_EQ(game.NewOutput(), "");
    runner_test::PushMouseMotion(5, 5);
    runner_test::PushLeftButton(5, 5, true);
    game.Tick();
    EXPECT_EQ(game.NewOutput(), "left\nglob left\npressed\nany pressed\nglob pressed\nenter\n");
    game.Tick();
    EXPECT_EQ(game.NewOutput(), "left\nglob left\n");
    runner_test::PushLeftButton(5, 5, false);
    runner_test::PushMouseMotion(200, 5);
    game.Tick();
    EXPECT_EQ(game.NewOutput(), "leave\n");
}

TEST_F(OtherTest, KeyEventsReachKeysAbove128AndNoKeyRunsEveryStep) {
    // Key 200 goes down and up through the window's key messages; the input starts as a game's
    // does.
    IO_Clear();
    IO_ResetKeyMap();
    const std::string code = PrintCode("nokey", "no key") + PrintCode("k200", "key 200") + PrintCode("p200", "press 200") +
                             PrintCode("any", "any key") + PrintCode("nopress", "no press");
    ObjectDesc o;
    o.name = "keys";
    o.events = {{5, 0, 0}, {5, 200, 1}, {9, 200, 2}, {5, 1, 3}, {9, 0, 4}};
    objects.push_back(o);
    RoomDesc r;
    r.name = "r";
    r.instances = {{0, 0, 0, 100001, -1, 1, 1, 0xFFFFFFFF, 0}};
    rooms.push_back(r);
    ASSERT_TRUE(Load(code));
    StartGame();
    Tick();
    EXPECT_EQ(Out(), "no key\nno press\n");
    IO_OnKeyDown(200, 0, false);
    Tick();
    EXPECT_EQ(Out(), "key 200\npress 200\nany key\n");
    Tick();
    EXPECT_EQ(Out(), "key 200\nany key\nno press\n");
    IO_OnKeyUp(200, 0);
    Tick();
    EXPECT_EQ(Out(), "no key\nno press\n");
}

namespace {
// Sets a built-in variable as a script's assignment does.
void SetBuiltin(const char* name, double value) {
    if (BuiltinVariable_Find(name) < 0) BuiltinVariable_Init();
    const int32_t id = BuiltinVariable_Find(name);
    ASSERT_GE(id, 0) << name;
    const RValue v = RValue_MakeReal(value);
    ASSERT_TRUE(BuiltinVariable_Get(id)->setter(nullptr, ARRAY_INDEX_NONE, &v)) << name;
}
}  // namespace

TEST_F(OtherTest, LivesAndHealthFireTheirEventsOnTheWayDown) {
    const std::string code = PrintCode("lives", "no more lives") + PrintCode("health", "no more health");
    ObjectDesc o;
    o.name = "watcher";
    o.events = {{7, 6, 0}, {7, 9, 1}};
    objects.push_back(o);
    RoomDesc r;
    r.name = "r";
    r.instances = {{0, 0, 0, 100001, -1, 1, 1, 0xFFFFFFFF, 0}};
    rooms.push_back(r);
    ASSERT_TRUE(Load(code));
    StartGame();
    Out();
    g_RunnerGameState.lives = 3;
    SetBuiltin("lives", 0);
    SetBuiltin("lives", 0);
    EXPECT_EQ(Out(), "no more lives\n");
    g_RunnerGameState.health = 10;
    SetBuiltin("health", 0.5);
    EXPECT_EQ(Out(), "");
    SetBuiltin("health", 0);
    EXPECT_EQ(Out(), "no more health\n");
}
