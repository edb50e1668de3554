// Vertex formats: the layout of one vertex of a script vertex buffer, an ordered list of up to
// 32 elements (a type and a usage at a byte offset), built with vertex_format_begin, the add
// built-ins and vertex_format_end. A format's id is its slot index with bit 24 set, which the
// batcher takes in place of a plain vertex size.
#pragma once

#include <cstdint>

struct HostVertexDecl;

enum VertexElementType : int32_t {
    VET_FLOAT1 = 1, VET_FLOAT2, VET_FLOAT3, VET_FLOAT4, VET_COLOUR, VET_UBYTE4
};
enum VertexElementUsage : int32_t { VEU_POSITION = 1, VEU_COLOUR, VEU_NORMAL, VEU_TEXCOORD };
constexpr int32_t kVertexFormatMaxElements = 32;
constexpr int32_t kVertexFormatIdBase = 0x1000000;

struct VertexElement {
    int32_t offset;
    int32_t type;
    int32_t usage;
    int32_t bit;
};

struct VertexFormat {
    int32_t id = -1;
    int32_t count = 0;
    VertexElement elements[kVertexFormatMaxElements] = {};
    HostVertexDecl* declaration = nullptr;
    uint32_t mask = 0;
    int32_t size = 0;
    // Holders besides the table: frozen vertex buffers keep the layout they were drawn with.
    int32_t holders = 0;

    // Adds an element at the end; false when the format already has 32.
    bool Add(int32_t type, int32_t usage);
    void CreateDeclaration();
    void ReleaseDeclaration();
};

// Bytes of an element type (0 for an unknown type).
int32_t VertexFormat_ElementSize(int32_t type);
// The registered format of an id, or null.
VertexFormat* VertexFormat_Get(int32_t id);
// Stores a format in the first empty slot (or a new one) and gives it its id.
VertexFormat* VertexFormat_Register(VertexFormat* format);
// Removes a registered format: the batch is flushed, buffers that use it lose it, and it is
// freed once no frozen buffer holds it.
void VertexFormat_Delete(VertexFormat* format);
// A holder lets a format go; the last one frees it when no slot holds it either.
void VertexFormat_Release(VertexFormat* format);
void VertexFormat_FreeAll();
// FreeAll and forget the format under construction (game restart).
void VertexFormat_Reset();
// The batcher's view of a format id.
struct VertexFormatInfo;
bool VertexFormat_Info(int32_t id, VertexFormatInfo* out);

void InitVertexFormatFunctions();
