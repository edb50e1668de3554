// The liquid particles' records: particles made one at a time or as a group filling a shape,
// zombies removed with the indices closed up, groups joined, deleted and measured, and the handle
// table through which scripts name groups. A group that loses its last particle goes, and its
// handle with it.
#include "physics/Physics_Liquid.h"

#include <algorithm>
#include <cmath>

#include "physics/Physics_Assert.h"

namespace {
// The lattice of a group is this many diameters wide.
constexpr float kStride = 0.75f;
// No system holds more particles than this, whatever the maximum count says.
constexpr int32_t kParticleLimit = 1 << 18;
// Lattice points a group's shape may cover.
constexpr double kLatticeLimit = 4.0 * kParticleLimit;
}  // namespace

CLiquidSystem::CLiquidSystem() = default;

CLiquidSystem::~CLiquidSystem() { Clear(); }

// m_groups owns the group records through raw pointers, so they are deleted before the list is
// emptied; the handle table only refers to them. m_nextSerial runs on.
void CLiquidSystem::Clear() {
    for (CLiquidGroup* g : m_groups) delete g;
    m_groups.clear();
    m_handles.clear();
    m_flags.clear();
    m_position.clear();
    m_velocity.clear();
    m_colour.clear();
    m_userData.clear();
    m_group.clear();
    m_pairs.clear();
    m_allFlags = 0;
}

bool CLiquidSystem::Full() const {
    return Count() >= kParticleLimit || (maxCount > 0 && Count() >= maxCount);
}

// Each particle stands for one lattice cell, so a filled group weighs about its area times the
// density. With radius 1 and density 1 the stride is 1.5 and the mass 2.25.
float CLiquidSystem::ParticleMass() const {
    const float stride = kStride * Diameter();
    return density * stride * stride;
}

// The particle arrays run in parallel, so they all get an entry here or none does. The group
// argument is a serial, not a handle.
int32_t CLiquidSystem::Append(const LiquidParticleDef& def, int32_t group) {
    if (Full()) return -1;
    m_flags.push_back(def.flags);
    m_position.push_back(def.position);
    m_velocity.push_back(def.velocity);
    m_colour.push_back(def.colour);
    m_userData.push_back(def.userData);
    m_group.push_back(group);
    m_allFlags |= def.flags;
    return Count() - 1;
}

int32_t CLiquidSystem::CreateParticle(const LiquidParticleDef& def) { return Append(def, -1); }

// Only the flag changes, so indices stay put until RemoveZombies runs. m_allFlags must carry the
// bit too, as RemoveZombies may return early without it.
bool CLiquidSystem::DestroyParticle(int32_t index) {
    if (index < 0 || index >= Count()) return false;
    m_flags[static_cast<size_t>(index)] |= LIQUID_ZOMBIE;
    m_allFlags |= LIQUID_ZOMBIE;
    return true;
}

void CLiquidSystem::DestroyParticlesInShape(const b2Shape& shape, const b2Transform& xf) {
    for (int32_t i = 0; i < Count(); ++i)
        if (shape.TestPoint(xf, m_position[static_cast<size_t>(i)])) DestroyParticle(i);
}

// The group starts as an empty run at the end of the arrays, where the next appended particles
// land. Serials only grow, which keeps m_groups sorted for the binary search in UpdateGroupRanges.
CLiquidGroup* CLiquidSystem::NewGroup(const LiquidGroupDef& def) {
    auto* g = new CLiquidGroup();
    g->groupFlags = def.groupFlags;
    g->strength = def.strength;
    g->serial = m_nextSerial++;
    g->transform.Set(def.position, def.angle);
    g->linearVelocity = def.linearVelocity;
    g->angularVelocity = def.angularVelocity;
    g->start = g->end = Count();
    m_groups.push_back(g);
    return g;
}

// Takes the lowest free entry, so the number of a deleted group comes back for a later one.
int32_t CLiquidSystem::TakeHandle(CLiquidGroup* g) {
    for (size_t k = 0; k < m_handles.size(); ++k)
        if (m_handles[k] == nullptr) {
            m_handles[k] = g;
            g->handle = static_cast<int32_t>(k);
            return g->handle;
        }
    const size_t first = m_handles.size();
    // Grows by about half and by at least one entry: 0, 1, 3, 6, 10, 16.
    m_handles.resize((first * 3 + 3) / 2, nullptr);
    m_handles[first] = g;
    g->handle = static_cast<int32_t>(first);
    return g->handle;
}

CLiquidGroup* CLiquidSystem::Group(int32_t handle) const {
    return handle >= 0 && static_cast<size_t>(handle) < m_handles.size() ? m_handles[static_cast<size_t>(handle)] : nullptr;
}

int32_t CLiquidSystem::CreateGroup(const LiquidGroupDef& def, const b2Shape* shape) {
    b2AABB box;
    box.lowerBound = box.upperBound = b2Vec2(0.0f, 0.0f);
    const float stride = kStride * Diameter();
    double columns = 0.0, rows = 0.0;
    if (shape != nullptr) {
        shape->ComputeAABB(&box, b2Transform(b2Vec2(0.0f, 0.0f), b2Rot(0.0f)), 0);
        // Counts from the lattice line at or below the lower bound to the one at or below the
        // upper. With stride 1.5 and a box from -2 to 2 that is 1 - (-2) + 1 = 4 columns, at -3,
        // -1.5, 0 and 1.5; TestPoint drops those outside.
        columns = std::floor(static_cast<double>(box.upperBound.x) / stride) - std::floor(box.lowerBound.x / stride) + 1;
        rows = std::floor(static_cast<double>(box.upperBound.y) / stride) - std::floor(box.lowerBound.y / stride) + 1;
        // Counted in double and tested before NewGroup, so a huge shape cannot overflow the
        // int32_t loop bounds below and a refusal leaves no group behind.
        if (!PHYSICS_CHECK(columns * rows <= kLatticeLimit)) return -1;
    }
    CLiquidGroup* g = NewGroup(def);
    if (shape != nullptr) {
        const b2Transform identity(b2Vec2(0.0f, 0.0f), b2Rot(0.0f));
        const float x0 = std::floor(box.lowerBound.x / stride) * stride, y0 = std::floor(box.lowerBound.y / stride) * stride;
        LiquidParticleDef p;
        p.flags = def.flags;
        p.colour = def.colour;
        p.userData = def.userData;
        bool full = false;
        for (int32_t row = 0; row < static_cast<int32_t>(rows) && !full; ++row)
            for (int32_t column = 0; column < static_cast<int32_t>(columns); ++column) {
                const b2Vec2 local(x0 + stride * static_cast<float>(column), y0 + stride * static_cast<float>(row));
                if (!shape->TestPoint(identity, local)) continue;
                p.position = b2Mul(g->transform, local);
                // Adds the turn about def.position to the linear velocity: at 2 rad/s a particle 3
                // m to its right gets (0, 6) on top.
                p.velocity = def.linearVelocity + b2Vec2(-def.angularVelocity * (p.position.y - def.position.y),
                                                         def.angularVelocity * (p.position.x - def.position.x));
                // Once the system is full, the group keeps the particles that fitted.
                if (Append(p, g->serial) < 0) {
                    full = true;
                    break;
                }
            }
    }
    // Nothing else was appended since NewGroup, so this closes the group's run. An empty group
    // still gets a handle, but lasts only until the next UpdateGroupRanges.
    g->end = Count();
    if (def.flags & (LIQUID_SPRING | LIQUID_ELASTIC)) MakePairs(g->start, g->end);
    return TakeHandle(g);
}

// Links neighbours inside the range by their present offset, so it has to run before the particles
// move. Grid and contacts are rebuilt for the whole system, hence the range test on both ends.
void CLiquidSystem::MakePairs(int32_t start, int32_t end) {
    if (end - start < 2) return;
    BuildGrid();
    FindContacts();
    for (const Contact& c : m_contacts) {
        if (c.a < start || c.a >= end || c.b < start || c.b >= end) continue;
        const uint32_t flags = m_flags[static_cast<size_t>(c.a)] & m_flags[static_cast<size_t>(c.b)];
        if ((flags & (LIQUID_SPRING | LIQUID_ELASTIC)) == 0) continue;
        const b2Vec2 r = m_position[static_cast<size_t>(c.b)] - m_position[static_cast<size_t>(c.a)];
        m_pairs.push_back(Pair{c.a, c.b, r.Length(), r, flags});
    }
}

void CLiquidSystem::DeleteGroup(CLiquidGroup* g) {
    // The handle goes with the group: a script's id must never reach a freed group.
    if (g->handle >= 0 && static_cast<size_t>(g->handle) < m_handles.size() && m_handles[static_cast<size_t>(g->handle)] == g)
        m_handles[static_cast<size_t>(g->handle)] = nullptr;
    m_groups.erase(std::find(m_groups.begin(), m_groups.end(), g));
    delete g;
}

// Rebuilds the ranges from m_group by walking runs of equal serials: {-1, 4, 4, 7} gives group 4
// the range 1 to 3 and group 7 the range 3 to 4. A group's particles must form one run, or the
// last run would win.
void CLiquidSystem::UpdateGroupRanges() {
    for (CLiquidGroup* g : m_groups) g->start = g->end = -1;
    const int32_t n = Count();
    for (int32_t i = 0; i < n;) {
        const int32_t serial = m_group[static_cast<size_t>(i)];
        int32_t j = i + 1;
        while (j < n && m_group[static_cast<size_t>(j)] == serial) ++j;
        if (serial >= 0) {
            // Groups stay in creation order, so their serials are sorted.
            auto it = std::lower_bound(m_groups.begin(), m_groups.end(), serial,
                                       [](const CLiquidGroup* g, int32_t s) { return g->serial < s; });
            if (it != m_groups.end() && (*it)->serial == serial) {
                (*it)->start = i;
                (*it)->end = j;
            }
        }
        i = j;
    }
    // Groups without particles go.
    for (size_t k = 0; k < m_groups.size();) {
        if (m_groups[k]->start < 0) {
            DeleteGroup(m_groups[k]);
        } else {
            ++k;
        }
    }
}

// Goes on without zombies when there are groups, so that UpdateGroupRanges can drop the empty
// ones. Survivors slide down in order, which keeps each group one run.
void CLiquidSystem::RemoveZombies() {
    if ((m_allFlags & LIQUID_ZOMBIE) == 0 && m_groups.empty()) return;
    const size_t n = m_flags.size();
    m_remap.resize(n);
    size_t kept = 0;
    // Append and DestroyParticle only add bits to m_allFlags; gathering them afresh drops those no
    // survivor has.
    uint32_t all = 0;
    for (size_t i = 0; i < n; ++i) {
        if (m_flags[i] & LIQUID_ZOMBIE) {
            m_remap[i] = -1;
            continue;
        }
        // Maps old index to new: with the middle one of three removed, m_remap is {0, -1, 1}.
        m_remap[i] = static_cast<int32_t>(kept);
        if (kept != i) {
            m_flags[kept] = m_flags[i];
            m_position[kept] = m_position[i];
            m_velocity[kept] = m_velocity[i];
            m_colour[kept] = m_colour[i];
            m_userData[kept] = m_userData[i];
            m_group[kept] = m_group[i];
        }
        all |= m_flags[kept];
        ++kept;
    }
    m_allFlags = all;
    if (kept != n) {
        m_flags.resize(kept);
        m_position.resize(kept);
        m_velocity.resize(kept);
        m_colour.resize(kept);
        m_userData.resize(kept);
        m_group.resize(kept);
        size_t out = 0;
        // A pair goes when either end is gone. out does not pass the pair being read, so the list
        // can be packed in place.
        for (const Pair& p : m_pairs) {
            const int32_t a = m_remap[static_cast<size_t>(p.a)], b = m_remap[static_cast<size_t>(p.b)];
            if (a < 0 || b < 0) continue;
            m_pairs[out] = p;
            m_pairs[out].a = a;
            m_pairs[out].b = b;
            ++out;
        }
        m_pairs.resize(out);
    }
    UpdateGroupRanges();
}

// order must name each old index exactly once. Group ranges are not touched, so the caller has to
// run UpdateGroupRanges afterwards.
void CLiquidSystem::Reorder(const std::vector<int32_t>& order) {
    const size_t n = order.size();
    auto permute = [&](auto& values) {
        auto copy = values;
        for (size_t k = 0; k < n; ++k) values[k] = copy[static_cast<size_t>(order[k])];
    };
    permute(m_flags);
    permute(m_position);
    permute(m_velocity);
    permute(m_colour);
    permute(m_userData);
    permute(m_group);
    m_remap.resize(n);
    // Pairs need the inverse, old to new: order {2, 0, 1} gives m_remap {1, 2, 0}.
    for (size_t k = 0; k < n; ++k) m_remap[static_cast<size_t>(order[k])] = static_cast<int32_t>(k);
    for (Pair& p : m_pairs) {
        p.a = m_remap[static_cast<size_t>(p.a)];
        p.b = m_remap[static_cast<size_t>(p.b)];
    }
}

void CLiquidSystem::JoinGroups(int32_t handleA, int32_t handleB) {
    CLiquidGroup* a = Group(handleA);
    CLiquidGroup* b = Group(handleB);
    if (a == nullptr || b == nullptr || a == b) return;
    if (a->Count() > 0 && b->Count() > 0) {
        // B's particles move to just after A's, so that A's indices stay one run.
        std::vector<int32_t> order;
        order.reserve(m_flags.size());
        // With A at 0 to 2, a loose particle at 2 and B at 3 to 5 (ends excluded), order becomes
        // {0, 1, 3, 4, 2}.
        for (int32_t i = 0; i < Count(); ++i) {
            if (i >= b->start && i < b->end) continue;
            order.push_back(i);
            if (i == a->end - 1)
                for (int32_t k = b->start; k < b->end; ++k) order.push_back(k);
        }
        Reorder(order);
    }
    // B's serial is read here, so this comes before DeleteGroup frees b. A keeps its own strength
    // and transform.
    for (int32_t& serial : m_group)
        if (serial == b->serial) serial = a->serial;
    a->groupFlags |= b->groupFlags;
    DeleteGroup(b);
    UpdateGroupRanges();
}

// The record outlives its handle until the zombies are removed, and UpdateGroupRanges then deletes
// it. handle becomes -1 because the table entry may by then belong to a new group.
void CLiquidSystem::DestroyGroup(int32_t handle) {
    CLiquidGroup* g = Group(handle);
    if (g == nullptr) return;
    for (int32_t i = g->start; i < g->end; ++i) DestroyParticle(i);
    m_handles[static_cast<size_t>(handle)] = nullptr;
    g->handle = -1;
    if (g->Count() == 0) DeleteGroup(g);
}

void CLiquidSystem::SetGroupFlags(int32_t handle, uint32_t flags) {
    if (CLiquidGroup* g = Group(handle)) g->groupFlags = flags;
}

float CLiquidSystem::GroupMass(const CLiquidGroup& g) const { return ParticleMass() * static_cast<float>(g.Count()); }

// All particles weigh the same, so the plain mean is the centre of mass; an empty group gives (0,
// 0).
b2Vec2 CLiquidSystem::GroupCentre(const CLiquidGroup& g) const {
    b2Vec2 sum(0.0f, 0.0f);
    for (int32_t i = g.start; i < g.end; ++i) sum += m_position[static_cast<size_t>(i)];
    return g.Count() > 0 ? (1.0f / static_cast<float>(g.Count())) * sum : sum;
}

b2Vec2 CLiquidSystem::GroupLinearVelocity(const CLiquidGroup& g) const {
    b2Vec2 sum(0.0f, 0.0f);
    for (int32_t i = g.start; i < g.end; ++i) sum += m_velocity[static_cast<size_t>(i)];
    return g.Count() > 0 ? (1.0f / static_cast<float>(g.Count())) * sum : sum;
}

float CLiquidSystem::GroupInertia(const CLiquidGroup& g) const {
    const b2Vec2 c = GroupCentre(g);
    float sum = 0.0f;
    for (int32_t i = g.start; i < g.end; ++i) {
        const b2Vec2 r = m_position[static_cast<size_t>(i)] - c;
        sum += b2Dot(r, r);
    }
    return ParticleMass() * sum;
}

// Angular momentum over inertia, both about the centre; the equal particle mass cancels. Particles
// at (1, 0) and (-1, 0) moving at (0, 3) and (0, -3) give 6 / 2 = 3 rad/s.
float CLiquidSystem::GroupAngularVelocity(const CLiquidGroup& g) const {
    const b2Vec2 c = GroupCentre(g), v = GroupLinearVelocity(g);
    float momentum = 0.0f, inertia = 0.0f;
    for (int32_t i = g.start; i < g.end; ++i) {
        const b2Vec2 r = m_position[static_cast<size_t>(i)] - c;
        momentum += b2Cross(r, m_velocity[static_cast<size_t>(i)] - v);
        inertia += b2Dot(r, r);
    }
    // A single particle has no inertia about its own centre, so it yields 0 instead of dividing by
    // zero.
    return inertia > 0.0f ? momentum / inertia : 0.0f;
}
