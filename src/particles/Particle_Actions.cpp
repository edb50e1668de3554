// The particle actions work on one particle system of their own, made at the first action that
// needs it, with sixteen type slots and sixteen emitter slots that type and emitter numbers 0 to
// 15 name. A number outside 0 to 15 names no slot: the action does nothing (a step or death type
// read from such a slot is -1, none).
#include "particles/Particle_Actions.h"

#include "drawing/Function_Action.h"
#include "particles/Particle_Effects.h"
#include "particles/Particle_System.h"
#include "particles/Particle_Types.h"
#include "runner/Instance.h"
#include "runner/RunnerGameState.h"
#include "vm/Argument_Convert.h"
#include "vm/Code_Error.h"

#include <iterator>

namespace {

constexpr int32_t kSlots = 16;
// This is -1 until an action first needs the system. The number is checked again on later use, so
// if the system has gone in the meantime, EnsureSystem replaces it with a new one.
int32_t s_system = -1;
int32_t s_types[kSlots] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
int32_t s_emitters[kSlots] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

// The unnamed parameters are the other instance and the argument count, which no action here looks
// at. Arguments are read by fixed position, so the caller must supply as many as the action reads.
#define PARTICLE_ACTION(name) void name(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args)

int32_t I(const RValue* a, int32_t i) { return Argument_GetInt32(a, i); }
float F(const RValue* a, int32_t i) { return Argument_GetFloat(a, i); }
bool InRange(int32_t slot) { return slot >= 0 && slot < kSlots; }

void EnsureSystem() {
    if (s_system == -1 || !ParticleSystem_Exists(s_system)) s_system = ParticleSystem_Create();
}
// The type of a slot, made when the slot is empty; -1 for a number outside the slots.
int32_t TypeOf(int32_t slot) {
    // The system is made before the slot is checked, so even a type action with a slot of 16 or
    // more leaves a system behind.
    EnsureSystem();
    if (!InRange(slot)) return -1;
    // A held number whose type no longer exists counts as empty, so a caller that gets 0 or more
    // can set properties on it straight away.
    if (s_types[slot] == -1 || !ParticleType_Exists(s_types[slot])) s_types[slot] = ParticleType_Create();
    return s_types[slot];
}
// Unlike TypeOf, this never makes a type. If slot 3 is empty, naming it as a burst, step or death
// type gives -1, while setting its colour would create it.
int32_t HeldType(int32_t slot) { return InRange(slot) ? s_types[slot] : -1; }
void EmptySlots() {
    for (int32_t i = 0; i < kSlots; ++i) s_types[i] = s_emitters[i] = -1;
}

PARTICLE_ACTION(F_ActionPartsystCreate) {
    (void)result;
    (void)self;
    EnsureSystem();
    // The system must exist before it is cleared and given its depth. The slots are emptied last,
    // so the next action on a slot makes a fresh type or emitter instead of using an old number.
    ParticleSystem_Clear(s_system);
    ParticleSystem_SetDepth(s_system, F(args, 0));
    EmptySlots();
}
PARTICLE_ACTION(F_ActionPartsystDestroy) {
    (void)result;
    (void)self;
    (void)args;
    if (s_system != -1) ParticleSystem_Destroy(s_system);
    s_system = -1;
}
PARTICLE_ACTION(F_ActionPartsystClear) {
    (void)result;
    (void)self;
    (void)args;
    // Only the particles go. The system keeps its number and the slots keep theirs, and no system
    // is made just to be cleared.
    if (s_system != -1) ParticleSystem_ClearParticles(s_system);
}
PARTICLE_ACTION(F_ActionParttypeCreateOld) {
    (void)result;
    (void)self;
    const int32_t t = TypeOf(I(args, 0));
    if (t < 0) return;
    ParticleType_SetShape(t, I(args, 1));
    ParticleType_SetSize(t, F(args, 2), F(args, 3), 0, 0);
    ParticleType_SetColour2(t, I(args, 4), I(args, 5));
}
PARTICLE_ACTION(F_ActionParttypeCreate) {
    (void)result;
    (void)self;
    const int32_t t = TypeOf(I(args, 0));
    if (t < 0) return;
    ParticleType_SetShape(t, I(args, 1));
    // Both a shape and a sprite are set. The drawer uses the sprite when it exists and falls back
    // to the shape otherwise.
    ParticleType_SetSprite(t, I(args, 2), true, false, false);
    ParticleType_SetSize(t, F(args, 3), F(args, 4), F(args, 5), 0);
}
PARTICLE_ACTION(F_ActionParttypeColour) {
    (void)result;
    (void)self;
    const int32_t t = TypeOf(I(args, 0));
    if (t < 0) return;
    // A nonzero argument 1 passes the two colours to the two-colour setter, and zero passes them
    // to the mix setter. The alpha pair is set either way.
    if (I(args, 1) != 0) {
        ParticleType_SetColour2(t, I(args, 2), I(args, 3));
    } else {
        ParticleType_SetColourMix(t, I(args, 2), I(args, 3));
    }
    ParticleType_SetAlpha2(t, F(args, 4), F(args, 5));
}
PARTICLE_ACTION(F_ActionParttypeLife) {
    (void)result;
    (void)self;
    const int32_t t = TypeOf(I(args, 0));
    if (t >= 0) ParticleType_SetLife(t, I(args, 1), I(args, 2));
}
PARTICLE_ACTION(F_ActionParttypeSpeed) {
    (void)result;
    (void)self;
    const int32_t t = TypeOf(I(args, 0));
    if (t < 0) return;
    // Argument 5 is a slowdown, while the type stores a speed increment, hence the minus sign: an
    // argument of 0.1 is stored as -0.1 a step.
    ParticleType_SetSpeed(t, F(args, 1), F(args, 2), -F(args, 5), 0);
    ParticleType_SetDirection(t, F(args, 3), F(args, 4), 0, 0);
}
PARTICLE_ACTION(F_ActionParttypeGravity) {
    (void)result;
    (void)self;
    const int32_t t = TypeOf(I(args, 0));
    if (t >= 0) ParticleType_SetGravity(t, F(args, 1), F(args, 2));
}
PARTICLE_ACTION(F_ActionParttypeSecondary) {
    (void)result;
    (void)self;
    const int32_t t = TypeOf(I(args, 0));
    if (t < 0) return;
    // The arguments come as type then number, but the setters take the number first, so arguments
    // 1 and 2 swap places, as do 3 and 4.
    ParticleType_SetStep(t, I(args, 2), HeldType(I(args, 1)));
    ParticleType_SetDeath(t, I(args, 4), HeldType(I(args, 3)));
}
PARTICLE_ACTION(F_ActionPartemitCreate) {
    (void)result;
    (void)self;
    EnsureSystem();
    const int32_t slot = I(args, 0);
    if (!InRange(slot)) return;
    // An emitter already in the slot is kept and only gets the new region, so repeating the action
    // moves it instead of adding a second one.
    if (s_emitters[slot] == -1 || !ParticleEmitter_Exists(s_system, s_emitters[slot]))
        s_emitters[slot] = ParticleEmitter_Create(s_system);
    ParticleEmitter_SetRegion(s_system, s_emitters[slot], F(args, 2), F(args, 3), F(args, 4), F(args, 5), I(args, 1),
                              0);
}
PARTICLE_ACTION(F_ActionPartemitDestroy) {
    (void)result;
    (void)self;
    EnsureSystem();
    const int32_t slot = I(args, 0);
    // Destroying an empty slot is quietly ignored, unlike bursting or streaming from one, which
    // reports an error.
    if (!InRange(slot) || s_emitters[slot] == -1) return;
    ParticleEmitter_Destroy(s_system, s_emitters[slot]);
    s_emitters[slot] = -1;
}
// The emitter of a slot, or the action's error when the slot holds none.
int32_t EmitterOf(int32_t slot) {
    EnsureSystem();
    if (!InRange(slot)) return -1;
    // Both failures return -1 and the callers then do nothing, but only an empty slot from 0 to 15
    // is reported. A number outside the slots passes silently.
    if (s_emitters[slot] == -1) {
        Code_Error("The particle emitter must first be created.", false);
        return -1;
    }
    return s_emitters[slot];
}
PARTICLE_ACTION(F_ActionPartemitBurst) {
    (void)result;
    (void)self;
    const int32_t e = EmitterOf(I(args, 0));
    // The system number is read after EmitterOf has run, because that call may have just replaced
    // it.
    if (e >= 0) ParticleEmitter_Burst(s_system, e, HeldType(I(args, 1)), I(args, 2));
}
PARTICLE_ACTION(F_ActionPartemitStream) {
    (void)result;
    (void)self;
    const int32_t e = EmitterOf(I(args, 0));
    if (e >= 0) ParticleEmitter_Stream(s_system, e, HeldType(I(args, 1)), I(args, 2));
}
PARTICLE_ACTION(F_ActionEffect) {
    (void)result;
    float x = F(args, 1), y = F(args, 2);
    // Relative positions count from the calling instance: arguments 10 and -5 with the instance at
    // (100, 200) give (110, 195). Without an instance they are taken as room coordinates.
    if (g_RunnerGameState.argumentRelative != 0 && self != nullptr) {
        x += self->x;
        y += self->y;
    }
    // Above the instances or below them.
    Effect_Create(!Argument_GetBool(args, 5), I(args, 0), x, y, I(args, 3), static_cast<uint32_t>(I(args, 4)));
}

// Actions are found by these names, and both spellings of colour lead to the same routine. A new
// action needs only a row here, since the count is taken from the array itself.
const ActionRoutine kRoutines[] = {
    {"action_partsyst_create", F_ActionPartsystCreate},
    {"action_partsyst_destroy", F_ActionPartsystDestroy},
    {"action_partsyst_clear", F_ActionPartsystClear},
    {"action_parttype_create_old", F_ActionParttypeCreateOld},
    {"action_parttype_create", F_ActionParttypeCreate},
    {"action_parttype_color", F_ActionParttypeColour},
    {"action_parttype_colour", F_ActionParttypeColour},
    {"action_parttype_life", F_ActionParttypeLife},
    {"action_parttype_speed", F_ActionParttypeSpeed},
    {"action_parttype_gravity", F_ActionParttypeGravity},
    {"action_parttype_secondary", F_ActionParttypeSecondary},
    {"action_partemit_create", F_ActionPartemitCreate},
    {"action_partemit_destroy", F_ActionPartemitDestroy},
    {"action_partemit_burst", F_ActionPartemitBurst},
    {"action_partemit_stream", F_ActionPartemitStream},
    {"action_effect", F_ActionEffect},
};

}  // namespace

ActionRoutineSet Particle_ActionRoutines() { return {kRoutines, std::size(kRoutines)}; }

void Particle_ActionReset() {
    // Nothing is destroyed here. With the number at -1, the next action that needs a system makes
    // one without asking about the old number.
    s_system = -1;
    EmptySlots();
}
