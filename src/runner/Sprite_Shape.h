// What the runner core needs of a sprite for bounding boxes and collisions: its size, origin,
// frame count, bounding box, precise flag and collision masks. The program's wiring puts the
// sprite list's lookup here at start-up; until then a sprite known to the built-in variables' sprite lookup stands in
// with its whole frame as box, imprecise and without masks.
#pragma once

#include <cstdint>

struct SpriteShape {
    int32_t width = 0, height = 0;
    int32_t xorigin = 0, yorigin = 0;
    int32_t frameCount = 0;
    int32_t kind = 0;  // 0 bitmap, 1 vector, 2 skeleton
    // Inclusive frame pixels.
    int32_t bboxLeft = 0, bboxTop = 0, bboxRight = 0, bboxBottom = 0;
    uint8_t precise = 0;
    // Masks of width x height one-byte cells (1 solid), row by row; null (and a count of 0)
    // while the sprite's masks are not built.
    int32_t maskCount = 0;
    const uint8_t* const* masks = nullptr;
    // The same masks as rows of bits (Mask_PackBits), read by the word-wise tests; null when the
    // sprite offers none, and the tests then read the cells.
    const uint64_t* maskBits = nullptr;
    int32_t maskBitStride = 0;
};

struct SpriteShapeHooks {
    // False when the index names no sprite.
    bool (*get)(int32_t index, SpriteShape* out);
};
extern SpriteShapeHooks g_SpriteShapes;

inline bool Sprite_GetShape(int32_t index, SpriteShape* out) {
    return index >= 0 && g_SpriteShapes.get != nullptr && g_SpriteShapes.get(index, out);
}
