// Vector sprites: shapes made of pre-triangulated meshes, bitmaps, and frames that place those
// shapes with matrices and colour transforms, with optional run-length collision masks. The data
// arrives as one block of little-endian words (inside a sprite record of the game file, or as a
// whole ".qvs" file); coordinates are twentieths of a pixel. The block is outside input: every
// count, length and index is checked against the bytes left before anything is allocated.
#pragma once

#include "foundation/Matrix.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct TextureObject;

enum VectorItemType : int32_t { VECTOR_ITEM_EMPTY = 0, VECTOR_ITEM_SHAPE = 1, VECTOR_ITEM_BITMAP = 2 };
enum VectorFillType : int32_t {
    VECTOR_FILL_NONE = 0,
    VECTOR_FILL_SOLID = 1,
    VECTOR_FILL_GRADIENT = 2,
    VECTOR_FILL_BITMAP = 3
};

struct VectorGradientStop {
    uint8_t ratio;
    uint32_t colour;  // 0xAARRGGBB
};

struct VectorFillStyle {
    int32_t type = VECTOR_FILL_NONE;
    uint32_t colour = 0;                   // solid: 0xAARRGGBB
    int32_t gradientKind = 0;              // 0 linear, 1 radial
    int32_t bitmapKind = 0;                // 0, 2 repeat; 1, 3 clip
    int32_t bitmapItem = -1;               // index of the first earlier item with the bitmap id; -1 none
    float matrix[6] = {1, 0, 0, 0, 1, 0};  // a, c, tx, b, d, ty
    std::vector<VectorGradientStop> stops;
    int32_t texture = -1;  // the gradient's texture
    TextureObject* object = nullptr;
};

// Indices are held as 16-bit vertex numbers, each checked to name a vertex before narrowing.
// Edges and normals exist only when the normal count matched the vertex count (else the mesh
// has no fringe).
struct VectorMesh {
    int32_t fillStyle = -1, lineStyle = -1;  // as the block gives them: one naming no style draws nothing
    std::vector<float> fillVertices;  // x, y pairs
    std::vector<uint16_t> fillTriangles;
    std::vector<float> lineVertices;
    std::vector<uint16_t> lineTriangles;
    std::vector<uint16_t> fillEdges;
    std::vector<float> fillNormals;
    std::vector<uint16_t> lineEdges;
    std::vector<float> lineNormals;
};

struct VectorPart {
    std::vector<VectorFillStyle> fills;
    std::vector<uint32_t> lineColours;  // 0xAARRGGBB
    std::vector<VectorMesh> meshes;
};

struct VectorItem {
    int32_t type = VECTOR_ITEM_EMPTY;
    int32_t id = 0;
    std::vector<VectorPart> parts;  // shapes
    // Bitmaps: the texture (-1 when the data did not decode) and the decoded size.
    int32_t texture = -1;
    TextureObject* object = nullptr;
    int32_t width = 0, height = 0;
};

struct VectorDisplayItem {
    bool present = false;
    int32_t item = 0;  // as the block gives it: one naming no item of the block draws nothing
    int32_t depth = 0, clipDepth = 0;
    int32_t multiply[4] = {256, 256, 256, 256};  // red, green, blue, alpha; 256 is 1.0
    int32_t add[4] = {};                         // inside of the shape
    int32_t fringeAdd[4] = {};                   // its anti-aliased fringe
    Matrix matrix;
};

struct VectorFrame {
    float bounds[4] = {};  // left, right, top, bottom in pixels
    std::vector<VectorDisplayItem> items;
};

struct VectorSpriteData {
    std::vector<VectorItem> items;
    float bounds[4] = {};  // left, right, top, bottom in pixels
    std::vector<VectorFrame> frames;
};

// Where a block was found bad: the byte offset from the block's start and what was wrong.
struct VectorBlockError {
    uint64_t offset = 0;
    std::string what;
};

// What the vector drawing emitted since the counters were last cleared: triangles of the inside
// of shapes and of their fringes.
struct VectorDrawCounters {
    int64_t triangles = 0;
    int64_t fringeTriangles = 0;
};
extern VectorDrawCounters g_VectorDrawCounters;

// The largest block a ".qvs" file may be, and the most memory the records of one block may take.
constexpr int64_t kVectorFileMaxBytes = int64_t(1) << 28;
constexpr uint64_t kVectorRecordsMaxBytes = uint64_t(1) << 29;
