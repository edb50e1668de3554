// One step of the game: the phases between the start and the end of a frame, in the order
// scripts rely on (begin step before alarms, end step after collisions). After every phase the
// pending instance-list changes are applied, and a pending room change ends the step at once.
#include "foundation/Debug_Timing.h"
#include "foundation/Timing.h"
#include "runner/Async_Request.h"
#include "runner/Event_Class.h"
#include "runner/Event_Dispatch.h"
#include "runner/Game_Save.h"
#include "runner/IO_Input.h"
#include "runner/Input_Gamepad.h"
#include "runner/Instance.h"
#include "runner/Instance_List.h"
#include "runner/Instance_StepStart.h"
#include "runner/Object_Class.h"
#include "runner/Room.h"
#include "runner/RunnerGameState.h"
#include "runner/TimeLine_Class.h"
#include "runner/Window_Main.h"
#include "runner/Runner_Graphics.h"
#include "runner/Runner_Physics.h"
#include "runner/Runner_MainLoop.h"
#include "runner/Runner_Network.h"
#include "runner/Runner_Store.h"
#include "runner/Runner_Services.h"
#include "runner/Runner_Options.h"
#include "runner/Runner_Particles.h"
#include "vm/Profiler.h"
#include "vm/VM_Context.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace {

// Applies the pending list changes; true when a room change is pending.
bool UpdateAndCheck() {
    {
        CProfilerScope phase(PHASE_UpdateActiveLists);
        Instances_ApplyPendingChanges();
    }
    return RoomChangeCode != kRoomChangeNone;
}

// Runs one phase of the step inside its profiler marker.
template <typename Phase>
void Profiled(ProfilerPhase marker, Phase&& phase) {
    CProfilerScope scope(marker);
    phase();
}

// A walk of every instance that follows a path (read only where a physics world moves the
// instances: the walk of the motion phase finds them itself).
bool AnyPath() {
    bool any = false;
    InstanceList_Walk(Run_Room->active, [&](CInstance* inst) {
        any |= inst->pathIndex >= 0;
        return false;
    });
    return any;
}

// What the last look for running time lines found: none in that list, with no time line set
// since. It holds while neither has changed, and the time-line phase then has nothing to do.
struct TimelineProof {
    const RoomInstanceList* list = nullptr;
    uint64_t serial = 0;
};
TimelineProof s_timelineProof;

// Whether an instance of the list runs a time line (an index of 0 or more, running).
bool AnyTimeline(const RoomInstanceList& list) {
    if (s_timelineProof.list == &list && s_timelineProof.serial == g_InstanceTimelineSerial) return false;
    int32_t timelines = 0;
    InstanceList_Walk(list, [&](CInstance* inst) {
        // The index lies off the hot line: read only for an instance that runs its time line.
        if (inst->timelineRunning) timelines |= ~inst->timelineIndex;
        return false;
    });
    s_timelineProof = timelines < 0 ? TimelineProof{} : TimelineProof{&list, g_InstanceTimelineSerial};
    return timelines < 0;
}

// The start of the step (see runner/Instance_StepStart.h): with no object listening for the end
// of an animation it only counts; else a walk takes it for every instance, performing the
// animation-end event of those that wrap. Notes whether any instance follows a path (where the
// motion phase asks) or runs a time line.
void StartInstances(bool* anyPath, bool* anyTimeline) {
    *anyPath = false;
    *anyTimeline = false;
    if (Run_Room == nullptr) return;
    const uint32_t next = g_StepStarts + 1 != 0 ? g_StepStarts + 1 : 1;
    if (ObjectLists_NoneHas(EVENT_OTHER, OTHER_ANIMATION_END)) {
        g_StepStarts = next;
    } else {
        // The walk takes each instance to the new start; the counter moves on once it is done,
        // so that what the events read of the instances not yet taken is what the last start
        // left, and of those taken what this one did. An instance that joins the list while
        // the walk goes on is taken by it if the walk reaches it, else by no start until the
        // next.
        const uint64_t listSerial = g_InstanceListSerial;
        // Likewise whether the last object met lacks the event. An instance whose object has no
        // animation-end event has nothing to perform (the event of all instances leaves those
        // out the same way). The frame counts are asked again after an event.
        int32_t lastObject = -1;
        bool lastLacks = false;
        InstanceList_Walk(Run_Room->active, [&](CInstance* inst) {
            inst->TakeStepStarts();
            if (!inst->InStepStarts()) return false;
            const bool wrapped = Instance_TakeOneStart(inst, Instance_StartFrames(inst));
            inst->SetStartNotes(next);
            if (!wrapped) return false;
            const int32_t object = inst->objectIndex;
            if (object != lastObject || object < 0) {
                lastObject = object;
                lastLacks = ObjectLists_ObjectLacks(EVENT_OTHER, OTHER_ANIMATION_END, object);
            }
            if (lastLacks) return false;
            Event_Perform(inst, inst, EVENT_OTHER, OTHER_ANIMATION_END);
            lastObject = -1;
            return true;
        });
        if (g_InstanceListSerial != listSerial && Run_Room != nullptr) {
            // Those the walk did not reach start from here.
            for (CInstance* i = Run_Room->active.head; i != nullptr; i = i->next)
                if (i->InStepStarts()) i->SetStartNotes(next);
        }
        g_StepStarts = next;
        if (Run_Room == nullptr) return;
    }
    if (Run_Room->physicsWorld != nullptr && g_PhysicsHooks.step != nullptr) *anyPath = AnyPath();
    *anyTimeline = AnyTimeline(Run_Room->active);
}

// What the last motion pass found: every instance of that list at rest once it was done, with
// no motion set while it ran. It holds while no motion has been set since: an instance that
// leaves the list leaves the others at rest, and one that joins it moving counts as a motion
// set (g_InstanceMotionSerial), so that the next pass then has nothing to do.
struct RestProof {
    const RoomInstanceList* list = nullptr;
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
    const uint64_t motionSerial = g_InstanceMotionSerial;
    if (s_restProof.list == &list && s_restProof.motionSerial == motionSerial) return false;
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
        moving |= !Instance_AtRest(inst);
        return perform;
    });
    // An instance that joined while the pass went on, and that the pass did not reach, was at
    // rest when it joined unless the motion count moved.
    const bool proven = !moving && motionSerial == g_InstanceMotionSerial;
    s_restProof = proven ? RestProof{&list, motionSerial} : RestProof{};
    return false;
}

}  // namespace

namespace {
// The phases from the instances' step start to the particles, in the "Update" timing mark;
// false when a room change ended the step.
bool UpdatePhases();
}  // namespace

void Step_ForgetProofs() {
    s_timelineProof = TimelineProof{};
    s_restProof = RestProof{};
}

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
    {
        CDebugTimingMark mark(kMarkInput, "IO&Vostrel");
        IO_Update();
        if (g_ServiceHooks.step != nullptr) g_ServiceHooks.step();
    }
    // A game that freezes while another window is in front takes its input and does nothing
    // else: no event, no motion, no drawing.
    if (g_GameOptions.freezeWhenInactive && g_MainWindow.inactive) return;

    // The update phases, up to the particles: the mark closes on every way out.
    if (!UpdatePhases()) return;
    // From here on the step always finishes: draw, then scroll.
    {
        CDebugTimingMark mark(kMarkDraw, "Draw");
        if (Run_Room != nullptr) Run_Room->RemoveMarked();
        if (g_bDrawEventEnabled && g_RunnerGraphics.drawRoom != nullptr)
            Profiled(PHASE_DrawRoom, [] { g_RunnerGraphics.drawRoom(); });
        Instances_ApplyPendingChanges();
    }
    CDebugTimingMark mark(kMarkScroll, "Scroll");
    if (Run_Room != nullptr) Run_Room->ScrollBackgrounds();
    Instances_ApplyPendingChanges();
    ++g_StepCounter;
}

namespace {

bool UpdatePhases() {
    CDebugTimingMark mark(kMarkUpdate, "Update");
    bool anyPath = false, anyTimeline = false;
    StartInstances(&anyPath, &anyTimeline);

    Profiled(PHASE_HandleStep, [] { HandleStep(STEP_BEGIN); });
    if (UpdateAndCheck()) return false;
    // The network poll: its events run at once inside it.
    if (g_NetworkHooks.tick != nullptr) g_NetworkHooks.tick();
    if (g_StoreHooks.update != nullptr) g_StoreHooks.update();
    if (UpdateAndCheck()) return false;
    if (anyTimeline) HandleTimelines();
    if (UpdateAndCheck()) return false;
    Profiled(PHASE_HandleAlarm, [] { HandleAlarm(); });
    if (UpdateAndCheck()) return false;
    HandleKeys();
    if (UpdateAndCheck()) return false;
    Joystick_Update();
    if (UpdateAndCheck()) return false;
    Profiled(PHASE_HandleMouse, [] { HandleMouse(); });
    if (UpdateAndCheck()) return false;
    Profiled(PHASE_HandleStep, [] { HandleStep(STEP_NORMAL); });
    if (UpdateAndCheck()) return false;
    bool physicsStepped = false;
    Profiled(PHASE_HandleInstanceMovement, [&] { physicsStepped = HandleInstanceMovement(anyPath); });
    if (UpdateAndCheck()) return false;
    Profiled(PHASE_HandleOther, [] { HandleOther(); });
    if (UpdateAndCheck()) return false;
    if (g_ServiceHooks.asyncEvents != nullptr) g_ServiceHooks.asyncEvents();
    if (UpdateAndCheck()) return false;
    Async_Process();
    if (UpdateAndCheck()) return false;
    if (g_ServiceHooks.callbacks != nullptr) g_ServiceHooks.callbacks();
    if (UpdateAndCheck()) return false;
    if (!physicsStepped) Profiled(PHASE_HandleCollision, [] { HandleCollision(); });
    if (UpdateAndCheck()) return false;
    Profiled(PHASE_HandleStep, [] { HandleStep(STEP_END); });
    if (UpdateAndCheck()) return false;
    if (g_RunnerParticles.updateAll != nullptr)
        Profiled(PHASE_ParticleSystem_UpdateAll, [] { g_RunnerParticles.updateAll(); });
    return true;
}

}  // namespace
