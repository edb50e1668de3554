// The process-wide pseudo-random generator behind the script random functions (WELL512 seeded
// by a small linear congruential scramble, so a seed always gives the same sequence), and the
// C library's rand as the original run-time computed it (Math.random, the temporary folder's
// number): x = x * 214013 + 2531011, result bits 16 to 30.
#pragma once

#include <cstdint>

// Seeds the generator; answers the seed, which Random_GetSeed reports afterwards.
int32_t Random_SetSeed(int32_t seed);
int32_t Random_GetSeed();
// Chooses the older tempering mask (changes every value drawn afterwards).
void Random_UseOldVersion(bool old);
// The next 32-bit value.
uint32_t Random_Next();
// A real in [0, x) for x > 0 (in (x, 0] for x < 0).
double Random_Real(double x);
// 0 to |n| - 1; n = 0 answers 0 without drawing.
int32_t Random_IRandom(int32_t n);

// The C library's generator: CRand_Next answers 0 to CRAND_MAX. The state starts at 1, as the
// C library's does before any seeding.
constexpr int32_t CRAND_MAX = 32767;
void CRand_SetSeed(uint32_t seed);
int32_t CRand_Next();
