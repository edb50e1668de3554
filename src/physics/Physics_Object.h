// Fixture records (a shape and its material, addressed by script id, outside any world) and an
// instance's body: its library body, origin offset, previous position, category slot and the
// library fixtures it holds by per-instance index.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>
#include <map>
#include <vector>

class CInstance;
class CPhysicsWorld;

enum PhysicsShapeKind : int32_t {
    PHYSICS_SHAPE_NONE = -1,
    PHYSICS_SHAPE_CIRCLE = 0,
    PHYSICS_SHAPE_EDGE = 1,
    PHYSICS_SHAPE_POLYGON = 2,
    PHYSICS_SHAPE_CHAIN = 3,
};
constexpr int32_t PHYSICS_POLYGON_POINTS = 8;

class CPhysicsFixture {
public:
    int32_t id = 0;
    float linearDamping = 0.0f;
    float angularDamping = 0.0f;
    bool awake = true;
    bool kinematic = false;
    bool chainLoop = false;
    PhysicsShapeKind kind = PHYSICS_SHAPE_NONE;
    bool boxShape = false;  // a polygon set as a box (no point list)
    float radius = 0.0f;
    b2PolygonShape polygon;  // the box, or the polygon built from the points
    std::vector<b2Vec2> points;  // polygon, edge and chain points (metres)
    int32_t pointCapacity = 0;
    // Material and filter: friction 0.2, restitution 0, density 0, not a sensor, group 0.
    float friction = 0.2f;
    float restitution = 0.0f;
    float density = 0.0f;
    bool sensor = false;
    int16_t group = 0;

    void SetCircleShape(float radius);
    void SetBoxShape(float halfWidth, float halfHeight);
    void SetEdgeShape(float x1, float y1, float x2, float y2);
    void SetPolygonShape();
    void SetChainShape(bool loop);
    // Appends a point; false when the shape refuses it or the polygon fails validation (the
    // point stays then).
    bool AddPoint(float x, float y);
    bool ValidatePolygon() const;
};

CPhysicsFixture* PhysicsFixture_Create();
CPhysicsFixture* PhysicsFixture_Find(int32_t id);
bool PhysicsFixture_Delete(int32_t id);
void PhysicsFixture_FreeAll();

// Whether points make a polygon the library takes (after welding near points, a hull of three
// or more with an area); false with the library's condition reported.
bool Physics_CheckPolygon(const b2Vec2* points, int32_t count);

class CPhysicsObject {
public:
    CPhysicsObject(CPhysicsWorld* world, b2Body* body, int32_t category, float offsetX, float offsetY);

    CPhysicsWorld* world;
    b2Body* body;
    float offsetX, offsetY;  // pixels
    float previousX, previousY;  // metres
    int32_t category;
    int32_t fixtureCount = 0;
    // Per-instance index -> the library fixtures made for it (a chain makes several edges).
    std::map<int32_t, std::vector<b2Fixture*>> fixtures;

    int32_t AddFixtures(const std::vector<b2Fixture*>& made);
    bool RemoveFixture(int32_t index);
    // Deletes the joints attached to the body, destroys the body in its world and frees the
    // fixture table.
    void Destroy();

    void SetPosition(float x, float y);
    void SetRotation(float degrees);
    void SetLinearVelocity(float vx, float vy);
    void SetAngularVelocity(float degreesPerSecond);
    void ApplyForce(float x, float y, float fx, float fy, bool impulse, bool local);
    void ApplyTorque(float torque);
    void ApplyAngularImpulse(float impulse);
    bool SetMassData(float mass, float centreX, float centreY, float inertia);

    b2Fixture* FirstFixture(int32_t index) const;
    // Material by per-instance index: what: 0 friction, 1 density, 2 restitution.
    float GetMaterial(int32_t index, int32_t what) const;
    void SetMaterial(int32_t index, int32_t what, float value);
    void DrawDebug(float inverseScale) const;
};

// The instance that owns a body (its user data), or null.
inline CInstance* Physics_BodyInstance(b2Body* body) {
    return reinterpret_cast<CInstance*>(body->GetUserData().pointer);
}
