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

void DrawShape(TextureObject* texture, float cx, float cy, float hx, float hy, float angle, uint32_t colour) {
    float ax = -hx, ay = -hy;  // top-left, mirrored for bottom-right
    float bx = hx, by = -hy;   // top-right, mirrored for bottom-left
    if (std::fabs(angle) >= 0.01f) {
        // Counter-clockwise on screen (y down).
        const double r = angle * kShapeRadians;
        const float c = static_cast<float>(std::cos(r)), s = static_cast<float>(std::sin(r));
        const float rax = ax * c + ay * s, ray = -ax * s + ay * c;
        const float rbx = bx * c + by * s, rby = -bx * s + by * c;
        ax = rax, ay = ray, bx = rbx, by = rby;
    }
    const float z = g_TextureDraw.depth;
    Vertex24* v = static_cast<Vertex24*>(GraphicsAllocVerts(PR_TRIANGLELIST, texture, 24, 6));
    if (v == nullptr) return;
    const Vertex24 tl{cx + ax, cy + ay, z, colour, 0.0f, 0.0f};
    const Vertex24 tr{cx + bx, cy + by, z, colour, 1.0f, 0.0f};
    const Vertex24 br{cx - ax, cy - ay, z, colour, 1.0f, 1.0f};
    const Vertex24 bl{cx - bx, cy - by, z, colour, 0.0f, 1.0f};
    v[0] = tl;
    v[1] = tr;
    v[2] = br;
    v[3] = br;
    v[4] = bl;
    v[5] = tl;
}

// Draws one particle; false stops the drawing of the system.
bool DrawParticle(const ParticleSystem* s, const Particle& p, const ParticleType* t, bool* additive) {
    if (p.life < 1) return false;
    CSprite* sprite = t->sprite >= 0 ? Sprite_Get(t->sprite) : nullptr;
    if (sprite != nullptr && sprite->frameCount < 1) return false;
    if (sprite == nullptr && (t->shape < 0 || t->shape >= kParticleShapeCount)) return false;

    double angle = p.angle;
    if (t->angRelative) angle += p.direction;
    double size = p.size;
    if (t->angWiggle != 0.0f) angle += t->angWiggle * (Fold(((p.age + p.seed * 2) % 16) * 0.25) - 1.0);
    if (t->sizeWiggle != 0.0f) size += t->sizeWiggle * (Fold(((p.seed + p.age) % 16) * 0.25) - 1.0);
    const float fAngle = static_cast<float>(angle), fSize = static_cast<float>(size);

    const bool wantAdditive = t->additive != 0;
    if (wantAdditive != *additive) {
        Draw_SetBlendMode(wantAdditive ? 1 : 0);
        *additive = wantAdditive;
    }
    if (sprite != nullptr) {
        int64_t frame = p.frameOffset;
        if (t->animate && t->stretch)
            frame += static_cast<int64_t>(sprite->frameCount) * p.age / p.life;
        else if (t->animate)
            frame += p.age;
        SpriteDraw(sprite, static_cast<int32_t>(frame), p.x + s->x, p.y + s->y, t->xScale * fSize, t->yScale * fSize,
                   fAngle, static_cast<int32_t>(p.colour), p.alpha);
        return true;
    }
    const int32_t texture = s_shapeTextures[t->shape];
    if (texture < 0) return true;
    DrawShape(Texture_GetObject(texture), TruncPosition(p.x + s->x), TruncPosition(p.y + s->y),
              32.0f * t->xScale * fSize, 32.0f * t->yScale * fSize, fAngle,
              Colour_PackARGB(static_cast<int32_t>(p.colour), p.alpha));
    return true;
}
}  // namespace

void ParticleSystem_Draw(int32_t index) {
    const ParticleSystem* s = ParticleSystem_Get(index);
    if (s == nullptr) return;
    const bool interpolation = Texture_GetInterpolation();
    bool additive = false;
    const int64_t n = s->count;
    const Particle* records = s->particles.data();
    int32_t lastType = -1;
    const ParticleType* t = nullptr;
    for (int64_t k = 0; k < n; ++k) {
        const Particle& p = records[s->oldestFirst == 1 ? k : n - 1 - k];
        if (p.type != lastType) {
            lastType = p.type;
            t = ParticleType_Get(lastType);
        }
        if (t == nullptr) continue;
        if (!DrawParticle(s, p, t, &additive)) break;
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
int32_t Particle_WhiteTexture() { return s_whiteTexture; }
