// The liquid system's step over particles a game placed where no grid cell holds them: at a
// position that is not a number, or so far out that every such particle would share the grid's
// edge cell. They meet no particle; particles inside the grid still push each other apart.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "physics/Physics_Liquid.h"

namespace {

bool Finite(const b2Vec2& v) { return std::isfinite(v.x) && std::isfinite(v.y); }

}  // namespace

TEST(Physics_LiquidStep, ParticlesOutsideTheGridMeetNothingAndThoseInsideStillMeet) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const b2Vec2 outside[] = {{nan, 0.0f}, {0.0f, nan}, {nan, nan}, {inf, 0.0f}, {0.0f, -inf}, {3e38f, 3e38f}};
    CLiquidSystem liquid;
    // Many of each kind: together in one cell they would each meet every other.
    for (const b2Vec2& p : outside)
        for (int k = 0; k < 400; ++k) {
            LiquidParticleDef def;
            def.position = p;
            ASSERT_GE(liquid.CreateParticle(def), 0);
        }
    // Two particles inside the grid, closer than a diameter and closing on each other.
    LiquidParticleDef a, b;
    a.position = b2Vec2(0.0f, 0.0f);
    a.velocity = b2Vec2(10.0f, 0.0f);
    b.position = b2Vec2(1.5f * liquid.radius, 0.0f);
    b.velocity = b2Vec2(-10.0f, 0.0f);
    const int32_t ia = liquid.CreateParticle(a), ib = liquid.CreateParticle(b);
    ASSERT_GE(ia, 0);
    ASSERT_GE(ib, 0);
    liquid.Step(nullptr, 1.0f / 60.0f);
    ASSERT_EQ(liquid.Count(), 6 * 400 + 2);
    for (int32_t i = 0; i < 6 * 400; ++i)
        EXPECT_TRUE(Finite(liquid.Velocity(i)))
            << "particle " << i << " at " << liquid.Position(i).x << ", " << liquid.Position(i).y;
    // They met: each lost speed towards the other.
    EXPECT_LT(liquid.Velocity(ia).x, 9.0f);
    EXPECT_GT(liquid.Velocity(ib).x, -9.0f);
}
