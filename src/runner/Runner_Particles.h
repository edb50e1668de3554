// What the runner needs of the particle systems, filled by the wiring (a null entry does
// nothing): the reset at initialisation, the shape textures once the first frame has begun, the
// update after the end-step events, and the clearing of the effects' particles at room start.
// The particle family's shutdown entry releases everything at the end of the run.
#pragma once

struct RunnerParticleHooks {
    void (*reset)();
    void (*createTextures)();
    void (*updateAll)();
    void (*roomStart)();
};
extern RunnerParticleHooks g_RunnerParticles;
