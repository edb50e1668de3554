// Joints made by scripts, recorded under ids that are never reused. A record knows the world it
// was made in; a gear joint depends on two others and goes before either of them.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>

class CPhysicsWorld;

struct CPhysicsJoint {
    CPhysicsWorld* world;
    b2Joint* joint;
    int32_t id;
    int32_t kind;  // the script's kind numbers: rope 10, the others as the library's
    // The spring of distance, wheel and weld joints as scripts give it (0 Hz: rigid).
    float frequency;
    float dampingRatio;
};

// Our kind numbers of the library's joints (rope is a distance joint of kind 10).
enum PhysicsJointKind : int32_t {
    PHYSICS_JOINT_REVOLUTE = 1,
    PHYSICS_JOINT_PRISMATIC = 2,
    PHYSICS_JOINT_DISTANCE = 3,
    PHYSICS_JOINT_PULLEY = 4,
    PHYSICS_JOINT_GEAR = 6,
    PHYSICS_JOINT_WHEEL = 7,
    PHYSICS_JOINT_WELD = 8,
    PHYSICS_JOINT_FRICTION = 9,
    PHYSICS_JOINT_ROPE = 10,
};

CPhysicsJoint* PhysicsJoint_Create(CPhysicsWorld* world, const b2JointDef& def, int32_t kind);
CPhysicsJoint* PhysicsJoint_Find(int32_t id);
// Deletes the joint in the world it was made in, its dependent gears first; false for an
// unknown id.
bool PhysicsJoint_Delete(int32_t id);
// Every joint attached to the body (and the gears on them) goes.
void PhysicsJoint_DeleteAttached(const b2Body* body);
// Every joint record of a world goes (the world's destruction).
void PhysicsJoint_DeleteWorld(const CPhysicsWorld* world);
void PhysicsJoint_FreeAll();
// Applies a joint's frequency and damping ratio as the library's stiffness and damping.
void PhysicsJoint_ApplySpring(CPhysicsJoint* joint);
void PhysicsJoint_EnableMotor(CPhysicsJoint* joint, bool on);
double PhysicsJoint_GetValue(CPhysicsJoint* joint, int32_t property);
void PhysicsJoint_SetValue(CPhysicsJoint* joint, int32_t property, double value);
