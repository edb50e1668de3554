/*
 * Collects 3-D vertices in one shared store and sends them on in runs, to the recording target if
 * there is one and otherwise to the vertex batch. D3D_PrimitiveBegin empties the store and picks
 * the texture, the vertex functions append, and D3D_PrimitiveEnd submits what is left. A store
 * that fills up midway is submitted early, and the next run starts with the vertices needed to go
 * on. The solid shapes use the same store, so drawing one between a caller's begin and end
 * discards the vertices collected so far.
 */
#include "graphics/D3D_Primitive.h"

#include "graphics/Graphics_Draw.h"
#include "graphics/Graphics_Primitive.h"
#include "graphics/Graphics_States.h"
#include "graphics/Recorded_Buffer.h"
#include "graphics/Texture_Table.h"
#include "vm/Code_Error.h"

#include <cmath>
#include <cstring>

void (*D3D_RunObserver)(int32_t kind, int32_t n, const Vertex36* v) = nullptr;

namespace {

constexpr float kPi = 3.1415927410125732f;

struct Builder {
    int32_t kind = 0;
    int32_t count = 0;
    int32_t limit = kD3DStoreSize;
    PrimitiveTexture texture;
    Vertex36 store[kD3DStoreSize];
};
Builder s_b;

// The draw colour marked as following it: bit 0 (the lowest bit of blue) cleared.
uint32_t DrawColourMark() { return g_DrawColour & ~1u; }
// An explicit colour marked: the script colour with its lowest red bit set.
uint32_t ExplicitColour(int32_t colour, float alpha) {
    return Colour_BGRToARGB(colour | 1, Colour_AlphaToByte(alpha));
}

void Submit() {
    Builder& b = s_b;
    if (b.kind < PR_POINTLIST || b.kind > PR_TRIANGLEFAN || b.count <= 0) return;
    if (D3D_RunObserver != nullptr) D3D_RunObserver(b.kind, b.count, b.store);
    // A recording takes the run before the primitive count is checked and without its texture, so
    // even a run too short to draw is recorded.
    if (g_RecordingTarget != nullptr) {
        g_RecordingTarget->Append(b.kind, b.count, b.store);
        return;
    }
    if (Graphics_PrimitiveCount(b.kind, b.count) < 1) return;
    TextureObject* object = Texture_Exists(b.texture.texture) ? Texture_GetObject(b.texture.texture) : nullptr;
    void* into = GraphicsAllocVerts(b.kind, object, 36, b.count);
    if (into != nullptr) std::memcpy(into, b.store, sizeof(Vertex36) * size_t(b.count));
}

// Submits a full store and starts the next run with the vertices strips and fans carry over.
void FlushPartial() {
    Builder& b = s_b;
    const int32_t n = b.count;
    // Copies are taken because the carried vertices are written over the start of the store.
    // Append calls this only with a full run of 999 or 1000 vertices, so n - 2 is a valid index.
    const Vertex36 first = b.store[0], secondLast = b.store[n - 2], last = b.store[n - 1];
    Submit();
    b.count = 0;
    // Points and lists carry nothing, since their full runs end on a whole primitive. A line strip
    // goes on from its last point, a fan from its centre and last rim vertex.
    switch (b.kind) {
    case PR_LINESTRIP: b.store[b.count++] = last; break;
    case PR_TRIANGLEFAN:
        b.store[b.count++] = first;
        b.store[b.count++] = last;
        break;
    // With 1000 vertices, numbers 998 and 999 are carried. The next vertex completes triangle 998,
    // an even number, so it rightly has the winding of a run's first triangle.
    case PR_TRIANGLESTRIP:
        // An odd run repeats the second-last vertex so that the winding keeps its parity.
        b.store[b.count++] = secondLast;
        if (n & 1) b.store[b.count++] = secondLast;
        b.store[b.count++] = last;
        break;
    default: break;
    }
}

// Adds one vertex to the open run. A full run is flushed only when another vertex follows, so a
// strip of exactly 1000 goes out whole at the end. With map set, u and v pass through the
// texture's mapping first.
void Append(float x, float y, float z, float nx, float ny, float nz, uint32_t colour, float u, float v, bool map) {
    Builder& b = s_b;
    if (b.count >= b.limit) FlushPartial();
    if (b.count >= kD3DStoreSize) return;
    if (map) b.texture.Map(u, v);
    b.store[b.count++] = Vertex36{x, y, z, nx, ny, nz, colour, u, v};
}

// Shapes: the batch is flushed and texture repeat switched on around the shape.
struct ShapeScope {
    bool repeat;
    ShapeScope() : repeat(Texture_GetRepeat()) {
        // Vertices already batched must be drawn with the old repeat setting, so they go out
        // before it changes.
        GraphicsFlush();
        Texture_SetRepeat(true);
    }
    ~ShapeScope() {
        // The shape needs repeat still on, so it is flushed before the saved setting returns. As a
        // destructor this also covers the early returns in walls and floors.
        GraphicsFlush();
        Texture_SetRepeat(repeat);
    }
};

void V(float x, float y, float z, float nx, float ny, float nz, float u, float v) {
    Append(x, y, z, nx, ny, nz, DrawColourMark(), u, v, true);
}

struct Corner {
    float x, y, z, u, v;
};

// Two triangles, a b c and c d a, with one flat normal. The corner order sets the winding, which
// must agree with that normal.
void Face(const Corner& a, const Corner& b, const Corner& c, const Corner& d, float nx, float ny, float nz) {
    for (const Corner* k : {&a, &b, &c, &c, &d, &a}) V(k->x, k->y, k->z, nx, ny, nz, k->u, k->v);
}

struct Ring {
    int32_t steps;
    float cosines[129], sines[129];
    // Steps are held to 3..128, so 200 becomes 128. The arrays have 129 places because the
    // starting angle is repeated at the end to close the ring.
    explicit Ring(int32_t s) : steps(s < 3 ? 3 : (s > 128 ? 128 : s)) {
        for (int32_t i = 0; i <= steps; ++i) {
            const float a = static_cast<float>(i) * 2.0f * kPi / static_cast<float>(steps);
            cosines[i] = std::cos(a);
            sines[i] = std::sin(a);
        }
    }
};

// The rim is walked backwards, opposite to the top cap, so that the winding agrees with the
// downward normal.
void BottomFan(const Ring& r, float cx, float cy, float rx, float ry, float z1, int64_t texture) {
    D3D_PrimitiveBegin(PR_TRIANGLEFAN, texture);
    V(cx, cy, z1, 0, 0, -1, 0, 0);
    for (int32_t i = r.steps; i >= 0; --i) V(r.cosines[i] * rx + cx, r.sines[i] * ry + cy, z1, 0, 0, -1, 0, 0);
    D3D_PrimitiveEnd();
}

// The side is one strip of vertex pairs, z2 then z1, around the ellipse that fits the x-y box. For
// a cone each z2 vertex is the apex, so there is no top to close.
void CylinderOrCone(bool cone, float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float h,
                    float v, bool closed, int32_t steps) {
    ShapeScope scope;
    const Ring r(steps);
    const float cx = (x1 + x2) * 0.5f, cy = (y1 + y2) * 0.5f, rx = (x2 - x1) * 0.5f, ry = (y2 - y1) * 0.5f;
    const float n = static_cast<float>(r.steps);
    if (!cone && closed) {
        D3D_PrimitiveBegin(PR_TRIANGLEFAN, texture);
        V(cx, cy, z2, 0, 0, 1, 0, v);
        for (int32_t i = 0; i <= r.steps; ++i) V(r.cosines[i] * rx + cx, r.sines[i] * ry + cy, z2, 0, 0, 1, 0, v);
        D3D_PrimitiveEnd();
    }
    D3D_PrimitiveBegin(PR_TRIANGLESTRIP, texture);
    for (int32_t i = 0; i <= r.steps; ++i) {
        // With h = 2 and 8 steps, u grows by 0.25 a step and ends at 2, so the texture goes round
        // twice.
        const float px = r.cosines[i] * rx + cx, py = r.sines[i] * ry + cy, u = static_cast<float>(i) * h / n;
        if (cone)
            V(cx, cy, z2, 0, 0, 1, u, v);
        else
            V(px, py, z2, r.cosines[i], r.sines[i], 0, u, v);
        V(px, py, z1, r.cosines[i], r.sines[i], 0, u, 0);
    }
    D3D_PrimitiveEnd();
    if (closed) BottomFan(r, cx, cy, rx, ry, z1, texture);
}

}  // namespace

void D3D_PrimitiveBegin(int32_t kind, int64_t texture) {
    Builder& b = s_b;
    b.count = 0;
    b.kind = kind;
    // 999 is 333 whole triangles, while a flush at 1000 would cut one apart. Line lists can use
    // 1000 because it is even.
    b.limit = kind == PR_TRIANGLELIST ? 999 : kD3DStoreSize;
    if (!Primitive_ResolveTexture(texture, &b.texture)) Code_Error("Illegal texture supplied.", true);
}

void D3D_Vertex(float x, float y, float z) { Append(x, y, z, 0, 0, 0, DrawColourMark(), 0, 0, false); }
void D3D_VertexColour(float x, float y, float z, int32_t colour, float alpha) {
    Append(x, y, z, 0, 0, 0, ExplicitColour(colour, alpha), 0, 0, false);
}
void D3D_VertexTexture(float x, float y, float z, float u, float v) {
    Append(x, y, z, 0, 0, 0, DrawColourMark(), u, v, true);
}
void D3D_VertexTextureColour(float x, float y, float z, float u, float v, int32_t colour, float alpha) {
    Append(x, y, z, 0, 0, 0, ExplicitColour(colour, alpha), u, v, true);
}
void D3D_VertexNormal(float x, float y, float z, float nx, float ny, float nz) {
    Append(x, y, z, nx, ny, nz, DrawColourMark(), 0, 0, false);
}
void D3D_VertexNormalColour(float x, float y, float z, float nx, float ny, float nz, int32_t colour, float alpha) {
    Append(x, y, z, nx, ny, nz, ExplicitColour(colour, alpha), 0, 0, false);
}
void D3D_VertexNormalTexture(float x, float y, float z, float nx, float ny, float nz, float u, float v) {
    Append(x, y, z, nx, ny, nz, DrawColourMark(), u, v, true);
}
void D3D_VertexNormalTextureColour(float x, float y, float z, float nx, float ny, float nz, float u, float v,
                                   int32_t colour, float alpha) {
    Append(x, y, z, nx, ny, nz, ExplicitColour(colour, alpha), u, v, true);
}

void D3D_PrimitiveEnd() { Submit(); }

// Each face has its own six vertices, because faces that meet at an edge differ in normal and
// texture coordinates. The 36 vertices fit in one run.
void D3D_DrawBlock(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float h, float v) {
    ShapeScope scope;
    D3D_PrimitiveBegin(PR_TRIANGLELIST, texture);
    Face({x1, y1, z1, 0, 0}, {x1, y2, z1, 0, v}, {x2, y2, z1, h, v}, {x2, y1, z1, h, 0}, 0, 0, -1);
    Face({x1, y1, z2, 0, 0}, {x2, y1, z2, h, 0}, {x2, y2, z2, h, v}, {x1, y2, z2, 0, v}, 0, 0, 1);
    Face({x1, y2, z1, 0, 0}, {x1, y2, z2, 0, v}, {x2, y2, z2, h, v}, {x2, y2, z1, h, 0}, 0, 1, 0);
    Face({x2, y2, z1, 0, 0}, {x2, y2, z2, 0, v}, {x2, y1, z2, h, v}, {x2, y1, z1, h, 0}, 1, 0, 0);
    Face({x2, y1, z1, 0, 0}, {x2, y1, z2, 0, v}, {x1, y1, z2, h, v}, {x1, y1, z1, h, 0}, 0, -1, 0);
    Face({x1, y1, z1, 0, 0}, {x1, y1, z2, 0, v}, {x1, y2, z2, h, v}, {x1, y2, z1, h, 0}, -1, 0, 0);
    D3D_PrimitiveEnd();
}

void D3D_DrawCylinder(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float h, float v,
                      bool closed, int32_t steps) {
    CylinderOrCone(false, x1, y1, z1, x2, y2, z2, texture, h, v, closed, steps);
}

void D3D_DrawCone(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float h, float v,
                  bool closed, int32_t steps) {
    CylinderOrCone(true, x1, y1, z1, x2, y2, z2, texture, h, v, closed, steps);
}

void D3D_DrawEllipsoid(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float h, float v,
                       int32_t steps) {
    ShapeScope scope;
    const Ring r(steps);
    const float cx = (x1 + x2) * 0.5f, cy = (y1 + y2) * 0.5f, cz = (z1 + z2) * 0.5f;
    const float rx = (x2 - x1) * 0.5f, ry = (y2 - y1) * 0.5f, rz = (z2 - z1) * 0.5f;
    // Half as many rings as steps, rounded up: 24 steps give 12 rings of 15 degrees, and 5 steps
    // give 3. Ring 0 starts at the z2 pole.
    const int32_t rings = (r.steps + 1) / 2;
    const float n = static_cast<float>(r.steps), nr = static_cast<float>(rings);
    for (int32_t ring = 0; ring < rings; ++ring) {
        const float t[2] = {static_cast<float>(ring) * kPi / nr, static_cast<float>(ring + 1) * kPi / nr};
        const float tv[2] = {static_cast<float>(ring) * v / nr, static_cast<float>(ring + 1) * v / nr};
        D3D_PrimitiveBegin(PR_TRIANGLESTRIP, texture);
        for (int32_t i = 0; i <= r.steps; ++i)
            for (int k = 0; k < 2; ++k) {
                const float s = std::sin(t[k]), c = std::cos(t[k]);
                const float nx = r.cosines[i] * s, ny = r.sines[i] * s;
                V(nx * rx + cx, ny * ry + cy, c * rz + cz, nx, ny, c, static_cast<float>(i) * h / n, tv[k]);
            }
        D3D_PrimitiveEnd();
    }
}

void D3D_DrawWall(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float h, float v) {
    ShapeScope scope;
    // Length in the x-y plane only. A wall without any has no normal and is not drawn, which
    // avoids a division by zero. From (0, 0) to (10, 0) the normal is (0, -1, 0).
    const float L = std::sqrt((y2 - y1) * (y2 - y1) + (x2 - x1) * (x2 - x1));
    if (L == 0.0f) return;
    const float nx = (y2 - y1) / L, ny = -(x2 - x1) / L;
    D3D_PrimitiveBegin(PR_TRIANGLEFAN, texture);
    V(x1, y1, z1, nx, ny, 0, 0, 0);
    V(x2, y2, z1, nx, ny, 0, h, 0);
    V(x2, y2, z2, nx, ny, 0, h, v);
    V(x1, y1, z2, nx, ny, 0, 0, v);
    D3D_PrimitiveEnd();
}

void D3D_DrawFloor(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float h, float v) {
    ShapeScope scope;
    const float L = std::sqrt((z2 - z1) * (z2 - z1) + (x2 - x1) * (x2 - x1));
    if (L == 0.0f) return;
    // The floor slopes along x only. Going 3 across and 4 up gives L = 5 and the normal (-0.8, 0,
    // 0.6).
    const float nx = -(z2 - z1) / L, nz = (x2 - x1) / L;
    D3D_PrimitiveBegin(PR_TRIANGLEFAN, texture);
    V(x1, y1, z1, nx, 0, nz, 0, 0);
    V(x1, y2, z1, nx, 0, nz, 0, v);
    V(x2, y2, z2, nx, 0, nz, h, v);
    V(x2, y1, z2, nx, 0, nz, h, 0);
    D3D_PrimitiveEnd();
}
