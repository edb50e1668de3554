/*
 * Keeps a table of joint records by id, each tying a script's joint number to a Box2D joint, its
 * world and its spring settings. Creation adds a record and later calls look it up, then read or
 * change the library joint according to its type. Single, per-body and per-world deletion all pass
 * through PhysicsJoint_Delete, which removes dependent gears first. Frequency and damping ratio
 * live in the record, because the library joint stores stiffness and damping, so a change to
 * either has to be applied again.
 */
#include "physics/Physics_Joints.h"

#include <cfloat>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "physics/Physics_Assert.h"
#include "physics/Physics_World.h"

namespace {

// By id: walks run in id order, so nothing depends on where records lie in memory. The table
// owns its records, so whatever a run leaves goes with the process.
std::map<int32_t, std::unique_ptr<CPhysicsJoint>> s_joints;
// Incremented before use, so the first joint gets 1. Deleting or clearing records does not wind it
// back, which keeps a stale id from naming a newer joint.
int32_t s_lastId = 0;

// The ids of the gears that hold the joint.
std::vector<int32_t> GearsOn(const b2Joint* joint) {
    // Collects ids without deleting, since removing entries while walking the map would invalidate
    // the iterator in use.
    std::vector<int32_t> ids;
    for (const auto& [id, rec] : s_joints) {
        // The type test has to come before the cast, as GetJoint1 and GetJoint2 exist only on a
        // gear.
        if (rec->joint->GetType() != e_gearJoint) continue;
        auto* gear = static_cast<b2GearJoint*>(rec->joint);
        if (gear->GetJoint1() == joint || gear->GetJoint2() == joint) ids.push_back(id);
    }
    return ids;
}

void DeleteIds(const std::vector<int32_t>& ids) {
    // An id in the list may already be gone, because deleting a joint takes its gears along.
    // PhysicsJoint_Delete then returns false, which is harmless here.
    for (int32_t id : ids) PhysicsJoint_Delete(id);
}

}  // namespace

CPhysicsJoint* PhysicsJoint_Create(CPhysicsWorld* world, const b2JointDef& def, int32_t kind) {
    b2Joint* joint = world->world->CreateJoint(&def);
    // The library gives no joint while its world is locked in a step. Nothing has been recorded by
    // then and no id is used up.
    if (joint == nullptr) return nullptr;
    auto rec = std::make_unique<CPhysicsJoint>(CPhysicsJoint{world, joint, ++s_lastId, kind, 0.0f, 0.0f});
    // Taken before the move below empties rec. The pointer stays good until the record is deleted,
    // however the map changes around it.
    CPhysicsJoint* made = rec.get();
    s_joints[made->id] = std::move(rec);
    return made;
}

// Returns a borrowed pointer, or null for an unknown id. It must not be kept across a deletion.
CPhysicsJoint* PhysicsJoint_Find(int32_t id) {
    auto it = s_joints.find(id);
    return it == s_joints.end() ? nullptr : it->second.get();
}

bool PhysicsJoint_Delete(int32_t id) {
    auto it = s_joints.find(id);
    if (it == s_joints.end()) return false;
    // A gear on this joint would keep pointing at it: the gears go first.
    DeleteIds(GearsOn(it->second->joint));
    // The record leaves the table before the library joint is destroyed, so no lookup can find a
    // record whose joint is gone. The local owner keeps it alive for the call below.
    const std::unique_ptr<CPhysicsJoint> rec = std::move(s_joints.at(id));
    s_joints.erase(id);
    rec->world->world->DestroyJoint(rec->joint);
    return true;
}

// Has to run before the body is destroyed. Box2D destroys a body's joints along with it, which
// would leave records here pointing at freed joints.
void PhysicsJoint_DeleteAttached(const b2Body* body) {
    std::vector<int32_t> ids;
    for (const auto& [id, rec] : s_joints)
        if (rec->joint->GetBodyA() == body || rec->joint->GetBodyB() == body) ids.push_back(id);
    DeleteIds(ids);
}

// Reads each joint and destroys it through its world, so the library world must still exist when
// this is called.
void PhysicsJoint_DeleteWorld(const CPhysicsWorld* world) {
    std::vector<int32_t> ids;
    for (const auto& [id, rec] : s_joints)
        if (rec->world == world) ids.push_back(id);
    DeleteIds(ids);
}

// Drops the records alone and makes no library call, so the Box2D joints stay with their worlds.
void PhysicsJoint_FreeAll() { s_joints.clear(); }

// Turns the record's frequency and damping ratio into the library's stiffness and damping. The
// result depends on the bodies' masses at this moment, so a later change of mass has no effect
// until this runs again.
void PhysicsJoint_ApplySpring(CPhysicsJoint* rec) {
    b2Joint* j = rec->joint;
    float stiffness = 0.0f, damping = 0.0f;
    // A weld springs in rotation and uses the bodies' inertia; the others spring along a line and
    // use their mass. For an effective mass of 1, a frequency of 1 and a ratio of 0.5, stiffness
    // is about 39.5 and damping about 6.28. At frequency 0 both stay 0, whatever the ratio.
    if (rec->frequency > 0.0f)
        (j->GetType() == e_weldJoint ? b2AngularStiffness : b2LinearStiffness)(
            stiffness, damping, rec->frequency, rec->dampingRatio, j->GetBodyA(), j->GetBodyB());
    switch (j->GetType()) {
        case e_distanceJoint: {
            // Rigid at its length, or a spring about it free between the library's bounds.
            auto* d = static_cast<b2DistanceJoint*>(j);
            d->SetStiffness(stiffness);
            d->SetDamping(damping);
            if (rec->frequency > 0.0f) {
                d->SetMinLength(0.0f);
                d->SetMaxLength(FLT_MAX);
            } else {
                d->SetMinLength(d->GetLength());
                d->SetMaxLength(d->GetLength());
            }
            break;
        }
        case e_wheelJoint: {
            auto* w = static_cast<b2WheelJoint*>(j);
            w->SetStiffness(stiffness);
            w->SetDamping(damping);
            // Without a spring the wheel's axis does not give.
            w->SetLimits(0.0f, 0.0f);
            // Limits of 0 and 0 lock the axis while enabled. A frequency of 4 switches them off
            // and leaves the axis to the spring; 0 switches them on.
            w->EnableLimit(rec->frequency <= 0.0f);
            break;
        }
        case e_weldJoint: {
            auto* w = static_cast<b2WeldJoint*>(j);
            // Zero stiffness makes a weld rigid in rotation, so this type needs no limits for the
            // case without a spring.
            w->SetStiffness(stiffness);
            w->SetDamping(damping);
            break;
        }
        default: break;
    }
}

namespace {

// A sleeping body is not simulated, so a motor change would go unnoticed until something else woke
// the pair.
void WakeBodies(b2Joint* j) {
    j->GetBodyA()->SetAwake(true);
    j->GetBodyB()->SetAwake(true);
}

constexpr double kToDegrees = 180.0 / PHYSICS_PI;
constexpr double kToRadians = PHYSICS_PI / 180.0;

}  // namespace

// Joint types without a motor are left as they are, and their bodies are not woken.
void PhysicsJoint_EnableMotor(CPhysicsJoint* rec, bool on) {
    b2Joint* j = rec->joint;
    switch (j->GetType()) {
        case e_revoluteJoint: WakeBodies(j); static_cast<b2RevoluteJoint*>(j)->EnableMotor(on); break;
        case e_prismaticJoint: WakeBodies(j); static_cast<b2PrismaticJoint*>(j)->EnableMotor(on); break;
        case e_wheelJoint: WakeBodies(j); static_cast<b2WheelJoint*>(j)->EnableMotor(on); break;
        default: break;
    }
}

double PhysicsJoint_GetValue(CPhysicsJoint* rec, int32_t property) {
    b2Joint* j = rec->joint;
    const double scale = rec->world->scale;
    const float inv = static_cast<float>(1.0 / static_cast<double>(static_cast<float>(rec->world->updateSpeed)));
    const b2JointType t = j->GetType();
    // The library type is the same for ropes and distance joints, so the kind in the record
    // decides which length property applies.
    const bool rope = rec->kind == PHYSICS_JOINT_ROPE;
    switch (property) {
        // Anchors are world points in metres, and dividing by the scale gives pixels again: 10 at
        // a scale of 0.1 is 100.
        case 0: return j->GetAnchorA().x / scale;
        case 1: return j->GetAnchorA().y / scale;
        case 2: return j->GetAnchorB().x / scale;
        case 3: return j->GetAnchorB().y / scale;
        case 4: return j->GetReactionForce(inv).x;
        case 5: return j->GetReactionForce(inv).y;
        case 6: return j->GetReactionTorque(inv);
        // From here on, a property that does not apply to the joint's type reads as 0 and reports
        // no error.
        case 7:
            if (t == e_revoluteJoint) return static_cast<b2RevoluteJoint*>(j)->GetMotorSpeed();
            if (t == e_prismaticJoint) return static_cast<b2PrismaticJoint*>(j)->GetMotorSpeed();
            if (t == e_wheelJoint) return static_cast<b2WheelJoint*>(j)->GetMotorSpeed();
            return 0.0;
        case 8:
            if (t == e_revoluteJoint) return static_cast<b2RevoluteJoint*>(j)->GetJointAngle();
            if (t == e_weldJoint) return static_cast<b2WeldJoint*>(j)->GetReferenceAngle();
            return 0.0;
        case 9:
            if (t == e_revoluteJoint) return static_cast<b2RevoluteJoint*>(j)->GetMotorTorque(inv);
            if (t == e_wheelJoint) return static_cast<b2WheelJoint*>(j)->GetMotorTorque(inv);
            return 0.0;
        case 10:
            // Torque applies to revolute and wheel joints; a prismatic joint answers with its
            // force under 13 and 14.
            if (t == e_revoluteJoint) return static_cast<b2RevoluteJoint*>(j)->GetMaxMotorTorque();
            if (t == e_wheelJoint) return static_cast<b2WheelJoint*>(j)->GetMaxMotorTorque();
            return 0.0;
        case 11:
            if (t == e_prismaticJoint) return static_cast<b2PrismaticJoint*>(j)->GetJointTranslation() / scale;
            if (t == e_wheelJoint) return static_cast<b2WheelJoint*>(j)->GetJointTranslation() / scale;
            return 0.0;
        case 12:
            if (t == e_prismaticJoint) return static_cast<b2PrismaticJoint*>(j)->GetJointSpeed();
            if (t == e_wheelJoint) return static_cast<b2WheelJoint*>(j)->GetJointLinearSpeed();
            return 0.0;
        case 13: return t == e_prismaticJoint ? static_cast<b2PrismaticJoint*>(j)->GetMotorForce(inv) : 0.0;
        case 14: return t == e_prismaticJoint ? static_cast<b2PrismaticJoint*>(j)->GetMaxMotorForce() : 0.0;
        case 15:
            // A rope gives 0 here and reports its maximum length under 22. For a pulley, 15 and 16
            // are the lengths of its two sides.
            if (t == e_distanceJoint && !rope) return static_cast<b2DistanceJoint*>(j)->GetLength() / scale;
            if (t == e_pulleyJoint) return static_cast<b2PulleyJoint*>(j)->GetLengthA() / scale;
            return 0.0;
        case 16: return t == e_pulleyJoint ? static_cast<b2PulleyJoint*>(j)->GetLengthB() / scale : 0.0;
        case 17:
        case 18:
            // Answered from the record, which keeps the values as they were set; the joint itself
            // holds just the derived stiffness and damping.
            if ((t == e_distanceJoint && !rope) || t == e_wheelJoint || t == e_weldJoint)
                return property == 17 ? rec->dampingRatio : rec->frequency;
            return 0.0;
        // Limits are stored in radians and read back in degrees, the unit in which scripts set
        // them: about 0.785 gives 45.
        case 19: return t == e_revoluteJoint ? static_cast<b2RevoluteJoint*>(j)->GetLowerLimit() * kToDegrees : 0.0;
        case 20: return t == e_revoluteJoint ? static_cast<b2RevoluteJoint*>(j)->GetUpperLimit() * kToDegrees : 0.0;
        case 21: return t == e_revoluteJoint && static_cast<b2RevoluteJoint*>(j)->IsLimitEnabled() ? 1.0 : 0.0;
        case 22: return rope ? static_cast<b2DistanceJoint*>(j)->GetMaxLength() / scale : 0.0;
        case 23: return t == e_frictionJoint ? static_cast<b2FrictionJoint*>(j)->GetMaxTorque() : 0.0;
        case 24: return t == e_frictionJoint ? static_cast<b2FrictionJoint*>(j)->GetMaxForce() : 0.0;
        default: return 0.0;
    }
}

void PhysicsJoint_SetValue(CPhysicsJoint* rec, int32_t property, double value) {
    b2Joint* j = rec->joint;
    const b2JointType t = j->GetType();
    const bool rope = rec->kind == PHYSICS_JOINT_ROPE;
    const float v = static_cast<float>(value);
    // Tests the narrowed float, so a double too large for float is refused along with NaN and
    // infinity. One such value inside a joint would spread to the positions of its bodies.
    if (!PHYSICS_CHECK(std::isfinite(v))) return;
    switch (property) {
        case 7:
            // Returns before waking anything, so a joint without a motor speed does not disturb
            // its bodies.
            if (t != e_revoluteJoint && t != e_prismaticJoint && t != e_wheelJoint) return;
            WakeBodies(j);
            if (t == e_revoluteJoint) static_cast<b2RevoluteJoint*>(j)->SetMotorSpeed(v);
            if (t == e_prismaticJoint) static_cast<b2PrismaticJoint*>(j)->SetMotorSpeed(v);
            if (t == e_wheelJoint) static_cast<b2WheelJoint*>(j)->SetMotorSpeed(v);
            return;
        case 10:
            if (t == e_revoluteJoint) static_cast<b2RevoluteJoint*>(j)->SetMaxMotorTorque(v);
            if (t == e_wheelJoint) static_cast<b2WheelJoint*>(j)->SetMaxMotorTorque(v);
            return;
        case 14:
            if (t == e_prismaticJoint) static_cast<b2PrismaticJoint*>(j)->SetMaxMotorForce(v);
            return;
        case 15:
            if (t == e_distanceJoint && !rope) {
                static_cast<b2DistanceJoint*>(j)->SetLength(v);
                PhysicsJoint_ApplySpring(rec);
            }
            return;
        case 17:
        case 18:
            // The same condition as in PhysicsJoint_GetValue, so the spring values can be set on
            // exactly the joints that report them.
            if (!((t == e_distanceJoint && !rope) || t == e_wheelJoint || t == e_weldJoint)) return;
            (property == 17 ? rec->dampingRatio : rec->frequency) = v;
            // Stiffness and damping both depend on the pair, so one changed value means working
            // out both again.
            PhysicsJoint_ApplySpring(rec);
            return;
        case 19:
        case 20: {
            if (t != e_revoluteJoint) return;
            auto* r = static_cast<b2RevoluteJoint*>(j);
            const float a = static_cast<float>(value * kToRadians);
            // One bound is replaced and the other is read back from the joint, because SetLimits
            // takes them together.
            const float lower = property == 19 ? a : r->GetLowerLimit();
            const float upper = property == 20 ? a : r->GetUpperLimit();
            // The order in which a script moves the bounds matters. With limits of -45 and 45, a
            // new lower bound of 60 is refused; raising the upper bound to 90 first lets it
            // through.
            if (PHYSICS_CHECK(lower <= upper)) r->SetLimits(lower, upper);
            return;
        }
        case 21:
            // Matches the getter, which reports 1 or 0: anything above 0.5 counts as on.
            if (t == e_revoluteJoint) static_cast<b2RevoluteJoint*>(j)->EnableLimit(value > 0.5);
            return;
        case 22:
            if (rope) static_cast<b2DistanceJoint*>(j)->SetMaxLength(v);
            return;
        case 23:
            // Box2D's setter asserts that the value is not negative, so the check has to come
            // before the call.
            if (t == e_frictionJoint && PHYSICS_CHECK(v >= 0.0f)) static_cast<b2FrictionJoint*>(j)->SetMaxTorque(v);
            return;
        case 24:
            if (t == e_frictionJoint && PHYSICS_CHECK(v >= 0.0f)) static_cast<b2FrictionJoint*>(j)->SetMaxForce(v);
            return;
        // Properties that can only be read, such as the anchors and reaction forces, end up here
        // with unknown numbers and are ignored.
        default: return;
    }
}
