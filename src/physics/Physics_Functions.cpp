// The "Physics.." family: world, fixture, body and joint built-ins, and the registration of all
// 98 names (the joint and liquid-particle built-ins live in their own files).
#include <cmath>
#include <cstdio>
#include <iterator>
#include <vector>

#include "physics/Physics_Args.h"
#include "physics/Physics_Assert.h"
#include "physics/Physics_Joints.h"
#include "physics/Physics_Object.h"
#include "physics/Physics_Runner.h"
#include "physics/Physics_World.h"
#include "runner/Instance.h"
#include "runner/Instance_List.h"
#include "runner/Object_Class.h"
#include "runner/Room.h"
#include "vm/Code_Error.h"
#include "vm/Code_Function.h"

namespace {

// Gives each routine the one signature the registration table stores. The parameter names are
// fixed by the macro, and the bodies below rely on them.
#define PHYSICS_BUILTIN(name) void name(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args)
// Silences unused-parameter warnings in one line. It has no effect on parameters that are used, so
// every routine can begin with it.
#define UNUSED_ARGS (void)self, (void)other, (void)argc, (void)args, (void)result

constexpr const char* kNoRoom = "No room is available to create a physics world for";
constexpr const char* kNoWorld = "The current room does not have a physics world representation";
constexpr const char* kNoFixture = "The physics fixture does not exist";
constexpr const char* kNoBody = "The instance does not have an associated physics representation";
// Also reported by F_RemoveFixture, not only by binding.
constexpr const char* kNoBindWorld = "Cannot bind a fixture if no physics world exists for the current room";

// These four shorten the argument readers and pass argc along with the index, so the reader knows
// how many arguments the call really has.
double Arg(const RValue* args, int32_t argc, int32_t i) { return PhysicsArg_Real(args, argc, i); }
float ArgF(const RValue* args, int32_t argc, int32_t i) { return PhysicsArg_Float(args, argc, i); }
int32_t ArgId(const RValue* args, int32_t argc, int32_t i) { return PhysicsArg_Id(args, argc, i); }
bool ArgOn(const RValue* args, int32_t argc, int32_t i) { return PhysicsArg_Bool(args, argc, i); }

// The false takes the same non-fatal route as ReportFor in the binding code. Control comes back
// here, so callers must still return or skip their work.
void Error(const char* message) { Code_Error(message, false); }

// The world, or null after W (or R when there is no room).
CPhysicsWorld* WorldOrError(bool roomFirst = false) {
    // Separates the absence of a room from a room without a world, for callers that ask for it.
    // The others get the world message in both cases.
    if (roomFirst && Run_Room == nullptr) {
        Error(kNoRoom);
        return nullptr;
    }
    CPhysicsWorld* w = Physics_CurrentWorld();
    if (w == nullptr) Error(kNoWorld);
    return w;
}

// Reads the id from argument 0, so it suits only routines that take the fixture first.
CPhysicsFixture* FixtureOrError(const RValue* args, int32_t argc) {
    CPhysicsFixture* f = PhysicsFixture_Find(ArgId(args, argc, 0));
    if (f == nullptr) Error(kNoFixture);
    return f;
}

// All three links are tested, because an instance may have no physics object and a physics object
// may have lost its body. Callers can use body directly on a non-null result.
CPhysicsObject* BodyOrError(CInstance* self) {
    if (self == nullptr || self->physics == nullptr || self->physics->body == nullptr) {
        Error(kNoBody);
        return nullptr;
    }
    return self->physics;
}

void SetResult(RValue* result, double v) { RValue_SetReal(result, v); }

// ---- Targets: -1 self, -3 every live instance, an id from 100000, else an object ----

std::vector<CInstance*> Targets(CInstance* self, int32_t target, const char* invalid) {
    // The targets are gathered before the caller acts on them, so the work done per instance
    // cannot disturb the walk over the room's list. An empty result is normal and makes the
    // caller's loop do nothing.
    std::vector<CInstance*> out;
    if (target == -1) {
        if (self != nullptr) out.push_back(self);
        return out;
    }
    // An id names one instance, and only this branch reports a failed lookup. An object index that
    // matches nothing simply gives an empty list.
    if (target >= 100000) {
        CInstance* i = Instance_Lookup(target);
        if (i == nullptr)
            Error(invalid);
        else
            out.push_back(i);
        return out;
    }
    // The remaining forms search the room's active list, so without a room there is nothing to
    // find.
    if (Run_Room == nullptr) return out;
    for (CInstance* i = Run_Room->active.head; i != nullptr; i = i->next) {
        // Instances marked or deactivated are left out here. The lookup by id above makes no such
        // test.
        if (i->marked || i->deactivated) continue;
        // A target of -3 takes every instance. An object index takes its own instances and those
        // of its descendants, so binding to a parent object reaches the children too.
        if (target == -3 || i->objectIndex == target || (i->object != nullptr && i->object->IsDescendantOf(target)))
            out.push_back(i);
    }
    return out;
}

// ---- World ----

PHYSICS_BUILTIN(F_WorldCreate) {
    UNUSED_ARGS;
    if (Run_Room == nullptr) {
        Error(kNoRoom);
        return;
    }
    const float scale = ArgF(args, argc, 0);
    // The scale multiplies room sizes going in and divides results coming out, so zero, negative
    // and non-finite values are refused before anything changes.
    if (!PHYSICS_CHECK(std::isfinite(scale) && scale > 0.0f)) return;
    // A second call does not build a new world. Existing bodies and gravity stay and only the two
    // settings change; positions already stored in physics units are not converted to the new
    // scale.
    if (Run_Room->physicsWorld != nullptr) {
        Run_Room->physicsWorld->scale = scale;
        Run_Room->physicsWorld->updateSpeed = Run_Room->speed;
        return;
    }
    Run_Room->physicsWorld = new CPhysicsWorld(scale, Run_Room->speed);
}

// The gravity vector is handed over as given. Unlike positions and shape sizes, it is not
// multiplied by the scale here.
PHYSICS_BUILTIN(F_WorldGravity) {
    UNUSED_ARGS;
    if (CPhysicsWorld* w = WorldOrError(true)) w->SetGravity(ArgF(args, argc, 0), ArgF(args, argc, 1));
}
PHYSICS_BUILTIN(F_WorldUpdateSpeed) {
    UNUSED_ARGS;
    if (CPhysicsWorld* w = WorldOrError(true)) w->updateSpeed = ArgId(args, argc, 0);
}
PHYSICS_BUILTIN(F_WorldUpdateIterations) {
    UNUSED_ARGS;
    if (CPhysicsWorld* w = WorldOrError(true)) w->iterations = ArgId(args, argc, 0);
}
// Draws at once, so it belongs in a drawing event. The argument is the bit set that
// CPhysicsWorld::DrawDebug translates, where 3 means shapes and joints.
PHYSICS_BUILTIN(F_WorldDrawDebug) {
    UNUSED_ARGS;
    if (CPhysicsWorld* w = WorldOrError()) w->DrawDebug(PhysicsArg_Flags(args, argc, 0));
}
// Does not go through WorldOrError because its message carries the function's own name.
PHYSICS_BUILTIN(F_PauseEnable) {
    UNUSED_ARGS;
    CPhysicsWorld* w = Physics_CurrentWorld();
    if (w == nullptr) {
        Error("physics_pause_enable() The current room does not have a physics world representation");
        return;
    }
    w->paused = ArgOn(args, argc, 0);
}

// ---- Fixture records ----

PHYSICS_BUILTIN(F_FixtureCreate) {
    UNUSED_ARGS;
    // The script receives only the numeric id. Later calls find the record again through
    // PhysicsFixture_Find.
    SetResult(result, PhysicsFixture_Create()->id);
}

// Runs the action only when argument 0 names an existing record; otherwise the error is reported
// and nothing is changed. The action reads its remaining arguments itself, through the captured
// args.
template <typename Apply>
void WithFixture(const RValue* args, int32_t argc, Apply apply) {
    if (CPhysicsFixture* f = FixtureOrError(args, argc)) apply(f);
}

// Takes no value and can only switch the flag on. The flag matters at bind time and only for a
// density that is not positive.
PHYSICS_BUILTIN(F_FixtureSetKinematic) {
    UNUSED_ARGS;
    WithFixture(args, argc, [](CPhysicsFixture* f) { f->kinematic = true; });
}
PHYSICS_BUILTIN(F_FixtureSetAwake) {
    UNUSED_ARGS;
    WithFixture(args, argc, [&](CPhysicsFixture* f) { f->awake = ArgOn(args, argc, 1); });
}
// Stored without a range check. BindFixture refuses a negative or non-finite density, so a bad
// value shows up at the bind and not here. Zero density makes the body static or kinematic.
PHYSICS_BUILTIN(F_FixtureSetDensity) {
    UNUSED_ARGS;
    WithFixture(args, argc, [&](CPhysicsFixture* f) { f->density = ArgF(args, argc, 1); });
}
PHYSICS_BUILTIN(F_FixtureSetRestitution) {
    UNUSED_ARGS;
    WithFixture(args, argc, [&](CPhysicsFixture* f) { f->restitution = ArgF(args, argc, 1); });
}
PHYSICS_BUILTIN(F_FixtureSetFriction) {
    UNUSED_ARGS;
    WithFixture(args, argc, [&](CPhysicsFixture* f) { f->friction = ArgF(args, argc, 1); });
}
// The library holds groups as 16-bit numbers, so useful values lie between -32768 and 32767.
// Fixtures sharing a positive group always collide, those sharing a negative one never do, and 0
// leaves the decision to the categories.
PHYSICS_BUILTIN(F_FixtureSetGroup) {
    UNUSED_ARGS;
    WithFixture(args, argc, [&](CPhysicsFixture* f) { f->group = static_cast<int16_t>(ArgId(args, argc, 1)); });
}
PHYSICS_BUILTIN(F_FixtureSetSensor) {
    UNUSED_ARGS;
    WithFixture(args, argc, [&](CPhysicsFixture* f) { f->sensor = ArgOn(args, argc, 1); });
}
// Damping belongs to the body, not the fixture. It takes effect only when the bind creates the
// body, and must then be finite and not negative.
PHYSICS_BUILTIN(F_FixtureSetLinearDamping) {
    UNUSED_ARGS;
    WithFixture(args, argc, [&](CPhysicsFixture* f) { f->linearDamping = ArgF(args, argc, 1); });
}
PHYSICS_BUILTIN(F_FixtureSetAngularDamping) {
    UNUSED_ARGS;
    WithFixture(args, argc, [&](CPhysicsFixture* f) { f->angularDamping = ArgF(args, argc, 1); });
}

// The shape setters that take sizes need the world's scale.
template <typename Apply>
void WithFixtureInWorld(const RValue* args, int32_t argc, Apply apply) {
    // The fixture is tested before the world, so when both are absent only the fixture error is
    // reported.
    CPhysicsFixture* f = FixtureOrError(args, argc);
    if (f == nullptr) return;
    // The action gets the scale as it is now. Sizes are stored already converted, so a later
    // change of scale does not alter records filled earlier.
    if (CPhysicsWorld* w = WorldOrError()) apply(f, w->scale);
}

PHYSICS_BUILTIN(F_FixtureSetCircle) {
    UNUSED_ARGS;
    WithFixtureInWorld(args, argc, [&](CPhysicsFixture* f, float s) {
        // With a scale of 0.1, a radius of 32 in the room is stored as 3.2. The product is tested,
        // not the argument, which also catches an overflow in the multiplication.
        const float r = ArgF(args, argc, 1) * s;
        if (PHYSICS_CHECK(std::isfinite(r))) f->SetCircleShape(r);
    });
}
PHYSICS_BUILTIN(F_FixtureSetBox) {
    UNUSED_ARGS;
    WithFixtureInWorld(args, argc, [&](CPhysicsFixture* f, float s) {
        // Both sizes are converted first and tested together, so a bad height does not leave a
        // record with only its width changed.
        const float hw = ArgF(args, argc, 1) * s, hh = ArgF(args, argc, 2) * s;
        if (PHYSICS_CHECK(Physics_Finite(hw, hh))) f->SetBoxShape(hw, hh);
    });
}
PHYSICS_BUILTIN(F_FixtureSetEdge) {
    UNUSED_ARGS;
    WithFixtureInWorld(args, argc, [&](CPhysicsFixture* f, float s) {
        const float x1 = ArgF(args, argc, 1) * s, y1 = ArgF(args, argc, 2) * s;
        const float x2 = ArgF(args, argc, 3) * s, y2 = ArgF(args, argc, 4) * s;
        // All four coordinates must be finite before the record is touched. An edge whose two ends
        // coincide is not refused here.
        if (PHYSICS_CHECK(Physics_Finite(x1, y1) && Physics_Finite(x2, y2))) f->SetEdgeShape(x1, y1, x2, y2);
    });
}
// Needs no world, since it only chooses the kind. The points follow one at a time through
// F_FixtureAddPoint, and the minimum of three is tested at the bind.
PHYSICS_BUILTIN(F_FixtureSetPolygon) {
    UNUSED_ARGS;
    WithFixture(args, argc, [](CPhysicsFixture* f) { f->SetPolygonShape(); });
}
// Argument 1 asks for a closed loop. That raises the minimum from two points to three and adds an
// edge from the last point to the first when the record is bound.
PHYSICS_BUILTIN(F_FixtureSetChain) {
    UNUSED_ARGS;
    WithFixture(args, argc, [&](CPhysicsFixture* f) { f->SetChainShape(ArgOn(args, argc, 1)); });
}
// The kind should be chosen before points are added, because AddPoint judges each point against
// the record as it stands. A refusal is reported, and the script can go on with other points.
PHYSICS_BUILTIN(F_FixtureAddPoint) {
    UNUSED_ARGS;
    WithFixtureInWorld(args, argc, [&](CPhysicsFixture* f, float s) {
        const float x = ArgF(args, argc, 1) * s, y = ArgF(args, argc, 2) * s;
        // Tested before AddPoint, so a non-finite coordinate stops at this check and does not
        // bring up the message about convex shapes.
        if (!PHYSICS_CHECK(Physics_Finite(x, y))) return;
        if (!f->AddPoint(x, y))
            Error("The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points");
    });
}

// Shared by both bind built-ins; they differ only in the offset. Offsets stay in room units here,
// since BindFixture turns and scales them.
void Bind(RValue* result, CInstance* self, const RValue* args, int32_t argc, float ox, float oy) {
    // Set first, so each early return already leaves the failure value.
    SetResult(result, -1);
    CPhysicsFixture* f = FixtureOrError(args, argc);
    if (f == nullptr) return;
    CPhysicsWorld* w = Physics_CurrentWorld();
    if (w == nullptr) {
        Error(kNoBindWorld);
        return;
    }
    if (!PHYSICS_CHECK(Physics_Finite(ox, oy))) return;
    // The same record is bound to each target in turn, and the result is that of the last one.
    // Bound to three instances, the script sees the third index, even if an earlier bind returned
    // -1. Instances bound before a failure keep their fixtures.
    for (CInstance* i : Targets(self, ArgId(args, argc, 1), "  is not valid."))
        SetResult(result, w->BindFixture(f, i, ox, oy));
}
PHYSICS_BUILTIN(F_FixtureBind) {
    UNUSED_ARGS;
    Bind(result, self, args, argc, 0.0f, 0.0f);
}
PHYSICS_BUILTIN(F_FixtureBindExt) {
    UNUSED_ARGS;
    Bind(result, self, args, argc, ArgF(args, argc, 2), ArgF(args, argc, 3));
}
// Bodies made from the record are unaffected: BindFixture copies the values it needs and keeps no
// pointer to the record. Scripts can therefore delete it right after binding.
PHYSICS_BUILTIN(F_FixtureDelete) {
    UNUSED_ARGS;
    PhysicsFixture_Delete(ArgId(args, argc, 0));
}

// ---- Bodies ----

// Self's body in a world: W without a world, the body message without a body.
CPhysicsObject* BodyInWorld(CInstance* self, CPhysicsWorld** world = nullptr) {
    // The world is tested before the body, so an instance without physics in a room without a
    // world gets the world message. The out parameter is filled even when the body turns out to be
    // missing, so callers must test the returned object.
    CPhysicsWorld* w = WorldOrError();
    if (w == nullptr) return nullptr;
    if (world != nullptr) *world = w;
    return BodyOrError(self);
}

// One body for the four force and impulse built-ins. The point of application is a place in the
// room and is scaled; the force itself is passed on as given. With a scale of 0.1, the point (100,
// 50) becomes (10, 5).
void Force(CInstance* self, const RValue* args, int32_t argc, bool impulse, bool local) {
    CPhysicsWorld* w = nullptr;
    CPhysicsObject* o = BodyInWorld(self, &w);
    if (o == nullptr) return;
    o->ApplyForce(ArgF(args, argc, 0) * w->scale, ArgF(args, argc, 1) * w->scale, ArgF(args, argc, 2),
                  ArgF(args, argc, 3), impulse, local);
}
PHYSICS_BUILTIN(F_ApplyForce) {
    UNUSED_ARGS;
    // The two flags are impulse, then local. The neighbouring routines differ only in these, so
    // their order is the thing to check when adding or copying one.
    Force(self, args, argc, false, false);
}
PHYSICS_BUILTIN(F_ApplyImpulse) {
    UNUSED_ARGS;
    Force(self, args, argc, true, false);
}
PHYSICS_BUILTIN(F_ApplyLocalForce) {
    UNUSED_ARGS;
    Force(self, args, argc, false, true);
}
PHYSICS_BUILTIN(F_ApplyLocalImpulse) {
    UNUSED_ARGS;
    Force(self, args, argc, true, true);
}
// Asks only for a body, so without a world the message is about the missing body.
// F_ApplyAngularImpulse below tests for the world first.
PHYSICS_BUILTIN(F_ApplyTorque) {
    UNUSED_ARGS;
    if (CPhysicsObject* o = BodyOrError(self)) o->ApplyTorque(ArgF(args, argc, 0));
}
PHYSICS_BUILTIN(F_ApplyAngularImpulse) {
    UNUSED_ARGS;
    if (CPhysicsObject* o = BodyInWorld(self)) o->ApplyAngularImpulse(ArgF(args, argc, 0));
}
// The two middle arguments, the local centre of mass, are lengths and are scaled. The mass in
// argument 0 and the inertia in argument 3 are passed through unchanged.
PHYSICS_BUILTIN(F_MassProperties) {
    UNUSED_ARGS;
    CPhysicsWorld* w = nullptr;
    if (CPhysicsObject* o = BodyInWorld(self, &w))
        o->SetMassData(ArgF(args, argc, 0), ArgF(args, argc, 1) * w->scale, ArgF(args, argc, 2) * w->scale,
                       ArgF(args, argc, 3));
}
PHYSICS_BUILTIN(F_DrawDebug) {
    UNUSED_ARGS;
    CPhysicsWorld* w = WorldOrError();
    // An instance without a body is skipped silently, where most built-ins here would report it,
    // so a shared draw event may call this for instances with no physics.
    if (w == nullptr || self == nullptr || self->physics == nullptr || self->physics->body == nullptr) return;
    // The reciprocal is taken in double and then narrowed, the same way the debug renderer and the
    // collision getters do it, so all of them convert alike.
    self->physics->DrawDebug(static_cast<float>(1.0 / static_cast<double>(w->scale)));
}
// Tries self at a position and angle it need not really have. The position is scaled and the angle
// goes from degrees to radians, 180 becoming about 3.1416.
PHYSICS_BUILTIN(F_TestOverlap) {
    UNUSED_ARGS;
    CPhysicsWorld* w = WorldOrError();
    if (w == nullptr || BodyOrError(self) == nullptr) return;
    const float x = ArgF(args, argc, 0) * w->scale, y = ArgF(args, argc, 1) * w->scale;
    const float angle = static_cast<float>(Arg(args, argc, 2) * PHYSICS_PI / 180.0);
    // Stops at the first target that overlaps, so testing against an object with many instances
    // costs least when a hit comes early. The result is written only on a hit.
    for (CInstance* i : Targets(self, ArgId(args, argc, 3), "physics_test_overlap:   is not valid."))
        if (w->TestOverlap(self, i, x, y, angle)) {
            SetResult(result, 1);
            return;
        }
}
// Takes the target first and the fixture index second. The index is the one a bind returned, and
// it counts separately for each instance.
PHYSICS_BUILTIN(F_RemoveFixture) {
    UNUSED_ARGS;
    SetResult(result, -1);
    if (Physics_CurrentWorld() == nullptr) {
        Error(kNoBindWorld);
        return;
    }
    const int32_t index = ArgId(args, argc, 1);
    // Targets without physics are skipped and do not change the result. With several targets it
    // tells of the last one that has physics: 1 for removed, 0 for an index not found, and -1 if
    // none had any.
    for (CInstance* i : Targets(self, ArgId(args, argc, 0), "  is not valid."))
        if (i->physics != nullptr) SetResult(result, i->physics->RemoveFixture(index) ? 1 : 0);
}

// what picks the property: 0 friction, 1 density, 2 restitution. SetMaterial uses the same
// numbers, so the two must change together. The result is -1 when self has no body.
void GetMaterial(RValue* result, CInstance* self, const RValue* args, int32_t argc, int32_t what) {
    SetResult(result, -1);
    if (CPhysicsObject* o = BodyOrError(self)) SetResult(result, o->GetMaterial(ArgId(args, argc, 0), what));
}
// Changes the fixtures already on the body, not the record they came from. Setting friction here
// does not affect other instances bound from the same record.
void SetMaterial(CInstance* self, const RValue* args, int32_t argc, int32_t what) {
    if (CPhysicsObject* o = BodyOrError(self)) o->SetMaterial(ArgId(args, argc, 0), what, ArgF(args, argc, 1));
}
PHYSICS_BUILTIN(F_GetFriction) {
    UNUSED_ARGS;
    GetMaterial(result, self, args, argc, 0);
}
PHYSICS_BUILTIN(F_GetDensity) {
    UNUSED_ARGS;
    GetMaterial(result, self, args, argc, 1);
}
PHYSICS_BUILTIN(F_GetRestitution) {
    UNUSED_ARGS;
    GetMaterial(result, self, args, argc, 2);
}
PHYSICS_BUILTIN(F_SetFriction) {
    UNUSED_ARGS;
    SetMaterial(self, args, argc, 0);
}
PHYSICS_BUILTIN(F_SetDensity) {
    UNUSED_ARGS;
    SetMaterial(self, args, argc, 1);
}
PHYSICS_BUILTIN(F_SetRestitution) {
    UNUSED_ARGS;
    SetMaterial(self, args, argc, 2);
}

}  // namespace

// The joint built-ins (Physics_JointFunctions.cpp).
void F_PhysicsJointDistanceCreate(RValue*, CInstance*, CInstance*, int32_t, RValue*);
// These declarations stand between the two unnamed namespaces on purpose. Inside one they would
// have internal linkage and would name different functions from those defined in the other files.
void F_PhysicsJointRopeCreate(RValue*, CInstance*, CInstance*, int32_t, RValue*);
void F_PhysicsJointRevoluteCreate(RValue*, CInstance*, CInstance*, int32_t, RValue*);
void F_PhysicsJointPrismaticCreate(RValue*, CInstance*, CInstance*, int32_t, RValue*);
void F_PhysicsJointPulleyCreate(RValue*, CInstance*, CInstance*, int32_t, RValue*);
void F_PhysicsJointWheelCreate(RValue*, CInstance*, CInstance*, int32_t, RValue*);
void F_PhysicsJointGearCreate(RValue*, CInstance*, CInstance*, int32_t, RValue*);
void F_PhysicsJointWeldCreate(RValue*, CInstance*, CInstance*, int32_t, RValue*);
void F_PhysicsJointFrictionCreate(RValue*, CInstance*, CInstance*, int32_t, RValue*);
void F_PhysicsJointEnableMotor(RValue*, CInstance*, CInstance*, int32_t, RValue*);
void F_PhysicsJointGetValue(RValue*, CInstance*, CInstance*, int32_t, RValue*);
void F_PhysicsJointSetValue(RValue*, CInstance*, CInstance*, int32_t, RValue*);
void F_PhysicsJointDelete(RValue*, CInstance*, CInstance*, int32_t, RValue*);
// The liquid-particle built-ins (Physics_ParticleFunctions.cpp).
void F_PhysicsParticleCreate(RValue*, CInstance*, CInstance*, int32_t, RValue*);
void F_PhysicsParticleDelete(RValue*, CInstance*, CInstance*, int32_t, RValue*);
void F_PhysicsParticleDeleteRegionCircle(RValue*, CInstance*, CInstance*, int32_t, RValue*);
void F_PhysicsParticleDeleteRegionBox(RValue*, CInstance*, CInstance*, int32_t, RValue*);
void F_PhysicsParticleDeleteRegionPoly(RValue*, CInstance*, CInstance*, int32_t, RValue*);
void F_PhysicsParticleSetFlags(RValue*, CInstance*, CInstance*, int32_t, RValue*);
void F_PhysicsParticleSetCategoryFlags(RValue*, CInstance*, CInstance*, int32_t, RValue*);
void F_PhysicsParticleDraw(RValue*, CInstance*, CInstance*, int32_t, RValue*);
void F_PhysicsParticleDrawExt(RValue*, CInstance*, CInstance*, int32_t, RValue*);
void F_PhysicsParticleCount(RValue*, CInstance*, CInstance*, int32_t, RValue*);
void F_PhysicsParticleGetData(RValue*, CInstance*, CInstance*, int32_t, RValue*);
void F_PhysicsParticleGetDataParticle(RValue*, CInstance*, CInstance*, int32_t, RValue*);
void F_PhysicsParticleGroupBegin(RValue*, CInstance*, CInstance*, int32_t, RValue*);
void F_PhysicsParticleGroupCircle(RValue*, CInstance*, CInstance*, int32_t, RValue*);
void F_PhysicsParticleGroupBox(RValue*, CInstance*, CInstance*, int32_t, RValue*);
void F_PhysicsParticleGroupPolygon(RValue*, CInstance*, CInstance*, int32_t, RValue*);
void F_PhysicsParticleGroupAddPoint(RValue*, CInstance*, CInstance*, int32_t, RValue*);
void F_PhysicsParticleGroupEnd(RValue*, CInstance*, CInstance*, int32_t, RValue*);
void F_PhysicsParticleGroupJoin(RValue*, CInstance*, CInstance*, int32_t, RValue*);
void F_PhysicsParticleGroupDelete(RValue*, CInstance*, CInstance*, int32_t, RValue*);
void F_PhysicsParticleGroupCount(RValue*, CInstance*, CInstance*, int32_t, RValue*);
void F_PhysicsParticleGroupGetData(RValue*, CInstance*, CInstance*, int32_t, RValue*);
void F_PhysicsParticleGroupGetMass(RValue*, CInstance*, CInstance*, int32_t, RValue*);
void F_PhysicsParticleGroupGetInertia(RValue*, CInstance*, CInstance*, int32_t, RValue*);
void F_PhysicsParticleGroupGetCentreX(RValue*, CInstance*, CInstance*, int32_t, RValue*);
void F_PhysicsParticleGroupGetCentreY(RValue*, CInstance*, CInstance*, int32_t, RValue*);
void F_PhysicsParticleGroupGetVelX(RValue*, CInstance*, CInstance*, int32_t, RValue*);
void F_PhysicsParticleGroupGetVelY(RValue*, CInstance*, CInstance*, int32_t, RValue*);
void F_PhysicsParticleGroupGetAngVel(RValue*, CInstance*, CInstance*, int32_t, RValue*);
void F_PhysicsParticleGroupGetX(RValue*, CInstance*, CInstance*, int32_t, RValue*);
void F_PhysicsParticleGroupGetY(RValue*, CInstance*, CInstance*, int32_t, RValue*);
void F_PhysicsParticleGroupGetAngle(RValue*, CInstance*, CInstance*, int32_t, RValue*);
void F_PhysicsParticleSetGroupFlags(RValue*, CInstance*, CInstance*, int32_t, RValue*);
void F_PhysicsParticleGetGroupFlags(RValue*, CInstance*, CInstance*, int32_t, RValue*);
void F_PhysicsParticleGetMaxCount(RValue*, CInstance*, CInstance*, int32_t, RValue*);
void F_PhysicsParticleGetRadius(RValue*, CInstance*, CInstance*, int32_t, RValue*);
void F_PhysicsParticleGetDensity(RValue*, CInstance*, CInstance*, int32_t, RValue*);
void F_PhysicsParticleGetDamping(RValue*, CInstance*, CInstance*, int32_t, RValue*);
void F_PhysicsParticleGetGravityScale(RValue*, CInstance*, CInstance*, int32_t, RValue*);
void F_PhysicsParticleSetMaxCount(RValue*, CInstance*, CInstance*, int32_t, RValue*);
void F_PhysicsParticleSetRadius(RValue*, CInstance*, CInstance*, int32_t, RValue*);
void F_PhysicsParticleSetDensity(RValue*, CInstance*, CInstance*, int32_t, RValue*);
void F_PhysicsParticleSetDamping(RValue*, CInstance*, CInstance*, int32_t, RValue*);
void F_PhysicsParticleSetGravityScale(RValue*, CInstance*, CInstance*, int32_t, RValue*);

namespace {

// Each row ties a script name to its routine and its argument count, the third value, which
// InitPhysicsFunctions reads back as argc. Scripts find the functions by these strings, so a C++
// routine may be renamed freely but a row's name may not. The counts have to agree with the
// highest index the routine reads plus one, apart from the rows adjusted below.
const BuiltinRegistration kFunctions[] = {
    {"physics_world_create", F_WorldCreate, 1, 1},
    {"physics_world_gravity", F_WorldGravity, 2, 1},
    {"physics_world_update_speed", F_WorldUpdateSpeed, 1, 1},
    {"physics_world_update_iterations", F_WorldUpdateIterations, 1, 1},
    {"physics_world_draw_debug", F_WorldDrawDebug, 1, 1},
    {"physics_pause_enable", F_PauseEnable, 1, 1},
    {"physics_fixture_create", F_FixtureCreate, 0, 1},
    {"physics_fixture_set_kinematic", F_FixtureSetKinematic, 1, 1},
    {"physics_fixture_set_awake", F_FixtureSetAwake, 2, 1},
    {"physics_fixture_set_density", F_FixtureSetDensity, 2, 1},
    {"physics_fixture_set_restitution", F_FixtureSetRestitution, 2, 1},
    {"physics_fixture_set_friction", F_FixtureSetFriction, 2, 1},
    {"physics_fixture_set_collision_group", F_FixtureSetGroup, 2, 1},
    {"physics_fixture_set_sensor", F_FixtureSetSensor, 2, 1},
    {"physics_fixture_set_linear_damping", F_FixtureSetLinearDamping, 2, 1},
    {"physics_fixture_set_angular_damping", F_FixtureSetAngularDamping, 2, 1},
    {"physics_fixture_set_circle_shape", F_FixtureSetCircle, 2, 1},
    {"physics_fixture_set_box_shape", F_FixtureSetBox, 3, 1},
    {"physics_fixture_set_edge_shape", F_FixtureSetEdge, 5, 1},
    {"physics_fixture_set_polygon_shape", F_FixtureSetPolygon, 1, 1},
    {"physics_fixture_set_chain_shape", F_FixtureSetChain, 2, 1},
    {"physics_fixture_add_point", F_FixtureAddPoint, 3, 1},
    {"physics_fixture_bind", F_FixtureBind, 2, 1},
    {"physics_fixture_bind_ext", F_FixtureBindExt, 4, 1},
    {"physics_fixture_delete", F_FixtureDelete, 1, 1},
    {"physics_apply_force", F_ApplyForce, 4, 1},
    {"physics_apply_impulse", F_ApplyImpulse, 4, 1},
    {"physics_apply_angular_impulse", F_ApplyAngularImpulse, 1, 1},
    {"physics_apply_local_force", F_ApplyLocalForce, 4, 1},
    {"physics_apply_local_impulse", F_ApplyLocalImpulse, 4, 1},
    {"physics_apply_torque", F_ApplyTorque, 1, 1},
    {"physics_mass_properties", F_MassProperties, 4, 1},
    {"physics_draw_debug", F_DrawDebug, 0, 1},
    {"physics_test_overlap", F_TestOverlap, 4, 1},
    {"physics_remove_fixture", F_RemoveFixture, 2, 1},
    {"physics_get_friction", F_GetFriction, 1, 1},
    {"physics_get_density", F_GetDensity, 1, 1},
    {"physics_get_restitution", F_GetRestitution, 1, 1},
    {"physics_set_friction", F_SetFriction, 2, 1},
    {"physics_set_density", F_SetDensity, 2, 1},
    {"physics_set_restitution", F_SetRestitution, 2, 1},
    {"physics_joint_distance_create", F_PhysicsJointDistanceCreate, 7, 1},
    {"physics_joint_rope_create", F_PhysicsJointRopeCreate, 8, 1},
    {"physics_joint_revolute_create", F_PhysicsJointRevoluteCreate, 11, 1},
    {"physics_joint_prismatic_create", F_PhysicsJointPrismaticCreate, 13, 1},
    {"physics_joint_pulley_create", F_PhysicsJointPulleyCreate, 12, 1},
    {"physics_joint_wheel_create", F_PhysicsJointWheelCreate, 12, 1},
    {"physics_joint_gear_create", F_PhysicsJointGearCreate, 5, 1},
    {"physics_joint_weld_create", F_PhysicsJointWeldCreate, 8, 1},
    {"physics_joint_friction_create", F_PhysicsJointFrictionCreate, 7, 0},
    {"physics_joint_enable_motor", F_PhysicsJointEnableMotor, 2, 1},
    {"physics_joint_get_value", F_PhysicsJointGetValue, 2, 1},
    {"physics_joint_set_value", F_PhysicsJointSetValue, 3, 1},
    {"physics_joint_delete", F_PhysicsJointDelete, 1, 1},
    {"physics_particle_create", F_PhysicsParticleCreate, 8, 1},
    {"physics_particle_delete", F_PhysicsParticleDelete, 1, 1},
    {"physics_particle_delete_region_circle", F_PhysicsParticleDeleteRegionCircle, 3, 0},
    {"physics_particle_delete_region_box", F_PhysicsParticleDeleteRegionBox, 4, 0},
    {"physics_particle_delete_region_poly", F_PhysicsParticleDeleteRegionPoly, 1, 0},
    {"physics_particle_set_flags", F_PhysicsParticleSetFlags, 2, 0},
    {"physics_particle_set_category_flags", F_PhysicsParticleSetCategoryFlags, 2, 0},
    {"physics_particle_draw", F_PhysicsParticleDraw, 4, 1},
    {"physics_particle_draw_ext", F_PhysicsParticleDrawExt, 9, 1},
    {"physics_particle_count", F_PhysicsParticleCount, 0, 1},
    {"physics_particle_get_data", F_PhysicsParticleGetData, 2, 1},
    {"physics_particle_get_data_particle", F_PhysicsParticleGetDataParticle, 2, 1},
    {"physics_particle_group_begin", F_PhysicsParticleGroupBegin, 12, 1},
    {"physics_particle_group_circle", F_PhysicsParticleGroupCircle, 2, 1},
    {"physics_particle_group_box", F_PhysicsParticleGroupBox, 3, 1},
    {"physics_particle_group_polygon", F_PhysicsParticleGroupPolygon, 1, 1},
    {"physics_particle_group_add_point", F_PhysicsParticleGroupAddPoint, 3, 1},
    {"physics_particle_group_end", F_PhysicsParticleGroupEnd, 0, 1},
    {"physics_particle_group_join", F_PhysicsParticleGroupJoin, 2, 1},
    {"physics_particle_group_delete", F_PhysicsParticleGroupDelete, 1, 1},
    {"physics_particle_group_count", F_PhysicsParticleGroupCount, 1, 1},
    {"physics_particle_group_get_data", F_PhysicsParticleGroupGetData, 3, 1},
    {"physics_particle_group_get_mass", F_PhysicsParticleGroupGetMass, 1, 0},
    {"physics_particle_group_get_inertia", F_PhysicsParticleGroupGetInertia, 1, 0},
    {"physics_particle_group_get_centre_x", F_PhysicsParticleGroupGetCentreX, 1, 0},
    {"physics_particle_group_get_centre_y", F_PhysicsParticleGroupGetCentreY, 1, 0},
    {"physics_particle_group_get_vel_x", F_PhysicsParticleGroupGetVelX, 1, 0},
    {"physics_particle_group_get_vel_y", F_PhysicsParticleGroupGetVelY, 1, 0},
    {"physics_particle_group_get_ang_vel", F_PhysicsParticleGroupGetAngVel, 1, 0},
    {"physics_particle_group_get_x", F_PhysicsParticleGroupGetX, 1, 0},
    {"physics_particle_group_get_y", F_PhysicsParticleGroupGetY, 1, 0},
    {"physics_particle_group_get_angle", F_PhysicsParticleGroupGetAngle, 1, 0},
    {"physics_particle_set_group_flags", F_PhysicsParticleSetGroupFlags, 2, 0},
    {"physics_particle_get_group_flags", F_PhysicsParticleGetGroupFlags, 1, 0},
    {"physics_particle_get_max_count", F_PhysicsParticleGetMaxCount, 0, 0},
    {"physics_particle_get_radius", F_PhysicsParticleGetRadius, 0, 0},
    {"physics_particle_get_density", F_PhysicsParticleGetDensity, 0, 0},
    {"physics_particle_get_damping", F_PhysicsParticleGetDamping, 0, 0},
    {"physics_particle_get_gravity_scale", F_PhysicsParticleGetGravityScale, 0, 0},
    {"physics_particle_set_max_count", F_PhysicsParticleSetMaxCount, 1, 0},
    {"physics_particle_set_radius", F_PhysicsParticleSetRadius, 1, 0},
    {"physics_particle_set_density", F_PhysicsParticleSetDensity, 1, 0},
    {"physics_particle_set_damping", F_PhysicsParticleSetDamping, 1, 0},
    {"physics_particle_set_gravity_scale", F_PhysicsParticleSetGravityScale, 1, 0},
};
// Stops the build when a row is lost or added by accident. A deliberate change to the table has to
// change this number as well.
static_assert(std::size(kFunctions) == 98, "98 physics built-ins");

}  // namespace

// Registers the whole table first and then relaxes four names, since those must be known before
// their minimum can be lowered. physics_particle_group_add_point is listed with 3 arguments, so it
// gets a minimum of 2. The names are compared as string_view, by content, because two equal
// literals need not share an address.
void InitPhysicsFunctions() {
    Function_AddFamily(kFunctions, std::size(kFunctions));
    // Registered with one argument more than they read: calls pass what the routines read.
    for (const char* name : {"physics_particle_group_circle", "physics_particle_group_box",
                             "physics_particle_group_polygon", "physics_particle_group_add_point"})
        for (const BuiltinRegistration& row : kFunctions)
            if (std::string_view(row.name) == name) Function_SetFewestArguments(name, row.argc - 1);
}
