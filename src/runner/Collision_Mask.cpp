#include "runner/Collision_Mask.h"

#include <algorithm>
#include <cmath>

#include "runner/Sprite_Shape.h"

namespace {

constexpr double kPiF = 3.1415927410125732;

bool MasksBuilt(const SpriteShape& s) { return s.masks != nullptr && s.maskCount > 0; }

// The mask of a frame (frame modulo the mask count, made non-negative); null when none is built.
const uint8_t* MaskOf(const SpriteShape& s, int32_t frame) {
    if (!MasksBuilt(s)) return nullptr;
    int32_t m = frame % s.maskCount;
    if (m < 0) m += s.maskCount;
    return s.masks[m];
}

// Solid: inside the frame and, when a mask is given, its cell set.
inline bool Solid(const SpriteShape& s, const uint8_t* mask, int64_t u, int64_t v) {
    if (u < 0 || v < 0 || u >= s.width || v >= s.height) return false;
    return mask == nullptr || mask[v * s.width + u] != 0;
}

// Truncation toward zero into a range that Solid can test (a far value stays far outside).
inline int64_t Trunc(double d) { return d > -1e12 && d < 1e12 ? static_cast<int64_t>(d) : -1; }
inline int64_t Floor(double d) { return d > -1e12 && d < 1e12 ? static_cast<int64_t>(std::floor(d)) : -1; }

// The rotation of a placed frame: a = -angle x pi / 180, its cosine and sine, each a float.
struct Rotation {
    float c, s;
};
Rotation RotationOf(float angle) {
    const float a = static_cast<float>(-double(angle) * kPiF / 180.0);
    return {std::cos(a), std::sin(a)};
}

// The placement mapping in single precision, divided by the scales, for the shape tests.
inline void MapPlaced(const PlacedFrame& f, const Rotation& r, float px, float py, float* u, float* v) {
    const float dx = px - float(f.x), dy = py - float(f.y);
    *u = (dx * r.c + dy * r.s) / f.xscale + float(f.sprite->xorigin);
    *v = (dy * r.c - dx * r.s) / f.yscale + float(f.sprite->yorigin);
}

// The overlap of a placed frame's box and a rectangle; false when empty.
bool Overlap(const PlacedFrame& f, int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) {
    left = std::max(left, f.left);
    top = std::max(top, f.top);
    right = std::min(right, f.right);
    bottom = std::min(bottom, f.bottom);
    return left <= right && top <= bottom;
}

// Visits the pixels of a rectangle (column by column) that `takes` accepts, mapped into the frame
// directly when unscaled and unrotated, else by the floored placement mapping.
template <typename Takes>
bool AnySolidIn(const PlacedFrame& f, int32_t left, int32_t top, int32_t right, int32_t bottom, Takes takes) {
    const SpriteShape& s = *f.sprite;
    const uint8_t* mask = MaskOf(s, f.frame);
    if (!Overlap(f, left, top, right, bottom)) return false;
    if (f.xscale == 1.0f && f.yscale == 1.0f && std::fabs(f.angle) < 0.0001f) {
        for (int64_t x = left; x <= right; ++x)
            for (int64_t y = top; y <= bottom; ++y)
                if (takes(x, y) && Solid(s, mask, x - f.x + s.xorigin, y - f.y + s.yorigin)) return true;
        return false;
    }
    const Rotation r = RotationOf(f.angle);
    for (int64_t x = left; x <= right; ++x)
        for (int64_t y = top; y <= bottom; ++y) {
            if (!takes(x, y)) continue;
            float u, v;
            MapPlaced(f, r, float(x), float(y), &u, &v);
            if (Solid(s, mask, Floor(u), Floor(v))) return true;
        }
    return false;
}

// The cells of one placed frame's row as bits, 64 at a time from a column inside the frame: its
// packed mask row, or all solid when its masks are not built.
struct BitRow {
    const uint64_t* words;  // null: every cell solid
    uint64_t At(int64_t column) const {
        if (words == nullptr) return ~uint64_t(0);
        const int64_t k = column >> 6;
        const int s = int(column & 63);
        return s == 0 ? words[k] : (words[k] >> s) | (words[k + 1] << (64 - s));
    }
};

// The packed rows of a frame's mask, or null; `usable` is false when the sprite has masks but
// offers no bits for them.
const uint64_t* BitsOf(const SpriteShape& s, int32_t frame, bool* usable) {
    *usable = true;
    if (!MasksBuilt(s)) return nullptr;
    if (s.maskBits == nullptr || s.maskBitStride <= 0) {
        *usable = false;
        return nullptr;
    }
    int32_t m = frame % s.maskCount;
    if (m < 0) m += s.maskCount;
    return s.maskBits + size_t(m) * size_t(s.height) * size_t(s.maskBitStride);
}

// Unscaled and unrotated frames: the overlap of the boxes and of both frames, row by row, 64
// cells of each frame ANDed at a time. False in `done` when a frame offers no bits.
bool PlainBitsCollide(const PlacedFrame& a, const PlacedFrame& b, bool* done) {
    const SpriteShape& sa = *a.sprite;
    const SpriteShape& sb = *b.sprite;
    bool usableA, usableB;
    const uint64_t* ba = BitsOf(sa, a.frame, &usableA);
    const uint64_t* bb = BitsOf(sb, b.frame, &usableB);
    *done = usableA && usableB;
    if (!*done) return false;
    // Frame a's pixel (u, v) lies at room (x - ox + u, y - oy + v).
    const int64_t ax = int64_t(a.x) - sa.xorigin, ay = int64_t(a.y) - sa.yorigin;
    const int64_t bx = int64_t(b.x) - sb.xorigin, by = int64_t(b.y) - sb.yorigin;
    const int64_t left = std::max({int64_t(a.left), int64_t(b.left), ax, bx});
    const int64_t right = std::min({int64_t(a.right), int64_t(b.right), ax + sa.width - 1, bx + sb.width - 1});
    const int64_t top = std::max({int64_t(a.top), int64_t(b.top), ay, by});
    const int64_t bottom = std::min({int64_t(a.bottom), int64_t(b.bottom), ay + sa.height - 1, by + sb.height - 1});
    if (left > right || top > bottom) return false;
    const int64_t ua = left - ax, ub = left - bx, width = right - left + 1;
    const size_t strideA = size_t(sa.maskBitStride), strideB = size_t(sb.maskBitStride);
    for (int64_t y = top; y <= bottom; ++y) {
        const BitRow ra{ba != nullptr ? ba + size_t(y - ay) * strideA : nullptr};
        const BitRow rb{bb != nullptr ? bb + size_t(y - by) * strideB : nullptr};
        int64_t c = 0;
        for (; c + 64 <= width; c += 64)
            if ((ra.At(ua + c) & rb.At(ub + c)) != 0) return true;
        if (c < width && (ra.At(ua + c) & rb.At(ub + c) & ((uint64_t(1) << (width - c)) - 1)) != 0) return true;
    }
    return false;
}

// Unrotated frames: a room column maps to one frame column in every row and a room row to one
// frame row in every column. Columns are mapped a block at a time, keeping those inside both
// frames; each row is then mapped once and the cells under the kept columns are read. `plain`
// maps by integer offsets (unscaled frames), otherwise by the scaled, truncated mapping.
bool UnrotatedCollide(const PlacedFrame& a, const PlacedFrame& b, bool plain, float ixa, float iya, float ixb,
                      float iyb) {
    const SpriteShape& sa = *a.sprite;
    const SpriteShape& sb = *b.sprite;
    const uint8_t* ma = MaskOf(sa, a.frame);
    const uint8_t* mb = MaskOf(sb, b.frame);
    const int64_t left = std::max(a.left, b.left), right = std::min(a.right, b.right);
    const int64_t top = std::max(a.top, b.top), bottom = std::min(a.bottom, b.bottom);
    auto map = [plain](int64_t room, int32_t at, float inverse, int32_t origin) {
        return plain ? room - at + origin : Trunc(double(float(room - at)) * inverse) + origin;
    };
    constexpr int64_t kBlock = 256;
    int64_t ua[kBlock], ub[kBlock];
    for (int64_t x0 = left; x0 <= right; x0 += kBlock) {
        const int64_t x1 = std::min(right, x0 + kBlock - 1);
        int64_t kept = 0;
        for (int64_t x = x0; x <= x1; ++x) {
            const int64_t u1 = map(x, a.x, ixa, sa.xorigin), u2 = map(x, b.x, ixb, sb.xorigin);
            if (u1 < 0 || u1 >= sa.width || u2 < 0 || u2 >= sb.width) continue;
            ua[kept] = u1;
            ub[kept] = u2;
            ++kept;
        }
        if (kept == 0) continue;
        for (int64_t y = top; y <= bottom; ++y) {
            const int64_t v1 = map(y, a.y, iya, sa.yorigin), v2 = map(y, b.y, iyb, sb.yorigin);
            if (v1 < 0 || v1 >= sa.height || v2 < 0 || v2 >= sb.height) continue;
            if (ma == nullptr && mb == nullptr) return true;
            // A frame without masks is solid wherever it lies: its side reads as a full row.
            if (mb == nullptr) {
                const uint8_t* rowA = ma + v1 * sa.width;
                for (int64_t i = 0; i < kept; ++i)
                    if (rowA[ua[i]] != 0) return true;
            } else if (ma == nullptr) {
                const uint8_t* rowB = mb + v2 * sb.width;
                for (int64_t i = 0; i < kept; ++i)
                    if (rowB[ub[i]] != 0) return true;
            } else {
                const uint8_t* rowA = ma + v1 * sa.width;
                const uint8_t* rowB = mb + v2 * sb.width;
                uint8_t any = 0;
                for (int64_t i = 0; i < kept; ++i) any |= uint8_t((rowA[ua[i]] != 0) & (rowB[ub[i]] != 0));
                if (any != 0) return true;
            }
        }
    }
    return false;
}

}  // namespace

size_t Mask_BitStride(int32_t width) { return width > 0 ? (size_t(width) + 63) / 64 + 1 : 0; }

void Mask_PackBits(const uint8_t* const* masks, int32_t count, int32_t width, int32_t height,
                   std::vector<uint64_t>& out) {
    out.clear();
    if (count <= 0 || width <= 0 || height <= 0) return;
    const size_t stride = Mask_BitStride(width);
    out.assign(size_t(count) * size_t(height) * stride, 0);
    for (int32_t k = 0; k < count; ++k)
        for (int32_t v = 0; v < height; ++v) {
            const uint8_t* cells = masks[k] + size_t(v) * size_t(width);
            uint64_t* row = out.data() + (size_t(k) * size_t(height) + size_t(v)) * stride;
            for (int32_t u = 0; u < width; ++u)
                if (cells[u] != 0) row[u >> 6] |= uint64_t(1) << (u & 63);
        }
}

bool Mask_PreciseCollision(const PlacedFrame& a, const PlacedFrame& b) {
    if (a.sprite->frameCount < 1 || b.sprite->frameCount < 1) return false;
    const bool plain = static_cast<float>(1.0 / a.xscale) == 1.0f && static_cast<float>(1.0 / a.yscale) == 1.0f &&
                       static_cast<float>(1.0 / b.xscale) == 1.0f && static_cast<float>(1.0 / b.yscale) == 1.0f &&
                       a.angle == 0.0f && b.angle == 0.0f;
    if (plain) {
        bool done = false;
        const bool hit = PlainBitsCollide(a, b, &done);
        if (done) return hit;
    }
    if (a.angle == 0.0f && b.angle == 0.0f)
        return UnrotatedCollide(a, b, plain, static_cast<float>(1.0 / a.xscale), static_cast<float>(1.0 / a.yscale),
                                static_cast<float>(1.0 / b.xscale), static_cast<float>(1.0 / b.yscale));
    return Mask_PreciseCollisionPerPixel(a, b);
}

bool Mask_PreciseCollisionPerPixel(const PlacedFrame& a, const PlacedFrame& b) {
    const SpriteShape& sa = *a.sprite;
    const SpriteShape& sb = *b.sprite;
    if (sa.frameCount < 1 || sb.frameCount < 1) return false;
    const uint8_t* ma = MaskOf(sa, a.frame);
    const uint8_t* mb = MaskOf(sb, b.frame);
    const float ixa = static_cast<float>(1.0 / a.xscale), iya = static_cast<float>(1.0 / a.yscale);
    const float ixb = static_cast<float>(1.0 / b.xscale), iyb = static_cast<float>(1.0 / b.yscale);
    const int32_t left = std::max(a.left, b.left), right = std::min(a.right, b.right);
    const int32_t top = std::max(a.top, b.top), bottom = std::min(a.bottom, b.bottom);
    if (left > right || top > bottom) return false;
    if (ixa == 1.0f && iya == 1.0f && ixb == 1.0f && iyb == 1.0f && a.angle == 0.0f && b.angle == 0.0f) {
        // Plain offsets: each column is one run of cells in each frame.
        for (int64_t x = left; x <= right; ++x) {
            const int64_t ua = x - a.x + sa.xorigin, ub = x - b.x + sb.xorigin;
            for (int64_t y = top; y <= bottom; ++y)
                if (Solid(sa, ma, ua, y - a.y + sa.yorigin) && Solid(sb, mb, ub, y - b.y + sb.yorigin)) return true;
        }
        return false;
    }
    if (a.angle == 0.0f && b.angle == 0.0f) {
        for (int64_t x = left; x <= right; ++x) {
            const int64_t ua = Trunc(double(float(x - a.x)) * ixa) + sa.xorigin;
            const int64_t ub = Trunc(double(float(x - b.x)) * ixb) + sb.xorigin;
            for (int64_t y = top; y <= bottom; ++y)
                if (Solid(sa, ma, ua, Trunc(double(float(y - a.y)) * iya) + sa.yorigin) &&
                    Solid(sb, mb, ub, Trunc(double(float(y - b.y)) * iyb) + sb.yorigin))
                    return true;
        }
        return false;
    }
    const Rotation ra = RotationOf(a.angle), rb = RotationOf(b.angle);
    auto map = [](const PlacedFrame& f, const Rotation& r, float ix, float iy, int64_t x, int64_t y, int64_t* u,
                  int64_t* v) {
        const double dx = float(x - f.x), dy = float(y - f.y);
        *u = Trunc((dx * r.c + dy * r.s) * ix) + f.sprite->xorigin;
        *v = Trunc((dy * r.c - dx * r.s) * iy) + f.sprite->yorigin;
    };
    for (int64_t x = left; x <= right; ++x)
        for (int64_t y = top; y <= bottom; ++y) {
            int64_t u, v;
            map(a, ra, ixa, iya, x, y, &u, &v);
            if (!Solid(sa, ma, u, v)) continue;
            map(b, rb, ixb, iyb, x, y, &u, &v);
            if (Solid(sb, mb, u, v)) return true;
        }
    return false;
}

bool Mask_CollisionPoint(const PlacedFrame& f, int32_t px, int32_t py) {
    const SpriteShape& s = *f.sprite;
    if (!MasksBuilt(s)) return true;
    if (s.frameCount < 1) return false;
    float u, v;
    if (std::fabs(f.angle) < 0.0001f) {
        u = float(int64_t(px) - f.x) / f.xscale + float(s.xorigin);
        v = float(int64_t(py) - f.y) / f.yscale + float(s.yorigin);
    } else {
        MapPlaced(f, RotationOf(f.angle), float(px), float(py), &u, &v);
    }
    return Solid(s, MaskOf(s, f.frame), Floor(u), Floor(v));
}

bool Mask_CollisionRectangle(const PlacedFrame& f, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (!MasksBuilt(*f.sprite)) return true;
    if (f.sprite->frameCount < 1) return false;
    return AnySolidIn(f, left, top, right, bottom, [](int64_t, int64_t) { return true; });
}

bool Mask_CollisionEllipse(const PlacedFrame& f, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (!MasksBuilt(*f.sprite)) return true;
    if (f.sprite->frameCount < 1) return false;
    const int32_t cx = int32_t((int64_t(left) + right) / 2), cy = int32_t((int64_t(top) + bottom) / 2);
    const int32_t rx = int32_t((int64_t(right) - left) / 2), ry = int32_t((int64_t(bottom) - top) / 2);
    // A radius of 0 contains no pixel (the quotient is not finite).
    if (rx == 0 || ry == 0) return false;
    return AnySolidIn(f, left, top, right, bottom, [&](int64_t x, int64_t y) {
        const double dx = double(x - cx) / rx, dy = double(y - cy) / ry;
        return dx * dx + dy * dy <= 1.0;
    });
}

bool Mask_CollisionLine(const PlacedFrame& f, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    const SpriteShape& s = *f.sprite;
    if (!MasksBuilt(s)) return true;
    if (s.frameCount < 1) return false;
    if (x1 == x2 || y1 == y2) return Mask_CollisionRectangle(f, x1, std::min(y1, y2), x2, std::max(y1, y2));
    const uint8_t* mask = MaskOf(s, f.frame);
    const Rotation r = RotationOf(f.angle);
    auto solidAt = [&](float px, float py) {
        float u, v;
        MapPlaced(f, r, px, py, &u, &v);
        return Solid(s, mask, Floor(u), Floor(v));
    };
    if (std::abs(int64_t(y2) - y1) <= std::abs(int64_t(x2) - x1)) {
        if (x1 > x2) {
            std::swap(x1, x2);
            std::swap(y1, y2);
        }
        const float slope = float(int64_t(y2) - y1) / float(int64_t(x2) - x1);
        for (int64_t x = std::max(f.left, x1); x <= std::min(f.right, x2); ++x)
            if (solidAt(float(x), float(x - x1) * slope + float(y1))) return true;
    } else {
        if (y1 > y2) {
            std::swap(x1, x2);
            std::swap(y1, y2);
        }
        const float slope = float(int64_t(x2) - x1) / float(int64_t(y2) - y1);
        for (int64_t y = std::max(f.top, y1); y <= std::min(f.bottom, y2); ++y)
            if (solidAt(float(y - y1) * slope + float(x1), float(y))) return true;
    }
    return false;
}
