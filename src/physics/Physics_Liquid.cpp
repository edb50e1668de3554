// The liquid particles' step: zombies out, gravity, neighbours through the hashed grid, contacts
// with the world's fixtures, then pressure, damping and what the flags ask for as velocity
// changes, rigid groups, the hard constraint that keeps particles out of fixtures, and the move.
// Velocities are measured against the critical velocity, one diameter per step, so that the
// strengths mean the same at any radius and step length.
#include "physics/Physics_Liquid.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Strengths of the forces (fractions of what would undo an overlap in one step).
constexpr float kPressureStrength = 0.05f;
constexpr float kSpringStrength = 0.25f;
constexpr float kElasticStrength = 0.5f;
constexpr float kViscousStrength = 0.25f;
constexpr float kPowderStrength = 0.5f;
constexpr float kSurfaceTension = 0.2f;
constexpr float kEjectionStrength = 0.5f;
constexpr int32_t kColourMixing = 4;  // colours move a quarter of their difference per contact
constexpr float kMinWeight = 1.0f;
constexpr float kMaxWeight = 5.0f;
constexpr float kPowderWeight = 0.25f;
// The share of a particle's speed along a fixture it touches fully that it loses per step.
constexpr float kFixtureFriction = 0.05f;
// The closest two particles come within a step, in diameters.
constexpr float kClosestSpacing = 0.5f;
// The closest a particle's centre comes to a fixture's surface, in radii.
constexpr float kSurfaceGap = 0.5f;
constexpr int32_t kCellLimit = 1 << 30;

inline uint32_t Hash(int32_t x, int32_t y) {
    return static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u;
}

// The grid cell of a coordinate, clamped to the grid's edge cells (a NaN to the lowest).
inline int32_t CellOf(float v, double inverse) {
    const double c = std::floor(static_cast<double>(v) * inverse);
    if (!(c > -kCellLimit)) return -kCellLimit;
    return c > kCellLimit ? kCellLimit : static_cast<int32_t>(c);
}

// Whether a coordinate lies inside the grid. A particle outside it (a position that is not a
// number, or so far out that the edge cells would gather every such particle into one) meets no
// other particle: left in, any number of them would all be neighbours of each other.
inline bool InGrid(float v, double inverse) {
    const double c = std::floor(static_cast<double>(v) * inverse);
    return c > -kCellLimit && c < kCellLimit;
}

// The cell of a particle outside the grid: no cell a walk over neighbours reaches.
constexpr int32_t kNoCell = std::numeric_limits<int32_t>::min();

inline b2Vec2 Cross(float w, const b2Vec2& r) { return b2Vec2(-w * r.y, w * r.x); }

// The closest point of a segment to p.
b2Vec2 ClosestOnSegment(const b2Vec2& a, const b2Vec2& b, const b2Vec2& p) {
    const b2Vec2 e = b - a;
    const float ee = b2Dot(e, e);
    float t = ee > 0.0f ? b2Dot(p - a, e) / ee : 0.0f;
    t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
    return a + t * e;
}

// The distance from p to a fixture's surface (negative inside) and the surface's outward normal
// there, in world space. False for shapes that hold nothing.
bool ShapeDistance(const b2Shape* shape, int32 child, const b2Transform& xf, const b2Vec2& p, float* distance,
                   b2Vec2* normal) {
    const b2Vec2 local = b2MulT(xf, p);
    b2Vec2 n(0.0f, -1.0f);
    float d = 0.0f;
    switch (shape->GetType()) {
        case b2Shape::e_circle: {
            const auto* c = static_cast<const b2CircleShape*>(shape);
            const b2Vec2 r = local - c->m_p;
            const float len = r.Length();
            if (len > b2_epsilon) n = (1.0f / len) * r;
            d = len - c->m_radius;
            break;
        }
        case b2Shape::e_polygon: {
            const auto* poly = static_cast<const b2PolygonShape*>(shape);
            if (poly->m_count < 3) return false;
            float best = -std::numeric_limits<float>::infinity();
            int32 face = 0;
            for (int32 k = 0; k < poly->m_count; ++k) {
                const float s = b2Dot(poly->m_normals[k], local - poly->m_vertices[k]);
                if (s > best) {
                    best = s;
                    face = k;
                }
            }
            if (best <= 0.0f) {
                n = poly->m_normals[face];
                d = best - poly->m_radius;
                break;
            }
            float closest = std::numeric_limits<float>::infinity();
            for (int32 k = 0; k < poly->m_count; ++k) {
                const b2Vec2 q = ClosestOnSegment(poly->m_vertices[k], poly->m_vertices[(k + 1) % poly->m_count], local);
                const b2Vec2 r = local - q;
                const float len = r.Length();
                if (len < closest) {
                    closest = len;
                    n = len > b2_epsilon ? (1.0f / len) * r : poly->m_normals[k];
                }
            }
            d = closest - poly->m_radius;
            break;
        }
        case b2Shape::e_edge:
        case b2Shape::e_chain: {
            b2EdgeShape edge;
            if (shape->GetType() == b2Shape::e_chain)
                static_cast<const b2ChainShape*>(shape)->GetChildEdge(&edge, child);
            else
                edge = *static_cast<const b2EdgeShape*>(shape);
            const b2Vec2 q = ClosestOnSegment(edge.m_vertex1, edge.m_vertex2, local);
            const b2Vec2 r = local - q;
            const float len = r.Length();
            if (len > b2_epsilon) {
                n = (1.0f / len) * r;
            } else {
                b2Vec2 e = edge.m_vertex2 - edge.m_vertex1;
                e.Normalize();
                n = b2Vec2(e.y, -e.x);
            }
            d = len - edge.m_radius;
            break;
        }
        default: return false;
    }
    *distance = d;
    *normal = b2Mul(xf.q, n);
    return true;
}

class FixtureGatherer : public b2QueryCallback {
public:
    explicit FixtureGatherer(std::vector<b2Fixture*>* out) : m_out(out) {}
    bool ReportFixture(b2Fixture* fixture) override {
        if (!fixture->IsSensor()) m_out->push_back(fixture);
        return true;
    }

private:
    std::vector<b2Fixture*>* m_out;
};

}  // namespace

void CLiquidSystem::BuildGrid() {
    const size_t n = m_flags.size();
    uint32_t buckets = 16;
    while (buckets < 2 * n) buckets <<= 1;
    m_bucketMask = buckets - 1;
    m_bucketStart.assign(buckets + 1, 0);
    m_cellX.resize(n);
    m_cellY.resize(n);
    m_sorted.resize(n);
    const double inverse = 1.0 / static_cast<double>(Diameter());
    for (size_t i = 0; i < n; ++i) {
        const b2Vec2 p = m_position[i];
        if (!InGrid(p.x, inverse) || !InGrid(p.y, inverse)) {
            m_cellX[i] = m_cellY[i] = kNoCell;
            continue;
        }
        m_cellX[i] = CellOf(p.x, inverse);
        m_cellY[i] = CellOf(p.y, inverse);
        ++m_bucketStart[(Hash(m_cellX[i], m_cellY[i]) & m_bucketMask) + 1];
    }
    for (uint32_t b = 0; b < buckets; ++b) m_bucketStart[b + 1] += m_bucketStart[b];
    m_cursor.assign(m_bucketStart.begin(), m_bucketStart.end() - 1);
    for (size_t i = 0; i < n; ++i) {
        if (m_cellX[i] == kNoCell) continue;
        m_sorted[static_cast<size_t>(m_cursor[Hash(m_cellX[i], m_cellY[i]) & m_bucketMask]++)] = static_cast<int32_t>(i);
    }
}

void CLiquidSystem::FindContacts() {
    m_contacts.clear();
    const int32_t n = Count();
    const float d = Diameter(), dd = d * d;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t cx = m_cellX[static_cast<size_t>(i)], cy = m_cellY[static_cast<size_t>(i)];
        if (cx == kNoCell) continue;
        const b2Vec2 pi = m_position[static_cast<size_t>(i)];
        uint32_t seen[9];
        int32_t seenCount = 0;
        for (int32_t dy = -1; dy <= 1; ++dy)
            for (int32_t dx = -1; dx <= 1; ++dx) {
                const uint32_t b = Hash(cx + dx, cy + dy) & m_bucketMask;
                // Two neighbouring cells may share a bucket: walk it once.
                if (std::find(seen, seen + seenCount, b) != seen + seenCount) continue;
                seen[seenCount++] = b;
                for (int32_t k = m_bucketStart[b]; k < m_bucketStart[b + 1]; ++k) {
                    const int32_t j = m_sorted[static_cast<size_t>(k)];
                    if (j <= i) continue;
                    const int32_t jx = m_cellX[static_cast<size_t>(j)], jy = m_cellY[static_cast<size_t>(j)];
                    if (jx < cx - 1 || jx > cx + 1 || jy < cy - 1 || jy > cy + 1) continue;
                    const b2Vec2 r = m_position[static_cast<size_t>(j)] - pi;
                    const float rr = b2Dot(r, r);
                    if (!(rr < dd)) continue;
                    const float len = std::sqrt(rr);
                    const b2Vec2 normal = len > b2_epsilon ? (1.0f / len) * r : b2Vec2(0.0f, 1.0f);
                    m_contacts.push_back(Contact{i, j, 1.0f - len / d, normal});
                }
            }
    }
}

void CLiquidSystem::FindBodyContacts(b2World* world) {
    m_bodyContacts.clear();
    m_fixtures.clear();
    const int32_t n = Count();
    if (n == 0 || world == nullptr) return;
    const float d = Diameter();
    b2AABB all;
    all.lowerBound = all.upperBound = m_position[0];
    for (const b2Vec2& p : m_position) {
        all.lowerBound = b2Min(all.lowerBound, p);
        all.upperBound = b2Max(all.upperBound, p);
    }
    all.lowerBound -= b2Vec2(d, d);
    all.upperBound += b2Vec2(d, d);
    FixtureGatherer gather(&m_fixtures);
    world->QueryAABB(&gather, all);
    const double inverse = 1.0 / static_cast<double>(d);
    for (b2Fixture* f : m_fixtures) {
        b2Body* body = f->GetBody();
        const b2Transform& xf = body->GetTransform();
        const b2Shape* shape = f->GetShape();
        for (int32 child = 0; child < shape->GetChildCount(); ++child) {
            b2AABB box;
            shape->ComputeAABB(&box, xf, child);
            box.lowerBound -= b2Vec2(d, d);
            box.upperBound += b2Vec2(d, d);
            auto consider = [&](int32_t i) {
                const b2Vec2& p = m_position[static_cast<size_t>(i)];
                if (!(p.x >= box.lowerBound.x && p.x <= box.upperBound.x && p.y >= box.lowerBound.y &&
                      p.y <= box.upperBound.y))
                    return;
                float distance;
                b2Vec2 normal;
                if (!ShapeDistance(shape, child, xf, p, &distance, &normal) || distance >= d) return;
                const float w = std::min(1.0f, 1.0f - distance / d);
                m_bodyContacts.push_back(BodyContact{i, body, w, distance, normal});
            };
            const int32_t x0 = CellOf(box.lowerBound.x, inverse), x1 = CellOf(box.upperBound.x, inverse);
            const int32_t y0 = CellOf(box.lowerBound.y, inverse), y1 = CellOf(box.upperBound.y, inverse);
            const double cells = (static_cast<double>(x1) - x0 + 1) * (static_cast<double>(y1) - y0 + 1);
            if (cells >= n) {
                for (int32_t i = 0; i < n; ++i) consider(i);
                continue;
            }
            // A small fixture among many particles: only the cells it covers.
            for (int32_t cy = y0; cy <= y1; ++cy)
                for (int32_t cx = x0; cx <= x1; ++cx) {
                    const uint32_t b = Hash(cx, cy) & m_bucketMask;
                    for (int32_t k = m_bucketStart[b]; k < m_bucketStart[b + 1]; ++k) {
                        const int32_t i = m_sorted[static_cast<size_t>(k)];
                        if (m_cellX[static_cast<size_t>(i)] == cx && m_cellY[static_cast<size_t>(i)] == cy) consider(i);
                    }
                }
        }
    }
}

void CLiquidSystem::SolveRigid(float dt) {
    for (CLiquidGroup* g : m_groups) {
        if ((g->groupFlags & LIQUID_GROUP_RIGID) == 0 || g->Count() == 0) continue;
        const b2Vec2 c = GroupCentre(*g);
        const b2Vec2 v = GroupLinearVelocity(*g);
        const float w = GroupAngularVelocity(*g);
        for (int32_t i = g->start; i < g->end; ++i)
            m_velocity[static_cast<size_t>(i)] = v + Cross(w, m_position[static_cast<size_t>(i)] - c);
        g->linearVelocity = v;
        g->angularVelocity = w;
        g->transform.p += dt * (v + Cross(w, g->transform.p - c));
        g->transform.q.Set(g->transform.q.GetAngle() + dt * w);
    }
}

void CLiquidSystem::Step(b2World* world, float dt) {
    RemoveZombies();
    const int32_t n = Count();
    if (n == 0 || !(dt > 0.0f) || !std::isfinite(dt)) return;
    const float d = Diameter();
    const float critical = d / dt;  // a diameter per step
    const float invD = 1.0f / d;
    const b2Vec2 gravity = world != nullptr ? gravityScale * world->GetGravity() : b2Vec2(0.0f, 0.0f);
    const float mass = ParticleMass();
    const size_t count = static_cast<size_t>(n);

    for (size_t i = 0; i < count; ++i)
        if ((m_flags[i] & LIQUID_WALL) == 0) m_velocity[i] += dt * gravity;

    BuildGrid();
    FindContacts();
    FindBodyContacts(world);

    // Moves of a pair: a wall particle takes none.
    auto movable = [&](int32_t i) { return (m_flags[static_cast<size_t>(i)] & LIQUID_WALL) == 0 ? 1.0f : 0.0f; };
    auto push = [&](const Contact& c, const b2Vec2& dv) {
        m_velocity[static_cast<size_t>(c.a)] -= movable(c.a) * dv;
        m_velocity[static_cast<size_t>(c.b)] += movable(c.b) * dv;
    };
    auto pushBody = [&](const BodyContact& c, const b2Vec2& dv) {
        m_velocity[static_cast<size_t>(c.index)] += movable(c.index) * dv;
        if (c.body->GetType() == b2_dynamicBody)
            c.body->ApplyLinearImpulse(-mass * dv, m_position[static_cast<size_t>(c.index)], true);
    };

    // Pressure from how crowded each particle is.
    m_weight.assign(count, 0.0f);
    for (const Contact& c : m_contacts) {
        m_weight[static_cast<size_t>(c.a)] += c.weight;
        m_weight[static_cast<size_t>(c.b)] += c.weight;
    }
    for (const BodyContact& c : m_bodyContacts) m_weight[static_cast<size_t>(c.index)] += c.weight;
    m_accumulation.resize(count);
    const float pressurePerWeight = kPressureStrength * critical * critical;
    for (size_t i = 0; i < count; ++i) {
        const float h = std::min(m_weight[i], kMaxWeight);
        const bool noPressure = (m_flags[i] & (LIQUID_POWDER | LIQUID_WALL)) != 0;
        m_accumulation[i].x = noPressure ? 0.0f : pressurePerWeight * std::max(0.0f, h - kMinWeight);
    }
    for (const Contact& c : m_contacts) {
        const float p = m_accumulation[static_cast<size_t>(c.a)].x + m_accumulation[static_cast<size_t>(c.b)].x;
        push(c, (dt * c.weight * p * invD) * c.normal);
    }
    for (const BodyContact& c : m_bodyContacts) {
        const float p = m_accumulation[static_cast<size_t>(c.index)].x;
        pushBody(c, (dt * c.weight * p * invD) * c.normal);
    }

    // Damping: of the pairs' relative speed along their normal either way (a splash settles),
    // of the approach to fixtures, and a little friction along them.
    for (const Contact& c : m_contacts) {
        const float vn = b2Dot(m_velocity[static_cast<size_t>(c.b)] - m_velocity[static_cast<size_t>(c.a)], c.normal);
        push(c, (-0.5f * std::min(1.0f, damping * c.weight) * vn) * c.normal);
    }
    for (const BodyContact& c : m_bodyContacts) {
        const b2Vec2 p = m_position[static_cast<size_t>(c.index)];
        const b2Vec2 vr = m_velocity[static_cast<size_t>(c.index)] - c.body->GetLinearVelocityFromWorldPoint(p);
        const float vn = b2Dot(vr, c.normal);
        if (vn < 0.0f) pushBody(c, (-std::min(1.0f, damping * c.weight) * vn) * c.normal);
        pushBody(c, (-kFixtureFriction * c.weight) * (vr - vn * c.normal));
    }

    // No pair closes to less than the closest spacing within a step: what approaches faster
    // meets the other inelastically (a particle falling at a diameter per step onto one at rest
    // would otherwise pass half through it and be thrown back by the pressure).
    const float closest = kClosestSpacing * d;
    for (const Contact& c : m_contacts) {
        const float ma = movable(c.a), mb = movable(c.b);
        if (ma + mb == 0.0f) continue;
        const float distance = (1.0f - c.weight) * d;
        const float vn = b2Dot(m_velocity[static_cast<size_t>(c.b)] - m_velocity[static_cast<size_t>(c.a)], c.normal);
        const float allowed = std::min(0.0f, (closest - distance) / dt);
        if (vn >= allowed) continue;
        const b2Vec2 dv = ((allowed - vn) / (ma + mb)) * c.normal;
        m_velocity[static_cast<size_t>(c.a)] -= ma * dv;
        m_velocity[static_cast<size_t>(c.b)] += mb * dv;
    }

    if ((m_allFlags & (LIQUID_VISCOUS | LIQUID_POWDER | LIQUID_TENSILE | LIQUID_COLOUR_MIXING)) != 0) {
        for (const Contact& c : m_contacts) {
            const uint32_t fa = m_flags[static_cast<size_t>(c.a)], fb = m_flags[static_cast<size_t>(c.b)];
            const uint32_t either = fa | fb, both = fa & fb;
            if (either & LIQUID_VISCOUS) {
                const b2Vec2 dv = m_velocity[static_cast<size_t>(c.b)] - m_velocity[static_cast<size_t>(c.a)];
                push(c, (-0.5f * kViscousStrength * c.weight) * dv);
            }
            if ((either & LIQUID_POWDER) && c.weight > kPowderWeight)
                push(c, (0.5f * kPowderStrength * critical * (c.weight - kPowderWeight)) * c.normal);
            if (both & LIQUID_TENSILE) {
                // Particles short of neighbours (at the surface) pull together.
                const float lack = 2.0f * kMinWeight - m_weight[static_cast<size_t>(c.a)] - m_weight[static_cast<size_t>(c.b)];
                if (lack > 0.0f) push(c, (-kSurfaceTension * 0.05f * critical * c.weight * std::min(lack, 1.0f)) * c.normal);
            }
            if (both & LIQUID_COLOUR_MIXING) {
                LiquidColour& a = m_colour[static_cast<size_t>(c.a)];
                LiquidColour& b = m_colour[static_cast<size_t>(c.b)];
                uint8_t* ca[4] = {&a.r, &a.g, &a.b, &a.a};
                uint8_t* cb[4] = {&b.r, &b.g, &b.b, &b.a};
                for (int k = 0; k < 4; ++k) {
                    const int32_t delta = (static_cast<int32_t>(*cb[k]) - static_cast<int32_t>(*ca[k])) / kColourMixing;
                    *ca[k] = static_cast<uint8_t>(*ca[k] + delta);
                    *cb[k] = static_cast<uint8_t>(*cb[k] - delta);
                }
            }
        }
    }

    // Solid groups keep other particles out.
    bool anySolid = false;
    for (const CLiquidGroup* g : m_groups) anySolid = anySolid || (g->groupFlags & LIQUID_GROUP_SOLID) != 0;
    if (anySolid) {
        m_solid.assign(count, 0);
        for (const CLiquidGroup* g : m_groups)
            if (g->groupFlags & LIQUID_GROUP_SOLID)
                std::fill(m_solid.begin() + g->start, m_solid.begin() + g->end, uint8_t(1));
        for (const Contact& c : m_contacts) {
            const size_t a = static_cast<size_t>(c.a), b = static_cast<size_t>(c.b);
            if ((m_solid[a] | m_solid[b]) && m_group[a] != m_group[b])
                push(c, (0.5f * kEjectionStrength * critical * c.weight) * c.normal);
        }
    }

    // Springs and elastic pairs pull back toward the shape they were made in.
    for (const Pair& p : m_pairs) {
        const size_t a = static_cast<size_t>(p.a), b = static_cast<size_t>(p.b);
        const b2Vec2 r = m_position[b] - m_position[a];
        b2Vec2 error;
        float strength;
        if (p.flags & LIQUID_ELASTIC) {
            error = p.offset - r;
            strength = kElasticStrength;
        } else {
            const float len = r.Length();
            if (len <= b2_epsilon) continue;
            error = ((p.length - len) / len) * r;
            strength = kSpringStrength;
        }
        const b2Vec2 dv = (0.5f * strength / dt) * error;
        m_velocity[a] -= movable(p.a) * dv;
        m_velocity[b] += movable(p.b) * dv;
    }

    SolveRigid(dt);

    // No particle ends a step closer to a fixture than the gap: an approach stops at the gap, and
    // one already inside it stops approaching and is moved out (its velocity gains nothing, so
    // resting on a fixture adds no energy).
    const float gap = kSurfaceGap * radius;
    for (const BodyContact& c : m_bodyContacts) {
        const size_t i = static_cast<size_t>(c.index);
        if (m_flags[i] & LIQUID_WALL) continue;
        const b2Vec2 p = m_position[i];
        const b2Vec2 vb = c.body->GetLinearVelocityFromWorldPoint(p);
        const float vn = b2Dot(m_velocity[i] - vb, c.normal);
        const float allowed = std::min(0.0f, (gap - c.distance) / dt);
        if (vn < allowed) {
            m_velocity[i] += (allowed - vn) * c.normal;
            if (c.body->GetType() == b2_dynamicBody) c.body->ApplyLinearImpulse(-mass * (allowed - vn) * c.normal, p, true);
        }
        if (c.distance < gap) m_position[i] += (gap - c.distance) * c.normal;
    }

    for (size_t i = 0; i < count; ++i) {
        if (m_flags[i] & LIQUID_WALL) {
            m_velocity[i].SetZero();
            continue;
        }
        b2Vec2& v = m_velocity[i];
        const float speed2 = b2Dot(v, v);
        if (speed2 > critical * critical) v *= critical / std::sqrt(speed2);
        m_position[i] += dt * v;
    }
}
