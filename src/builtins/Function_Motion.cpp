// The motion, path and motion-planning built-ins: thin layers over the instance's motion and the
// runner's motion commands, with move_random, move_wrap and place_snapped done here.
#include <cmath>

#include "builtins/Function_GameFamily.h"
#include "builtins/Motion_MoveRandom.h"
#include "foundation/Random.h"
#include "runner/Instance.h"
#include "runner/Instance_Commands.h"
#include "runner/Instance_Queries.h"
#include "runner/MotionGrid.h"
#include "runner/Motion_Planning.h"
#include "runner/Path_Class.h"
#include "runner/Room.h"
#include "runner/Sprite_Shape.h"
#include "vm/Argument_Convert.h"
#include "vm/Code_Error.h"

namespace {

// Turns the arguments of a script call into calls on the instance, the motion commands, the
// planners and the motion grids, and gives yes-or-no answers back as the real 1 or 0. Routines
// that act on an instance take it from self; the grid routines work from a grid number in their
// arguments instead. Planners that write a path go through one existence check first and leave the
// result as it was when that check fails. Random placement, wrapping and the snap test are worked
// out here from the room size and the instance's position and bounding box.
void SetBool(RValue* result, bool b) { RValue_SetReal(result, b ? 1.0 : 0.0); }

// Halves go to the even neighbour in the default rounding mode, so 2.5 gives 2 and 3.5 gives 4.
int32_t NearestInt(double v) {
    const double r = std::nearbyint(v);
    // The cast is undefined for a value outside int32, so the range is tested first. As r is
    // already whole, the two open bounds admit exactly -2147483648 to 2147483647. A NaN fails both
    // comparisons and gives 0, as does a value out of range.
    return (r > -2147483649.0 && r < 2147483648.0) ? static_cast<int32_t>(r) : 0;
}

// The shape itself is thrown away; what counts is whether either index leads to one. The mask is
// looked up when the sprite gives none, so an instance with a mask but no sprite still counts as
// having a box.
bool HasSpriteOrMask(const CInstance* i) {
    SpriteShape s;
    return Sprite_GetShape(i->spriteIndex, &s) || Sprite_GetShape(i->maskIndex, &s);
}

// The planners that write a path first check that the path exists.
bool PathChecked(int32_t path) {
    // Callers return at once on false, before the planner runs, so neither the path nor the result
    // is written.
    if (Path_Exists(path)) return true;
    Code_Error("Trying to assign to a non-existing path.", false);
    return false;
}

}  // namespace

// Turns the references -1 and -2 into the id of the calling or the other instance. With self's id
// at 100005, -1 gives 100005, while an object index such as 7 passes through unchanged. When the
// instance asked for is null, the -1 or -2 itself is returned, so a caller can still receive a
// negative reference.
int32_t GameFamily_ResolveSelfOther(int32_t reference, const CInstance* self, const CInstance* other) {
    if (reference == -1 && self != nullptr) return self->id;
    if (reference == -2 && other != nullptr) return other->id;
    return reference;
}

void F_PlaceFree(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args) {
    SetBool(result, Command_PlaceFree(self, Argument_GetFloat(args, 0), Argument_GetFloat(args, 1)));
}

void F_PlaceEmpty(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args) {
    SetBool(result, Command_PlaceEmpty(self, Argument_GetFloat(args, 0), Argument_GetFloat(args, 1)));
}

void F_PlaceMeeting(RValue* result, CInstance* self, CInstance* other, int32_t, RValue* args) {
    // The reference must be resolved here because the command is given self but not other, and so
    // could not tell which instance -2 means.
    const int32_t which = GameFamily_ResolveSelfOther(Argument_GetInt32(args, 2), self, other);
    SetBool(result, Command_PlaceMeeting(self, which, Argument_GetFloat(args, 0), Argument_GetFloat(args, 1)));
}

// Tests both axes against their own grid; an axis whose grid size is 0 or less is not tested and
// cannot fail. Without an instance the answer is 0.
void F_PlaceSnapped(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args) {
    const float h = Argument_GetFloat(args, 0), v = Argument_GetFloat(args, 1);
    bool snapped = self != nullptr;
    // The nearest multiple of h is compared with x in double, with a tolerance for float error.
    // With h at 16, x = 32.0005 is 0.0005 from 32 and counts as snapped, while x = 40 is 8 away
    // and does not. The comparison is negated so that a NaN counts as not snapped.
    if (snapped && h > 0.0f && !(std::fabs(self->x - std::nearbyint(double(self->x) / h) * h) < 0.001)) snapped = false;
    if (snapped && v > 0.0f && !(std::fabs(self->y - std::nearbyint(double(self->y) / v) * v) < 0.001)) snapped = false;
    SetBool(result, snapped);
}

// Tries random places until one is free and moves the instance there. If every attempt fails, or
// attempts is 0 or less, the instance stays where it was.
void Motion_MoveRandom(CInstance* self, int32_t hsnap, int32_t vsnap, int32_t attempts) {
    if (self == nullptr || Run_Room == nullptr) return;
    // The limits are 64-bit so that the differences taken below cannot overflow, even when they
    // lie at opposite ends of the int32 range. Without a sprite or mask the origin itself ranges
    // over the whole room.
    int64_t xlo = 0, xhi = Run_Room->width, ylo = 0, yhi = Run_Room->height;
    if (HasSpriteOrMask(self)) {
        // The box edges are read directly below, so a stale box has to be recomputed first or the
        // limits would belong to an earlier position.
        if (self->bboxDirty) self->Compute_BoundingBox();
        // The limits apply to the origin, not to the box, so they are shifted by the distance from
        // the origin to each edge. With x = 100, a box from 84 to 116 and a room 640 wide, xlo is
        // 16 and xhi is 524, which puts the box against the left and right borders.
        xlo = NearestInt(double(self->x) - self->bboxLeft);
        xhi = NearestInt(double(Run_Room->width) + self->x - self->bboxRight);
        ylo = NearestInt(double(self->y) - self->bboxTop);
        yhi = NearestInt(double(Run_Room->height) + self->y - self->bboxBottom);
    }
    // A range of 0 (a room no larger than the box) leaves the one place; a negative one counts by
    // its size; one beyond the int32 range draws from as much as it holds.
    auto draw = [](int64_t range) {
        if (range > 2147483647) range = 2147483647;
        // The lower cap stops one short of the int32 minimum, whose size has no positive int32
        // counterpart.
        if (range < -2147483647) range = -2147483647;
        return Random_IRandom(static_cast<int32_t>(range));
    };
    for (int32_t attempt = 0; attempt < attempts; ++attempt) {
        // Each attempt draws x first and then y. Swapping the draws, or skipping one, would change
        // the places a given random sequence leads to.
        double x = double(xlo + draw(xhi - xlo));
        double y = double(ylo + draw(yhi - ylo));
        // Snapping goes down to a multiple, so 75 with a snap of 32 gives 64. The floor also goes
        // down for negative values, where -5 gives -32. A snap of 0 or less leaves the drawn value
        // alone.
        if (hsnap > 0) x = hsnap * std::floor(x / hsnap);
        if (vsnap > 0) y = vsnap * std::floor(y / vsnap);
        // The place tested and the place set are the same float values, so rounding cannot move
        // the instance to a spot that was not checked.
        if (Command_PlaceFree(self, static_cast<float>(x), static_cast<float>(y))) {
            self->SetPosition(static_cast<float>(x), static_cast<float>(y));
            return;
        }
    }
}

// The two arguments are whole-number snap sizes; the search gives up after 100 places.
void F_MoveRandom(RValue*, CInstance* self, CInstance*, int32_t, RValue* args) {
    Motion_MoveRandom(self, Argument_GetInt32(args, 0), Argument_GetInt32(args, 1), 100);
}

void F_MoveSnap(RValue*, CInstance* self, CInstance*, int32_t, RValue* args) {
    Command_MoveSnap(self, Argument_GetFloat(args, 0), Argument_GetFloat(args, 1));
}

void F_MoveTowardsPoint(RValue*, CInstance* self, CInstance*, int32_t, RValue* args) {
    Command_MoveTowardsPoint(self, Argument_GetFloat(args, 0), Argument_GetFloat(args, 1), Argument_GetFloat(args, 2));
}

// Chooses by the present position: from a free place the instance moves up to contact, from an
// occupied one it moves outside. Both calls pass -1 where the two-argument routines below pass the
// script's second argument, and the false that marks the solid variants.
void F_MoveContact(RValue*, CInstance* self, CInstance*, int32_t, RValue* args) {
    if (self == nullptr) return;
    const float direction = Argument_GetFloat(args, 0);
    if (Command_PlaceFree(self, self->x, self->y))
        Command_MoveContact(self, direction, -1.0f, false);
    else
        Command_MoveOutside(self, direction, -1.0f, false);
}

void F_MoveContactSolid(RValue*, CInstance* self, CInstance*, int32_t, RValue* args) {
    Command_MoveContact(self, Argument_GetFloat(args, 0), Argument_GetFloat(args, 1), false);
}

void F_MoveContactAll(RValue*, CInstance* self, CInstance*, int32_t, RValue* args) {
    Command_MoveContact(self, Argument_GetFloat(args, 0), Argument_GetFloat(args, 1), true);
}

void F_MoveOutsideSolid(RValue*, CInstance* self, CInstance*, int32_t, RValue* args) {
    Command_MoveOutside(self, Argument_GetFloat(args, 0), Argument_GetFloat(args, 1), false);
}

void F_MoveOutsideAll(RValue*, CInstance* self, CInstance*, int32_t, RValue* args) {
    Command_MoveOutside(self, Argument_GetFloat(args, 0), Argument_GetFloat(args, 1), true);
}

void F_MoveBounceSolid(RValue*, CInstance* self, CInstance*, int32_t, RValue* args) {
    Command_MoveBounce(self, Argument_GetBool(args, 0), false);
}

void F_MoveBounceAll(RValue*, CInstance* self, CInstance*, int32_t, RValue* args) {
    Command_MoveBounce(self, Argument_GetBool(args, 0), true);
}

// Moves an instance that has left the room by more than the margin to the opposite side. The tests
// are strict, so an instance exactly at the margin stays.
void F_MoveWrap(RValue*, CInstance* self, CInstance*, int32_t, RValue* args) {
    if (self == nullptr || Run_Room == nullptr) return;
    const bool hor = Argument_GetBool(args, 0), vert = Argument_GetBool(args, 1);
    const double margin = Argument_GetFloat(args, 2);
    // Held as double so that the sums below are rounded to float once, on the final position.
    const double W = Run_Room->width, H = Run_Room->height;
    if (hor) {
        // With a width of 640 and a margin of 16, x = -20 becomes 640 - 20 + 32 = 652, which is
        // within 656, so the next test does not send it back. The shift is made once and is no
        // modulo: with a margin of 0, x = -1000 becomes -360 and remains outside.
        if (self->x < -margin) self->SetPosition(static_cast<float>(W + self->x + 2.0 * margin), self->y);
        if (self->x > W + margin) self->SetPosition(static_cast<float>(self->x - W - 2.0 * margin), self->y);
    }
    // The vertical step reads x again from the instance, which keeps a horizontal wrap made just
    // above.
    if (vert) {
        if (self->y < -margin) self->SetPosition(self->x, static_cast<float>(H + self->y + 2.0 * margin));
        if (self->y > H + margin) self->SetPosition(self->x, static_cast<float>(self->y - H - 2.0 * margin));
    }
}

// The direction is set before the speed, so the speed is applied to an instance that already has
// its new heading.
void F_MotionSet(RValue*, CInstance* self, CInstance*, int32_t, RValue* args) {
    if (self == nullptr) return;
    self->SetDirection(Argument_GetFloat(args, 0));
    self->SetSpeed(Argument_GetFloat(args, 1));
}

void F_MotionAdd(RValue*, CInstance* self, CInstance*, int32_t, RValue* args) {
    if (self != nullptr) self->AddMotion(Argument_GetFloat(args, 0), Argument_GetFloat(args, 1));
}

void F_PathStart(RValue*, CInstance* self, CInstance*, int32_t, RValue* args) {
    if (self == nullptr) return;
    // The order differs from the script's: its fourth argument goes over negated as the fifth
    // parameter, and its third goes last. The fixed 1 and 0 between them are the same values that
    // F_PathEnd passes.
    self->StartPath(Argument_GetInt32(args, 0), Argument_GetFloat(args, 1), 1.0f, 0.0f, !Argument_GetBool(args, 3),
                    Argument_GetInt32(args, 2));
}

void F_PathEnd(RValue*, CInstance* self, CInstance*, int32_t, RValue*) {
    // A path is ended by starting path -1 at speed 0.
    if (self != nullptr) self->StartPath(-1, 0.0f, 1.0f, 0.0f, false, 0);
}

void F_MpLinearStep(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args) {
    // The fourth argument is the flag for what to check, and the target is fixed to kWhichAll. In
    // the object form below, the fourth argument is the target and the flag is fixed to true.
    SetBool(result, Motion_LinearStep(self, Argument_GetFloat(args, 0), Argument_GetFloat(args, 1),
                                      Argument_GetFloat(args, 2), kWhichAll, Argument_GetBool(args, 3)));
}

void F_MpLinearStepObject(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args) {
    // The target goes on as given, without GameFamily_ResolveSelfOther, unlike in F_PlaceMeeting.
    SetBool(result, Motion_LinearStep(self, Argument_GetFloat(args, 0), Argument_GetFloat(args, 1),
                                      Argument_GetFloat(args, 2), Argument_GetInt32(args, 3), true));
}

void F_MpPotentialStep(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args) {
    SetBool(result, Motion_PotentialStep(self, Argument_GetFloat(args, 0), Argument_GetFloat(args, 1),
                                         Argument_GetFloat(args, 2), kWhichAll, Argument_GetBool(args, 3)));
}

void F_MpPotentialStepObject(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args) {
    SetBool(result, Motion_PotentialStep(self, Argument_GetFloat(args, 0), Argument_GetFloat(args, 1),
                                         Argument_GetFloat(args, 2), Argument_GetInt32(args, 3), true));
}

void F_MpPotentialSettings(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    Motion_PotentialSettings(Argument_GetFloat(args, 0), Argument_GetFloat(args, 1), Argument_GetFloat(args, 2),
                             Argument_GetBool(args, 3));
}

void F_MpLinearPath(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args) {
    const int32_t path = Argument_GetInt32(args, 0);
    // A missing path leaves before the remaining arguments are converted.
    if (!PathChecked(path)) return;
    SetBool(result, Motion_LinearPath(self, path, Argument_GetFloat(args, 1), Argument_GetFloat(args, 2),
                                      Argument_GetFloat(args, 3), kWhichAll, Argument_GetBool(args, 4)));
}

void F_MpLinearPathObject(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args) {
    const int32_t path = Argument_GetInt32(args, 0);
    if (!PathChecked(path)) return;
    SetBool(result, Motion_LinearPath(self, path, Argument_GetFloat(args, 1), Argument_GetFloat(args, 2),
                                      Argument_GetFloat(args, 3), Argument_GetInt32(args, 4), true));
}

void F_MpPotentialPath(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args) {
    // The potential planners take one number more than the linear ones, so the flag or the target
    // sits at index 5 here and at index 4 there.
    const int32_t path = Argument_GetInt32(args, 0);
    if (!PathChecked(path)) return;
    SetBool(result, Motion_PotentialPath(self, path, Argument_GetFloat(args, 1), Argument_GetFloat(args, 2),
                                         Argument_GetFloat(args, 3), Argument_GetFloat(args, 4), kWhichAll,
                                         Argument_GetBool(args, 5)));
}

void F_MpPotentialPathObject(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args) {
    const int32_t path = Argument_GetInt32(args, 0);
    if (!PathChecked(path)) return;
    SetBool(result, Motion_PotentialPath(self, path, Argument_GetFloat(args, 1), Argument_GetFloat(args, 2),
                                         Argument_GetFloat(args, 3), Argument_GetFloat(args, 4),
                                         Argument_GetInt32(args, 5), true));
}

void F_MpGridCreate(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    // The answer of MotionGrid_Create goes back as a real, and the script passes a grid number as
    // the first argument of the other grid routines.
    RValue_SetReal(result, MotionGrid_Create(Argument_GetInt32(args, 0), Argument_GetInt32(args, 1),
                                             Argument_GetInt32(args, 2), Argument_GetInt32(args, 3),
                                             Argument_GetInt32(args, 4), Argument_GetInt32(args, 5)));
}

void F_MpGridDestroy(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    MotionGrid_Destroy(Argument_GetInt32(args, 0));
}

void F_MpGridClearAll(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    MotionGrid_ClearAll(Argument_GetInt32(args, 0));
}

void F_MpGridClearCell(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    MotionGrid_ClearCell(Argument_GetInt32(args, 0), Argument_GetInt32(args, 1), Argument_GetInt32(args, 2));
}

void F_MpGridAddCell(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    MotionGrid_AddCell(Argument_GetInt32(args, 0), Argument_GetInt32(args, 1), Argument_GetInt32(args, 2));
}

void F_MpGridGetCell(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    RValue_SetReal(result,
                   MotionGrid_GetCell(Argument_GetInt32(args, 0), Argument_GetInt32(args, 1), Argument_GetInt32(args, 2)));
}

void F_MpGridClearRectangle(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    // The grid number is followed by the four limits in the script's order; they are not sorted or
    // clamped here.
    MotionGrid_ClearRectangle(Argument_GetInt32(args, 0), Argument_GetInt32(args, 1), Argument_GetInt32(args, 2),
                              Argument_GetInt32(args, 3), Argument_GetInt32(args, 4));
}

void F_MpGridAddRectangle(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    MotionGrid_AddRectangle(Argument_GetInt32(args, 0), Argument_GetInt32(args, 1), Argument_GetInt32(args, 2),
                            Argument_GetInt32(args, 3), Argument_GetInt32(args, 4));
}

void F_MpGridAddInstances(RValue*, CInstance* self, CInstance* other, int32_t, RValue* args) {
    const int32_t id = Argument_GetInt32(args, 0), obj = Argument_GetInt32(args, 1);
    const bool precise = Argument_GetBool(args, 2);
    // Self and other are handled apart because the grid needs the instance itself, not an id. If
    // the one asked for is null, nothing is added.
    if (obj == -1 || obj == -2) {
        CInstance* i = obj == -1 ? self : other;
        if (i != nullptr) MotionGrid_AddInstances(id, i, precise);
        return;
    }
    // The callback answers false for every candidate, so none counts as the one looked for and the
    // search goes on. Answering true would end it after the first instance.
    Instance_FindCandidate(obj, [&](CInstance* i) {
        MotionGrid_AddInstances(id, i, precise);
        return false;
    });
}

void F_MpGridPath(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    // The path is the second argument here, after the grid number, whereas the instance planners
    // take it first. Just the path is checked before the call.
    const int32_t path = Argument_GetInt32(args, 1);
    if (!PathChecked(path)) return;
    SetBool(result, MotionGrid_Path(Argument_GetInt32(args, 0), path, Argument_GetInt32(args, 2),
                                    Argument_GetInt32(args, 3), Argument_GetInt32(args, 4), Argument_GetInt32(args, 5),
                                    Argument_GetBool(args, 6)));
}

void F_MpGridDraw(RValue*, CInstance*, CInstance*, int32_t, RValue* args) { MotionGrid_Draw(Argument_GetInt32(args, 0)); }

void F_MpGridToDsGrid(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    MotionGrid_ToDsGrid(Argument_GetInt32(args, 0), Argument_GetInt32(args, 1));
}
