// Instance motion: the bounding box, the four motion fields kept consistent, friction and
// gravity, and following a path.
#include <algorithm>
#include <cmath>

#include "runner/Instance.h"
#include "vm/Profiler.h"
#include "runner/Path_Class.h"
#include "runner/Instance_Skeleton.h"
#include "runner/Sprite_Shape.h"
#include "runner/Variable_Host.h"

namespace {

// The sprite module's stand-in: a sprite the built-in variables know, its whole frame as box.
bool ShapeFromSpriteInfo(int32_t index, SpriteShape* out) {
    // The zeroed info is read only when the hook answers true; without a hook, or for an index it
    // does not know, out stays untouched.
    SpriteInfo info{};
    if (g_VariableDrawing.spriteInfo == nullptr || !g_VariableDrawing.spriteInfo(index, &info)) return false;
    *out = SpriteShape{};
    out->width = info.width;
    out->height = info.height;
    out->xorigin = info.xorigin;
    out->yorigin = info.yorigin;
    out->frameCount = info.frameCount;
    // The box edges are inclusive pixel positions, so a frame 32 wide ends at 31.
    out->bboxRight = info.width - 1;
    out->bboxBottom = info.height - 1;
    return true;
}

// Angles of motion use pi in single precision.
constexpr double kPiF = 3.1415927410125732;
// The same number as kPiF, kept as a float so that an expression of floats is not widened to
// double.
constexpr float kPiSingle = 3.1415927410125732f;

// To the nearest integer, ties to even; values beyond the int32 range (and NaN) give 0.
int32_t Nearest(double v) {
    const double r = std::nearbyint(v);
    // The range is checked before the cast because converting an out-of-range double to an integer
    // is undefined; NaN fails both comparisons.
    return (r > -2147483649.0 && r < 2147483648.0) ? static_cast<int32_t>(r) : 0;
}

// Cuts towards zero, where Nearest rounds: -1.7 becomes -1 here and -2 there.
int32_t TruncToInt(float v) {
    return (v > -2147483649.0f && v < 2147483648.0f) ? static_cast<int32_t>(v) : 0;
}

// A value within 0.0001 of an integer becomes that integer.
double Snap(double v) {
    const double r = std::nearbyint(v);
    // Clears the residue of the trigonometry: the cosine of 90 degrees comes out near -0.00000004
    // and becomes 0, while 2.5 stays 2.5.
    return std::fabs(v - r) < 0.0001 ? r : v;
}

}  // namespace

SpriteShapeHooks g_SpriteShapes = {ShapeFromSpriteInfo};
uint64_t g_InstanceBoxSerial = 0;

void CInstance::Compute_BoundingBox() {
    CProfilerScope marker(PHASE_Compute_BoundingBox);
    SpriteShape s;
    // A mask index of 0 or more replaces the sprite for the box; a negative one means the sprite
    // itself is used.
    const int32_t index = maskIndex >= 0 ? maskIndex : spriteIndex;
    if (!Sprite_GetShape(index, &s)) {
        // Without a shape the box shrinks to the single pixel under the position, cut towards
        // zero. It still counts as computed, so the dirty mark goes off here too.
        bboxLeft = bboxRight = TruncToInt(x);
        bboxTop = bboxBottom = TruncToInt(y);
        precise = 0;
        bboxDirty = 0;
        return;
    }
    const int32_t L = s.bboxLeft, T = s.bboxTop, R = s.bboxRight, B = s.bboxBottom;
    const int32_t ox = s.xorigin, oy = s.yorigin;
    // Products in single precision, sums in double precision.
    if (imageAngle == 0.0f) {
        // The right edge is built on the rounded left one, so a box of whole width keeps it
        // whatever the fraction of x. With a box 0 to 31, origin 16, scale 1 and x 100, left is 84
        // and right 116, stored as 115.
        int32_t left = Nearest(double(float(L - ox) * imageXscale) + x);
        int32_t right = Nearest(double(float(int64_t(R) - L + 1) * imageXscale) + left);
        // A negative scale mirrors the box and yields its edges in reverse: at scale -1 the same
        // sprite gives 116 and then 84.
        if (left > right) std::swap(left, right);
        int32_t top = Nearest(double(float(T - oy) * imageYscale) + y);
        int32_t bottom = Nearest(double(float(int64_t(B) - T + 1) * imageYscale) + top);
        if (top > bottom) std::swap(top, bottom);
        bboxLeft = left;
        bboxTop = top;
        // Up to here right and bottom lie one past the box; the stored edges are inclusive.
        bboxRight = right - 1;
        bboxBottom = bottom - 1;
    } else {
        // The box's extent about the origin, scaled; a reversed box is taken the other way.
        auto extent = [](int32_t lo, int32_t hi, int32_t origin, float scale, float* a, float* b) {
            // The far edge is one past the last pixel: 0 to 31 about origin 16 at scale 1 gives
            // -16 and 16. The int64 step keeps the subtraction from overflowing.
            if (lo >= hi) std::swap(lo, hi);
            *a = float(int64_t(lo) - origin) * scale;
            *b = float(int64_t(hi) - origin + 1) * scale;
        };
        float x1, x2, y1, y2;
        extent(L, R, ox, imageXscale, &x1, &x2);
        extent(T, B, oy, imageYscale, &y1, &y2);
        const float a = imageAngle * kPiSingle / 180.0f;
        const float c = std::cos(a), sn = std::sin(a);
        const double cx1 = c * x1, cx2 = c * x2, sy1 = sn * y1, sy2 = sn * y2;
        const double cy1 = c * y1, cy2 = c * y2, sx1 = sn * x1, sx2 = sn * x2;
        // A corner turns to (c*x + sn*y, c*y - sn*x), as y grows downwards. Its two terms vary
        // independently, so the smallest sum is the sum of the two minima and no corner needs
        // visiting. At 90 degrees, extents of -16 to 16 across and -8 to 8 down become 16 wide and
        // 32 high.
        bboxLeft = Nearest(double(x) + std::min(cx1, cx2) + std::min(sy1, sy2));
        bboxRight = Nearest(double(x) + std::max(cx1, cx2) + std::max(sy1, sy2)) - 1;
        bboxTop = Nearest(double(y) + std::min(cy1, cy2) - std::max(sx1, sx2));
        bboxBottom = Nearest(double(y) + std::max(cy1, cy2) - std::min(sx1, sx2)) - 1;
    }
    precise = s.precise;
    bboxDirty = 0;
}

int32_t CInstance::GetImageNumber() const {
    SpriteShape s;
    // Only the sprite counts here; the mask that Compute_BoundingBox prefers plays no part.
    if (!Sprite_GetShape(spriteIndex, &s)) return 0;
    if (s.kind != 2) return s.frameCount;
    // A skeleton: the frames of one loop of its current animation at the room's speed.
    CSkeletonInstance* state = Instance_GetSkeleton(const_cast<CInstance*>(this));
    return state != nullptr && g_InstanceSkeletons.frames != nullptr ? g_InstanceSkeletons.frames(state) : 0;
}

// Derives speed and direction from hspeed and vspeed, the reverse of ComputeHVSpeed. Whoever
// writes a component directly must call this afterwards, or the four fields disagree.
void CInstance::ComputeSpeedDirection() {
    double dir;
    if (hspeed == 0.0f) {
        // Straight up and down give exactly 90 and 270 without atan2, and no motion at all gives
        // direction 0.
        dir = vspeed > 0.0f ? 270.0 : vspeed < 0.0f ? 90.0 : 0.0;
    } else {
        const float d = std::atan2(vspeed, hspeed) * 180.0f / kPiSingle;
        // Directions run counterclockwise while y grows downwards, so the sign is turned:
        // components (1, 1) give 45 from atan2 and 315 here, (1, -1) give -45 and 45.
        dir = d <= 0.0f ? -double(d) : 360.0 - double(d);
    }
    // Adding 0 turns the -0 of a motion straight to the right into 0.
    direction = static_cast<float>(std::fmod(Snap(dir), 360.0) + 0.0);
    const double h = hspeed, v = vspeed;
    // The result is never negative: an instance with a negative speed comes out with a positive
    // one and the direction in which it really moves.
    speed = static_cast<float>(Snap(std::sqrt(h * h + v * v)));
    bboxDirty = 1;
}

void CInstance::ComputeHVSpeed() {
    const double a = double(direction) * kPiF / 180.0;
    // Speed 4 in direction 90 gives hspeed 0 and vspeed -4: the sine is negated because up is
    // negative y.
    hspeed = static_cast<float>(Snap(std::cos(a) * speed));
    vspeed = static_cast<float>(Snap(-std::sin(a) * speed));
    bboxDirty = 1;
}

void CInstance::SetDirection(float value) {
    // The same as adding or taking 360 until the value lies in 0..360, without the loop (which
    // a huge value would never leave).
    double d = std::fmod(double(value), 360.0);
    // fmod keeps the sign of its input, so -90 becomes 270.
    if (d < 0.0) d += 360.0;
    // A tiny negative remainder plus 360 can round to 360 itself, which must become 0; the test
    // for 0 also replaces a -0.
    if (d >= 360.0 || d == 0.0) d = 0.0;
    direction = static_cast<float>(d);
    ComputeHVSpeed();
}

void CInstance::SetSpeed(float value) {
    if (speed == value) return;
    speed = value;
    ComputeHVSpeed();
}

void CInstance::SetHspeed(float value) {
    // An unchanged value must not derive the direction again: an instance at rest that faces 90
    // would be turned to 0 by setting its hspeed to 0.
    if (hspeed == value) return;
    hspeed = value;
    ComputeSpeedDirection();
}

void CInstance::SetVspeed(float value) {
    if (vspeed == value) return;
    vspeed = value;
    ComputeSpeedDirection();
}

// Adds a push as a vector to the present motion. The components are stored without Snap, so pushes
// smaller than 0.0001 are not rounded away.
void CInstance::AddMotion(float dir, float amount) {
    const double a = double(dir) * kPiF / 180.0;
    hspeed = static_cast<float>(hspeed + std::cos(a) * amount);
    vspeed = static_cast<float>(vspeed - std::sin(a) * amount);
    ComputeSpeedDirection();
}

void CInstance::ApplyFrictionGravity() {
    if (friction != 0.0f) {
        const float s = speed;
        // Friction pulls the speed towards 0 from either side; a negative friction speeds the
        // instance up.
        const float n = s > 0.0f ? s - friction : s + friction;
        // Friction that would carry the speed past 0 stops the instance instead of reversing it:
        // 0.3 less 0.5 gives 0, not -0.2.
        if ((s > 0.0f && n < 0.0f) || (s < 0.0f && n > 0.0f)) {
            speed = 0.0f;
            ComputeHVSpeed();
        } else if (s != 0.0f && n != s) {
            speed = n;
            ComputeHVSpeed();
        }
    }
    // Gravity comes after friction, so this step's pull is not slowed until the next call.
    if (gravity != 0.0f) AddMotion(gravityDirection, gravity);
}

void CInstance::StartPath(int32_t path, float pathSpeedValue, float scale, float orientation, bool relative,
                          int32_t endAction) {
    TakeStepStarts();
    pathIndex = path;
    if (path < 0) return;
    const CPath* p = Path_Get(path);
    // Written as a negation so that a NaN length is refused as well as 0; AdvancePath divides by
    // the length.
    if (p == nullptr || !(p->GetLength() > 0.0f)) {
        pathIndex = -1;
        return;
    }
    pathSpeed = pathSpeedValue;
    // A negative speed follows the path backwards, so it starts from the end.
    pathPosition = pathSpeedValue >= 0.0f ? 0.0f : 1.0f;
    pathPositionPrevious = pathPosition;
    pathScale = scale;
    if (scale < 0.0f) {
        pathIndex = -1;
        return;
    }
    pathOrientation = orientation;
    pathEndAction = endAction;
    if (relative) {
        pathXStart = x;
        pathYStart = y;
    } else {
        // A backward run places the instance at the path's end, yet the start fields still take
        // the point at position 0, because AdvancePath measures its offsets from there.
        const double at = pathSpeedValue >= 0.0f ? 0.0 : 1.0;
        SetPosition(p->GetX(at), p->GetY(at));
        pathXStart = p->GetX(0.0);
        pathYStart = p->GetY(0.0);
    }
}

bool CInstance::AdvancePath() {
    TakeStepStarts();
    const CPath* p = pathIndex >= 0 ? Path_Get(pathIndex) : nullptr;
    if (p == nullptr || !(p->GetLength() > 0.0f)) return false;
    const double o = double(pathOrientation) * kPiF / 180.0;
    const double c = std::cos(o), s = std::sin(o);
    float px, py, factor;
    p->PositionAt(pathPosition, &px, &py, &factor);
    // Dividing by the scale keeps the pace on screen, since the offsets are multiplied by it
    // below. Speed 4, factor 100 and scale 1 give a step of 4, which on a path of length 200 moves
    // the position by 0.02.
    const double step = double(pathSpeed) * factor / (100.0 * pathScale);
    double position = pathPosition + step / p->GetLength();
    bool ended = false;
    if (position >= 1.0 || position <= 0.0) {
        ended = pathSpeed != 0.0f;
        switch (pathEndAction) {
        case 0:
            if (pathSpeed != 0.0f) {
                position = 1.0;
                pathIndex = -1;
            }
            break;
        case 1:
            // Wraps to the other end and keeps the overshoot: 1.03 becomes 0.03 and -0.02 becomes
            // 0.98.
            position = position < 0.0 ? position + 1.0 : position - 1.0;
            break;
        case 2: {
            const std::vector<PathComputedPoint>& pts = p->Computed();
            const double dx = double(pts.back().x) - pts.front().x, dy = double(pts.back().y) - pts.front().y;
            // The way from the path's first point to its last, turned and scaled as the offsets
            // are. Shifting the start by it lets the next lap begin where this one ended: a path
            // 100 long to the right moves a start at x 50 to 150.
            const double A = (c * dx + s * dy) * pathScale, B = (c * dy - s * dx) * pathScale;
            if (position < 0.0) {
                pathXStart = static_cast<float>(pathXStart - A);
                pathYStart = static_cast<float>(pathYStart - B);
                position += 1.0;
            } else {
                pathXStart = static_cast<float>(pathXStart + A);
                pathYStart = static_cast<float>(pathYStart + B);
                position -= 1.0;
            }
            break;
        }
        case 3:
            if (position < 0.0) {
                position = -position;
                pathSpeed = std::fabs(pathSpeed);
            } else {
                // The overshoot is reflected and the speed turned: 1.03 becomes 0.97, now running
                // backwards.
                position = 2.0 - position;
                pathSpeed = -std::fabs(pathSpeed);
            }
            break;
        default:
            position = 1.0;
            pathIndex = -1;
            break;
        }
    }
    // pathIndex may be -1 by now, but p still holds the path, so the last step is carried out as
    // well.
    pathPosition = static_cast<float>(position);
    p->PositionAt(pathPosition, &px, &py, &factor);
    const double dx = double(px) - p->GetX(0.0), dy = double(py) - p->GetY(0.0);
    const float newX = static_cast<float>(pathXStart + (c * dx + s * dy) * pathScale);
    const float newY = static_cast<float>(pathYStart + (c * dy - s * dx) * pathScale);
    // The motion fields follow the step taken: direction keeps the direction of travel while
    // speed and the components end at 0.
    if (newX - x != hspeed) {
        hspeed = newX - x;
        ComputeSpeedDirection();
    }
    if (newY - y != vspeed) {
        vspeed = newY - y;
        ComputeSpeedDirection();
    }
    // With speed 0, ComputeHVSpeed clears both components and leaves direction alone: a step of
    // (3, -3) ends with direction 45 and no speed.
    if (speed != 0.0f) {
        speed = 0.0f;
        ComputeHVSpeed();
    }
    if (newX != x || newY != y) {
        x = newX;
        y = newY;
        bboxDirty = 1;
    }
    return ended;
}
