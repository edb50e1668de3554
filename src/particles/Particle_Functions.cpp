// The "Particle.." family: thin wrappers over the particle types, systems, emitters and effects.
// Arguments are converted by their kind (reals and bools as they are, integers exactly, other
// kinds read 0). Indices, counts, shapes, lives and colours are rounded to the nearest integer
// (halves to even) after a range check: a NaN, an infinity or a value outside 32 bits names no
// type, system or emitter and counts nothing. No built-in of the family reports a script error.
#include "particles/Particle_Functions.h"

#include "particles/Particle_Effects.h"
#include "particles/Particle_System.h"
#include "particles/Particle_Types.h"
#include "vm/Argument_ByKind.h"
#include "vm/Code_Function.h"
#include "vm/RValue.h"

#include <cmath>
#include <iterator>

namespace {

// The two instance parameters stay unnamed because no handler in the family uses them. Both macros
// are undefined again after the last handler.
#define BUILTIN(name) void name(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
// Expands to a bare comma expression, so it can open a one-line body or stand as its own
// statement. A handler that uses it leaves result untouched.
#define UNUSED_RESULT (void)result, (void)argc

// Each argument is read through here and argc is not checked, so the count registered in
// kFunctions has to cover the highest index a handler reads.
double Num(const RValue* args, int32_t i) { return Argument_NumberByKind(args, i); }
// Unlike the integer readers this has no range check, so a NaN or an infinity goes on to the
// particle code.
float F(const RValue* args, int32_t i) { return static_cast<float>(Num(args, i)); }
// The threshold is 0.5, not nonzero: 0.4 and -1 are false, 0.5 and 1 are true. A NaN fails the
// comparison and reads as false.
bool Flag(const RValue* args, int32_t i) { return Num(args, i) >= 0.5; }
// Rounded to the nearest integer, or `bad` when the value does not round into int32.
int32_t RoundOr(const RValue* args, int32_t i, int32_t bad) {
    const double d = Num(args, i);
    // Written as a negated range so that a NaN, which fails both comparisons, is refused too. The
    // low bound is inclusive because -2147483648.5 rounds to the even -2147483648, which fits; the
    // high bound is exclusive because 2147483647.5 would round to 2147483648, which does not.
    if (!(d >= -2147483648.5 && d < 2147483647.5)) return bad;
    // With the default rounding mode 2.5 gives 2 and 3.5 gives 4. An index of -0.5 gives 0 and so
    // names the first slot.
    return static_cast<int32_t>(std::nearbyint(d));
}
// A type, system or emitter index (-1 names nothing); a count, shape, life or number (0).
int32_t Index(const RValue* args, int32_t i) { return RoundOr(args, i, -1); }
// Only unreadable values become 0; negative numbers pass through, since spawn rules and bursts
// take them as a chance.
int32_t Int(const RValue* args, int32_t i) { return RoundOr(args, i, 0); }
// A colour: its 32 bits, signed or unsigned; anything else is 0.
uint32_t Colour(const RValue* args, int32_t i) {
    const double d = Num(args, i);
    // The range joins those of int32 and uint32, so -1 and 4294967295 are both accepted and give
    // the same 32 bits.
    if (!(d >= -2147483648.5 && d < 4294967295.5)) return 0;
    // The step through int64 is needed because converting a negative double straight to an
    // unsigned type is undefined. From int64 the value wraps modulo 2^32, so -1 becomes
    // 0xFFFFFFFF.
    return static_cast<uint32_t>(static_cast<int64_t>(std::nearbyint(d)));
}
// The type setters take signed colours; the bits are kept, and Particle_UpdateColour casts range
// bounds back to unsigned before drawing from them.
int32_t ColourInt(const RValue* args, int32_t i) { return static_cast<int32_t>(Colour(args, i)); }
// Writes the number only; the kind of the result stays as the caller set it.
void SetReal(RValue* result, double v) { result->val = v; }

// ---- Types ----
BUILTIN(F_PartTypeCreate) { (void)argc, (void)args, SetReal(result, ParticleType_Create()); }
// Particles whose type is gone stay in their systems: LifeStep still ages and removes them, but
// they no longer move, fade or spawn.
BUILTIN(F_PartTypeDestroy) { UNUSED_RESULT, ParticleType_Destroy(Index(args, 0)); }
BUILTIN(F_PartTypeExists) { (void)argc, SetReal(result, ParticleType_Exists(Index(args, 0)) ? 1.0 : 0.0); }
BUILTIN(F_PartTypeClear) { UNUSED_RESULT, ParticleType_Clear(Index(args, 0)); }
BUILTIN(F_PartTypeShape) { UNUSED_RESULT, ParticleType_SetShape(Index(args, 0), Int(args, 1)); }
BUILTIN(F_PartTypeSprite) {
    UNUSED_RESULT;
    ParticleType_SetSprite(Index(args, 0), Index(args, 1), Flag(args, 2), Flag(args, 3), Flag(args, 4));
}
BUILTIN(F_PartTypeSize) {
    UNUSED_RESULT, ParticleType_SetSize(Index(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4));
}
BUILTIN(F_PartTypeScale) { UNUSED_RESULT, ParticleType_SetScale(Index(args, 0), F(args, 1), F(args, 2)); }
// A life of 1 or less ends at the particle's first update, because LifeStep raises the age to 1
// before comparing it with the life.
BUILTIN(F_PartTypeLife) { UNUSED_RESULT, ParticleType_SetLife(Index(args, 0), Int(args, 1), Int(args, 2)); }
// The number falls back to 0 (no spawning) and the type to -1 (no type). A number of -4 makes one
// particle with chance 1 in 4 at each step.
BUILTIN(F_PartTypeStep) { UNUSED_RESULT, ParticleType_SetStep(Index(args, 0), Int(args, 1), Index(args, 2)); }
// Unlike a step spawn, a death spawn may be of the particle's own type. With a life of 1 such a
// chain runs on within a single update, until the bound on the system's particles stops it.
BUILTIN(F_PartTypeDeath) { UNUSED_RESULT, ParticleType_SetDeath(Index(args, 0), Int(args, 1), Index(args, 2)); }
BUILTIN(F_PartTypeSpeed) {
    UNUSED_RESULT, ParticleType_SetSpeed(Index(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4));
}
BUILTIN(F_PartTypeDirection) {
    // Angles are in degrees with 90 pointing up the screen, as MoveOne subtracts the sine from y.
    UNUSED_RESULT, ParticleType_SetDirection(Index(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4));
}
BUILTIN(F_PartTypeOrientation) {
    UNUSED_RESULT;
    ParticleType_SetOrientation(Index(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), Flag(args, 5));
}
BUILTIN(F_PartTypeGravity) { UNUSED_RESULT, ParticleType_SetGravity(Index(args, 0), F(args, 1), F(args, 2)); }
BUILTIN(F_PartTypeColourMix) {
    UNUSED_RESULT, ParticleType_SetColourMix(Index(args, 0), ColourInt(args, 1), ColourInt(args, 2));
}
BUILTIN(F_PartTypeColourRGB) {
    UNUSED_RESULT;
    int32_t p[6];
    // Argument 0 is the type, so the values start at argument 1. Particle_UpdateColour reads a
    // type's range colours as low and high pairs, one pair for each channel.
    for (int32_t k = 0; k < 6; ++k) p[k] = ColourInt(args, k + 1);
    // The array lives only until this handler returns, so the setter must not keep the pointer.
    ParticleType_SetColourRGB(Index(args, 0), p);
}
BUILTIN(F_PartTypeColourHSV) {
    UNUSED_RESULT;
    int32_t p[6];
    for (int32_t k = 0; k < 6; ++k) p[k] = ColourInt(args, k + 1);
    ParticleType_SetColourHSV(Index(args, 0), p);
}
BUILTIN(F_PartTypeColour1) { UNUSED_RESULT, ParticleType_SetColour1(Index(args, 0), ColourInt(args, 1)); }
BUILTIN(F_PartTypeColour2) {
    UNUSED_RESULT, ParticleType_SetColour2(Index(args, 0), ColourInt(args, 1), ColourInt(args, 2));
}
BUILTIN(F_PartTypeColour3) {
    UNUSED_RESULT;
    ParticleType_SetColour3(Index(args, 0), ColourInt(args, 1), ColourInt(args, 2), ColourInt(args, 3));
}
BUILTIN(F_PartTypeAlpha1) { UNUSED_RESULT, ParticleType_SetAlpha1(Index(args, 0), F(args, 1)); }
BUILTIN(F_PartTypeAlpha2) { UNUSED_RESULT, ParticleType_SetAlpha2(Index(args, 0), F(args, 1), F(args, 2)); }
BUILTIN(F_PartTypeAlpha3) {
    // AgeOne blends from the first alpha to the second over the first half of the life, then on to
    // the third. With a life of 10, age 2 gives 0.6 of the first plus 0.4 of the second, and age 5
    // gives exactly the second.
    UNUSED_RESULT, ParticleType_SetAlpha3(Index(args, 0), F(args, 1), F(args, 2), F(args, 3));
}
BUILTIN(F_PartTypeBlend) { UNUSED_RESULT, ParticleType_SetBlend(Index(args, 0), Flag(args, 1)); }

// ---- Systems ----
BUILTIN(F_PartSystemCreate) { (void)argc, (void)args, SetReal(result, ParticleSystem_Create()); }
// Frees the emitters as well. The slot is reused by a later create, so an old index kept by a
// script can come to name another system.
BUILTIN(F_PartSystemDestroy) { UNUSED_RESULT, ParticleSystem_Destroy(Index(args, 0)); }
BUILTIN(F_PartSystemExists) { (void)argc, SetReal(result, ParticleSystem_Exists(Index(args, 0)) ? 1.0 : 0.0); }
// Goes further than part_particles_clear: the emitters are freed too, and depth, position, draw
// order and the automatic flags return to their defaults.
BUILTIN(F_PartSystemClear) { UNUSED_RESULT, ParticleSystem_Clear(Index(args, 0)); }
BUILTIN(F_PartSystemDrawOrder) { UNUSED_RESULT, ParticleSystem_SetDrawOrder(Index(args, 0), Flag(args, 1)); }
BUILTIN(F_PartSystemDepth) { UNUSED_RESULT, ParticleSystem_SetDepth(Index(args, 0), F(args, 1)); }
BUILTIN(F_PartSystemPosition) { UNUSED_RESULT, ParticleSystem_SetPosition(Index(args, 0), F(args, 1), F(args, 2)); }
BUILTIN(F_PartSystemAutomaticUpdate) { UNUSED_RESULT, ParticleSystem_SetAutoUpdate(Index(args, 0), Flag(args, 1)); }
BUILTIN(F_PartSystemAutomaticDraw) { UNUSED_RESULT, ParticleSystem_SetAutoDraw(Index(args, 0), Flag(args, 1)); }
// Does not look at the automatic flag, so a system left on automatic is also updated by
// ParticleSystem_UpdateAll and ages twice as fast.
BUILTIN(F_PartSystemUpdate) { UNUSED_RESULT, ParticleSystem_Update(Index(args, 0)); }
BUILTIN(F_PartSystemDrawit) { UNUSED_RESULT, ParticleSystem_Draw(Index(args, 0)); }

// ---- Particles ----
BUILTIN(F_PartParticlesCreate) {
    UNUSED_RESULT;
    // A count of 0 or less makes nothing here; the chance meaning of negative counts belongs to
    // emitters and spawn rules.
    ParticleSystem_CreateParticles(Index(args, 0), F(args, 1), F(args, 2), Index(args, 3), Int(args, 4));
}
BUILTIN(F_PartParticlesCreateColour) {
    UNUSED_RESULT;
    // The colour replaces the one drawn by Particle_Init, but a type with a two or three colour
    // fade overwrites it at the next ageing.
    ParticleSystem_CreateParticlesColour(Index(args, 0), F(args, 1), F(args, 2), Index(args, 3), Colour(args, 4),
                                         Int(args, 5));
}
BUILTIN(F_PartParticlesClear) { UNUSED_RESULT, ParticleSystem_ClearParticles(Index(args, 0)); }
BUILTIN(F_PartParticlesCount) {
    (void)argc, SetReal(result, static_cast<double>(ParticleSystem_ParticleCount(Index(args, 0))));
}

// ---- Emitters ----
BUILTIN(F_PartEmitterCreate) { (void)argc, SetReal(result, ParticleEmitter_Create(Index(args, 0))); }
BUILTIN(F_PartEmitterDestroy) { UNUSED_RESULT, ParticleEmitter_Destroy(Index(args, 0), Index(args, 1)); }
BUILTIN(F_PartEmitterDestroyAll) { UNUSED_RESULT, ParticleEmitter_DestroyAll(Index(args, 0)); }
BUILTIN(F_PartEmitterExists) {
    (void)argc, SetReal(result, ParticleEmitter_Exists(Index(args, 0), Index(args, 1)) ? 1.0 : 0.0);
}
// Resets the region and the stream but keeps the emitter in use, so its index stays valid.
BUILTIN(F_PartEmitterClear) { UNUSED_RESULT, ParticleEmitter_Clear(Index(args, 0), Index(args, 1)); }
BUILTIN(F_PartEmitterRegion) {
    UNUSED_RESULT;
    // The region goes as both x bounds, then both y bounds, not as two corners.
    ParticleEmitter_SetRegion(Index(args, 0), Index(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5),
                              Int(args, 6), Int(args, 7));
}
BUILTIN(F_PartEmitterBurst) {
    // Makes the particles at once. A negative number makes a single particle by chance.
    UNUSED_RESULT, ParticleEmitter_Burst(Index(args, 0), Index(args, 1), Index(args, 2), Int(args, 3));
}
BUILTIN(F_PartEmitterStream) {
    // Makes nothing by itself: it stores the type and number, and each later update of the system
    // bursts them. A number of 0 stops the stream.
    UNUSED_RESULT, ParticleEmitter_Stream(Index(args, 0), Index(args, 1), Index(args, 2), Int(args, 3));
}

// ---- Effects ----
void CreateEffect(bool below, const RValue* args) {
    // The kind is read with Index so that an unreadable value becomes -1 and starts nothing; read
    // with Int it would become 0, an explosion. An unreadable size does become 0, the small one.
    Effect_Create(below, Index(args, 0), F(args, 1), F(args, 2), Int(args, 3), Colour(args, 4));
}
BUILTIN(F_EffectCreateBelow) { UNUSED_RESULT, CreateEffect(true, args); }
BUILTIN(F_EffectCreateAbove) { UNUSED_RESULT, CreateEffect(false, args); }
BUILTIN(F_EffectClear) { UNUSED_RESULT, (void)args, Effect_Clear(); }

#undef UNUSED_RESULT
#undef BUILTIN

// Both spellings of colour share one handler, and the names without a digit take the three-value
// form. The third field is the argument count: the RGB handler reads up to args[6], so it has 7.
const BuiltinRegistration kFunctions[] = {
    {"part_type_create", F_PartTypeCreate, 0, 1},
    {"part_type_destroy", F_PartTypeDestroy, 1, 1},
    {"part_type_exists", F_PartTypeExists, 1, 1},
    {"part_type_clear", F_PartTypeClear, 1, 1},
    {"part_type_shape", F_PartTypeShape, 2, 1},
    {"part_type_sprite", F_PartTypeSprite, 5, 1},
    {"part_type_size", F_PartTypeSize, 5, 1},
    {"part_type_scale", F_PartTypeScale, 3, 1},
    {"part_type_life", F_PartTypeLife, 3, 1},
    {"part_type_step", F_PartTypeStep, 3, 1},
    {"part_type_death", F_PartTypeDeath, 3, 1},
    {"part_type_speed", F_PartTypeSpeed, 5, 1},
    {"part_type_direction", F_PartTypeDirection, 5, 1},
    {"part_type_orientation", F_PartTypeOrientation, 6, 1},
    {"part_type_gravity", F_PartTypeGravity, 3, 1},
    {"part_type_color_mix", F_PartTypeColourMix, 3, 1},
    {"part_type_color_rgb", F_PartTypeColourRGB, 7, 1},
    {"part_type_color_hsv", F_PartTypeColourHSV, 7, 1},
    {"part_type_color1", F_PartTypeColour1, 2, 1},
    {"part_type_color2", F_PartTypeColour2, 3, 1},
    {"part_type_color3", F_PartTypeColour3, 4, 1},
    {"part_type_color", F_PartTypeColour3, 4, 1},
    {"part_type_colour_mix", F_PartTypeColourMix, 3, 1},
    {"part_type_colour_rgb", F_PartTypeColourRGB, 7, 1},
    {"part_type_colour_hsv", F_PartTypeColourHSV, 7, 1},
    {"part_type_colour1", F_PartTypeColour1, 2, 1},
    {"part_type_colour2", F_PartTypeColour2, 3, 1},
    {"part_type_colour3", F_PartTypeColour3, 4, 1},
    {"part_type_colour", F_PartTypeColour3, 4, 1},
    {"part_type_alpha1", F_PartTypeAlpha1, 2, 1},
    {"part_type_alpha2", F_PartTypeAlpha2, 3, 1},
    {"part_type_alpha3", F_PartTypeAlpha3, 4, 1},
    {"part_type_alpha", F_PartTypeAlpha3, 4, 1},
    {"part_type_blend", F_PartTypeBlend, 2, 1},
    {"part_system_create", F_PartSystemCreate, 0, 1},
    {"part_system_destroy", F_PartSystemDestroy, 1, 1},
    {"part_system_exists", F_PartSystemExists, 1, 1},
    {"part_system_clear", F_PartSystemClear, 1, 1},
    {"part_system_draw_order", F_PartSystemDrawOrder, 2, 1},
    {"part_system_depth", F_PartSystemDepth, 2, 1},
    {"part_system_position", F_PartSystemPosition, 3, 1},
    {"part_system_automatic_update", F_PartSystemAutomaticUpdate, 2, 1},
    {"part_system_automatic_draw", F_PartSystemAutomaticDraw, 2, 1},
    {"part_system_update", F_PartSystemUpdate, 1, 1},
    {"part_system_drawit", F_PartSystemDrawit, 1, 1},
    {"part_particles_create", F_PartParticlesCreate, 5, 1},
    {"part_particles_create_color", F_PartParticlesCreateColour, 6, 1},
    {"part_particles_create_colour", F_PartParticlesCreateColour, 6, 1},
    {"part_particles_clear", F_PartParticlesClear, 1, 1},
    {"part_particles_count", F_PartParticlesCount, 1, 1},
    {"part_emitter_create", F_PartEmitterCreate, 1, 1},
    {"part_emitter_destroy", F_PartEmitterDestroy, 2, 1},
    {"part_emitter_destroy_all", F_PartEmitterDestroyAll, 1, 1},
    {"part_emitter_exists", F_PartEmitterExists, 2, 1},
    {"part_emitter_clear", F_PartEmitterClear, 2, 1},
    {"part_emitter_region", F_PartEmitterRegion, 8, 1},
    {"part_emitter_burst", F_PartEmitterBurst, 4, 1},
    {"part_emitter_stream", F_PartEmitterStream, 4, 1},
    {"effect_create_below", F_EffectCreateBelow, 5, 1},
    {"effect_create_above", F_EffectCreateAbove, 5, 1},
    {"effect_clear", F_EffectClear, 0, 1},
};
// Stops the build when an entry is added or dropped without changing the count; it does not notice
// a name entered twice.
static_assert(std::size(kFunctions) == 61, "the particle family registers 61 names");

}  // namespace

void InitParticleFunctions() { Function_AddFamily(kFunctions, std::size(kFunctions)); }
