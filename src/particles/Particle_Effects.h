// The twelve ready-made effects (explosion, ring, ellipse, firework, smoke, smoke going up, star,
// spark, flare, cloud, rain, snow) in three sizes. They run in two particle systems made on first
// use, one drawn below everything and one above, with types of their own whose speeds and
// lifetimes follow the room speed, so that effects look alike at room speeds above 30.
#pragma once

#include <cstdint>

// Effect kinds (ef_explosion .. ef_snow).
enum EffectKind : int32_t {
    EF_EXPLOSION = 0, EF_RING, EF_ELLIPSE, EF_FIREWORK, EF_SMOKE, EF_SMOKEUP, EF_STAR, EF_SPARK, EF_FLARE, EF_CLOUD,
    EF_RAIN, EF_SNOW
};
constexpr int32_t kEffectTypeCount = 35;
constexpr float kEffectBelowDepth = 100000.0f, kEffectAboveDepth = -100000.0f;

// Makes the two systems when they do not exist and the effect types when they are not made yet.
void Effect_EnsureSystems();
// Starts an effect in the below or the above system; a kind outside 0..11 does nothing. Sizes:
// 0 small, 2 large, anything else medium.
void Effect_Create(bool below, int32_t kind, float x, float y, int32_t size, uint32_t colour);
// Clears the particles of both effect systems (effect_clear, every room start).
void Effect_Clear();
// The factor of speeds, size increments and gravity: 1 unless the room speed and the measured
// frame rate are both above 30.
float Effect_SpeedFactor();
float Effect_SpeedFactorFor(int32_t roomSpeed, int32_t fps);
// The systems' indices (-1 before the first effect).
int32_t Effect_BelowSystem();
int32_t Effect_AboveSystem();
// The types are made again on the next effect (every particle type was destroyed).
void Effect_ForgetTypes();
// Every system was destroyed: the next effect makes its two systems again.
void Effect_ForgetSystems();
