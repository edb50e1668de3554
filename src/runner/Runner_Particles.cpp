/*
 * Defines the particle hook table, whose entries start null until filled.
 */
#include "runner/Runner_Particles.h"

RunnerParticleHooks g_RunnerParticles = {};
