// The routines of the "Game.." group that live outside Function_Game.cpp: the motion, path and
// planning built-ins (Function_Motion.cpp) and the collision and geometry built-ins
// (Function_Collision.cpp). Function_Game.cpp registers the whole group in its order.
#pragma once

#include <cstdint>

#include "vm/Code_Function.h"

// Declares, through one macro, free functions that share the built-in call signature, so that a
// table in another source file can list them by address. A call hands over the slot for the
// answer, the two instances self and other, and the arguments as an array with its count. The
// macro is undefined again at the end, so it does not reach the files that include this header.
// The last declaration is an ordinary helper that works on plain instance references and takes no
// script values.
#define GAME_BUILTIN(name) void name(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args)

// The definitions need exactly this parameter list and external linkage. With a different list a
// definition would compile as a separate overload, and the declared function would be missing at
// link time as soon as a table uses it.
GAME_BUILTIN(F_MoveRandom);
GAME_BUILTIN(F_PlaceFree);
GAME_BUILTIN(F_PlaceEmpty);
GAME_BUILTIN(F_PlaceMeeting);
GAME_BUILTIN(F_PlaceSnapped);
GAME_BUILTIN(F_MoveSnap);
GAME_BUILTIN(F_MoveTowardsPoint);
GAME_BUILTIN(F_MoveContact);
GAME_BUILTIN(F_MoveContactSolid);
GAME_BUILTIN(F_MoveContactAll);
GAME_BUILTIN(F_MoveOutsideSolid);
GAME_BUILTIN(F_MoveOutsideAll);
GAME_BUILTIN(F_MoveBounceSolid);
GAME_BUILTIN(F_MoveBounceAll);
GAME_BUILTIN(F_MoveWrap);
GAME_BUILTIN(F_MotionSet);
GAME_BUILTIN(F_MotionAdd);
GAME_BUILTIN(F_PathStart);
GAME_BUILTIN(F_PathEnd);
GAME_BUILTIN(F_MpLinearStep);
GAME_BUILTIN(F_MpLinearPath);
GAME_BUILTIN(F_MpLinearStepObject);
GAME_BUILTIN(F_MpLinearPathObject);
GAME_BUILTIN(F_MpPotentialSettings);
GAME_BUILTIN(F_MpPotentialStep);
GAME_BUILTIN(F_MpPotentialPath);
GAME_BUILTIN(F_MpPotentialStepObject);
GAME_BUILTIN(F_MpPotentialPathObject);
GAME_BUILTIN(F_MpGridCreate);
GAME_BUILTIN(F_MpGridDestroy);
GAME_BUILTIN(F_MpGridClearAll);
GAME_BUILTIN(F_MpGridClearCell);
GAME_BUILTIN(F_MpGridClearRectangle);
GAME_BUILTIN(F_MpGridAddCell);
GAME_BUILTIN(F_MpGridGetCell);
GAME_BUILTIN(F_MpGridAddRectangle);
GAME_BUILTIN(F_MpGridAddInstances);
GAME_BUILTIN(F_MpGridPath);
GAME_BUILTIN(F_MpGridDraw);
GAME_BUILTIN(F_MpGridToDsGrid);

GAME_BUILTIN(F_DistanceToPoint);
GAME_BUILTIN(F_DistanceToObject);
GAME_BUILTIN(F_CollisionPoint);
GAME_BUILTIN(F_CollisionRectangle);
GAME_BUILTIN(F_CollisionCircle);
GAME_BUILTIN(F_CollisionEllipse);
GAME_BUILTIN(F_CollisionLine);
GAME_BUILTIN(F_InstancePosition);
GAME_BUILTIN(F_InstanceNearest);
GAME_BUILTIN(F_InstanceFurthest);
GAME_BUILTIN(F_InstancePlace);
GAME_BUILTIN(F_PositionEmpty);
GAME_BUILTIN(F_PositionMeeting);
GAME_BUILTIN(F_PositionDestroy);
GAME_BUILTIN(F_PositionChange);
GAME_BUILTIN(F_PointInRectangle);
GAME_BUILTIN(F_PointInTriangle);
GAME_BUILTIN(F_PointInCircle);
GAME_BUILTIN(F_RectangleInRectangle);
GAME_BUILTIN(F_RectangleInTriangle);
GAME_BUILTIN(F_RectangleInCircle);

#undef GAME_BUILTIN

// -1 self and -2 other become their ids (when present); other references stay.
int32_t GameFamily_ResolveSelfOther(int32_t reference, const CInstance* self, const CInstance* other);
