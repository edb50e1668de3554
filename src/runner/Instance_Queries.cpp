/*
 * Finds instances by point, shape or distance, tests whether an instance would collide at another
 * place, and moves, bounces, destroys or changes instances by the answers. The searches hand a
 * test to Instance_FindCandidate, while the free-place tests walk the room's active list
 * themselves. Tests at another place go through AtPlace, which shifts the instance and puts it
 * back, so they leave its position as it was. The move and bounce commands are built on those
 * tests through FreeAt and do change the instance's position or motion.
 */
#include "runner/Instance_Queries.h"

#include <cfloat>
#include <cstdio>
#include <cmath>

#include "runner/Event_Class.h"
#include "runner/Instance_Collision.h"
#include "runner/Instance_Commands.h"
#include "vm/Code_Error.h"

namespace {

// Pi rounded to single precision, the value the motion fields are computed with, so that
// directions here agree with theirs.
constexpr double kPiF = 3.1415927410125732;

template <typename Test>
CInstance* FirstMeeting(CInstance* self, int32_t which, bool notMe, Test test) {
    // A value from OBJECT_INDEX_LIMIT up is an instance id. When it is self's own and self is
    // excluded, nothing can match and the search is spared.
    if (notMe && self != nullptr && which >= OBJECT_INDEX_LIMIT && which == self->id) return nullptr;
    return Instance_FindCandidate(which, [&](CInstance* i) { return !(notMe && i == self) && test(i); });
}

// Self placed at (x, y) for the test, then back where it was.
template <typename Test>
bool AtPlace(CInstance* self, float x, float y, Test test) {
    // While the test runs self really stands at (x, y), so whatever it reads from self belongs to
    // the trial place.
    const float oldX = self->x, oldY = self->y;
    self->SetPosition(x, y);
    const bool result = test();
    self->SetPosition(oldX, oldY);
    return result;
}

// With all every instance is an obstacle, otherwise only the solid ones.
bool FreeAt(CInstance* self, float x, float y, bool all) {
    return all ? Command_PlaceEmpty(self, x, y) : Command_PlaceFree(self, x, y);
}

bool EmptyOf(CInstance* self, bool solidOnly) {
    if (Run_Room == nullptr) return true;
    // The flags are looked at before the collision test, and the first obstacle ends the walk.
    for (CInstance* i = Run_Room->active.head; i != nullptr; i = i->next)
        if ((!solidOnly || i->solid) && !i->deactivated && Instance_Collision(self, i, true)) return false;
    return true;
}

int32_t StepCount(float d) {
    // Zero, a negative distance and NaN all mean 1000 steps. Other distances are rounded, ties to
    // even: 7.5 gives 8 steps and 0.3 gives none.
    if (!(d > 0.0f)) return 1000;
    const double n = std::nearbyint(double(d));
    // A distance beyond the int32 range walks as far as the range allows.
    return n < 2147483647.0 ? static_cast<int32_t>(n) : 2147483647;
}

}  // namespace

CInstance* Command_CollisionPoint(CInstance* self, float x, float y, int32_t which, bool precise, bool notMe) {
    return FirstMeeting(self, which, notMe, [&](CInstance* i) { return Instance_CollisionPoint(i, x, y, precise); });
}

CInstance* Command_CollisionRectangle(CInstance* self, float x1, float y1, float x2, float y2, int32_t which,
                                      bool precise, bool notMe) {
    return FirstMeeting(self, which, notMe,
                        [&](CInstance* i) { return Instance_CollisionRectangle(i, x1, y1, x2, y2, precise); });
}

CInstance* Command_CollisionEllipse(CInstance* self, float x1, float y1, float x2, float y2, int32_t which,
                                    bool precise, bool notMe) {
    return FirstMeeting(self, which, notMe,
                        [&](CInstance* i) { return Instance_CollisionEllipse(i, x1, y1, x2, y2, precise); });
}

CInstance* Command_CollisionLine(CInstance* self, float x1, float y1, float x2, float y2, int32_t which,
                                 bool precise, bool notMe) {
    return FirstMeeting(self, which, notMe,
                        [&](CInstance* i) { return Instance_CollisionLine(i, x1, y1, x2, y2, precise); });
}

// There is no self to exclude here, so an instance asking about its own place may find itself.
CInstance* Command_InstancePosition(float x, float y, int32_t which) {
    return Instance_FindCandidate(which, [&](CInstance* i) { return Instance_CollisionPoint(i, x, y, true); });
}

bool Command_PositionMeeting(float x, float y, int32_t which) { return Command_InstancePosition(x, y, which) != nullptr; }

CInstance* Command_InstanceNearest(float x, float y, int32_t which) {
    // Only groups of instances are measured; a single instance's id gives null.
    if (which >= OBJECT_INDEX_LIMIT) return nullptr;
    CInstance* best = nullptr;
    double bestDistance = FLT_MAX;
    Instance_FindCandidate(which, [&](CInstance* i) {
        const double dy = double(i->y) - y, dx = double(i->x) - x;
        const double d = dy * dy + dx * dx;
        // Squared distances order the same as real ones and need no root. The strict comparison
        // keeps the first instance met among equally near ones.
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
        // Refusing every candidate keeps the search going to the end; the answer is collected in
        // best.
        return false;
    });
    return best;
}

CInstance* Command_InstanceFurthest(float x, float y, int32_t which) {
    if (which >= OBJECT_INDEX_LIMIT) return nullptr;
    CInstance* best = nullptr;
    // Below any squared distance, so an instance exactly at the point, at distance 0, can still be
    // chosen.
    double bestDistance = -1.0;
    Instance_FindCandidate(which, [&](CInstance* i) {
        const double dy = double(i->y) - y, dx = double(i->x) - x;
        const double d = dy * dy + dx * dx;
        if (d > bestDistance) {
            bestDistance = d;
            best = i;
        }
        return false;
    });
    return best;
}

CInstance* Command_InstancePlace(CInstance* self, float x, float y, int32_t which) {
    if (self == nullptr) return nullptr;
    CInstance* found = nullptr;
    // The instance found leaves through the captured variable; the bool is only there because
    // AtPlace returns one.
    AtPlace(self, x, y, [&] {
        found = Instance_FindCandidate(which, [&](CInstance* i) { return Instance_Collision(self, i, true); });
        return true;
    });
    return found;
}

bool Command_PlaceMeeting(CInstance* self, int32_t which, float x, float y) {
    return Command_InstancePlace(self, x, y, which) != nullptr;
}

bool Command_PlaceEmpty(CInstance* self, float x, float y) {
    // Without a self nothing can be in the way, so the place counts as empty.
    if (self == nullptr) return true;
    return AtPlace(self, x, y, [&] { return EmptyOf(self, false); });
}

bool Command_PlaceFree(CInstance* self, float x, float y) {
    if (self == nullptr) return true;
    return AtPlace(self, x, y, [&] { return EmptyOf(self, true); });
}

void Command_MoveContact(CInstance* self, float direction, float maxDistance, bool all) {
    if (self == nullptr) return;
    const int32_t n = StepCount(maxDistance);
    const double a = double(direction) * kPiF / 180.0;
    const double sx = std::cos(a), sy = -std::sin(a);
    // An instance that already overlaps an obstacle is not moved at all.
    if (!FreeAt(self, self->x, self->y, all)) return;
    for (int32_t i = 1; i <= n; ++i) {
        const float nx = static_cast<float>(self->x + sx), ny = static_cast<float>(self->y + sy);
        // Each step is one unit long and tested before it is taken, so self ends on the last free
        // place: if the fifth step is blocked, it has moved 4.
        if (!FreeAt(self, nx, ny, all)) return;
        self->SetPosition(nx, ny);
    }
}

bool Command_MoveOutside(CInstance* self, float direction, float maxDistance, bool all) {
    if (self == nullptr) return true;
    const int32_t n = StepCount(maxDistance);
    const double a = double(direction) * kPiF / 180.0;
    const double sx = std::cos(a), sy = -std::sin(a);
    bool free = FreeAt(self, self->x, self->y, all);
    // Unlike Command_MoveContact this steps first and tests afterwards, as self starts out
    // blocked. When the steps run out self stays where it got to and the answer is false.
    for (int32_t i = 0; !free && i < n; ++i) {
        self->SetPosition(static_cast<float>(self->x + sx), static_cast<float>(self->y + sy));
        free = FreeAt(self, self->x, self->y, all);
    }
    return free;
}

void Command_MoveBounce(CInstance* self, bool advanced, bool all) {
    if (self == nullptr) return;
    bool collided = false;
    if (!FreeAt(self, self->x, self->y, all)) {
        self->TakeStepStarts();
        // A blocked instance goes back to its previous place first, so that the probes below start
        // from there.
        self->SetPosition(self->xprevious, self->yprevious);
        collided = true;
    }
    if (advanced) {
        // The probing starts from the direction rounded to tens: 47 gives 50, and 45 gives 40
        // because ties go to even.
        const double base = std::nearbyint(double(self->direction) / 10.0) * 10.0;
        auto freeToward = [&](double angle) {
            const double a = angle * kPiF / 180.0;
            return FreeAt(self, static_cast<float>(self->x + std::cos(a) * self->speed),
                          static_cast<float>(self->y - std::sin(a) * self->speed), all);
        };
        double a1 = base;
        // Turns down and then up in steps of 10, up to 340 degrees, for the first free direction
        // on each side; each blocked probe counts as a collision.
        for (int32_t k = 0; k < 35; ++k) {
            a1 = base - 10.0 * k;
            if (freeToward(a1)) break;
            collided = true;
        }
        double a2 = base;
        bool firstUpFree = false;
        for (int32_t k = 0; k < 35; ++k) {
            a2 = base + 10.0 * k;
            if (freeToward(a2)) {
                firstUpFree = k == 0;
                break;
            }
            collided = true;
        }
        // Nothing was hit and the way ahead is free, so the motion stays as it is.
        if (firstUpFree && !collided) return;
        // The free directions on both sides lie along the obstacle's surface, and this mirrors the
        // motion on it. Moving at 0 against an upright wall with -90 and 90 free gives 180;
        // against a slanted one with -40 and 140 free it gives 280.
        self->SetDirection(static_cast<float>(a1 + a2 + 180.0 - base));
        return;
    }
    // All three probes are taken before any speed changes, since the setters below alter the
    // components the probes use.
    const bool h = FreeAt(self, self->x + self->hspeed, self->y, all);
    const bool v = FreeAt(self, self->x, self->y + self->vspeed, all);
    const bool d = FreeAt(self, self->x + self->hspeed, self->y + self->vspeed, all);
    if (!h) {
        self->SetHspeed(-self->hspeed);
        if (!v) self->SetVspeed(-self->vspeed);
    } else if (!v) {
        self->SetVspeed(-self->vspeed);
    } else if (!d) {
        // Each axis alone is free and only the diagonal is blocked, as at an outer corner: the
        // instance turns back the way it came.
        self->SetHspeed(-self->hspeed);
        self->SetVspeed(-self->vspeed);
    }
}

void Command_PositionDestroy(float x, float y) {
    if (Run_Room == nullptr) return;
    for (CInstance* i = Run_Room->active.head; i != nullptr;) {
        // Read before the event runs, because the event may change the list.
        CInstance* next = i->next;
        if (Instance_IsLive(i) && !i->destroyed && Instance_CollisionPoint(i, x, y, true)) {
            // Set before the event, so that a destroy event which runs this command at the same
            // point does not start again on this instance.
            i->destroyed = 1;
            Event_Perform(i, i, EVENT_DESTROY, 0);
            Instance_SetMarked(i, 1);
        }
        i = next;
    }
}

void Command_PositionChange(float x, float y, int32_t objectIndex, bool performEvents) {
    // Checked once before the walk: an unknown object gives one error message and no instance is
    // changed.
    if (!Object_Exists(objectIndex)) {
        char message[96];
        std::snprintf(message, sizeof message, "Asking to change into non-existing object: %d", objectIndex);
        Code_Error(message, false);
        return;
    }
    if (Run_Room == nullptr) return;
    for (CInstance* i = Run_Room->active.head; i != nullptr;) {
        // Taken before the change, so that the walk does not depend on the instance's links
        // afterwards.
        CInstance* next = i->next;
        if (Instance_IsLive(i) && Instance_CollisionPoint(i, x, y, true))
            Command_ChangeInstance(i, objectIndex, performEvents);
        i = next;
    }
}
