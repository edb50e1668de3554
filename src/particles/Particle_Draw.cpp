// Drawing of particle systems: sprite types through the sprite drawer, shape types as one
// textured quad each, written straight into the vertex batch (one draw call per system while the
// texture and the blending stay); the depth queries of the room drawer; the shape textures.
#include "drawing/Sprite_Class.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_States.h"
#include "graphics/ImageTable.h"
#include "graphics/Texture_Draw.h"
#include "graphics/Texture_Table.h"
#include "particles/Particle_System.h"
#include "particles/Particle_Types.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {
// Shape n's texture-table index (-1 when not made), then the white texture's.
int32_t s_shapeTextures[kParticleShapeCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
int32_t s_whiteTexture = -1;

constexpr int32_t kShapeSide = 64;
constexpr double kShapeRadians = 0.01745329238474369;

inline double Fold(double v) { return v > 2.0 ? 4.0 - v : v; }

// The whole-pixel position of a particle: truncated toward zero (kept as it is when it has no
// integer value).
inline float TruncPosition(float v) {
    return (v > -2147483648.0f && v < 2147483648.0f) ? static_cast<float>(static_cast<int32_t>(v)) : v;
}

// The angle and size a particle is drawn with: its own, moved by the type's wiggles of period 16.
void DrawnAngleAndSize(const Particle& p, const ParticleType* t, float* angle, float* size) {
    double a = p.angle;
    if (t->angRelative) a += p.direction;
    double z = p.size;
    if (t->angWiggle != 0.0f) a += t->angWiggle * (Fold(((p.age + p.seed * 2) % 16) * 0.25) - 1.0);
    if (t->sizeWiggle != 0.0f) z += t->sizeWiggle * (Fold(((p.seed + p.age) % 16) * 0.25) - 1.0);
    *angle = static_cast<float>(a);
    *size = static_cast<float>(z);
}

// What drawing a shape particle needs of its type, looked up again only when the type changes
// from one particle to the next.
struct ShapeStyle {
    int32_t id = -1;
    const ParticleType* type = nullptr;
    bool plain = false;        // no wiggles and no relative angle: its own angle and size
    float halfX = 0.0f, halfY = 0.0f;  // half the texture's side times the scales, before the size

    void Use(int32_t index, const ParticleType* t) {
        id = index;
        type = t;
        plain = t->angRelative == 0 && t->angWiggle == 0.0f && t->sizeWiggle == 0.0f;
        halfX = 32.0f * t->xScale;
        halfY = 32.0f * t->yScale;
    }
};

// A particle's packed vertex colour, kept for the next particle of the same colour and alpha.
class ColourCache {
public:
    uint32_t Of(const Particle& p) {
        uint32_t alphaBits;
        std::memcpy(&alphaBits, &p.alpha, sizeof alphaBits);
        if (p.colour != m_colour || alphaBits != m_alphaBits || !m_valid) {
            m_colour = p.colour;
            m_alphaBits = alphaBits;
            m_valid = true;
            m_packed = Colour_PackARGB(static_cast<int32_t>(p.colour), p.alpha);
        }
        return m_packed;
    }

private:
    uint32_t m_colour = 0, m_alphaBits = 0, m_packed = 0;
    bool m_valid = false;
};

// The four vertices of a shape particle's quad: centred on its whole-pixel position (the system's
// offset sx, sy added), turned counter-clockwise on screen (y down), the whole texture over it.
inline void WriteShape(Vertex24* v, float sx, float sy, const Particle& p, const ShapeStyle& style, uint32_t colour,
                       float z) {
    float angle = p.angle, size = p.size;
    if (!style.plain) DrawnAngleAndSize(p, style.type, &angle, &size);
    const float cx = TruncPosition(p.x + sx), cy = TruncPosition(p.y + sy);
    const float hx = style.halfX * size, hy = style.halfY * size;
    float ax = -hx, ay = -hy;  // top-left, mirrored for bottom-right
    float bx = hx, by = -hy;   // top-right, mirrored for bottom-left
    if (std::fabs(angle) >= 0.01f) {
        const double r = angle * kShapeRadians;
        const float c = static_cast<float>(std::cos(r)), sn = static_cast<float>(std::sin(r));
        const float rax = ax * c + ay * sn, ray = -ax * sn + ay * c;
        const float rbx = bx * c + by * sn, rby = -bx * sn + by * c;
        ax = rax, ay = ray, bx = rbx, by = rby;
    }
    const Vertex24 tl{cx + ax, cy + ay, z, colour, 0.0f, 0.0f};
    const Vertex24 tr{cx + bx, cy + by, z, colour, 1.0f, 0.0f};
    const Vertex24 br{cx - ax, cy - ay, z, colour, 1.0f, 1.0f};
    const Vertex24 bl{cx - bx, cy - by, z, colour, 0.0f, 1.0f};
    Batch_WriteQuadList(v, tl, tr, br, bl);
}

// The shape of a type that draws one (-1 for a sprite type whose sprite exists).
inline CSprite* SpriteOf(const ParticleType* t) { return t->sprite >= 0 ? Sprite_Get(t->sprite) : nullptr; }

// The particles of a system in drawing order, with the type of the last one asked kept.
class DrawOrder {
public:
    explicit DrawOrder(const ParticleSystem* s)
        : m_first(s->oldestFirst == 1 || s->count < 1 ? s->particles.data() : s->particles.data() + (s->count - 1)),
          m_step(s->oldestFirst == 1 ? 1 : -1), m_count(s->count) {}
    int64_t Count() const { return m_count; }
    const Particle& At(int64_t k) const { return m_first[k * m_step]; }
    const ParticleType* TypeOf(const Particle& p) {
        if (p.type != m_lastType) {
            m_lastType = p.type;
            m_type = ParticleType_Get(m_lastType);
        }
        return m_type;
    }

private:
    const Particle* m_first;
    int64_t m_step;
    int64_t m_count;
    int32_t m_lastType = -1;
    const ParticleType* m_type = nullptr;
};

// Whether a particle of type u joins a run of shape quads of this texture and blending.
inline bool JoinsShapeRun(const ParticleType* u, int32_t texture, bool additive) {
    return u != nullptr && u->shape >= 0 && u->shape < kParticleShapeCount && s_shapeTextures[u->shape] == texture &&
           (u->additive != 0) == additive && SpriteOf(u) == nullptr;
}

// Quads asked of the batch at once, at most: a whole system (2^22 particles of four 24-byte
// vertices stay under the batch's request limit), so that a system takes one draw call while its
// texture and blending stay.
constexpr int64_t kRunQuads = int64_t(1) << 22;
}  // namespace

void ParticleSystem_Draw(int32_t index) {
    const ParticleSystem* s = ParticleSystem_Get(index);
    if (s == nullptr) return;
    const bool interpolation = Texture_GetInterpolation();
    bool additive = false;
    DrawOrder order(s);
    const int64_t n = order.Count();
    const float z = g_TextureDraw.depth;
    ShapeStyle style;
    ColourCache colours;
    for (int64_t k = 0; k < n;) {
        const Particle& p = order.At(k);
        const ParticleType* t = order.TypeOf(p);
        if (t == nullptr) {
            ++k;
            continue;
        }
        // Drawing stops at a particle without life, a sprite without frames or a bad shape.
        if (p.life < 1) break;
        CSprite* sprite = SpriteOf(t);
        if (sprite != nullptr && sprite->frameCount < 1) break;
        if (sprite == nullptr && (t->shape < 0 || t->shape >= kParticleShapeCount)) break;
        const bool wantAdditive = t->additive != 0;
        if (wantAdditive != additive) {
            Draw_SetBlendMode(wantAdditive ? 1 : 0);
            additive = wantAdditive;
        }
        if (sprite != nullptr) {
            int64_t frame = p.frameOffset;
            if (t->animate && t->stretch)
                frame += static_cast<int64_t>(sprite->frameCount) * p.age / p.life;
            else if (t->animate)
                frame += p.age;
            float angle, size;
            DrawnAngleAndSize(p, t, &angle, &size);
            SpriteDraw(sprite, static_cast<int32_t>(frame), p.x + s->x, p.y + s->y, t->xScale * size,
                       t->yScale * size, angle, static_cast<int32_t>(p.colour), p.alpha);
            ++k;
            continue;
        }
        const int32_t texture = s_shapeTextures[t->shape];
        if (texture < 0) {
            ++k;
            continue;
        }
        // The run of the following shape particles with the same texture and blending goes into
        // the batch in one request. A type is looked at once as long as the particles keep it.
        int64_t end = k + 1;
        for (int32_t joined = p.type; end < n && end - k < kRunQuads; ++end) {
            const Particle& q = order.At(end);
            if (q.type != joined) {
                if (!JoinsShapeRun(ParticleType_Get(q.type), texture, additive)) break;
                joined = q.type;
            }
            if (q.life < 1) break;
        }
        Vertex24* v = static_cast<Vertex24*>(
            GraphicsAllocVerts(PR_QUADLIST, Texture_GetObject(texture), 24, static_cast<int32_t>(4 * (end - k))));
        if (v == nullptr) break;
        const float sx = s->x, sy = s->y;
        for (int64_t j = k; j < end; ++j, v += 4) {
            const Particle& q = order.At(j);
            if (q.type != style.id) style.Use(q.type, ParticleType_Get(q.type));
            WriteShape(v, sx, sy, q, style, colours.Of(q), z);
        }
        k = end;
    }
    Draw_SetBlendMode(0);
    Texture_SetInterpolationExt(0, interpolation);
}

float ParticleSystem_MaxDepth() { return ParticleSystem_NextDepthBelow(INFINITY); }

float ParticleSystem_NextDepthBelow(float depth) {
    float best = kParticleNoDepth;
    const int32_t count = ParticleSystem_Count();
    for (int32_t k = 0; k < count; ++k) {
        const ParticleSystem* s = ParticleSystem_Get(k);
        if (s != nullptr && s->autoDraw == 1 && s->depth < depth && s->depth > best) best = s->depth;
    }
    return best;
}

void ParticleSystem_DrawAtDepth(float depth) {
    const int32_t count = ParticleSystem_Count();
    for (int32_t k = 0; k < count; ++k) {
        const ParticleSystem* s = ParticleSystem_Get(k);
        if (s != nullptr && s->autoDraw == 1 && std::fabs(s->depth - depth) < 0.01f) ParticleSystem_Draw(k);
    }
}

void Particle_CreateShapeTextures() {
    Particle_FreeShapeTextures();
    for (int32_t shape = 0; shape < kParticleShapeCount; ++shape) {
        TextureObject* object = ImageTable_CreateTexture(shape + 1);
        if (object != nullptr) s_shapeTextures[shape] = Texture_AddObject(object, kShapeSide, kShapeSide);
    }
    // A texture of opaque white pixels, kept after the shapes (no shape draws it).
    const std::vector<uint32_t> white(static_cast<size_t>(kShapeSide) * kShapeSide, 0xFFFFFFFFu);
    s_whiteTexture = Texture_CreateFromPixels(kShapeSide, kShapeSide, white.data(),
                                              static_cast<int32_t>(white.size() * sizeof(uint32_t)));
}

void Particle_FreeShapeTextures() {
    for (int32_t& texture : s_shapeTextures) {
        if (texture >= 0) Texture_Free(texture);
        texture = -1;
    }
    if (s_whiteTexture >= 0) Texture_Free(s_whiteTexture);
    s_whiteTexture = -1;
}

int32_t Particle_ShapeTexture(int32_t shape) {
    return shape >= 0 && shape < kParticleShapeCount ? s_shapeTextures[shape] : -1;
}
