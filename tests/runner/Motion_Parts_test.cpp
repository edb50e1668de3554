// The motion parts in process: path polylines, time-line moments, the motion-planning grid,
// instance boxes and motion fields, the box-level collision tests and the mask tests on small
// fixture masks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "runner/Collision_Mask.h"
#include "runner/Instance.h"
#include "runner/Instance_Collision.h"
#include "runner/Instance_Commands.h"
#include "runner/MotionGrid.h"
#include "runner/Path_Class.h"
#include "runner/Room.h"
#include "runner/Sprite_Shape.h"
#include "runner/TimeLine_Class.h"

namespace {

// Sprites of the tests, by index, seen through the sprite lookup while a test runs.
std::vector<SpriteShape> g_testSprites;
bool TestSprite(int32_t index, SpriteShape* out) {
    if (index < 0 || static_cast<size_t>(index) >= g_testSprites.size()) return false;
    *out = g_testSprites[static_cast<size_t>(index)];
    return true;
}

class WithSprites : public ::testing::Test {
protected:
    void SetUp() override {
        m_saved = g_SpriteShapes;
        g_SpriteShapes.get = TestSprite;
        g_testSprites.clear();
    }
    void TearDown() override { g_SpriteShapes = m_saved; }
    // A sprite of w x h whose box is its whole frame.
    static int32_t AddSprite(int32_t w, int32_t h, int32_t ox, int32_t oy, bool precise = false) {
        SpriteShape s;
        s.width = w;
        s.height = h;
        s.xorigin = ox;
        s.yorigin = oy;
        s.frameCount = 1;
        s.bboxRight = w - 1;
        s.bboxBottom = h - 1;
        s.precise = precise ? 1 : 0;
        g_testSprites.push_back(s);
        return static_cast<int32_t>(g_testSprites.size() - 1);
    }

private:
    SpriteShapeHooks m_saved{};
};

struct Box {
    int32_t l, t, r, b;
    bool operator==(const Box& o) const { return l == o.l && t == o.t && r == o.r && b == o.b; }
};
Box BoxOf(CInstance& i) {
    i.Compute_BoundingBox();
    return {i.bboxLeft, i.bboxTop, i.bboxRight, i.bboxBottom};
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Paths.

TEST(Path_Polyline, StraightSmoothLengthAndLookups) {
    CPath closed;
    closed.AddPoint(0, 0, 100);
    closed.AddPoint(100, 0, 100);
    closed.AddPoint(100, 100, 100);
    ASSERT_EQ(closed.Computed().size(), 4u);  // a new path is closed: the first point again
    EXPECT_EQ(closed.Computed()[3].x, 0.0f);
    EXPECT_FLOAT_EQ(closed.GetLength(), 200.0f + std::sqrt(20000.0f));

    CPath open;
    open.SetClosed(false);
    open.AddPoint(0, 0, 100);
    open.AddPoint(100, 0, 50);
    EXPECT_FLOAT_EQ(open.GetX(0.5), 50.0f);
    EXPECT_FLOAT_EQ(open.GetSpeed(0.5), 75.0f);
    EXPECT_FLOAT_EQ(open.GetX(-1), 0.0f);
    EXPECT_FLOAT_EQ(open.GetX(2), 100.0f);
    EXPECT_FLOAT_EQ(open.GetX(std::nan("")), 0.0f);
    // Travel time: 100 pixels at an average of 75 %.
    EXPECT_NEAR(open.GetTime(), 133.333f, 0.01f);

    // Smooth and open with precision 0: only the end points remain.
    CPath smooth;
    smooth.SetClosed(false);
    smooth.SetKind(1);
    smooth.SetPrecision(0);
    smooth.AddPoint(0, 0, 100);
    smooth.AddPoint(50, 80, 100);
    smooth.AddPoint(100, 0, 100);
    ASSERT_EQ(smooth.Computed().size(), 2u);
    EXPECT_FLOAT_EQ(smooth.GetLength(), 100.0f);
    smooth.SetPrecision(4);
    EXPECT_GT(smooth.Computed().size(), 3u);

    CPath same;
    same.AddPoint(5, 5, 100);
    same.AddPoint(5, 5, 100);
    EXPECT_EQ(same.GetLength(), 0.0f);
    EXPECT_EQ(same.GetY(0.7), 5.0f);
}

TEST(Path_Polyline, PrecisionKindReverseAndStoredValues) {
    CPath p;
    p.SetPrecision(20);
    EXPECT_EQ(p.GetPrecision(), 8);
    p.SetPrecision(-3);
    EXPECT_EQ(p.GetPrecision(), 0);
    p.SetKind(2);
    EXPECT_EQ(p.GetKind(), 0);
    p.SetKind(-1);
    EXPECT_EQ(p.GetKind(), 0);

    p.AddPoint(1, 0, 100);
    p.AddPoint(2, 0, 100);
    p.AddPoint(3, 0, 100);
    p.Reverse();
    EXPECT_EQ(p.GetPoint(0).x, 3.0f);
    EXPECT_EQ(p.GetPoint(1).x, 2.0f);
    EXPECT_EQ(p.GetPoint(2).x, 1.0f);
    EXPECT_EQ(p.GetPoint(7).speed, 1.0f);  // outside: the fixed point

    // A stored precision above 8 reads back as stored and computes as 8 (a deep one would
    // double the points of every leg at each level).
    std::vector<PathPoint> pts;
    for (int i = 0; i < 6; ++i) pts.push_back({float(i * 200), float((i % 2) * 300), 100});
    CPath stored, eight;
    stored.SetLoaded(1, false, 1000000, pts);
    eight.SetLoaded(1, false, 8, pts);
    EXPECT_EQ(stored.GetPrecision(), 1000000);
    EXPECT_EQ(stored.Computed().size(), eight.Computed().size());
    // Any kind but 1 computes as straight.
    stored.SetLoaded(7, false, 4, pts);
    EXPECT_EQ(stored.Computed().size(), pts.size());
}

TEST(Path_List, AddDeleteDuplicateAssign) {
    Path_FreeAll();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Path_Add(), i);
    EXPECT_TRUE(Path_Delete(2));
    EXPECT_FALSE(Path_Delete(2));
    EXPECT_STREQ(Path_GetName(2), "<undefined>");
    EXPECT_EQ(Path_Add(), 5);
    EXPECT_STREQ(Path_GetName(5), "__newpath5");
    EXPECT_EQ(Path_Find("__newpath5"), 5);
    Path_Get(1)->AddPoint(3, 4, 100);
    EXPECT_EQ(Path_Duplicate(1), 6);
    EXPECT_EQ(Path_Get(6)->GetNumber(), 1);
    EXPECT_TRUE(Path_Assign(2, 1));  // into the empty slot
    EXPECT_EQ(Path_Get(2)->GetPoint(0).y, 4.0f);
    EXPECT_FALSE(Path_Assign(9, 1));
    Path_FreeAll();
}

// ---------------------------------------------------------------------------------------------
// Time lines.

TEST(TimeLine_Moments, InsertOrderAndLookups) {
    TimeLine_Init();
    for (int i = 0; i < 4; ++i) TimeLine_Add();
    EXPECT_EQ(TimeLine_Add(), 4);
    EXPECT_STREQ(TimeLine_GetName(4), "__newtimeline4");
    CTimeLine* t = TimeLine_Get(4);
    struct Case {
        int32_t time;
        std::vector<int32_t> after;
    };
    const Case cases[] = {{20, {20}}, {10, {10, 20}}, {15, {10, 15, 20}}, {5, {5, 10, 15, 20}},
                          {30, {5, 10, 15, 20, 30}}, {15, {5, 10, 15, 20, 30}}};
    for (const Case& c : cases) {
        t->AddMomentScript(c.time, c.time);
        std::vector<int32_t> times;
        for (int32_t i = 0; i < t->GetMomentCount(); ++i) times.push_back(t->GetMomentTime(i));
        EXPECT_EQ(times, c.after) << "after adding " << c.time;
    }
    t->ClearMoment(5);
    t->ClearMoment(15);
    // 10, 20, 30 remain.
    EXPECT_EQ(t->FirstMomentFrom(20.5), 2);
    EXPECT_EQ(t->LastMomentUpTo(20.5), 1);
    EXPECT_EQ(t->LastMomentUpTo(9), -1);
    EXPECT_EQ(t->FirstMomentFrom(31), 3);
    EXPECT_EQ(t->GetMomentTime(7), 0);

    EXPECT_TRUE(TimeLine_Delete(1));
    EXPECT_STREQ(TimeLine_GetName(1), "<undefined>");
    EXPECT_EQ(TimeLine_Get(4), t);  // later time lines keep their indices
    EXPECT_EQ(TimeLine_Find("__newtimeline1"), -1);
    TimeLine_FreeAll();
}

// ---------------------------------------------------------------------------------------------
// The motion-planning grid.

namespace {
std::vector<std::pair<float, float>> Route(int32_t path) {
    std::vector<std::pair<float, float>> out;
    const CPath* p = Path_Get(path);
    for (int32_t i = 0; i < p->GetNumber(); ++i) out.emplace_back(p->GetPoint(i).x, p->GetPoint(i).y);
    return out;
}
}  // namespace

TEST(MotionGrid_Search, RoutesBlocksAndCellsAfterwards) {
    Path_FreeAll();
    const int32_t path = Path_Add();
    Path_Get(path)->AddPoint(-7, -7, 100);

    // 3 x 1 with the middle blocked: no route either way; the path stays as it was.
    const int32_t line = MotionGrid_Create(0, 0, 3, 1, 10, 10);
    MotionGrid_AddCell(line, 1, 0);
    EXPECT_FALSE(MotionGrid_Path(line, path, 5, 5, 25, 5, false));
    EXPECT_FALSE(MotionGrid_Path(line, path, 5, 5, 25, 5, true));
    EXPECT_EQ(Path_Get(path)->GetNumber(), 1);

    const int32_t g = MotionGrid_Create(0, 0, 3, 3, 10, 10);
    ASSERT_TRUE(MotionGrid_Path(g, path, 1, 2, 28, 27, true));
    EXPECT_EQ(Route(path), (std::vector<std::pair<float, float>>{{1, 2}, {15, 15}, {28, 27}}));
    ASSERT_TRUE(MotionGrid_Path(g, path, 1, 2, 28, 27, false));
    // Walking back from the goal prefers the left neighbour.
    EXPECT_EQ(Route(path), (std::vector<std::pair<float, float>>{{1, 2}, {5, 15}, {5, 25}, {15, 25}, {28, 27}}));
    EXPECT_FALSE(Path_Get(path)->GetClosed());
    for (int cx = 0; cx < 3; ++cx)
        for (int cy = 0; cy < 3; ++cy) EXPECT_EQ(MotionGrid_GetCell(g, cx, cy), 0);
    // Start and goal in one cell: the two points.
    ASSERT_TRUE(MotionGrid_Path(g, path, 1, 1, 8, 8, true));
    EXPECT_EQ(Route(path), (std::vector<std::pair<float, float>>{{1, 1}, {8, 8}}));
    // Off the grid (the right edge is outside).
    EXPECT_FALSE(MotionGrid_Path(g, path, 30, 5, 8, 8, true));
    EXPECT_FALSE(MotionGrid_Path(g, path, -1, 5, 8, 8, true));

    // A diagonal never cuts a blocked corner.
    MotionGrid_AddCell(g, 1, 0);
    ASSERT_TRUE(MotionGrid_Path(g, path, 5, 5, 15, 15, true));
    EXPECT_EQ(Route(path), (std::vector<std::pair<float, float>>{{5, 5}, {5, 15}, {15, 15}}));
    EXPECT_EQ(MotionGrid_GetCell(g, 1, 0), -1);
    EXPECT_EQ(MotionGrid_GetCell(g, 3, 0), -1);   // outside
    EXPECT_EQ(MotionGrid_GetCell(99, 0, 0), -1);  // no such grid
    MotionGrid_FreeAll();
    Path_FreeAll();
}

TEST(MotionGrid_Marking, RectanglesReuseAndALargeSearch) {
    const int32_t a = MotionGrid_Create(100, 100, 10, 10, 16, 16);
    const int32_t b = MotionGrid_Create(100, 100, 10, 10, 16, 16);
    MotionGrid_AddRectangle(a, 130, 120, 90, 170);  // corners swapped
    MotionGrid_AddRectangle(b, 90, 120, 130, 170);
    int32_t blocked = 0;
    for (int cx = 0; cx < 10; ++cx)
        for (int cy = 0; cy < 10; ++cy) {
            EXPECT_EQ(MotionGrid_GetCell(a, cx, cy), MotionGrid_GetCell(b, cx, cy));
            blocked += MotionGrid_GetCell(a, cx, cy) == -1 ? 1 : 0;
        }
    // Columns 0..1 (x 90 is before the grid: raised to 0), rows 1..4.
    EXPECT_EQ(blocked, 8);
    MotionGrid_ClearRectangle(a, 0, 0, 1000, 1000);
    EXPECT_EQ(MotionGrid_GetCell(a, 0, 1), 0);
    // A rectangle ending less than one cell left of the grid still touches column 0.
    MotionGrid_AddRectangle(a, 80, 100, 95, 100);
    EXPECT_EQ(MotionGrid_GetCell(a, 0, 0), -1);

    MotionGrid_Destroy(a);
    EXPECT_EQ(MotionGrid_Create(0, 0, 1, 1, 1, 1), a);

    // A grid larger than the first search queue: the queue grows and keeps its order.
    Path_FreeAll();
    const int32_t path = Path_Add();
    const int32_t big = MotionGrid_Create(0, 0, 300, 300, 2, 2);
    ASSERT_TRUE(MotionGrid_Path(big, path, 0, 0, 599, 599, false));
    // The start and goal points and the centres of the 597 cells between (without diagonals).
    EXPECT_EQ(Path_Get(path)->GetNumber(), 599);
    MotionGrid_FreeAll();
    Path_FreeAll();
}

// ---------------------------------------------------------------------------------------------
// Instance boxes and motion fields.

TEST_F(WithSprites, BoundingBoxFromSpriteScaleAngleAndWithoutSprite) {
    CInstance i;
    i.spriteIndex = AddSprite(32, 32, 16, 16);
    i.x = 100;
    i.y = 100;
    EXPECT_EQ(BoxOf(i), (Box{84, 84, 115, 115}));
    i.imageXscale = -1;
    EXPECT_EQ(BoxOf(i), (Box{84, 84, 115, 115}));
    i.imageXscale = 2;
    EXPECT_EQ(BoxOf(i), (Box{68, 84, 131, 115}));
    i.imageXscale = 1;
    i.imageAngle = 90;
    EXPECT_EQ(BoxOf(i), (Box{84, 84, 115, 115}));
    i.imageAngle = 45;
    const Box rotated = BoxOf(i);
    EXPECT_EQ(rotated.r - rotated.l, 45);  // nearest(100 + 22.63) - 1 - nearest(100 - 22.63)
    // The mask sprite wins over the sprite.
    i.imageAngle = 0;
    i.maskIndex = AddSprite(8, 8, 0, 0, true);
    EXPECT_EQ(BoxOf(i), (Box{100, 100, 107, 107}));
    EXPECT_EQ(i.precise, 1);

    CInstance bare;
    bare.x = 10.7f;
    bare.y = -3.2f;
    EXPECT_EQ(BoxOf(bare), (Box{10, -3, 10, -3}));
    EXPECT_EQ(bare.precise, 0);
    bare.x = 1e30f;  // beyond int32: no trap
    BoxOf(bare);
    EXPECT_EQ(bare.bboxDirty, 0);
}

// The wrap of the drag-and-drop wrap action: an instance that left the room on the side it is
// heading to comes in on the other side, its sprite's scaled size beyond the edge.
TEST_F(WithSprites, MoveWrapEntersOnTheOtherSideBySpeedAndSpriteSize) {
    CRoom room;
    room.width = 100;
    room.height = 80;
    CRoom* const saved = Run_Room;
    Run_Room = &room;
    const int32_t sprite = AddSprite(10, 8, 0, 0);
    struct WrapCase {
        const char* label;
        float x, y, hspeed, vspeed;
        bool horizontal, vertical;
        int32_t spriteIndex;
        float xAfter, yAfter;
    };
    const WrapCase cases[] = {
        {"left, heading left", -5, 40, -3, 0, true, false, sprite, 100 - 5 + 20, 40},
        {"at the right edge, heading right", 100, 40, 3, 0, true, false, sprite, 100 - 100 - 20, 40},
        {"inside, heading right", 99, 40, 3, 0, true, false, sprite, 99, 40},
        {"left, heading right", -5, 40, 3, 0, true, false, sprite, -5, 40},
        {"left, standing", -5, 40, 0, 0, true, false, sprite, -5, 40},
        {"left, horizontal off", -5, 40, -3, 0, false, true, sprite, -5, 40},
        {"above, heading up", 50, -1, 0, -2, false, true, sprite, 50, 80 - 1 + 8},
        {"at the bottom, heading down", 50, 80, 0, 2, false, true, sprite, 50, 80 - 80 - 8},
        {"both ways at once", 120, -3, 1, -1, true, true, sprite, 120 - 100 - 20, 80 - 3 + 8},
        {"no sprite: no margin", 150, 10, 1, 0, true, true, -1, 50, 10},
    };
    for (const WrapCase& c : cases) {
        CInstance i;
        i.spriteIndex = c.spriteIndex;
        i.imageXscale = 2;
        i.x = c.x;
        i.y = c.y;
        i.SetHspeed(c.hspeed);
        i.SetVspeed(c.vspeed);
        Command_MoveWrap(&i, c.horizontal, c.vertical);
        EXPECT_EQ(i.x, c.xAfter) << c.label;
        EXPECT_EQ(i.y, c.yAfter) << c.label;
    }
    // Without a room nothing moves.
    Run_Room = nullptr;
    CInstance outside;
    outside.x = -50;
    outside.SetHspeed(-1);
    Command_MoveWrap(&outside, true, true);
    EXPECT_EQ(outside.x, -50);
    Run_Room = saved;
}

TEST(Instance_MotionFields, SpeedDirectionFrictionAndGravity) {
    CInstance i;
    i.SetHspeed(3);
    i.SetVspeed(-4);
    EXPECT_EQ(i.speed, 5.0f);
    EXPECT_NEAR(i.direction, 53.1301f, 0.0001f);
    i.SetHspeed(0);
    i.SetVspeed(2);
    EXPECT_EQ(i.direction, 270.0f);

    struct DirCase {
        float set, expect;
    };
    for (const DirCase& c : {DirCase{-90, 270}, DirCase{720, 0}, DirCase{360, 0}, DirCase{-360, 0}, DirCase{450, 90}}) {
        i.SetDirection(c.set);
        EXPECT_EQ(i.direction, c.expect) << c.set;
        EXPECT_FALSE(std::signbit(i.direction)) << c.set;
    }
    i.SetDirection(1e30f);  // a huge value ends
    i.SetDirection(std::nanf(""));

    // cos 90 degrees times 5 snaps to exactly 0.
    i.SetDirection(90);
    i.SetSpeed(5);
    EXPECT_EQ(i.hspeed, 0.0f);
    EXPECT_EQ(i.vspeed, -5.0f);

    struct FrictionCase {
        float speed, friction, expect;
    };
    for (const FrictionCase& c : {FrictionCase{1.5f, 2, 0}, FrictionCase{-1, 0.5f, -0.5f}, FrictionCase{0, 1, 0},
                                  FrictionCase{3, 1, 2}}) {
        CInstance f;
        f.SetDirection(0);
        f.SetSpeed(c.speed);
        f.friction = c.friction;
        f.ApplyFrictionGravity();
        EXPECT_EQ(f.speed, c.expect) << c.speed << " with friction " << c.friction;
    }

    CInstance g;
    g.gravity = 0.5f;
    g.gravityDirection = 270;
    g.ApplyFrictionGravity();
    g.ApplyFrictionGravity();
    EXPECT_EQ(g.vspeed, 1.0f);
    EXPECT_EQ(g.direction, 270.0f);
    g.AddMotion(0, 1);
    EXPECT_NEAR(g.speed, std::sqrt(2.0f), 1e-6);
    EXPECT_EQ(g.direction, 315.0f);
}

TEST(Instance_Paths, StartAndFollowForwardsBackwardsAndEnds) {
    Path_FreeAll();
    const int32_t p = Path_Add();
    Path_Get(p)->SetClosed(false);
    Path_Get(p)->AddPoint(0, 0, 100);
    Path_Get(p)->AddPoint(8, 0, 100);

    CInstance i;
    i.x = 50;
    i.y = 50;
    i.StartPath(p, -2, 1, 0, false, 0);  // absolute, backwards: starts at the end
    EXPECT_EQ(i.x, 8.0f);
    EXPECT_EQ(i.pathPosition, 1.0f);
    std::vector<float> xs;
    bool ended = false;
    for (int k = 0; k < 6 && !ended; ++k) {
        ended = i.AdvancePath();
        xs.push_back(i.x);
    }
    // Reaching position 0 backwards with "stop" ends at position 1: the path's end point.
    EXPECT_EQ(xs, (std::vector<float>{6, 4, 2, 8}));
    EXPECT_TRUE(ended);
    EXPECT_EQ(i.pathIndex, -1);
    EXPECT_EQ(i.pathPosition, 1.0f);
    EXPECT_EQ(i.speed, 0.0f);
    EXPECT_EQ(i.hspeed, 0.0f);
    // The direction of the last move stays (the jump to the end went right), never -0.
    EXPECT_EQ(i.direction, 0.0f);
    EXPECT_FALSE(std::signbit(i.direction));

    // Relative, restart: the anchor is where the instance stood.
    CInstance r;
    r.x = 100;
    r.y = 7;
    r.StartPath(p, 5, 1, 0, true, 1);
    EXPECT_FALSE(r.AdvancePath());
    EXPECT_EQ(r.x, 105.0f);
    // Past the end: the end is reported and the path starts again (1.25 becomes 0.25).
    EXPECT_TRUE(r.AdvancePath());
    EXPECT_EQ(r.x, 102.0f);
    EXPECT_EQ(r.pathIndex, p);

    // Backwards with restart, landing exactly on position 0: position -1 for that step, at the
    // first point.
    CInstance back;
    back.StartPath(p, -2, 1, 0, false, 1);
    std::vector<float> positions;
    for (int k = 0; k < 4; ++k) {
        back.AdvancePath();
        positions.push_back(back.pathPosition);
    }
    EXPECT_EQ(positions, (std::vector<float>{0.75f, 0.5f, 0.25f, -1.0f}));
    EXPECT_EQ(back.x, 0.0f);

    // A missing path, an empty one or a negative scale leave the instance without a path.
    CInstance m;
    m.StartPath(99, 1, 1, 0, true, 0);
    EXPECT_EQ(m.pathIndex, -1);
    m.StartPath(Path_Add(), 1, 1, 0, true, 0);
    EXPECT_EQ(m.pathIndex, -1);
    m.StartPath(p, 1, -1, 0, true, 0);
    EXPECT_EQ(m.pathIndex, -1);
    Path_FreeAll();
}

// ---------------------------------------------------------------------------------------------
// Collision tests at box level.

TEST_F(WithSprites, BoxLevelShapesAndInstances) {
    CInstance a;
    a.spriteIndex = AddSprite(11, 11, 0, 0);  // box 10..20 x 0..10 at (10, 0)
    a.x = 10;
    EXPECT_FALSE(Instance_CollisionPoint(&a, 21, 5, false));  // right + 1
    EXPECT_TRUE(Instance_CollisionPoint(&a, 20.999f, 5, false));
    EXPECT_TRUE(Instance_CollisionLine(&a, 0, 5, 100, 5, false));
    EXPECT_FALSE(Instance_CollisionLine(&a, 0, -5, 100, -1, false));
    EXPECT_TRUE(Instance_CollisionLine(&a, 100, 90, 0, -10, false));  // clipped to y 0..11
    EXPECT_FALSE(Instance_CollisionLine(&a, 100, 20, 0, -10, false));  // clipped: above the box
    EXPECT_TRUE(Instance_CollisionRectangle(&a, 25, 25, 15, 5, true));  // imprecise sprite, corners swapped
    EXPECT_TRUE(Instance_CollisionEllipse(&a, 0, 0, 30, 10, false));
    EXPECT_FALSE(Instance_CollisionEllipse(&a, 21, 11, 31, 21, false));  // only the corner box overlaps

    CInstance b;
    b.spriteIndex = a.spriteIndex;
    b.SetPosition(21, 0);  // touches a at the edge only
    EXPECT_FALSE(Instance_Collision(&a, &b, false));
    b.SetPosition(20, 0);
    EXPECT_TRUE(Instance_Collision(&a, &b, true));
    EXPECT_FALSE(Instance_Collision(&a, &a, false));
    Instance_SetMarked(&b, 1);
    EXPECT_FALSE(Instance_Collision(&a, &b, false));
    Instance_SetMarked(&a, 1);
    EXPECT_FALSE(Instance_CollisionPoint(&a, 15, 5, false));
    EXPECT_FALSE(Instance_CollisionRectangle(&a, 0, 0, 100, 100, false));

    // No sprite: no point hits, a rectangle hits the instance's pixel.
    CInstance bare;
    bare.x = 5;
    bare.y = 5;
    EXPECT_FALSE(Instance_CollisionPoint(&bare, 5, 5, false));
    EXPECT_TRUE(Instance_CollisionRectangle(&bare, 0, 0, 10, 10, false));
}

// ---------------------------------------------------------------------------------------------
// Mask tests on fixture masks.

namespace {

// A mask fixture: rows of '#' (solid) and '.'.
struct FixtureSprite {
    SpriteShape shape;
    std::vector<std::vector<uint8_t>> cells;
    std::vector<const uint8_t*> masks;
    FixtureSprite(std::initializer_list<std::vector<const char*>> frames, int32_t ox = 0, int32_t oy = 0) {
        shape.height = static_cast<int32_t>(frames.begin()->size());
        shape.width = static_cast<int32_t>(std::strlen((*frames.begin())[0]));
        shape.xorigin = ox;
        shape.yorigin = oy;
        shape.frameCount = static_cast<int32_t>(frames.size());
        shape.precise = 1;
        for (const auto& rows : frames) {
            std::vector<uint8_t> c;
            for (const char* row : rows)
                for (const char* p = row; *p != '\0'; ++p) c.push_back(*p == '#' ? 1 : 0);
            cells.push_back(c);
        }
        for (const auto& c : cells) masks.push_back(c.data());
        shape.maskCount = static_cast<int32_t>(masks.size());
        shape.masks = masks.data();
    }
    PlacedFrame At(int32_t x, int32_t y, float xs = 1, float ys = 1, float angle = 0, int32_t frame = 0) const {
        const int32_t l = x - shape.xorigin, t = y - shape.yorigin;
        return {&shape, frame, l, t, l + int32_t(shape.width * xs) - 1, t + int32_t(shape.height * ys) - 1,
                x, y, xs, ys, angle};
    }
};

}  // namespace

TEST(Mask_Tests, FramesPointsShapesAndLines) {
    const FixtureSprite ring({{"####", "#..#", "#..#", "####"}});
    const FixtureSprite dot({{"#...", "....", "....", "...."}});
    // One overlapping pixel: solid in both, then solid in only one.
    EXPECT_TRUE(Mask_PreciseCollision(ring.At(0, 0), dot.At(3, 3)));
    EXPECT_FALSE(Mask_PreciseCollision(ring.At(0, 0), dot.At(2, 2)));  // dot lands inside the hole
    EXPECT_FALSE(Mask_PreciseCollision(ring.At(0, 0), dot.At(4, 0)));  // boxes do not overlap

    // Masks not built: the box decides.
    FixtureSprite open({{"....", "...."}});
    open.shape.masks = nullptr;
    open.shape.maskCount = 0;
    EXPECT_TRUE(Mask_CollisionPoint(open.At(0, 0), 1, 1));
    EXPECT_TRUE(Mask_CollisionLine(open.At(0, 0), 0, 0, 3, 1));

    EXPECT_TRUE(Mask_CollisionPoint(ring.At(10, 10), 10, 13));
    EXPECT_FALSE(Mask_CollisionPoint(ring.At(10, 10), 11, 11));
    EXPECT_FALSE(Mask_CollisionPoint(ring.At(10, 10), 14, 10));  // outside the frame
    // A point and a position at the two ends of the int32 range: their gap does not fit 32 bits.
    EXPECT_FALSE(Mask_CollisionPoint(ring.At(2000000000, 0), -2000000000, 0));

    // Scale 2, origin 0: 5 pixels right maps to column floor(2.5) = 2; one pixel left maps to
    // -0.5, column 0 for the frame test (truncated) and -1 for the point test (floored).
    const FixtureSprite column({{"..#.", "..#.", "..#.", "..#."}});
    EXPECT_TRUE(Mask_CollisionPoint(column.At(0, 0, 2, 2), 5, 1));
    const FixtureSprite left({{"#...", "#...", "#...", "#..."}});
    const FixtureSprite one({{"#"}});
    EXPECT_FALSE(Mask_CollisionPoint(left.At(10, 0, 2, 1), 9, 0));
    PlacedFrame wide = left.At(10, 0, 2, 1);
    wide.left = 9;  // a box reaching one pixel left of x
    EXPECT_TRUE(Mask_PreciseCollision(wide, one.At(9, 0)));

    // An angle of 0.00005 is zero for the point test: the unrotated mapping.
    EXPECT_TRUE(Mask_CollisionPoint(ring.At(0, 0, 1, 1, 0.00005f), 0, 3));

    EXPECT_TRUE(Mask_CollisionRectangle(ring.At(0, 0), 1, 1, 3, 3));
    EXPECT_FALSE(Mask_CollisionRectangle(ring.At(0, 0), 1, 1, 2, 2));
    EXPECT_FALSE(Mask_CollisionEllipse(ring.At(0, 0), 0, 0, 1, 3));  // rx = 0: no pixel
    EXPECT_TRUE(Mask_CollisionEllipse(ring.At(0, 0), 0, 0, 3, 3));
    EXPECT_FALSE(Mask_CollisionEllipse(ring.At(0, 0), 1, 1, 2, 2));  // rx = 0 again
    // Horizontal segments test as a one-pixel-high rectangle; slanted ones walk their pixels.
    EXPECT_FALSE(Mask_CollisionLine(ring.At(0, 0), 1, 1, 2, 1));
    EXPECT_TRUE(Mask_CollisionLine(ring.At(0, 0), 1, 1, 3, 1));
    EXPECT_FALSE(Mask_CollisionLine(ring.At(0, 0), 1, 1, 2, 2));
    EXPECT_TRUE(Mask_CollisionLine(ring.At(0, 0), 1, 1, 3, 3));

    // Frame -1 with 4 masks uses mask 3; a sprite without frames never collides.
    const FixtureSprite frames({{"."}, {"."}, {"."}, {"#"}});
    EXPECT_TRUE(Mask_CollisionPoint(frames.At(0, 0, 1, 1, 0, -1), 0, 0));
    EXPECT_FALSE(Mask_CollisionPoint(frames.At(0, 0, 1, 1, 0, 2), 0, 0));
    FixtureSprite none({{"#"}});
    none.shape.frameCount = 0;
    EXPECT_FALSE(Mask_CollisionPoint(none.At(0, 0), 0, 0));
    EXPECT_FALSE(Mask_PreciseCollision(none.At(0, 0), frames.At(0, 0)));

    // Turned by 90 degrees about its origin the ring lies above it: below the origin it has no
    // cell any more.
    EXPECT_TRUE(Mask_PreciseCollision(ring.At(0, 0), dot.At(0, 1)));
    EXPECT_FALSE(Mask_PreciseCollision(ring.At(0, 0, 1, 1, 90), dot.At(0, 1)));
    EXPECT_TRUE(Mask_PreciseCollision(ring.At(0, 0, 1, 1, 90), dot.At(0, 0)));
}
