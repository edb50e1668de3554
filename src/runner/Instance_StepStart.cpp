// The lazy start of a step: what each instance catches up on, and when it joins or leaves the
// starts.
#include "runner/Instance_StepStart.h"

#include <bit>
#include <cmath>

#include "runner/Room.h"

uint32_t g_StepStarts = 1;
uint64_t g_InstanceTimelineSerial = 0;

namespace {

// The frame count of the last sprite asked for, until some sprite's frames change.
int32_t s_framesSprite = -1;
int32_t s_frames = 0;
// The start at which every instance of the current room was last brought up to date at once.
uint32_t s_allTakenAt = 0;

// One step of an instance's animation over `frames` frames: image_index advances by image_speed
// (the sum taken in double, rounded to single) and wraps once at most. True when it wrapped.
inline bool AdvanceAnimation(CInstance* inst, int32_t frames) {
    double index = static_cast<double>(inst->imageIndex) + static_cast<double>(inst->imageSpeed);
    bool ended = false;
    // With a whole number of frames, 0 or more, the truncated index reaches it exactly when
    // the index does (an index between -1 and 0 with no frames is left as it is either way).
    if (frames >= 0 ? index >= static_cast<double>(frames) : std::trunc(index) >= static_cast<double>(frames)) {
        index -= frames;
        ended = true;
    } else if (index < 0.0) {
        index += frames;
        ended = true;
    }
    inst->imageIndex = static_cast<float>(index);
    return ended;
}

// The same over no frames (an instance without a sprite): a wrap over 0 frames (index - 0,
// index + 0) leaves the sum as it is, and every sum but a NaN wraps.
inline bool AdvanceWithoutFrames(CInstance* inst) {
    const double index = static_cast<double>(inst->imageIndex) + static_cast<double>(inst->imageSpeed);
    inst->imageIndex = static_cast<float>(index);
    return index == index;
}

}  // namespace

int32_t Instance_StartFrames(const CInstance* inst) {
    const int32_t sprite = inst->spriteIndex;
    if (sprite < 0) return 0;
    if (sprite != s_framesSprite) {
        s_frames = inst->GetImageNumber();
        s_framesSprite = sprite;
    }
    return s_frames;
}

bool Instance_TakeOneStart(CInstance* inst, int32_t frames) {
    inst->RememberPosition();
    return inst->spriteIndex < 0 ? AdvanceWithoutFrames(inst) : AdvanceAnimation(inst, frames);
}

// The animation over `behind` missed starts. Once a step leaves the index as it was, so do all
// the steps after it.
[[gnu::noinline]] void CatchUpAnimation(CInstance* inst, uint32_t behind) {
    const int32_t frames = Instance_StartFrames(inst);
    const bool withFrames = inst->spriteIndex >= 0;
    do {
        const uint32_t before = std::bit_cast<uint32_t>(inst->imageIndex);
        if (withFrames)
            AdvanceAnimation(inst, frames);
        else
            AdvanceWithoutFrames(inst);
        if (std::bit_cast<uint32_t>(inst->imageIndex) == before) return;
    } while (--behind != 0);
}

void CInstance::CatchUpStepStarts() const {
    CInstance* inst = const_cast<CInstance*>(this);
    inst->TakePositionStarts();
    const uint32_t note = m_ownerWord2;
    const uint32_t behind = g_StepStarts - note;
    // Outside the starts, or already taken by a start under way.
    if (note == 0 || static_cast<int32_t>(behind) <= 0) return;
    inst->m_ownerWord2 = g_StepStarts;
    // Nothing the starts read of the animation has changed since the last one taken: it repeats
    // the same step.
    CatchUpAnimation(inst, behind);
}

void Instance_JoinStepStarts(CInstance* inst) {
    inst->SetStartNotes(g_StepStarts);
    if (inst->timelineIndex >= 0 && inst->timelineRunning) ++g_InstanceTimelineSerial;
}

void Instance_LeaveStepStarts(CInstance* inst) {
    inst->TakeStepStarts();
    inst->SetStartNotes(0);
}

void Room_JoinStepStarts(CRoom* room) {
    if (room == nullptr) return;
    for (CInstance* i = room->active.head; i != nullptr; i = i->next) Instance_JoinStepStarts(i);
}

void Room_LeaveStepStarts(CRoom* room) {
    if (room == nullptr) return;
    for (CInstance* i = room->active.head; i != nullptr; i = i->next) Instance_LeaveStepStarts(i);
}

void Instances_BeforeSpriteFramesChange() {
    s_framesSprite = -1;
    if (Run_Room == nullptr || s_allTakenAt == g_StepStarts) return;
    for (CInstance* i = Run_Room->active.head; i != nullptr; i = i->next) i->TakeStepStarts();
    s_allTakenAt = g_StepStarts;
}

void Instances_ForgetSpriteFrames() {
    s_framesSprite = -1;
    s_frames = 0;
}

void Instances_ForgetStepStartCaches() {
    Instances_ForgetSpriteFrames();
    s_allTakenAt = 0;
}
