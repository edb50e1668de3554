// Particle systems: the live particles and the emitters of a system, their update once per step
// (life pass with step and death spawns, motion, ageing, streams), bursts, drawing and the depth
// queries of the room drawer. Systems live in a table whose index is the script id, emitters in
// a table of their system. Main thread only.
//
// A system holds at most kParticleSystemMaxParticles particles: creation beyond the bound (a
// burst, part_particles_create, the spawns of one life pass) stops there with one runner-log
// line. The bound also ends a life pass whose step and death spawns form a cycle of types.
// The records are charged to the memory budget of script data: creation that would grow them
// past it stops at the records there are, with one non-fatal error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int64_t kParticleSystemMaxParticles = int64_t(1) << 22;
// The bound in force: kParticleSystemMaxParticles (lowered only by tests).
extern int64_t g_ParticleSystemBound;
// The depth floor of the room drawer: no automatically drawn system at or below it.
constexpr float kParticleNoDepth = -1000000000.0f;

// Emitter region shapes and distributions.
enum ParticleRegionShape : int32_t { PRS_RECTANGLE = 0, PRS_ELLIPSE = 1, PRS_DIAMOND = 2, PRS_LINE = 3 };
enum ParticleDistribution : int32_t { PD_LINEAR = 0, PD_GAUSSIAN = 1, PD_INVGAUSSIAN = 2 };

struct Particle {
    uint8_t alive = 0;
    int32_t type = 0;
    int32_t age = 0;
    int32_t life = 0;
    float x = 0.0f, y = 0.0f, xPrevious = 0.0f, yPrevious = 0.0f;
    float speed = 0.0f, direction = 0.0f, angle = 0.0f;
    uint32_t colour = 0;
    float alpha = 0.0f, size = 0.0f;
    int32_t frameOffset = 0;
    int32_t seed = 0;
};

// The records of a system: an array that grows only through reserve, which answers false, with
// the records untouched, when the memory cannot be had (a request a game chooses the size of
// fails instead of ending the process). size() records are in use; reserve keeps them.
class ParticleRecords {
public:
    ParticleRecords() = default;
    ~ParticleRecords() { clear(); }
    ParticleRecords(const ParticleRecords&) = delete;
    ParticleRecords& operator=(const ParticleRecords&) = delete;

    Particle* data() { return m_data; }
    const Particle* data() const { return m_data; }
    Particle* begin() { return m_data; }
    Particle* end() { return m_data + m_size; }
    const Particle* begin() const { return m_data; }
    const Particle* end() const { return m_data + m_size; }
    Particle& operator[](size_t i) { return m_data[i]; }
    const Particle& operator[](size_t i) const { return m_data[i]; }
    size_t size() const { return m_size; }
    size_t capacity() const { return m_capacity; }
    bool reserve(size_t records);
    // Within the capacity only; new records are fresh.
    void resize(size_t records);
    // Frees every record.
    void clear();

private:
    Particle* m_data = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

struct ParticleEmitter {
    uint8_t inUse = 0;
    int32_t number = 0;
    float xMin = 0.0f, xMax = 0.0f, yMin = 0.0f, yMax = 0.0f;
    int32_t distribution = PD_LINEAR;
    int32_t shape = PRS_RECTANGLE;
    int32_t type = 0;
};

struct ParticleSystem {
    // The records; the first `count` are the live particles (the array grows in steps of 100).
    ParticleRecords particles;
    int64_t count = 0;
    std::vector<ParticleEmitter*> emitters;
    uint8_t oldestFirst = 1;
    float depth = 0.0f;
    float x = 0.0f, y = 0.0f;
    uint8_t autoUpdate = 1, autoDraw = 1;
    // The bound was met and logged; logged again only after the system fell below it.
    bool boundLogged = false;
    // Bytes of the memory budget the records hold; a growth the budget refused was reported
    // (again only after the records grew or were freed).
    int64_t budgetBytes = 0;
    bool budgetReported = false;
};

// A value of [min, max) by distribution (random(1) draws of the script generator).
float Particle_RandomInRange(float min, float max, int32_t distribution);
// Fills a new particle of a type at (x, y).
void Particle_Init(float x, float y, int32_t type, Particle* p);
// Colour_Lerp's merge of two script colours, quicker for an amount in [0, 1] (the fading colour
// modes), the same value for every amount.
uint32_t Particle_FadeColour(int32_t a, int32_t b, float amount);
// The colour of a particle at its age (a new particle takes its first colour).
void Particle_UpdateColour(Particle* p, const struct ParticleType* t);

int32_t ParticleSystem_Create();
void ParticleSystem_Destroy(int32_t index);
void ParticleSystem_DestroyAll();
bool ParticleSystem_Exists(int32_t index);
ParticleSystem* ParticleSystem_Get(int32_t index);
// The size of the system table (the highest index in use + 1 at most).
int32_t ParticleSystem_Count();
void ParticleSystem_Clear(int32_t index);
void ParticleSystem_ClearParticles(int32_t index);
int64_t ParticleSystem_ParticleCount(int32_t index);
void ParticleSystem_SetDrawOrder(int32_t index, bool oldestFirst);
void ParticleSystem_SetDepth(int32_t index, float depth);
void ParticleSystem_SetPosition(int32_t index, float x, float y);
void ParticleSystem_SetAutoUpdate(int32_t index, bool on);
void ParticleSystem_SetAutoDraw(int32_t index, bool on);
void ParticleSystem_Update(int32_t index);
void ParticleSystem_UpdateAll();
// The passes of an update, in their order (the benchmarks time them one by one).
void ParticleSystem_StepSpawn(int32_t index);
void ParticleSystem_Move(int32_t index);
void ParticleSystem_Age(int32_t index);

void ParticleSystem_CreateParticles(int32_t index, float x, float y, int32_t type, int64_t n);
void ParticleSystem_CreateParticlesColour(int32_t index, float x, float y, int32_t type, uint32_t colour, int64_t n);

int32_t ParticleEmitter_Create(int32_t system);
void ParticleEmitter_Destroy(int32_t system, int32_t emitter);
void ParticleEmitter_DestroyAll(int32_t system);
bool ParticleEmitter_Exists(int32_t system, int32_t emitter);
void ParticleEmitter_Clear(int32_t system, int32_t emitter);
void ParticleEmitter_SetRegion(int32_t system, int32_t emitter, float xMin, float xMax, float yMin, float yMax,
                               int32_t shape, int32_t distribution);
void ParticleEmitter_Stream(int32_t system, int32_t emitter, int32_t type, int32_t number);
void ParticleEmitter_Burst(int32_t system, int32_t emitter, int32_t type, int64_t n);

// Drawing (Particle_Draw.cpp).
void ParticleSystem_Draw(int32_t index);
float ParticleSystem_MaxDepth();
float ParticleSystem_NextDepthBelow(float depth);
void ParticleSystem_DrawAtDepth(float depth);
void Particle_CreateShapeTextures();
void Particle_FreeShapeTextures();
// The texture-table index of a shape's texture (-1 when it was not made), and of the white one.
int32_t Particle_ShapeTexture(int32_t shape);

// Start-up: every type and system goes. End of the run: systems, types and shape textures.
void Particle_Reset();
void Particle_Shutdown();
