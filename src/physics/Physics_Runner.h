// What the physics layer answers the runner (rooms' worlds, instances' bodies, the motion phase's
// step, the phy_* variables), which the program's wiring fills in once at start-up; and its
// release at exit.
#pragma once

#include "runner/Runner_Physics.h"
#include "runner/Variable_Physics.h"

RunnerPhysicsHooks Physics_RunnerHooks();
PhysicsVariableHooks Physics_VariableHooks();
void Physics_Shutdown();
// The "Physics.." family of built-ins.
void InitPhysicsFunctions();
