// Collision categories, the contact filter and listener, the contact stack and its dispatch as
// collision events, and the collision data the built-in variables read during those events.
#include <algorithm>
#include <cstdio>

#include "physics/Physics_World.h"
#include "physics/Physics_Object.h"
#include "foundation/Console.h"
#include "runner/Event_Class.h"
#include "runner/Instance.h"
#include "runner/Object_Class.h"
#include "vm/Code_Error.h"
#include "vm/VM_Settings.h"

// The filter bits travel in the fixture's user pointer: category in the low 32 bits, mask in the
// high 32. Every reader and writer of that pointer has to keep this layout.
uint32_t PhysicsFixture_Category(b2Fixture* f) {
    return static_cast<uint32_t>(static_cast<uint64_t>(f->GetUserData().pointer) & 0xFFFFFFFFu);
}
uint32_t PhysicsFixture_Mask(b2Fixture* f) {
    return static_cast<uint32_t>(static_cast<uint64_t>(f->GetUserData().pointer) >> 32);
}

// Category 4 with mask 3 is stored as 0x0000000300000004. Unchanged bits return early because
// Refilter flags the fixture's contacts and touches its broad-phase proxies, which would be wasted
// work for each fixture RefreshFilters visits.
void PhysicsFixture_SetBits(b2Fixture* f, uint32_t category, uint32_t mask) {
    const uintptr_t bits = static_cast<uintptr_t>(static_cast<uint64_t>(category) | (static_cast<uint64_t>(mask) << 32));
    if (f->GetUserData().pointer == bits) return;
    f->GetUserData().pointer = bits;
    f->Refilter();
}

// A shared non-zero group decides alone: positive collides, negative does not. Otherwise each
// side's category must be in the other's mask. Category 1 with mask 2 meets category 2 with mask
// 1, but if either mask lacks the bit the pair passes through. The library's own category and mask
// fields are not consulted.
bool CRunnerContactFilter::ShouldCollide(b2Fixture* a, b2Fixture* b) {
    const b2Filter& fa = a->GetFilterData();
    const b2Filter& fb = b->GetFilterData();
    if (fa.groupIndex == fb.groupIndex && fa.groupIndex != 0) return fa.groupIndex > 0;
    return (PhysicsFixture_Category(a) & PhysicsFixture_Mask(b)) != 0 &&
           (PhysicsFixture_Category(b) & PhysicsFixture_Mask(a)) != 0;
}

// Sensor contacts are never solved, so PostSolve does not see them. They are recorded here once,
// when the overlap starts, while solid contacts are left to PostSolve.
void CRunnerContactListener::BeginContact(b2Contact* contact) {
    if (contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor()) m_world->AddContact(contact);
}

// Called after a solid contact is solved, so a pair that stays in touch is recorded again in later
// steps. The impulse is not used.
void CRunnerContactListener::PostSolve(b2Contact* contact, const b2ContactImpulse*) { m_world->AddContact(contact); }

// One record collects several manifolds when a fixture pair is reported more than once before
// dispatch. Past the fixed capacity the new manifold is dropped with a warning and the earlier
// ones stay.
void PhysicsContact::AddManifold(int32_t pointCount, const PhysicsWorldManifold& manifold) {
    if (count >= PHYSICS_CONTACT_MANIFOLDS) {
        g_pRunnerLog->Output("WARNING: Too many manifolds in collision\n");
        return;
    }
    pointCounts[count] = pointCount;
    world[count] = manifold;
    ++count;
}

// Copies only the entries in use. Anything at or beyond count in the target is left over from an
// earlier record and must not be read.
void PhysicsContact::CopyFrom(const PhysicsContact& other) {
    count = other.count;
    fixtureA = other.fixtureA;
    fixtureB = other.fixtureB;
    for (int32_t i = 0; i < count; ++i) {
        pointCounts[i] = other.pointCounts[i];
        world[i] = other.world[i];
    }
}

void CPhysicsWorld::AddContact(b2Contact* contact) {
    // Zeroed first because GetWorldManifold writes nothing for a manifold without points, which is
    // what a sensor contact has. The normal then reads as (0, 0).
    b2WorldManifold wm{};
    contact->GetWorldManifold(&wm);
    const int32_t points = contact->GetManifold()->pointCount;
    PhysicsWorldManifold m;
    m.normalX = wm.normal.x;
    m.normalY = wm.normal.y;
    // The library fills just the points that exist. The rest are set to zero so that the record
    // holds no indeterminate values.
    for (int32_t k = 0; k < 2; ++k) {
        m.points[k][0] = k < points ? wm.points[k].x : 0.0f;
        m.points[k][1] = k < points ? wm.points[k].y : 0.0f;
    }
    b2Fixture* a = contact->GetFixtureA();
    b2Fixture* b = contact->GetFixtureB();
    // Merged by lookup of the pair (either order); the stack keeps the order of first contact.
    if (std::less<const b2Fixture*>()(b, a)) std::swap(a, b);
    // The pointer is good only until the next FindPair, which may reallocate the table. It is
    // therefore filled in before anything else is looked up.
    PairSlot* slot = FindPair(a, b);
    if (slot->generation == m_pairGeneration) {
        m_contacts[slot->index].AddManifold(points, m);
        return;
    }
    *slot = PairSlot{a, b, static_cast<uint32_t>(m_contacts.size()), m_pairGeneration};
    ++m_pairCount;
    PhysicsContact& rec = m_contacts.emplace_back();
    // The record keeps the contact's own A and B. The swapped copies serve the lookup alone, and
    // the stored normal belongs to the unswapped order.
    rec.fixtureA = contact->GetFixtureA();
    rec.fixtureB = contact->GetFixtureB();
    rec.AddManifold(points, m);
}

// Open addressing with linear probing. Returns the pair's slot, or the first free one on its probe
// path, and the caller tells them apart by the generation. The pair must already be in address
// order, since (a, b) and (b, a) hash and compare differently.
CPhysicsWorld::PairSlot* CPhysicsWorld::FindPair(const b2Fixture* a, const b2Fixture* b) {
    // Kept at most half full: grown (and refilled from the stack) before it gets fuller.
    if (2 * (m_pairCount + 1) > m_pairSlots.size()) {
        // Starts at 64 slots and doubles, so the size stays a power of two as the mask below
        // needs. With 32 pairs held in 64 slots, the next lookup asks for 2 * 33 = 66 and grows
        // the table to 128.
        std::vector<PairSlot> old(std::max<size_t>(64, 2 * m_pairSlots.size()));
        old.swap(m_pairSlots);
        // Counted up again during the refill. The nested FindPair calls cannot grow the table a
        // second time, since the old pairs fill at most about a quarter of the new one.
        m_pairCount = 0;
        const uint32_t generation = m_pairGeneration;
        for (const PairSlot& p : old)
            if (p.generation == generation) {
                *FindPair(p.a, p.b) = p;
                ++m_pairCount;
            }
    }
    const size_t mask = m_pairSlots.size() - 1;
    // The shift drops low address bits that alignment tends to leave equal. The multiplication and
    // the fold of high bits downwards matter because only the low bits pick the slot.
    size_t h = (reinterpret_cast<uintptr_t>(a) >> 4) * 0x9E3779B97F4A7C15ull ^ (reinterpret_cast<uintptr_t>(b) >> 4);
    h ^= h >> 29;
    // Ends without a counter because at least half the slots are free, so a probe reaches either
    // the pair or a stale generation.
    for (size_t i = h & mask;; i = (i + 1) & mask) {
        PairSlot& p = m_pairSlots[i];
        if (p.generation != m_pairGeneration || (p.a == a && p.b == b)) return &p;
    }
}

// Raising the generation empties the table without touching its slots. When the counter wraps to
// 0, the slots are reset and counting restarts at 1; otherwise entries from long ago would look
// current again.
void CPhysicsWorld::ClearPairs() {
    m_pairCount = 0;
    if (++m_pairGeneration == 0) {
        for (PairSlot& p : m_pairSlots) p.generation = 0;
        m_pairGeneration = 1;
    }
}

// Has to run while the fixture is being removed, before its address is reused. A record with a
// nulled side stays on the stack and is discarded by DispatchContacts.
void CPhysicsWorld::ScrubFixture(const b2Fixture* fixture) {
    for (PhysicsContact& c : m_contacts) {
        if (c.fixtureA == fixture) c.fixtureA = nullptr;
        if (c.fixtureB == fixture) c.fixtureB = nullptr;
    }
    // The pair index holds addresses that a later fixture may take again.
    ClearPairs();
}

void CPhysicsWorld::DispatchContacts() {
    // The index stores positions in m_contacts, which are about to be popped. Contacts added from
    // now on start fresh records.
    ClearPairs();
    // The pair of objects whose two events were last found to run no code, and whether either
    // had a handler. The answer holds for every pair of instances of those objects until some
    // code runs: nothing else changes handlers, the room change or what lets a quiet run be
    // left out.
    int32_t quietA = -1, quietB = -1;
    bool quietFound = false;
    while (!m_contacts.empty()) {
        // The record leaves the stack with its two instances taken now: what the events do to
        // fixtures and bodies cannot reach it any more.
        const PhysicsContact& top = m_contacts.back();
        CInstance* a = top.fixtureA != nullptr ? Physics_BodyInstance(top.fixtureA->GetBody()) : nullptr;
        CInstance* b = top.fixtureB != nullptr ? Physics_BodyInstance(top.fixtureB->GetBody()) : nullptr;
        // Either fixture was scrubbed, or its body has no instance. There is nobody to send an
        // event to.
        if (a == nullptr || b == nullptr) {
            m_contacts.pop_back();
            continue;
        }
        // Negative object indices stay out of the shortcut because -1 in quietA and quietB means
        // that no quiet pair is known.
        if (a->objectIndex >= 0 && b->objectIndex >= 0) {
            if (a->objectIndex != quietA || b->objectIndex != quietB) {
                bool foundA = false, foundB = false;
                // Both directions must be quiet. A run of contacts between the same two objects,
                // such as a heap of identical crates, then asks once and pops the rest without the
                // two event calls.
                if (Event_PerformsNothing(a, EVENT_COLLISION, b->objectIndex, &foundA) &&
                    Event_PerformsNothing(b, EVENT_COLLISION, a->objectIndex, &foundB)) {
                    quietA = a->objectIndex;
                    quietB = b->objectIndex;
                    quietFound = foundA || foundB;
                } else {
                    quietA = quietB = -1;
                }
            }
            if (a->objectIndex == quietA && b->objectIndex == quietB) {
                // As the two runs would leave it.
                if (quietFound && g_VMSettings.newExecution) Error_CodeFailed = false;
                m_contacts.pop_back();
                continue;
            }
        }
        // Code may run from here on.
        quietA = quietB = -1;
        // Copied before the pop, which ends the life of top. The events may also push or scrub
        // records in m_contacts, while the getters below go on reading m_current.
        m_current.CopyFrom(top);
        m_contacts.pop_back();
        // Ids are kept rather than pointers, so the getters compare numbers and do not depend on
        // either instance staying alive.
        m_currentA = a->id;
        m_currentB = b->id;
        m_dispatching = true;
        // Each side gets the event with the other's object index as the subtype, a first. Both
        // calls share one m_current, so they see the same points and normals.
        Event_Perform(a, b, EVENT_COLLISION, b->objectIndex);
        Event_Perform(b, a, EVENT_COLLISION, a->objectIndex);
        m_dispatching = false;
    }
}

// Turns a point number that runs through all manifolds into a manifold and a point within it. With
// point counts 2 and 1, n = 2 passes the first (2 < 2 fails), then 2 < 3 picks manifold 1 with
// within = 0. Returns -1, leaving within alone, outside an event, for an instance not in the pair,
// or past the last point.
int32_t CPhysicsWorld::PointSlot(const CInstance* instance, int32_t n, int32_t* within) const {
    if (!m_dispatching || instance == nullptr || (instance->id != m_currentA && instance->id != m_currentB) || n < 0)
        return -1;
    int32_t prev = 0;
    for (int32_t i = 0; i < m_current.count; ++i) {
        if (n < prev + m_current.pointCounts[i]) {
            *within = n - prev;
            return i;
        }
        prev += m_current.pointCounts[i];
    }
    return -1;
}

// Sums the points over the merged manifolds, so valid n for the getters run from 0 to this minus
// one. A pair with a sensor gives 0.
int32_t CPhysicsWorld::GetCollisionPointCount(const CInstance* instance) const {
    if (!m_dispatching || instance == nullptr || (instance->id != m_currentA && instance->id != m_currentB)) return 0;
    int32_t total = 0;
    for (int32_t i = 0; i < m_current.count; ++i) total += m_current.pointCounts[i];
    return total;
}

bool CPhysicsWorld::GetCollisionPoint(const CInstance* instance, int32_t n, float* x, float* y) const {
    int32_t k = 0;
    const int32_t slot = PointSlot(instance, n, &k);
    if (slot < 0) return false;
    // Stored points are in physics units; dividing by the scale brings them back to room units.
    // The outputs are written only when the point exists.
    const float inv = static_cast<float>(1.0 / static_cast<double>(scale));
    *x = m_current.world[slot].points[k][0] * inv;
    *y = m_current.world[slot].points[k][1] * inv;
    return true;
}

// The normal is a direction and is not scaled. Both instances of the pair read the same one; it is
// not turned round for the second.
bool CPhysicsWorld::GetCollisionNormal(const CInstance* instance, int32_t n, float* x, float* y) const {
    int32_t k = 0;
    const int32_t slot = PointSlot(instance, n, &k);
    if (slot < 0) return false;
    *x = m_current.world[slot].normalX;
    *y = m_current.world[slot].normalY;
    return true;
}

// ---- Categories ----

int32_t CPhysicsWorld::PartnerCount(int32_t objectIndex) const {
    // Counts pair entries, not distinct partners. An object paired with itself counts once because
    // of the else, and an entry whose other side is -1 is empty and does not count.
    int32_t n = 0;
    for (const CollisionPair& p : g_CollisionPairs) {
        if (p.first == objectIndex && p.second != -1)
            ++n;
        else if (p.second == objectIndex && p.first != -1)
            ++n;
    }
    return n;
}

// Climbs while the parent has as many partners as the object, and returns the highest such
// ancestor. If a child and its parent each have 3 partners they share one category bit; if the
// parent has 2, the child is its own owner. Only the counts are compared.
int32_t CPhysicsWorld::FindCategoryOwner(int32_t objectIndex, int32_t partners) const {
    int32_t owner = objectIndex;
    const CObject* current = Object_Lookup(objectIndex);
    // A parent chain that loops is refused at load; the bound is there all the same.
    for (int32_t guard = 0; current != nullptr && guard < 100000; ++guard) {
        const CObject* parent = Object_Parent(current);
        if (parent == nullptr || PartnerCount(parent->index) != partners) break;
        owner = parent->index;
        current = parent;
    }
    return owner;
}

int32_t CPhysicsWorld::AssignCategory(int32_t owner) {
    // Looks for an existing slot before taking a free one, so an owner does not use up two of the
    // limited bits.
    for (int32_t i = 0; i < PHYSICS_CATEGORY_COUNT; ++i)
        if (categories[i].object == owner) return i;
    for (int32_t i = 0; i < PHYSICS_CATEGORY_COUNT; ++i) {
        if (categories[i].object != -1) continue;
        categories[i].object = owner;
        // Slot i owns bit i: slot 3 gets category 8. The mask begins empty and is filled by
        // CategoryForObject.
        categories[i].category = 1u << i;
        categories[i].mask = 0;
        m_filtersStale = true;
        return i;
    }
    char message[512];
    const char* name = Object_GetName(owner);
    std::snprintf(message, sizeof message,
                  "Unable to assign a collision category for object %s.\nConsider using parenting to reduce collision "
                  "overheads where possible.",
                  name != nullptr ? name : "");
    Code_Error(message, false);
    return -1;
}

// Returns the slot, or -1 both when the object takes part in no collision pair and when the slots
// have run out.
int32_t CPhysicsWorld::CategoryForObject(int32_t objectIndex) {
    const int32_t partners = PartnerCount(objectIndex);
    if (partners == 0) return -1;
    const int32_t slot = AssignCategory(FindCategoryOwner(objectIndex, partners));
    if (slot < 0) return -1;
    for (const CollisionPair& p : g_CollisionPairs) {
        int32_t partner = -1;
        if (p.first == objectIndex && p.second != -1)
            partner = p.second;
        else if (p.second == objectIndex && p.first != -1)
            partner = p.first;
        if (partner < 0) continue;
        // Links are made in both directions, since ShouldCollide wants both. Joining slot 0 (bit
        // 1) to slot 2 (bit 4) adds 4 to the first mask and 1 to the second. A partner that owns
        // no slot at this moment is passed over.
        for (PhysicsCategory& other : categories) {
            if (other.object != partner) continue;
            // Only a bit that is really new marks the filters stale, so repeated binds of known
            // objects do not cause a walk over the whole world.
            if ((categories[slot].mask & other.category) == 0 || (other.mask & categories[slot].category) == 0)
                m_filtersStale = true;
            categories[slot].mask |= other.category;
            other.mask |= categories[slot].category;
        }
    }
    return slot;
}

// Brings fixtures made earlier up to date after categories or masks have changed. It costs a visit
// to every body, hence the flag, and SetBits skips the fixtures whose bits already match.
void CPhysicsWorld::RefreshFilters() {
    if (!m_filtersStale) return;
    m_filtersStale = false;
    for (b2Body* b = world->GetBodyList(); b != nullptr; b = b->GetNext()) {
        const CInstance* inst = Physics_BodyInstance(b);
        // Bodies without a category keep the zero bits they were bound with.
        if (inst == nullptr || inst->physics == nullptr || inst->physics->category < 0) continue;
        const PhysicsCategory& c = categories[inst->physics->category];
        for (b2Fixture* f = b->GetFixtureList(); f != nullptr; f = f->GetNext())
            PhysicsFixture_SetBits(f, c.category, c.mask);
    }
}
