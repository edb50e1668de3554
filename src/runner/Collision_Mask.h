// The sprite side of precise collisions: whether a solid mask cell of a placed sprite frame lies
// under another placed frame, a point, a rectangle, an ellipse or a segment. A placed frame is a
// frame at an integer room position with x and y scales and an angle; room pixels are mapped
// back into frame pixels through the inverse of that placement. A sprite whose masks are not
// built is solid over its whole frame (PreciseCollision) or wherever its box let the shape
// through (the shape tests).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct SpriteShape;

struct PlacedFrame {
    const SpriteShape* sprite;
    int32_t frame;
    int32_t left, top, right, bottom;  // the instance's box, inclusive room pixels
    int32_t x, y;
    float xscale, yscale, angle;
};

bool Mask_PreciseCollision(const PlacedFrame& a, const PlacedFrame& b);
// The same test pixel by pixel through the frames' cells, whatever bits they offer: the rule the
// word-wise test must match.
bool Mask_PreciseCollisionPerPixel(const PlacedFrame& a, const PlacedFrame& b);
bool Mask_CollisionPoint(const PlacedFrame& f, int32_t px, int32_t py);
bool Mask_CollisionRectangle(const PlacedFrame& f, int32_t left, int32_t top, int32_t right, int32_t bottom);
bool Mask_CollisionEllipse(const PlacedFrame& f, int32_t left, int32_t top, int32_t right, int32_t bottom);
// Callers pass x1 <= x2.
bool Mask_CollisionLine(const PlacedFrame& f, int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// Masks as rows of bits: each row of a width-cell mask is Mask_BitStride(width) 64-bit words,
// bit i of word j the cell of column 64 j + i, and a last word of zeros, so that any 64 cells
// from a column inside the row can be read as two words.
size_t Mask_BitStride(int32_t width);
// Packs `count` masks of width x height cells, one after another, into `out` (resized).
void Mask_PackBits(const uint8_t* const* masks, int32_t count, int32_t width, int32_t height,
                   std::vector<uint64_t>& out);
