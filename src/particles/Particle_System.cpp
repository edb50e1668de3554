#include "particles/Particle_System.h"

#include "foundation/Colour.h"
#include "foundation/Console.h"
#include "foundation/MemoryBudget.h"
#include "foundation/Random.h"
#include "graphics/Graphics_Draw.h"
#include "particles/Particle_Effects.h"
#include "particles/Particle_Types.h"
#include "vm/Code_Error.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <type_traits>

namespace {
std::vector<ParticleSystem*> s_systems;

constexpr double kDegreesToRadians = 3.14159265358979323846 / 180.0;
constexpr double kRadiansToDegrees = 180.0 / 3.14159265358979323846;
constexpr double kSixth = 0.1666666716337204;
// Particle arrays grow by this many records when full.
constexpr int64_t kParticleGrowStep = 100;

// Truncation toward zero of a value that may lie outside int32 (NaN and such give 0).
int32_t TruncInt32(double d) { return (d > -2147483649.0 && d < 2147483648.0) ? static_cast<int32_t>(d) : 0; }
int64_t TruncInt64(double d) {
    return (d > -9223372036854775808.0 && d < 9223372036854775808.0) ? static_cast<int64_t>(d) : 0;
}

// Makes room for `size` records, charged to the memory budget: the array grows by at least
// half again (so that records added a few at a time are not copied each time), or by just what
// is asked when the budget (or the memory) cannot hold that. False, with nothing changed, when it
// cannot hold even that; *budgetRefused tells whether the budget refused it.
bool ChargeRecords(ParticleSystem* s, int64_t size, bool* budgetRefused) {
    const int64_t reserved = static_cast<int64_t>(s->particles.capacity());
    if (size <= reserved) return true;
    constexpr int64_t kRecord = static_cast<int64_t>(sizeof(Particle));
    *budgetRefused = false;
    for (int64_t records : {std::max(size, reserved + reserved / 2), size}) {
        const int64_t bytes = records * kRecord;
        if (!MemoryBudget_Take(bytes - s->budgetBytes)) {
            *budgetRefused = true;
            continue;
        }
        *budgetRefused = false;
        if (!s->particles.reserve(static_cast<size_t>(records))) {
            MemoryBudget_Give(bytes - s->budgetBytes);
            continue;
        }
        s->budgetBytes = bytes;
        s->budgetReported = false;
        return true;
    }
    return false;
}

// The budget refused the records (or the memory for them could not be had): one non-fatal error.
void ReportRefused(ParticleSystem* s, int32_t index, int64_t size, bool budgetRefused) {
    if (s->budgetReported) return;
    s->budgetReported = true;
    char message[200];
    if (budgetRefused)
        std::snprintf(message, sizeof message,
                      "Out of memory: particle system %d of %lld particles does not fit the memory budget of %lld bytes",
                      index, static_cast<long long>(size), static_cast<long long>(MemoryBudget_Limit()));
    else
        std::snprintf(message, sizeof message, "Out of memory: particle system %d of %lld particles cannot be allocated",
                      index, static_cast<long long>(size));
    Code_Error(message, false);
}

// Room for n more particles: at most up to the bound (logged once while the system stays at it),
// the array grown once to hold them. Answers how many may be made.
int64_t Reserve(ParticleSystem* s, int32_t index, int64_t n) {
    const int64_t room = g_ParticleSystemBound - s->count;
    if (n > room) {
        n = room > 0 ? room : 0;
        if (!s->boundLogged) {
            s->boundLogged = true;
            g_pRunnerLog->Output("Particle system %d holds %lld particles, the most it may: no more are created\n",
                                 index, static_cast<long long>(g_ParticleSystemBound));
        }
    }
    const int64_t needed = s->count + n;
    const int64_t capacity = static_cast<int64_t>(s->particles.size());
    if (needed > capacity) {
        // Whole steps of 100 records, as growing one step at a time would leave it.
        const int64_t steps = (needed - capacity + kParticleGrowStep - 1) / kParticleGrowStep;
        const int64_t size = capacity + steps * kParticleGrowStep;
        bool budgetRefused = false;
        if (!ChargeRecords(s, size, &budgetRefused)) {
            ReportRefused(s, index, size, budgetRefused);
            return capacity - s->count;
        }
        s->particles.resize(static_cast<size_t>(size));
    }
    return n;
}

void CreateParticles(int32_t index, float x, float y, int32_t type, int64_t n, const uint32_t* colour) {
    ParticleSystem* s = ParticleSystem_Get(index);
    if (s == nullptr) {
        g_pRunnerLog->Output("part_particles_create :: particle system does not exist!\n");
        return;
    }
    if (!ParticleType_Exists(type)) {
        g_pRunnerLog->Output("part_particles_create :: particle type does not exist!\n");
        return;
    }
    if (n <= 0) return;
    n = Reserve(s, index, n);
    for (int64_t k = 0; k < n; ++k) {
        Particle& p = s->particles[static_cast<size_t>(s->count)];
        p = Particle();
        Particle_Init(x, y, type, &p);
        if (colour != nullptr) p.colour = *colour;
        ++s->count;
    }
}

// A particle's spawn rule: n > 0 makes n, n < 0 one with chance 1 in -n.
int64_t SpawnCount(int32_t n) {
    if (n > 0) return n;
    if (n < 0 && TruncInt64(Random_Real(1.0) * -static_cast<double>(n)) == 0) return 1;
    return 0;
}

// Direction and speed from a motion vector in screen axes (y down).
void MotionFromVector(Particle* p, double vx, double vy) {
    if (vx == 0.0 && vy == 0.0) {
        p->speed = 0.0f;
        return;
    }
    double direction;
    if (vx == 0.0) {
        direction = vy > 0.0 ? 270.0 : 90.0;
    } else {
        direction = -std::atan2(vy, vx) * kRadiansToDegrees;
        if (direction < 0.0) direction += 360.0;
        if (direction >= 360.0) direction -= 360.0;
    }
    p->direction = static_cast<float>(direction);
    p->speed = static_cast<float>(std::sqrt(vx * vx + vy * vy));
}

// A triangle wave between 0 and 2.
constexpr double Fold(double v) { return v > 2.0 ? 4.0 - v : v; }

// The motion wiggles' factors less one over their periods: direction (age + seed x 3) mod 24 over
// 6, speed (age + seed x 4) mod 20 over 5, each folded.
struct MotionWiggles {
    double direction[24];
    double speed[20];
};
constexpr MotionWiggles MakeMotionWiggles() {
    MotionWiggles w{};
    for (int k = 0; k < 24; ++k) w.direction[k] = Fold(static_cast<double>(k) / 6.0) - 1.0;
    for (int k = 0; k < 20; ++k) w.speed[k] = Fold(static_cast<double>(k) / 5.0) - 1.0;
    return w;
}
constexpr MotionWiggles kWiggles = MakeMotionWiggles();

ParticleEmitter* EmitterOf(ParticleSystem* s, int32_t emitter) {
    if (s == nullptr || emitter < 0 || static_cast<size_t>(emitter) >= s->emitters.size()) return nullptr;
    return s->emitters[static_cast<size_t>(emitter)];
}
ParticleEmitter* EmitterInUse(int32_t system, int32_t emitter) {
    ParticleEmitter* e = EmitterOf(ParticleSystem_Get(system), emitter);
    return e != nullptr && e->inUse == 1 ? e : nullptr;
}

void FreeEmitters(ParticleSystem* s) {
    for (ParticleEmitter* e : s->emitters) delete e;
    s->emitters.clear();
    s->emitters.shrink_to_fit();
}

// The type of a particle, looked up again only where it differs from the one before.
struct TypeCache {
    int32_t type = -1;
    const ParticleType* t = nullptr;
    const ParticleType* Of(int32_t particleType) {
        if (particleType != type) {
            type = particleType;
            t = ParticleType_Get(particleType);
        }
        return t;
    }
};

// Calls fn(particle, type) for each live particle of a system whose type exists, in order.
template <typename Fn>
void ForEachTyped(ParticleSystem* s, Fn&& fn) {
    Particle* records = s->particles.data();
    TypeCache types;
    for (int64_t i = 0; i < s->count; ++i)
        if (const ParticleType* t = types.Of(records[i].type)) fn(&records[i], t);
}

void FreeParticles(ParticleSystem* s) {
    s->particles.clear();
    MemoryBudget_Give(s->budgetBytes);
    s->budgetBytes = 0;
    s->budgetReported = false;
    s->count = 0;
    s->boundLogged = false;
}
}  // namespace

int64_t g_ParticleSystemBound = kParticleSystemMaxParticles;

// ---- Random values and new particles ----

float Particle_RandomInRange(float min, float max, int32_t distribution) {
    const float range = max - min;
    if (range <= 0.0f) return min;
    if (distribution != PD_GAUSSIAN && distribution != PD_INVGAUSSIAN)
        return static_cast<float>(Random_Real(1.0) * range + min);
    float x;
    for (;;) {
        x = static_cast<float>((Random_Real(1.0) - 0.5) * 6.0);
        const float p = static_cast<float>(std::exp(static_cast<double>(static_cast<float>(x * x * -0.5))));
        if (Random_Real(1.0) < p) break;
    }
    if (distribution == PD_GAUSSIAN) return static_cast<float>((x + 3.0) * kSixth * range + min);
    if (x < 0.0f) x = static_cast<float>(x + 6.0);
    return static_cast<float>(x * kSixth * range + min);
}

namespace {
// The fading modes' colour of a particle that has aged (age > 0, life > 0); `e` is
// (float)age x 2.0 / (float)life, which the alpha shares.
inline uint32_t FadedColour(const ParticleType* t, const Particle* p, double e) {
    const int32_t* c = t->colour;
    if (t->colourMode == PCM_TWO) {
        float f = static_cast<float>(p->age) / static_cast<float>(p->life);
        if (f > 1.0f) f = 1.0f;
        return Particle_FadeColour(c[0], c[1], f);
    }
    float g = static_cast<float>(e);
    if (g > 2.0f) g = 2.0f;
    return g < 1.0f ? Particle_FadeColour(c[0], c[1], g) : Particle_FadeColour(c[1], c[2], static_cast<float>(g - 1.0));
}

inline double AgeFraction(const Particle* p) { return static_cast<float>(p->age) * 2.0 / static_cast<float>(p->life); }
}  // namespace

uint32_t Particle_FadeColour(int32_t a, int32_t b, float amount) {
    if (!(amount >= 0.0f && amount <= 1.0f)) return static_cast<uint32_t>(Colour_Lerp(a, b, amount));
    // Each channel lies in [0, 255 + 2^-16]: adding and taking away 2^52 rounds it half to even
    // as nearbyint does, and the byte needs no wrapping (256 can only come of 255.5 and above).
    constexpr double kRound = 4503599627370496.0;
    const double keep = static_cast<double>(1.0f - amount), take = static_cast<double>(amount);
    const auto channel = [&](int shift) {
        const double ak = static_cast<double>((a >> shift) & 0xFF), bk = static_cast<double>((b >> shift) & 0xFF);
        const double whole = (ak * keep + bk * take + kRound) - kRound;
        return (static_cast<uint32_t>(static_cast<int32_t>(whole)) & 0xFFu) << shift;
    };
    return channel(0) | channel(8) | channel(16);
}

void Particle_UpdateColour(Particle* p, const ParticleType* t) {
    const int32_t* c = t->colour;
    if (p->age > 0 && p->life > 0) {
        if (t->colourMode == PCM_TWO || t->colourMode == PCM_THREE) p->colour = FadedColour(t, p, AgeFraction(p));
        return;
    }
    // A new particle.
    switch (t->colourMode) {
    case PCM_RGB:
    case PCM_HSV: {
        int64_t v[3];
        for (int k = 0; k < 3; ++k)
            v[k] = TruncInt64(Particle_RandomInRange(static_cast<float>(static_cast<uint32_t>(c[2 * k])),
                                                     static_cast<float>(static_cast<uint32_t>(c[2 * k + 1])), PD_LINEAR));
        if (t->colourMode == PCM_RGB) {
            p->colour = static_cast<uint32_t>(Colour_PackRGB(static_cast<int32_t>(v[0] & 0xFF),
                                                             static_cast<int32_t>(v[1] & 0xFF),
                                                             static_cast<int32_t>(v[2] & 0xFF)));
        } else {
            const uint8_t hsv[3] = {static_cast<uint8_t>(v[0]), static_cast<uint8_t>(v[1]), static_cast<uint8_t>(v[2])};
            p->colour = static_cast<uint32_t>(Colour_HSVToInt(hsv));
        }
        break;
    }
    case PCM_MIX:
        p->colour = static_cast<uint32_t>(Colour_Lerp(c[0], c[1], static_cast<float>(Random_Real(1.0))));
        break;
    default:
        p->colour = static_cast<uint32_t>(c[0]);
        break;
    }
}

void Particle_Init(float x, float y, int32_t type, Particle* p) {
    const ParticleType* t = ParticleType_Get(type);
    if (t == nullptr) return;
    p->alive = 1;
    p->type = type;
    p->x = p->xPrevious = x;
    p->y = p->yPrevious = y;
    p->speed = Particle_RandomInRange(t->speedMin, t->speedMax, PD_LINEAR);
    p->direction = Particle_RandomInRange(t->dirMin, t->dirMax, PD_LINEAR);
    p->angle = Particle_RandomInRange(t->angMin, t->angMax, PD_LINEAR);
    p->life = TruncInt32(Particle_RandomInRange(static_cast<float>(t->lifeMin), static_cast<float>(t->lifeMax), PD_LINEAR));
    p->age = 0;
    Particle_UpdateColour(p, t);
    p->alpha = t->alpha1;
    p->size = Particle_RandomInRange(t->sizeMin, t->sizeMax, PD_LINEAR);
    p->frameOffset = t->randomFrame ? Random_IRandom(10000) : 0;
    p->seed = Random_IRandom(100000);
}

// ---- Records ----

static_assert(std::is_trivially_copyable_v<Particle> && std::is_trivially_destructible_v<Particle>,
              "particle records are moved as bytes");

bool ParticleRecords::reserve(size_t records) {
    if (records <= m_capacity) return true;
    if (records > SIZE_MAX / sizeof(Particle)) return false;
    void* grown = std::realloc(m_data, records * sizeof(Particle));
    if (grown == nullptr) return false;
    m_data = static_cast<Particle*>(grown);
    m_capacity = records;
    return true;
}

void ParticleRecords::resize(size_t records) {
    if (records > m_capacity) records = m_capacity;
    for (size_t i = m_size; i < records; ++i) new (&m_data[i]) Particle();
    m_size = records;
}

void ParticleRecords::clear() {
    std::free(m_data);
    m_data = nullptr;
    m_size = m_capacity = 0;
}

// ---- Systems ----

ParticleSystem* ParticleSystem_Get(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= s_systems.size()) return nullptr;
    return s_systems[static_cast<size_t>(index)];
}

int32_t ParticleSystem_Count() { return static_cast<int32_t>(s_systems.size()); }

bool ParticleSystem_Exists(int32_t index) { return ParticleSystem_Get(index) != nullptr; }

int32_t ParticleSystem_Create() {
    size_t slot = 0;
    while (slot < s_systems.size() && s_systems[slot] != nullptr) ++slot;
    if (slot == s_systems.size()) s_systems.push_back(nullptr);
    s_systems[slot] = new ParticleSystem();
    const int32_t index = static_cast<int32_t>(slot);
    ParticleSystem_Clear(index);
    return index;
}

void ParticleSystem_Destroy(int32_t index) {
    ParticleSystem* s = ParticleSystem_Get(index);
    if (s == nullptr) return;
    FreeParticles(s);
    FreeEmitters(s);
    delete s;
    s_systems[static_cast<size_t>(index)] = nullptr;
}

void ParticleSystem_DestroyAll() {
    for (size_t k = 0; k < s_systems.size(); ++k) ParticleSystem_Destroy(static_cast<int32_t>(k));
    s_systems.clear();
    s_systems.shrink_to_fit();
    // The effects' indices would name the next game's systems.
    Effect_ForgetSystems();
}

void ParticleSystem_Clear(int32_t index) {
    ParticleSystem* s = ParticleSystem_Get(index);
    if (s == nullptr) return;
    FreeParticles(s);
    FreeEmitters(s);
    s->oldestFirst = 1;
    s->depth = 0.0f;
    s->x = s->y = 0.0f;
    s->autoUpdate = s->autoDraw = 1;
}

void ParticleSystem_ClearParticles(int32_t index) {
    if (ParticleSystem* s = ParticleSystem_Get(index)) FreeParticles(s);
}

int64_t ParticleSystem_ParticleCount(int32_t index) {
    const ParticleSystem* s = ParticleSystem_Get(index);
    return s != nullptr ? s->count : 0;
}

void ParticleSystem_SetDrawOrder(int32_t index, bool oldestFirst) {
    if (ParticleSystem* s = ParticleSystem_Get(index)) s->oldestFirst = oldestFirst;
}
void ParticleSystem_SetDepth(int32_t index, float depth) {
    if (ParticleSystem* s = ParticleSystem_Get(index)) s->depth = depth;
}
void ParticleSystem_SetPosition(int32_t index, float x, float y) {
    if (ParticleSystem* s = ParticleSystem_Get(index)) {
        s->x = x;
        s->y = y;
    }
}
void ParticleSystem_SetAutoUpdate(int32_t index, bool on) {
    if (ParticleSystem* s = ParticleSystem_Get(index)) s->autoUpdate = on;
}
void ParticleSystem_SetAutoDraw(int32_t index, bool on) {
    if (ParticleSystem* s = ParticleSystem_Get(index)) s->autoDraw = on;
}

void ParticleSystem_CreateParticles(int32_t index, float x, float y, int32_t type, int64_t n) {
    CreateParticles(index, x, y, type, n, nullptr);
}

void ParticleSystem_CreateParticlesColour(int32_t index, float x, float y, int32_t type, uint32_t colour, int64_t n) {
    CreateParticles(index, x, y, type, n, &colour);
}

// ---- Update ----

namespace {
// The spawns of a particle at (x, y): a spawn rule's count of a type (see SpawnCount).
__attribute__((noinline)) void SpawnAt(int32_t index, float x, float y, int32_t number, int32_t type) {
    const int64_t n = SpawnCount(number);
    if (n > 0) ParticleSystem_CreateParticles(index, x, y, type, n);
}

// The life pass's work on particle i of a system (t its type, null when gone): ageing by a step,
// death with its spawns, or the step spawns. The spawns may move the records.
__attribute__((always_inline)) inline void LifeStep(int32_t index, ParticleSystem* s, int64_t i,
                                                    const ParticleType* t) {
    Particle* p = &s->particles[static_cast<size_t>(i)];
    ++p->age;
    if (p->age >= p->life) {
        p->alive = 0;
        if (t != nullptr && t->deathNumber != 0) SpawnAt(index, p->x, p->y, t->deathNumber, t->deathType);
        return;
    }
    if (t == nullptr || t->stepNumber == 0) return;
    if (t->stepType == p->type) {
        Code_Error("Error: a particle cannot spawn another of the same type", false);
        return;
    }
    SpawnAt(index, p->x, p->y, t->stepNumber, t->stepType);
}
}  // namespace

void ParticleSystem_StepSpawn(int32_t index) {
    ParticleSystem* s = ParticleSystem_Get(index);
    if (s == nullptr) return;
    // The count is read again after each particle: particles made during the pass are visited
    // by it too (the bound on the particles of a system ends a cycle of spawning types).
    TypeCache types;
    for (int64_t i = 0; i < s->count; ++i) LifeStep(index, s, i, types.Of(s->particles[static_cast<size_t>(i)].type));
    // Compaction: the live particles move down over the dead ones, in their order.
    Particle* records = s->particles.data();
    int64_t live = 0;
    for (int64_t i = 0; i < s->count; ++i) {
        if (!records[i].alive) continue;
        if (live != i) records[live] = records[i];
        ++live;
    }
    s->count = live;
}

namespace {
// Motion of one particle whose type exists.
__attribute__((always_inline)) inline void MoveOne(Particle* p, const ParticleType* t) {
    p->xPrevious = p->x;
    p->yPrevious = p->y;
    p->speed += t->speedIncr;
    if (p->speed < 0.0f) p->speed = 0.0f;
    p->direction += t->dirIncr;
    p->angle += t->angIncr;
    if (t->gravity != 0.0f) {
        const double d = static_cast<double>(p->direction) * kDegreesToRadians;
        const double vx = t->gravityX + p->speed * std::cos(d);
        const double vy = -t->gravityY - p->speed * std::sin(d);
        MotionFromVector(p, vx, vy);
    }
    double direction = p->direction, speed = p->speed;
    if (t->dirWiggle != 0.0f || t->speedWiggle != 0.0f) {
        const int64_t i = (static_cast<int64_t>(p->age) + static_cast<int64_t>(p->seed) * 3) % 24;
        const int64_t j = (static_cast<int64_t>(p->age) + static_cast<int64_t>(p->seed) * 4) % 20;
        direction += t->dirWiggle * (i >= 0 ? kWiggles.direction[i] : Fold(static_cast<double>(i) / 6.0) - 1.0);
        speed += t->speedWiggle * (j >= 0 ? kWiggles.speed[j] : Fold(static_cast<double>(j) / 5.0) - 1.0);
    }
    const double r = direction * kDegreesToRadians;
    p->x = static_cast<float>(p->x + std::cos(r) * speed);
    p->y = static_cast<float>(p->y - std::sin(r) * speed);
}

// Ageing of one particle whose type exists: size, colour and alpha.
__attribute__((always_inline)) inline void AgeOne(Particle* p, const ParticleType* t) {
    p->size += t->sizeIncr;
    if (p->size < 0.0f) p->size = 0.0f;
    // Only the fading modes change the colour of a particle that has aged.
    const bool fading = t->colourMode == PCM_TWO || t->colourMode == PCM_THREE;
    if (p->life < 1) {
        if (fading) Particle_UpdateColour(p, t);
        p->alpha = t->alpha2;
    } else {
        const double e = AgeFraction(p);
        if (fading) {
            if (p->age > 0)
                p->colour = FadedColour(t, p, e);
            else
                Particle_UpdateColour(p, t);
        }
        p->alpha = e < 1.0 ? static_cast<float>((1.0 - e) * t->alpha1 + e * t->alpha2)
                           : static_cast<float>((2.0 - e) * t->alpha2 + (e - 1.0) * t->alpha3);
    }
}
}  // namespace

void ParticleSystem_Move(int32_t index) {
    if (ParticleSystem* s = ParticleSystem_Get(index)) ForEachTyped(s, MoveOne);
}

void ParticleSystem_Age(int32_t index) {
    if (ParticleSystem* s = ParticleSystem_Get(index)) ForEachTyped(s, AgeOne);
}

void ParticleSystem_Update(int32_t index) {
    ParticleSystem* s = ParticleSystem_Get(index);
    if (s == nullptr) return;
    // The life pass, the compaction, the motion and the ageing in one walk. Motion and ageing
    // draw no random number and look at no other particle, so a particle that lives through its
    // life step may be moved and aged there and then, and moved down over the dead ones before
    // it: the values, the spawns and their order are those of the passes one after another
    // (particles spawned during the walk are appended and met later in it, as in the life pass).
    TypeCache types;
    int64_t live = 0;
    for (int64_t i = 0; i < s->count; ++i) {
        const ParticleType* t = types.Of(s->particles[static_cast<size_t>(i)].type);
        LifeStep(index, s, i, t);
        Particle* records = s->particles.data();
        Particle* p = &records[i];
        if (!p->alive) continue;
        if (t != nullptr) {
            MoveOne(p, t);
            AgeOne(p, t);
        }
        if (live != i) records[live] = *p;
        ++live;
    }
    s->count = live;
    for (size_t k = 0; k < s->emitters.size(); ++k) {
        const ParticleEmitter* e = s->emitters[k];
        if (e != nullptr && e->inUse == 1 && e->number != 0)
            ParticleEmitter_Burst(index, static_cast<int32_t>(k), e->type, e->number);
    }
}

void ParticleSystem_UpdateAll() {
    for (size_t k = 0; k < s_systems.size(); ++k) {
        const ParticleSystem* s = s_systems[k];
        if (s != nullptr && s->autoUpdate == 1) ParticleSystem_Update(static_cast<int32_t>(k));
    }
}

// ---- Emitters ----

int32_t ParticleEmitter_Create(int32_t system) {
    ParticleSystem* s = ParticleSystem_Get(system);
    if (s == nullptr) return -1;
    size_t slot = 0;
    while (slot < s->emitters.size() && s->emitters[slot] != nullptr && s->emitters[slot]->inUse == 1) ++slot;
    if (slot == s->emitters.size()) s->emitters.push_back(nullptr);
    delete s->emitters[slot];
    ParticleEmitter* e = new ParticleEmitter();
    e->inUse = 1;
    s->emitters[slot] = e;
    const int32_t index = static_cast<int32_t>(slot);
    ParticleEmitter_Clear(system, index);
    return index;
}

void ParticleEmitter_Destroy(int32_t system, int32_t emitter) {
    if (ParticleEmitter* e = EmitterOf(ParticleSystem_Get(system), emitter)) e->inUse = 0;
}

void ParticleEmitter_DestroyAll(int32_t system) {
    if (ParticleSystem* s = ParticleSystem_Get(system)) FreeEmitters(s);
}

bool ParticleEmitter_Exists(int32_t system, int32_t emitter) { return EmitterInUse(system, emitter) != nullptr; }

void ParticleEmitter_Clear(int32_t system, int32_t emitter) {
    if (ParticleEmitter* e = EmitterInUse(system, emitter)) {
        *e = ParticleEmitter();
        e->inUse = 1;
    }
}

void ParticleEmitter_SetRegion(int32_t system, int32_t emitter, float xMin, float xMax, float yMin, float yMax,
                               int32_t shape, int32_t distribution) {
    if (ParticleEmitter* e = EmitterInUse(system, emitter)) {
        e->xMin = xMin;
        e->xMax = xMax;
        e->yMin = yMin;
        e->yMax = yMax;
        e->shape = shape;
        e->distribution = distribution;
    }
}

void ParticleEmitter_Stream(int32_t system, int32_t emitter, int32_t type, int32_t number) {
    ParticleSystem* s = ParticleSystem_Get(system);
    if (s == nullptr) {
        g_pRunnerLog->Output("part_emitter_stream :: particle system does not exist!\n");
        return;
    }
    // The emitter's in-use flag is not looked at; an index beyond the emitters names nothing.
    if (ParticleEmitter* e = EmitterOf(s, emitter)) {
        e->type = type;
        e->number = number;
    }
}

void ParticleEmitter_Burst(int32_t system, int32_t emitter, int32_t type, int64_t n) {
    ParticleSystem* s = ParticleSystem_Get(system);
    const ParticleEmitter* e = EmitterInUse(system, emitter);
    if (e == nullptr) return;
    if (n < 0) {
        const int32_t chance = n < INT32_MIN ? INT32_MIN : static_cast<int32_t>(n);
        if (Random_IRandom(chance) != 0) return;
        n = 1;
    }
    if (n == 0 || !ParticleType_Exists(type)) return;
    n = Reserve(s, system, n);
    const bool replaceOne = e->distribution == PD_INVGAUSSIAN && e->shape != PRS_LINE;
    for (int64_t made = 0; made < n;) {
        float u = Particle_RandomInRange(0.0f, 1.0f, e->distribution);
        float v = Particle_RandomInRange(0.0f, 1.0f, e->distribution);
        if (replaceOne) {
            if (Random_Real(1.0) < 0.5)
                u = static_cast<float>(Random_Real(1.0));
            else
                v = static_cast<float>(Random_Real(1.0));
        }
        const double du = u - 0.5, dv = v - 0.5;
        if (e->shape == PRS_ELLIPSE && du * du + dv * dv > 0.25) continue;
        if (e->shape == PRS_DIAMOND && std::fabs(du) + std::fabs(dv) > 0.5) continue;
        if (e->shape == PRS_LINE) v = u;
        Particle& p = s->particles[static_cast<size_t>(s->count)];
        p = Particle();
        Particle_Init(e->xMin + (e->xMax - e->xMin) * u, e->yMin + (e->yMax - e->yMin) * v, type, &p);
        ++s->count;
        ++made;
    }
}

// ---- Life cycle ----

void Particle_Reset() {
    ParticleType_DestroyAll();
    ParticleSystem_DestroyAll();
}

void Particle_Shutdown() {
    ParticleSystem_DestroyAll();
    ParticleType_DestroyAll();
    Particle_FreeShapeTextures();
}
