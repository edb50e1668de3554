/*
 * Steps an instance towards a goal and, by repeating those same steps, writes a route into a path.
 * Each step works out a target, asks SpotFree about it and then sets heading and position; the
 * potential step asks about several headings in turn. The path functions move the real instance
 * while they record, so they save its place first and put it back on the way out. Headings are
 * degrees counterclockwise with y growing downwards, and one set of potential settings serves
 * every instance.
 */
#include "runner/Motion_Planning.h"

#include <cmath>

#include "runner/Instance.h"
#include "runner/Instance_Queries.h"
#include "runner/Path_Class.h"

namespace {

constexpr float kPiF = 3.1415927f;

struct PotentialSettings {
    // Largest angle in degrees between the current heading and the one taken in a step.
    float maxRotation = 30.0f;
    float rotationStep = 10.0f;
    // Counted in steps, not pixels: with 3 and a step size of 4 the look-ahead spot lies 12 away.
    float ahead = 3.0f;
    bool onSpot = true;
} s_potential;

bool SpotFree(CInstance* self, float x, float y, int32_t which, bool checkAll) {
    // checkAll matters only for kWhichAll.
    if (which != kWhichAll) return !Command_PlaceMeeting(self, which, x, y);
    return checkAll ? Command_PlaceEmpty(self, x, y) : Command_PlaceFree(self, x, y);
}

// Because y grows downwards the angle of atan2 is turned round: dx 1, dy 1 gives 45 there and 315
// here. Two equal points give 0.
float DirectionTo(float x1, float y1, float x2, float y2) {
    const float dx = x2 - x1, dy = y2 - y1;
    if (dx == 0.0f) return dy > 0.0f ? 270.0f : dy < 0.0f ? 90.0f : 0.0f;
    const float a = std::atan2(dy, dx) * 180.0f / kPiF;
    return a <= 0.0f ? -a : 360.0f - a;
}

float Into360(float a) {
    if (!std::isfinite(a)) return a;
    a = std::fmod(a, 360.0f);
    // fmod keeps the sign of its argument, so -30 has to become 330 here.
    return a < 0.0f ? a + 360.0f : a;
}

float AngleDifference(float a, float b) {
    float d = std::fabs(Into360(a) - Into360(b));
    // The short way round: 350 and 10 differ by 340, which becomes 20.
    return d > 180.0f ? 360.0f - d : d;
}

// Takes heading r if it is within the turning limit and both the look-ahead spot and the landing
// spot are free. The instance is changed only after all checks pass, so the caller can go on to
// another heading.
bool PotentialTry(CInstance* self, float r, float step, int32_t which, bool checkAll) {
    if (AngleDifference(r, self->direction) > s_potential.maxRotation) return false;
    const double a = double(r) * kPiF / 180.0;
    const float c = static_cast<float>(std::cos(a)), s = static_cast<float>(std::sin(a));
    if (!SpotFree(self, self->x + c * s_potential.ahead * step, self->y - s * s_potential.ahead * step, which,
                  checkAll))
        return false;
    const float nx = self->x + c * step, ny = self->y - s * step;
    if (!SpotFree(self, nx, ny, which, checkAll)) return false;
    self->SetDirection(r);
    self->SetPosition(nx, ny);
    return true;
}

// Remembers an instance's place and heading and puts them back.
struct SavedPlace {
    CInstance* self;
    float x, y, direction;
    explicit SavedPlace(CInstance* i) : self(i), x(i->x), y(i->y), direction(i->direction) {}
    // No destructor calls this, so each way out after the walk must do so.
    void Restore() const {
        self->SetPosition(x, y);
        self->SetDirection(direction);
    }
};

void StartRoute(CPath* path) {
    path->Clear();
    path->SetKind(0);
    path->SetClosed(false);
}

}  // namespace

// True means the goal lay within one step, even if it was occupied and the instance stayed where
// it was.
bool Motion_LinearStep(CInstance* self, float xGoal, float yGoal, float stepSize, int32_t which, bool checkAll) {
    if (self == nullptr) return false;
    if (self->x == xGoal && self->y == yGoal) return true;
    const float dx = xGoal - self->x, dy = yGoal - self->y;
    const float d = std::sqrt(dx * dx + dy * dy);
    float tx = xGoal, ty = yGoal;
    bool arrived = true;
    if (stepSize < d) {
        tx = self->x + dx / d * stepSize;
        ty = self->y + dy / d * stepSize;
        arrived = false;
    }
    if (SpotFree(self, tx, ty, which, checkAll)) {
        // The heading needs the old position, so it is set before the move.
        self->SetDirection(DirectionTo(self->x, self->y, tx, ty));
        self->SetPosition(tx, ty);
    }
    return arrived;
}

bool Motion_PotentialStep(CInstance* self, float xGoal, float yGoal, float stepSize, int32_t which, bool checkAll) {
    if (self == nullptr) return false;
    if (self->x == xGoal && self->y == yGoal) return true;
    const float dx = xGoal - self->x, dy = yGoal - self->y;
    if (stepSize >= std::sqrt(dx * dx + dy * dy)) {
        if (SpotFree(self, xGoal, yGoal, which, checkAll)) {
            self->SetDirection(DirectionTo(self->x, self->y, xGoal, yGoal));
            self->SetPosition(xGoal, yGoal);
        }
        return true;
    }
    const float g = DirectionTo(self->x, self->y, xGoal, yGoal);
    // Fans out from the goal direction, the smaller offset first. Facing 0 with the goal at 180
    // and the default settings, offsets below 150 exceed the turning limit, so heading 30 is the
    // first one checked for obstacles.
    for (float o = 0.0f; o < 180.0f; o += s_potential.rotationStep) {
        if (PotentialTry(self, g - o, stepSize, which, checkAll)) return false;
        if (PotentialTry(self, g + o, stepSize, which, checkAll)) return false;
    }
    // Turning in place brings other headings within the limit for the next step.
    if (s_potential.onSpot) self->SetDirection(self->direction + s_potential.maxRotation);
    return false;
}

void Motion_PotentialSettings(float maxRotation, float rotationStep, float ahead, bool onSpot) {
    // Below 1 (NaN too) counts as 1: a rotation step of 0 would never end the search.
    s_potential.maxRotation = maxRotation >= 1.0f ? maxRotation : 1.0f;
    s_potential.rotationStep = rotationStep >= 1.0f ? rotationStep : 1.0f;
    s_potential.ahead = ahead >= 1.0f ? ahead : 1.0f;
    s_potential.onSpot = onSpot;
}

bool Motion_LinearPath(CInstance* self, int32_t pathIndex, float xGoal, float yGoal, float stepSize, int32_t which,
                       bool checkAll) {
    CPath* path = Path_Get(pathIndex);
    // Written as negated comparisons so that NaN is refused too. The path is still untouched here.
    if (self == nullptr || path == nullptr || !(stepSize > 0.0f)) return false;
    const SavedPlace saved(self);
    StartRoute(path);
    for (;;) {
        path->AddPoint(self->x, self->y, 100.0f);
        const float x = self->x, y = self->y;
        if (Motion_LinearStep(self, xGoal, yGoal, stepSize, which, checkAll)) {
            path->AddPoint(xGoal, yGoal, 100.0f);
            saved.Restore();
            return true;
        }
        // A step that changed nothing would repeat forever, so the walk fails; the points so far
        // stay in the path.
        if (self->x == x && self->y == y) break;
    }
    saved.Restore();
    return false;
}

bool Motion_PotentialPath(CInstance* self, int32_t pathIndex, float xGoal, float yGoal, float stepSize, float factor,
                          int32_t which, bool checkAll) {
    CPath* path = Path_Get(pathIndex);
    if (self == nullptr || path == nullptr || !(factor >= 1.0f) || !(stepSize > 0.0f)) return false;
    const SavedPlace saved(self);
    StartRoute(path);
    path->AddPoint(self->x, self->y, 100.0f);
    const float dx = xGoal - self->x, dy = yGoal - self->y;
    // The longest route accepted: a goal 100 away with factor 4 allows a length of 400.
    const float limit = std::sqrt(dx * dx + dy * dy) * factor;
    float lastLength = path->GetLength();
    int32_t idle = 0;
    for (;;) {
        if (Motion_PotentialStep(self, xGoal, yGoal, stepSize, which, checkAll)) {
            path->AddPoint(xGoal, yGoal, 100.0f);
            saved.Restore();
            return true;
        }
        path->AddPoint(self->x, self->y, 100.0f);
        const float length = path->GetLength();
        if (length > limit) break;
        if (length == lastLength) {
            // A step that only turns adds no length but may open a way, so the walk gives up at
            // the 101st such step in a row.
            if (++idle > 100) break;
        } else {
            idle = 0;
        }
        lastLength = length;
    }
    saved.Restore();
    return false;
}
