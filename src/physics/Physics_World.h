// A room's physics world over Box2D: the library world, its step with sub-steps by the update
// speed, the instances it moves, the collision categories that decide which bodies meet, and the
// contacts gathered during a step that become collision events after it. Units: metres are
// pixels times the world's scale; script angles are degrees with y down.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>
#include <vector>

#include "physics/Physics_Liquid.h"

class CInstance;
class CPhysicsObject;
class CPhysicsFixture;
class CPhysicsWorld;

constexpr int32_t PHYSICS_CATEGORY_COUNT = 32;
constexpr int32_t PHYSICS_CONTACT_MANIFOLDS = 8;
constexpr double PHYSICS_PI = 3.1415927410125732;

// A contact's manifold in world space (metres): its normal and two points.
struct PhysicsWorldManifold {
    float normalX, normalY;
    float points[2][2];
};

// The contacts of one pair of fixtures gathered in a step: up to eight manifolds.
struct PhysicsContact {
    int32_t count = 0;
    b2Fixture* fixtureA = nullptr;  // null once that fixture was destroyed
    b2Fixture* fixtureB = nullptr;
    // Only the first `count` slots are set (and read): a new record leaves the rest as they
    // are, so that gathering thousands of contacts a step does not clear them.
    int32_t pointCounts[PHYSICS_CONTACT_MANIFOLDS];
    PhysicsWorldManifold world[PHYSICS_CONTACT_MANIFOLDS];

    PhysicsContact() {}  // not "= default": value-initialising would then zero the slots
    void AddManifold(int32_t pointCount, const PhysicsWorldManifold& manifold);
    // Takes another record's fixtures and its `count` slots.
    void CopyFrom(const PhysicsContact& other);
};

// A collision category slot: the object owning it and its 32-bit bits.
struct PhysicsCategory {
    int32_t object = -1;
    uint32_t category = 0;
    uint32_t mask = 0;
};

// The listener that gathers contacts into the world's stack.
class CRunnerContactListener : public b2ContactListener {
public:
    explicit CRunnerContactListener(CPhysicsWorld* world) : m_world(world) {}
    void BeginContact(b2Contact* contact) override;
    void EndContact(b2Contact*) override {}
    void PreSolve(b2Contact*, const b2Manifold*) override {}
    void PostSolve(b2Contact* contact, const b2ContactImpulse*) override;

private:
    CPhysicsWorld* m_world;
};

// The filter with 32-bit category and mask bits kept per fixture (the library's are 16-bit):
// the group rule first, then the bits.
class CRunnerContactFilter : public b2ContactFilter {
public:
    bool ShouldCollide(b2Fixture* a, b2Fixture* b) override;
};

// The 32-bit bits of a fixture, kept in its user data word.
uint32_t PhysicsFixture_Category(b2Fixture* f);
uint32_t PhysicsFixture_Mask(b2Fixture* f);
// Sets both and refilters the fixture's contacts when they changed.
void PhysicsFixture_SetBits(b2Fixture* f, uint32_t category, uint32_t mask);

class CPhysicsDebugRender;
class IBuffer;

// The shape of the particle group under construction.
struct PhysicsGroupShape {
    enum Kind : int32_t { NONE = -1, CIRCLE = 0, BOX = 1, POLYGON = 2 };
    Kind kind = NONE;
    float radius = 0.0f;
    float halfWidth = 0.0f, halfHeight = 0.0f;
    b2Vec2 points[b2_maxPolygonVertices];
    int32_t count = 0;
};

// What DrawParticlesExt draws every particle with instead of its own colour.
struct PhysicsParticleLook {
    float xScale = 1.0f, yScale = 1.0f;
    float angle = 0.0f;  // radians
    uint32_t colour = 0;  // 0xAARRGGBB
};

class CPhysicsWorld {
public:
    CPhysicsWorld(float scale, int32_t roomSpeed);
    // A world with another's update speed, iterations, scale and gravity; nothing else.
    explicit CPhysicsWorld(const CPhysicsWorld& other);
    CPhysicsWorld& operator=(const CPhysicsWorld&) = delete;
    // Destruction: every body leaves its instance, every joint record goes, then the world.
    ~CPhysicsWorld();

    b2World* world = nullptr;
    float scale = 0.1f;
    int32_t updateSpeed = 30;
    int32_t iterations = 10;
    bool paused = false;
    PhysicsCategory categories[PHYSICS_CATEGORY_COUNT];

    void SetGravity(float x, float y);
    // The per-step update (room speed, whether some instance follows a path).
    void Update(int32_t roomSpeed, bool anyPath);

    // Fixtures and bodies.
    int32_t BindFixture(CPhysicsFixture* fixture, CInstance* instance, float offsetX, float offsetY);
    bool TestOverlap(CInstance* instance, CInstance* other, float x, float y, float angle);

    // Categories. CategoryForObject marks the filters stale when it gives out a category or
    // widens a mask; RefreshFilters then brings every fixture's bits up to date (and does nothing
    // while they are), so that making N bodies of known objects does not walk the world N times.
    int32_t CategoryForObject(int32_t objectIndex);
    void RefreshFilters();
    bool m_filtersStale = false;

    // Contacts.
    void AddContact(b2Contact* contact);
    void ScrubFixture(const b2Fixture* fixture);
    void DispatchContacts();
    int32_t GetCollisionPointCount(const CInstance* instance) const;
    bool GetCollisionPoint(const CInstance* instance, int32_t n, float* x, float* y) const;
    bool GetCollisionNormal(const CInstance* instance, int32_t n, float* x, float* y) const;
    size_t PendingContacts() const { return m_contacts.size(); }

    // Debug drawing of the whole world with the script's flags.
    void DrawDebug(uint32_t flags);

    // Liquid particles: positions and lengths in pixels, angles in degrees, as scripts give them.
    CLiquidSystem liquid;
    LiquidGroupDef groupDef;
    PhysicsGroupShape groupShape;
    int32_t CreateParticle(uint32_t flags, float x, float y, float vx, float vy, uint32_t colour, double alpha,
                           int32_t category);
    void DeleteParticle(int32_t index);
    void ParticleGroupBegin(uint32_t flags, uint32_t groupFlags, float x, float y, double angle, float vx, float vy,
                            double angularVelocity, uint32_t colour, double alpha, float strength, int32_t category);
    void ParticleGroupCircle(float radius);
    void ParticleGroupBox(float halfWidth, float halfHeight);
    void ParticleGroupPolygon();
    void ParticleGroupAddPoint(float x, float y);
    int32_t ParticleGroupEnd();
    void SetParticleFlags(int32_t index, uint32_t flags);
    void SetCategoryFlags(int32_t category, uint32_t flags);
    void DeleteParticlesInCircle(float x, float y, float radius);
    void DeleteParticlesInBox(float x, float y, float halfWidth, float halfHeight);
    void DeleteParticlesInPolygon(const float* xy, int32_t count);
    void GetParticleData(IBuffer* buffer, uint32_t dataFlags, int32_t first, int32_t end);
    // look null: each particle in its own colour, unscaled.
    void DrawParticles(uint32_t typeMask, int32_t category, int32_t sprite, int32_t frame, const PhysicsParticleLook* look);

private:
    void Install();
    void InstallDebugDraw();
    void RemoveDebugDraw();
    // The liquid particles: one step after the bodies per sub-step, and their teardown.
    void StepParticles(float dt);
    void DestroyParticles();
    void SavePreviousPositions();
    void SyncInstances();
    void MovePathBodies();
    int32_t PartnerCount(int32_t objectIndex) const;
    int32_t FindCategoryOwner(int32_t objectIndex, int32_t partners) const;
    int32_t AssignCategory(int32_t owner);
    // The slot of a world manifold point n of the dispatched record, or -1.
    int32_t PointSlot(const CInstance* instance, int32_t n, int32_t* within) const;

    CRunnerContactListener* m_listener = nullptr;
    CRunnerContactFilter* m_filter = nullptr;
    CPhysicsDebugRender* m_debug = nullptr;
    std::vector<PhysicsContact> m_contacts;
    // Index into m_contacts of each fixture pair gathered in this step (lookup only): an
    // open-addressed table whose slots count as empty unless they carry the current generation,
    // so that clearing it is one increment and gathering allocates nothing once it has grown.
    struct PairSlot {
        const b2Fixture* a = nullptr;
        const b2Fixture* b = nullptr;
        uint32_t index = 0;
        uint32_t generation = 0;
    };
    std::vector<PairSlot> m_pairSlots;
    uint32_t m_pairGeneration = 1;
    size_t m_pairCount = 0;
    PairSlot* FindPair(const b2Fixture* a, const b2Fixture* b);
    void ClearPairs();
    // The record whose events run, with its two instances' ids taken when it was popped.
    bool m_dispatching = false;
    PhysicsContact m_current;
    int32_t m_currentA = 0, m_currentB = 0;
};

// The world of a room's run-time copy, or null.
CPhysicsWorld* Physics_CurrentWorld();
