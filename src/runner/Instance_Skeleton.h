// What an instance asks of the skeleton of a skeleton sprite: its state is made, copied and
// freed by the drawing floor above, which answers these hooks (the program's wiring fills them).
// With a null `make` no instance ever has a skeleton state.
#pragma once

#include <cstdint>

class CInstance;
class CSkeletonInstance;

// A pose: the image index, position, scales and angle of an instance.
struct SkeletonPose {
    int32_t frame = 0;
    float x = 0, y = 0, xscale = 1, yscale = 1, angle = 0;
};

struct InstanceSkeletonHooks {
    // A new state for a sprite index when it names a skeleton sprite, else null.
    CSkeletonInstance* (*make)(int32_t sprite) = nullptr;
    CSkeletonInstance* (*copy)(const CSkeletonInstance* from) = nullptr;
    void (*release)(CSkeletonInstance* state) = nullptr;
    // Frames of one loop of the current animation at the room's speed.
    int32_t (*frames)(const CSkeletonInstance* state) = nullptr;
    // Left, top, right, bottom of the posed bounding polygons; false when there are none.
    bool (*boundingBox)(CSkeletonInstance* state, const SkeletonPose& pose, int32_t box[4]) = nullptr;
    bool (*point)(CSkeletonInstance* state, const SkeletonPose& pose, float px, float py) = nullptr;
    bool (*line)(CSkeletonInstance* state, const SkeletonPose& pose, float x1, float y1, float x2, float y2) = nullptr;
    bool (*rectangle)(CSkeletonInstance* state, const SkeletonPose& pose, float x1, float y1, float x2,
                      float y2) = nullptr;
    bool (*ellipse)(CSkeletonInstance* state, const SkeletonPose& pose, int32_t left, int32_t top, int32_t right,
                    int32_t bottom) = nullptr;
    bool (*skeleton)(CSkeletonInstance* state, const SkeletonPose& pose, CSkeletonInstance* other,
                     const SkeletonPose& otherPose) = nullptr;
    // Against another instance's sprite frame (otherBox: that instance's box).
    bool (*sprite)(CSkeletonInstance* state, const SkeletonPose& pose, int32_t otherSprite, const int32_t otherBox[4],
                   const SkeletonPose& otherPose) = nullptr;
};
extern InstanceSkeletonHooks g_InstanceSkeletons;

// The instance's skeleton state: made on first need while its sprite is a skeleton sprite,
// otherwise the state it holds (possibly left from an earlier sprite), or null.
CSkeletonInstance* Instance_GetSkeleton(CInstance* instance);
// Frees the instance's skeleton state.
void Instance_FreeSkeleton(CInstance* instance);
// The instance's pose.
SkeletonPose Instance_SkeletonPose(const CInstance* instance);
