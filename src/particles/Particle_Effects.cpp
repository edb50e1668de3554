/*
 * Plays ready-made effects such as explosions, smoke and rain by setting up particle types and
 * creating particles from them at once. Effect_Create first makes sure that two shared systems,
 * one below and one above, and a table of types exist, then reduces the size to 0, 1 or 2, works
 * out a speed factor and hands over to the builder for that kind. The builder rewrites its type's
 * settings on each call before it creates any particles. The systems are checked on each effect,
 * but the types are made once and trusted until Effect_ForgetTypes is called.
 */
#include "particles/Particle_Effects.h"

#include "foundation/Random.h"
#include "particles/Particle_System.h"
#include "particles/Particle_Types.h"
#include "runner/Room.h"
#include "runner/RunnerGameState.h"

#include <cmath>

namespace {
int32_t s_below = -1, s_above = -1;
// One flag speaks for the whole table: the numbers in s_types mean something only while it is
// true.
bool s_typesMade = false;
int32_t s_types[kEffectTypeCount];

// The first type of each kind in the table of 35 (explosion: A and B of each size in turn).
enum : int32_t {
    // Explosions use two entries a size, so the large one has 4 and 5. The other kinds up to cloud
    // have three entries, indexed by size (a large spark is 24 + 2 = 26), and rain and snow have
    // one each.
    T_EXPLOSION = 0, T_RING = 6, T_ELLIPSE = 9, T_FIREWORK = 12, T_SMOKE = 15, T_SMOKEUP = 18, T_STAR = 21,
    T_SPARK = 24, T_FLARE = 27, T_CLOUD = 30, T_RAIN = 33, T_SNOW = 34
};

// A lifetime of l steps at the speed factor f, rounded to the nearest integer.
int32_t Life(double l, float f) {
    // Dividing by the factor lengthens lives as speeds shrink: 15 steps at factor 0.5 become 30. A
    // result that is not a number or does not fit an int32 becomes 0, which avoids an undefined
    // conversion.
    const double steps = std::nearbyint(l / f);
    return steps > -2147483648.0 && steps < 2147483648.0 ? static_cast<int32_t>(steps) : 0;
}
float Scaled(double v, float f) { return static_cast<float>(v * f); }

void SetLife(int32_t type, double min, double max, float f) { ParticleType_SetLife(type, Life(min, f), Life(max, f)); }

int32_t EnsureSystem(int32_t index, float depth) {
    // The depth is set only on a newly made system, so a depth changed later on a living one is
    // kept.
    if (ParticleSystem_Exists(index)) return index;
    index = ParticleSystem_Create();
    ParticleSystem_SetDepth(index, depth);
    return index;
}

void Explosion(int32_t system, float x, float y, int32_t size, uint32_t colour, float f) {
    static const struct {
        double size, incrA, speed, speedIncr, lifeMin, lifeMax, incrB, lifeB;
    } kSizes[3] = {{0.1, 0.05, 2, -0.1, 10, 15, 0.1, 15}, {0.3, 0.1, 4, -0.18, 12, 17, 0.2, 17},
                   {0.4, 0.2, 7, -0.2, 15, 20, 0.4, 20}};
    const auto& k = kSizes[size];
    // The first type throws out 20 particles in the asked colour. The second makes a single
    // particle of colour 0 that gets no speed here. For the medium size these are entries 2 and 3.
    const int32_t a = s_types[T_EXPLOSION + 2 * size], b = s_types[T_EXPLOSION + 2 * size + 1];
    const float s = static_cast<float>(k.size);
    ParticleType_SetShape(a, 10);
    ParticleType_SetSize(a, s, s, Scaled(k.incrA, f), 0.0f);
    ParticleType_SetOrientation(a, 0.0f, 360.0f, 0.0f, 0.0f, false);
    ParticleType_SetDirection(a, 0.0f, 360.0f, 0.0f, 0.0f);
    ParticleType_SetSpeed(a, Scaled(k.speed, f), Scaled(k.speed, f), Scaled(k.speedIncr, f), 0.0f);
    ParticleType_SetAlpha2(a, 0.6f, 0.0f);
    SetLife(a, k.lifeMin, k.lifeMax, f);
    ParticleSystem_CreateParticlesColour(system, x, y, a, colour, 20);
    ParticleType_SetShape(b, 10);
    ParticleType_SetSize(b, s, s, Scaled(k.incrB, f), 0.0f);
    ParticleType_SetOrientation(b, 0.0f, 360.0f, 0.0f, 0.0f, false);
    ParticleType_SetAlpha2(b, 0.8f, 0.0f);
    SetLife(b, k.lifeB, k.lifeB, f);
    ParticleSystem_CreateParticlesColour(system, x, y, b, 0, 1);
}

// Ring and ellipse: a growing ring fading out.
void Ring(int32_t type, const double incr[3], double yScale, int32_t system, float x, float y, int32_t size,
          uint32_t colour, float f) {
    static const double kLife[3][2] = {{10, 12}, {13, 15}, {18, 20}};
    ParticleType_SetShape(type, 6);
    ParticleType_SetAlpha2(type, 1.0f, 0.0f);
    // The ring starts at size 0 and grows each step: a small ring at factor 1 gains 0.15 a step
    // and is about 1.5 after 10 steps.
    ParticleType_SetSize(type, 0.0f, 0.0f, Scaled(incr[size], f), 0.0f);
    // Rings and ellipses have their own types, so skipping the call for a scale of 1 cannot leave
    // a ring with an ellipse's flattening.
    if (yScale != 1.0) ParticleType_SetScale(type, 1.0f, static_cast<float>(yScale));
    SetLife(type, kLife[size][0], kLife[size][1], f);
    ParticleSystem_CreateParticlesColour(system, x, y, type, colour, 1);
}

void Smoke(int32_t type, bool up, int32_t system, float x, float y, int32_t size, uint32_t colour, float f) {
    static const double kSize[3][2] = {{0.2, 0.4}, {0.4, 0.7}, {0.4, 1.0}};
    static const double kLife[3] = {25, 30, 50};
    static const double kSpeed[3][2] = {{3, 4}, {5, 6}, {6, 7}};
    static const int32_t kCount[3] = {6, 11, 16}, kHalf[3] = {5, 15, 30};
    ParticleType_SetShape(type, 10);
    ParticleType_SetSize(type, static_cast<float>(kSize[size][0]), static_cast<float>(kSize[size][1]), Scaled(-0.01, f),
                         0.0f);
    ParticleType_SetAlpha2(type, 0.4f, 0.0f);
    SetLife(type, kLife[size], kLife[size], f);
    if (up) {
        ParticleType_SetSpeed(type, Scaled(kSpeed[size][0], f), Scaled(kSpeed[size][1], f), 0.0f, 0.0f);
        ParticleType_SetDirection(type, 90.0f, 90.0f, 0.0f, 0.0f);
    }
    const int32_t h = kHalf[size];
    // Each puff is created by its own call because each has its own place. With h = 15, a draw of
    // 0 lands 15 pixels to the left or above, and a draw of 30 lands 15 to the right or below.
    for (int32_t n = 0; n < kCount[size]; ++n) {
        // The y offset is drawn first.
        const int32_t dy = Random_IRandom(2 * h);
        // The two draws stay separate statements because C++ leaves the order of evaluating call
        // arguments open, and the random sequence would then depend on the compiler.
        const int32_t dx = Random_IRandom(2 * h);
        ParticleSystem_CreateParticlesColour(system, x - h + dx, y - h + dy, type, colour, 1);
    }
}

// Star, spark and flare: one shape shrinking as it turns.
void Star(int32_t type, int32_t shape, int32_t system, float x, float y, int32_t size, uint32_t colour, float f) {
    static const double kSize[3][2] = {{0.4, 0.3}, {0.75, 0.75}, {1.2, 1.2}};
    // The shrinking is matched to the life: the medium size loses 0.03 a step for 25 steps,
    // exactly its 0.75. The speed factor cancels out, as 0.015 over 50 steps is the same, so
    // changing one table means changing the other.
    static const double kIncr[3] = {-0.02, -0.03, -0.04};
    static const double kLife[3] = {20, 25, 30};
    ParticleType_SetShape(type, shape);
    ParticleType_SetSize(type, static_cast<float>(kSize[size][0]), static_cast<float>(kSize[size][1]),
                         Scaled(kIncr[size], f), 0.0f);
    ParticleType_SetOrientation(type, 0.0f, 360.0f, 0.0f, 0.0f, false);
    SetLife(type, kLife[size], kLife[size], f);
    ParticleSystem_CreateParticlesColour(system, x, y, type, colour, 1);
}

void Firework(int32_t system, float x, float y, int32_t size, uint32_t colour, float f) {
    static const double kSpeedMax[3] = {3, 6, 8};
    static const double kLife[3][2] = {{15, 25}, {20, 30}, {30, 40}};
    static const double kGravity[3] = {0.1, 0.15, 0.17};
    static const int32_t kCount[3] = {75, 150, 250};
    // One type for every size: the second of the three.
    const int32_t type = s_types[T_FIREWORK + 1];
    ParticleType_SetShape(type, 8);
    ParticleType_SetSize(type, 0.1f, 0.2f, 0.0f, 0.0f);
    // As all sizes share the type, everything that depends on the size (speed, life and gravity)
    // has to be set again on every call.
    ParticleType_SetSpeed(type, Scaled(0.5, f), Scaled(kSpeedMax[size], f), 0.0f, 0.0f);
    ParticleType_SetDirection(type, 0.0f, 360.0f, 0.0f, 0.0f);
    ParticleType_SetAlpha2(type, 1.0f, 0.4f);
    SetLife(type, kLife[size][0], kLife[size][1], f);
    ParticleType_SetGravity(type, Scaled(kGravity[size], f), 270.0f);
    ParticleSystem_CreateParticlesColour(system, x, y, type, colour, kCount[size]);
}

void Cloud(int32_t system, float x, float y, int32_t size, uint32_t colour, float f) {
    static const float kSize[3] = {2.0f, 4.0f, 8.0f};
    const int32_t type = s_types[T_CLOUD + size];
    ParticleType_SetShape(type, 10);
    ParticleType_SetSize(type, kSize[size], kSize[size], 0.0f, 0.0f);
    ParticleType_SetScale(type, 1.0f, 0.5f);
    // The cloud fades in from nothing to 0.3 and out again over its life, which is 100 steps at
    // factor 1 and 200 at factor 0.5.
    ParticleType_SetAlpha3(type, 0.0f, 0.3f, 0.0f);
    SetLife(type, 100, 100, f);
    ParticleSystem_CreateParticlesColour(system, x, y, type, colour, 1);
}

// Rain and snow fall from above the room, wherever the effect was asked for.
void Weather(bool snow, int32_t system, int32_t size, uint32_t colour, float f) {
    static const int32_t kRain[3] = {2, 5, 9}, kSnow[3] = {1, 3, 7};
    // Without a room both measures are 0, which also makes the computed life 0.
    const double width = Run_Room != nullptr ? Run_Room->width : 0.0;
    const double height = Run_Room != nullptr ? Run_Room->height : 0.0;
    const int32_t type = s_types[snow ? T_SNOW : T_RAIN];
    if (snow) {
        ParticleType_SetShape(type, 13);
        ParticleType_SetSize(type, 0.1f, 0.25f, 0.0f, 0.0f);
        ParticleType_SetAlpha1(type, 0.6f);
        ParticleType_SetOrientation(type, 0.0f, 360.0f, 0.0f, 0.0f, false);
        ParticleType_SetSpeed(type, Scaled(2.5, f), Scaled(3.0, f), 0.0f, 0.0f);
        ParticleType_SetDirection(type, 240.0f, 300.0f, 0.0f, 20.0f);
    } else {
        ParticleType_SetShape(type, 3);
        ParticleType_SetSize(type, 0.2f, 0.3f, 0.0f, 0.0f);
        // The final true makes the drawn angle follow the direction of movement, so the drops lie
        // along their fall.
        ParticleType_SetOrientation(type, 0.0f, 0.0f, 0.0f, 0.0f, true);
        ParticleType_SetSpeed(type, Scaled(7.0, f), Scaled(7.0, f), 0.0f, 0.0f);
        ParticleType_SetDirection(type, 260.0f, 260.0f, 0.0f, 0.0f);
        ParticleType_SetAlpha1(type, 0.4f);
    }
    // The life grows with the room's height so that particles can cross it. In a room 480 high,
    // rain lives 96 steps at factor 1 and falls about 6.9 pixels a step, some 660 in all, while
    // snow is slower and gets 240 steps.
    const int32_t life = Life(height * (snow ? 0.5 : 0.2), f);
    ParticleType_SetLife(type, life, life);
    const int32_t count = snow ? kSnow[size] : kRain[size];
    for (int32_t n = 0; n < count; ++n) {
        // The y value is drawn first.
        const double py = Random_Real(20.0) - 30.0;
        // The range is a fifth wider than the room. Rain drifts left as it falls, so the surplus
        // lies on the right; snow drifts both ways and is shifted 60 to the left. For a width of
        // 1000, rain starts between 0 and 1200 and snow between -60 and 1140.
        const double px = Random_Real(1.0) * 1.2 * width - (snow ? 60.0 : 0.0);
        ParticleSystem_CreateParticlesColour(system, static_cast<float>(px), static_cast<float>(py), type, colour, 1);
    }
}
}  // namespace

float Effect_SpeedFactorFor(int32_t roomSpeed, int32_t fps) {
    // Effects are tuned for 30 steps a second, and slower games are not sped up. This test also
    // keeps an fps of 0 away from the division below, so the result is always above 0 and at most
    // 1, as Life needs.
    if (roomSpeed <= 30 || fps <= 30) return 1.0f;
    // A room that nearly keeps its speed uses the set speed: 60 at 58 fps gives 30 / 60 = 0.5. One
    // that lags by a fifth or more uses the real rate: 60 at 40 fps gives 30 / 40 = 0.75.
    if (static_cast<double>(roomSpeed) / fps < 1.2) return static_cast<float>(30.0 / static_cast<float>(roomSpeed));
    return static_cast<float>(30.0 / static_cast<float>(fps));
}

float Effect_SpeedFactor() {
    return Effect_SpeedFactorFor(Run_Room != nullptr ? Run_Room->speed : 30, g_RunnerGameState.fps);
}

void Effect_EnsureSystems() {
    s_below = EnsureSystem(s_below, kEffectBelowDepth);
    s_above = EnsureSystem(s_above, kEffectAboveDepth);
    if (s_typesMade) return;
    for (int32_t& type : s_types) type = ParticleType_Create();
    s_typesMade = true;
}

void Effect_Create(bool below, int32_t kind, float x, float y, int32_t size, uint32_t colour) {
    // This has to come before the system is picked, since it may replace either number.
    Effect_EnsureSystems();
    const int32_t system = below ? s_below : s_above;
    // Sizes other than 0 and 2, negative ones included, count as medium, which keeps the index
    // inside the three-entry tables of the builders.
    const int32_t s = size == 0 ? 0 : size == 2 ? 2 : 1;
    const float f = Effect_SpeedFactor();
    switch (kind) {
    case EF_EXPLOSION: Explosion(system, x, y, s, colour, f); break;
    case EF_RING: {
        static const double kIncr[3] = {0.15, 0.25, 0.4};
        Ring(s_types[T_RING + s], kIncr, 1.0, system, x, y, s, colour, f);
        break;
    }
    case EF_ELLIPSE: {
        static const double kIncr[3] = {0.2, 0.35, 0.6};
        Ring(s_types[T_ELLIPSE + s], kIncr, 0.5, system, x, y, s, colour, f);
        break;
    }
    case EF_FIREWORK: Firework(system, x, y, s, colour, f); break;
    case EF_SMOKE: Smoke(s_types[T_SMOKE + s], false, system, x, y, s, colour, f); break;
    case EF_SMOKEUP: Smoke(s_types[T_SMOKEUP + s], true, system, x, y, s, colour, f); break;
    case EF_STAR: Star(s_types[T_STAR + s], 4, system, x, y, s, colour, f); break;
    case EF_SPARK: Star(s_types[T_SPARK + s], 9, system, x, y, s, colour, f); break;
    case EF_FLARE: Star(s_types[T_FLARE + s], 8, system, x, y, s, colour, f); break;
    case EF_CLOUD: Cloud(system, x, y, s, colour, f); break;
    case EF_RAIN: Weather(false, system, s, colour, f); break;
    case EF_SNOW: Weather(true, system, s, colour, f); break;
    // An unknown kind shows nothing, though the systems and types have been made by then.
    default: break;
    }
}

void Effect_Clear() {
    // Only the particles are removed; both systems and the types stay ready for the next effect.
    ParticleSystem_ClearParticles(s_below);
    ParticleSystem_ClearParticles(s_above);
}

int32_t Effect_BelowSystem() { return s_below; }
int32_t Effect_AboveSystem() { return s_above; }

// The types are not destroyed here: the next effect makes a new set and overwrites the old
// numbers. Whoever empties the type table must call this, because the numbers are not checked
// before use.
void Effect_ForgetTypes() { s_typesMade = false; }

// The next effect makes both systems again and gives them their default depths; until then the two
// getters return -1.
void Effect_ForgetSystems() { s_below = s_above = -1; }
