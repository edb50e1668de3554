// Reading vector sprite blocks: items (shapes and bitmaps), frames of display items, and masks.
// The whole block is read and checked first; textures are made only for a block that read whole.
#include "drawing/Sprite_Vector.h"

#include "drawing/Image_Files.h"
#include "drawing/Sprite_Class.h"
#include "foundation/LoadSave.h"
#include "foundation/MemoryManager.h"
#include "graphics/Image_Decode.h"
#include "foundation/Stream.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/Texture_Table.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

// Reads a vector sprite block into a VectorSpriteData and makes the sprite's textures and masks
// from it. LoadVectorData goes through the block once, front to back, with a BlockReader that the
// Read functions share; bitmap and mask bytes are only pointed at during that pass. When the pass
// has succeeded, the old data is freed, the new data is taken over, and gradients, bitmaps and
// masks are built from those pointers. The block must therefore stay in memory until
// LoadVectorData returns.
VectorDrawCounters g_VectorDrawCounters;

namespace {

// Reads the block's words in order; every read is checked against the bytes left, and the first
// failure keeps its offset and reason.
class BlockReader {
public:
    // The block is not copied, so it must outlive the reader. error may be null; failures are then
    // returned without a text.
    BlockReader(const uint8_t* data, uint64_t size, VectorBlockError* error)
        : m_data(data), m_size(size), m_error(error) {}

    uint64_t Position() const { return m_position; }

    // Every record the block makes is charged before it is made: a block whose records would
    // take more than kVectorRecordsMaxBytes is refused (a few bytes of the block can stand for
    // records many times their size).
    bool Charge(uint64_t count, uint64_t unit, const char* what) {
        // Dividing what is left of the allowance avoids overflow in count * unit. With 100 bytes
        // left and a unit of 40, a count of 2 passes and 3 is refused. m_charged never passes the
        // limit, so the subtraction cannot wrap.
        if (unit > 0 && count > (kVectorRecordsMaxBytes - m_charged) / unit)
            return Fail(m_position, "%s: the sprite's records would pass %llu bytes", what,
                        static_cast<unsigned long long>(kVectorRecordsMaxBytes));
        m_charged += count * unit;
        return true;
    }
    // Each read checks before it advances, so m_position never passes m_size and this unsigned
    // subtraction cannot wrap.
    uint64_t Left() const { return m_size - m_position; }

    // Always returns false, so a reader can report and give up in one return statement.
    bool Fail(uint64_t at, const char* format, ...) __attribute__((format(printf, 3, 4))) {
        if (m_error != nullptr) {
            char text[200];
            va_list args;
            va_start(args, format);
            std::vsnprintf(text, sizeof text, format, args);
            va_end(args);
            m_error->offset = at;
            m_error->what = text;
        }
        return false;
    }

    // On failure neither out nor the position changes. memcpy is used because a word may stand at
    // an unaligned address.
    bool U32(uint32_t& out, const char* what) {
        if (Left() < 4) return Fail(m_position, "%s past the end of the block", what);
        std::memcpy(&out, m_data + m_position, 4);
        m_position += 4;
        return true;
    }
    bool I32(int32_t& out, const char* what) {
        uint32_t v = 0;
        if (!U32(v, what)) return false;
        out = static_cast<int32_t>(v);
        return true;
    }
    // The bits are taken as they stand, so NaN and infinities can come through; Truncate handles
    // them where an integer is needed.
    bool F32(float& out, const char* what) {
        uint32_t v = 0;
        if (!U32(v, what)) return false;
        std::memcpy(&out, &v, 4);
        return true;
    }
    bool Skip(uint64_t words, const char* what) {
        // Comparing against Left() / 4 keeps words * 4 from wrapping for a huge count.
        if (words > Left() / 4) return Fail(m_position, "%s past the end of the block", what);
        m_position += words * 4;
        return true;
    }
    // A count of entries of `unit` bytes each that must all lie in what is left of the block.
    bool Count(int32_t& out, uint64_t unit, const char* what) {
        // Kept so that a bad count is reported at its own offset and not at the word after it.
        const uint64_t at = m_position;
        if (!I32(out, what)) return false;
        if (out < 0) return Fail(at, "%s %d", what, out);
        // For entries of varying length, unit is the least that one can take, so this is a first
        // bound and the later reads still check. With 100 bytes left and a unit of 8, a count of
        // 12 passes and 13 fails.
        if (unit > 0 && static_cast<uint64_t>(out) > Left() / unit)
            return Fail(at, "%s %d does not fit the %llu bytes left", what, out,
                        static_cast<unsigned long long>(Left()));
        return true;
    }
    // `length` bytes, then the padding to a multiple of 4 (which the end of the block may cut).
    bool Bytes(uint64_t length, const uint8_t*& out, const char* what) {
        if (length > Left())
            return Fail(m_position, "%s of %llu bytes past the end of the block", what,
                        static_cast<unsigned long long>(length));
        out = m_data + m_position;
        // A length of 5 moves the position by 8, or by 6 if only 6 bytes are left.
        const uint64_t padded = (length + 3) & ~uint64_t(3);
        m_position += padded < Left() ? padded : Left();
        return true;
    }

private:
    const uint8_t* m_data;
    uint64_t m_size;
    uint64_t m_position = 0;
    VectorBlockError* m_error;
    uint64_t m_charged = 0;
};

// Bytes red, green, blue, alpha as 0xAARRGGBB.
uint32_t ColourOfWord(uint32_t w) {
    // The word 0x44332211 becomes 0x44112233: alpha and green stay in place while red and blue
    // change sides.
    return (w & 0xFF000000u) | (w & 0xFFu) << 16 | (w & 0xFF00u) | ((w >> 16) & 0xFFu);
}

// A float truncated toward zero into an int32 (NaN reads as 0; out-of-range values take the
// nearest end).
int32_t Truncate(float v) {
    if (!(v == v)) return 0;
    // As a float this constant is 2147483648, the first value that an int32 cannot hold; casting
    // it would be undefined.
    if (v >= 2147483647.0f) return 2147483647;
    if (v <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(v);
}

bool ReadMatrix(BlockReader& r, float m[6], const char* what) {
    for (int i = 0; i < 6; ++i)
        if (!r.F32(m[i], what)) return false;
    return true;
}

// Vertex indices: each must name one of `vertices` vertices, and so fit 16 bits, before it is
// narrowed.
bool ReadIndices(BlockReader& r, uint64_t count, int32_t vertices, std::vector<uint16_t>& out, const char* what) {
    if (!r.Charge(count, sizeof(uint16_t), what)) return false;
    out.resize(static_cast<size_t>(count));
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t at = r.Position();
        int32_t v = 0;
        if (!r.I32(v, what)) return false;
        // With 4 vertices the indices 0 to 3 pass. A mesh may have more than 65536 vertices, but
        // an index above 65535 still fails the block.
        if (v < 0 || v >= vertices || v > 65535) return r.Fail(at, "%s %d names no vertex of %d", what, v, vertices);
        out[static_cast<size_t>(i)] = static_cast<uint16_t>(v);
    }
    return true;
}

// points must come from Count, which rules out negative values; the casts to unsigned types rely
// on that.
bool ReadPoints(BlockReader& r, int32_t points, std::vector<float>& out, const char* what) {
    if (!r.Charge(static_cast<uint64_t>(points), 2 * sizeof(float), what)) return false;
    out.resize(static_cast<size_t>(points) * 2);
    for (float& f : out)
        if (!r.F32(f, what)) return false;
    return true;
}

bool ReadMesh(BlockReader& r, int32_t version, VectorMesh& m) {
    int32_t fillVerts = 0, pairs = 0, fillTris = 0, lineVerts = 0, lineTris = 0;
    int32_t fillEdges = 0, fillNormals = 0, lineEdges = 0, lineNormals = 0;
    // A style index that names no style of the part is kept: drawing leaves that fill or line
    // out, and the rest of the sprite stands.
    if (!r.Skip(1, "mesh") || !r.I32(m.fillStyle, "fill-style index") || !r.I32(m.lineStyle, "line-style index"))
        return false;
    // Each count is checked against what is left when it is read; the arrays come after all the
    // counts, which the later reads check again.
    if (!r.Count(fillVerts, 8, "fill vertex count") || !r.Count(pairs, 8, "index-pair count") ||
        !r.Count(fillTris, 12, "fill triangle count") || !r.Count(lineVerts, 8, "line vertex count") ||
        !r.Count(lineTris, 12, "line triangle count"))
        return false;
    // Blocks below version 5 have no edge or normal counts, version 5 adds those of the fill and
    // version 6 those of the line. Counts that are not read stay 0, and the array reads for them
    // then take nothing from the block.
    if (version >= 5 && (!r.Count(fillEdges, 8, "fill edge count") || !r.Count(fillNormals, 8, "fill normal count")))
        return false;
    if (version >= 6 && (!r.Count(lineEdges, 8, "line edge count") || !r.Count(lineNormals, 8, "line normal count")))
        return false;
    const uint64_t three = 3, two = 2;
    // The arrays stand in the same order as their counts. The index pairs are not kept but must be
    // stepped over, or everything after them would be read from the wrong place.
    if (!ReadPoints(r, fillVerts, m.fillVertices, "fill vertices") ||
        !r.Skip(two * static_cast<uint64_t>(pairs), "index pairs") ||
        !ReadIndices(r, three * static_cast<uint64_t>(fillTris), fillVerts, m.fillTriangles, "fill triangle index") ||
        !ReadPoints(r, lineVerts, m.lineVertices, "line vertices") ||
        !ReadIndices(r, three * static_cast<uint64_t>(lineTris), lineVerts, m.lineTriangles, "line triangle index") ||
        !ReadIndices(r, two * static_cast<uint64_t>(fillEdges), fillVerts, m.fillEdges, "fill edge index") ||
        !ReadPoints(r, fillNormals, m.fillNormals, "fill normals") ||
        !ReadIndices(r, two * static_cast<uint64_t>(lineEdges), lineVerts, m.lineEdges, "line edge index") ||
        !ReadPoints(r, lineNormals, m.lineNormals, "line normals"))
        return false;
    // A fringe needs one normal per vertex: without it the mesh keeps no fringe.
    if (fillNormals != fillVerts) {
        // Cleared only after reading, because the position has to move past the arrays even when
        // they are of no use.
        m.fillEdges.clear();
        m.fillNormals.clear();
    }
    if (lineNormals != lineVerts) {
        m.lineEdges.clear();
        m.lineNormals.clear();
    }
    return true;
}

// Bitmap fills name one of the `earlier` items before the shape.
bool ReadFillStyle(BlockReader& r, const VectorItem* earlier, size_t earlierCount, VectorFillStyle& f) {
    if (!r.I32(f.type, "fill-style type")) return false;
    switch (f.type) {
        case VECTOR_FILL_SOLID: {
            uint32_t w = 0;
            if (!r.U32(w, "fill colour")) return false;
            f.colour = ColourOfWord(w);
            return true;
        }
        case VECTOR_FILL_GRADIENT: {
            int32_t stops = 0;
            // The matrix takes nine words in the block; the first six are kept and the last three
            // stepped over.
            if (!r.I32(f.gradientKind, "gradient kind") || !ReadMatrix(r, f.matrix, "gradient matrix") ||
                !r.Skip(3, "gradient matrix") || !r.Count(stops, 8, "gradient stop count"))
                return false;
            if (!r.Charge(static_cast<uint64_t>(stops), sizeof(VectorGradientStop), "gradient stops")) return false;
            f.stops.resize(static_cast<size_t>(stops));
            for (VectorGradientStop& s : f.stops) {
                uint32_t ratio = 0, colour = 0;
                if (!r.U32(ratio, "gradient ratio") || !r.U32(colour, "gradient colour")) return false;
                // Limited to 255 because GradientColour compares ratios with positions from 0 to
                // 255; a stored 300 becomes 255 and does not wrap to 44.
                s.ratio = static_cast<uint8_t>(ratio > 255 ? 255 : ratio);
                s.colour = ColourOfWord(colour);
            }
            return true;
        }
        case VECTOR_FILL_BITMAP: {
            int32_t id = 0;
            if (!r.I32(f.bitmapKind, "bitmap fill kind") || !r.I32(id, "bitmap id") ||
                !ReadMatrix(r, f.matrix, "bitmap matrix") || !r.Skip(3, "bitmap matrix"))
                return false;
            // The first earlier item with this id wins if ids repeat. Without a match bitmapItem
            // keeps its initial value and the block still reads.
            for (size_t i = 0; i < earlierCount; ++i)
                if (earlier[i].id == id) {
                    f.bitmapItem = static_cast<int32_t>(i);
                    break;
                }
            return true;
        }
        // An unknown type is taken to have no data of its own: reading goes on at the word right
        // after it.
        default: f.type = VECTOR_FILL_NONE; return true;
    }
}

// Reads the parts of a shape, each with its fill styles, line colours and meshes. earlierCount is
// the shape's own index in the item array, so bitmap fills can refer backwards only.
bool ReadShape(BlockReader& r, int32_t version, const VectorItem* earlier, size_t earlierCount, VectorItem& item) {
    int32_t parts = 0;
    if (!r.Skip(4, "shape") || !r.Count(parts, 12, "part count")) return false;
    if (!r.Charge(static_cast<uint64_t>(parts), sizeof(VectorPart), "parts")) return false;
    item.parts.resize(static_cast<size_t>(parts));
    for (VectorPart& p : item.parts) {
        // All three counts stand before the first style. The units are the smallest sizes: a fill
        // may be its type word alone, and a mesh has at least three leading words and five counts,
        // which makes 32 bytes.
        int32_t fills = 0, lines = 0, meshes = 0;
        if (!r.Count(fills, 4, "fill-style count") || !r.Count(lines, 4, "line-style count") ||
            !r.Count(meshes, 32, "mesh count"))
            return false;
        if (!r.Charge(static_cast<uint64_t>(fills), sizeof(VectorFillStyle), "fill styles") ||
            !r.Charge(static_cast<uint64_t>(lines), sizeof(uint32_t), "line styles") ||
            !r.Charge(static_cast<uint64_t>(meshes), sizeof(VectorMesh), "meshes"))
            return false;
        p.fills.resize(static_cast<size_t>(fills));
        for (VectorFillStyle& f : p.fills)
            if (!ReadFillStyle(r, earlier, earlierCount, f)) return false;
        p.lineColours.resize(static_cast<size_t>(lines));
        for (uint32_t& c : p.lineColours) {
            uint32_t w = 0;
            if (!r.U32(w, "line colour")) return false;
            c = ColourOfWord(w);
        }
        p.meshes.resize(static_cast<size_t>(meshes));
        for (VectorMesh& m : p.meshes)
            if (!ReadMesh(r, version, m)) return false;
    }
    return true;
}

// A bitmap item's data, decoded once the whole block has read.
struct PendingBitmap {
    size_t item = 0;
    int32_t type = 0, width = 0, height = 0;
    // These point into the block and own nothing, so they are good only while the block is in
    // memory.
    const uint8_t* data[3] = {};
    uint64_t length[3] = {};
};

// Notes where a bitmap's three runs of data lie and checks the types whose pixels are stored
// plainly, so that LoadVectorBitmap can index them without tests of its own.
bool ReadBitmap(BlockReader& r, size_t index, PendingBitmap& b) {
    const uint64_t at = r.Position();
    b.item = index;
    if (!r.I32(b.type, "bitmap type") || !r.I32(b.width, "bitmap width") || !r.I32(b.height, "bitmap height"))
        return false;
    int32_t lengths[3] = {};
    for (int32_t& n : lengths)
        if (!r.Count(n, 1, "bitmap data length")) return false;
    // Count tested each length alone. Three lengths of 60 can each pass with 100 bytes left; Bytes
    // then refuses their sum of 180.
    const uint64_t total = uint64_t(lengths[0]) + uint64_t(lengths[1]) + uint64_t(lengths[2]);
    const uint8_t* bytes = nullptr;
    if (!r.Bytes(total, bytes, "bitmap data")) return false;
    // The three runs touch, and padding follows only the last. Lengths 10, 4 and 6 give starts of
    // 0, 10 and 14.
    for (int i = 0, from = 0; i < 3; from += lengths[i], ++i) {
        b.data[i] = bytes + from;
        b.length[i] = static_cast<uint64_t>(lengths[i]);
    }
    // Pixels taken as they stand: the item's size must be an image's, and the data must hold it.
    const bool palette = b.type == 5 || b.type == 8, raw = b.type == 6 || b.type == 7 || b.type == 9;
    // Other types are not checked against the stored size here, since LoadVectorBitmap takes the
    // size of an encoded image from the decoder.
    if (!palette && !raw) return true;
    if (b.width < 0 || b.height < 0 || !Image_SizeAllowed(b.width, b.height))
        return r.Fail(at + 4, "bitmap of %d x %d", b.width, b.height);
    const uint64_t w = static_cast<uint64_t>(b.width), h = static_cast<uint64_t>(b.height);
    if (raw) {
        // Counts the whole rows that the data holds. A bitmap of 10 x 3 needs 120 bytes: 120 / 4 /
        // 10 gives 3 rows and passes, while 119 bytes give 2 and fail. The offset at + 12 is that
        // of the first length word.
        if (b.length[0] / 4 / (w == 0 ? 1 : w) < h && w * h > 0)
            return r.Fail(at + 12, "%llu bytes of pixels for a bitmap of %d x %d",
                          static_cast<unsigned long long>(b.length[0]), b.width, b.height);
        return true;
    }
    // Index rows are padded to a multiple of 4, so a width of 5 steps by 8. A width of 0 gives a
    // stride of 0, and testing w * h first keeps the division below from running.
    const uint64_t stride = (w + 3) & ~uint64_t(3);
    if (w * h > 0 && b.length[0] / stride < h)
        return r.Fail(at + 12, "%llu bytes of palette indices for a bitmap of %d x %d",
                      static_cast<unsigned long long>(b.length[0]), b.width, b.height);
    // A last entry of fewer than four bytes does not count: 1023 bytes make 255 entries, so index
    // 255 is refused. The padding at the end of each row is not tested, as it is never looked up.
    const uint64_t entries = b.length[2] / 4;
    for (uint64_t y = 0; y < h; ++y)
        for (uint64_t x = 0; x < w; ++x)
            if (b.data[0][y * stride + x] >= entries)
                return r.Fail(at + 24, "palette index %d of %llu entries", b.data[0][y * stride + x],
                              static_cast<unsigned long long>(entries));
    return true;
}

// A display item's item index is kept as it stands: one that names no item of the block draws
// nothing.
bool ReadFrame(BlockReader& r, VectorFrame& f) {
    int32_t count = 0;
    if (!r.Count(count, 100, "display-item count")) return false;
    for (float& b : f.bounds) {
        if (!r.F32(b, "frame bounds")) return false;
        // Bounds are stored in twentieths, so 2000 becomes 100.
        b *= 0.05f;
    }
    if (!r.Charge(static_cast<uint64_t>(count), sizeof(VectorDisplayItem), "display items")) return false;
    f.items.resize(static_cast<size_t>(count));
    for (VectorDisplayItem& d : f.items) {
        int32_t present = 0;
        float extra = 0, m[6] = {};
        if (!r.I32(present, "display item") || !r.I32(d.item, "display item") || !r.I32(d.depth, "display item") ||
            !r.I32(d.clipDepth, "display item"))
            return false;
        d.present = present != 0;
        for (int32_t& v : d.multiply)
            if (!r.I32(v, "colour multiplier")) return false;
        for (int i = 0; i < 4; ++i) {
            if (!r.I32(d.add[i], "colour offset")) return false;
            d.fringeAdd[i] = d.add[i];
        }
        // These four words are read only to get past them.
        for (int i = 0; i < 4; ++i)
            if (!r.F32(extra, "display item")) return false;
        if (!ReadMatrix(r, m, "display matrix") || !r.Skip(3, "display item")) return false;
        Matrix_Identity(d.matrix);
        // The six values are two rows of three: the first goes to elements 0, 4 and 12, the second
        // to 1, 5 and 13. The other elements stay as Matrix_Identity set them.
        d.matrix.m[0] = m[0];
        d.matrix.m[4] = m[1];
        d.matrix.m[12] = m[2];
        d.matrix.m[1] = m[3];
        d.matrix.m[5] = m[4];
        d.matrix.m[13] = m[5];
    }
    return true;
}

// Run-length mask data, kept to be decoded when the sprite is complete.
struct PendingMasks {
    // One size holds for all the masks. data and length run in parallel, one entry a mask, and
    // data points into the block.
    int32_t width = 0, height = 0;
    std::vector<const uint8_t*> data;
    std::vector<uint64_t> length;
};

// Takes both fields by reference and resets them, so a second call finds -1 and frees nothing. A
// negative id means no texture.
void FreeTexture(int32_t& texture, TextureObject*& object) {
    if (texture >= 0) Texture_Free(texture);
    texture = -1;
    object = nullptr;
}

}  // namespace

// Finds the first stop at or after the position and blends it with the one before. Positions
// outside the stops take the nearest end colour, and a style without stops gives 0, which is fully
// transparent.
uint32_t CSprite::GradientColour(const VectorFillStyle& style, int32_t position) {
    const std::vector<VectorGradientStop>& s = style.stops;
    const uint32_t p = static_cast<uint32_t>(position < 0 ? 0 : position > 255 ? 255 : position);
    if (s.empty()) return 0;
    if (p < s[0].ratio) return s[0].colour;
    size_t i = 1;
    while (i < s.size() && s[i].ratio < p) ++i;
    if (i >= s.size()) return s.back().colour;
    const uint32_t lo = s[i - 1].ratio, hi = s[i].ratio;
    // The search leaves lo <= p <= hi, so p - lo cannot wrap. For stops at 0 and 200, position 50
    // gives t = 50 * 256 / 200 = 64, a quarter of the way. Two stops with the same ratio would
    // divide by zero, so the earlier colour is taken.
    const uint32_t t = hi == lo ? 0 : (p - lo) * 256 / (hi - lo);
    const uint32_t a = s[i - 1].colour, b = s[i].colour;
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
        // Each product is rounded down by itself: two stops of 255 at t = 128 give 127 + 127 =
        // 254.
        const uint32_t c = ((ca * (256 - t)) >> 8) + ((t * cb) >> 8);
        out |= (c > 255 ? 255 : c) << shift;
    }
    return out;
}

// Bakes a gradient into a texture: a strip of 256 x 1 for kind 0, a square of 64 x 64 for kind 1,
// where the colour follows the distance from the centre. The old texture is freed first, so
// another kind ends up with none.
void CSprite::CreateVectorTextures(VectorFillStyle& style) {
    FreeTexture(style.texture, style.object);
    std::vector<uint32_t> pixels;
    int32_t side = 0, rows = 0;
    if (style.gradientKind == 0) {
        side = 256;
        rows = 1;
        pixels.resize(256);
        for (int32_t i = 0; i < 256; ++i) pixels[static_cast<size_t>(i)] = GradientColour(style, i);
    } else if (style.gradientKind == 1) {
        side = rows = 64;
        pixels.resize(64 * 64);
        for (int32_t y = 0; y < 64; ++y)
            for (int32_t x = 0; x < 64; ++x) {
                // The centre is pixel 31, 31. Pixel 62, 31 is 31 away and gets position 255; the
                // corner 63, 63 is about 45.25 away and gets 372, which GradientColour limits to
                // 255.
                const float d = std::sqrt(static_cast<float>((x - 31) * (x - 31) + (y - 31) * (y - 31)));
                pixels[static_cast<size_t>(y) * 64 + static_cast<size_t>(x)] =
                    GradientColour(style, static_cast<int32_t>(d / 31.0f * 255.0f));
            }
    } else {
        return;
    }
    style.texture = Texture_CreateFromPixels(side, rows, pixels.data(), side * rows * 4);
    style.object = Texture_GetObject(style.texture);
}

// Brings one bitmap item to 32-bit pixels and makes its texture. Types 0 to 4 go through the image
// decoder, 5 and 8 are palette indices, and 6, 7 and 9 are plain colour words. pixels owns
// nothing: it points into image or own, which both have to last until the texture is made.
bool CSprite::LoadVectorBitmap(VectorItem& item, int32_t type, int32_t w, int32_t h, const uint64_t lengths[3],
                               const uint8_t* const data[3], const uint8_t* tables, uint64_t tablesLength) {
    FreeTexture(item.texture, item.object);
    std::vector<uint32_t> own;
    const uint32_t* pixels = nullptr;
    DecodedImage image;
    int32_t width = 0, height = 0;
    if (type >= 0 && type <= 4) {
        std::vector<uint8_t> joined;
        const uint8_t* bytes = data[0];
        uint64_t size = lengths[0];
        // The tables are shared by the block's type 0 items and stored once, so they are put in
        // front of the item's own bytes to give the decoder one run of data.
        if (type == 0 && tablesLength > 0) {
            joined.assign(tables, tables + tablesLength);
            joined.insert(joined.end(), data[0], data[0] + lengths[0]);
            bytes = joined.data();
            size = joined.size();
        }
        if (!Image_DecodeData(bytes, static_cast<size_t>(size), type == 3, &image)) return false;
        width = image.width;
        height = image.height;
        pixels = image.pixels;
        if (type == 2 && lengths[1] > 0) {
            // The alpha plane replaces the decoded alpha when it inflates to one byte a pixel.
            const int64_t cells = int64_t(width) * height;
            CStream source(static_cast<int32_t>(lengths[1]));
            source.WriteBuffer(data[1], static_cast<int32_t>(lengths[1]));
            source.SetPosition(0);
            CStream plane(0);
            // If any of these tests fails, for example with a plane of 99 bytes for 10 x 10
            // pixels, pixels still points at the decoded image and its own alpha is used.
            if (cells > 0 && cells <= Stream_MaxInflatedSize &&
                Stream_Inflate(&source, &plane, static_cast<int32_t>(cells)) == 0 && plane.GetPosition() == cells) {
                own.assign(pixels, pixels + cells);
                const uint8_t* alpha = plane.GetMemory();
                for (int64_t i = 0; i < cells; ++i)
                    own[static_cast<size_t>(i)] = (own[static_cast<size_t>(i)] & 0xFFFFFFu) | uint32_t(alpha[i]) << 24;
                pixels = own.data();
            }
        }
    } else if (type == 5 || type == 8) {
        // Checked when the block was read: the indices fit the rows and the palette.
        width = w;
        height = h;
        const uint64_t stride = (static_cast<uint64_t>(w) + 3) & ~uint64_t(3);
        own.resize(static_cast<size_t>(int64_t(w) * h));
        for (int64_t y = 0; y < h; ++y)
            for (int64_t x = 0; x < w; ++x) {
                uint32_t word = 0;
                // The index selects four bytes of the palette in data[2]: index 3 reads bytes 12
                // to 15.
                std::memcpy(&word, data[2] + 4 * data[0][y * stride + x], 4);
                own[static_cast<size_t>(y * w + x)] = ColourOfWord(word);
            }
        pixels = own.data();
    } else if (type == 6 || type == 7 || type == 9) {
        width = w;
        height = h;
        // Unlike palette rows, these rows have no padding, so pixel i is simply word i.
        own.resize(static_cast<size_t>(int64_t(w) * h));
        for (size_t i = 0; i < own.size(); ++i) {
            uint32_t word = 0;
            std::memcpy(&word, data[0] + 4 * i, 4);
            own[i] = ColourOfWord(word);
        }
        pixels = own.data();
    }
    // Stops a type not listed above, whose pixels are still null, and an image with a side of 0.
    if (pixels == nullptr || width < 1 || height < 1) return false;
    item.texture = Texture_CreateFromPixels(width, height, pixels, width * height * 4);
    item.object = Texture_GetObject(item.texture);
    item.width = width;
    item.height = height;
    return true;
}

// Unpacks run-length masks into one byte a cell, row after row. width, height and precise must be
// set before the call, since they decide the cell count and whether masks are made. The old masks
// go first, so an early return leaves the sprite with none.
void CSprite::LoadVectorMasks(const std::vector<const uint8_t*>& data, const std::vector<uint64_t>& lengths) {
    FreeMasks();
    if (!precise || data.empty()) return;
    // The masks of a file read at run time pay from the memory budget, as other run-time masks
    // do; without room the sprite keeps none (its box stands for it).
    if (!vectorFromGameFile && !ChargeMasks(static_cast<int32_t>(data.size()))) return;
    const size_t cells = static_cast<size_t>(int64_t(width) * height);
    masks.assign(data.size(), std::vector<uint8_t>(cells, 0));
    for (size_t k = 0; k < data.size(); ++k) {
        std::vector<uint8_t>& mask = masks[k];
        size_t at = 0;
        for (uint64_t i = 0; i < lengths[k] && at < cells; ++i) {
            const uint8_t b = data[k][i];
            // The low seven bits hold the run length less one and the top bit the value: 0x83 sets
            // 4 cells to 1, and 0x7F sets 128 cells to 0.
            const size_t run = (b & 0x7Fu) + 1u;
            const uint8_t value = b >> 7;
            // A run that would pass the last cell is cut, and cells that no run reaches keep the 0
            // they were made with.
            for (size_t j = 0; j < run && at < cells; ++j) mask[at++] = value;
        }
    }
    masksBuilt = true;
    MasksChanged();
}

// Textures are freed while the items and fills holding their ids still exist. Setting vector to
// null makes a second call do nothing.
void CSprite::FreeVectorData() {
    if (vector == nullptr) return;
    for (VectorItem& item : vector->items) {
        for (VectorPart& p : item.parts)
            for (VectorFillStyle& f : p.fills) FreeTexture(f.texture, f.object);
        FreeTexture(item.texture, item.object);
    }
    delete vector;
    vector = nullptr;
}

// While the block is being read, a failure returns false and leaves the sprite's members
// untouched. Once the old data is freed, no later step fails the load. size must be the true
// length of the block, as every bound is measured against it.
bool CSprite::LoadVectorData(const uint8_t* block, uint64_t size, int32_t ox, int32_t oy, VectorBlockError* error) {
    if (block == nullptr) {
        if (error != nullptr) *error = VectorBlockError{0, "no vector data"};
        return false;
    }
    BlockReader r(block, size, error);
    std::unique_ptr<VectorSpriteData> data(new VectorSpriteData);
    std::vector<PendingBitmap> bitmaps;
    PendingMasks masksRead;
    uint32_t first = 0;
    // A block without a version word counts as version 4. The local frameCount hides the member of
    // that name, which is why the end of the method writes this->frameCount.
    int32_t version = 4, itemCount = 0, frameCount = 0, maskCount = 0;
    const uint8_t* tables = nullptr;
    if (!r.U32(first, "header")) return false;
    // The top bit of the first word says that a version word follows, and the other 31 bits are
    // the length of the tables: 0x80000010 means a version, then 16 bytes of tables.
    if ((first & 0x80000000u) != 0 && !r.I32(version, "version")) return false;
    const uint64_t tablesLength = first & 0x7FFFFFFFu;
    if (!r.Bytes(tablesLength, tables, "JPEG tables") || !r.Count(itemCount, 8, "item count")) return false;
    if (!r.Charge(static_cast<uint64_t>(itemCount), sizeof(VectorItem), "items")) return false;
    data->items.resize(static_cast<size_t>(itemCount));
    for (size_t i = 0; i < data->items.size(); ++i) {
        VectorItem& item = data->items[i];
        if (!r.I32(item.type, "item type") || !r.I32(item.id, "item id")) return false;
        if (item.type == VECTOR_ITEM_SHAPE) {
            if (!ReadShape(r, version, data->items.data(), i, item)) return false;
        } else if (item.type == VECTOR_ITEM_BITMAP) {
            bitmaps.emplace_back();
            if (!ReadBitmap(r, i, bitmaps.back())) return false;
        } else {
            // An unknown item keeps its slot, so the item indices in the frames still match.
            // Nothing beyond its type and id is stepped over.
            item.type = VECTOR_ITEM_EMPTY;
        }
    }
    if (!r.Skip(1, "frame data") || !r.Count(frameCount, 20, "frame count")) return false;
    for (float& b : data->bounds) {
        if (!r.F32(b, "bounds")) return false;
        b *= 0.05f;
    }
    const uint64_t masksAt = r.Position();
    // The masks' count and size stand before the frames, but their data comes after them, so the
    // size is kept in masksRead until then.
    if (!r.Count(maskCount, 4, "mask count") || !r.I32(masksRead.width, "mask width") ||
        !r.I32(masksRead.height, "mask height"))
        return false;
    // The limit applies to all the masks together, and dividing it avoids a product that could
    // overflow. With a limit of 1000 cells, 4 masks may have 250 cells each but not 251. Testing
    // maskCount first also rules out a division by zero.
    if (maskCount > 0 &&
        (masksRead.width < 0 || masksRead.height < 0 || !Image_SizeAllowed(masksRead.width, masksRead.height) ||
         int64_t(masksRead.width) * masksRead.height > kImageMaxPixels / maskCount))
        return r.Fail(masksAt, "%d masks of %d x %d", maskCount, masksRead.width, masksRead.height);
    if (!r.Charge(static_cast<uint64_t>(frameCount), sizeof(VectorFrame), "frames") ||
        (maskCount > 0 &&
         !r.Charge(static_cast<uint64_t>(maskCount), uint64_t(masksRead.width) * uint64_t(masksRead.height), "masks")))
        return false;
    data->frames.resize(static_cast<size_t>(frameCount));
    for (VectorFrame& f : data->frames)
        if (!ReadFrame(r, f)) return false;
    for (int32_t k = 0; k < maskCount; ++k) {
        int32_t length = 0;
        const uint8_t* bytes = nullptr;
        if (!r.Count(length, 1, "mask length") || !r.Bytes(static_cast<uint64_t>(length), bytes, "mask")) return false;
        masksRead.data.push_back(bytes);
        masksRead.length.push_back(static_cast<uint64_t>(length));
    }

    // The block read whole: it becomes the sprite's.
    FreeVectorData();
    vector = data.release();
    for (VectorItem& item : vector->items)
        for (VectorPart& p : item.parts)
            for (VectorFillStyle& f : p.fills)
                if (f.type == VECTOR_FILL_GRADIENT) CreateVectorTextures(f);
    // The result is not used: a bitmap that does not decode leaves its item without a texture, and
    // the rest of the sprite stands.
    for (const PendingBitmap& b : bitmaps)
        LoadVectorBitmap(vector->items[b.item], b.type, b.width, b.height, b.length, b.data, tables, tablesLength);
    const float* bounds = vector->bounds;  // left, right, top, bottom
    // A sprite with masks takes their size, and one without takes its right and bottom bounds,
    // truncated, so 120.7 gives 120. For a file read at run time, the presence of masks also
    // decides precise; a game-file sprite keeps its flag. All this comes before LoadVectorMasks,
    // which reads these members.
    if (maskCount > 0) {
        width = masksRead.width;
        height = masksRead.height;
        if (!vectorFromGameFile) precise = true;
        LoadVectorMasks(masksRead.data, masksRead.length);
    } else {
        width = Truncate(bounds[1]);
        height = Truncate(bounds[3]);
        if (!vectorFromGameFile) precise = false;
    }
    // A game-file sprite that is not precise keeps the box and origin it already has, and ox and
    // oy are then ignored.
    if (!vectorFromGameFile || precise) {
        if (!vectorFromGameFile) {
            bboxMode = 0;
            preload = true;
        }
        bboxLeft = Truncate(bounds[0]);
        bboxRight = Truncate(bounds[1]);
        bboxTop = Truncate(bounds[2]);
        bboxBottom = Truncate(bounds[3]);
        originX = ox;
        originY = oy;
    }
    this->frameCount = frameCount;
    transparent = true;
    kind = SPRITE_VECTOR;
    const float cx[4] = {float(bboxLeft), float(bboxRight), float(bboxLeft), float(bboxRight)};
    const float cy[4] = {float(bboxTop), float(bboxTop), float(bboxBottom), float(bboxBottom)};
    // The radius is the distance from the origin to the farthest corner of the box, truncated, so
    // box and origin must be final by now. An origin of 0, 0 and a box from 0, 0 to 30, 40 give
    // 50.
    radius = 0;
    for (int i = 0; i < 4; ++i) {
        const float dx = cx[i] - static_cast<float>(originX), dy = cy[i] - static_cast<float>(originY);
        const int32_t d = Truncate(std::sqrt(dx * dx + dy * dy));
        if (d > radius) radius = d;
    }
    return true;
}

// A file that cannot be read leaves the sprite as it was. A block that does not read leaves it
// cleared, with only its name and index kept, and the caller then decides about the slot.
bool CSprite::LoadVectorFile(const char* path, int32_t ox, int32_t oy) {
    int64_t size = 0;
    uint8_t* bytes = static_cast<uint8_t*>(LoadSave_ReadFile(path, &size, kVectorFileMaxBytes));
    if (bytes == nullptr) return false;
    const std::string keptName = name;
    const int32_t keptIndex = index;
    Clear();
    name = keptName;
    index = keptIndex;
    // Must be set before LoadVectorData, which then takes precise, box and origin from the block
    // and the arguments, and charges the masks to the memory budget.
    vectorFromGameFile = false;
    VectorBlockError error;
    const bool ok = LoadVectorData(bytes, static_cast<uint64_t>(size), ox, oy, &error);
    // The bytes can go on success too: points, colours, pixels and masks have been copied or
    // decoded, and the pointers into the block were locals of LoadVectorData.
    MEM_FREE(bytes);
    if (!ok) Clear();
    name = keptName;
    index = keptIndex;
    return ok;
}
