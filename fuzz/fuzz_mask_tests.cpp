// The mask collision tests over arbitrary placements: two sprites of any small size, origin,
// frame count and masks (built or not, packed into bits or not), each placed with any box,
// position, scales (zero, negative, huge and not-a-number among them), angle and frame, then met
// by another placed frame, a point, a rectangle, an ellipse and two segments. Every cell read must
// lie inside its mask (the masks are allocated to their exact size), and the word-wise test must
// answer as the pixel rule does. Box sizes are bounded so that one input stays quick; box
// positions are not.
#include "runner/Collision_Mask.h"
#include "runner/Sprite_Shape.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <memory>
#include <vector>

namespace {

class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    uint8_t U8() { return m_at < m_size ? m_data[m_at++] : 0; }
    int32_t I32() {
        uint32_t v = 0;
        for (int k = 0; k < 4; ++k) v |= uint32_t(U8()) << (8 * k);
        return static_cast<int32_t>(v);
    }
    // A float: one of a few telling values, or any bit pattern.
    float F32() {
        static constexpr float kTelling[] = {1.0f, -1.0f, 2.0f, 0.5f, 0.0f, 0.00005f, 90.0f, 1e30f};
        const uint8_t pick = U8();
        if (pick < 2 * sizeof(kTelling) / sizeof(kTelling[0])) return kTelling[pick / 2];
        const uint32_t bits = static_cast<uint32_t>(I32());
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

// One fuzzed sprite: its shape and the storage its masks point into.
struct FuzzSprite {
    SpriteShape shape;
    std::vector<std::unique_ptr<uint8_t[]>> cells;
    std::vector<const uint8_t*> masks;
    std::vector<uint64_t> bits;

    void Read(Bytes& in) {
        shape.width = in.U8() % 40 + 1;
        shape.height = in.U8() % 40 + 1;
        shape.xorigin = static_cast<int16_t>(in.I32());
        shape.yorigin = static_cast<int16_t>(in.I32());
        shape.frameCount = in.U8() % 4;
        const uint8_t maskMode = in.U8();
        const int32_t maskCount = maskMode % 4;  // 0: masks not built
        const size_t n = size_t(shape.width) * size_t(shape.height);
        for (int32_t k = 0; k < maskCount; ++k) {
            cells.emplace_back(new uint8_t[n]);
            for (size_t c = 0; c < n; c += 8) {
                const uint8_t b = in.U8();
                for (size_t j = 0; j < 8 && c + j < n; ++j) cells.back()[c + j] = (b >> j) & 1;
            }
            masks.push_back(cells.back().get());
        }
        shape.maskCount = maskCount;
        shape.masks = maskCount > 0 ? masks.data() : nullptr;
        if (maskCount > 0 && (maskMode & 4) != 0) {
            Mask_PackBits(masks.data(), maskCount, shape.width, shape.height, bits);
            shape.maskBits = bits.data();
            shape.maskBitStride = static_cast<int32_t>(Mask_BitStride(shape.width));
        }
    }
};

// v + d kept inside the int32 range.
int32_t Add(int32_t v, int64_t d) {
    const int64_t r = int64_t(v) + d;
    return static_cast<int32_t>(r > INT32_MAX ? INT32_MAX : r < INT32_MIN ? INT32_MIN : r);
}

PlacedFrame Place(Bytes& in, const SpriteShape& shape) {
    PlacedFrame f{};
    f.sprite = &shape;
    f.frame = in.I32();
    f.left = in.I32();
    f.top = in.I32();
    // Boxes of up to 96 pixels a side, anywhere; an empty box now and then.
    f.right = Add(f.left, in.U8() % 97 - 1);
    f.bottom = Add(f.top, in.U8() % 97 - 1);
    // Positions near the box most of the time, so that the cells are reached.
    const uint8_t near = in.U8();
    f.x = (near & 1) != 0 ? in.I32() : Add(f.left, in.U8() % 64);
    f.y = (near & 2) != 0 ? in.I32() : Add(f.top, in.U8() % 64);
    f.xscale = in.F32();
    f.yscale = in.F32();
    f.angle = (near & 4) != 0 ? in.F32() : 0.0f;
    return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    Bytes in(data, size);
    FuzzSprite one, two;
    one.Read(in);
    two.Read(in);
    const PlacedFrame a = Place(in, one.shape);
    const PlacedFrame b = Place(in, two.shape);
    if (Mask_PreciseCollision(a, b) != Mask_PreciseCollisionPerPixel(a, b)) __builtin_trap();
    const int32_t px = in.I32(), py = in.I32();
    Mask_CollisionPoint(a, px, py);
    Mask_CollisionPoint(a, Add(a.left, in.U8() % 64), Add(a.top, in.U8() % 64));
    const int32_t left = in.I32(), top = in.I32();
    const int32_t right = in.I32(), bottom = in.I32();
    Mask_CollisionRectangle(a, left, top, right, bottom);
    Mask_CollisionEllipse(a, left, top, right, bottom);
    Mask_CollisionEllipse(a, Add(a.left, -8), Add(a.top, -8), Add(a.left, in.U8() % 64), Add(a.top, in.U8() % 64));
    int32_t x1 = in.I32(), y1 = in.I32(), x2 = in.I32(), y2 = in.I32();
    if (x1 > x2) std::swap(x1, x2);
    Mask_CollisionLine(a, x1, y1, x2, y2);
    const int32_t dx = in.U8() % 128, dy = in.U8() - 128;
    Mask_CollisionLine(b, Add(b.left, -4), Add(b.top, dy), Add(b.left, dx - 4), Add(b.top, -dy));
    return 0;
}
