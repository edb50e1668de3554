// The skeleton built-ins of the graphics family: the calling instance's animations, skins,
// attachments and bones, drawing skeleton sprites, and the lists of a skeleton sprite's data.
#pragma once

#include <cstdint>

class CInstance;
struct RValue;

// Stamps out the parameter list shared with the definitions in Function_Skeleton.cpp. Changing it
// means changing those by hand, as they are written without the macro.
#define KORVANE_SKELETON_BUILTIN(name) \
    void name(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args)
KORVANE_SKELETON_BUILTIN(F_SkeletonAnimationSet);
// Answers for a given track or for track 0, depending on argc, so one routine serves two script
// names.
KORVANE_SKELETON_BUILTIN(F_SkeletonAnimationGet);
KORVANE_SKELETON_BUILTIN(F_SkeletonAnimationMix);
KORVANE_SKELETON_BUILTIN(F_SkeletonAnimationSetExt);
KORVANE_SKELETON_BUILTIN(F_SkeletonAnimationGetDuration);
KORVANE_SKELETON_BUILTIN(F_SkeletonAnimationClear);
KORVANE_SKELETON_BUILTIN(F_SkeletonSkinSet);
KORVANE_SKELETON_BUILTIN(F_SkeletonSkinGet);
KORVANE_SKELETON_BUILTIN(F_SkeletonAttachmentSet);
KORVANE_SKELETON_BUILTIN(F_SkeletonAttachmentGet);
// Needs at least three arguments; the five placement values after them are optional.
KORVANE_SKELETON_BUILTIN(F_SkeletonAttachmentCreate);
KORVANE_SKELETON_BUILTIN(F_SkeletonCollisionDrawSet);
// The four bone routines share one result rule: -1 without a skeleton, otherwise 1 or 0.
KORVANE_SKELETON_BUILTIN(F_SkeletonBoneDataGet);
KORVANE_SKELETON_BUILTIN(F_SkeletonBoneDataSet);
KORVANE_SKELETON_BUILTIN(F_SkeletonBoneStateGet);
KORVANE_SKELETON_BUILTIN(F_SkeletonBoneStateSet);
KORVANE_SKELETON_BUILTIN(F_DrawSkeleton);
KORVANE_SKELETON_BUILTIN(F_DrawSkeletonTime);
KORVANE_SKELETON_BUILTIN(F_DrawSkeletonCollision);
// This routine and the two after it work on a sprite index and a list index and ignore the calling
// instance.
KORVANE_SKELETON_BUILTIN(F_SkeletonAnimationList);
KORVANE_SKELETON_BUILTIN(F_SkeletonSkinList);
KORVANE_SKELETON_BUILTIN(F_SkeletonSlotData);
#undef KORVANE_SKELETON_BUILTIN
