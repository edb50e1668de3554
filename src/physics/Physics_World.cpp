/*
 * Runs one room's Box2D world and keeps its bodies and the room's instances in step. Once per room
 * step, Update lets path followers place their bodies, advances the simulation in sub-steps,
 * copies the resulting poses back to the instances, and then dispatches the gathered contacts.
 * Bodies therefore drive instances, except on paths, where the instance drives a body that isn't
 * dynamic. The walks that write to instances skip bodies without an instance or physics record.
 */
#include "physics/Physics_World.h"

#include <cmath>
#include <cstdio>

#include "physics/Physics_Assert.h"
#include "physics/Physics_Joints.h"
#include "physics/Physics_Object.h"
#include "runner/Event_Class.h"
#include "runner/Instance.h"
#include "runner/Room.h"

CPhysicsWorld* Physics_CurrentWorld() { return Run_Room != nullptr ? Run_Room->physicsWorld : nullptr; }

// Y points down, so the starting gravity of +10 pulls towards the bottom of the room.
CPhysicsWorld::CPhysicsWorld(float s, int32_t roomSpeed) : scale(s), updateSpeed(roomSpeed) {
    world = new b2World(b2Vec2(0.0f, 10.0f));
    Install();
}

// Gravity is read from the other library world, so that world must still exist.
CPhysicsWorld::CPhysicsWorld(const CPhysicsWorld& other)
    : scale(other.scale), updateSpeed(other.updateSpeed), iterations(other.iterations) {
    world = new b2World(other.world->GetGravity());
    Install();
}

void CPhysicsWorld::Install() {
    // Forces stay through every sub-step of a step; Update clears them once after the last.
    world->SetAutoClearForces(false);
    paused = false;
    m_dispatching = false;
    m_contacts.reserve(10);
    m_listener = new CRunnerContactListener(this);
    m_filter = new CRunnerContactFilter();
    world->SetContactListener(m_listener);
    world->SetContactFilter(m_filter);
    for (PhysicsCategory& c : categories) c = PhysicsCategory();
    m_filtersStale = false;
    InstallDebugDraw();
}

CPhysicsWorld::~CPhysicsWorld() {
    if (world == nullptr) return;
    DestroyParticles();
    // Detached before its deletion, so the library world never holds a dangling listener.
    world->SetContactListener(nullptr);
    delete m_listener;
    // Every joint record of this world goes, and every body leaves its instance, whichever room
    // is current: nothing may point into the world once it is gone.
    PhysicsJoint_DeleteWorld(this);
    for (b2Body* b = world->GetBodyList(); b != nullptr; b = b->GetNext()) {
        CInstance* inst = Physics_BodyInstance(b);
        if (inst == nullptr || inst->physics == nullptr) continue;
        delete inst->physics;
        inst->physics = nullptr;
    }
    delete world;
    world = nullptr;
    // The filter goes after the world that points to it.
    delete m_filter;
    RemoveDebugDraw();
}

void CPhysicsWorld::SetGravity(float x, float y) {
    if (!PHYSICS_CHECK(Physics_Finite(x, y))) return;
    world->SetGravity(b2Vec2(x, y));
    // Box2D leaves sleeping bodies out of the simulation, so they would ignore a new pull until
    // woken. Zero gravity gives them no reason to move, so they stay asleep.
    if (x == 0.0f && y == 0.0f) return;
    for (b2Body* b = world->GetBodyList(); b != nullptr; b = b->GetNext())
        if (b->GetType() == b2_dynamicBody && !b->IsAwake()) b->SetAwake(true);
}

void CPhysicsWorld::Update(int32_t roomSpeed, bool anyPath) {
    if (roomSpeed <= 0) return;
    // Comes before the pause check, so path followers keep moving while the simulation is paused.
    if (anyPath) MovePathBodies();
    if (paused) return;
    SavePreviousPositions();
    const float f = static_cast<float>(updateSpeed);
    const float dt = static_cast<float>(1.0 / static_cast<double>(f));
    // Sub-steps per room step, possibly fractional. With an update speed of 60 and a room speed of
    // 40, n is 1.5: one step of 1/60 s, then one of 0.5/60 s, together 1/40 s.
    float n = static_cast<float>(static_cast<double>(f) / roomSpeed);
    while (n > 0.0f) {
        world->Step(n > 1.0f ? dt : static_cast<float>(static_cast<double>(n) * dt), iterations, iterations);
        StepParticles(n > 1.0f ? dt : static_cast<float>(static_cast<double>(n) * dt));
        n = static_cast<float>(static_cast<double>(n) - 1.0);
    }
    world->ClearForces();
    // Instances take their new positions before the collision events run, so those events see the
    // state after the step.
    SyncInstances();
    DispatchContacts();
}

// Runs before the first sub-step, so the saved position, in metres, is a whole room step old.
void CPhysicsWorld::SavePreviousPositions() {
    for (b2Body* b = world->GetBodyList(); b != nullptr; b = b->GetNext()) {
        CInstance* inst = Physics_BodyInstance(b);
        if (inst == nullptr || inst->physics == nullptr) continue;
        inst->physics->previousX = b->GetPosition().x;
        inst->physics->previousY = b->GetPosition().y;
    }
}

void CPhysicsWorld::SyncInstances() {
    const float inv = static_cast<float>(1.0 / static_cast<double>(scale));
    for (b2Body* b = world->GetBodyList(); b != nullptr; b = b->GetNext()) {
        CInstance* inst = Physics_BodyInstance(b);
        if (inst == nullptr || inst->physics == nullptr) continue;
        const float a = b->GetAngle();
        float ox = inst->physics->offsetX, oy = inst->physics->offsetY;
        // The offset is in pixels and turns with the body: at a quarter turn, (4, 0) becomes about
        // (0, 4).
        if (ox != 0.0f || oy != 0.0f) {
            const float c = std::cos(a), s = std::sin(a);
            const float rx = ox * c - oy * s, ry = ox * s + oy * c;
            ox = rx;
            oy = ry;
        }
        const b2Vec2 p = b->GetPosition();
        // Metres back to pixels: at scale 0.1, a body at x = 3.2 puts its instance at about 32,
        // plus the turned offset.
        inst->SetPosition(static_cast<float>(static_cast<double>(p.x) * inv + ox),
                          static_cast<float>(static_cast<double>(p.y) * inv + oy));
        // The sign flips between Box2D's angle and the script's: a body angle of pi/2 gives about
        // -90 degrees.
        inst->SetImageAngle(static_cast<float>(static_cast<double>(-0.0f - a) * 180.0 / PHYSICS_PI));
        inst->bboxDirty = 1;
    }
}

void CPhysicsWorld::MovePathBodies() {
    if (Run_Room == nullptr) return;
    for (CInstance* inst = Run_Room->active.head; inst != nullptr;) {
        // Read before the end-of-path event, whose code may change the list. The physics record is
        // fetched after it for the same reason.
        CInstance* next = inst->next;
        if (inst->pathIndex >= 0 && !inst->marked && !inst->deactivated) {
            if (inst->AdvancePath()) Event_Perform(inst, inst, EVENT_OTHER, OTHER_END_OF_PATH);
            CPhysicsObject* o = inst->physics;
            // Dynamic bodies aren't placed by the path; unless paused, SyncInstances later
            // overwrites their instance's position with the body's.
            if (o != nullptr && o->body != nullptr && o->body->GetType() != b2_dynamicBody &&
                Physics_Finite(inst->x, inst->y)) {
                o->body->SetTransform(b2Vec2(inst->x * scale, inst->y * scale), o->body->GetAngle());
                o->body->SetAwake(true);
            }
        }
        inst = next;
    }
}

// Tests the first instance's fixtures as if its body stood at x, y (metres) and angle (radians),
// against the other body where it is now. Neither body moves, and collision categories aren't
// consulted. Only child 0 of each shape is tested.
bool CPhysicsWorld::TestOverlap(CInstance* instance, CInstance* other, float x, float y, float angle) {
    if (instance->physics == nullptr || other->physics == nullptr) return false;
    const b2Body* a = instance->physics->body;
    const b2Body* b = other->physics->body;
    if (a == nullptr || b == nullptr || !Physics_Finite(x, y) || !Physics_Finite(angle)) return false;
    const b2Transform xa(b2Vec2(x, y), b2Rot(angle));
    const b2Transform& xb = b->GetTransform();
    for (const b2Fixture* fa = a->GetFixtureList(); fa != nullptr; fa = fa->GetNext())
        for (const b2Fixture* fb = b->GetFixtureList(); fb != nullptr; fb = fb->GetNext())
            if (b2TestOverlap(fa->GetShape(), 0, fb->GetShape(), 0, xa, xb)) return true;
    return false;
}
