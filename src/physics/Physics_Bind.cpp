// Binding a fixture record to an instance: the shape built and checked, the body made on the
// first bind, the library fixtures added under one per-instance index.
#include <cmath>
#include <cstdio>

#include "physics/Physics_Assert.h"
#include "physics/Physics_Object.h"
#include "physics/Physics_World.h"
#include "runner/Instance.h"
#include "runner/Object_Class.h"
#include "vm/Code_Error.h"

namespace {

// A null name becomes an empty string, because the result goes straight to a %s in ReportFor and
// printf-style formatting of a null pointer is undefined.
const char* NameOf(const CInstance* instance) {
    const char* name = Object_GetName(instance->objectIndex);
    return name != nullptr ? name : "";
}

// The format must hold exactly one %s, which takes the object's name. snprintf cuts the text at
// 511 characters plus the terminator, so a long name shortens the message and does not overrun the
// buffer.
void ReportFor(const char* format, const CInstance* instance, bool fatal) {
    char message[512];
    std::snprintf(message, sizeof message, format, NameOf(instance));
    if (fatal)
        Error_Show(message, true);
    else
        Code_Error(message, false);
}

// The shapes a fixture record makes: one, or the edges of a chain. False (reported) when the
// library would refuse them.
bool BuildShapes(const CPhysicsFixture* fx, const CInstance* instance, b2CircleShape& circle, b2PolygonShape& polygon,
                 std::vector<b2EdgeShape>& edges, const b2Shape** single) {
    *single = nullptr;
    const size_t n = fx->points.size();
    // Tested before the kind is looked at, so a stored point that is not finite refuses the record
    // even when its present kind does not use the points.
    for (const b2Vec2& p : fx->points)
        if (!PHYSICS_CHECK(p.IsValid())) return false;
    switch (fx->kind) {
        // Counts as success with nothing filled in. BindFixture recognises the empty outcome and
        // reports it there.
        case PHYSICS_SHAPE_NONE:
            return true;
        case PHYSICS_SHAPE_CIRCLE:
            if (!PHYSICS_CHECK(std::isfinite(fx->radius))) return false;
            circle.m_radius = fx->radius;
            circle.m_p.SetZero();
            *single = &circle;
            return true;
        case PHYSICS_SHAPE_POLYGON:
            // A box arrives as a finished polygon inside the record, so it is copied whole. Other
            // polygons are built from the point list.
            if (fx->boxShape) {
                for (int32_t i = 0; i < fx->polygon.m_count; ++i)
                    if (!PHYSICS_CHECK(fx->polygon.m_vertices[i].IsValid())) return false;
                // A box without area has no mass to give a density.
                if (fx->density > 0.0f && !Physics_CheckPolygon(fx->polygon.m_vertices, fx->polygon.m_count))
                    return false;
                polygon = fx->polygon;
            } else {
                if (n < 3) {
                    ReportFor("Too few vertices in polygon shape fixture for %s", instance, false);
                    return false;
                }
                // Checked before Set, which asserts or falls back to a substitute shape on
                // degenerate points.
                if (!Physics_CheckPolygon(fx->points.data(), static_cast<int32_t>(n))) return false;
                polygon.Set(fx->points.data(), static_cast<int32_t>(n));
            }
            *single = &polygon;
            return true;
        case PHYSICS_SHAPE_EDGE:
        case PHYSICS_SHAPE_CHAIN: {
            const bool loop = fx->kind == PHYSICS_SHAPE_CHAIN && fx->chainLoop;
            // Despite its name the call is used like PHYSICS_CHECK: true means the condition held
            // and work goes on.
            if (!Physics_AssertFailed(loop ? n >= 3 : n >= 2, loop ? "count >= 3" : "count >= 2")) return false;
            // Four points give three edges when open and four when looped. The modulo below joins
            // point 3 back to point 0 for the extra one.
            const size_t segments = loop ? n : n - 1;
            for (size_t i = 0; i < segments; ++i) {
                const b2Vec2& a = fx->points[i];
                const b2Vec2& b = fx->points[(i + 1) % n];
                // Squared lengths are compared, which saves a square root. Only chains have this
                // minimum; a lone edge is not measured.
                if (fx->kind == PHYSICS_SHAPE_CHAIN &&
                    !PHYSICS_CHECK(b2DistanceSquared(a, b) > b2_linearSlop * b2_linearSlop))
                    return false;
                b2EdgeShape e;
                e.SetTwoSided(a, b);
                edges.push_back(e);
            }
            return true;
        }
    }
    return false;
}

}  // namespace

// Returns the index from AddFixtures, or -1 when a check fails. The checks stand before
// CreateBody, so a refused record leaves neither a body nor a half-filled instance behind.
int32_t CPhysicsWorld::BindFixture(CPhysicsFixture* fx, CInstance* instance, float offsetX, float offsetY) {
    // The shapes may live on this stack frame because CreateFixture clones the shape it is given.
    b2CircleShape circle;
    b2PolygonShape polygon;
    std::vector<b2EdgeShape> edges;
    const b2Shape* single = nullptr;
    if (!BuildShapes(fx, instance, circle, polygon, edges, &single)) return -1;
    if (single == nullptr && edges.empty()) {
        ReportFor("No fixture shape data present for %s\n", instance, true);
        return -1;
    }
    if (!PHYSICS_CHECK(std::isfinite(fx->density) && fx->density >= 0.0f) ||
        !PHYSICS_CHECK(std::isfinite(fx->friction) && std::isfinite(fx->restitution)))
        return -1;

    // May claim a category and widen the masks of others, which is why the bits are read only
    // after it returns. A slot of -1 leaves both at 0, and then only a shared positive group lets
    // the fixture collide.
    const int32_t slot = CategoryForObject(instance->objectIndex);
    uint32_t category = 0, mask = 0;
    if (slot >= 0) {
        category = categories[slot].category;
        mask = categories[slot].mask;
    }
    b2FixtureDef def;
    def.friction = fx->friction;
    def.restitution = fx->restitution;
    def.density = fx->density;
    def.isSensor = fx->sensor;
    def.filter.groupIndex = fx->group;
    def.userData.pointer = static_cast<uintptr_t>(static_cast<uint64_t>(category) | (static_cast<uint64_t>(mask) << 32));

    auto makeOn = [&](b2Body* body) {
        std::vector<b2Fixture*> made;
        if (single != nullptr) {
            def.shape = single;
            made.push_back(body->CreateFixture(&def));
        }
        for (const b2EdgeShape& e : edges) {
            def.shape = &e;
            made.push_back(body->CreateFixture(&def));
        }
        return made;
    };

    // A later bind only adds fixtures. The record's damping, awake and kinematic settings and the
    // offset are used on the first bind alone.
    if (instance->physics != nullptr) return instance->physics->AddFixtures(makeOn(instance->physics->body));

    // Degrees become radians with the sign turned: an imageAngle of 90 gives about -1.571.
    const float a = static_cast<float>(static_cast<double>(-0.0f - instance->imageAngle) * PHYSICS_PI / 180.0);
    const float c = std::cos(a), s = std::sin(a);
    // Rotates the offset by the body's angle. With imageAngle 90 and offset (10, 0), c is about 0
    // and s is -1, so r is about (0, -10) and the body is placed 10 below the instance, before
    // scaling.
    const float rx = offsetX * c - offsetY * s, ry = offsetX * s + offsetY * c;
    const float px = (instance->x - rx) * scale, py = (instance->y - ry) * scale;
    if (!PHYSICS_CHECK(Physics_Finite(px, py) && Physics_Finite(a)) ||
        !PHYSICS_CHECK(std::isfinite(fx->linearDamping) && fx->linearDamping >= 0.0f) ||
        !PHYSICS_CHECK(std::isfinite(fx->angularDamping) && fx->angularDamping >= 0.0f))
        return -1;
    b2BodyDef bd;
    // Density wins over the kinematic flag: any positive density makes the body dynamic, and the
    // flag only decides between kinematic and static.
    bd.type = fx->density > 0.0f ? b2_dynamicBody : fx->kinematic ? b2_kinematicBody : b2_staticBody;
    bd.allowSleep = true;
    bd.awake = fx->awake;
    bd.fixedRotation = false;
    bd.bullet = false;
    bd.enabled = true;
    bd.gravityScale = 1.0f;
    bd.userData.pointer = reinterpret_cast<uintptr_t>(instance);
    bd.linearDamping = fx->linearDamping;
    bd.angularDamping = fx->angularDamping;
    bd.angle = a;
    bd.position.Set(px, py);
    b2Body* body = world->CreateBody(&bd);
    instance->physics = new CPhysicsObject(this, body, slot, offsetX, offsetY);
    const int32_t index = instance->physics->AddFixtures(makeOn(body));
    // Runs last, once instance->physics and the fixtures exist, so that bodies bound earlier also
    // receive the masks this bind has widened.
    RefreshFilters();
    return index;
}
