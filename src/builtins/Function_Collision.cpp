// The collision and geometry built-ins: the instance queries over the runner's collision
// commands, the distances from self, and the point and rectangle tests computed here.
#include <cmath>

#include "builtins/Function_GameFamily.h"
#include "runner/Instance.h"
#include "runner/Instance_Queries.h"
#include "vm/Argument_Convert.h"

namespace {

// Reads script arguments, mostly as single-precision coordinates, and turns them into an instance
// id, a yes or no, a distance or an overlap code. The instance queries hand the work to the
// Command_ functions, and a missing instance is reported as -4. Distances are measured from
// bounding boxes, which must be refreshed before they are read. The geometry tests use nothing but
// their arguments; those that compare a rectangle with another shape answer 0 for no contact
// found, 1 for wholly inside and 2 for partly. No state is kept here between calls.
constexpr double kFarAway = 1000000.0;

void SetId(RValue* result, const CInstance* i) { RValue_SetReal(result, i != nullptr ? i->id : -4); }
void SetBool(RValue* result, bool b) { RValue_SetReal(result, b ? 1.0 : 0.0); }

// Moves leave the box stale and flagged, so this must run before a box field is read. A box that
// is not flagged costs nothing.
void RefreshBox(CInstance* i) {
    if (i->bboxDirty) i->Compute_BoundingBox();
}

// The gap between two instances' boxes (0 on an axis where they overlap). The squared gaps are
// summed in 64 bits: boxes more than 46,340 pixels apart overflow 32.
double Distance(CInstance* self, CInstance* other) {
    // Instances that cannot be measured, the caller itself included, get the far value of 1000000.
    // A search for the smallest distance therefore passes over them without a test of its own.
    if (other == nullptr || other == self || !Instance_IsLive(other)) return kFarAway;
    RefreshBox(self);
    RefreshBox(other);
    int64_t dx = 0, dy = 0;
    // The cast widens the first operand, so the subtraction itself is done in 64 bits. With self
    // spanning 0 to 10 and the other 25 to 40, this line does not apply and the next one gives 25
    // - 10 = 15.
    if (other->bboxRight < self->bboxLeft) dx = int64_t(self->bboxLeft) - other->bboxRight;
    if (self->bboxRight < other->bboxLeft) dx = int64_t(other->bboxLeft) - self->bboxRight;
    if (other->bboxBottom < self->bboxTop) dy = int64_t(self->bboxTop) - other->bboxBottom;
    if (self->bboxBottom < other->bboxTop) dy = int64_t(other->bboxTop) - self->bboxBottom;
    // Gaps of 3 and 4 give 5. The root is rounded to single precision before it is returned as a
    // double.
    return static_cast<float>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
}

// The barycentric test in single precision: inside when u >= 0, v >= 0 and u + v < 1.
bool InTriangle(float px, float py, float x1, float y1, float x2, float y2, float x3, float y3) {
    // The vectors e and f run from the first corner to the second and third, and w runs from the
    // first corner to the point.
    const float ex = x2 - x1, ey = y2 - y1, fx = x3 - x1, fy = y3 - y1, wx = px - x1, wy = py - y1;
    const float d00 = ex * ex + ey * ey, d01 = ex * fx + ey * fy, d02 = ex * wx + ey * wy;
    const float d11 = fx * fx + fy * fy, d12 = fx * wx + fy * wy;
    // Zero when the three corners lie on one line.
    const float denominator = d00 * d11 - d01 * d01;
    // A degenerate triangle contains nothing.
    if (denominator == 0.0f) return false;
    const float inv = 1.0f / denominator;
    // These are the shares of e and f that add up to w. For corners (0,0), (10,0), (0,10) and the
    // point (2,3), u is 0.2 and v is 0.3, so the point is inside. Points on the two edges that
    // meet at the first corner count as inside; the edge opposite it, where u + v is 1, does not.
    const float u = (d11 * d02 - d01 * d12) * inv, v = (d00 * d12 - d01 * d02) * inv;
    return u >= 0.0f && v >= 0.0f && u + v < 1.0f;
}

// Two points taken from the first four arguments: opposite corners for a rectangle, the enclosing
// box for an ellipse and the two ends for a line.
struct Shape {
    float x1, y1, x2, y2;
};
Shape ShapeArgs(RValue* args) {
    return {Argument_GetFloat(args, 0), Argument_GetFloat(args, 1), Argument_GetFloat(args, 2),
            Argument_GetFloat(args, 3)};
}

}  // namespace

void F_DistanceToPoint(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args) {
    if (self == nullptr) return;
    const double x = Argument_GetFloat(args, 0), y = Argument_GetFloat(args, 1);
    RefreshBox(self);
    // Zero while x is within the box, else the signed distance to the nearer side; the sign
    // disappears when it is squared. For a box of 0 to 10 on both axes, the point (13, 14) gives 3
    // and 4, a distance of 5.
    const double dx = x < self->bboxLeft ? x - self->bboxLeft : x > self->bboxRight ? x - self->bboxRight : 0.0;
    const double dy = y < self->bboxTop ? y - self->bboxTop : y > self->bboxBottom ? y - self->bboxBottom : 0.0;
    RValue_SetReal(result, std::sqrt(dx * dx + dy * dy));
}

void F_DistanceToObject(RValue* result, CInstance* self, CInstance* other, int32_t, RValue* args) {
    const int32_t obj = Argument_GetInt32(args, 0);
    // Stays the answer when nothing could be measured, so scripts get 1000000 and not an error.
    double best = kFarAway;
    if (self != nullptr) {
        // Here -2 stands for the other instance of the event. The value -1, self, is skipped below
        // and keeps the far value.
        if (obj == -2) {
            best = Distance(self, other);
        } else if (obj != -1) {
            // The callback accepts no candidate; the walk serves just to keep the smallest gap
            // seen.
            Instance_FindCandidate(obj, [&](CInstance* i) {
                const double d = Distance(self, i);
                if (d < best) best = d;
                return false;
            });
        }
    }
    RValue_SetReal(result, best);
}

void F_CollisionPoint(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args) {
    SetId(result, Command_CollisionPoint(self, Argument_GetFloat(args, 0), Argument_GetFloat(args, 1),
                                         Argument_GetInt32(args, 2), Argument_GetBool(args, 3),
                                         Argument_GetBool(args, 4)));
}

void F_CollisionRectangle(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args) {
    // The shape fills arguments 0 to 3, so the object and the two flags start at 4.
    const Shape s = ShapeArgs(args);
    SetId(result, Command_CollisionRectangle(self, s.x1, s.y1, s.x2, s.y2, Argument_GetInt32(args, 4),
                                             Argument_GetBool(args, 5), Argument_GetBool(args, 6)));
}

void F_CollisionEllipse(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args) {
    const Shape s = ShapeArgs(args);
    SetId(result, Command_CollisionEllipse(self, s.x1, s.y1, s.x2, s.y2, Argument_GetInt32(args, 4),
                                           Argument_GetBool(args, 5), Argument_GetBool(args, 6)));
}

void F_CollisionCircle(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args) {
    // A circle is passed on as the ellipse in its enclosing square: centre (50, 40) and radius 10
    // give the box from (40, 30) to (60, 50). It takes three numbers instead of four, so the
    // object is argument 3.
    const float xc = Argument_GetFloat(args, 0), yc = Argument_GetFloat(args, 1), r = Argument_GetFloat(args, 2);
    SetId(result, Command_CollisionEllipse(self, xc - r, yc - r, xc + r, yc + r, Argument_GetInt32(args, 3),
                                           Argument_GetBool(args, 4), Argument_GetBool(args, 5)));
}

void F_CollisionLine(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args) {
    const Shape s = ShapeArgs(args);
    SetId(result, Command_CollisionLine(self, s.x1, s.y1, s.x2, s.y2, Argument_GetInt32(args, 4),
                                        Argument_GetBool(args, 5), Argument_GetBool(args, 6)));
}

void F_InstancePosition(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    SetId(result, Command_InstancePosition(Argument_GetFloat(args, 0), Argument_GetFloat(args, 1),
                                           Argument_GetInt32(args, 2)));
}

void F_InstanceNearest(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    SetId(result, Command_InstanceNearest(Argument_GetFloat(args, 0), Argument_GetFloat(args, 1),
                                          Argument_GetInt32(args, 2)));
}

void F_InstanceFurthest(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    SetId(result, Command_InstanceFurthest(Argument_GetFloat(args, 0), Argument_GetFloat(args, 1),
                                           Argument_GetInt32(args, 2)));
}

void F_InstancePlace(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args) {
    SetId(result, Command_InstancePlace(self, Argument_GetFloat(args, 0), Argument_GetFloat(args, 1),
                                        Argument_GetInt32(args, 2)));
}

void F_PositionEmpty(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    // Asks about all instances, and the answer is turned round: true when none is met.
    SetBool(result, !Command_PositionMeeting(Argument_GetFloat(args, 0), Argument_GetFloat(args, 1), kWhichAll));
}

void F_PositionMeeting(RValue* result, CInstance* self, CInstance* other, int32_t, RValue* args) {
    // The command below receives neither self nor other, so values that stand for them must be
    // resolved here first.
    const int32_t which = GameFamily_ResolveSelfOther(Argument_GetInt32(args, 2), self, other);
    SetBool(result, Command_PositionMeeting(Argument_GetFloat(args, 0), Argument_GetFloat(args, 1), which));
}

void F_PositionDestroy(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    Command_PositionDestroy(Argument_GetFloat(args, 0), Argument_GetFloat(args, 1));
}

void F_PositionChange(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    Command_PositionChange(Argument_GetFloat(args, 0), Argument_GetFloat(args, 1), Argument_GetInt32(args, 2),
                           Argument_GetBool(args, 3));
}

void F_PointInRectangle(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    const float px = Argument_GetFloat(args, 0), py = Argument_GetFloat(args, 1);
    const float x1 = Argument_GetFloat(args, 2), y1 = Argument_GetFloat(args, 3);
    const float x2 = Argument_GetFloat(args, 4), y2 = Argument_GetFloat(args, 5);
    // All four edges count as inside. The corners are not sorted, so the first must hold the
    // smaller values; with x1 above x2 no point fits.
    SetBool(result, x1 <= px && px <= x2 && y1 <= py && py <= y2);
}

void F_PointInTriangle(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    float v[8];
    // The point comes first, followed by the three corners as pairs.
    for (int32_t k = 0; k < 8; ++k) v[k] = Argument_GetFloat(args, k);
    SetBool(result, InTriangle(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]));
}

void F_PointInCircle(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    const float dx = Argument_GetFloat(args, 0) - Argument_GetFloat(args, 2);
    const float dy = Argument_GetFloat(args, 1) - Argument_GetFloat(args, 3);
    // A point exactly on the circle is inside: offsets of 3 and 4 fit a radius of 5. A negative
    // radius contains nothing.
    SetBool(result, Argument_GetFloat(args, 4) >= std::sqrt(dx * dx + dy * dy));
}

void F_RectangleInRectangle(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    float v[8];
    for (int32_t k = 0; k < 8; ++k) v[k] = Argument_GetFloat(args, k);
    // Sorting the corners lets the script give them in either order, for this rectangle and for
    // the second one below.
    const float sl = std::fmin(v[0], v[2]), sr = std::fmax(v[0], v[2]), st = std::fmin(v[1], v[3]),
                sb = std::fmax(v[1], v[3]);
    const float dl = std::fmin(v[4], v[6]), dr = std::fmax(v[4], v[6]), dt = std::fmin(v[5], v[7]),
                db = std::fmax(v[5], v[7]);
    int32_t answer = 0;
    // Shared edges still count as wholly inside, so two equal rectangles give 1.
    if (sl >= dl && sr <= dr && st >= dt && sb <= db) {
        answer = 1;
    } else {
        // Two ranges overlap when the start of either lies within the other. Both directions are
        // needed: for 0 to 10 against 2 to 5 just the second half is true. Touching ends count, as
        // for 0 to 10 against 10 to 20.
        const bool xOverlap = (sl >= dl && sl <= dr) || (dl >= sl && dl <= sr);
        const bool yOverlap = (st >= dt && st <= db) || (dt >= st && dt <= sb);
        answer = xOverlap && yOverlap ? 2 : 0;
    }
    RValue_SetReal(result, answer);
}

void F_RectangleInTriangle(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    float v[10];
    for (int32_t k = 0; k < 10; ++k) v[k] = Argument_GetFloat(args, k);
    // The four corners, combined from the two opposite ones in v[0] to v[3].
    const float corners[4][2] = {{v[0], v[1]}, {v[2], v[1]}, {v[0], v[3]}, {v[2], v[3]}};
    int32_t inside = 0;
    for (const auto& c : corners) inside += InTriangle(c[0], c[1], v[4], v[5], v[6], v[7], v[8], v[9]) ? 1 : 0;
    // The answer comes from the corner count alone: four give 1, one to three give 2 and none
    // gives 0.
    RValue_SetReal(result, inside == 4 ? 1 : inside > 0 ? 2 : 0);
}

void F_RectangleInCircle(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    float v[7];
    for (int32_t k = 0; k < 7; ++k) v[k] = Argument_GetFloat(args, k);
    // Squares are compared with squares, so no root is needed.
    const float cx = v[4], cy = v[5], r2 = v[6] * v[6];
    // Clamping the centre to the rectangle gives the rectangle's nearest point to it. For x from 0
    // to 10 and a centre at 15, nx is 10; a centre within the rectangle gives itself and a gap of
    // 0. The clamp needs v[0] <= v[2] and v[1] <= v[3].
    const float nx = std::fmax(v[0], std::fmin(cx, v[2])), ny = std::fmax(v[1], std::fmin(cy, v[3]));
    auto gap2 = [&](float x, float y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy); };
    int32_t answer = 0;
    if (!(gap2(nx, ny) > r2)) {
        // A circle has no hollows, so the whole rectangle is inside once its four corners are. For
        // a square of 0 to 10 and the centre (5, 5), the corners have a squared gap of 50: radius
        // 8 (64) gives 1 and radius 5 (25) gives 2.
        const bool all = gap2(v[0], v[1]) <= r2 && gap2(v[2], v[1]) <= r2 && gap2(v[0], v[3]) <= r2 &&
                         gap2(v[2], v[3]) <= r2;
        answer = all ? 1 : 2;
    }
    RValue_SetReal(result, answer);
}
