// The joint built-ins: the two instances resolved and checked, the library definition filled
// from the script's values (pixels times the scale, degrees to radians), the record made.
#include <cmath>
#include <cstdio>

#include "physics/Physics_Args.h"
#include "physics/Physics_Assert.h"
#include "physics/Physics_Joints.h"
#include "physics/Physics_Object.h"
#include "physics/Physics_World.h"
#include "runner/Instance.h"
#include "runner/Instance_List.h"
#include "runner/Object_Class.h"
#include "runner/Room.h"
#include "vm/Code_Error.h"

namespace {

constexpr const char* kNoWorld = "The current room does not have a physics world representation";
constexpr const char* kPulleyMessage =
    "physics_joint_pulley_create: An instance does not have an associated physics representation";

// -1 self, -2 other, below 100000 an object's first instance, else an instance id.
CInstance* ResolveInstance(CInstance* self, CInstance* other, int32_t value) {
    // Self and other come back as they were passed in, so a null here reaches ResolveBodies as an
    // instance that was not found.
    if (value == -1) return self;
    if (value == -2) return other;
    if (value < 100000) {
        // Negative values other than -1 and -2 name nothing and give null, as does an object index
        // while no room is running.
        if (Run_Room == nullptr || value < 0) return nullptr;
        // The order of the room's active list decides which instance counts as first. Marked
        // instances are skipped, and an instance of a child object matches its ancestor's index
        // too.
        for (CInstance* i = Run_Room->active.head; i != nullptr; i = i->next)
            if (!i->marked && (i->objectIndex == value || (i->object != nullptr && i->object->IsDescendantOf(value))))
                return i;
        return nullptr;
    }
    return Instance_Lookup(value);
}

// The two bodies of a creation built-in, in the order of checks: first instance, second
// instance, both bodies, then the world; both bodies must be distinct and in that world.
struct JointBodies {
    // All three fields are written together after the last check has passed, so a false return
    // from ResolveBodies leaves them null.
    CPhysicsWorld* world = nullptr;
    b2Body* a = nullptr;
    b2Body* b = nullptr;
};
// Shared front half of the create built-ins. It reads the instances from arguments 0 and 1 and
// reports a missing instance, body or world through Code_Error. The caller has to return at once
// on false, with its result still at -1.
bool ResolveBodies(CInstance* self, CInstance* other, const RValue* args, int32_t argc, const char* message,
                   JointBodies* out) {
    CInstance* inst[2];
    for (int32_t k = 0; k < 2; ++k) {
        const int32_t v = PhysicsArg_Id(args, argc, k);
        inst[k] = ResolveInstance(self, other, v);
        if (inst[k] == nullptr) {
            char text[64];
            // The text takes 25 characters, the longest int32_t 11 and the terminator 1, so 37 of
            // the 64 bytes are used at most.
            std::snprintf(text, sizeof text, "Unable to find instance: %d", v);
            Code_Error(text, false);
            return false;
        }
    }
    CPhysicsWorld* w = Physics_CurrentWorld();
    // Without a world the missing body is only a consequence, so the world message takes
    // precedence over the caller's own text here.
    if (inst[0]->physics == nullptr || inst[1]->physics == nullptr) {
        Code_Error(w == nullptr ? kNoWorld : message, false);
        return false;
    }
    if (w == nullptr) {
        Code_Error(kNoWorld, false);
        return false;
    }
    CPhysicsObject* oa = inst[0]->physics;
    CPhysicsObject* ob = inst[1]->physics;
    // Box2D asserts that a joint's two bodies differ, and it links the joint into the lists of one
    // world. Passing -1 for both instances, for example, gives the same body twice and is refused
    // here.
    if (!PHYSICS_CHECK(oa->world == w && ob->world == w) || !PHYSICS_CHECK(oa->body != ob->body)) return false;
    out->world = w;
    out->a = oa->body;
    out->b = ob->body;
    // Creating a joint does not wake its bodies in Box2D. Two sleeping bodies would ignore the new
    // joint until something else disturbed them.
    out->a->SetAwake(true);
    out->b->SetAwake(true);
    return true;
}

// Argument i as metres (pixels times the scale).
b2Vec2 PointArg(const RValue* args, int32_t argc, int32_t i, float scale) {
    // Takes two arguments, i for x and i + 1 for y. With a scale of 0.1, the values 100 and 50
    // become (10, 5). Callers pass a scale of 1 where the pair is a direction and not a position.
    return b2Vec2(PhysicsArg_Float(args, argc, i) * scale, PhysicsArg_Float(args, argc, i + 1) * scale);
}

// Every value a definition takes must be finite.
bool FiniteArgs(const RValue* args, int32_t argc, int32_t from, int32_t to) {
    // The range is half open: a call with 2 and 6 tests arguments 2, 3, 4 and 5. Callers leave out
    // the trailing flags that are read with PhysicsArg_Bool.
    for (int32_t i = from; i < to; ++i)
        if (!PHYSICS_CHECK(std::isfinite(PhysicsArg_Real(args, argc, i)))) return false;
    return true;
}

// Shared back half of the create built-ins: it creates the joint and its record, stores the spring
// values and hands the id to the script. Joints without a spring leave frequency and ratio at 0.
void Made(RValue* result, CPhysicsWorld* w, const b2JointDef& def, int32_t kind, float frequency = 0.0f,
          float ratio = 0.0f) {
    CPhysicsJoint* rec = PhysicsJoint_Create(w, def, kind);
    // The result still holds the -1 that the caller stored at its start, so the script sees a
    // failed creation.
    if (rec == nullptr) return;
    // The record needs both values before PhysicsJoint_ApplySpring runs, because that function
    // reads them from there.
    rec->frequency = frequency;
    rec->dampingRatio = ratio;
    // A rope must stay out of this list. It is a distance joint to the library, so with frequency
    // 0 PhysicsJoint_ApplySpring would set its minimum length equal to its length and turn it into
    // a rigid rod.
    if (kind == PHYSICS_JOINT_DISTANCE || kind == PHYSICS_JOINT_WHEEL || kind == PHYSICS_JOINT_WELD)
        PhysicsJoint_ApplySpring(rec);
    RValue_SetReal(result, rec->id);
}

// Kept in double so that the product is narrowed to float just once: 90 degrees becomes about
// 1.5708.
constexpr double kToRadians = PHYSICS_PI / 180.0;

// Reads the joint id from argument 0. On null the error has already been reported, so callers
// simply do nothing more.
CPhysicsJoint* JointOrError(const RValue* args, int32_t argc) {
    CPhysicsJoint* j = PhysicsJoint_Find(PhysicsArg_Id(args, argc, 0));
    if (j == nullptr) Code_Error("A joint does not exist", false);
    return j;
}

}  // namespace

// The function bodies use these parameter names directly, so a renamed parameter has to be changed
// in each of them as well.
#define JOINT_BUILTIN(name) void name(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args)

JOINT_BUILTIN(F_PhysicsJointDistanceCreate) {
    // Stored first so that an early return leaves -1 as the answer. Record ids count up from 1,
    // which keeps -1 distinct from a real joint.
    RValue_SetReal(result, -1);
    JointBodies jb;
    if (!ResolveBodies(self, other, args, argc,
                       "physics_joint_distance_create: An instance does not have an associated physics representation",
                       &jb) ||
        !FiniteArgs(args, argc, 2, 6))
        return;
    b2DistanceJointDef def;
    // Initialize takes world points, converts them to each body's local space and uses their
    // distance as the length. At a scale of 0.1, points (0, 0) and (100, 0) give a length of 10.
    def.Initialize(jb.a, jb.b, PointArg(args, argc, 2, jb.world->scale), PointArg(args, argc, 4, jb.world->scale));
    def.collideConnected = PhysicsArg_Bool(args, argc, 6);
    Made(result, jb.world, def, PHYSICS_JOINT_DISTANCE);
}

// The record's kind is what later tells a rope from a plain distance joint, since both have the
// same library type.
JOINT_BUILTIN(F_PhysicsJointRopeCreate) {
    RValue_SetReal(result, -1);
    JointBodies jb;
    if (!ResolveBodies(self, other, args, argc,
                       "physics_rope_distance_create: An instance does not have an associated physics representation",
                       &jb) ||
        !FiniteArgs(args, argc, 2, 7))
        return;
    // A rope is a distance joint free from nothing up to its maximum length.
    const float scale = jb.world->scale;
    b2DistanceJointDef def;
    def.bodyA = jb.a;
    def.bodyB = jb.b;
    // The anchors are set by hand because Initialize would derive the length from the distance
    // between them, while a rope's length comes from argument 6. World points must therefore be
    // turned into body space here.
    def.localAnchorA = jb.a->GetLocalPoint(PointArg(args, argc, 2, scale));
    def.localAnchorB = jb.b->GetLocalPoint(PointArg(args, argc, 4, scale));
    def.maxLength = PhysicsArg_Float(args, argc, 6) * scale;
    def.length = def.maxLength;
    def.minLength = 0.0f;
    // With no stiffness or damping nothing pulls the bodies together, and the joint acts only when
    // the maximum length is reached.
    def.stiffness = 0.0f;
    def.damping = 0.0f;
    def.collideConnected = PhysicsArg_Bool(args, argc, 7);
    Made(result, jb.world, def, PHYSICS_JOINT_ROPE);
}

JOINT_BUILTIN(F_PhysicsJointRevoluteCreate) {
    RValue_SetReal(result, -1);
    JointBodies jb;
    if (!ResolveBodies(self, other, args, argc,
                       "physics_joint_revolute_create: An instance does not have an associated physics representation",
                       &jb) ||
        !FiniteArgs(args, argc, 2, 9))
        return;
    b2RevoluteJointDef def;
    // Initialize also records the current angle between the bodies as the reference, so the limits
    // below are measured from the pose at creation.
    def.Initialize(jb.a, jb.b, PointArg(args, argc, 2, jb.world->scale));
    // Limits of -45 and 45 degrees are stored as about -0.785 and 0.785.
    def.lowerAngle = static_cast<float>(PhysicsArg_Real(args, argc, 4) * kToRadians);
    def.upperAngle = static_cast<float>(PhysicsArg_Real(args, argc, 5) * kToRadians);
    def.enableLimit = PhysicsArg_Bool(args, argc, 6);
    def.maxMotorTorque = PhysicsArg_Float(args, argc, 7);
    def.motorSpeed = PhysicsArg_Float(args, argc, 8);
    def.enableMotor = PhysicsArg_Bool(args, argc, 9);
    def.collideConnected = PhysicsArg_Bool(args, argc, 10);
    Made(result, jb.world, def, PHYSICS_JOINT_REVOLUTE);
}

JOINT_BUILTIN(F_PhysicsJointPrismaticCreate) {
    RValue_SetReal(result, -1);
    JointBodies jb;
    if (!ResolveBodies(self, other, args, argc,
                       "physics_joint_prismatic_create: An instance does not have an associated physics representation",
                       &jb) ||
        !FiniteArgs(args, argc, 2, 11))
        return;
    const float scale = jb.world->scale;
    b2PrismaticJointDef def;
    // The second pair is the sliding axis, a direction, so it is read with a scale of 1.
    def.Initialize(jb.a, jb.b, PointArg(args, argc, 2, scale), PointArg(args, argc, 4, 1.0f));
    // Translation limits are distances along the axis and take the world's scale, as the anchor
    // does.
    def.lowerTranslation = PhysicsArg_Float(args, argc, 6) * scale;
    def.upperTranslation = PhysicsArg_Float(args, argc, 7) * scale;
    def.enableLimit = PhysicsArg_Bool(args, argc, 8);
    def.maxMotorForce = PhysicsArg_Float(args, argc, 9);
    def.motorSpeed = PhysicsArg_Float(args, argc, 10);
    def.enableMotor = PhysicsArg_Bool(args, argc, 11);
    def.collideConnected = PhysicsArg_Bool(args, argc, 12);
    Made(result, jb.world, def, PHYSICS_JOINT_PRISMATIC);
}

JOINT_BUILTIN(F_PhysicsJointPulleyCreate) {
    RValue_SetReal(result, -1);
    JointBodies jb;
    if (!ResolveBodies(self, other, args, argc, kPulleyMessage, &jb) || !FiniteArgs(args, argc, 2, 11)) return;
    const float scale = jb.world->scale;
    const float ratio = PhysicsArg_Float(args, argc, 10);
    // Pulley Initialize asserts the same bound, so a zero or negative ratio has to be turned away
    // before it is called. The ratio weights the second side: at 2, lengthA + 2 * lengthB stays
    // constant.
    if (!PHYSICS_CHECK(ratio > b2_epsilon)) return;
    b2PulleyJointDef def;
    // The first two points are the fixed ground anchors in world space. The other two are given
    // relative to the bodies, so they go through GetWorldPoint, because Initialize expects world
    // points throughout.
    def.Initialize(jb.a, jb.b, PointArg(args, argc, 2, scale), PointArg(args, argc, 4, scale),
                   jb.a->GetWorldPoint(PointArg(args, argc, 6, 1.0f)), jb.b->GetWorldPoint(PointArg(args, argc, 8, 1.0f)),
                   ratio);
    def.collideConnected = PhysicsArg_Bool(args, argc, 11);
    Made(result, jb.world, def, PHYSICS_JOINT_PULLEY);
}

JOINT_BUILTIN(F_PhysicsJointWheelCreate) {
    RValue_SetReal(result, -1);
    JointBodies jb;
    if (!ResolveBodies(self, other, args, argc, kPulleyMessage, &jb) || !FiniteArgs(args, argc, 2, 11)) return;
    b2WheelJointDef def;
    def.Initialize(jb.a, jb.b, PointArg(args, argc, 2, jb.world->scale), PointArg(args, argc, 4, 1.0f));
    def.enableMotor = PhysicsArg_Bool(args, argc, 6);
    def.maxMotorTorque = PhysicsArg_Float(args, argc, 7);
    def.motorSpeed = PhysicsArg_Float(args, argc, 8);
    def.collideConnected = PhysicsArg_Bool(args, argc, 11);
    // Arguments 9 and 10 are frequency and damping ratio. They bypass the definition and become
    // stiffness and damping in PhysicsJoint_ApplySpring, once the joint exists.
    Made(result, jb.world, def, PHYSICS_JOINT_WHEEL, PhysicsArg_Float(args, argc, 9), PhysicsArg_Float(args, argc, 10));
}

JOINT_BUILTIN(F_PhysicsJointWeldCreate) {
    RValue_SetReal(result, -1);
    JointBodies jb;
    if (!ResolveBodies(self, other, args, argc, kPulleyMessage, &jb) || !FiniteArgs(args, argc, 2, 7)) return;
    b2WeldJointDef def;
    def.Initialize(jb.a, jb.b, PointArg(args, argc, 2, jb.world->scale));
    // Has to follow Initialize, which fills this field from the bodies' current angles. The
    // script's angle replaces that with its sign turned: 90 degrees is stored as about -1.5708.
    def.referenceAngle = static_cast<float>((-0.0 - PhysicsArg_Real(args, argc, 4)) * kToRadians);
    def.collideConnected = PhysicsArg_Bool(args, argc, 7);
    Made(result, jb.world, def, PHYSICS_JOINT_WELD, PhysicsArg_Float(args, argc, 5), PhysicsArg_Float(args, argc, 6));
}

JOINT_BUILTIN(F_PhysicsJointFrictionCreate) {
    RValue_SetReal(result, -1);
    JointBodies jb;
    if (!ResolveBodies(self, other, args, argc, kPulleyMessage, &jb) || !FiniteArgs(args, argc, 2, 6)) return;
    b2FrictionJointDef def;
    def.Initialize(jb.a, jb.b, PointArg(args, argc, 2, jb.world->scale));
    def.maxForce = PhysicsArg_Float(args, argc, 4);
    def.maxTorque = PhysicsArg_Float(args, argc, 5);
    // The library stores these unchecked; its later setters would refuse them.
    PHYSICS_CHECK(def.maxForce >= 0.0f);
    // The results of these two checks are not used, so neither of them decides whether the joint
    // is made.
    PHYSICS_CHECK(def.maxTorque >= 0.0f);
    def.collideConnected = PhysicsArg_Bool(args, argc, 6);
    Made(result, jb.world, def, PHYSICS_JOINT_FRICTION);
}

JOINT_BUILTIN(F_PhysicsJointGearCreate) {
    RValue_SetReal(result, -1);
    JointBodies jb;
    if (!ResolveBodies(self, other, args, argc,
                       "physics_joint_gear_create: An instance does not have an associated physics representation", &jb))
        return;
    // Arguments 2 and 3 are ids of existing joints, looked up after the bodies; an unknown id ends
    // with the result at -1.
    CPhysicsJoint* j1 = PhysicsJoint_Find(PhysicsArg_Id(args, argc, 2));
    CPhysicsJoint* j2 = PhysicsJoint_Find(PhysicsArg_Id(args, argc, 3));
    if (j1 == nullptr || j2 == nullptr) {
        Code_Error("A joint does not exist", false);
        return;
    }
    // Box2D's gear joint accepts just these two types and casts its inputs on that basis.
    auto geared = [](const CPhysicsJoint* j) {
        return j->joint->GetType() == e_revoluteJoint || j->joint->GetType() == e_prismaticJoint;
    };
    // Another joint type ends the call with -1 and no error message.
    if (!geared(j1) || !geared(j2)) return;
    const float ratio = PhysicsArg_Float(args, argc, 4);
    // Both joints must live in the world the gear is made in, since the gear keeps pointers to
    // them and is solved along with that world.
    if (!PHYSICS_CHECK(j1->world == jb.world && j2->world == jb.world) || !PHYSICS_CHECK(std::isfinite(ratio))) return;
    b2GearJointDef def;
    def.bodyA = jb.a;
    def.bodyB = jb.b;
    // The gear refers to these joints for as long as it exists, which is why PhysicsJoint_Delete
    // removes gears ahead of a joint they use.
    def.joint1 = j1->joint;
    def.joint2 = j2->joint;
    def.ratio = ratio;
    def.collideConnected = false;
    Made(result, jb.world, def, PHYSICS_JOINT_GEAR);
}

JOINT_BUILTIN(F_PhysicsJointEnableMotor) {
    (void)self, (void)other, (void)result;
    // Argument 1 is read as an integer id, and a value above 0 turns the motor on; 0 and negative
    // values turn it off.
    if (CPhysicsJoint* j = JointOrError(args, argc)) PhysicsJoint_EnableMotor(j, PhysicsArg_Id(args, argc, 1) > 0);
}

JOINT_BUILTIN(F_PhysicsJointGetValue) {
    (void)self, (void)other;
    // For an unknown joint the result is not written here.
    if (CPhysicsJoint* j = JointOrError(args, argc))
        RValue_SetReal(result, PhysicsJoint_GetValue(j, PhysicsArg_Id(args, argc, 1)));
}

JOINT_BUILTIN(F_PhysicsJointSetValue) {
    (void)self, (void)other, (void)result;
    if (CPhysicsJoint* j = JointOrError(args, argc))
        PhysicsJoint_SetValue(j, PhysicsArg_Id(args, argc, 1), PhysicsArg_Real(args, argc, 2));
}

JOINT_BUILTIN(F_PhysicsJointDelete) {
    (void)self, (void)other, (void)result;
    // Tested ahead of the id, so without a world the script gets the world message even if its
    // joint id is valid.
    if (Physics_CurrentWorld() == nullptr) {
        Code_Error(kNoWorld, false);
        return;
    }
    if (!PhysicsJoint_Delete(PhysicsArg_Id(args, argc, 0))) Code_Error("A joint does not exist", false);
}
