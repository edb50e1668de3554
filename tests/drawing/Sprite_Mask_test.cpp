// Sprite bounding boxes and collision masks in process, on sprites holding their own frame
// bitmaps (and, where it matters, frames of the game file): the box modes, the mask shapes, the
// precise flag, frame bounds, and the masks reaching the collision tests after a rebuild.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "drawing/Sprite_Class.h"
#include "graphics/Bitmap32.h"
#include "graphics/TPage.h"
#include "runner/Collision_Mask.h"
#include "runner/Sprite_Shape.h"

namespace {

// A bitmap sprite of w x h with one own bitmap per frame; each frame is given as rows where
// '#' is opaque and '.' clear (absent rows stay clear).
std::unique_ptr<CSprite> MakeSprite(int32_t w, int32_t h, const std::vector<std::vector<std::string>>& frames) {
    auto s = std::make_unique<CSprite>();
    s->width = w;
    s->height = h;
    for (const auto& rows : frames) {
        CBitmap32* b = new CBitmap32;
        b->InitFilled(w, h, 0xFFFFFF);
        uint32_t* px = b->GetPixels();
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const bool solid = y < int32_t(rows.size()) && x < int32_t(rows[y].size()) && rows[y][x] == '#';
                px[y * w + x] = solid ? 0xFFFFFFFFu : 0x00FFFFFFu;
            }
        s->bitmaps.push_back(b);
    }
    s->frameCount = static_cast<int32_t>(frames.size());
    return s;
}

// The mask as rows of '#' and '.'.
std::vector<std::string> Rows(const CSprite& s, int32_t mask) {
    std::vector<std::string> out;
    const std::vector<uint8_t>& cells = s.masks.at(mask);
    for (int32_t y = 0; y < s.height; ++y) {
        std::string row;
        for (int32_t x = 0; x < s.width; ++x) row += cells.at(size_t(y) * s.width + x) ? '#' : '.';
        out.push_back(row);
    }
    return out;
}

struct Box {
    int32_t l, t, r, b;
    bool operator==(const Box& o) const { return l == o.l && t == o.t && r == o.r && b == o.b; }
};
Box BoxOf(const CSprite& s) { return {s.bboxLeft, s.bboxTop, s.bboxRight, s.bboxBottom}; }

// The sprite as the collision tests see it (what the runner's sprite lookup hands on).
SpriteShape ShapeOf(const CSprite& s) {
    SpriteShape out;
    s.GetShape(&out);
    return out;
}

}  // namespace

TEST(Sprite_Bbox, RadiusModesAndTheAutomaticBoxOverFrames) {
    std::unique_ptr<CSprite> s = MakeSprite(32, 32, {{}});
    s->originX = s->originY = 16;
    s->ComputeBoundingBox();
    EXPECT_EQ(s->radius, 23);
    s->originX = s->originY = 0;
    s->ComputeBoundingBox();
    EXPECT_EQ(s->radius, 46);
    // No opaque pixel anywhere: the box is left empty (left above right).
    EXPECT_EQ(BoxOf(*s), (Box{31, 31, 0, 0}));

    // Opaque columns 4..9 of frame 0 and 6..12 of frame 1.
    const std::string f0 = "....######", f1 = "......#######";
    s = MakeSprite(16, 8, {{"", f0, f0}, {"", "", "", "", f1}});
    s->ComputeBoundingBox();
    EXPECT_EQ(BoxOf(*s), (Box{4, 1, 12, 4}));

    // Full image, and an opaque sprite in automatic mode, take the whole frame.
    s->SetBboxMode(1);
    EXPECT_EQ(BoxOf(*s), (Box{0, 0, 15, 7}));
    s->SetBboxMode(0);
    EXPECT_EQ(BoxOf(*s), (Box{4, 1, 12, 4}));
    s->transparent = false;
    s->ComputeBoundingBox();
    EXPECT_EQ(BoxOf(*s), (Box{0, 0, 15, 7}));
    s->transparent = true;

    // sprite_set_bbox does nothing outside manual mode; in manual mode it keeps what it is given.
    s->SetBbox(1, 1, 2, 2);
    EXPECT_EQ(BoxOf(*s), (Box{0, 0, 15, 7}));
    s->SetBboxMode(2);
    s->SetBbox(-5, -6, 100, 200);
    EXPECT_EQ(BoxOf(*s), (Box{-5, -6, 100, 200}));
    // The current mode again, or a mode outside 0..2, recomputes nothing.
    s->SetBboxMode(2);
    s->SetBboxMode(7);
    EXPECT_EQ(BoxOf(*s), (Box{-5, -6, 100, 200}));
    EXPECT_EQ(s->bboxMode, 2);
    // A sprite without frames: 0, 0, 0, 0.
    s->SetBboxMode(0);
    CSprite empty;
    empty.width = empty.height = 8;
    empty.ComputeBoundingBox();
    EXPECT_EQ(BoxOf(empty), (Box{0, 0, 0, 0}));
}

TEST(Sprite_Bbox, GameFileFramesTakeTheirEntriesTrimmedAreaAndFrameBounds) {
    // Frames of the game file keep no pixels: the automatic box spans their entries' trimmed
    // areas, and frame bounds are the entry's target rectangle.
    TPageEntry a{0, 0, 4, 3, 2, 5, 4, 3, 16, 16, 0}, b{0, 0, 6, 2, 7, 1, 6, 2, 16, 16, 0};
    CSprite s;
    s.width = s.height = 16;
    s.frames = {&a, &b};
    s.frameCount = 2;
    s.bboxMode = 1;
    s.SetBboxMode(0);
    EXPECT_EQ(BoxOf(s), (Box{2, 1, 12, 7}));
    const std::array<int32_t, 4> bounds = s.GetFrameBounds(1);
    EXPECT_EQ(bounds, (std::array<int32_t, 4>{7, 1, 13, 3}));
    EXPECT_EQ(s.GetFrameBounds(2), (std::array<int32_t, 4>{0, 0, 0, 0}));
    EXPECT_EQ(s.GetFrameBounds(-1), (std::array<int32_t, 4>{0, 0, 0, 0}));
    s.frames.clear();

    // Own bitmaps: the opaque bounds of the frame, inclusive.
    std::unique_ptr<CSprite> own = MakeSprite(8, 8, {{"", "", "..##", "...#"}});
    EXPECT_EQ(own->GetFrameBounds(0), (std::array<int32_t, 4>{2, 2, 3, 3}));
}

TEST(Sprite_Mask, ShapesFillTheBoxAndPreciseMasksFollowAlpha) {
    std::unique_ptr<CSprite> s = MakeSprite(32, 32, {{}});
    // An ellipse over the whole frame: centre (15, 15), radii 15.5; the corners stay empty.
    s->CollisionMask(true, 0, 0, 0, 0, 0, 2, 0);
    ASSERT_TRUE(s->masksBuilt);
    std::vector<std::string> disc = Rows(*s, 0);
    EXPECT_EQ(disc[0][0], '.');
    EXPECT_EQ(disc[31][31], '.');
    EXPECT_EQ(disc[0][15], '#');   // (0 / 15.5)^2 + (15 / 15.5)^2 < 1
    EXPECT_EQ(disc[15][31], '.');  // (16 / 15.5)^2 > 1
    EXPECT_EQ(disc[15][0], '#');
    EXPECT_EQ(disc[15][15], '#');

    // A manual box reaching outside the frame is clamped to it and the rectangle fills it all.
    s->CollisionMask(true, 2, -5, -5, 100, 100, 1, 0);
    EXPECT_EQ(BoxOf(*s), (Box{0, 0, 31, 31}));
    EXPECT_EQ(Rows(*s, 0), std::vector<std::string>(32, std::string(32, '#')));

    // A diamond in a 5 x 5 manual box: centre (2, 2), radii 2.5.
    std::unique_ptr<CSprite> d = MakeSprite(6, 6, {{}});
    d->CollisionMask(true, 2, 0, 0, 4, 4, 3, 0);
    EXPECT_EQ(Rows(*d, 0), (std::vector<std::string>{"..#...", ".###..", "#####.", ".###..", "..#...", "......"}));

    // Tolerance 128: alpha 128 stays empty, 129 is solid.
    std::unique_ptr<CSprite> t = MakeSprite(3, 1, {{}});
    t->bitmaps[0]->GetPixels()[0] = 0x80FFFFFFu;
    t->bitmaps[0]->GetPixels()[1] = 0x81FFFFFFu;
    t->bitmaps[0]->GetPixels()[2] = 0xFF000000u;
    t->CollisionMask(true, 1, 0, 0, 0, 0, 0, 128);
    EXPECT_EQ(Rows(*t, 0), (std::vector<std::string>{".##"}));
}

TEST(Sprite_Mask, AManualBoxKeptOutsideTheFrameFillsOnlyTheMask) {
    // sprite_set_bbox stores its box unclamped; a mask built with a mode outside 0..2 keeps that
    // box: every shape must stay inside the cells of the mask.
    for (int32_t shape : {1, 2, 3}) {
        SCOPED_TRACE(shape);
        std::unique_ptr<CSprite> s = MakeSprite(8, 4, {{}, {}});
        s->SetBboxMode(2);
        s->SetBbox(-100, -50, 107, 53);  // centre (3, 1), the same as the frame's
        s->CollisionMask(true, 5, 0, 0, 0, 0, shape, 0);
        EXPECT_EQ(BoxOf(*s), (Box{-100, -50, 107, 53}));
        ASSERT_EQ(s->masks.size(), 2u);
        for (const std::vector<uint8_t>& m : s->masks) EXPECT_EQ(m.size(), 32u);
        EXPECT_EQ(Rows(*s, 1), std::vector<std::string>(4, std::string(8, '#')));
    }
    // A box wholly outside the frame leaves the mask empty.
    std::unique_ptr<CSprite> s = MakeSprite(4, 4, {{}});
    s->SetBboxMode(2);
    s->SetBbox(10, 10, 20, 20);
    s->CollisionMask(true, -1, 0, 0, 0, 0, 1, 0);
    EXPECT_EQ(Rows(*s, 0), std::vector<std::string>(4, "...."));
}

TEST(Sprite_Mask, SharedMasksCarryFrameZeroAndWhatIsLeftAlone) {
    std::unique_ptr<CSprite> s = MakeSprite(3, 1, {{"#.."}, {"..#"}, {"..."}});
    s->CollisionMask(false, 1, 0, 0, 0, 0, 0, 0);
    ASSERT_EQ(s->masks.size(), 3u);
    EXPECT_EQ(Rows(*s, 0), (std::vector<std::string>{"#.."}));
    EXPECT_EQ(Rows(*s, 1), (std::vector<std::string>{"#.#"}));
    EXPECT_EQ(Rows(*s, 2), (std::vector<std::string>{"#.."}));
    s->CollisionMask(true, 1, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(Rows(*s, 1), (std::vector<std::string>{"..#"}));

    // A vector sprite is left as it is.
    s->kind = SPRITE_VECTOR;
    s->CollisionMask(true, 1, 0, 0, 0, 0, 1, 0);
    EXPECT_EQ(Rows(*s, 1), (std::vector<std::string>{"..#"}));
    s->kind = SPRITE_BITMAP;

    // A game-file sprite loses its masks and keeps none (its tests use the frame rectangle).
    TPageEntry e{0, 0, 3, 1, 0, 0, 3, 1, 3, 1, 0};
    CSprite file;
    file.width = 3;
    file.frames = {&e};
    file.frameCount = 1;
    file.masks = {{1, 0, 1}};
    file.masksBuilt = true;
    file.MasksChanged();
    file.CollisionMask(true, 1, 0, 0, 0, 0, 1, 0);
    EXPECT_FALSE(file.masksBuilt);
    EXPECT_TRUE(file.masks.empty());
    EXPECT_TRUE(file.maskRows.empty());
    file.frames.clear();
}

TEST(Sprite_Mask, PreciseFlagBuildsAndFreesOwnMasksAndKeepsTheGameFilesOnes) {
    std::unique_ptr<CSprite> s = MakeSprite(2, 2, {{"#.", ".#"}});
    EXPECT_TRUE(s->precise);
    s->SetPrecise(true);  // unchanged: nothing is built
    EXPECT_FALSE(s->masksBuilt);
    s->SetPrecise(false);
    s->SetPrecise(true);
    ASSERT_TRUE(s->masksBuilt);
    EXPECT_EQ(Rows(*s, 0), (std::vector<std::string>{"#.", ".#"}));
    // Rebuilding masks leaves the box alone.
    s->bboxLeft = 1;
    s->SetPrecise(false);
    EXPECT_FALSE(s->masksBuilt);
    EXPECT_EQ(s->bboxLeft, 1);

    // Masks of game-file frames cannot be made again from pixels: turning precise off and on
    // keeps them.
    TPageEntry e{0, 0, 2, 1, 0, 0, 2, 1, 2, 1, 0};
    CSprite file;
    file.width = 2;
    file.frames = {&e};
    file.frameCount = 1;
    file.masks = {{0, 1}};
    file.masksBuilt = true;
    file.MasksChanged();
    file.SetPrecise(false);
    file.SetPrecise(true);
    EXPECT_TRUE(file.masksBuilt);
    EXPECT_EQ(Rows(file, 0), (std::vector<std::string>{".#"}));
    file.frames.clear();
}

TEST(Sprite_Mask, RebuiltMasksReachTheCollisionTests) {
    // A 70-pixel-wide sprite (two words a row) whose mask is rebuilt several times: the rows and
    // bits handed to the collision tests follow every rebuild.
    std::unique_ptr<CSprite> s = MakeSprite(70, 3, {{}, {}});
    CSprite dot;
    dot.width = dot.height = 1;
    dot.frameCount = 1;
    dot.masks = {{1}};
    dot.masksBuilt = true;
    dot.MasksChanged();
    const SpriteShape dotShape = ShapeOf(dot);
    for (int32_t round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // Round 0: an ellipse; 1: a rectangle of columns 60..69; 2: the (clear) pixels.
        if (round == 0) s->CollisionMask(true, 1, 0, 0, 0, 0, 2, 0);
        if (round == 1) s->CollisionMask(true, 2, 60, 0, 200, 2, 1, 0);
        if (round == 2) s->CollisionMask(true, 1, 0, 0, 0, 0, 0, 0);
        const SpriteShape shape = ShapeOf(*s);
        ASSERT_NE(shape.maskBits, nullptr);
        for (int32_t frame = 0; frame < 2; ++frame)
            for (int32_t y = 0; y < 3; ++y)
                for (int32_t x = 0; x < 70; ++x) {
                    const PlacedFrame a{&shape, frame, 0, 0, 69, 2, 0, 0, 1, 1, 0};
                    const PlacedFrame b{&dotShape, 0, x, y, x, y, x, y, 1, 1, 0};
                    const bool cell = s->masks[frame][size_t(y) * 70 + x] != 0;
                    ASSERT_EQ(Mask_PreciseCollision(a, b), cell) << x << "," << y;
                }
    }
}
