// Particle types, systems and emitters in process, against the script generator: a seeded
// system's particles after several steps equal an independent float32 model of the formulas,
// value by value; the edge cases of creation, update, bursts, streams and spawns.
#include "ParticleFixture.h"

#include "foundation/Colour.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

namespace {

// ---- An independent model of one type's particles (no spawns, no deaths) ----

struct ModelType {
    // The fields stand in the order of the braced list in the test below, so inserting or moving
    // one shifts the values after it. They are float because the comparison is exact and the
    // rounding has to match.
    float speedMin, speedMax, speedIncr, speedWiggle;
    float dirMin, dirMax, dirIncr, dirWiggle;
    float angMin, angMax, angIncr;
    float gravity, gravityDir;
    int32_t c1, c2, c3;
    float a1, a2, a3;
    float sizeMin, sizeMax, sizeIncr;
    int32_t lifeMin, lifeMax;
};

struct ModelParticle {
    float x, y, speed, direction, angle, alpha, size;
    uint32_t colour;
    int32_t age, life, seed;
};

// Draws from the shared generator only when the range is positive, so equal bounds use up no
// number. An extra or missing draw would shift the values that follow. With bounds 1 and 3, a draw
// of 0.25 gives 0.25 * 2 + 1 = 1.5.
float Linear(float min, float max) {
    const float range = max - min;
    if (range <= 0.0f) return min;
    return static_cast<float>(Random_Real(1.0) * range + min);
}

// The order of the draws is part of the model: speed, direction, angle, life, size, seed. Swapping
// two of them hands each the other's random number. Age, colour and alpha draw nothing.
ModelParticle ModelNew(const ModelType& t, float x, float y) {
    ModelParticle p{};
    p.x = x;
    p.y = y;
    p.speed = Linear(t.speedMin, t.speedMax);
    p.direction = Linear(t.dirMin, t.dirMax);
    p.angle = Linear(t.angMin, t.angMax);
    // The cast drops the fraction, so a draw of 37.9 becomes a life of 37.
    p.life = static_cast<int32_t>(Linear(static_cast<float>(t.lifeMin), static_cast<float>(t.lifeMax)));
    p.age = 0;
    p.colour = static_cast<uint32_t>(t.c1);
    p.alpha = t.a1;
    p.size = Linear(t.sizeMin, t.sizeMax);
    // The seed stays fixed for the particle's life and only shifts the phase of its wiggles, so
    // particles of equal age do not swing together.
    p.seed = Random_IRandom(100000);
    return p;
}

// Lowers the bound on the particles of a system for one test.
struct BoundForTest {
    // The bound is a global, and the destructor puts back the default constant, not the value
    // found here. Two of these must therefore not overlap. Being a destructor, it also runs when
    // an ASSERT leaves the test early.
    explicit BoundForTest(int64_t n) { g_ParticleSystemBound = n; }
    ~BoundForTest() { g_ParticleSystemBound = kParticleSystemMaxParticles; }
};

// Folds a ramp from 0 to 4 into a wave that rises from 0 to 2 and falls back: 1 stays 1, 3 becomes
// 1. Callers subtract 1 to get a swing between -1 and 1.
double Triangle(double v) { return v > 2.0 ? 4.0 - v : v; }

// Advances one particle by one step and draws no random numbers, which lets the test step the
// model after creating all of it. Intermediate values are double and narrow to float where they
// are stored; moving a cast can change the last bit and break the exact comparison.
void ModelStep(const ModelType& t, ModelParticle& p) {
    const double rad = 3.14159265358979323846 / 180.0;
    // The age rises first, so the wiggles and fades below already see the new age: a particle's
    // first step runs at age 1.
    p.age += 1;
    // Motion.
    p.speed = p.speed + t.speedIncr;
    if (p.speed < 0.0f) p.speed = 0.0f;
    p.direction = p.direction + t.dirIncr;
    p.angle = p.angle + t.angIncr;
    // Adds gravity and motion as vectors, with y negated because it grows downwards on screen.
    // Without gravity the direction is left as it is and is not brought back into a single turn.
    if (t.gravity != 0.0f) {
        const double vx = t.gravity * std::cos(t.gravityDir * rad) + p.speed * std::cos(p.direction * rad);
        const double vy = -t.gravity * std::sin(t.gravityDir * rad) - p.speed * std::sin(p.direction * rad);
        // Negating the angle turns it back to counter-clockwise degrees, and negative results move
        // up one turn. For a particle at rest, gravity 0.2 at 270 degrees gives vx near 0 and vy
        // 0.2; atan2 yields 90, which becomes -90 and then 270.
        double d = -std::atan2(vy, vx) * (180.0 / 3.14159265358979323846);
        if (d < 0.0) d += 360.0;
        p.direction = static_cast<float>(d);
        p.speed = static_cast<float>(std::sqrt(vx * vx + vy * vy));
    }
    // The direction's wave repeats every 24 steps and the speed's every 20. The different seed
    // factors give the two waves separate phases.
    const double a = Triangle(((p.age + p.seed * 3) % 24) / 6.0);
    const double b = Triangle(((p.age + p.seed * 4) % 20) / 5.0);
    // The wiggled direction and speed are used only for this move. Storing them would make the
    // wiggle pile up from step to step.
    const double ed = p.direction + t.dirWiggle * (a - 1.0);
    const double es = p.speed + t.speedWiggle * (b - 1.0);
    p.x = static_cast<float>(p.x + std::cos(ed * rad) * es);
    p.y = static_cast<float>(p.y - std::sin(ed * rad) * es);
    // Ageing.
    p.size = p.size + t.sizeIncr;
    if (p.size < 0.0f) p.size = 0.0f;
    // Runs from 0 at birth through 1 at half the life to 2 at its end. With a life of 40, age 10
    // gives 0.5, halfway from the first colour to the second, and age 30 gives 1.5, halfway from
    // the second to the third.
    float g = static_cast<float>(static_cast<float>(p.age) * 2.0 / static_cast<float>(p.life));
    if (g > 2.0f) g = 2.0f;
    p.colour = static_cast<uint32_t>(g < 1.0f ? Colour_Lerp(t.c1, t.c2, g) : Colour_Lerp(t.c2, t.c3, g - 1.0f));
    // The same fraction as above, but kept in double and not clamped. Reusing g here would round
    // before the alpha blend and could change its last bit.
    const double e = static_cast<float>(p.age) * 2.0 / static_cast<float>(p.life);
    p.alpha = e < 1.0 ? static_cast<float>((1.0 - e) * t.a1 + e * t.a2) : static_cast<float>((2.0 - e) * t.a2 + (e - 1.0) * t.a3);
}

}  // namespace

TEST_F(ParticleTest, SeededParticlesFollowAnIndependentFloat32ModelValueByValue) {
    // These values must mirror the setter calls below. The angle wiggle, relative angle and size
    // wiggle are passed as 0 there because the model has no fields for them.
    const ModelType m{1.0f, 3.0f, -0.05f, 0.7f, 0.0f, 360.0f, 1.5f, 10.0f, 0.0f, 90.0f, 2.0f, 0.2f, 270.0f,
                      0x0000FF, 0x00FF00, 0xFF0000, 1.0f, 0.5f, 0.1f, 0.5f, 1.5f, 0.01f, 30, 40};
    const double type = Call("part_type_create");
    Call("part_type_speed", {type, 1.0, 3.0, -0.05, 0.7});
    Call("part_type_direction", {type, 0.0, 360.0, 1.5, 10.0});
    Call("part_type_orientation", {type, 0.0, 90.0, 2.0, 0.0, 0.0});
    Call("part_type_gravity", {type, 0.2, 270.0});
    Call("part_type_colour3", {type, 255.0, 65280.0, 16711680.0});
    Call("part_type_alpha3", {type, 1.0, 0.5, 0.1});
    Call("part_type_size", {type, 0.5, 1.5, 0.01, 0.0});
    // The shortest life, 30, is longer than the 24 steps, so no particle dies and index k means
    // the same particle in the system and in the model.
    Call("part_type_life", {type, 30.0, 40.0});
    const double system = Call("part_system_create");

    // Seeding right before the creation, and again before the model, makes both read the same
    // sequence whatever was drawn earlier.
    Random_SetSeed(77);
    Call("part_particles_create", {system, 100.0, 200.0, type, 25.0});
    // Enough steps to pass half of any life drawn here: at age 24 a life of 30 has reached 1.6 on
    // the fade scale and a life of 40 would be at 1.2. Both halves of the colour and alpha fades
    // are therefore compared.
    constexpr int kSteps = 24;
    for (int s = 0; s < kSteps; ++s) ParticleSystem_Update(static_cast<int32_t>(system));

    Random_SetSeed(77);
    std::vector<ModelParticle> model;
    for (int k = 0; k < 25; ++k) model.push_back(ModelNew(m, 100.0f, 200.0f));
    for (int s = 0; s < kSteps; ++s)
        for (ModelParticle& p : model) ModelStep(m, p);

    ASSERT_EQ(ParticleSystem_ParticleCount(static_cast<int32_t>(system)), 25);
    for (int k = 0; k < 25; ++k) {
        SCOPED_TRACE(k);
        const Particle& p = At(static_cast<int32_t>(system), k);
        const ModelParticle& q = model[static_cast<size_t>(k)];
        // Exact equality on purpose: a tolerance would hide a change in the order or width of the
        // arithmetic.
        EXPECT_EQ(p.x, q.x);
        EXPECT_EQ(p.y, q.y);
        EXPECT_EQ(p.speed, q.speed);
        EXPECT_EQ(p.direction, q.direction);
        EXPECT_EQ(p.angle, q.angle);
        EXPECT_EQ(p.size, q.size);
        EXPECT_EQ(p.colour, q.colour);
        EXPECT_EQ(p.alpha, q.alpha);
        EXPECT_EQ(p.life, q.life);
        EXPECT_EQ(p.age, q.age);
    }
}

namespace {
// Every field of a particle, for comparing records whole.
auto Fields(const Particle& p) {
    // The list is kept by hand, so a field added to Particle is not compared until it is named
    // here too.
    return std::make_tuple(p.alive, p.type, p.age, p.life, p.x, p.y, p.xPrevious, p.yPrevious, p.speed, p.direction,
                           p.angle, p.colour, p.alpha, p.size, p.frameOffset, p.seed);
}

// A seeded system of spawning, dying, fading and wiggling types, one of them destroyed with
// particles left, and a chance stream; answers the system.
int32_t BuildBusySystem() {
    // Resetting and reseeding first gives each call the same indices and the same random sequence,
    // which the comparison of two runs depends on. It also ends the previous system, so pointers
    // into that one must not be used afterwards.
    Particle_Reset();
    Random_SetSeed(4321);
    const int32_t a = ParticleType_Create(), b = ParticleType_Create(), c = ParticleType_Create();
    const int32_t gone = ParticleType_Create();
    ParticleType_SetSpeed(a, 0.5f, 2.0f, -0.01f, 0.3f);
    ParticleType_SetDirection(a, 0.0f, 360.0f, 2.0f, 7.0f);
    ParticleType_SetGravity(a, 0.1f, 250.0f);
    ParticleType_SetColour3(a, 0x0000FF, 0x00FF00, 0xFF0000);
    ParticleType_SetAlpha3(a, 1.0f, 0.4f, 0.0f);
    ParticleType_SetLife(a, 5, 15);
    // The types feed each other: a makes b by step and c by death, and b makes a again when it
    // dies. Records are thus added and removed while the passes walk the system.
    ParticleType_SetStep(a, -3, b);
    ParticleType_SetDeath(a, 2, c);
    ParticleType_SetSpeed(b, 1.0f, 1.0f, 0.0f, 0.0f);
    ParticleType_SetDirection(b, 90.0f, 180.0f, 0.0f, 0.0f);
    ParticleType_SetLife(b, 3, 6);
    ParticleType_SetDeath(b, -2, a);
    ParticleType_SetColour2(c, 0x102030, 0xF0E0D0);
    ParticleType_SetSize(c, 0.5f, 1.0f, -0.2f, 0.0f);
    ParticleType_SetLife(c, 0, 4);
    ParticleType_SetSpeed(gone, 3.0f, 3.0f, 0.0f, 0.0f);
    const int32_t system = ParticleSystem_Create();
    ParticleSystem_CreateParticles(system, 50.0f, 60.0f, a, 40);
    ParticleSystem_CreateParticles(system, 10.0f, 20.0f, gone, 5);
    ParticleSystem_CreateParticles(system, 70.0f, 80.0f, c, 10);
    // Destroyed only after its five particles exist, since creation refuses a type that does not
    // exist. Those five then go through the passes without a type.
    ParticleType_Destroy(gone);
    const int32_t emitter = ParticleEmitter_Create(system);
    ParticleEmitter_SetRegion(system, emitter, 0.0f, 100.0f, 0.0f, 100.0f, PRS_ELLIPSE, PD_GAUSSIAN);
    ParticleEmitter_Stream(system, emitter, a, -2);
    return system;
}
}  // namespace

TEST_F(ParticleTest, AnUpdateLeavesWhatItsPassesOneAfterAnotherLeave) {
    constexpr int kSteps = 30;
    // The update as the runner runs it: every record and the generator's next draw per step.
    std::vector<std::vector<Particle>> whole;
    // One draw after each step records where the generator stands, so a pass that draws more or
    // fewer numbers is caught even when the records agree. The draw itself moves the generator on,
    // so the second run must take one at the same point.
    std::vector<double> nextDraw;
    int32_t system = BuildBusySystem();
    for (int step = 0; step < kSteps; ++step) {
        ParticleSystem_Update(system);
        const ParticleSystem* s = ParticleSystem_Get(system);
        // Copies the records because the next update changes them in place. Only the first count
        // entries are taken, as the storage may be longer than that.
        whole.emplace_back(s->particles.begin(), s->particles.begin() + s->count);
        nextDraw.push_back(Random_Real(1.0));
    }
    // The passes one by one, then the streams.
    system = BuildBusySystem();
    // Spawning, moving, ageing and then the streams must run in this order. The streams come last,
    // so particles they release are neither moved nor aged until the next step.
    for (int step = 0; step < kSteps; ++step) {
        SCOPED_TRACE(step);
        ParticleSystem_StepSpawn(system);
        ParticleSystem_Move(system);
        ParticleSystem_Age(system);
        const ParticleSystem* s = ParticleSystem_Get(system);
        for (size_t k = 0; k < s->emitters.size(); ++k)
            if (s->emitters[k]->inUse == 1 && s->emitters[k]->number != 0)
                ParticleEmitter_Burst(system, static_cast<int32_t>(k), s->emitters[k]->type, s->emitters[k]->number);
        const std::vector<Particle>& expected = whole[static_cast<size_t>(step)];
        // The counts are compared first, so that the loop below does not index past the live
        // records. ASSERT stops at the first difference, because later steps would only repeat it.
        ASSERT_EQ(s->count, static_cast<int64_t>(expected.size()));
        for (size_t k = 0; k < expected.size(); ++k) ASSERT_EQ(Fields(s->particles[k]), Fields(expected[k])) << k;
        ASSERT_EQ(Random_Real(1.0), nextDraw[static_cast<size_t>(step)]);
    }
    // The walk met step spawns (type 1) and death spawns (type 2: the first ones live 4 steps
    // at most).
    const auto ofType = [&](int32_t type) {
        return std::count_if(whole.back().begin(), whole.back().end(), [&](const Particle& p) { return p.type == type; });
    };
    // Guards the test itself: were the settings changed so that nothing spawned, the two runs
    // would agree without having exercised the spawning.
    EXPECT_GT(ofType(1), 0);
    EXPECT_GT(ofType(2), 0);
}

// Needs no fixture, since it only compares the results of two colour functions.
TEST(ParticleColour, TheFadesMergeAsColourLerpForEveryAmount) {
    // Channels at the ends and around the halves, in colours whose channels differ.
    const int32_t colours[] = {0x000000, 0xFFFFFF, 0x0000FF, 0xFF0000, 0x7F8081, 0x01FE80, 0x030507, 0xFCFDFE,
                               static_cast<int32_t>(0xFF102030)};
    // Beside plain fractions these hold the float just below 1, the smallest one above 0, values
    // outside 0 to 1, infinity and NaN. For those too the two functions must agree bit for bit.
    std::vector<float> amounts = {0.0f, 1.0f, 0.5f, 0.25f, 0.75f, std::nextafter(1.0f, 0.0f), std::nextafter(0.0f, 1.0f),
                                  2.0f, -0.5f, 1e30f, -1e30f, std::nanf(""), INFINITY};
    // The fractions of the fading modes: age / life and age x 2 / life less 1.
    for (int life = 1; life <= 64; ++life)
        for (int age = 1; age <= life; ++age) {
            amounts.push_back(static_cast<float>(age) / static_cast<float>(life));
            const float g = static_cast<float>(static_cast<float>(age) * 2.0 / static_cast<float>(life));
            // The second half of a three-colour fade starts again from 0: age 3 of a life of 4
            // gives 1.5 and so an amount of 0.5.
            amounts.push_back(g < 1.0f ? g : static_cast<float>(g - 1.0));
        }
    for (int32_t a : colours)
        for (int32_t b : colours)
            for (float amount : amounts)
                ASSERT_EQ(Particle_FadeColour(a, b, amount), static_cast<uint32_t>(Colour_Lerp(a, b, amount)))
                    << std::hex << a << " " << b << " " << amount;
}

TEST_F(ParticleTest, TypeSettersRoundAndSplitAsTheBuiltinsPromise) {
    const double type = Call("part_type_create");
    // The pointer is kept across the setter calls to read each result straight from the record.
    // The last use of it comes before another type is created.
    ParticleType* t = ParticleType_Get(static_cast<int32_t>(type));
    ASSERT_NE(t, nullptr);
    // Lives round to the nearest integer, halves to even.
    Call("part_type_life", {type, 10.5, 20.5});
    EXPECT_EQ(t->lifeMin, 10);
    EXPECT_EQ(t->lifeMax, 20);
    Call("part_type_life", {type, 10.6, builtin_test::I64{25}});
    EXPECT_EQ(t->lifeMin, 11);
    EXPECT_EQ(t->lifeMax, 25);
    Call("part_type_alpha2", {type, 0.2, 0.8});
    EXPECT_FLOAT_EQ(t->alpha1, 0.2f);
    // The middle value is the mean of the two given: (0.2 + 0.8) / 2 = 0.5.
    EXPECT_FLOAT_EQ(t->alpha2, 0.5f);
    EXPECT_FLOAT_EQ(t->alpha3, 0.8f);
    // The clear keeps the additive flag and the last three colour parameters.
    Call("part_type_blend", {type, 1.0});
    Call("part_type_colour_rgb", {type, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0});
    Call("part_type_clear", {type});
    EXPECT_EQ(t->additive, 1);
    EXPECT_EQ(t->colour[3], 4);
    EXPECT_EQ(t->colour[5], 6);
    EXPECT_EQ(t->colour[0], 16777215);
    EXPECT_EQ(t->colourMode, 0);
    EXPECT_EQ(t->lifeMin, 100);
    EXPECT_EQ(t->gravityDir, 270.0f);
    // A new type takes the first empty entry.
    const double second = Call("part_type_create");
    // The second type still exists at this point, so getting the first index back shows that the
    // gap is filled and no entry is appended.
    Call("part_type_destroy", {type});
    EXPECT_EQ(Call("part_type_exists", {type}), 0.0);
    EXPECT_EQ(Call("part_type_create"), type);
    EXPECT_EQ(Call("part_type_exists", {second}), 1.0);
}

TEST_F(ParticleTest, FlagsAreOnFromOneHalf) {
    const double system = Call("part_system_create");
    Call("part_system_automatic_draw", {system, 0.49});
    EXPECT_EQ(ParticleSystem_Get(static_cast<int32_t>(system))->autoDraw, 0);
    Call("part_system_automatic_draw", {system, 0.5});
    EXPECT_EQ(ParticleSystem_Get(static_cast<int32_t>(system))->autoDraw, 1);
}

TEST_F(ParticleTest, IncrementsStopAtZeroAndALifeOfZeroGoesAtTheNextPass) {
    const int32_t type = ParticleType_Create();
    ParticleType_SetSize(type, 0.5f, 0.5f, -0.3f, 0.0f);
    ParticleType_SetSpeed(type, 1.0f, 1.0f, -0.7f, 0.0f);
    const int32_t gone = ParticleType_Create();
    ParticleType_SetLife(gone, 0, 0);
    const int32_t system = ParticleSystem_Create();
    ParticleSystem_CreateParticles(system, 10.0f, 10.0f, type, 1);
    ParticleSystem_CreateParticles(system, 10.0f, 10.0f, gone, 3);
    // The increments apply before the move. Size goes 0.5, 0.2 and then 0 in place of -0.1; speed
    // goes 1, 0.3 and then 0 in place of -0.4. Moving first would leave x at 11.3 after the second
    // update, not 10.3. The three particles without life are gone after this first one.
    ParticleSystem_Update(system);
    ASSERT_EQ(ParticleSystem_ParticleCount(system), 1);
    EXPECT_FLOAT_EQ(At(system, 0).size, 0.2f);
    EXPECT_FLOAT_EQ(At(system, 0).speed, 0.3f);
    ParticleSystem_Update(system);
    EXPECT_EQ(At(system, 0).size, 0.0f);
    EXPECT_EQ(At(system, 0).speed, 0.0f);
    EXPECT_FLOAT_EQ(At(system, 0).x, 10.3f);
}

TEST_F(ParticleTest, DirectionWiggleFollowsItsTriangleWave) {
    const int32_t type = ParticleType_Create();
    ParticleType_SetSpeed(type, 1.0f, 1.0f, 0.0f, 0.0f);
    ParticleType_SetDirection(type, 0.0f, 0.0f, 0.0f, 10.0f);
    const int32_t system = ParticleSystem_Create();
    ParticleSystem_CreateParticles(system, 0.0f, 0.0f, type, 2);
    ParticleSystem* s = ParticleSystem_Get(system);
    // Seed 0: at age 12 the wave is at 2 (direction + 10), at age 6 at 1 (the direction itself).
    s->particles[0].seed = s->particles[1].seed = 0;
    s->particles[0].age = 12;
    s->particles[1].age = 6;
    // Called alone, the move reads the ages as set above and does not raise them. Age 12 gives 12
    // / 6 = 2 and a swing of 10 * (2 - 1); age 6 gives 1 and no swing.
    ParticleSystem_Move(system);
    EXPECT_FLOAT_EQ(s->particles[0].x, static_cast<float>(std::cos(10.0 * M_PI / 180.0)));
    EXPECT_FLOAT_EQ(s->particles[0].y, static_cast<float>(-std::sin(10.0 * M_PI / 180.0)));
    EXPECT_EQ(s->particles[1].x, 1.0f);
    EXPECT_EQ(s->particles[1].y, 0.0f);
    // The stored direction is not wiggled.
    EXPECT_EQ(s->particles[0].direction, 0.0f);
}

TEST_F(ParticleTest, AStreamOfMinusFourReleasesOneParticleEveryFourStepsOnAverage) {
    const int32_t type = ParticleType_Create();
    // A life far beyond the 8000 steps keeps every released particle, so the final count equals
    // the number of releases.
    ParticleType_SetLife(type, 1000000, 1000000);
    const int32_t system = ParticleSystem_Create();
    const int32_t emitter = ParticleEmitter_Create(system);
    ParticleEmitter_SetRegion(system, emitter, 0.0f, 10.0f, 0.0f, 10.0f, PRS_RECTANGLE, PD_LINEAR);
    ParticleEmitter_Stream(system, emitter, type, -4);
    for (int s = 0; s < 8000; ++s) ParticleSystem_Update(system);
    const int64_t n = ParticleSystem_ParticleCount(system);
    // The expected count is 8000 / 4 = 2000. With independent draws the standard deviation is
    // about 39, so the limits lie nearly four of them away, and the fixture's fixed seed makes the
    // outcome repeatable.
    EXPECT_GT(n, 1850);
    EXPECT_LT(n, 2150);
}

TEST_F(ParticleTest, BurstsStayInsideTheirRegionShape) {
    const int32_t type = ParticleType_Create();
    const int32_t system = ParticleSystem_Create();
    const int32_t emitter = ParticleEmitter_Create(system);
    struct Case {
        int32_t shape, distribution;
        const char* why;
    };
    const Case cases[] = {{PRS_ELLIPSE, PD_LINEAR, "ellipse"},
                          {PRS_ELLIPSE, PD_INVGAUSSIAN, "ellipse, inverse Gaussian"},
                          {PRS_DIAMOND, PD_GAUSSIAN, "diamond, Gaussian"},
                          {PRS_LINE, PD_LINEAR, "line"},
                          {PRS_RECTANGLE, PD_INVGAUSSIAN, "rectangle, inverse Gaussian"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ParticleSystem_ClearParticles(system);
        ParticleEmitter_SetRegion(system, emitter, 100.0f, 300.0f, 50.0f, 150.0f, c.shape, c.distribution);
        ParticleEmitter_Burst(system, emitter, type, 1000);
        ASSERT_EQ(ParticleSystem_ParticleCount(system), 1000);
        for (int64_t k = 0; k < 1000; ++k) {
            const Particle& p = At(system, k);
            // Maps the region to a square from -0.5 to 0.5 about its centre: (200, 100) becomes
            // (0, 0) and x = 300 becomes 0.5. The shape checks then do not depend on the region's
            // width and height.
            const double u = (p.x - 100.0) / 200.0 - 0.5, v = (p.y - 50.0) / 100.0 - 0.5;
            ASSERT_GE(u, -0.5);
            ASSERT_LE(u, 0.5);
            ASSERT_GE(v, -0.5);
            ASSERT_LE(v, 0.5);
            if (c.shape == PRS_ELLIPSE) {
                // In these units the ellipse is a circle of radius 0.5, hence 0.25 for the squared
                // distance. The small allowance covers the rounding of float positions.
                ASSERT_LE(u * u + v * v, 0.25 + 1e-6) << k;
            } else if (c.shape == PRS_DIAMOND) {
                ASSERT_LE(std::fabs(u) + std::fabs(v), 0.5 + 1e-6) << k;
            } else if (c.shape == PRS_LINE) {
                // The line runs from the corner (100, 50) to the corner (300, 150), so both
                // coordinates advance by the same fraction.
                ASSERT_NEAR(u, v, 1e-5) << k;
            }
        }
    }
    // A destroyed emitter bursts nothing; a negative burst of -1 always makes one.
    ParticleSystem_ClearParticles(system);
    ParticleEmitter_Burst(system, emitter, type, -1);
    EXPECT_EQ(ParticleSystem_ParticleCount(system), 1);
    ParticleEmitter_Destroy(system, emitter);
    ParticleEmitter_Burst(system, emitter, type, 10);
    EXPECT_EQ(ParticleSystem_ParticleCount(system), 1);
    EXPECT_FALSE(ParticleEmitter_Exists(system, emitter));
    // The destroyed entry is reused by the next emitter.
    EXPECT_EQ(ParticleEmitter_Create(system), emitter);
}

TEST_F(ParticleTest, StreamsSetTheirEmitterWithoutLookingAtItsUseAndIgnoreIndicesBeyondIt) {
    const int32_t type = ParticleType_Create();
    const int32_t system = ParticleSystem_Create();
    const int32_t emitter = ParticleEmitter_Create(system);
    ParticleEmitter_Destroy(system, emitter);
    ParticleEmitter_Stream(system, emitter, type, 5);
    // The destroyed emitter keeps its record at index 0, and the stream's number is written into
    // it all the same.
    EXPECT_EQ(ParticleSystem_Get(system)->emitters[0]->number, 5);
    // Not in use: the stream releases nothing.
    ParticleSystem_Update(system);
    EXPECT_EQ(ParticleSystem_ParticleCount(system), 0);
    // Covers the first index past the end, one far past it, and negative and extreme values. None
    // of them may add a record, as the size check shows.
    for (int32_t bad : {1, 1000, -1, INT32_MAX, INT32_MIN}) ParticleEmitter_Stream(system, bad, type, 5);
    EXPECT_EQ(ParticleSystem_Get(system)->emitters.size(), 1u);
    ParticleEmitter_Stream(system + 7, emitter, type, 5);
    EXPECT_NE(log.text.find("part_emitter_stream :: particle system does not exist!\n"), std::string::npos) << log.text;
}

TEST_F(ParticleTest, StepAndDeathSpawnsAndTheirFaults) {
    const int32_t a = ParticleType_Create(), b = ParticleType_Create();
    const int32_t system = ParticleSystem_Create();
    // A step type equal to the particle's own type raises the error and makes nothing.
    ParticleType_SetStep(a, 2, a);
    ParticleSystem_CreateParticles(system, 0.0f, 0.0f, a, 1);
    ParticleSystem_Update(system);
    EXPECT_EQ(ParticleSystem_ParticleCount(system), 1);
    // Both pointers are checked with ASSERT because building a std::string from a null pointer is
    // undefined behaviour.
    ASSERT_TRUE(g_ErrorState.lastText != nullptr && g_ErrorState.lastText->m_pText != nullptr);
    EXPECT_NE(
        std::string(g_ErrorState.lastText->m_pText).find("Error: a particle cannot spawn another of the same type"),
        std::string::npos);
    EXPECT_FALSE(Error_FatalEnded);
    Error_Reset();
    // A death type equal to its own type makes its death particles normally (they are visited
    // by the same pass and age once).
    ParticleType_SetStep(a, 0, 0);
    // With a life of 2 the particle dies in the second update and leaves three new ones in its
    // place. Had the earlier particle not been cleared, it would be counted too.
    ParticleType_SetLife(a, 2, 2);
    ParticleType_SetDeath(a, 3, a);
    ParticleSystem_ClearParticles(system);
    ParticleSystem_CreateParticles(system, 0.0f, 0.0f, a, 1);
    ParticleSystem_Update(system);
    ParticleSystem_Update(system);
    ASSERT_EQ(ParticleSystem_ParticleCount(system), 3);
    EXPECT_EQ(At(system, 0).age, 1);
    // Step spawns of another type, at the spawner's place.
    ParticleSystem_ClearParticles(system);
    ParticleType_SetDeath(a, 0, 0);
    ParticleType_SetLife(a, 10, 10);
    ParticleType_SetStep(a, 2, b);
    ParticleSystem_CreateParticles(system, 5.0f, 6.0f, a, 1);
    ParticleSystem_Update(system);
    ASSERT_EQ(ParticleSystem_ParticleCount(system), 3);
    EXPECT_EQ(At(system, 1).type, b);
    EXPECT_EQ(At(system, 2).x, 5.0f);
    // Particles of a destroyed type stay, age and die without moving.
    ParticleType_SetSpeed(b, 4.0f, 4.0f, 0.0f, 0.0f);
    ParticleType_SetStep(a, 0, 0);
    ParticleType_Destroy(b);
    // The two particles of b reach age 2 here: one from the update that spawned them and one from
    // this.
    ParticleSystem_Update(system);
    EXPECT_EQ(At(system, 1).x, 5.0f);
    EXPECT_EQ(At(system, 1).age, 2);
}

TEST_F(ParticleTest, ACycleOfSpawningTypesStopsAtTheBoundWithOneLogLine) {
    // Each new particle is met by the same pass and spawns the next, so only the bound ends the
    // walk. Lowering it to 1000 keeps the test short, and the log line searched for below contains
    // this number.
    BoundForTest bound(1000);
    const int32_t a = ParticleType_Create(), b = ParticleType_Create();
    ParticleType_SetStep(a, 1, b);
    ParticleType_SetStep(b, 1, a);
    const int32_t system = ParticleSystem_Create();
    ParticleSystem_CreateParticles(system, 0.0f, 0.0f, a, 1);
    ParticleSystem_Update(system);
    EXPECT_EQ(ParticleSystem_ParticleCount(system), 1000);
    // The system is already full, so this update tries to spawn again and must neither grow it nor
    // write a second line.
    ParticleSystem_Update(system);
    EXPECT_EQ(ParticleSystem_ParticleCount(system), 1000);
    const std::string line = "holds 1000 particles, the most it may";
    size_t at = log.text.find(line);
    ASSERT_NE(at, std::string::npos) << log.text;
    EXPECT_EQ(log.text.find(line, at + 1), std::string::npos) << "logged once";
    ParticleSystem_Destroy(system);
}

TEST_F(ParticleTest, CountsBeyondThirtyTwoBitsStopAtTheBound) {
    BoundForTest bound(1000);
    const int32_t type = ParticleType_Create();
    const int32_t system = ParticleSystem_Create();
    ParticleSystem_CreateParticles(system, 0.0f, 0.0f, type, 5);
    // count + n would wrap in 32 bits.
    Call("part_particles_create", {static_cast<double>(system), 0.0, 0.0, static_cast<double>(type), 2147483647.0});
    // Of the requested 2147483647 particles only 995 fit beside the five already there. The
    // request is cut down to the room left, not refused.
    EXPECT_EQ(ParticleSystem_ParticleCount(system), 1000);
    const int32_t emitter = ParticleEmitter_Create(system);
    ParticleSystem_ClearParticles(system);
    // Leaves room for a single particle, so the huge burst that follows has to stop after one.
    ParticleEmitter_Burst(system, emitter, type, 999);
    ParticleEmitter_Burst(system, emitter, type, 2147483647);
    EXPECT_EQ(ParticleSystem_ParticleCount(system), 1000);
    // The real bound is four million particles.
    EXPECT_EQ(kParticleSystemMaxParticles, 4194304);
}

TEST_F(ParticleTest, BadIndicesAreIgnoredAndCreationReportsToTheRunnerLog) {
    const int32_t type = ParticleType_Create();
    const int32_t system = ParticleSystem_Create();
    ParticleSystem_CreateParticles(system + 1, 0.0f, 0.0f, type, 1);
    EXPECT_NE(log.text.find("part_particles_create :: particle system does not exist!\n"), std::string::npos);
    ParticleSystem_CreateParticles(system, 0.0f, 0.0f, type + 1, 1);
    EXPECT_NE(log.text.find("part_particles_create :: particle type does not exist!\n"), std::string::npos);
    // A negative count makes nothing here, unlike an emitter's burst, where -1 makes one.
    ParticleSystem_CreateParticles(system, 0.0f, 0.0f, type, -3);
    EXPECT_EQ(ParticleSystem_ParticleCount(system), 0);
    Call("part_system_destroy", {static_cast<double>(system)});
    EXPECT_EQ(Call("part_emitter_create", {static_cast<double>(system)}), -1.0);
    EXPECT_EQ(Call("part_particles_count", {static_cast<double>(system)}), 0.0);
}

TEST_F(ParticleTest, DepthQueriesSeeOnlyAutomaticallyDrawnSystemsAboveTheFloor) {
    EXPECT_EQ(ParticleSystem_MaxDepth(), kParticleNoDepth);
    const int32_t a = ParticleSystem_Create(), b = ParticleSystem_Create(), c = ParticleSystem_Create(),
                  d = ParticleSystem_Create();
    ParticleSystem_SetDepth(a, 10.0f);
    ParticleSystem_SetDepth(b, 50.0f);
    ParticleSystem_SetAutoDraw(b, false);
    ParticleSystem_SetDepth(c, -5.0f);
    ParticleSystem_SetDepth(d, -1e9f);
    // The system at 50 is passed over because its automatic drawing is off, which leaves 10 as the
    // highest.
    EXPECT_EQ(ParticleSystem_MaxDepth(), 10.0f);
    // The search is strictly below the given depth, so starting from the maximum and feeding each
    // answer back in visits 10, then -5, and ends with kParticleNoDepth. The system at -1e9 is
    // never reached.
    EXPECT_EQ(ParticleSystem_NextDepthBelow(10.0f), -5.0f);
    EXPECT_EQ(ParticleSystem_NextDepthBelow(-5.0f), kParticleNoDepth);
}
