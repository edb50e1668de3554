// Particle types: how the particles of a type look and behave (shape or sprite, size, life,
// motion, colour, alpha, blending, and the particles a particle makes every step or where it
// dies). Types live in a table whose index is the script id; a new type takes the first empty
// entry. Every operation on a bad index does nothing (or answers false).
#pragma once

#include <cstdint>

// Built-in shapes (pt_shape_pixel .. pt_shape_snow).
constexpr int32_t kParticleShapeCount = 14;

// Colour modes.
enum ParticleColourMode : int32_t {
    PCM_ONE = 0, PCM_TWO = 1, PCM_THREE = 2, PCM_RGB = 3, PCM_HSV = 4, PCM_MIX = 5
};

struct ParticleType {
    int32_t sprite = -1;
    uint8_t animate = 1, stretch = 0, randomFrame = 0;
    int32_t shape = 0;
    float sizeMin = 1.0f, sizeMax = 1.0f, sizeIncr = 0.0f, sizeWiggle = 0.0f;
    float xScale = 1.0f, yScale = 1.0f;
    int32_t lifeMin = 100, lifeMax = 100;
    int32_t deathType = 0, deathNumber = 0;
    int32_t stepType = 0, stepNumber = 0;
    float speedMin = 0.0f, speedMax = 0.0f, speedIncr = 0.0f, speedWiggle = 0.0f;
    float dirMin = 0.0f, dirMax = 0.0f, dirIncr = 0.0f, dirWiggle = 0.0f;
    float gravity = 0.0f, gravityDir = 270.0f;
    float angMin = 0.0f, angMax = 0.0f, angIncr = 0.0f, angWiggle = 0.0f;
    uint8_t angRelative = 0;
    int32_t colourMode = PCM_ONE;
    int32_t colour[6] = {16777215, 16777215, 16777215, 0, 0, 0};
    float alpha1 = 1.0f, alpha2 = 1.0f, alpha3 = 1.0f;
    uint8_t additive = 0;
    // The gravity as a motion vector (amount x cos and amount x sin of its direction), kept with
    // the amount and direction so that the motion pass does not recompute it per particle.
    double gravityX = 0.0, gravityY = 0.0;
};

int32_t ParticleType_Create();
void ParticleType_Destroy(int32_t index);
bool ParticleType_Exists(int32_t index);
void ParticleType_Clear(int32_t index);
// Frees every type and the table; the effects make their types again on their next use.
void ParticleType_DestroyAll();
// The type of an index, null for a bad one.
ParticleType* ParticleType_Get(int32_t index);

void ParticleType_SetShape(int32_t index, int32_t shape);
void ParticleType_SetSprite(int32_t index, int32_t sprite, bool animate, bool stretch, bool random);
void ParticleType_SetSize(int32_t index, float min, float max, float incr, float wiggle);
void ParticleType_SetScale(int32_t index, float xScale, float yScale);
void ParticleType_SetLife(int32_t index, int32_t min, int32_t max);
void ParticleType_SetStep(int32_t index, int32_t number, int32_t type);
void ParticleType_SetDeath(int32_t index, int32_t number, int32_t type);
void ParticleType_SetSpeed(int32_t index, float min, float max, float incr, float wiggle);
void ParticleType_SetDirection(int32_t index, float min, float max, float incr, float wiggle);
void ParticleType_SetOrientation(int32_t index, float min, float max, float incr, float wiggle, bool relative);
void ParticleType_SetGravity(int32_t index, float amount, float direction);
void ParticleType_SetColour1(int32_t index, int32_t c1);
void ParticleType_SetColour2(int32_t index, int32_t c1, int32_t c2);
void ParticleType_SetColour3(int32_t index, int32_t c1, int32_t c2, int32_t c3);
void ParticleType_SetColourMix(int32_t index, int32_t c1, int32_t c2);
void ParticleType_SetColourRGB(int32_t index, const int32_t parameters[6]);
void ParticleType_SetColourHSV(int32_t index, const int32_t parameters[6]);
void ParticleType_SetAlpha1(int32_t index, float a);
void ParticleType_SetAlpha2(int32_t index, float a, float b);
void ParticleType_SetAlpha3(int32_t index, float a, float b, float c);
void ParticleType_SetBlend(int32_t index, bool additive);
