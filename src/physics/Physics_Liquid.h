// The liquid particles of a physics world: single particles and groups that flow, stick or hold
// their shape, stepped once per sub-step after the bodies. Everything is in the library's units
// (metres, seconds, radians). Particles live in arrays indexed by particle index; a group owns a
// contiguous run of indices, and indices close up when particles are removed. Neighbours are
// found through a hashed grid of cells one diameter wide, so a step costs time in proportion to
// the particles and their contacts; once the arrays have grown, a step allocates nothing.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>
#include <vector>

// Particle flags.
enum LiquidParticleFlag : uint32_t {
    LIQUID_WATER = 0,
    LIQUID_ZOMBIE = 1u << 1,    // removed at the start of the next step
    LIQUID_WALL = 1u << 2,      // never moves
    LIQUID_SPRING = 1u << 3,    // keeps its distance to the neighbours it had when made
    LIQUID_ELASTIC = 1u << 4,   // keeps the offsets to those neighbours
    LIQUID_VISCOUS = 1u << 5,   // takes on its neighbours' velocity
    LIQUID_POWDER = 1u << 6,    // pushes neighbours apart, no pressure
    LIQUID_TENSILE = 1u << 7,   // surface tension
    LIQUID_COLOUR_MIXING = 1u << 8,
};
// Group flags.
enum LiquidGroupFlag : uint32_t {
    LIQUID_GROUP_SOLID = 1u << 0,  // other particles do not enter it
    LIQUID_GROUP_RIGID = 1u << 1,  // moves as one rigid body
};

struct LiquidColour {
    uint8_t r = 0, g = 0, b = 0, a = 0;
};

// What a particle or a group is made with.
struct LiquidParticleDef {
    uint32_t flags = 0;
    b2Vec2 position{0.0f, 0.0f};
    b2Vec2 velocity{0.0f, 0.0f};
    LiquidColour colour;
    int32_t userData = 0;
};
struct LiquidGroupDef {
    uint32_t flags = 0;
    uint32_t groupFlags = 0;
    b2Vec2 position{0.0f, 0.0f};
    float angle = 0.0f;
    b2Vec2 linearVelocity{0.0f, 0.0f};
    float angularVelocity = 0.0f;
    LiquidColour colour;
    float strength = 1.0f;
    int32_t userData = 0;
};

struct CLiquidGroup {
    int32_t start = 0, end = 0;  // its particle indices
    uint32_t groupFlags = 0;
    float strength = 1.0f;
    int32_t handle = -1;         // its entry in the handle table, -1 once detached
    int32_t serial = 0;          // creation order, which orders the groups
    b2Transform transform;       // follows the particles for rigid groups
    b2Vec2 linearVelocity{0.0f, 0.0f};
    float angularVelocity = 0.0f;
    int32_t Count() const { return end - start; }
};

class CLiquidSystem {
public:
    CLiquidSystem();
    ~CLiquidSystem();
    CLiquidSystem(const CLiquidSystem&) = delete;
    CLiquidSystem& operator=(const CLiquidSystem&) = delete;

    // Parameters (the library's defaults). maxCount 0 means no maximum.
    int32_t maxCount = 0;
    float radius = 1.0f;
    float density = 1.0f;
    float damping = 1.0f;
    float gravityScale = 1.0f;

    int32_t Count() const { return static_cast<int32_t>(m_flags.size()); }
    // The new particle's index, or -1 when the system is full.
    int32_t CreateParticle(const LiquidParticleDef& def);
    // Marks a particle as a zombie (removed at the next step); false for an index out of range.
    bool DestroyParticle(int32_t index);
    // Marks every particle whose centre lies inside the shape placed by xf.
    void DestroyParticlesInShape(const b2Shape& shape, const b2Transform& xf);

    // A new group filled with particles on a lattice inside the shape (null: no particles);
    // returns its handle, or -1 when the lattice would hold more particles than a system can.
    int32_t CreateGroup(const LiquidGroupDef& def, const b2Shape* shape);
    // The group of a handle, or null when it names none.
    CLiquidGroup* Group(int32_t handle) const;
    // B's particles join A's; B's handle becomes free. Nothing for a group joined to itself.
    void JoinGroups(int32_t handleA, int32_t handleB);
    // Marks the group's particles as zombies and frees its handle at once.
    void DestroyGroup(int32_t handle);
    void SetGroupFlags(int32_t handle, uint32_t flags);

    // Group figures (library units).
    float GroupMass(const CLiquidGroup& g) const;
    float GroupInertia(const CLiquidGroup& g) const;
    b2Vec2 GroupCentre(const CLiquidGroup& g) const;
    b2Vec2 GroupLinearVelocity(const CLiquidGroup& g) const;
    float GroupAngularVelocity(const CLiquidGroup& g) const;
    float ParticleMass() const;

    // Per particle.
    uint32_t Flags(int32_t i) const { return m_flags[static_cast<size_t>(i)]; }
    void SetFlags(int32_t i, uint32_t flags) {
        m_flags[static_cast<size_t>(i)] = flags;
        m_allFlags |= flags;
    }
    const b2Vec2& Position(int32_t i) const { return m_position[static_cast<size_t>(i)]; }
    const b2Vec2& Velocity(int32_t i) const { return m_velocity[static_cast<size_t>(i)]; }
    const LiquidColour& Colour(int32_t i) const { return m_colour[static_cast<size_t>(i)]; }
    int32_t UserData(int32_t i) const { return m_userData[static_cast<size_t>(i)]; }

    // One step of dt seconds in the world's gravity, colliding with its fixtures.
    void Step(b2World* world, float dt);
    // Frees every particle and group.
    void Clear();

private:
    struct Contact {
        int32_t a, b;
        float weight;
        b2Vec2 normal;  // from a to b
    };
    struct BodyContact {
        int32_t index;
        b2Body* body;
        float weight;
        float distance;  // from the particle's centre to the surface
        b2Vec2 normal;   // out of the fixture, toward the particle
    };
    struct Pair {
        int32_t a, b;
        float length;
        b2Vec2 offset;  // b - a when made (elastic)
        uint32_t flags;
    };

    int32_t Append(const LiquidParticleDef& def, int32_t group);
    CLiquidGroup* NewGroup(const LiquidGroupDef& def);
    int32_t TakeHandle(CLiquidGroup* g);
    void MakePairs(int32_t start, int32_t end);
    // Removes the zombies, closes the indices up and frees groups left empty.
    void RemoveZombies();
    // Puts the particles in a new order: order[k] is the old index of new index k.
    void Reorder(const std::vector<int32_t>& order);
    void UpdateGroupRanges();
    void DeleteGroup(CLiquidGroup* g);

    void BuildGrid();
    void FindContacts();
    void FindBodyContacts(b2World* world);
    void SolveRigid(float dt);

    float Diameter() const { return 2.0f * radius; }
    bool Full() const;

    // Particle arrays.
    std::vector<uint32_t> m_flags;
    std::vector<b2Vec2> m_position;
    std::vector<b2Vec2> m_velocity;
    std::vector<LiquidColour> m_colour;
    std::vector<int32_t> m_userData;
    std::vector<int32_t> m_group;  // serial of its group, -1 for none
    // Scratch of a step.
    std::vector<float> m_weight;
    std::vector<b2Vec2> m_accumulation;
    std::vector<int32_t> m_cellX, m_cellY;
    std::vector<int32_t> m_bucketStart;
    std::vector<int32_t> m_cursor;
    std::vector<uint8_t> m_solid;  // in a solid group
    std::vector<int32_t> m_sorted;
    std::vector<Contact> m_contacts;
    std::vector<BodyContact> m_bodyContacts;
    std::vector<b2Fixture*> m_fixtures;
    std::vector<int32_t> m_remap;
    std::vector<Pair> m_pairs;
    uint32_t m_bucketMask = 0;
    uint32_t m_allFlags = 0;

    // Groups in creation order, and the handle table scripts address them by.
    std::vector<CLiquidGroup*> m_groups;
    std::vector<CLiquidGroup*> m_handles;
    int32_t m_nextSerial = 0;
};
