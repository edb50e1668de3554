// The physics layer's start-up: its hooks into the runner (rooms' worlds, instances' bodies, the
// motion phase, the phy_* variables) and the assertion hook; and its release at exit.
#pragma once

void Physics_Install();
void Physics_Shutdown();
// The "Physics.." family of built-ins.
void InitPhysicsFunctions();
