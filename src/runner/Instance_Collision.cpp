/*
 * Answers collision queries in stages that go from cheap to exact. The box stage comes first
 * because it also brings a stale bounding box up to date, and the later stages read the box and
 * precise fields as they then stand. A request that needs no more detail ends there; otherwise the
 * test goes to a hook in g_InstanceSkeletons for an instance with a skeleton state, or to a Mask_
 * function. Placed packs the frame, box, rounded position and transform that the mask functions
 * take.
 */
#include "runner/Instance_Collision.h"
#include "vm/Profiler.h"

#include <algorithm>
#include <cmath>

#include "runner/Collision_Mask.h"
#include "runner/Instance_Skeleton.h"
#include "runner/Sprite_Shape.h"

namespace {

// Rounds to a whole number, ties to even in the default rounding mode: 2.5 gives 2 and 3.5 gives
// 4. NaN and results outside int32_t give 0, since casting them would be undefined.
int32_t Nearest(double v) {
    const double r = std::nearbyint(v);
    return (r > -2147483649.0 && r < 2147483648.0) ? static_cast<int32_t>(r) : 0;
}

// Takes the step starts before reading imageIndex, so the frame is the current one. The fraction
// is cut off, not rounded: 2.9 is frame 2.
int32_t FrameOf(const CInstance* i) {
    i->TakeStepStarts();
    const float f = i->imageIndex;
    return (f > -2147483649.0f && f < 2147483648.0f) ? static_cast<int32_t>(f) : 0;
}

// A mask index of 0 or more replaces the sprite for collisions; a negative one means the sprite
// itself is used.
int32_t CollisionSprite(const CInstance* i) { return i->maskIndex >= 0 ? i->maskIndex : i->spriteIndex; }

// The collision sprite with at least one frame; false when there is none.
bool ShapeWithFrames(const CInstance* i, SpriteShape* out) {
    return Sprite_GetShape(CollisionSprite(i), out) && out->frameCount > 0;
}

// The result points at s, so the shape must outlive it. The box is copied as it lies, so it has to
// be refreshed before this call.
PlacedFrame Placed(const CInstance* i, const SpriteShape& s) {
    return {&s,       FrameOf(i),    i->bboxLeft,   i->bboxTop,   i->bboxRight, i->bboxBottom,
            Nearest(i->x), Nearest(i->y), i->imageXscale, i->imageYscale, i->imageAngle};
}

// An instance with a skeleton state takes its box from the posed bounding polygons (and is
// then precise); a box that is still dirty is recomputed from the sprite.
void SkeletonRefresh(CInstance* i) {
    // The posed box is fetched even when bboxDirty is 0, so it follows the current pose. If the
    // hook declines, the fields stay untouched and the dirty check below decides.
    if (i->skeleton != nullptr && g_InstanceSkeletons.boundingBox != nullptr) {
        int32_t box[4];
        if (g_InstanceSkeletons.boundingBox(i->skeleton, Instance_SkeletonPose(i), box)) {
            i->bboxLeft = box[0];
            i->bboxTop = box[1];
            i->bboxRight = box[2];
            i->bboxBottom = box[3];
            i->bboxDirty = 0;
            i->precise = 1;
        }
    }
    if (i->bboxDirty) i->Compute_BoundingBox();
}

// Recomputes a dirty box; false when the instance is marked or the extent misses the box.
bool BoxAdmits(CInstance* i, double minX, double minY, double maxX, double maxY) {
    if (i->marked) return false;
    SkeletonRefresh(i);
    const double left = float(i->bboxLeft), top = float(i->bboxTop);
    // Right and bottom are inclusive pixels, so the edge lies one further: a box from 0 to 31
    // admits x = 31.9 but not 32. The sum is made in 64 bits because bboxRight + 1 could overflow
    // an int32_t.
    const double rightEdge = float(i->bboxRight + int64_t(1)), bottomEdge = float(i->bboxBottom + int64_t(1));
    return !(minX >= rightEdge || left > maxX || minY >= bottomEdge || top > maxY);
}

}  // namespace

bool Instance_CollisionPoint(CInstance* self, float px, float py, bool precise) {
    if (!BoxAdmits(self, px, py, px, py)) return false;
    SpriteShape s;
    if (!ShapeWithFrames(self, &s)) return false;
    // The sprite's own precise flag decides here, while the rectangle, ellipse and line tests ask
    // the instance's.
    if (!precise || !s.precise) return true;
    if (self->skeleton != nullptr && g_InstanceSkeletons.point != nullptr)
        return g_InstanceSkeletons.point(self->skeleton, Instance_SkeletonPose(self), px, py);
    return Mask_CollisionPoint(Placed(self, s), Nearest(px), Nearest(py));
}

bool Instance_CollisionRectangle(CInstance* self, float x1, float y1, float x2, float y2, bool precise) {
    const float minX = std::min(x1, x2), maxX = std::max(x1, x2), minY = std::min(y1, y2), maxY = std::max(y1, y2);
    if (!BoxAdmits(self, minX, minY, maxX, maxY)) return false;
    // SkeletonRefresh sets the instance's flag to 1 for a posed skeleton, so such an instance goes
    // on to the exact test. When the box is enough, the answer is given without looking at the
    // sprite.
    if (!precise || !self->precise) return true;
    SpriteShape s;
    if (!ShapeWithFrames(self, &s)) return false;
    if (self->skeleton != nullptr && g_InstanceSkeletons.rectangle != nullptr)
        return g_InstanceSkeletons.rectangle(self->skeleton, Instance_SkeletonPose(self), x1, y1, x2, y2);
    return Mask_CollisionRectangle(Placed(self, s), Nearest(minX), Nearest(minY), Nearest(maxX), Nearest(maxY));
}

bool Instance_CollisionEllipse(CInstance* self, float x1, float y1, float x2, float y2, bool precise) {
    const float minX = std::min(x1, x2), maxX = std::max(x1, x2), minY = std::min(y1, y2), maxY = std::max(y1, y2);
    if (!BoxAdmits(self, minX, minY, maxX, maxY)) return false;
    // Corners that round to the same column or row leave no ellipse to speak of, so the rectangle
    // test answers instead.
    if (Nearest(x1) == Nearest(x2) || Nearest(y1) == Nearest(y2))
        return Instance_CollisionRectangle(self, x1, y1, x2, y2, precise);
    // 64-bit values keep the sums and differences below from overflowing. The halves are whole
    // numbers: edges 10 and 21 give centre 15 and half width 5.
    const int64_t eLeft = Nearest(minX), eTop = Nearest(minY), eRight = Nearest(maxX), eBottom = Nearest(maxY);
    const double cx = double((eLeft + eRight) / 2), cy = double((eTop + eBottom) / 2);
    const double hw = double((eRight - eLeft) / 2), hh = double((eBottom - eTop) / 2);
    auto inside = [&](double a, double b) {
        const double u = (a - cx) / hw, v = (b - cy) / hh;
        return u * u + v * v <= 1.0;
    };
    const double centreX = (double(x1) + x2) * 0.5, centreY = (double(y1) + y2) * 0.5;
    const double l = self->bboxLeft, t = self->bboxTop, r = self->bboxRight, b = self->bboxBottom;
    // The box already overlaps the ellipse's bounding rectangle. If it also spans the centre's
    // column or row, it meets an axis of the ellipse; otherwise it lies in one quadrant and its
    // corners decide. For an ellipse from 0 to 100 on both axes and a box from 90 to 95, the
    // nearest corner gives 0.64 + 0.64 = 1.28, a miss.
    const bool touches = (centreX >= l && centreX <= r) || (centreY >= t && centreY <= b) || inside(l, t) ||
                         inside(l, b) || inside(r, t) || inside(r, b);
    if (!touches) return false;
    if (!precise || !self->precise) return true;
    if (self->skeleton != nullptr && g_InstanceSkeletons.ellipse != nullptr)
        return g_InstanceSkeletons.ellipse(self->skeleton, Instance_SkeletonPose(self), int32_t(eLeft), int32_t(eTop),
                                           int32_t(eRight), int32_t(eBottom));
    SpriteShape s;
    if (!ShapeWithFrames(self, &s)) return false;
    return Mask_CollisionEllipse(Placed(self, s), int32_t(eLeft), int32_t(eTop), int32_t(eRight), int32_t(eBottom));
}

bool Instance_CollisionLine(CInstance* self, float x1f, float y1f, float x2f, float y2f, bool precise) {
    if (!BoxAdmits(self, std::min(x1f, x2f), std::min(y1f, y2f), std::max(x1f, x2f), std::max(y1f, y2f)))
        return false;
    double x1 = x1f, y1 = y1f, x2 = x2f, y2 = y2f;
    // Ordering the ends by x lets the first clip deal with the left edge only and the second with
    // the right edge only. The y values must move with them to keep the slope.
    if (x1 > x2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const double left = self->bboxLeft, rightEdge = double(self->bboxRight) + 1.0;
    const double top = self->bboxTop, bottomEdge = double(self->bboxBottom) + 1.0;
    // Cuts the segment to the box's columns. With a box from 10 to 14, the segment (0,0)-(20,40)
    // first starts at (10,20), then ends at (15,30); the second cut works from the moved start,
    // which lies on the same line.
    if (left > x1) {
        y1 += (left - x1) * (y2 - y1) / (x2 - x1);
        x1 = left;
    }
    if (rightEdge < x2) {
        y2 += (rightEdge - x2) * (y2 - y1) / (x2 - x1);
        x2 = rightEdge;
    }
    // Within those columns the segment misses only if both ends are above the top or both are at
    // or below the bottom edge.
    if ((top > y1 && top > y2) || (bottomEdge <= y1 && bottomEdge <= y2)) return false;
    if (!precise || !self->precise) return true;
    SpriteShape s;
    if (!ShapeWithFrames(self, &s)) return false;
    if (self->skeleton != nullptr && g_InstanceSkeletons.line != nullptr)
        return g_InstanceSkeletons.line(self->skeleton, Instance_SkeletonPose(self), float(x1), float(y1), float(x2),
                                        float(y2));
    return Mask_CollisionLine(Placed(self, s), Nearest(x1), Nearest(y1), Nearest(x2), Nearest(y2));
}

namespace {

// An instance with a skeleton state against another instance (a skeleton or a sprite).
bool CollisionSkeleton(CInstance* self, CInstance* other, bool precise) {
    // Both posed boxes must be fetched before the overlap test, which by itself recomputes only
    // dirty ones.
    SkeletonRefresh(self);
    SkeletonRefresh(other);
    if (!Instance_BoxesOverlap(self, other)) return false;
    SpriteShape b;
    if (!ShapeWithFrames(other, &b)) return false;
    SpriteShape a;
    const bool selfPrecise = Sprite_GetShape(self->spriteIndex, &a) && a.precise;
    // One precise side is enough to need the exact test. For self the flag comes from spriteIndex,
    // not from its mask.
    if (!precise || (!selfPrecise && !b.precise)) return true;
    // There is no mask test to fall back on in this function: without the matching hook the answer
    // is false.
    if (other->skeleton != nullptr)
        return g_InstanceSkeletons.skeleton != nullptr &&
               g_InstanceSkeletons.skeleton(self->skeleton, Instance_SkeletonPose(self), other->skeleton,
                                            Instance_SkeletonPose(other));
    const int32_t box[4] = {other->bboxLeft, other->bboxTop, other->bboxRight, other->bboxBottom};
    return g_InstanceSkeletons.sprite != nullptr &&
           g_InstanceSkeletons.sprite(self->skeleton, Instance_SkeletonPose(self), CollisionSprite(other), box,
                                      Instance_SkeletonPose(other));
}

}  // namespace

bool Instance_Collision(CInstance* self, CInstance* other, bool precise) {
    if (self == other || self->marked || other->marked) return false;
    CProfilerScope marker(PHASE_Collision_Instance);
    if (self->skeleton != nullptr) return CollisionSkeleton(self, other, precise);
    // The arguments swap places because CollisionSkeleton uses its first one's skeleton without
    // checking it.
    if (other->skeleton != nullptr) return CollisionSkeleton(other, self, precise);
    if (!Instance_BoxesOverlap(self, other)) return false;
    SpriteShape a, b;
    if (!ShapeWithFrames(self, &a) || !ShapeWithFrames(other, &b)) return false;
    if (!precise || (!a.precise && !b.precise)) return true;
    CProfilerScope precision(PHASE_PreciseCollision);
    return Mask_PreciseCollision(Placed(self, a), Placed(other, b));
}
