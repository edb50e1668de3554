/*
 * Keeps particle types as heap records behind one table of pointers. Each setter fetches its
 * record through ParticleType_Get and writes one group of fields, storing the values as passed,
 * with no check of range or of min against max. The two derived values are the gravity vector,
 * recomputed whenever amount or direction is written, and the middle alpha of a two-value fade.
 * Destroying a type leaves a hole in the table, so the other indices stay valid until
 * ParticleType_DestroyAll empties everything.
 */
#include "particles/Particle_Types.h"

#include "particles/Particle_Effects.h"

#include <cmath>
#include <vector>

namespace {
// Owns the records. A null entry is a free index, and holes at the end stay too, because only
// ParticleType_DestroyAll shortens the table.
std::vector<ParticleType*> s_types;

constexpr double kDegreesToRadians = 3.14159265358979323846 / 180.0;

// Has to run after every write to gravity or gravityDir, or the stored vector goes stale. The y
// part keeps the sign of the sine: amount 2 at 270 degrees gives about (0, -2).
void UpdateGravityVector(ParticleType* t) {
    const double g = t->gravity, a = static_cast<double>(t->gravityDir) * kDegreesToRadians;
    t->gravityX = g * std::cos(a);
    t->gravityY = g * std::sin(a);
}
}  // namespace

// Null covers both an index outside the table and an entry emptied by ParticleType_Destroy. A
// returned pointer survives growth of the table and ParticleType_Clear, which overwrites the
// record in place, but not the destruction of the type.
ParticleType* ParticleType_Get(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= s_types.size()) return nullptr;
    return s_types[static_cast<size_t>(index)];
}

// Indices are reused: with types 0, 1 and 2 in the table, destroying 1 makes the next call return
// 1 and the one after it 3.
int32_t ParticleType_Create() {
    size_t slot = 0;
    while (slot < s_types.size() && s_types[slot] != nullptr) ++slot;
    if (slot == s_types.size()) s_types.push_back(nullptr);
    // A new record is zero-filled, then cleared: the fields the clear keeps start at 0.
    ParticleType* t = new ParticleType();
    t->additive = 0;
    t->colour[3] = t->colour[4] = t->colour[5] = 0;
    // The record must be in the table before ParticleType_Clear runs, since that looks it up by
    // index and would otherwise do nothing.
    s_types[slot] = t;
    const int32_t index = static_cast<int32_t>(slot);
    ParticleType_Clear(index);
    return index;
}

void ParticleType_Destroy(int32_t index) {
    ParticleType* t = ParticleType_Get(index);
    if (t == nullptr) return;
    delete t;
    // The entry is emptied, not erased: erasing would shift every later type to another index.
    s_types[static_cast<size_t>(index)] = nullptr;
}

bool ParticleType_Exists(int32_t index) { return ParticleType_Get(index) != nullptr; }

void ParticleType_Clear(int32_t index) {
    ParticleType* t = ParticleType_Get(index);
    if (t == nullptr) return;
    // The additive flag and the last three colour parameters keep their values.
    const uint8_t additive = t->additive;
    const int32_t c3 = t->colour[3], c4 = t->colour[4], c5 = t->colour[5];
    *t = ParticleType();
    t->additive = additive;
    t->colour[3] = c3;
    t->colour[4] = c4;
    t->colour[5] = c5;
    // With the default amount of 0 both parts come out as zero; the call keeps the vector tied to
    // the defaults if those change.
    UpdateGravityVector(t);
}

void ParticleType_DestroyAll() {
    for (ParticleType* t : s_types) delete t;
    s_types.clear();
    s_types.shrink_to_fit();
    // New types start again at index 0, so an index remembered from before could name an unrelated
    // type.
    Effect_ForgetTypes();
}

void ParticleType_SetShape(int32_t index, int32_t shape) {
    if (ParticleType* t = ParticleType_Get(index)) {
        t->shape = shape;
        // Choosing a shape drops an earlier sprite, back to the -1 of a new type.
        // ParticleType_SetSprite, in contrast, leaves the shape alone.
        t->sprite = -1;
    }
}

void ParticleType_SetSprite(int32_t index, int32_t sprite, bool animate, bool stretch, bool random) {
    if (ParticleType* t = ParticleType_Get(index)) {
        t->sprite = sprite;
        t->animate = animate;
        t->stretch = stretch;
        t->randomFrame = random;
    }
}

void ParticleType_SetSize(int32_t index, float min, float max, float incr, float wiggle) {
    if (ParticleType* t = ParticleType_Get(index)) {
        t->sizeMin = min;
        t->sizeMax = max;
        t->sizeIncr = incr;
        t->sizeWiggle = wiggle;
    }
}

void ParticleType_SetScale(int32_t index, float xScale, float yScale) {
    if (ParticleType* t = ParticleType_Get(index)) {
        t->xScale = xScale;
        t->yScale = yScale;
    }
}

void ParticleType_SetLife(int32_t index, int32_t min, int32_t max) {
    if (ParticleType* t = ParticleType_Get(index)) {
        t->lifeMin = min;
        t->lifeMax = max;
    }
}

// The number comes before the type, here and in ParticleType_SetDeath; both are int32_t, so
// swapped arguments still compile.
void ParticleType_SetStep(int32_t index, int32_t number, int32_t type) {
    if (ParticleType* t = ParticleType_Get(index)) {
        t->stepNumber = number;
        t->stepType = type;
    }
}

void ParticleType_SetDeath(int32_t index, int32_t number, int32_t type) {
    if (ParticleType* t = ParticleType_Get(index)) {
        t->deathNumber = number;
        t->deathType = type;
    }
}

void ParticleType_SetSpeed(int32_t index, float min, float max, float incr, float wiggle) {
    if (ParticleType* t = ParticleType_Get(index)) {
        t->speedMin = min;
        t->speedMax = max;
        t->speedIncr = incr;
        t->speedWiggle = wiggle;
    }
}

void ParticleType_SetDirection(int32_t index, float min, float max, float incr, float wiggle) {
    if (ParticleType* t = ParticleType_Get(index)) {
        t->dirMin = min;
        t->dirMax = max;
        t->dirIncr = incr;
        t->dirWiggle = wiggle;
    }
}

void ParticleType_SetOrientation(int32_t index, float min, float max, float incr, float wiggle, bool relative) {
    if (ParticleType* t = ParticleType_Get(index)) {
        t->angMin = min;
        t->angMax = max;
        t->angIncr = incr;
        t->angWiggle = wiggle;
        t->angRelative = relative;
    }
}

void ParticleType_SetGravity(int32_t index, float amount, float direction) {
    if (ParticleType* t = ParticleType_Get(index)) {
        t->gravity = amount;
        t->gravityDir = direction;
        UpdateGravityVector(t);
    }
}

// Entries of the colour array that a mode does not use keep their old values, so colourMode
// decides how many of them count.
void ParticleType_SetColour1(int32_t index, int32_t c1) {
    if (ParticleType* t = ParticleType_Get(index)) {
        t->colourMode = PCM_ONE;
        t->colour[0] = c1;
    }
}

void ParticleType_SetColour2(int32_t index, int32_t c1, int32_t c2) {
    if (ParticleType* t = ParticleType_Get(index)) {
        t->colourMode = PCM_TWO;
        t->colour[0] = c1;
        t->colour[1] = c2;
    }
}

void ParticleType_SetColour3(int32_t index, int32_t c1, int32_t c2, int32_t c3) {
    if (ParticleType* t = ParticleType_Get(index)) {
        t->colourMode = PCM_THREE;
        t->colour[0] = c1;
        t->colour[1] = c2;
        t->colour[2] = c3;
    }
}

// Fills the same two entries as ParticleType_SetColour2; the mode alone tells the two apart.
void ParticleType_SetColourMix(int32_t index, int32_t c1, int32_t c2) {
    if (ParticleType* t = ParticleType_Get(index)) {
        t->colourMode = PCM_MIX;
        t->colour[0] = c1;
        t->colour[1] = c2;
    }
}

// The array must hold six readable values, as the parameter is a plain pointer. Entries 3 to 5,
// written here and by the HSV setter, outlive a later ParticleType_Clear.
void ParticleType_SetColourRGB(int32_t index, const int32_t parameters[6]) {
    if (ParticleType* t = ParticleType_Get(index)) {
        t->colourMode = PCM_RGB;
        for (int k = 0; k < 6; ++k) t->colour[k] = parameters[k];
    }
}

void ParticleType_SetColourHSV(int32_t index, const int32_t parameters[6]) {
    if (ParticleType* t = ParticleType_Get(index)) {
        t->colourMode = PCM_HSV;
        for (int k = 0; k < 6; ++k) t->colour[k] = parameters[k];
    }
}

void ParticleType_SetAlpha1(int32_t index, float a) {
    if (ParticleType* t = ParticleType_Get(index)) t->alpha1 = t->alpha2 = t->alpha3 = a;
}

void ParticleType_SetAlpha2(int32_t index, float a, float b) {
    if (ParticleType* t = ParticleType_Get(index)) {
        t->alpha1 = a;
        // The midpoint puts the middle value on the straight line between the ends: 1.0 and 0.5
        // give 0.75. The sum is taken in double and rounded to float once.
        t->alpha2 = static_cast<float>((static_cast<double>(a) + b) * 0.5);
        t->alpha3 = b;
    }
}

void ParticleType_SetAlpha3(int32_t index, float a, float b, float c) {
    if (ParticleType* t = ParticleType_Get(index)) {
        t->alpha1 = a;
        t->alpha2 = b;
        t->alpha3 = c;
    }
}

void ParticleType_SetBlend(int32_t index, bool additive) {
    if (ParticleType* t = ParticleType_Get(index)) t->additive = additive;
}
