/*
 * Gathers script vertices in one static builder and hands them to the vertex batch as a single
 * run. Draw_PrimitiveBegin empties the builder and resolves the texture value, the vertex calls go
 * through Append, which maps u, v into a page entry's area, and Draw_PrimitiveEnd copies the store
 * into batch memory. As the builder is shared, primitives cannot nest: a second begin discards
 * what was collected.
 */
#include "graphics/Graphics_Primitive.h"

#include <cstring>

#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Draw.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/TPage.h"
#include "graphics/Texture_Table.h"
#include "vm/Code_Error.h"

namespace {

// A registered page entry's area, through the texture-page handles.
bool FindRegisteredPageEntry(int64_t handle, PrimitivePageArea* area) {
    const TPageEntry* entry = TPageEntry_FromHandle(handle);
    if (entry == nullptr) return false;
    area->texture = entry->texture;
    area->sourceX = entry->sourceX;
    area->sourceY = entry->sourceY;
    area->targetWidth = entry->targetWidth;
    area->targetHeight = entry->targetHeight;
    return true;
}

struct PrimitiveBuilder {
    int32_t kind = 0;
    int32_t count = 0;
    PrimitiveTexture texture;
    Vertex24 store[kPrimitiveMaxVertices];
};
PrimitiveBuilder s_builder;

void Append(float x, float y, uint32_t colour, float u, float v) {
    PrimitiveBuilder& b = s_builder;
    // Vertices past the store's 1001 are dropped silently; the primitive is still drawn with those
    // that fit.
    if (b.count >= kPrimitiveMaxVertices) return;
    // Maps the local u, v in place before they are stored: u 0.5 in an area 64 wide at sourceX 32
    // of a 256 wide page gives (64 * 0.5 + 32) / 256 = 0.25.
    b.texture.Map(u, v);
    b.store[b.count++] = Vertex24{x, y, g_DrawDepth, colour, u, v};
}

}  // namespace

bool (*Primitive_FindPageEntry)(int64_t handle, PrimitivePageArea* area) = FindRegisteredPageEntry;

bool Primitive_ResolveTexture(int64_t value, PrimitiveTexture* out) {
    *out = PrimitiveTexture{};
    if (value == -1) return true;
    if (value >= 0 && value <= kPrimitiveTextureIndexLimit) {
        if (!Texture_Exists(static_cast<int32_t>(value))) return false;
        out->texture = static_cast<int32_t>(value);
        return true;
    }
    // Refuses the numbers below -1; the indices 0 to 16384 have already returned.
    if (value <= kPrimitiveTextureIndexLimit) return false;
    // A handle names a registered entry; a number that is none is no texture at all, never an
    // address to read.
    PrimitivePageArea area;
    if (Primitive_FindPageEntry == nullptr || !Primitive_FindPageEntry(value, &area)) return false;
    const TextureObject* page = Texture_GetObject(area.texture);
    out->texture = area.texture;
    // A page without a size keeps its index but stays unmapped, which also keeps Map from dividing
    // by zero.
    if (page != nullptr && page->width > 0 && page->height > 0) {
        out->mapped = true;
        out->area = area;
        out->pageWidth = static_cast<float>(page->width);
        out->pageHeight = static_cast<float>(page->height);
    }
    return true;
}

TextureObject* Primitive_TextureObject(int64_t value) {
    PrimitiveTexture t;
    // The value -1 resolves successfully but to index -1, so the existence test is still needed.
    if (!Primitive_ResolveTexture(value, &t) || !Texture_Exists(t.texture)) return nullptr;
    return Texture_GetObject(t.texture);
}

void Draw_PrimitiveBegin(int32_t kind, int64_t texture) {
    PrimitiveBuilder& b = s_builder;
    b.count = 0;
    b.kind = kind;
    if (!Primitive_ResolveTexture(texture, &b.texture)) Code_Error("Illegal texture supplied.", true);
}

void Draw_Vertex(float x, float y) { Append(x, y, g_DrawColour, 0.0f, 0.0f); }

void Draw_VertexColour(float x, float y, int32_t colour, float alpha) {
    Append(x, y, Colour_BGRToARGB(colour, Colour_AlphaToByte(alpha)), 0.0f, 0.0f);
}

void Draw_VertexTexture(float x, float y, float u, float v) { Append(x, y, g_DrawColour, u, v); }

void Draw_VertexTextureColour(float x, float y, float u, float v, int32_t colour, float alpha) {
    Append(x, y, Colour_BGRToARGB(colour, Colour_AlphaToByte(alpha)), u, v);
}

void Draw_PrimitiveEnd() {
    const PrimitiveBuilder& b = s_builder;
    // Draw_PrimitiveBegin takes any kind; a bad one is only dropped here, as is a run too short
    // for one primitive.
    if (b.kind < PR_POINTLIST || b.kind > PR_TRIANGLEFAN) return;
    if (Graphics_PrimitiveCount(b.kind, b.count) < 1) return;
    // Looked up again because the texture may have gone since the begin; the run is then drawn
    // untextured.
    TextureObject* object = Texture_Exists(b.texture.texture) ? Texture_GetObject(b.texture.texture) : nullptr;
    void* into = GraphicsAllocVerts(b.kind, object, 24, b.count);
    // The store and count are left as they are, so Draw_PrimitiveCount still answers after the end
    // and a second end submits the same run again.
    std::memcpy(into, b.store, sizeof(Vertex24) * size_t(b.count));
}

int32_t Draw_PrimitiveCount() { return s_builder.count; }
