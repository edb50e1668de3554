// The skeleton state of instances whose sprite is a skeleton sprite.
#include "runner/Instance_Skeleton.h"

#include "runner/Instance.h"

InstanceSkeletonHooks g_InstanceSkeletons;

// While no state exists, make is asked again on each call, since a null answer is not remembered.
CSkeletonInstance* Instance_GetSkeleton(CInstance* inst) {
    if (inst->skeleton == nullptr && g_InstanceSkeletons.make != nullptr)
        inst->skeleton = g_InstanceSkeletons.make(inst->spriteIndex);
    return inst->skeleton;
}

void Instance_FreeSkeleton(CInstance* inst) {
    if (inst->skeleton != nullptr && g_InstanceSkeletons.release != nullptr)
        g_InstanceSkeletons.release(inst->skeleton);
    inst->skeleton = nullptr;
}

SkeletonPose Instance_SkeletonPose(const CInstance* inst) {
    inst->TakeStepStarts();
    SkeletonPose p;
    const float f = inst->imageIndex;
    // Casting a float outside the int32 range is undefined, so such values give frame 0, as does
    // NaN, which fails both comparisons. 3.7 gives 3.
    p.frame = (f > -2147483649.0f && f < 2147483648.0f) ? static_cast<int32_t>(f) : 0;
    p.x = inst->x;
    p.y = inst->y;
    p.xscale = inst->imageXscale;
    p.yscale = inst->imageYscale;
    p.angle = inst->imageAngle;
    return p;
}
