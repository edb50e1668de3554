// The built-in effects in process: their systems, sizes, the speed factor and its use.
#include "ParticleFixture.h"

#include "particles/Particle_Effects.h"
#include "runner/Room.h"
#include "runner/RunnerGameState.h"

namespace {

// A current room of a given speed and size, and a measured frame rate, for one test.
struct RoomForTest {
    CRoom* room = Room_New();
    CRoom* saved = Run_Room;
    int32_t savedFps = g_RunnerGameState.fps;
    RoomForTest(int32_t speed, int32_t fps, int32_t width = 640, int32_t height = 480) {
        room->speed = speed;
        room->width = width;
        room->height = height;
        Run_Room = room;
        g_RunnerGameState.fps = fps;
    }
    ~RoomForTest() {
        Run_Room = saved;
        g_RunnerGameState.fps = savedFps;
        Room_Delete(room);
    }
};

}  // namespace

TEST_F(ParticleTest, AnExplosionAboveLeavesTwentyOneParticlesInTheAboveSystem) {
    RoomForTest room(30, 30);
    Call("effect_create_above", {0.0, 100.0, 100.0, 1.0, 255.0});
    EXPECT_EQ(Effect_BelowSystem(), 0);
    EXPECT_EQ(Effect_AboveSystem(), 1);
    EXPECT_EQ(ParticleSystem_ParticleCount(1), 21);
    EXPECT_EQ(ParticleSystem_ParticleCount(0), 0);
    EXPECT_EQ(ParticleSystem_Get(0)->depth, kEffectBelowDepth);
    EXPECT_EQ(ParticleSystem_Get(1)->depth, kEffectAboveDepth);
    // Twenty in the effect's colour, the last one black.
    EXPECT_EQ(At(1, 0).colour, 255u);
    EXPECT_EQ(At(1, 20).colour, 0u);
    // The game's own types come after the effects' 35.
    EXPECT_EQ(Call("part_type_create"), 35.0);
    Call("effect_clear");
    EXPECT_EQ(ParticleSystem_ParticleCount(1), 0);
    // Destroyed systems are made again by the next effect.
    ParticleSystem_Destroy(1);
    Call("effect_create_below", {6.0, 0.0, 0.0, 0.0, 0.0});
    EXPECT_TRUE(ParticleSystem_Exists(Effect_AboveSystem()));
    EXPECT_EQ(ParticleSystem_ParticleCount(Effect_BelowSystem()), 1);
    // After a reset the effects never use a system the game made at their old index.
    Particle_Reset();
    const int32_t mine = ParticleSystem_Create();
    Call("effect_create_above", {6.0, 0.0, 0.0, 0.0, 0.0});
    EXPECT_EQ(ParticleSystem_ParticleCount(mine), 0);
    EXPECT_NE(Effect_AboveSystem(), mine);
}

TEST_F(ParticleTest, SizesOtherThanSmallAndLargeAreMedium) {
    RoomForTest room(30, 30);
    const int32_t mediumA = 2;  // the explosion's medium type A
    for (double size : {1.0, 3.0, -1.0}) {
        SCOPED_TRACE(size);
        Call("effect_create_below", {0.0, 0.0, 0.0, size, 0.0});
        const ParticleType* t = ParticleType_Get(mediumA);
        ASSERT_NE(t, nullptr);
        EXPECT_FLOAT_EQ(t->sizeMin, 0.3f);
        EXPECT_FLOAT_EQ(t->speedMin, 4.0f);
        EXPECT_EQ(t->lifeMin, 12);
        EXPECT_EQ(t->lifeMax, 17);
    }
    // Small and large keep settings of their own.
    Call("effect_create_below", {0.0, 0.0, 0.0, 0.0, 0.0});
    Call("effect_create_below", {0.0, 0.0, 0.0, 2.0, 0.0});
    EXPECT_FLOAT_EQ(ParticleType_Get(0)->sizeMin, 0.1f);
    EXPECT_FLOAT_EQ(ParticleType_Get(4)->sizeMin, 0.4f);
    EXPECT_FLOAT_EQ(ParticleType_Get(mediumA)->sizeMin, 0.3f);
    // A kind outside 0..11 does nothing.
    const int64_t before = ParticleSystem_ParticleCount(Effect_BelowSystem());
    Call("effect_create_below", {12.0, 0.0, 0.0, 0.0, 0.0});
    Call("effect_create_below", {-1.0, 0.0, 0.0, 0.0, 0.0});
    EXPECT_EQ(ParticleSystem_ParticleCount(Effect_BelowSystem()), before);
}

TEST_F(ParticleTest, TheSpeedFactorFollowsTheRoomSpeedAndTheMeasuredFrameRate) {
    struct Case {
        int32_t speed, fps;
        float f;
    };
    const Case cases[] = {{30, 30, 1.0f}, {60, 30, 1.0f}, {60, 0, 1.0f}, {60, 60, 0.5f}, {60, 40, 0.75f},
                          {90, 80, 1.0f / 3.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.speed << " " << c.fps);
        EXPECT_FLOAT_EQ(Effect_SpeedFactorFor(c.speed, c.fps), c.f);
    }
    // At room speed 60 and 60 frames a second, explosion particles get speed 1 and lives 20..30.
    RoomForTest room(60, 60);
    EXPECT_EQ(Effect_SpeedFactor(), 0.5f);
    Call("effect_create_above", {0.0, 10.0, 10.0, 0.0, 0.0});
    const int32_t above = Effect_AboveSystem();
    for (int64_t k = 0; k < 20; ++k) {
        EXPECT_EQ(At(above, k).speed, 1.0f);
        EXPECT_GE(At(above, k).life, 20);
        EXPECT_LT(At(above, k).life, 30);
    }
    EXPECT_EQ(ParticleType_Get(0)->lifeMax, 30);
}

TEST_F(ParticleTest, RainAndSnowFallFromAboveTheRoomWhereverTheyAreAsked) {
    RoomForTest room(30, 30, 500, 400);
    Call("effect_create_above", {10.0, 9999.0, 9999.0, 2.0, 0.0});
    Call("effect_create_above", {11.0, 9999.0, 9999.0, 2.0, 0.0});
    const int32_t above = Effect_AboveSystem();
    ASSERT_EQ(ParticleSystem_ParticleCount(above), 9 + 7);
    for (int64_t k = 0; k < 16; ++k) {
        const Particle& p = At(above, k);
        EXPECT_GE(p.y, -30.0f);
        EXPECT_LT(p.y, -10.0f);
        EXPECT_GE(p.x, k < 9 ? 0.0f : -60.0f);
        EXPECT_LT(p.x, k < 9 ? 600.0f : 540.0f);
        EXPECT_EQ(p.life, k < 9 ? 80 : 200);
    }
}

TEST_F(ParticleTest, DestroyingAllTypesMakesTheEffectsMakeTheirsAgain) {
    RoomForTest room(30, 30);
    Call("effect_create_above", {1.0, 0.0, 0.0, 0.0, 0.0});
    ParticleType_DestroyAll();
    Call("part_type_create");
    Call("effect_create_above", {1.0, 0.0, 0.0, 0.0, 0.0});
    // The new effect types come after the game's type 0.
    EXPECT_TRUE(ParticleType_Exists(35));
    EXPECT_FALSE(ParticleType_Exists(36));
}
