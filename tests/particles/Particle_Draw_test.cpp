// The quads of shape particles as written into the batch (the memory method keeps them readable
// until the flush): a particle's own angle and size, or the ones its type's relative angle and
// wiggles make, and the type looked up again when it changes within one run of quads.
#include "ParticleFixture.h"
#include "graphics/GfxFixture.h"
#include "graphics/ImageTable.h"

#include <cmath>

namespace {

class ParticleDrawTest : public GfxTest {
protected:
    void SetUp() override {
        GfxTest::SetUp();
        Function_Free();
        InitParticleFunctions();
        Particle_Reset();
        ImageTable_Set(g_ImageTableData, g_ImageTableSize);
        Particle_CreateShapeTextures();
        Random_SetSeed(99);
        GraphicsFlush();
        Graphics_SetVertexBufferMethod(2);
    }
    void TearDown() override {
        GraphicsFlush();
        Graphics_SetVertexBufferMethod(0);
        Particle_FreeShapeTextures();
        Particle_Reset();
        Function_Free();
        GfxTest::TearDown();
    }
    static double Call(const char* name, std::initializer_list<builtin_test::Arg> args = {}) {
        builtin_test::ArgValues values(args);
        builtin_test::Result r = builtin_test::CallBuiltin(name, values.values);
        const double v = r.v.val;
        RValue_Release(&r.v);
        return v;
    }
};

double Fold(double v) { return v > 2.0 ? 4.0 - v : v; }

}  // namespace

TEST_F(ParticleDrawTest, QuadsFollowTheAngleAndSizeOfEachParticleAndType) {
    struct Case {
        const char* why;
        double angle, direction, relative, angleWiggle, sizeWiggle;
    };
    const Case cases[] = {
        {"plain, upright", 0, 0, 0, 0, 0},
        {"plain, turned", 90, 0, 0, 0, 0},
        {"angle relative to the direction", 10, 80, 1, 0, 0},
        {"angle wiggle", 0, 0, 0, 20, 0},
        {"size wiggle", 0, 0, 0, 0, 0.25},
    };
    // Two particles of each case's type after a plain one in the same system, so each quad's
    // type differs from the one before it in the run or repeats it.
    const double plain = Call("part_type_create");
    Call("part_type_shape", {plain, 2.0});
    Call("part_type_life", {plain, 100.0, 100.0});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const double type = Call("part_type_create");
        Call("part_type_shape", {type, 2.0});
        Call("part_type_life", {type, 100.0, 100.0});
        Call("part_type_size", {type, 0.25, 0.25, 0.0, c.sizeWiggle});
        Call("part_type_direction", {type, c.direction, c.direction, 0.0, 0.0});
        Call("part_type_orientation", {type, c.angle, c.angle, 0.0, c.angleWiggle, c.relative});
        const double system = Call("part_system_create");
        Call("part_system_automatic_draw", {system, 0.0});
        Call("part_particles_create", {system, 20.5, 30.5, plain, 1.0});
        Call("part_particles_create", {system, 20.5, 30.5, type, 2.0});
        for (int step = 0; step < 3; ++step) Call("part_system_update", {system});
        GraphicsFlush();
        ASSERT_GE(Particle_ShapeTexture(2), 0);
        ASSERT_EQ(ParticleSystem_Get(static_cast<int32_t>(system))->count, 3);
        ParticleSystem_Draw(static_cast<int32_t>(system));
        ASSERT_EQ(g_Batch.kind, PR_QUADLIST);
        ASSERT_EQ(g_Batch.blockUsed, 12) << "one run of three quads, four vertices each";
        const Vertex24* v = reinterpret_cast<const Vertex24*>(g_Batch.block);
        const ParticleSystem* s = ParticleSystem_Get(static_cast<int32_t>(system));
        for (int k = 0; k < 3; ++k) {
            const Particle& p = s->particles[static_cast<size_t>(k)];
            const bool own = k == 0;
            double a = p.angle + (!own && c.relative != 0 ? p.direction : 0.0);
            double size = p.size;
            if (!own && c.angleWiggle != 0) a += c.angleWiggle * (Fold(((p.age + p.seed * 2) % 16) * 0.25) - 1.0);
            if (!own && c.sizeWiggle != 0) size += c.sizeWiggle * (Fold(((p.seed + p.age) % 16) * 0.25) - 1.0);
            const double h = 32.0 * size, r = a * M_PI / 180.0;
            // The top-left corner (-h, -h) turned counter-clockwise on screen about (20, 30).
            const double x = 20 + (-h * std::cos(r) - h * std::sin(r)), y = 30 + (-h * std::cos(r) + h * std::sin(r));
            EXPECT_NEAR(v[4 * k].x, x, 1e-3) << "quad " << k;
            EXPECT_NEAR(v[4 * k].y, y, 1e-3) << "quad " << k;
            EXPECT_NEAR(v[4 * k + 2].x, 40 - x, 1e-3) << "quad " << k << ", bottom-right";
            EXPECT_EQ(v[4 * k].colour, 0xFFFFFFFFu);
        }
        Call("part_system_destroy", {system});
    }
}
