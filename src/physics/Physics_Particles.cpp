// The world's side of its liquid particles: scripts' pixels, degrees and colours turned into the
// particle system's units, the group under construction, flags by index and by category, region
// deletion, export into buffers and drawing with a sprite frame.
#include <algorithm>
#include <cmath>

#include "data/Buffer.h"
#include "drawing/Sprite_Class.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/TPage.h"
#include "graphics/Texture_Draw.h"
#include "graphics/Texture_Table.h"
#include "physics/Physics_Assert.h"
#include "physics/Physics_Object.h"
#include "physics/Physics_World.h"

namespace {

// Upper bound on the quads asked for in one vertex request by DrawParticles; larger draws are
// split into several runs.
constexpr int32_t kQuadsPerRequest = 100000;

// A script colour 0xBBGGRR and alpha 0..1 as particle colour bytes.
LiquidColour ParticleColour(uint32_t colour, double alpha) {
    // Red sits in the lowest byte of a script colour, so 0x0000FF gives r = 255 with g and b at 0.
    LiquidColour c;
    c.r = static_cast<uint8_t>(colour & 0xFF);
    c.g = static_cast<uint8_t>(colour >> 8 & 0xFF);
    c.b = static_cast<uint8_t>(colour >> 16 & 0xFF);
    const double a = alpha * 255.0;
    // Alpha is clamped before the narrowing cast, since a value outside 0 to 255 would not survive
    // it. An alpha of 0.5 gives 127.5 and is cut to 127, 2.0 gives 255, and a negative or NaN
    // alpha fails both comparisons and gives 0.
    c.a = static_cast<uint8_t>(a >= 255.0 ? 255 : a > 0.0 ? static_cast<int32_t>(a) : 0);
    return c;
}

uint32_t PackARGB(const LiquidColour& c) {
    // Alpha takes the top byte and red comes above blue, the reverse of the script order: opaque
    // script red 0x0000FF ends as 0xFFFF0000. Widening to 32 bits before the shift keeps a high
    // alpha from running into the sign bit of an int.
    return static_cast<uint32_t>(c.a) << 24 | static_cast<uint32_t>(c.r) << 16 | static_cast<uint32_t>(c.g) << 8 | c.b;
}

}  // namespace

void CPhysicsWorld::StepParticles(float dt) { liquid.Step(world, dt); }

void CPhysicsWorld::DestroyParticles() { liquid.Clear(); }

int32_t CPhysicsWorld::CreateParticle(uint32_t flags, float x, float y, float vx, float vy, uint32_t colour, double alpha,
                                      int32_t category) {
    LiquidParticleDef def;
    def.flags = flags;
    def.position.Set(x * scale, y * scale);
    def.velocity.Set(vx * scale, vy * scale);
    // The check comes after scaling, so it also catches finite arguments that overflow in the
    // product. Returning here keeps NaN and infinity out of the particle system. Alpha needs no
    // such test because ParticleColour clamps it.
    if (!PHYSICS_CHECK(def.position.IsValid() && def.velocity.IsValid())) return -1;
    def.colour = ParticleColour(colour, alpha);
    def.userData = category;
    return liquid.CreateParticle(def);
}

void CPhysicsWorld::DeleteParticle(int32_t index) { liquid.DestroyParticle(index); }

void CPhysicsWorld::ParticleGroupBegin(uint32_t flags, uint32_t groupFlags, float x, float y, double angle, float vx,
                                       float vy, double angularVelocity, uint32_t colour, double alpha, float strength,
                                       int32_t category) {
    // Only fills the stored definition; validation waits until ParticleGroupEnd. The shape is held
    // separately in groupShape, so this call leaves it alone.
    LiquidGroupDef& d = groupDef;
    d.flags = flags;
    d.groupFlags = groupFlags;
    d.position.Set(x * scale, y * scale);
    // The sign is flipped as well as the unit, so a script angle of 90 is stored as about -1.5708.
    // Angular velocity two lines down changes unit only.
    d.angle = static_cast<float>((-0.0 - angle) * PHYSICS_PI / 180.0);
    d.linearVelocity.Set(vx * scale, vy * scale);
    d.angularVelocity = static_cast<float>(angularVelocity * PHYSICS_PI / 180.0);
    d.colour = ParticleColour(colour, alpha);
    d.strength = strength;
    d.userData = category;
}

void CPhysicsWorld::ParticleGroupCircle(float radius) {
    groupShape.kind = PhysicsGroupShape::CIRCLE;
    // A negative radius counts as its size, so -8 and 8 give the same circle.
    groupShape.radius = std::fabs(radius * scale);
}

void CPhysicsWorld::ParticleGroupBox(float halfWidth, float halfHeight) {
    groupShape.kind = PhysicsGroupShape::BOX;
    // A half size of exactly 0 stands for one pixel. Negative sizes are stored as given and
    // refused in ParticleGroupEnd.
    groupShape.halfWidth = (halfWidth == 0.0f ? 1.0f : halfWidth) * scale;
    groupShape.halfHeight = (halfHeight == 0.0f ? 1.0f : halfHeight) * scale;
}

void CPhysicsWorld::ParticleGroupPolygon() {
    groupShape.kind = PhysicsGroupShape::POLYGON;
    groupShape.count = 0;
}

void CPhysicsWorld::ParticleGroupAddPoint(float x, float y) {
    // Points are ignored without a report when the current shape is not a polygon or the array is
    // full. The count test is what keeps the write below inside points.
    if (groupShape.kind != PhysicsGroupShape::POLYGON || groupShape.count >= b2_maxPolygonVertices) return;
    groupShape.points[groupShape.count++].Set(x * scale, y * scale);
}

int32_t CPhysicsWorld::ParticleGroupEnd() {
    const LiquidGroupDef& d = groupDef;
    // Values stored by ParticleGroupBegin are tested here before any shape is built. A failure
    // returns -1 and leaves the definition and shape stored.
    if (!PHYSICS_CHECK(d.position.IsValid() && d.linearVelocity.IsValid() && std::isfinite(d.angle) &&
                       std::isfinite(d.angularVelocity)))
        return -1;
    b2CircleShape circle;
    b2PolygonShape polygon;
    // The shape ends up pointing at one of the two locals above, so CreateGroup must be finished
    // with it when it returns. It stays null when the kind is none of the three cases.
    const b2Shape* shape = nullptr;
    const PhysicsGroupShape& s = groupShape;
    switch (s.kind) {
        case PhysicsGroupShape::CIRCLE:
            if (!PHYSICS_CHECK(std::isfinite(s.radius))) return -1;
            circle.m_radius = s.radius;
            shape = &circle;
            break;
        case PhysicsGroupShape::BOX:
            if (!PHYSICS_CHECK(Physics_Finite(s.halfWidth, s.halfHeight) && s.halfWidth > 0.0f && s.halfHeight > 0.0f))
                return -1;
            polygon.SetAsBox(s.halfWidth, s.halfHeight);
            shape = &polygon;
            break;
        case PhysicsGroupShape::POLYGON:
            // The points have to pass the shared polygon check before Set sees them, because Box2D
            // asserts on too few points.
            if (!Physics_CheckPolygon(s.points, s.count)) return -1;
            polygon.Set(s.points, s.count);
            shape = &polygon;
            break;
        default: break;
    }
    return liquid.CreateGroup(d, shape);
}

void CPhysicsWorld::SetParticleFlags(int32_t index, uint32_t flags) {
    if (index >= 0 && index < liquid.Count()) liquid.SetFlags(index, flags);
}

void CPhysicsWorld::SetCategoryFlags(int32_t category, uint32_t flags) {
    // Category 0 acts as a wildcard: it selects every particle, including those whose own category
    // is not 0.
    for (int32_t i = 0; i < liquid.Count(); ++i)
        if (category == 0 || liquid.UserData(i) == category) liquid.SetFlags(i, flags);
}

void CPhysicsWorld::DeleteParticlesInCircle(float x, float y, float radius) {
    b2CircleShape circle;
    circle.m_radius = radius * scale;
    // The circle shape is centred on its own origin, and the transform carries it to the requested
    // place without rotation.
    const b2Transform xf(b2Vec2(x * scale, y * scale), b2Rot(0.0f));
    if (!PHYSICS_CHECK(xf.p.IsValid() && std::isfinite(circle.m_radius))) return;
    liquid.DestroyParticlesInShape(circle, xf);
}

void CPhysicsWorld::DeleteParticlesInBox(float x, float y, float halfWidth, float halfHeight) {
    const float hw = halfWidth * scale, hh = halfHeight * scale;
    const b2Transform xf(b2Vec2(x * scale, y * scale), b2Rot(0.0f));
    // Box sizes must be positive as well as finite, so a zero or negative half extent is reported
    // and deletes nothing.
    if (!PHYSICS_CHECK(xf.p.IsValid() && Physics_Finite(hw, hh) && hw > 0.0f && hh > 0.0f)) return;
    b2PolygonShape box;
    box.SetAsBox(hw, hh);
    liquid.DestroyParticlesInShape(box, xf);
}

void CPhysicsWorld::DeleteParticlesInPolygon(const float* xy, int32_t count) {
    b2Vec2 points[b2_maxPolygonVertices];
    // The count is clamped again here, so the fixed array holds for any caller, whatever limit
    // that caller applied itself.
    count = std::min(count, static_cast<int32_t>(b2_maxPolygonVertices));
    for (int32_t k = 0; k < count; ++k) points[k].Set(xy[2 * k] * scale, xy[2 * k + 1] * scale);
    if (!Physics_CheckPolygon(points, count)) return;
    b2PolygonShape polygon;
    polygon.Set(points, count);
    // The points were already converted to world coordinates, so the transform is the identity.
    // The circle and box carry their position in the transform instead.
    liquid.DestroyParticlesInShape(polygon, b2Transform(b2Vec2(0.0f, 0.0f), b2Rot(0.0f)));
}

void CPhysicsWorld::GetParticleData(IBuffer* buffer, uint32_t dataFlags, int32_t first, int32_t end) {
    const int32_t count = liquid.Count();
    // The range is half open and must lie inside the current particles. An empty world fails on
    // first >= count, so even the range 0 to 0 returns before the buffer is touched.
    if (buffer == nullptr || first < 0 || first >= count || end < first || end > count) return;
    const int32_t before = buffer->m_Position;
    const double inv = 1.0 / static_cast<double>(scale);
    auto write = [&](int32_t type, double value) {
        const RValue v = RValue_MakeReal(value);
        buffer->Write(type, &v);
    };
    // Fields are interleaved per particle in the fixed order flags, position, velocity, colour,
    // category, with unselected ones left out. A reader must use the same mask: 3 gives one
    // integer and two floats per particle, and 31 gives seven values.
    for (int32_t i = first; i < end; ++i) {
        if (dataFlags & 1) write(buffer_u32, liquid.Flags(i));
        if (dataFlags & 2) {
            write(buffer_f32, liquid.Position(i).x * inv);
            write(buffer_f32, liquid.Position(i).y * inv);
        }
        if (dataFlags & 4) {
            write(buffer_f32, liquid.Velocity(i).x * inv);
            write(buffer_f32, liquid.Velocity(i).y * inv);
        }
        if (dataFlags & 8) write(buffer_u32, PackARGB(liquid.Colour(i)));
        if (dataFlags & 16) write(buffer_s32, liquid.UserData(i));
    }
    // Puts the buffer back at the position it had before the export, so a script can read the data
    // from there without seeking first.
    buffer->Seek(0, before);
}

void CPhysicsWorld::DrawParticles(uint32_t typeMask, int32_t category, int32_t spriteIndex, int32_t frame,
                                  const PhysicsParticleLook* look) {
    const int32_t count = liquid.Count();
    auto selected = [&](int32_t i) {
        const uint32_t f = liquid.Flags(i);
        // A particle with no flags passes whatever the mask is. One with flags needs a bit in
        // common with it: flags 6 pass a mask of 4 but not a mask of 1.
        return (f == 0 || (f & typeMask) != 0) && (category == 0 || liquid.UserData(i) == category);
    };
    int32_t drawn = 0;
    // Counting first gives the exact number of quads to request and lets a draw that selects
    // nothing leave before any sprite work.
    for (int32_t i = 0; i < count; ++i) drawn += selected(i) ? 1 : 0;
    if (drawn == 0) return;
    CSprite* sprite = Sprite_Get(spriteIndex);
    if (sprite == nullptr || sprite->frameCount < 1 || sprite->kind != SPRITE_BITMAP) return;
    frame = sprite->ReduceFrame(frame);
    // The frame's texture and the part of it the frame covers, and where its image sits in the
    // untrimmed frame.
    TextureObject* texture = nullptr;
    float u0, v0, u1, v1, left, top, width, height;
    if (TPageEntry* e = sprite->FrameEntry(frame)) {
        float us, vs;
        if (!TPageEntry_Texture(e, &texture, &us, &vs)) return;
        // Zero target sizes are raised to 1 in the page entry itself, so the change outlasts this
        // draw.
        if (e->targetWidth == 0) e->targetWidth = 1;
        if (e->targetHeight == 0) e->targetHeight = 1;
        u0 = e->sourceX * us;
        v0 = e->sourceY * vs;
        // Texture coordinates come from the source rectangle and the quad from the target
        // rectangle, so a frame stored on the page at another size still draws at its target size.
        u1 = (e->sourceX + e->sourceWidth) * us;
        v1 = (e->sourceY + e->sourceHeight) * vs;
        left = e->targetX;
        top = e->targetY;
        width = e->targetWidth;
        height = e->targetHeight;
    } else {
        const int32_t index = sprite->FrameTexture(frame);
        // A frame without a page entry uses a texture of its own. The index must be in range and
        // its slot filled and in use before the entry is read.
        if (index < 0 || index >= g_TextureCount || g_TextureEntries[index] == nullptr || !g_TextureEntries[index]->inUse)
            return;
        const TextureEntry* t = g_TextureEntries[index];
        texture = t->object;
        u0 = v0 = 0.0f;
        u1 = t->imageWidth * t->uScale;
        v1 = t->imageHeight * t->vScale;
        left = top = 0.0f;
        width = t->imageWidth;
        height = t->imageHeight;
    }
    // The quad's corners about the particle: offsets from the sprite's origin, scaled and turned.
    const float xs = look != nullptr ? look->xScale : 1.0f, ys = look != nullptr ? look->yScale : 1.0f;
    // Subtracting the origin before scaling keeps the origin on the particle. A 32-pixel frame
    // with origin 16 and scale 2 gives l = -32 and, on the next line, r = -32 + 64 = 32.
    const float l = (left - static_cast<float>(sprite->originX)) * xs, t = (top - static_cast<float>(sprite->originY)) * ys;
    const float r = l + width * xs, b = t + height * ys;
    float cx[4] = {l, r, r, l}, cy[4] = {t, t, b, b};
    // Angles below a thousandth of a radian skip the sine and cosine and leave the corners as they
    // are.
    if (look != nullptr && std::fabs(look->angle) >= 0.001f) {
        const float s = std::sin(look->angle), c = std::cos(look->angle);
        for (int k = 0; k < 4; ++k) {
            // Both old coordinates are copied first because the second formula needs the x that
            // the first one overwrites. At 90 degrees the corner (1, 0) becomes (0, -1).
            const float x = cx[k], y = cy[k];
            cx[k] = x * c + y * s;
            cy[k] = -x * s + y * c;
        }
    }
    const float z = g_TextureDraw.depth;
    const double inv = 1.0 / static_cast<double>(scale);
    // The quads go to the batch in runs that stay well under its request limit.
    Vertex24* v = nullptr;
    int32_t room = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (!selected(i)) continue;
        if (room == 0) {
            // From here drawn means the quads still to be requested: 250000 of them go out as
            // 100000, 100000 and 50000. The filter must select the same particles as in the
            // counting pass, or the space requested would not match the quads written.
            room = std::min(drawn, kQuadsPerRequest);
            drawn -= room;
            // Each quad takes four vertices of 24 bytes: three floats of position, a packed colour
            // and two texture coordinates. If no space is given, the remaining particles are not
            // drawn.
            v = static_cast<Vertex24*>(GraphicsAllocVerts(PR_QUADLIST, texture, 24, 4 * room));
            if (v == nullptr) return;
        }
        const float px = static_cast<float>(liquid.Position(i).x * inv), py = static_cast<float>(liquid.Position(i).y * inv);
        const uint32_t colour = look != nullptr ? look->colour : PackARGB(liquid.Colour(i));
        // The corners go round from top left to top right, bottom right and bottom left, the order
        // in which cx and cy were filled, and the texture coordinates follow the same path.
        Batch_WriteQuadList(
            v, Vertex24{px + cx[0], py + cy[0], z, colour, u0, v0}, Vertex24{px + cx[1], py + cy[1], z, colour, u1, v0},
            Vertex24{px + cx[2], py + cy[2], z, colour, u1, v1}, Vertex24{px + cx[3], py + cy[3], z, colour, u0, v1});
        v += 4;
        --room;
    }
}
