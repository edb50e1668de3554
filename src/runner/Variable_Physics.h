// The phy_* built-in variables read and write the physics body of self through the physics
// layer's accessor pair. Without it (or without a body) every access fails, so the interpreter
// reports the read or write as an error.
#pragma once

#include <cstdint>

#include "vm/RValue.h"

class CInstance;

enum PhysicsVariable : int32_t {
    PHY_ROTATION,
    PHY_POSITION_X,
    PHY_POSITION_Y,
    PHY_ANGULAR_VELOCITY,
    PHY_LINEAR_VELOCITY_X,
    PHY_LINEAR_VELOCITY_Y,
    PHY_SPEED_X,
    PHY_SPEED_Y,
    PHY_ANGULAR_DAMPING,
    PHY_LINEAR_DAMPING,
    PHY_BULLET,
    PHY_FIXED_ROTATION,
    PHY_ACTIVE,
    PHY_MASS,
    PHY_INERTIA,
    PHY_COM_X,
    PHY_COM_Y,
    PHY_SPEED,
    PHY_DYNAMIC,
    PHY_KINEMATIC,
    PHY_SLEEPING,
    PHY_POSITION_XPREVIOUS,
    PHY_POSITION_YPREVIOUS,
    PHY_COLLISION_POINTS,
    PHY_COLLISION_X,
    PHY_COLLISION_Y,
    PHY_COL_NORMAL_X,
    PHY_COL_NORMAL_Y,
    PHY_VARIABLE_COUNT
};

struct PhysicsVariableHooks {
    // Each answers false when self has no body (or, for the scaled ones, the room no world).
    bool (*get)(CInstance* self, PhysicsVariable which, int32_t arrayIndex, RValue* out);
    // value is already a number (the setter converted it).
    bool (*set)(CInstance* self, PhysicsVariable which, int32_t arrayIndex, double value);
};
extern PhysicsVariableHooks g_PhysicsVariables;
