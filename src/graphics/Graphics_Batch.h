// Vertex batching: every drawing operation asks for room for n vertices of one primitive kind,
// one texture and one vertex layout, and writes them in place. Consecutive requests that match
// merge into one draw call until something forces a flush: another kind, texture or layout, a
// dirty render state, or GraphicsFlush itself. A batch that runs past the end of the shared ring
// is drawn as it stands and goes on at the ring's start (the ring grows only for one request
// larger than the whole ring); a batch that outgrows the memory block moves whole into a larger
// one, so that it still takes one draw call (up to a bound of kBatchGrowLimit bytes; past it the
// batch is drawn in parts).
#pragma once

#include <cstdint>

struct HostVertexBuffer;
struct HostVertexDecl;
struct TextureObject;

// Primitive kinds. PR_QUADLIST is the batcher's own (games never name it): four vertices a quad,
// corners a, b, c, d in turn, drawn as the triangles a, b, c and c, d, a, as the triangle list
// a, b, c, c, d, a would draw them.
enum PrimitiveKind : int32_t {
    PR_POINTLIST = 1,
    PR_LINELIST = 2,
    PR_LINESTRIP = 3,
    PR_TRIANGLELIST = 4,
    PR_TRIANGLESTRIP = 5,
    PR_TRIANGLEFAN = 6,
    PR_QUADLIST = 16
};

// Vertex layout keys: 16 (x, y, z, colour), 24 (+ u, v), 36 (x, y, z, normal, colour, u, v), or a
// vertex-format id (bit 24 set).
constexpr int32_t kVertexFormatIdBit = 0x1000000;
// The largest memory block an open batch may grow to.
constexpr int64_t kBatchGrowLimit = 64 << 20;

struct Vertex16 {
    float x, y, z;
    uint32_t colour;
};
struct Vertex24 {
    float x, y, z;
    uint32_t colour;
    float u, v;
};
struct Vertex36 {
    float x, y, z, nx, ny, nz;
    uint32_t colour;
    float u, v;
};

// Writes the rectangle a, b, c, d (corners in turn) as the six vertices of two triangles of a
// triangle list: a, b, c and a, c, d.
template <typename V>
inline void Batch_WriteQuad(V* v, const V& a, const V& b, const V& c, const V& d) {
    v[0] = a;
    v[1] = b;
    v[2] = c;
    v[3] = a;
    v[4] = c;
    v[5] = d;
}

// Writes the rectangle tl, tr, br, bl as the four vertices of a PR_QUADLIST quad: the triangles
// tl, tr, br and br, bl, tl.
template <typename V>
inline void Batch_WriteQuadList(V* v, const V& tl, const V& tr, const V& br, const V& bl) {
    v[0] = tl;
    v[1] = tr;
    v[2] = br;
    v[3] = bl;
}

// A device vertex buffer of the batcher, or of a frozen script vertex buffer.
struct DynamicVertexBuffer {
    DynamicVertexBuffer* previous = nullptr;
    DynamicVertexBuffer* next = nullptr;
    uint32_t flags = 0;  // bit 0 locked, bit 1 dynamic, bit 2 locked this frame, bit 3 counted in bytes
    HostVertexBuffer* buffer = nullptr;
    int32_t layout = 0;  // layout code or vertex-format id
    int32_t vertexSize = 0;
    int32_t lockStart = 0;
    int32_t used = 0;
    int32_t capacity = 0;
    uint8_t* lockedPointer = nullptr;
    uint64_t lastFrame = 0;

    // Creates the device buffer: `size` vertices, or bytes with flag bit 3; flag bit 1 dynamic.
    static void Create(DynamicVertexBuffer* node, int32_t layout, int32_t size, uint32_t flags);
    // Copies bytes into the buffer from its start; 0 when locked or without bytes.
    static int32_t Update(DynamicVertexBuffer* node, const void* bytes, int32_t size);
    static void Release(DynamicVertexBuffer* node);
};

// What the vertex formats give the batcher for a format id (VertexFormat_Info).
struct VertexFormatInfo {
    int32_t size;
    HostVertexDecl* declaration;
};

struct GraphicsBatchState {
    int32_t method = 0;           // 0 shared ring, 1 list of buffers, 2 ordinary memory
    int32_t kind = -1;
    TextureObject* texture = nullptr;
    int32_t key = 0;
    int32_t vertexSize = 0;
    uint32_t fvf = 0;
    bool noMerge = true;
    DynamicVertexBuffer* current = nullptr;
    DynamicVertexBuffer* head = nullptr;
    DynamicVertexBuffer* tail = nullptr;
    DynamicVertexBuffer* ring = nullptr;
    int32_t ringCapacity = 294912;
    uint8_t* block = nullptr;
    int32_t blockCapacity = 294912;
    int32_t blockUsed = 0;        // vertices
    uint64_t frame = 10;
    int32_t minimumNodeSize = 16384;
    int32_t buffersMade = 0;
    int64_t bytesMade = 0;
    int32_t drawCalls = 0;
};
extern GraphicsBatchState g_Batch;

void* GraphicsAllocVerts(int32_t kind, TextureObject* texture, int32_t key, int32_t n);
void GraphicsFlush();
void GraphicsReleaseVerts(int32_t n);
void Graphics_DrawBatch(int32_t kind, int32_t n, const void* data, int32_t key);
// Draws a device buffer in its own layout, or in the given declaration (a frozen buffer keeps
// the declaration of the format it was frozen with).
void Graphics_DrawVertexBuffer(int32_t kind, int32_t n, TextureObject* texture, DynamicVertexBuffer* node,
                               HostVertexDecl* declaration = nullptr);
void VertexBufferList_EndFrame();
void VertexBufferList_FreeAll();
// Chooses the storage method (start-up, before the first batch).
void Graphics_SetVertexBufferMethod(int32_t method);
// The primitive count of n vertices of a kind (quads for PR_QUADLIST).
int32_t Graphics_PrimitiveCount(int32_t kind, int32_t n);
