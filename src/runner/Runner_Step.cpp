// One step of the game: the phases between the start and the end of a frame, in the order
// scripts rely on (begin step before alarms, end step after collisions). After every phase the
// pending instance-list changes are applied, and a pending room change ends the step at once.
#include "foundation/Timing.h"
#include "runner/Async_Request.h"
#include "runner/Event_Class.h"
#include "runner/Event_Dispatch.h"
#include "runner/Game_Save.h"
#include "runner/IO_Input.h"
#include "runner/Input_Gamepad.h"
#include "runner/Instance.h"
#include "runner/Instance_List.h"
#include "runner/Object_Class.h"
#include "runner/Room.h"
#include "runner/RunnerGameState.h"
#include "runner/TimeLine_Class.h"
#include "runner/Runner_Graphics.h"
#include "runner/Runner_Physics.h"
#include "runner/Runner_MainLoop.h"
#include "runner/Runner_Particles.h"
#include "vm/VM_Context.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace {

// Applies the pending list changes; true when a room change is pending.
bool UpdateAndCheck() {
    Instances_ApplyPendingChanges();
    return RoomChangeCode != kRoomChangeNone;
}

// The previous position and path position of an instance: where it stands as the step begins.
// x and y lie side by side, as do xprevious and yprevious: one copy of 8 bytes takes both.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(CInstance, y) == offsetof(CInstance, x) + sizeof(float) &&
                  offsetof(CInstance, yprevious) == offsetof(CInstance, xprevious) + sizeof(float),
              "x and y, xprevious and yprevious, are pairs of adjacent floats");
#pragma GCC diagnostic pop
inline void RememberPosition(CInstance* inst) {
    uint64_t both;
    __builtin_memcpy(&both, &inst->x, sizeof both);
    __builtin_memcpy(&inst->xprevious, &both, sizeof both);
    inst->pathPositionPrevious = inst->pathPosition;
}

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

// Notes whether any instance of a pass follows a path or runs a time line, with no branch per
// instance: the sign of `pathsNone` (at first -1) stays set while every path index is negative,
// and the sign of `timelines` (at first 0) is set once an instance has a time line (an index of 0
// or more) that runs.
inline void NoteRunning(const CInstance* inst, int32_t& pathsNone, int32_t& timelines) {
    pathsNone &= inst->pathIndex;
    timelines |= ~inst->timelineIndex & -static_cast<int32_t>(inst->timelineRunning);
}

// Remembers the previous position, advances the animation (one wrap at most, with the
// animation-end event) and notes whether any instance follows a path or runs a time line.
void AnimateInstances(bool* anyPath, bool* anyTimeline) {
    *anyPath = false;
    *anyTimeline = false;
    if (Run_Room == nullptr) return;
    int32_t pathsNone = -1, timelines = 0;
    // The frame count of the last sprite met: only code changes a sprite, so it holds until an
    // event runs.
    int32_t lastSprite = -1, lastFrames = 0;
    if (ObjectLists_NoneHas(EVENT_OTHER, OTHER_ANIMATION_END)) {
        // No object has the animation-end event: no code runs while the pass goes on.
        InstanceList_Walk(Run_Room->active, [&](CInstance* inst) {
            RememberPosition(inst);
            const int32_t sprite = inst->spriteIndex;
            if (sprite < 0) {
                AdvanceWithoutFrames(inst);
            } else {
                if (sprite != lastSprite) {
                    lastSprite = sprite;
                    lastFrames = inst->GetImageNumber();
                }
                AdvanceAnimation(inst, lastFrames);
            }
            NoteRunning(inst, pathsNone, timelines);
            return false;
        });
    } else {
        // Likewise whether the last object met lacks the event. An instance whose object has no
        // animation-end event has nothing to perform (the event of all instances leaves those
        // out the same way).
        int32_t lastObject = -1;
        bool lastLacks = false;
        InstanceList_Walk(Run_Room->active, [&](CInstance* inst) {
            RememberPosition(inst);
            const int32_t sprite = inst->spriteIndex;
            if (sprite >= 0 && sprite != lastSprite) {
                lastSprite = sprite;
                lastFrames = inst->GetImageNumber();
            }
            if (!(sprite < 0 ? AdvanceWithoutFrames(inst) : AdvanceAnimation(inst, lastFrames))) {
                NoteRunning(inst, pathsNone, timelines);
                return false;
            }
            const int32_t object = inst->objectIndex;
            if (object != lastObject || object < 0) {
                lastObject = object;
                lastLacks = ObjectLists_ObjectLacks(EVENT_OTHER, OTHER_ANIMATION_END, object);
            }
            const bool perform = !lastLacks;
            if (perform) {
                Event_Perform(inst, inst, EVENT_OTHER, OTHER_ANIMATION_END);
                lastSprite = lastObject = -1;
            }
            NoteRunning(inst, pathsNone, timelines);
            return perform;
        });
    }
    *anyPath = pathsNone >= 0;
    *anyTimeline = timelines < 0;
}

// An instance that a motion pass leaves as it is: no speed, friction, gravity or path, and a
// position that a move by 0 keeps to the bit.
bool AtRest(const CInstance* inst) {
    return inst->hspeed == 0.0f && inst->vspeed == 0.0f && inst->friction == 0.0f && inst->gravity == 0.0f &&
           inst->pathIndex < 0 && !Instance_PositionUnsettled(inst->x) && !Instance_PositionUnsettled(inst->y);
}

// What the last motion pass found: every instance of that list at rest once it was done, with
// no list changed and no motion set while it ran. It holds while neither has happened since,
// and the next pass then has nothing to do.
struct RestProof {
    const RoomInstanceList* list = nullptr;
    uint64_t listSerial = 0;
    uint64_t motionSerial = 0;
};
RestProof s_restProof;

// Friction and gravity, the path step (with the end-of-path event) and the move by hspeed and
// vspeed of every instance. Answers whether a physics world stepped instead.
bool HandleInstanceMovement(bool anyPath) {
    if (Run_Room == nullptr) return false;
    if (Run_Room->physicsWorld != nullptr && g_PhysicsHooks.step != nullptr) return g_PhysicsHooks.step(Run_Room, anyPath);
    const uint64_t serial = g_EventSerial++;
    const RoomInstanceList& list = Run_Room->active;
    const uint64_t listSerial = g_InstanceListSerial, motionSerial = g_InstanceMotionSerial;
    if (s_restProof.list == &list && s_restProof.listSerial == listSerial && s_restProof.motionSerial == motionSerial)
        return false;
    bool moving = false;
    InstanceList_Walk(list, [serial, &moving](CInstance* inst) {
        if (inst->friction != 0.0f || inst->gravity != 0.0f) inst->ApplyFrictionGravity();
        const bool perform = inst->pathIndex >= 0 && inst->AdvancePath() && inst->stamp <= serial;
        if (perform) Event_Perform(inst, inst, EVENT_OTHER, OTHER_END_OF_PATH);
        const float x = static_cast<float>(static_cast<double>(inst->x) + inst->hspeed);
        const float y = static_cast<float>(static_cast<double>(inst->y) + inst->vspeed);
        // An instance standing still keeps its position to the bit: nothing to set.
        if (std::bit_cast<uint32_t>(x) != std::bit_cast<uint32_t>(inst->x) ||
            std::bit_cast<uint32_t>(y) != std::bit_cast<uint32_t>(inst->y))
            inst->SetPosition(x, y);
        moving |= !AtRest(inst);
        return perform;
    });
    const bool proven = !moving && listSerial == g_InstanceListSerial && motionSerial == g_InstanceMotionSerial;
    s_restProof = proven ? RestProof{&list, listSerial, motionSerial} : RestProof{};
    return false;
}

}  // namespace

void DoAStep() {
    // Object types and time-line moments deleted during the step are freed once it is over,
    // however it ends: their handlers may have been running when they went.
    struct FreeRetiredAfterStep {
        ~FreeRetiredAfterStep() {
            Object_FreeRetired();
            TimeLine_FreeRetired();
        }
    } freeRetired;
    const int64_t now = Timing_Time();
    g_RunnerGameState.deltaTime = now - g_LastStepTime;
    g_LastStepTime = now;

    if (g_VMObjectRuntime) GC_Collect();
    // A queued game load replaces the world before anything of this step runs.
    Game_ProcessQueuedLoad();
    // The input phase: the window's keys and mouse merge into the state this step reads.
    IO_Update();

    bool anyPath = false, anyTimeline = false;
    AnimateInstances(&anyPath, &anyTimeline);

    // The network and platform-service pumps (after begin step) have their places here once
    // those modules exist.
    HandleStep(STEP_BEGIN);
    if (UpdateAndCheck()) return;
    if (anyTimeline) HandleTimelines();
    if (UpdateAndCheck()) return;
    HandleAlarm();
    if (UpdateAndCheck()) return;
    HandleKeys();
    if (UpdateAndCheck()) return;
    Joystick_Update();
    if (UpdateAndCheck()) return;
    HandleMouse();
    if (UpdateAndCheck()) return;
    HandleStep(STEP_NORMAL);
    if (UpdateAndCheck()) return;
    const bool physicsStepped = HandleInstanceMovement(anyPath);
    if (UpdateAndCheck()) return;
    HandleOther();
    if (UpdateAndCheck()) return;
    Async_Process();
    if (UpdateAndCheck()) return;
    if (!physicsStepped) HandleCollision();
    if (UpdateAndCheck()) return;
    HandleStep(STEP_END);
    if (UpdateAndCheck()) return;
    if (g_RunnerParticles.updateAll != nullptr) g_RunnerParticles.updateAll();

    // From here on the step always finishes: draw, then scroll.
    if (Run_Room != nullptr) Run_Room->RemoveMarked();
    if (g_bDrawEventEnabled && g_RunnerGraphics.drawRoom != nullptr) g_RunnerGraphics.drawRoom();
    Instances_ApplyPendingChanges();
    if (Run_Room != nullptr) Run_Room->ScrollBackgrounds();
    Instances_ApplyPendingChanges();
    ++g_StepCounter;
}
