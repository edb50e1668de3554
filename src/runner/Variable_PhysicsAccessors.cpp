/*
 * Exposes the physics body of self as the phy_* variables through one table of getters and
 * setters. Each row points at a template instance with its PhysicsVariable fixed at compile time,
 * which checks self, its body and the hook and then forwards to g_PhysicsVariables. Both hooks
 * start out null, and an access returns false until they are filled. VariableAccessors_Physics
 * hands the table out.
 */
#include "runner/Instance.h"
#include "runner/Variable_Families.h"
#include "runner/Variable_Physics.h"

PhysicsVariableHooks g_PhysicsVariables = {nullptr, nullptr};

namespace {

// The variable is a template argument because the table holds plain function pointers, which have
// no parameter to say which one is meant.
template <PhysicsVariable W>
bool Get(CInstance* self, int32_t index, RValue* out) {
    if (self == nullptr || self->physics == nullptr || g_PhysicsVariables.get == nullptr) return false;
    return g_PhysicsVariables.get(self, W, index, out);
}
template <PhysicsVariable W>
bool Set(CInstance* self, int32_t index, const RValue* value) {
    double d;
    if (self == nullptr || self->physics == nullptr || g_PhysicsVariables.set == nullptr) return false;
    // A value that does not convert ends here, so the hook is given numbers only and the body is
    // not touched.
    if (!Variable_ValueToReal(value, &d)) return false;
    return g_PhysicsVariables.set(self, W, index, d);
}

#define PHY_RW(name, w) {name, Get<w>, Set<w>}
// A null setter marks the variable as read-only.
#define PHY_RO(name, w) {name, Get<w>, nullptr}

const BuiltinVariableAccessor kPhysics[] = {
    PHY_RW("phy_rotation", PHY_ROTATION),
    PHY_RW("phy_position_x", PHY_POSITION_X),
    PHY_RW("phy_position_y", PHY_POSITION_Y),
    PHY_RW("phy_angular_velocity", PHY_ANGULAR_VELOCITY),
    PHY_RW("phy_linear_velocity_x", PHY_LINEAR_VELOCITY_X),
    PHY_RW("phy_linear_velocity_y", PHY_LINEAR_VELOCITY_Y),
    PHY_RW("phy_speed_x", PHY_SPEED_X),
    PHY_RW("phy_speed_y", PHY_SPEED_Y),
    PHY_RW("phy_angular_damping", PHY_ANGULAR_DAMPING),
    PHY_RW("phy_linear_damping", PHY_LINEAR_DAMPING),
    PHY_RW("phy_bullet", PHY_BULLET),
    PHY_RW("phy_fixed_rotation", PHY_FIXED_ROTATION),
    PHY_RW("phy_active", PHY_ACTIVE),
    PHY_RO("phy_mass", PHY_MASS),
    PHY_RO("phy_inertia", PHY_INERTIA),
    PHY_RO("phy_com_x", PHY_COM_X),
    PHY_RO("phy_com_y", PHY_COM_Y),
    PHY_RO("phy_speed", PHY_SPEED),
    PHY_RO("phy_dynamic", PHY_DYNAMIC),
    PHY_RO("phy_kinematic", PHY_KINEMATIC),
    PHY_RO("phy_sleeping", PHY_SLEEPING),
    PHY_RO("phy_position_xprevious", PHY_POSITION_XPREVIOUS),
    PHY_RO("phy_position_yprevious", PHY_POSITION_YPREVIOUS),
    PHY_RO("phy_collision_points", PHY_COLLISION_POINTS),
    PHY_RO("phy_collision_x", PHY_COLLISION_X),
    PHY_RO("phy_collision_y", PHY_COLLISION_Y),
    PHY_RO("phy_col_normal_x", PHY_COL_NORMAL_X),
    PHY_RO("phy_col_normal_y", PHY_COL_NORMAL_Y),
};

}  // namespace

BuiltinVariableFamily VariableAccessors_Physics() {
    return {kPhysics, static_cast<int32_t>(sizeof kPhysics / sizeof kPhysics[0])};
}
