/*
 * Keeps a process-wide table of fixture records, found by script id, and carries out an instance's
 * operations on its Box2D body. A record first gets a shape, then any points, and a polygon is
 * checked again as each point arrives. The body side refuses non-finite numbers before they reach
 * the library. Library fixtures are reached by a per-instance index and are scrubbed from the
 * world's contact stack before they are destroyed. Once Destroy has run, body is null and the
 * calls that use it must not be made.
 */
#include "physics/Physics_Object.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <unordered_map>

#include "physics/Physics_Assert.h"
#include "physics/Physics_Joints.h"
#include "physics/Physics_World.h"
#include "vm/Code_Error.h"

namespace {

// The table owns its records, so whatever a run leaves goes with the process.
std::unordered_map<int32_t, std::unique_ptr<CPhysicsFixture>> s_fixtures;
// Counts on through PhysicsFixture_FreeAll, so ids start at 1 and a deleted one is not handed out
// again.
int32_t s_lastFixtureId = 0;

float Cross(const b2Vec2& o, const b2Vec2& a, const b2Vec2& b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

}  // namespace

// ---- Fixture records ----

void CPhysicsFixture::SetCircleShape(float r) {
    points.clear();
    pointCapacity = 0;
    kind = PHYSICS_SHAPE_CIRCLE;
    boxShape = false;
    radius = r;
}

void CPhysicsFixture::SetBoxShape(float halfWidth, float halfHeight) {
    points.clear();
    pointCapacity = 0;
    kind = PHYSICS_SHAPE_POLYGON;
    boxShape = true;
    polygon.SetAsBox(halfWidth, halfHeight);
}

void CPhysicsFixture::SetEdgeShape(float x1, float y1, float x2, float y2) {
    points = {b2Vec2(x1, y1), b2Vec2(x2, y2)};
    pointCapacity = 2;
    kind = PHYSICS_SHAPE_EDGE;
    boxShape = false;
}

void CPhysicsFixture::SetPolygonShape() {
    points.clear();
    pointCapacity = PHYSICS_POLYGON_POINTS;
    kind = PHYSICS_SHAPE_POLYGON;
    boxShape = false;
}

void CPhysicsFixture::SetChainShape(bool loop) {
    points.clear();
    pointCapacity = 8;
    kind = PHYSICS_SHAPE_CHAIN;
    boxShape = false;
    chainLoop = loop;
}

// Only a polygon built from points and a chain take points here; an edge got both of its own at
// once. A polygon refuses a ninth point.
bool CPhysicsFixture::AddPoint(float x, float y) {
    if (kind == PHYSICS_SHAPE_POLYGON && !boxShape) {
        if (static_cast<int32_t>(points.size()) >= PHYSICS_POLYGON_POINTS) return false;
        points.emplace_back(x, y);
        return ValidatePolygon();
    }
    if (kind == PHYSICS_SHAPE_CHAIN) {
        if (static_cast<int32_t>(points.size()) >= pointCapacity) pointCapacity = pointCapacity * 3 / 2;
        points.emplace_back(x, y);
        return true;
    }
    return false;
}

// Each edge must have all other points strictly on the same side, so a point in line with an edge
// fails too. With (0, 0), (1, 0), (1, 1) each cross product is 1; the reverse order gives -1. One
// or two points pass, as there is nothing to test yet.
bool CPhysicsFixture::ValidatePolygon() const {
    const size_t n = points.size();
    if (n < 3) return true;
    for (size_t i = 0; i < n; ++i) {
        const b2Vec2& a = points[i];
        const b2Vec2& b = points[(i + 1) % n];
        for (size_t j = 0; j < n; ++j) {
            if (j == i || j == (i + 1) % n) continue;
            const float cross = (points[j].y - a.y) * (b.x - a.x) - (points[j].x - a.x) * (b.y - a.y);
            if (cross <= 0.0f) {
                char message[128];
                std::snprintf(message, sizeof message,
                              "ERROR: The polygon shape for fixture %d is concave or ordered anti-clockwise", id);
                Code_Error(message, false);
                return false;
            }
        }
    }
    return true;
}

CPhysicsFixture* PhysicsFixture_Create() {
    auto f = std::make_unique<CPhysicsFixture>();
    f->id = ++s_lastFixtureId;
    CPhysicsFixture* made = f.get();
    s_fixtures[made->id] = std::move(f);
    return made;
}

CPhysicsFixture* PhysicsFixture_Find(int32_t id) {
    auto it = s_fixtures.find(id);
    return it == s_fixtures.end() ? nullptr : it->second.get();
}

bool PhysicsFixture_Delete(int32_t id) {
    auto it = s_fixtures.find(id);
    if (it == s_fixtures.end()) return false;
    s_fixtures.erase(it);
    return true;
}

void PhysicsFixture_FreeAll() {
    s_fixtures.clear();
}

// Follows the steps of the library's own polygon builder, so that bad points are refused here and
// not by an assertion there.
bool Physics_CheckPolygon(const b2Vec2* in, int32_t count) {
    if (!PHYSICS_CHECK(3 <= count && count <= b2_maxPolygonVertices)) return false;
    for (int32_t i = 0; i < count; ++i)
        if (!PHYSICS_CHECK(in[i].IsValid())) return false;
    // The library welds points closer than half its linear slop, then wraps a hull.
    b2Vec2 ps[b2_maxPolygonVertices];
    int32_t n = 0;
    for (int32_t i = 0; i < count; ++i) {
        bool unique = true;
        for (int32_t j = 0; j < n && unique; ++j)
            unique = b2DistanceSquared(in[i], ps[j]) >= (0.5f * b2_linearSlop) * (0.5f * b2_linearSlop);
        if (unique) ps[n++] = in[i];
    }
    if (!PHYSICS_CHECK(n >= 3)) return false;
    // The rightmost point, the lower one on a tie, is sure to be on the hull, so the wrapping can
    // start and end there.
    int32_t i0 = 0;
    for (int32_t i = 1; i < n; ++i)
        if (ps[i].x > ps[i0].x || (ps[i].x == ps[i0].x && ps[i].y < ps[i0].y)) i0 = i;
    int32_t hull[b2_maxPolygonVertices];
    int32_t m = 0, ih = i0;
    for (;;) {
        // Keeps the writes inside hull if rounding stops the walk from returning to i0.
        if (m >= b2_maxPolygonVertices) break;
        hull[m] = ih;
        int32_t ie = 0;
        // Picks as the next corner the point that leaves no other to the right of the line to it.
        // On one line the farther point wins, so middle points drop out: (0, 0), (1, 0), (2, 0)
        // wrap to 2 corners and fail the test below.
        for (int32_t j = 1; j < n; ++j) {
            if (ie == ih) {
                ie = j;
                continue;
            }
            const b2Vec2 r = ps[ie] - ps[hull[m]];
            const b2Vec2 v = ps[j] - ps[hull[m]];
            const float c = b2Cross(r, v);
            if (c < 0.0f) ie = j;
            if (c == 0.0f && v.LengthSquared() > r.LengthSquared()) ie = j;
        }
        ++m;
        ih = ie;
        if (ie == i0) break;
    }
    if (!PHYSICS_CHECK(m >= 3)) return false;
    // The centroid's area must be positive.
    float area = 0.0f;
    for (int32_t i = 0; i < m; ++i) area += 0.5f * Cross(ps[hull[0]], ps[hull[i]], ps[hull[(i + 1) % m]]);
    return PHYSICS_CHECK(std::fabs(area) > b2_epsilon);
}

// ---- Bodies ----

CPhysicsObject::CPhysicsObject(CPhysicsWorld* w, b2Body* b, int32_t slot, float ox, float oy)
    : world(w), body(b), offsetX(ox), offsetY(oy), category(slot) {
    previousX = b->GetPosition().x;
    previousY = b->GetPosition().y;
}

// The index is used up even when made is empty, and fixtureCount does not go down on removal, so
// an index is not given out twice.
int32_t CPhysicsObject::AddFixtures(const std::vector<b2Fixture*>& made) {
    const int32_t index = fixtureCount++;
    if (!made.empty()) fixtures[index] = made;
    return index;
}

bool CPhysicsObject::RemoveFixture(int32_t index) {
    auto it = fixtures.find(index);
    if (it == fixtures.end()) return false;
    for (b2Fixture* f : it->second) {
        world->ScrubFixture(f);
        body->DestroyFixture(f);
    }
    fixtures.erase(it);
    return true;
}

// Joints go first, since Box2D destroys a body's remaining joints along with it. A second call
// finds body null and only clears the table.
void CPhysicsObject::Destroy() {
    if (body != nullptr) {
        PhysicsJoint_DeleteAttached(body);
        // Every fixture dying with the body leaves the contact stack first.
        for (b2Fixture* f = body->GetFixtureList(); f != nullptr; f = f->GetNext()) world->ScrubFixture(f);
        world->world->DestroyBody(body);
        body = nullptr;
    }
    fixtures.clear();
}

void CPhysicsObject::SetPosition(float x, float y) {
    if (!PHYSICS_CHECK(Physics_Finite(x, y))) return;
    body->SetTransform(b2Vec2(x, y), body->GetAngle());
    body->SetAwake(true);
}

void CPhysicsObject::SetRotation(float degrees) {
    const float a = static_cast<float>(degrees * PHYSICS_PI / 180.0);
    if (!PHYSICS_CHECK(Physics_Finite(a))) return;
    body->SetTransform(body->GetPosition(), a);
    body->SetAwake(true);
}

void CPhysicsObject::SetLinearVelocity(float vx, float vy) {
    if (!PHYSICS_CHECK(Physics_Finite(vx, vy))) return;
    const bool moving = vx * vx + vy * vy > 0.0f;
    // Box2D ignores a velocity on a static body, so one that is set moving turns kinematic. It
    // does not turn back when the velocity is zero again.
    if (moving && body->GetType() == b2_staticBody) body->SetType(b2_kinematicBody);
    if (body->GetType() != b2_staticBody) {
        if (moving) body->SetAwake(true);
        body->SetLinearVelocity(b2Vec2(vx, vy));
    }
    body->SetAwake(true);
}

void CPhysicsObject::SetAngularVelocity(float degreesPerSecond) {
    const float w = static_cast<float>(degreesPerSecond * PHYSICS_PI / 180.0);
    if (!PHYSICS_CHECK(Physics_Finite(w))) return;
    // Unlike SetLinearVelocity, this leaves a static body static and drops the spin.
    if (body->GetType() != b2_staticBody) {
        if (w * w > 0.0f) body->SetAwake(true);
        body->SetAngularVelocity(w);
    }
    body->SetAwake(true);
}

void CPhysicsObject::ApplyForce(float x, float y, float fx, float fy, bool impulse, bool local) {
    if (!PHYSICS_CHECK(Physics_Finite(x, y) && Physics_Finite(fx, fy))) return;
    if (body->GetType() != b2_dynamicBody) return;
    b2Vec2 point(x, y), vec(fx, fy);
    // The point is turned and moved, the vector only turned: for a body at (5, 0) turned 90
    // degrees, local point (1, 0) becomes (5, 1) and force (1, 0) becomes (0, 1).
    if (local) {
        point = body->GetWorldPoint(point);
        vec = body->GetWorldVector(vec);
    }
    if (impulse)
        body->ApplyLinearImpulse(vec, point, true);
    else
        body->ApplyForce(vec, point, true);
}

void CPhysicsObject::ApplyTorque(float torque) {
    if (!PHYSICS_CHECK(Physics_Finite(torque))) return;
    if (body->GetType() == b2_dynamicBody) body->ApplyTorque(torque, true);
}

void CPhysicsObject::ApplyAngularImpulse(float impulse) {
    if (!PHYSICS_CHECK(Physics_Finite(impulse))) return;
    if (body->GetType() == b2_dynamicBody) body->ApplyAngularImpulse(impulse, true);
}

bool CPhysicsObject::SetMassData(float mass, float cx, float cy, float inertia) {
    if (!PHYSICS_CHECK(Physics_Finite(mass, inertia) && Physics_Finite(cx, cy))) return false;
    // The library takes the inertia about the origin and asserts that what remains about the
    // centre is positive.
    const float m = mass > 0.0f ? mass : 1.0f;
    // With mass 2 and centre (1, 0), an inertia of 1.5 would leave 1.5 - 2 = -0.5 about the centre
    // and is refused. m follows the library's rule that a mass of 0 or less counts as 1.
    if (inertia > 0.0f && !PHYSICS_CHECK(inertia - m * (cx * cx + cy * cy) > 0.0f)) return false;
    b2MassData data;
    data.mass = mass;
    data.center.Set(cx, cy);
    data.I = inertia;
    body->SetMassData(&data);
    return true;
}

b2Fixture* CPhysicsObject::FirstFixture(int32_t index) const {
    auto it = fixtures.find(index);
    return it == fixtures.end() || it->second.empty() ? nullptr : it->second.front();
}

// The first fixture speaks for the whole set, as SetMaterial writes one value to all of them. An
// index without fixtures gives 0.
float CPhysicsObject::GetMaterial(int32_t index, int32_t what) const {
    const b2Fixture* f = FirstFixture(index);
    if (f == nullptr) return 0.0f;
    return what == 0 ? f->GetFriction() : what == 1 ? f->GetDensity() : f->GetRestitution();
}

// All polygons are tested before any value is written, so a refusal changes nothing.
void CPhysicsObject::SetMaterial(int32_t index, int32_t what, float value) {
    auto it = fixtures.find(index);
    if (it == fixtures.end() || !PHYSICS_CHECK(Physics_Finite(value))) return;
    if (what == 1) {
        if (!PHYSICS_CHECK(value >= 0.0f)) return;
        // A polygon without area cannot take a density.
        for (b2Fixture* f : it->second)
            if (value > 0.0f && f->GetType() == b2Shape::e_polygon) {
                const auto* p = static_cast<const b2PolygonShape*>(f->GetShape());
                if (!Physics_CheckPolygon(p->m_vertices, p->m_count)) return;
            }
    }
    for (b2Fixture* f : it->second) {
        if (what == 0)
            f->SetFriction(value);
        else if (what == 1)
            f->SetDensity(value);
        else
            f->SetRestitution(value);
    }
    // SetDensity alone leaves the body's mass as it was. This recomputes it from the fixtures, and
    // so replaces a mass given through SetMassData.
    if (what == 1) body->ResetMassData();
}
