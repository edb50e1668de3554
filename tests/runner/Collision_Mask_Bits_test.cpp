// The fast precise tests against the pixel-by-pixel rule: the word-wise test of unscaled,
// unrotated frames on random masks of widths around the 64-cell word, origins, boxes that differ
// from the frames and frames without masks; the column and row maps of scaled or mirrored
// frames; and turned frames, which keep the pixel rule.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "runner/Collision_Mask.h"
#include "runner/Sprite_Shape.h"

namespace {

struct RandomSprite {
    SpriteShape shape;
    std::vector<std::vector<uint8_t>> cells;
    std::vector<const uint8_t*> rows;
    std::vector<uint64_t> bits;

    RandomSprite(std::mt19937& rng, int32_t width, int32_t height, int32_t frames, double density, bool withMasks) {
        shape.width = width;
        shape.height = height;
        shape.frameCount = frames;
        shape.precise = 1;
        std::uniform_int_distribution<int32_t> ox(-3, width + 3), oy(-3, height + 3);
        shape.xorigin = ox(rng);
        shape.yorigin = oy(rng);
        if (!withMasks) return;
        std::bernoulli_distribution solid(density);
        cells.resize(size_t(frames));
        for (auto& c : cells) {
            c.resize(size_t(width) * height);
            for (uint8_t& cell : c) cell = solid(rng) ? 1 : 0;
        }
        for (auto& c : cells) rows.push_back(c.data());
        Mask_PackBits(rows.data(), frames, width, height, bits);
        shape.maskCount = frames;
        shape.masks = rows.data();
        shape.maskBits = bits.data();
        shape.maskBitStride = int32_t(Mask_BitStride(width));
    }

    // Placed at (x, y) with a box that is the frame's rectangle grown or shrunk at each side.
    PlacedFrame At(std::mt19937& rng, int32_t x, int32_t y, int32_t frame, float xs = 1, float ys = 1,
                   float angle = 0) const {
        std::uniform_int_distribution<int32_t> grow(-2, 2);
        const int32_t l = x - shape.xorigin, t = y - shape.yorigin;
        return {&shape, frame, l + grow(rng), t + grow(rng), l + shape.width - 1 + grow(rng),
                t + shape.height - 1 + grow(rng), x, y, xs, ys, angle};
    }
};

}  // namespace

TEST(Mask_Bits, WordWiseTestMatchesThePixelRule) {
    std::mt19937 rng(20261214);
    const int32_t widths[] = {1, 5, 31, 63, 64, 65, 100, 128, 130};
    const double densities[] = {0.002, 0.05, 0.5};
    int32_t hits = 0, misses = 0;
    for (int32_t wa : widths)
        for (int32_t wb : widths)
            for (double density : densities) {
                std::uniform_int_distribution<int32_t> height(1, 6), frames(1, 3);
                const bool masksA = rng() % 8 != 0, masksB = rng() % 8 != 0;
                const RandomSprite a(rng, wa, height(rng), frames(rng), density, masksA);
                const RandomSprite b(rng, wb, height(rng), frames(rng), density, masksB);
                std::uniform_int_distribution<int32_t> dx(-wb - 4, wa + 4), dy(-8, 8), frame(-4, 4);
                for (int trial = 0; trial < 12; ++trial) {
                    const PlacedFrame pa = a.At(rng, 0, 0, frame(rng));
                    const PlacedFrame pb = b.At(rng, dx(rng), dy(rng), frame(rng));
                    const bool expected = Mask_PreciseCollisionPerPixel(pa, pb);
                    ASSERT_EQ(Mask_PreciseCollision(pa, pb), expected)
                        << "widths " << wa << ", " << wb << " density " << density << " trial " << trial;
                    ASSERT_EQ(Mask_PreciseCollision(pb, pa), expected);
                    (expected ? hits : misses)++;
                }
            }
    // The table meets both answers often.
    EXPECT_GT(hits, 100);
    EXPECT_GT(misses, 100);
}

TEST(Mask_Bits, CellsAtWordEdgesAndFramesThatAreNotPlain) {
    // One solid cell at columns 63, 64 and 127 of a 130-wide frame, met by a single-pixel frame.
    std::mt19937 rng(7);
    RandomSprite wide(rng, 130, 1, 1, 0, true);
    RandomSprite dot(rng, 1, 1, 1, 1, true);
    wide.shape.xorigin = wide.shape.yorigin = dot.shape.xorigin = dot.shape.yorigin = 0;
    for (int32_t column : {0, 63, 64, 127, 129}) {
        SCOPED_TRACE(column);
        std::fill(wide.cells[0].begin(), wide.cells[0].end(), 0);
        wide.cells[0][size_t(column)] = 1;
        Mask_PackBits(wide.rows.data(), 1, 130, 1, wide.bits);
        wide.shape.maskBits = wide.bits.data();
        const PlacedFrame pw{&wide.shape, 0, 0, 0, 129, 0, 0, 0, 1, 1, 0};
        for (int32_t x = 0; x < 130; ++x) {
            const PlacedFrame pd{&dot.shape, 0, x, 0, x, 0, x, 0, 1, 1, 0};
            ASSERT_EQ(Mask_PreciseCollision(pw, pd), x == column) << x;
        }
        // Scaled by 2, the frame's cell lands at 2 x column and 2 x column + 1 (the pixel rule).
        const PlacedFrame scaled{&wide.shape, 0, 0, 0, 259, 0, 0, 0, 2, 1, 0};
        const PlacedFrame at{&dot.shape, 0, 2 * column + 1, 0, 2 * column + 1, 0, 2 * column + 1, 0, 1, 1, 0};
        EXPECT_TRUE(Mask_PreciseCollision(scaled, at));
        EXPECT_EQ(Mask_PreciseCollision(scaled, at), Mask_PreciseCollisionPerPixel(scaled, at));
    }
    // Scales whose inverse is exactly 1 only, and an angle of exactly 0 only, take the words;
    // other unturned frames map columns and rows once; all answer as the pixel rule does.
    for (int trial = 0; trial < 600; ++trial) {
        const RandomSprite a(rng, 40, 5, 1, 0.05, trial % 5 != 0), b(rng, 70, 4, 1, 0.05, true);
        const float scales[] = {1.0f, -1.0f, 0.5f, 1.0000001f, 2.0f, -3.7f};
        const float angles[] = {0.0f, 0.00005f, 90.0f, -0.0f};
        const PlacedFrame pa = a.At(rng, 0, 0, 0, scales[trial % 6], scales[(trial / 6) % 6], angles[(trial / 36) % 4]);
        const PlacedFrame pb = b.At(rng, int32_t(rng() % 60) - 30, int32_t(rng() % 8) - 4, 0);
        ASSERT_EQ(Mask_PreciseCollision(pa, pb), Mask_PreciseCollisionPerPixel(pa, pb)) << trial;
    }
}
