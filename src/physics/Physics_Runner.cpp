// The physics layer's side of the runner: rooms' worlds, instances' bodies from their objects'
// physics settings, the world's step in the motion phase and the phy_* variables.
#include "physics/Physics_Runner.h"

#include <cmath>
#include <cstdio>

#include "drawing/Sprite_Class.h"
#include "physics/Physics_Assert.h"
#include "physics/Physics_Joints.h"
#include "physics/Physics_Object.h"
#include "physics/Physics_World.h"
#include "runner/Instance.h"
#include "runner/Object_Class.h"
#include "runner/Room.h"
#include "runner/Runner_Physics.h"
#include "runner/Variable_Physics.h"
#include "vm/Code_Error.h"

namespace {

void CreateWorld(CRoom* room, const CRoom* source) {
    // A room that already has a world keeps it, so a repeated call neither leaks nor resets
    // anything.
    if (room->physicsWorld != nullptr) return;
    // A world on the source room serves as the pattern for a copy. Without one, a new world is
    // built from the source's scale, speed and gravity.
    if (source->physicsWorld != nullptr) {
        room->physicsWorld = new CPhysicsWorld(*source->physicsWorld);
        return;
    }
    room->physicsWorld = new CPhysicsWorld(source->pixelsToMetres, source->speed);
    room->physicsWorld->SetGravity(static_cast<float>(source->gravityX), static_cast<float>(source->gravityY));
}

void DestroyWorld(CRoom* room) {
    delete room->physicsWorld;
    // Clearing the pointer lets CreateWorld build a new world for the room later and makes a
    // second call harmless, since deleting null does nothing.
    room->physicsWorld = nullptr;
}

void DestroyBody(CInstance* instance) {
    CPhysicsObject* o = instance->physics;
    if (o == nullptr) return;
    // Destroy runs while the object still exists, then its memory is freed, and the pointer is
    // cleared so that a second call returns at the null test.
    o->Destroy();
    delete o;
    instance->physics = nullptr;
}

// The format must hold exactly one %s, which receives the object's name, or an empty string if it
// has none.
void ReportObject(const char* format, const CObject* object) {
    char message[512];
    std::snprintf(message, sizeof message, format, object->name != nullptr ? object->name : "");
    Code_Error(message, false);
}

// The object's physics settings as a fixture bound to the new instance.
void CreateBody(CInstance* instance, CRoom* room) {
    const CObject* o = instance->object;
    // An instance gets no body, and no report is made, when its object has no physics, the room
    // has no world or its sprite does not exist.
    if (o == nullptr || !o->physicsEnabled || room == nullptr || room->physicsWorld == nullptr) return;
    if (!Sprite_Exists(instance->spriteIndex)) return;
    CPhysicsWorld* world = room->physicsWorld;
    const float f = world->scale;
    CPhysicsFixture* fx = PhysicsFixture_Create();
    float ox = 0.0f, oy = 0.0f;
    // Points are stored flat as x, y pairs, so this counts pairs: six values make three points.
    const size_t count = o->points.size() / 2;
    const float xs = instance->imageXscale, ys = instance->imageYscale;
    if (o->physicsShape == 1 || o->physicsShape == 2) {
        fx->SetPolygonShape();
        for (size_t k = 0; k < count; ++k) {
            // Mirroring on one axis reverses the winding of a polygon, so the points are then
            // added last to first, as 2, 1, 0 for a triangle. With both scales negative the
            // product is positive and the order stays, because that is only a half turn.
            const size_t i = xs * ys < 0.0f ? count - 1 - k : k;
            fx->AddPoint(o->points[2 * i] * f * xs, o->points[2 * i + 1] * f * ys);
        }
    } else if (o->physicsShape == 0) {
        // A circle needs its centre in values 0 and 1 and its radius in value 2. Two full pairs
        // guarantee that index 2 exists.
        if (count < 2) {
            ReportObject("Corrupt shape data for %s\n", o);
        } else {
            float s = xs;
            // Writing the test as a negated comparison sends a NaN scale into the report as well.
            // Scales of 1 and 1.5 are reported and the circle is built at scale 1, while a
            // difference under 0.0001 is accepted and the x scale is used.
            if (!(std::fabs(xs - ys) < 0.0001f)) {
                ReportObject("Image scale for physics object using circle collision should not vary across axes: %s\n", o);
                s = 1.0f;
            }
            // The offset is the negated centre with the image scale applied but not the world
            // scale. Only the radius below is multiplied by f.
            ox = -o->points[0] * s;
            oy = -o->points[1] * s;
            fx->SetCircleShape(o->points[2] * f * s);
        }
    }
    fx->linearDamping = o->linearDamping;
    fx->angularDamping = o->angularDamping;
    fx->sensor = o->physicsSensor != 0;
    fx->group = static_cast<int16_t>(o->physicsGroup);
    fx->density = o->density;
    fx->restitution = o->restitution;
    fx->friction = o->friction;
    fx->awake = o->awake != 0;
    // Set only when the object asks for it; otherwise the fixture keeps the value it was created
    // with.
    if (o->kinematic) fx->kinematic = true;
    world->BindFixture(fx, instance, ox, oy);
    // The fixture only carries the settings to the binding and is deleted straight after it, so no
    // script-visible fixture is left behind for each instance.
    PhysicsFixture_Delete(fx->id);
}

bool Step(CRoom* room, bool anyPath) {
    // The room must already have a world, since the pointer is used without a test.
    room->physicsWorld->Update(room->speed, anyPath);
    return true;
}

// ---- The phy_* variables ----

constexpr double kDegrees = 180.0 / PHYSICS_PI;

bool GetVariable(CInstance* self, PhysicsVariable which, int32_t index, RValue* out) {
    CPhysicsObject* o = self->physics;
    // Returning false leaves out untouched, so the caller can tell a variable that could not be
    // read from one whose value is 0.
    if (o == nullptr || o->body == nullptr) return false;
    const b2Body* b = o->body;
    CPhysicsWorld* w = Physics_CurrentWorld();
    // Room speed turns velocities per second into distances per step. Without a current room, 30
    // is used.
    const double speed = Run_Room != nullptr ? Run_Room->speed : 30;
    double v = 0.0;
    float fx = 0.0f, fy = 0.0f;
    switch (which) {
        case PHY_MASS: v = b->GetMass(); break;
        case PHY_INERTIA: v = b->GetInertia(); break;
        case PHY_ANGULAR_VELOCITY: v = b->GetAngularVelocity() * kDegrees; break;
        case PHY_ROTATION: v = b->GetAngle() * kDegrees; break;
        case PHY_ANGULAR_DAMPING: v = b->GetAngularDamping(); break;
        case PHY_LINEAR_DAMPING: v = b->GetLinearDamping(); break;
        case PHY_DYNAMIC: v = b->GetType() == b2_dynamicBody; break;
        case PHY_KINEMATIC: v = b->GetType() == b2_kinematicBody; break;
        case PHY_BULLET: v = b->IsBullet(); break;
        case PHY_FIXED_ROTATION: v = b->IsFixedRotation(); break;
        case PHY_ACTIVE: v = b->IsEnabled(); break;
        case PHY_SLEEPING: v = !b->IsAwake(); break;
        // The cases above need only the body, so they can be read without a current world. Those
        // below need its scale or its collision data, hence the test first.
        default: {
            if (w == nullptr) return false;
            const double s = w->scale;
            switch (which) {
                case PHY_POSITION_X: v = b->GetPosition().x / s; break;
                case PHY_POSITION_Y: v = b->GetPosition().y / s; break;
                case PHY_LINEAR_VELOCITY_X: v = b->GetLinearVelocity().x / s; break;
                case PHY_LINEAR_VELOCITY_Y: v = b->GetLinearVelocity().y / s; break;
                // A body moving at 6 units per second with a scale of 0.1 moves 60 pixels per
                // second, which at a room speed of 30 reads as 2 pixels per step. The linear
                // velocity cases stop at the 60.
                case PHY_SPEED_X: v = b->GetLinearVelocity().x / s / speed; break;
                case PHY_SPEED_Y: v = b->GetLinearVelocity().y / s / speed; break;
                case PHY_SPEED: {
                    const float sx = static_cast<float>(b->GetLinearVelocity().x / s / speed);
                    const float sy = static_cast<float>(b->GetLinearVelocity().y / s / speed);
                    v = std::sqrt(sx * sx + sy * sy);
                    break;
                }
                case PHY_COM_X: v = b->GetWorldCenter().x / s; break;
                case PHY_COM_Y: v = b->GetWorldCenter().y / s; break;
                // The previous position is kept in world units, like the body's own, and needs the
                // same division.
                case PHY_POSITION_XPREVIOUS: v = o->previousX / s; break;
                case PHY_POSITION_YPREVIOUS: v = o->previousY / s; break;
                case PHY_COLLISION_POINTS: v = w->GetCollisionPointCount(self); break;
                case PHY_COLLISION_X:
                case PHY_COLLISION_Y:
                    // Only the collision point and normal cases use index. An index the world has
                    // no point for makes the whole read fail, and the point is passed on without a
                    // division by scale here.
                    if (!w->GetCollisionPoint(self, index, &fx, &fy)) return false;
                    v = which == PHY_COLLISION_X ? fx : fy;
                    break;
                case PHY_COL_NORMAL_X:
                case PHY_COL_NORMAL_Y:
                    if (!w->GetCollisionNormal(self, index, &fx, &fy)) return false;
                    v = which == PHY_COL_NORMAL_X ? fx : fy;
                    break;
                default: return false;
            }
        }
    }
    RValue_SetReal(out, v);
    return true;
}

bool SetVariable(CInstance* self, PhysicsVariable which, int32_t, double value) {
    CPhysicsObject* o = self->physics;
    if (o == nullptr || o->body == nullptr) return false;
    b2Body* b = o->body;
    const float f = static_cast<float>(value);
    switch (which) {
        case PHY_ROTATION: o->SetRotation(f); return true;
        case PHY_ANGULAR_VELOCITY: o->SetAngularVelocity(f); return true;
        case PHY_ANGULAR_DAMPING:
            // A value that is not finite is reported and the damping stays as it was. The result
            // is still true, because the variable itself was recognised.
            if (PHYSICS_CHECK(std::isfinite(f))) b->SetAngularDamping(f);
            return true;
        case PHY_LINEAR_DAMPING:
            if (PHYSICS_CHECK(std::isfinite(f))) b->SetLinearDamping(f);
            return true;
        // Switches treat anything above 0.5 as on, so 1 turns bullet mode on and 0.5 does not.
        case PHY_BULLET: b->SetBullet(value > 0.5); return true;
        case PHY_FIXED_ROTATION: b->SetFixedRotation(value > 0.5); return true;
        case PHY_ACTIVE: b->SetEnabled(value > 0.5); return true;
        default: break;
    }
    CPhysicsWorld* w = Physics_CurrentWorld();
    // Variables with no case above, including read-only ones such as mass, come this far too. They
    // end in false either here or in the default below.
    if (w == nullptr) return false;
    const float s = w->scale;
    const float speed = Run_Room != nullptr ? static_cast<float>(Run_Room->speed) : 30.0f;
    // Position and velocity are read first so that setting one axis can pass the other back
    // unchanged.
    const b2Vec2 p = b->GetPosition(), vel = b->GetLinearVelocity();
    switch (which) {
        case PHY_POSITION_X: o->SetPosition(f * s, p.y); return true;
        case PHY_POSITION_Y: o->SetPosition(p.x, f * s); return true;
        case PHY_LINEAR_VELOCITY_X: o->SetLinearVelocity(f * s, vel.y); return true;
        case PHY_LINEAR_VELOCITY_Y: o->SetLinearVelocity(vel.x, f * s); return true;
        // The reverse of the read: 2 pixels per step at scale 0.1 and room speed 30 becomes 2 *
        // 0.1 * 30 = 6 units per second.
        case PHY_SPEED_X: o->SetLinearVelocity(f * s * speed, vel.y); return true;
        case PHY_SPEED_Y: o->SetLinearVelocity(vel.x, f * s * speed); return true;
        default: return false;
    }
}

}  // namespace

// The functions are matched to the fields of the hook structure by position, so this order must
// follow its declaration.
RunnerPhysicsHooks Physics_RunnerHooks() { return {CreateWorld, DestroyWorld, CreateBody, DestroyBody, Step}; }

PhysicsVariableHooks Physics_VariableHooks() { return {GetVariable, SetVariable}; }

// Frees joints and fixtures only. Worlds and bodies are released one by one through the
// DestroyWorld and DestroyBody hooks.
void Physics_Shutdown() {
    PhysicsJoint_FreeAll();
    PhysicsFixture_FreeAll();
}
