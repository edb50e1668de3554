// Outside-room, boundary and collision events.
#include "ObjectRoom_Fixture.h"

#include "runner/IO_Input.h"
#include "runner/Variable_Host.h"
#include "vm/Variable_BuiltIn.h"

namespace {

// t_move(dx): moves self by dx (the interpreter's own variable access is not needed here).
void T_Move(RValue*, CInstance* self, CInstance*, int32_t, RValue* a) {
    if (self != nullptr) self->SetPosition(self->x + static_cast<float>(a[0].val), self->y);
}

bool Sprite16(int32_t index, SpriteInfo* out) {
    if (index != 0) return false;
    *out = SpriteInfo{16, 16, 0, 0, 1};
    return true;
}

std::string MoveCode(const std::string& name, int32_t dx) {
    return ".code " + name + "\n    push.i " + std::to_string(dx) + "\n    conv.i.v\n    call.i t_move 1\n    popz.v\n    exit.i\n";
}

class OtherTest : public ObjectRoomTest {
protected:
    VariableDrawingHooks savedDrawing;
    void SetUp() override {
        ObjectRoomTest::SetUp();
        savedDrawing = g_VariableDrawing;
        Function_Add("t_move", T_Move, 1, 0);
    }
    void TearDown() override {
        g_VariableDrawing = savedDrawing;
        ObjectRoomTest::TearDown();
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
    g_VariableDrawing.spriteInfo = Sprite16;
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
    Instance_Lookup(100001)->xprevious = 10;
    Tick();  // a at 20: boxes overlap; a is solid, so both go back to their previous positions
    EXPECT_EQ(Out(), "a hits b\nb hits a\n");
    EXPECT_FLOAT_EQ(Instance_Lookup(100001)->x, 10);
}

namespace {
// The left button of mouse device 0 as the input layer holds it.
void SetLeft(bool held, bool pressed) {
    g_Input.devices[0].down[0] = held ? 1 : 0;
    g_Input.devices[0].pressed[0] = pressed ? 1 : 0;
}
int32_t s_px = 5, s_py = 5;
void Pointer(int32_t, int32_t* x, int32_t* y) {
    *x = s_px;
    *y = s_py;
}
}  // namespace

TEST_F(OtherTest, HoldingTheLeftButtonOverAnInstance) {
    g_VariableDrawing.spriteInfo = Sprite16;
    // The input starts as at a game's start; the pointer's room position is the test's.
    void (*savedPointer)(int32_t, int32_t*, int32_t*) = IO_MouseRoomPositionHook;
    IO_MouseRoomPositionHook = Pointer;
    IO_Init();
    s_px = s_py = 5;
    const std::string code = PrintCode("left", "left") + PrintCode("glob", "glob left") + PrintCode("pressed", "pressed") +
                             PrintCode("any_pressed", "any pressed") + PrintCode("glob_pressed", "glob pressed") +
                             PrintCode("enter", "enter") + PrintCode("leave", "leave");
    ObjectDesc under;
    under.name = "under";
    under.sprite = 0;
    under.events = {{6, 0, 0}, {6, 4, 2}, {6, 10, 5}, {6, 11, 6}};
    ObjectDesc watcher;
    watcher.name = "watcher";
    watcher.events = {{6, 50, 1}, {6, 12, 3}, {6, 53, 4}};
    objects = {under, watcher};
    RoomDesc r;
    r.name = "r";
    r.instances = {{0, 0, 0, 100001, -1, 1, 1, 0xFFFFFFFF, 0}, {300, 300, 1, 100002, -1, 1, 1, 0xFFFFFFFF, 0}};
    rooms.push_back(r);
    ASSERT_TRUE(Load(code));
    StartGame();
    SetLeft(true, true);
    Tick();
    EXPECT_EQ(Out(), "left\nglob left\npressed\nany pressed\nglob pressed\nenter\n");
    SetLeft(true, false);
    Tick();
    EXPECT_EQ(Out(), "left\nglob left\n");
    SetLeft(false, false);
    s_px = 200;
    Tick();
    EXPECT_EQ(Out(), "leave\n");
    IO_Shutdown();
    IO_Clear();
    IO_MouseRoomPositionHook = savedPointer;
}

namespace {
// Key 200 held and pressed (or neither) as the input layer holds it.
void SetKey200(bool down) {
    g_Input.current.down[200] = down ? 1 : 0;
    g_Input.current.pressed[200] = down ? 1 : 0;
}
}  // namespace

TEST_F(OtherTest, KeyEventsReachKeysAbove128AndNoKeyRunsEveryStep) {
    IO_Clear();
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
    SetKey200(true);
    Tick();
    EXPECT_EQ(Out(), "key 200\npress 200\nany key\n");
    SetKey200(false);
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
