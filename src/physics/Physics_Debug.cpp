// Seeing the physics: the library's debug drawing of a whole world through the runner's 2-D
// shapes, and one instance's fixtures and joints drawn by the runner itself.
#include <cmath>

#include "graphics/Graphics_Draw.h"
#include "physics/Physics_Object.h"
#include "physics/Physics_World.h"

// Receives the library's drawing calls in physics units and repeats them with the runner's shapes
// in room units. The world is borrowed, not owned, and its scale is read again for each call, so a
// changed scale takes effect at once.
class CPhysicsDebugRender : public b2Draw {
public:
    explicit CPhysicsDebugRender(const CPhysicsWorld* world) : m_world(world) {}

    void DrawPolygon(const b2Vec2* v, int32 count, const b2Color& colour) override {
        SetColour(colour);
        // The modulo joins the last vertex to the first and closes the outline.
        for (int32 i = 0; i < count; ++i) Line(v[i], v[(i + 1) % count]);
    }
    void DrawSolidPolygon(const b2Vec2* v, int32 count, const b2Color& colour) override {
        if (count < 3) return;
        SetColour(colour);
        const float inv = Inv();
        // A fan around vertex 0, which works because the library's polygons are convex. Five
        // vertices give the triangles 0-1-2, 0-2-3 and 0-3-4.
        for (int32 i = 1; i + 1 < count; ++i)
            Draw_Triangle(v[0].x * inv, v[0].y * inv, v[i].x * inv, v[i].y * inv, v[i + 1].x * inv, v[i + 1].y * inv,
                          false);
    }
    void DrawCircle(const b2Vec2& centre, float radius, const b2Color& colour) override {
        SetColour(colour);
        Ellipse(centre, radius, true);
    }
    // The unnamed axis argument is ignored, so the circle's rotation does not show.
    void DrawSolidCircle(const b2Vec2& centre, float radius, const b2Vec2&, const b2Color& colour) override {
        SetColour(colour);
        Ellipse(centre, radius, false);
    }
    void DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour) override {
        SetColour(colour);
        Line(p1, p2);
    }
    void DrawTransform(const b2Transform& xf) override {
        // Length of the drawn axes in physics units; Line converts it, so the size in the room
        // depends on the scale.
        constexpr float kAxis = 0.4f;
        Draw_SetColour(255);
        Line(xf.p, xf.p + kAxis * xf.q.GetXAxis());
        Draw_SetColour(Colour_PackRGB(0, 0, 255));
        Line(xf.p, xf.p + kAxis * xf.q.GetYAxis());
    }
    // Points are not drawn.
    void DrawPoint(const b2Vec2&, float, const b2Color&) override {}

private:
    float Inv() const { return static_cast<float>(1.0 / static_cast<double>(m_world->scale)); }
    static void SetColour(const b2Color& c) {
        Draw_SetColour(Colour_PackRGB(static_cast<int32_t>(c.r * 256.0), static_cast<int32_t>(c.g * 256.0),
                                      static_cast<int32_t>(c.b * 256.0)));
    }
    void Line(const b2Vec2& a, const b2Vec2& b) const {
        const float inv = Inv();
        Draw_Line(a.x * inv, a.y * inv, b.x * inv, b.y * inv);
    }
    // The runner's ellipse takes a bounding box, so centre and radius become two opposite corners.
    void Ellipse(const b2Vec2& c, float r, bool outline) const {
        const float inv = Inv();
        Draw_Ellipse((c.x - r) * inv, (c.y - r) * inv, (c.x + r) * inv, (c.y + r) * inv, outline);
    }
    const CPhysicsWorld* m_world;
};

// SetDebugDraw only stores the pointer, so this object has to outlive every DebugDraw call.
// DrawDebug uses m_debug without a test and needs this to have run.
void CPhysicsWorld::InstallDebugDraw() {
    m_debug = new CPhysicsDebugRender(this);
    world->SetDebugDraw(m_debug);
}

// The library's copy of the pointer is not reset here, so no DebugDraw may follow unless a new
// drawer is installed.
void CPhysicsWorld::RemoveDebugDraw() {
    delete m_debug;
    m_debug = nullptr;
}

// The caller's bits are translated one by one because the library numbers its own differently: 4
// asks for centres of mass here but is the library's bounding-box bit. Flags of 3 give shapes and
// joints, and unlisted bits are ignored.
void CPhysicsWorld::DrawDebug(uint32_t flags) {
    uint32_t bits = 0;
    if (flags & 1) bits |= b2Draw::e_shapeBit;
    if (flags & 2) bits |= b2Draw::e_jointBit;
    if (flags & 4) bits |= b2Draw::e_centerOfMassBit;
    if (flags & 8) bits |= b2Draw::e_aabbBit;
    if (flags & 64) bits |= b2Draw::e_pairBit;
    m_debug->SetFlags(bits);
    if (bits != 0) world->DebugDraw();
    // Cleared again so that the drawer shows nothing between requests.
    m_debug->SetFlags(0);
}

// inv is one over the world's scale. No colour is set, so the drawing uses whatever colour is
// current. Fixtures that are neither circles nor polygons are passed over, which includes bound
// edges and chains.
void CPhysicsObject::DrawDebug(float inv) const {
    if (body == nullptr) return;
    const b2Vec2 p = body->GetPosition();
    for (const b2Fixture* f = body->GetFixtureList(); f != nullptr; f = f->GetNext()) {
        if (f->GetType() == b2Shape::e_circle) {
            // Around the body's origin: the circle's own offset is not used.
            const float r = f->GetShape()->m_radius;
            Draw_Ellipse((p.x - r) * inv, (p.y - r) * inv, (p.x + r) * inv, (p.y + r) * inv, true);
        } else if (f->GetType() == b2Shape::e_polygon) {
            const auto* poly = static_cast<const b2PolygonShape*>(f->GetShape());
            for (int32 i = 0; i < poly->m_count; ++i) {
                // Vertices are stored relative to the body; GetWorldPoint applies its position and
                // rotation.
                const b2Vec2 a = body->GetWorldPoint(poly->m_vertices[i]);
                const b2Vec2 b = body->GetWorldPoint(poly->m_vertices[(i + 1) % poly->m_count]);
                Draw_Line(a.x * inv, a.y * inv, b.x * inv, b.y * inv);
            }
        }
    }
    // The library lists a joint under both of its bodies, so drawing both instances draws it
    // twice.
    for (const b2JointEdge* e = body->GetJointList(); e != nullptr; e = e->next) {
        const b2Joint* j = e->joint;
        const b2Vec2 a = j->GetAnchorA();
        switch (j->GetType()) {
            case e_revoluteJoint:
                // A cross reaching 2 room units each way. The 2 is added after scaling, so the
                // mark keeps its size in every world.
                Draw_Line(a.x * inv - 2.0f, a.y * inv - 2.0f, a.x * inv + 2.0f, a.y * inv + 2.0f);
                Draw_Line(a.x * inv + 2.0f, a.y * inv - 2.0f, a.x * inv - 2.0f, a.y * inv + 2.0f);
                break;
            case e_prismaticJoint: Draw_Line(a.x * inv, a.y * inv, p.x * inv, p.y * inv); break;
            case e_distanceJoint: {
                const b2Vec2 b = j->GetAnchorB();
                Draw_Line(a.x * inv, a.y * inv, b.x * inv, b.y * inv);
                break;
            }
            // Draws the rope on this body's side, from its anchor to its ground anchor, then the
            // line between the two ground anchors. The other side's rope appears when the other
            // instance is drawn.
            case e_pulleyJoint: {
                const auto* pj = static_cast<const b2PulleyJoint*>(j);
                // The cast is needed because GetBodyA has no const version; nothing is modified
                // through it.
                const bool isA = const_cast<b2Joint*>(j)->GetBodyA() == body;
                const b2Vec2 anchor = isA ? j->GetAnchorA() : j->GetAnchorB();
                const b2Vec2 ground = isA ? pj->GetGroundAnchorA() : pj->GetGroundAnchorB();
                Draw_Line(anchor.x * inv, anchor.y * inv, ground.x * inv, ground.y * inv);
                const b2Vec2 ga = pj->GetGroundAnchorA(), gb = pj->GetGroundAnchorB();
                Draw_Line(ga.x * inv, ga.y * inv, gb.x * inv, gb.y * inv);
                break;
            }
            // Other joint types, such as weld or wheel, draw nothing.
            default: break;
        }
    }
}
