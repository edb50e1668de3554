/*
 * Holds the physics hook table and rebuilds bodies through it.
 */
#include "runner/Runner_Physics.h"

#include "runner/Instance.h"

RunnerPhysicsHooks g_PhysicsHooks = {};

void RunnerPhysics_RecreateBody(CInstance* instance, CRoom* room) {
    // An instance without a body goes straight to creation.
    if (instance->physics != nullptr && g_PhysicsHooks.destroyBody != nullptr) g_PhysicsHooks.destroyBody(instance);
    RunnerPhysics_CreateBody(instance, room);
}
