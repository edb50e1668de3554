// The 2-D primitive builder: the vertices of one script-defined primitive, collected between
// draw_primitive_begin and draw_primitive_end in a fixed store and submitted to the vertex batch
// as one run.
#pragma once

#include <cstdint>

// Texture values of scripts: 0 .. kPrimitiveTextureIndexLimit are texture-table indices; above
// it, handles of registered texture-page entries.
constexpr int64_t kPrimitiveTextureIndexLimit = 16384;
constexpr int32_t kPrimitiveMaxVertices = 1001;

// The part of a texture-page entry the builder maps u, v with.
struct PrimitivePageArea {
    int32_t texture = -1;  // the texture-table index of the entry's page
    int16_t sourceX = 0, sourceY = 0;
    int16_t targetWidth = 0, targetHeight = 0;
};
// Finds the entry of a page-entry handle through the texture-page handles (tests may put a
// lookup of their own). False when the value is no registered handle.
extern bool (*Primitive_FindPageEntry)(int64_t handle, PrimitivePageArea* area);

// A script texture value resolved: the texture index it draws with and, for a page entry, the
// area its u, v are mapped into.
struct PrimitiveTexture {
    int32_t texture = -1;
    bool mapped = false;
    PrimitivePageArea area;
    float pageWidth = 1.0f, pageHeight = 1.0f;

    // u, v of the unit square as texture coordinates of the page (unchanged without an entry).
    void Map(float& u, float& v) const {
        if (!mapped) return;
        u = static_cast<float>(double(area.targetWidth) * u + double(area.sourceX)) / pageWidth;
        v = static_cast<float>(double(area.targetHeight) * v + double(area.sourceY)) / pageHeight;
    }
};
// -1 (none), a live texture index or a page-entry handle; false (out reset to none) for any
// other value.
bool Primitive_ResolveTexture(int64_t value, PrimitiveTexture* out);
// The device texture of a texture value now (none for anything Primitive_ResolveTexture refuses).
struct TextureObject;
TextureObject* Primitive_TextureObject(int64_t value);

// kind: 1 point list .. 6 triangle fan; texture: -1 for none, a live texture index, or a page
// entry handle. Anything else is the fatal run-time error "Illegal texture supplied.".
void Draw_PrimitiveBegin(int32_t kind, int64_t texture);
void Draw_Vertex(float x, float y);
void Draw_VertexColour(float x, float y, int32_t colour, float alpha);
void Draw_VertexTexture(float x, float y, float u, float v);
void Draw_VertexTextureColour(float x, float y, float u, float v, int32_t colour, float alpha);
void Draw_PrimitiveEnd();
// Vertices collected since the last begin (at most kPrimitiveMaxVertices).
int32_t Draw_PrimitiveCount();
