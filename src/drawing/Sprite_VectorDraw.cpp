// Drawing vector sprite frames: each display item's shape meshes become triangles of the vertex
// batch (solid, gradient and bitmap fills and solid lines, each with an optional anti-aliased
// fringe), and clip items mask the items above them through the stencil buffer.
#include "drawing/Sprite_Class.h"
#include "drawing/Sprite_Vector.h"

#include "drawing/Function_Display.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Draw.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/Graphics_Transform.h"
#include "graphics/RenderStateCache.h"
#include "graphics/Shader_Program.h"
#include "graphics/Texture_Draw.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Stencil functions and operations as the render-state cache takes them.
constexpr int32_t kStencilAlways = 8, kStencilEqual = 3;
// The numbers are read per state: 8 means always as a stencil function and decrement as an
// operation, so each constant is right only for the kind of state it is named for.
constexpr int32_t kStencilKeep = 1, kStencilIncrement = 7, kStencilDecrement = 8;
// The most vertices of one mesh that are transformed (indices are 16-bit).
constexpr size_t kScratchVertices = 65536;

// Each array holds 65536 x, y pairs (131072 floats) and is never resized, so the raw pointers
// handed to a run stay good. Fills and lines have separate arrays for inside and fringe points.
struct Scratch {
    std::vector<float> fill, fillFringe, line, lineFringe;
    Scratch()
        : fill(kScratchVertices * 2),
          fillFringe(kScratchVertices * 2),
          line(kScratchVertices * 2),
          lineFringe(kScratchVertices * 2) {}
};

// Built on first use and shared by every vector draw. Each mesh overwrites the last one's points,
// so a run has to be emitted before the next one is prepared in the same arrays.
Scratch& TheScratch() {
    static Scratch s;
    return s;
}

// Takes 64 bits so that a sum outside the byte range saturates and does not wrap: 300 gives 255
// and -20 gives 0.
uint8_t Channel(int64_t v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// The colour of a solid style or a line through the multipliers and the item's transform.
uint32_t SolidColour(uint32_t style, const uint8_t multiply[4], const VectorDisplayItem& item, const int32_t add[4]) {
    // The multipliers and adds are ordered red, green, blue, alpha; these shifts put each at its
    // place in 0xAARRGGBB.
    const int shifts[4] = {16, 8, 0, 24};  // red, green, blue, alpha
    uint32_t out = 0;
    for (int i = 0; i < 4; ++i) {
        // Held in 64 bits because the item's multiplier is a full 32-bit value from the block.
        // With c 200, multiply 128, an item multiplier of 256 and an add of 10: 200 x 128 / 256 is
        // 100, the item leaves 100, and the result is 110.
        const int64_t c = (style >> shifts[i]) & 0xFF;
        out |= uint32_t(Channel(((c * multiply[i] / 256) * item.multiply[i] >> 8) + add[i])) << shifts[i];
    }
    return out;
}

// The vertex colour of a textured fill.
uint32_t TexturedColour(const uint8_t multiply[4], const VectorDisplayItem& item, const int32_t add[4]) {
    const int shifts[4] = {16, 8, 0, 24};
    uint32_t out = 0;
    // There is no style colour here, so the multiplier itself is the base: 255 with an item
    // multiplier of 128 gives 127. The add goes into the vertex colour too; a fringe with alpha
    // multiplier 0 therefore gets just the item's fringe alpha add, clamped.
    for (int i = 0; i < 4; ++i)
        out |= uint32_t(Channel(int64_t(multiply[i]) * item.multiply[i] / 256 + add[i])) << shifts[i];
    return out;
}

// Points through the 2-D part of a matrix into `out` (x, y pairs), at most the scratch's size;
// with normals, each point moved by f along its normal first.
size_t Transform(const std::vector<float>& points, const float* normals, float f, const Matrix& w, float* out) {
    // The cap keeps writes within the scratch arrays. A trailing unpaired coordinate is dropped by
    // the division.
    const size_t n = std::min(points.size() / 2, kScratchVertices);
    const float* m = w.m;
    for (size_t i = 0; i < n; ++i) {
        float x = points[2 * i], y = points[2 * i + 1];
        if (normals != nullptr) {
            x += f * normals[2 * i];
            y += f * normals[2 * i + 1];
        }
        // Points are row vectors with z 0, so the translation sits in m[12] and m[13]; no
        // perspective divide is made here.
        out[2 * i] = x * m[0] + y * m[4] + m[12];
        out[2 * i + 1] = x * m[1] + y * m[5] + m[13];
    }
    return n;
}

// The fringe width in shape units: `level` screen pixels at the scale W x world x view x
// projection gives one shape unit on the viewport.
float FringeWidth(const Matrix& w, float level) {
    // Projects the shape points (0,0), (1,0) and (0,1) to the viewport and measures how long the
    // two unit steps become. If one unit covers 0.05 pixel, a level of 1 gives 1 / 0.05 = 20
    // units.
    Matrix g, t;
    Matrix_Multiply(t, w, g_Transforms.matrices[TRANSFORM_WORLD]);
    Matrix_Multiply(g, t, g_Transforms.matrices[TRANSFORM_VIEW]);
    Matrix_Multiply(t, g, g_Transforms.matrices[TRANSFORM_PROJECTION]);
    const float vw = static_cast<float>(g_Transforms.viewport[2]), vh = static_cast<float>(g_Transforms.viewport[3]);
    float px[3], py[3];
    const float sx[3] = {0, 1, 0}, sy[3] = {0, 0, 1};
    for (int i = 0; i < 3; ++i) {
        const float* m = t.m;
        const float X = sx[i] * m[0] + sy[i] * m[4] + m[12];
        const float Y = sx[i] * m[1] + sy[i] * m[5] + m[13];
        const float W = sx[i] * m[3] + sy[i] * m[7] + m[15];
        // The divide is skipped for W 0, which would otherwise give infinities.
        px[i] = (W != 0 ? X / W : X) * vw;
        py[i] = (W != 0 ? Y / W : Y) * vh;
    }
    const float l1 = std::hypot(px[1] - px[0], py[1] - py[0]), l2 = std::hypot(px[2] - px[0], py[2] - py[0]);
    // Projected coordinates run from -1 to 1, two units across the viewport, hence the half.
    // Taking the longer step fits the width to the more stretched axis; under uneven scaling the
    // fringe is thinner along the other.
    const float l = 0.5f * std::max(l1, l2);
    // A collapsed, infinite or NaN scale falls back to the level itself, so no division by zero
    // reaches the vertices.
    return l > 0 && std::isfinite(l) ? level / l : level;
}

// One run of triangles: the fringe quads of the edges, then the triangles, in one batch request.
// T maps an untransformed point to texture coordinates (textured runs only).
struct MeshRun {
    // A run owns nothing: the vectors belong to the mesh and the two float arrays to the scratch,
    // so it must not outlive either or be used after those arrays are refilled.
    const std::vector<float>* points;   // untransformed (texture coordinates)
    const std::vector<float>* normals;  // empty without fringe
    const std::vector<uint16_t>* triangles;
    const std::vector<uint16_t>* edges;
    const float* inside;   // transformed
    const float* outside;  // transformed fringe points
    size_t count;          // points transformed
    // PrepareRun leaves both at 0; the caller sets them before emitting.
    uint32_t insideColour, fringeColour;
    // The same distance that moved the outside points, in shape units, kept so that texture
    // coordinates can be moved alike.
    float fringe;
};

// Tests against the points transformed for this run, because beyond them the scratch still holds
// coordinates of earlier meshes.
inline bool Valid(const MeshRun& r, uint16_t i) { return i < r.count; }

// Calls put(index, outside) three times per triangle and returns the triangles emitted. Its
// skipping rules must stay identical to those of RunVertices and FringeTriangles, since the batch
// space is reserved from their count.
template <typename Put>
int32_t EmitRun(const MeshRun& r, bool fringe, Put put) {
    int32_t n = 0;
    if (fringe)
        for (size_t e = 0; e + 1 < r.edges->size(); e += 2) {
            const uint16_t p = (*r.edges)[e], q = (*r.edges)[e + 1];
            // The whole edge is dropped, never a single vertex, so the list stays in step in
            // groups of three.
            if (!Valid(r, p) || !Valid(r, q)) continue;
            // The quad between the edge and its moved copy is split along the diagonal from q
            // inside to p outside.
            put(p, false);
            put(q, false);
            put(p, true);
            put(p, true);
            put(q, false);
            put(q, true);
            n += 2;
        }
    // Leftover indices that make no full triangle are ignored: seven indices give two triangles.
    for (size_t t = 0; t + 2 < r.triangles->size(); t += 3) {
        const uint16_t a = (*r.triangles)[t], b = (*r.triangles)[t + 1], c = (*r.triangles)[t + 2];
        if (!Valid(r, a) || !Valid(r, b) || !Valid(r, c)) continue;
        put(a, false);
        put(b, false);
        put(c, false);
        ++n;
    }
    return n;
}

// A run over one mesh: its points transformed into `inside` and, with fringe, moved out by f
// along their normals into `outside`.
MeshRun PrepareRun(const std::vector<float>& points, const std::vector<float>& normals,
                   const std::vector<uint16_t>& triangles, const std::vector<uint16_t>& edges, float* inside,
                   float* outside, bool fringe, float f, const Matrix& w) {
    MeshRun r{&points, &normals, &triangles, &edges, inside, outside, 0, 0, 0, f};
    r.count = Transform(points, nullptr, 0, w, inside);
    // Reads one normal pair per point, so fringe may be true only when the mesh has normals; their
    // count then matches the vertices.
    if (fringe) Transform(points, normals.data(), f, w, outside);
    return r;
}

// The fringe triangles of a run: two for each edge whose ends are both transformed.
int32_t FringeTriangles(const MeshRun& r) {
    int32_t n = 0;
    for (size_t e = 0; e + 1 < r.edges->size(); e += 2)
        if (Valid(r, (*r.edges)[e]) && Valid(r, (*r.edges)[e + 1])) n += 2;
    return n;
}

// The number of vertices EmitRun writes.
size_t RunVertices(const MeshRun& r, bool fringe) {
    // Six vertices per usable edge: four edges and two inner triangles need 3 x 8 + 6 = 30.
    size_t n = fringe ? 3 * static_cast<size_t>(FringeTriangles(r)) : 0;
    for (size_t t = 0; t + 2 < r.triangles->size(); t += 3)
        if (Valid(r, (*r.triangles)[t]) && Valid(r, (*r.triangles)[t + 1]) && Valid(r, (*r.triangles)[t + 2])) n += 3;
    return n;
}

// Hands out vertices of the batch in requests of at most kChunkVertices (whole triangles), so
// that no single request grows past what the batch takes at once.
constexpr int32_t kChunkVertices = 3 * 21845;

// The total must be exactly the number of Next calls that follow, as space is requested on the
// strength of it. A total of 70002 is served as 65535 and then 4467 vertices; both are multiples
// of three, so no triangle is split between requests.
template <typename V>
class BatchWriter {
public:
    BatchWriter(TextureObject* texture, int32_t key, size_t total) : m_texture(texture), m_key(key), m_total(total) {}
    V& Next() {
        // Space is requested only when a vertex is needed and the last chunk is used up. A call
        // past the total would request zero vertices and wrap m_left round.
        if (m_left == 0) {
            const size_t n = std::min(m_total, static_cast<size_t>(kChunkVertices));
            m_total -= n;
            m_left = n;
            m_at = static_cast<V*>(GraphicsAllocVerts(PR_TRIANGLELIST, m_texture, m_key, static_cast<int32_t>(n)));
        }
        --m_left;
        return *m_at++;
    }

private:
    TextureObject* m_texture;
    int32_t m_key;
    size_t m_total, m_left = 0;
    V* m_at = nullptr;
};

// Untextured triangles (16-byte vertices), or 24-byte ones with the white texture while a
// shader is set.
int32_t EmitPlain(const MeshRun& r, bool fringe) {
    // Counted before writing because the batch wants the size up front; a run with nothing usable
    // makes no request.
    const size_t n = RunVertices(r, fringe);
    if (n == 0) return 0;
    const float z = g_DrawDepth;
    if (Shader_Current() != nullptr) {
        BatchWriter<Vertex24> v(nullptr, 24, n);
        return EmitRun(r, fringe, [&](uint16_t i, bool out) {
            const float* p = out ? r.outside : r.inside;
            v.Next() = Vertex24{p[2 * i], p[2 * i + 1], z, out ? r.fringeColour : r.insideColour, 0.0f, 0.0f};
        });
    }
    BatchWriter<Vertex16> v(nullptr, 16, n);
    return EmitRun(r, fringe, [&](uint16_t i, bool out) {
        const float* p = out ? r.outside : r.inside;
        v.Next() = Vertex16{p[2 * i], p[2 * i + 1], z, out ? r.fringeColour : r.insideColour};
    });
}

// Textured triangles; T is the texture matrix of untransformed points.
int32_t EmitTextured(const MeshRun& r, bool fringe, TextureObject* texture, const Matrix& t) {
    const size_t n = RunVertices(r, fringe);
    if (n == 0) return 0;
    const float z = g_DrawDepth;
    const float* m = t.m;
    // The key is the vertex size in bytes and has to agree with the template type.
    BatchWriter<Vertex24> v(texture, 24, n);
    return EmitRun(r, fringe, [&](uint16_t i, bool out) {
        const float* p = out ? r.outside : r.inside;
        float x = (*r.points)[2 * i], y = (*r.points)[2 * i + 1];
        // Outside points look up the texture at their moved position, so the image carries on
        // through the fringe without smearing. Normals are read only here, so a run without fringe
        // may have none.
        if (out) {
            x += r.fringe * (*r.normals)[2 * i];
            y += r.fringe * (*r.normals)[2 * i + 1];
        }
        v.Next() = Vertex24{p[2 * i],
                            p[2 * i + 1],
                            z,
                            out ? r.fringeColour : r.insideColour,
                            x * m[0] + y * m[4] + m[12],
                            x * m[1] + y * m[5] + m[13]};
    });
}

// A style's 2-D matrix (a, c, tx, b, d, ty) as a 4 x 4 one.
Matrix StyleMatrix(const float s[6]) {
    // The style lists its matrix by rows of the result while points are row vectors, so the terms
    // cross over: {20, 0, 100, 0, 20, 0} takes (1, 1) to (120, 20).
    Matrix m;
    Matrix_Identity(m);
    m.m[0] = s[0];
    m.m[4] = s[1];
    m.m[12] = s[2];
    m.m[1] = s[3];
    m.m[5] = s[4];
    m.m[13] = s[5];
    return m;
}

Matrix Scaling(float x, float y) {
    Matrix m;
    Matrix_Identity(m);
    m.m[0] = x;
    m.m[5] = y;
    return m;
}

Matrix Translation(float x, float y) {
    Matrix m;
    Matrix_Identity(m);
    m.m[12] = x;
    m.m[13] = y;
    return m;
}

// Changes sampler 0 for whatever is drawn next and does not put it back; DrawVector saves and
// restores both modes around all its shapes.
void SetClamp(bool clamp) {
    g_RenderStateCache.SetSamplerState(0, SK_AddressU, clamp ? 1 : 0);
    g_RenderStateCache.SetSamplerState(0, SK_AddressV, clamp ? 1 : 0);
}

}  // namespace

// Draws one item under whatever stencil and write states the caller has set, and returns the
// triangles emitted, fringe included. An absent item, a bad index or an item that is not a shape
// gives 0; bitmaps appear only as fills of shapes.
int32_t CSprite::DrawVectorShapes(const VectorDisplayItem& item, const Matrix& frameMatrix, const Matrix& uvBase,
                                  const uint8_t inside[4], const uint8_t fringeMul[4], bool antialias) {
    if (!item.present || vector == nullptr || item.item < 0 || static_cast<size_t>(item.item) >= vector->items.size() ||
        vector->items[static_cast<size_t>(item.item)].type != VECTOR_ITEM_SHAPE)
        return 0;
    const VectorItem& shape = vector->items[static_cast<size_t>(item.item)];
    Matrix w;
    // The item's own placement applies first, then the frame's. The fringe width depends on this
    // product alone, so one value serves all meshes of the item.
    Matrix_Multiply(w, item.matrix, frameMatrix);
    const float f = antialias ? FringeWidth(w, g_SwfAA.level) : 0.0f;
    Scratch& s = TheScratch();
    int32_t triangles = 0, fringeTriangles = 0;
    for (const VectorPart& part : shape.parts)
        for (const VectorMesh& mesh : part.meshes) {
            // A style index out of range skips the fill only; the mesh's lines are still tried
            // below.
            if (mesh.fillStyle >= 0 && static_cast<size_t>(mesh.fillStyle) < part.fills.size() &&
                !mesh.fillTriangles.empty()) {
                const VectorFillStyle& style = part.fills[static_cast<size_t>(mesh.fillStyle)];
                const bool fringe = antialias && !mesh.fillNormals.empty();
                MeshRun r = PrepareRun(mesh.fillVertices, mesh.fillNormals, mesh.fillTriangles, mesh.fillEdges,
                                       s.fill.data(), s.fillFringe.data(), fringe, f, w);
                // Stays -1 when the style is of no drawable type or its texture is missing, which
                // the test for n > 0 treats like an empty run.
                int32_t n = -1;
                if (style.type == VECTOR_FILL_SOLID) {
                    // Both colours come from the same style, but the fringe multiplier has alpha
                    // 0, so the edge fades outwards between the two.
                    r.insideColour = SolidColour(style.colour, inside, item, item.add);
                    r.fringeColour = SolidColour(style.colour, fringeMul, item, item.fringeAdd);
                    n = EmitPlain(r, fringe);
                } else if (style.type == VECTOR_FILL_GRADIENT || style.type == VECTOR_FILL_BITMAP) {
                    TextureObject* texture = nullptr;
                    Matrix t;
                    if (style.type == VECTOR_FILL_GRADIENT) {
                        texture = style.object;
                        // The style matrix takes shape units to the gradient square and uvBase
                        // takes that to 0..1. Clamping stops the end colours from wrapping round
                        // at the square's border.
                        Matrix_Multiply(t, StyleMatrix(style.matrix), uvBase);
                        SetClamp(true);
                    } else if (style.bitmapItem >= 0) {
                        // Needs no upper bound check as long as the index is either -1 or names an
                        // earlier item of the same block.
                        const VectorItem& bitmap = vector->items[static_cast<size_t>(style.bitmapItem)];
                        texture = bitmap.object;
                        if (texture != nullptr && texture->width > 0 && texture->height > 0) {
                            // The style matrix gives texels, which are divided by the texture's
                            // size: texel 32 of a 64 wide texture becomes 0.5. The size test above
                            // keeps the divisor from being 0.
                            Matrix_Multiply(t, StyleMatrix(style.matrix),
                                            Scaling(1.0f / static_cast<float>(texture->width),
                                                    1.0f / static_cast<float>(texture->height)));
                            SetClamp(style.bitmapKind == 1 || style.bitmapKind == 3);
                        } else {
                            texture = nullptr;
                        }
                    }
                    if (texture != nullptr) {
                        r.insideColour = TexturedColour(inside, item, item.add);
                        r.fringeColour = TexturedColour(fringeMul, item, item.fringeAdd);
                        n = EmitTextured(r, fringe, texture, t);
                    }
                }
                if (n > 0) {
                    // The count already includes the fringe triangles; fringeTriangles is a share
                    // of it, not an addition.
                    triangles += n;
                    if (fringe) fringeTriangles += FringeTriangles(r);
                }
            }
            if (mesh.lineStyle >= 0 && static_cast<size_t>(mesh.lineStyle) < part.lineColours.size() &&
                !mesh.lineTriangles.empty()) {
                // Lines follow the fill of the same mesh and so lie over it. Whether they get a
                // fringe depends on their own normals, not on those of the fill.
                const bool fringe = antialias && !mesh.lineNormals.empty();
                MeshRun r = PrepareRun(mesh.lineVertices, mesh.lineNormals, mesh.lineTriangles, mesh.lineEdges,
                                       s.line.data(), s.lineFringe.data(), fringe, f, w);
                const uint32_t colour = part.lineColours[static_cast<size_t>(mesh.lineStyle)];
                r.insideColour = SolidColour(colour, inside, item, item.add);
                r.fringeColour = SolidColour(colour, fringeMul, item, item.fringeAdd);
                const int32_t n = EmitPlain(r, fringe);
                if (n > 0) {
                    triangles += n;
                    if (fringe) fringeTriangles += FringeTriangles(r);
                }
            }
        }
    // Mask drawing comes through here too, so a clip shape counts both when it is added and when
    // it is removed.
    g_VectorDrawCounters.triangles += triangles;
    g_VectorDrawCounters.fringeTriangles += fringeTriangles;
    return triangles;
}

// Draws the frame's items in stored order while keeping a list of open clips. Drawing a clip shape
// raises the stencil, and later items pass only where the stencil equals the number of open clips;
// this needs a stencil of 0 under the sprite at the start. Closing a clip draws its shape again to
// lower the stencil.
void CSprite::DrawVector(int32_t frame, float ox, float oy, float x, float y, float xs, float ys, float angle,
                         int32_t colour, float alpha) {
    if (vector == nullptr || vector->items.empty() || vector->frames.empty()) return;
    RenderStateCache& rs = g_RenderStateCache;
    // Every state changed below is read first and put back at the end, so no return may be added
    // in between.
    const int32_t savedU = rs.GetSamplerState(0, SK_AddressU), savedV = rs.GetSamplerState(0, SK_AddressV);
    const int32_t savedRef = rs.GetRenderState(RS_StencilRef), savedEnable = rs.GetRenderState(RS_StencilEnable);
    const int32_t savedFunc = rs.GetRenderState(RS_StencilFunc), savedPass = rs.GetRenderState(RS_StencilPass);
    const int32_t savedWrite = rs.GetRenderState(RS_ColorWriteEnable), savedZ = rs.GetRenderState(RS_ZWriteEnable);

    const int32_t count = static_cast<int32_t>(vector->frames.size());
    // Any frame number wraps into range. The remainder keeps the sign of frame, so with five
    // frames -1 gives -1 and then 4.
    int32_t index = frame % count;
    if (index < 0) index += count;
    const VectorFrame& f = vector->frames[static_cast<size_t>(index)];
    const uint32_t packed = Colour_PackARGB(colour, alpha);
    const uint8_t inside[4] = {static_cast<uint8_t>(packed >> 16), static_cast<uint8_t>(packed >> 8),
                               static_cast<uint8_t>(packed), static_cast<uint8_t>(packed >> 24)};
    // Same colour with no alpha: the outer rim of the fringe is transparent unless the item's
    // fringe add raises it.
    const uint8_t fringe[4] = {inside[0], inside[1], inside[2], 0};
    Matrix m, t, rotation;
    // The origin is in pixels, so it is moved in twentieths before scaling. With ox 16 and xs 2, a
    // point at 520 becomes (520 - 320) x 0.1 = 20 pixels from the origin.
    Matrix_Multiply(t, Translation(-20.0f * ox, -20.0f * oy), Scaling(0.05f * xs, 0.05f * ys));
    Matrix_RotationZ(rotation, angle);
    Matrix_Multiply(m, t, rotation);
    // Translation comes after rotation so that the sprite turns about its origin, which lands on
    // x, y.
    Matrix_Multiply(m, m, Translation(x, y));
    Matrix uv;
    // Maps the gradient square to texture coordinates: -16384 becomes 0, 0 becomes 0.5 and 16384
    // becomes 1.
    Matrix_Multiply(uv, Scaling(1.0f / 32768.0f, 1.0f / 32768.0f), Translation(0.5f, 0.5f));

    // State for taking a clip away: its shape lowers the stencil wherever it is drawn and touches
    // neither colour nor depth.
    auto maskWrites = [&]() {
        rs.SetRenderState(RS_StencilFunc, kStencilAlways);
        rs.SetRenderState(RS_StencilPass, kStencilDecrement);
        rs.SetRenderState(RS_ColorWriteEnable, 0);
        rs.SetRenderState(RS_ZWriteEnable, 0);
    };
    // State for drawing under `reference` open clips. Colour and depth writes go back to the
    // caller's settings, not to fixed values, so a restricted write mask still holds.
    auto drawInside = [&](int32_t reference) {
        rs.SetRenderState(RS_StencilRef, reference);
        rs.SetRenderState(RS_StencilFunc, kStencilEqual);
        rs.SetRenderState(RS_StencilPass, kStencilKeep);
        rs.SetRenderState(RS_ColorWriteEnable, savedWrite);
        rs.SetRenderState(RS_ZWriteEnable, savedZ);
    };
    // Points into the frame's items, which do not change during the loop.
    std::vector<const VectorDisplayItem*> clips;
    for (const VectorDisplayItem& item : f.items) {
        for (size_t c = 0; c < clips.size();) {
            // A clip covers depths up to and including its clipDepth: one of 5 still masks an item
            // at depth 5 and is closed by one at depth 6.
            if (clips[c]->clipDepth >= item.depth) {
                ++c;
                continue;
            }
            maskWrites();
            // Drawn without fringe, as when the clip was added, so that the same pixels are
            // lowered as were raised.
            DrawVectorShapes(*clips[c], m, uv, inside, fringe, false);
            // The closing clip is still in the list, hence the minus one.
            drawInside(static_cast<int32_t>(clips.size()) - 1);
            // The next clip slides into place c, so c is not advanced.
            clips.erase(clips.begin() + static_cast<std::ptrdiff_t>(c));
        }
        const bool clip = item.clipDepth > 0;
        if (clip) {
            // Added before the shape is drawn, so the size used as reference afterwards includes
            // this clip.
            clips.push_back(&item);
            rs.SetRenderState(RS_StencilEnable, 1);
            // The shape is counted even outside the clips already open. With two open, a pixel
            // inside just one holds 1, fails the test against 2, and is right again once the other
            // closes.
            rs.SetRenderState(RS_StencilFunc, kStencilAlways);
            rs.SetRenderState(RS_StencilPass, kStencilIncrement);
            rs.SetRenderState(RS_ColorWriteEnable, 0);
            rs.SetRenderState(RS_ZWriteEnable, 0);
        }
        // Without clips the test is switched off, even if the caller had it on, until the saved
        // states return.
        if (clips.empty()) rs.SetRenderState(RS_StencilEnable, 0);
        // Clip shapes get no fringe: the stencil would count its transparent pixels as fully
        // covered.
        DrawVectorShapes(item, m, uv, inside, fringe, g_SwfAA.enabled && !clip);
        if (clip) drawInside(static_cast<int32_t>(clips.size()));
    }
    // Clips still open after the last item are undone as well, so no count is left behind for the
    // next sprite.
    if (!clips.empty()) {
        maskWrites();
        for (const VectorDisplayItem* c : clips) DrawVectorShapes(*c, m, uv, inside, fringe, false);
    }
    rs.SetSamplerState(0, SK_AddressU, savedU);
    rs.SetSamplerState(0, SK_AddressV, savedV);
    rs.SetRenderState(RS_StencilRef, savedRef);
    rs.SetRenderState(RS_StencilEnable, savedEnable);
    rs.SetRenderState(RS_StencilFunc, savedFunc);
    rs.SetRenderState(RS_StencilPass, savedPass);
    rs.SetRenderState(RS_ColorWriteEnable, savedWrite);
    rs.SetRenderState(RS_ZWriteEnable, savedZ);
}

namespace {

// a - floor(a / b) x b in single precision for b > 0; a itself otherwise.
float Fmod_Positive(float a, float b) {
    // Written as a negation so that a NaN divisor is caught too. Unlike std::fmod, the result for
    // a negative a is not negative: -3 with 10 gives 7.
    if (!(b > 0)) return a;
    return a - std::floor(a / b) * b;
}

}  // namespace

// Fills the w by h area at left, top with copies laid out so that the grid has a sprite origin at
// x, y. Copies are whole, so those at the border may reach outside the area.
void CSprite::DrawVectorTiled(int32_t frame, float x, float y, float xs, float ys, float left, float top, float w,
                              float h, int32_t colour, float alpha) {
    if (xs == 0 || ys == 0) return;
    // Tile sizes are positive even when a negative scale mirrors the sprite.
    const float tw = std::fabs(xs) * static_cast<float>(width), th = std::fabs(ys) * static_cast<float>(height);
    // A tile under one pixel (a sprite of width or height 0 among them) would take endless
    // copies to cover the area: nothing is drawn.
    if (!(tw >= 1.0f) || !(th >= 1.0f) || !std::isfinite(tw) || !std::isfinite(th)) return;
    if (!std::isfinite(w) || !std::isfinite(h) || !std::isfinite(x) || !std::isfinite(y)) return;
    // Distance from a tile's left or top edge to its origin. Mirrored, width 32 with origin 8 and
    // scale -1 gives -8 + 32 = 24.
    float ox = static_cast<float>(originX) * xs, oy = static_cast<float>(originY) * ys;
    if (ox < 0) ox += tw;
    if (oy < 0) oy += th;
    // Phase of the grid against the area, shifted to lie at or before its edge. With tw 32, ox 8,
    // x 100 and left 0, 92 leaves 28 and so -4: origins fall at 4, 36, 68 and 100.
    float sx = Fmod_Positive(x - left - ox, tw), sy = Fmod_Positive(y - top - oy, th);
    if (sx > 0) sx -= tw;
    if (sy > 0) sy -= th;
    // The extra tile makes up for the first one starting early: a width of 100 with tiles of 32
    // takes 4 + 1, reaching from -4 to 156. Doubles let a huge count be tested before it is cast.
    const double columns = std::ceil(static_cast<double>(w) / tw) + 1,
                 rows = std::ceil(static_cast<double>(h) / th) + 1;
    // Drops areas negative enough to need no tile, and caps the copies so that both casts to
    // int32_t below stay in range.
    if (columns < 1 || rows < 1 || columns * rows > 16777216.0) return;
    // Adds ox and oy back because DrawVector places the origin, not the corner. It gets the
    // unscaled origin and the signed scale, and does the mirroring itself.
    for (int32_t i = 0; i < static_cast<int32_t>(rows); ++i)
        for (int32_t j = 0; j < static_cast<int32_t>(columns); ++j)
            DrawVector(frame, static_cast<float>(originX), static_cast<float>(originY),
                       static_cast<float>(j) * tw + ox + left + sx, static_cast<float>(i) * th + oy + top + sy, xs, ys,
                       0, colour, alpha);
}
