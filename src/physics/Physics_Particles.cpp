// The world's liquid particles.
#include "physics/Physics_World.h"

// No particle system is built yet: nothing to step or free.
void CPhysicsWorld::StepParticles(float) {}
void CPhysicsWorld::DestroyParticles() {}
