/*
 * Implements the script built-ins that create, copy, find, count, switch on and off and remove
 * instances, move between rooms, end, save or load the game, and sleep. Handlers read their
 * arguments through the Argument_Get functions and either do the work here or hand it to the
 * runner's Command_ and Game_ functions. Activation goes through Activate and Deactivate, which
 * set the flag at once and also queue the instance on ActivationChangedInstances. Room moves and
 * game ends are requests, stored in RoomChangeCode or passed to Command_RoomGoto.
 * InitGameFunctions registers these handlers together with the motion, planning, collision and
 * geometry ones declared elsewhere.
 */
#include "builtins/Function_Game.h"
#include "builtins/Function_GameFamily.h"

#include <cstdio>
#include <iterator>

#include "foundation/Console.h"
#include "foundation/Timing.h"
#include "host/Host_Signals.h"
#include "runner/Event_Class.h"
#include "runner/Game_Save.h"
#include "runner/Instance.h"
#include "runner/Instance_List.h"
#include "runner/Object_Class.h"
#include "runner/Room.h"
#include "runner/Room_List.h"
#include "runner/Room_Run.h"
#include "runner/RunnerGameState.h"
#include "runner/Runner_MainLoop.h"
#include "vm/Argument_Convert.h"
#include "vm/Code_Error.h"
#include "vm/Code_Function.h"
#include "runner/Variable_Host.h"

namespace {

// Handlers sort a script's target number by range: these negative keywords, object indexes from 0
// up, and instance ids from OBJECT_INDEX_LIMIT up. The keywords have to be tested before the
// ranges.
constexpr int32_t kSelf = -1, kOther = -2, kAll = -3, kNoone = -4;


// Object o is the object or one of its ancestors of the instance.
bool IsOfObject(const CInstance* i, int32_t o) {
    // The direct comparison comes first, so an instance matches its own index even when
    // Object_Lookup has nothing for it. The ancestor test is what makes an operation on a parent
    // object reach instances of its children.
    if (i->objectIndex == o) return true;
    const CObject* obj = Object_Lookup(i->objectIndex);
    return obj != nullptr && obj->IsDescendantOf(o);
}


// Every instance of the room that is not marked: the active list, then the deactivated list.
template <typename Fn>
void ForEachRoomInstance(Fn fn) {
    // The walk does no filtering of its own: each callback tests marked, deactivated or liveness
    // itself. The next pointer is read before fn runs, so fn may unlink or move the instance it is
    // given, but it must not release the one that follows.
    if (Run_Room == nullptr) return;
    for (CInstance* i = Run_Room->active.head; i != nullptr;) {
        CInstance* next = i->next;
        fn(i);
        i = next;
    }
    for (CInstance* i = Run_Room->deactivatedList.head; i != nullptr;) {
        CInstance* next = i->next;
        fn(i);
        i = next;
    }
}

// Sets the flag immediately and leaves a queue entry for the change. Callers filter first, because
// nothing here checks whether the instance is marked or already deactivated.
void Deactivate(CInstance* i) {
    Instance_AddPending(&ActivationChangedInstances, i);
    Instance_SetDeactivated(i, 1);
}

// The counterpart of Deactivate, using the same queue, so ActivationChangedInstances holds changes
// in both directions. A reader has to look at the instance's flag to know which one applies.
void Activate(CInstance* i) {
    Instance_AddPending(&ActivationChangedInstances, i);
    Instance_SetDeactivated(i, 0);
}

// Shared by the two region built-ins and RegionTakes, since their callbacks capture nothing. The
// values survive from one call to the next, so a caller has to write all five fields before it
// starts the walk.
struct Region {
    double left, top, right, bottom;
    bool inside;
} s_region = {0, 0, 0, 0, true};

// Decides whether the region operation applies to an instance. Partial overlap counts as being
// inside, so with inside false just the instances wholly clear of the rectangle are taken.
bool RegionTakes(CInstance* i) {
    bool outside;
    // An instance with neither sprite nor mask is tested by its position alone, as a single point.
    if (i->spriteIndex >= 0 || i->maskIndex >= 0) {
        // The box is refreshed on demand; without this a moved instance would be judged by its old
        // bounds.
        if (i->bboxDirty) i->Compute_BoundingBox();
        // The comparisons are strict, so touching edges overlap: with left 100 and a bboxRight of
        // 100, 100 > 100 is false and the instance is not outside.
        outside = s_region.left > i->bboxRight || i->bboxLeft > s_region.right || s_region.top > i->bboxBottom ||
                  i->bboxTop > s_region.bottom;
    } else {
        outside = s_region.left > i->x || i->x > s_region.right || s_region.top > i->y || i->y > s_region.bottom;
    }
    // Flips the test by the requested side. An overlapping instance has outside false, which gives
    // true when inside is true and false when inside is false.
    return outside != s_region.inside;
}

// ---------------------------------------------------------------------------------------------

void F_InstanceCreate(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    const float x = Argument_GetFloat(args, 0), y = Argument_GetFloat(args, 1);
    const int32_t obj = Argument_GetInt32(args, 2);
    CInstance* i = Command_CreateInstance(obj, x, y);
    // Failure is answered with -1, not with the kNoone (-4) that instance_find gives.
    RValue_SetReal(result, i != nullptr ? i->id : -1);
}

void F_InstanceCopy(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args) {
    const bool perform = Argument_GetBool(args, 0);
    // Without a calling instance or a room the result is left as the caller set it.
    if (self == nullptr || Run_Room == nullptr) return;
    // Checked before anything is created, so a refused copy leaves no half-made instance behind.
    if (!Instance_BudgetHasRoom()) {
        Instance_ReportBudgetFull("instance_copy");
        RValue_SetReal(result, -1);
        return;
    }
    CInstance* copy = Run_Room->CreateInstance(self->x, self->y, self->objectIndex);
    // The new id is kept aside because Copy overwrites it with the source's. It also serves as the
    // answer, so what the create event does to the copy cannot change it.
    const int32_t id = copy->id;
    copy->Copy(self, true);
    copy->id = id;
    // The copy took the source's id while copying: the id table must hold it under its own.
    Instance_HashRemoveInstance(copy);
    Instance_HashInsert(copy);
    // Copying can bring over the source's state, so both flags are cleared: a copy of a
    // deactivated instance starts active.
    Instance_SetMarked(copy, 0);
    Instance_SetDeactivated(copy, 0);
    Instance_AddPending(&g_DepthChangedInstances, copy);
    // Without perform no create event runs, and created keeps whatever value the copying left in
    // it.
    if (perform) {
        Event_Perform(copy, copy, EVENT_CREATE, 0);
        copy->created = 1;
    }
    RValue_SetReal(result, id);
}

void F_InstanceDestroy(RValue*, CInstance* self, CInstance*, int32_t, RValue*) { Command_DestroyInstance(self); }

void F_InstanceSprite(RValue*, CInstance* self, CInstance*, int32_t, RValue* args) {
    Command_SetSprite(self, Argument_GetInt32(args, 0));
}

void F_InstanceChange(RValue*, CInstance* self, CInstance*, int32_t, RValue* args) {
    Command_ChangeInstance(self, Argument_GetInt32(args, 0), Argument_GetBool(args, 1));
}

void F_InstanceFind(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    const int32_t obj = Argument_GetInt32(args, 0), n = Argument_GetInt32(args, 1);
    // Set first, so every path that finds nothing answers kNoone. That includes kSelf and kOther,
    // which have no branch here.
    RValue_SetReal(result, kNoone);
    if (obj == kAll) {
        if (Run_Room == nullptr) return;
        // Starts at -1 because it is raised before the comparison: for n = 1 the first live
        // instance makes it 0 and the second makes it 1, a match. A negative n never matches.
        int32_t counter = -1;
        for (CInstance* i = Run_Room->active.head; i != nullptr; i = i->next) {
            // Instances that are not live are skipped without using up an index.
            if (!Instance_IsLive(i)) continue;
            if (++counter == n) {
                RValue_SetReal(result, i->id);
                return;
            }
        }
    } else if (obj >= OBJECT_INDEX_LIMIT) {
        CInstance* i = Instance_Lookup(obj);
        // An instance id acts as a list of one, so only n = 0 can find it.
        if (n == 0 && Instance_IsLive(i)) RValue_SetReal(result, obj);
    } else if (obj >= 0) {
        const CObject* o = Object_Lookup(obj);
        if (o == nullptr) return;
        int32_t counter = -1;
        for (ObjectInstanceNode* node = o->allInstances.head; node != nullptr; node = node->next) {
            if (!Instance_IsLive(node->instance)) continue;
            if (++counter == n) {
                RValue_SetReal(result, node->instance->id);
                return;
            }
        }
    }
}

void F_InstanceExists(RValue* result, CInstance* self, CInstance* other, int32_t, RValue* args) {
    const int32_t obj = Argument_GetInt32(args, 0);
    bool exists = false;
    if (obj == kAll) {
        if (Run_Room != nullptr)
            for (CInstance* i = Run_Room->active.head; i != nullptr && !exists; i = i->next) exists = Instance_IsLive(i);
    } else if (obj == kSelf) {
        exists = Instance_IsLive(self);
    } else if (obj == kOther) {
        exists = Instance_IsLive(other);
    } else if (obj >= OBJECT_INDEX_LIMIT) {
        exists = Instance_IsLive(Instance_Lookup(obj));
    } else if (obj >= 0 && Object_Exists(obj)) {
        for (ObjectInstanceNode* n = Object_Lookup(obj)->allInstances.head; n != nullptr && !exists; n = n->next)
            exists = Instance_IsLive(n->instance);
        // Instances reactivated during this phase are not in the object's list yet.
        for (int32_t k = 0; k < ActivationChangedInstances.count && !exists; ++k) {
            CInstance* i = static_cast<CInstance*>(ActivationChangedInstances.items[k]);
            // The queue mixes instances of any object, and both activations and deactivations, so
            // liveness and object are both tested.
            exists = Instance_IsLive(i) && IsOfObject(i, obj);
        }
    }
    RValue_SetReal(result, exists ? 1.0 : 0.0);
}

void F_InstanceNumber(RValue* result, CInstance* self, CInstance* other, int32_t, RValue* args) {
    const int32_t obj = Argument_GetInt32(args, 0);
    // The two keywords are answered here as 1 or 0, since Command_InstanceNumber receives only the
    // number and not self or other.
    if (obj == kSelf || obj == kOther) {
        RValue_SetReal(result, Instance_IsLive(obj == kSelf ? self : other) ? 1.0 : 0.0);
        return;
    }
    RValue_SetReal(result, Command_InstanceNumber(obj));
}

void F_InstanceDeactivateAll(RValue*, CInstance* self, CInstance*, int32_t, RValue* args) {
    const bool notMe = Argument_GetBool(args, 0);
    ForEachRoomInstance([](CInstance* i) {
        if (Instance_IsLive(i)) Deactivate(i);
    });
    // The caller was switched off with the others and is switched back on here. The marked test
    // keeps an instance already marked from being revived.
    if (notMe && self != nullptr && !self->marked) Activate(self);
}

void F_InstanceDeactivateObject(RValue*, CInstance* self, CInstance* other, int32_t, RValue* args) {
    const int32_t obj = Argument_GetInt32(args, 0);
    if (obj == kSelf || obj == kOther) {
        CInstance* i = obj == kSelf ? self : other;
        if (i != nullptr) Deactivate(i);
    } else if (obj == kAll) {
        ForEachRoomInstance([](CInstance* i) {
            if (Instance_IsLive(i)) Deactivate(i);
        });
    } else if (obj >= OBJECT_INDEX_LIMIT) {
        CInstance* i = Instance_Lookup(obj);
        if (Instance_IsLive(i)) Deactivate(i);
    } else if (Object_Exists(obj)) {
        // Walks the room's lists and tests ancestry, so naming a parent object also deactivates
        // instances of its children.
        ForEachRoomInstance([obj](CInstance* i) {
            if (Instance_IsLive(i) && IsOfObject(i, obj)) Deactivate(i);
        });
    }
}

void F_InstanceDeactivateRegion(RValue*, CInstance* self, CInstance*, int32_t, RValue* args) {
    s_region.left = Argument_GetReal(args, 0);
    s_region.top = Argument_GetReal(args, 1);
    // Arguments 2 and 3 are sizes, not corners: left 100 and width 50 give right 150. A negative
    // width is not swapped round: left 100 and width -20 give right 80, and a point instance then
    // counts as outside at every x.
    s_region.right = s_region.left + Argument_GetReal(args, 2);
    s_region.bottom = s_region.top + Argument_GetReal(args, 3);
    s_region.inside = Argument_GetBool(args, 4);
    const bool notMe = Argument_GetBool(args, 5);
    ForEachRoomInstance([](CInstance* i) {
        if (Instance_IsLive(i) && RegionTakes(i)) Deactivate(i);
    });
    // Unlike instance_deactivate_all, this tests deactivated first, because the region may not
    // have taken the caller and there would be nothing to undo.
    if (notMe && self != nullptr && !self->marked && self->deactivated) Activate(self);
}

void F_InstanceActivateAll(RValue*, CInstance*, CInstance*, int32_t, RValue*) {
    ForEachRoomInstance([](CInstance* i) {
        // Both lists are walked and the flag decides, so a deactivated instance is found on
        // whichever list it stands.
        if (!i->marked && i->deactivated) Activate(i);
    });
}

void F_InstanceActivateObject(RValue*, CInstance* self, CInstance* other, int32_t, RValue* args) {
    const int32_t obj = Argument_GetInt32(args, 0);
    if (obj == kSelf || obj == kOther) {
        CInstance* i = obj == kSelf ? self : other;
        if (i != nullptr && !i->marked) Activate(i);
    } else if (obj == kAll) {
        ForEachRoomInstance([](CInstance* i) {
            if (!i->marked && i->deactivated) Activate(i);
        });
    } else if (obj >= OBJECT_INDEX_LIMIT) {
        CInstance* i = Instance_Lookup(obj);
        if (i != nullptr && !i->marked && i->deactivated) Activate(i);
    } else {
        // There is no Object_Exists test on this path: the object number is simply compared with
        // each deactivated instance and its ancestors.
        ForEachRoomInstance([obj](CInstance* i) {
            if (!i->marked && i->deactivated && IsOfObject(i, obj)) Activate(i);
        });
    }
}

void F_InstanceActivateRegion(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    s_region.left = Argument_GetReal(args, 0);
    s_region.top = Argument_GetReal(args, 1);
    s_region.right = s_region.left + Argument_GetReal(args, 2);
    s_region.bottom = s_region.top + Argument_GetReal(args, 3);
    s_region.inside = Argument_GetBool(args, 4);
    // The caller gets no special treatment here, so there is no sixth argument as in the
    // deactivating version.
    ForEachRoomInstance([](CInstance* i) {
        if (!i->marked && i->deactivated && RegionTakes(i)) Activate(i);
    });
}

void F_RoomGoto(RValue*, CInstance*, CInstance*, int32_t, RValue* args) { Command_RoomGoto(Argument_GetInt32(args, 0)); }

void F_RoomGotoPrevious(RValue*, CInstance*, CInstance*, int32_t, RValue*) {
    const int32_t current = g_RunnerGameState.currentRoom;
    // The edge is caught before Room_Previous is asked. Moving past it reports an error and
    // requests a quit, while room_previous merely answers -1.
    if (current == Room_First()) {
        Code_Error("Moving to previous room before the first room.", true);
        RoomChangeCode = kRoomChangeQuit;
        return;
    }
    Command_RoomGoto(Room_Previous(current));
}

void F_RoomGotoNext(RValue*, CInstance*, CInstance*, int32_t, RValue*) {
    const int32_t current = g_RunnerGameState.currentRoom;
    if (current == Room_Last()) {
        Code_Error("Moving to next room after the last room.", true);
        RoomChangeCode = kRoomChangeQuit;
        return;
    }
    Command_RoomGoto(Room_Next(current));
}

void F_RoomRestart(RValue*, CInstance*, CInstance*, int32_t, RValue*) {
    // Restarting is an ordinary move whose target is the current room.
    Command_RoomGoto(g_RunnerGameState.currentRoom);
}

void F_RoomPrevious(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    const int32_t room = Argument_GetInt32(args, 0);
    // The existence test comes first, so Room_Previous is never asked about an unknown room or the
    // first one.
    RValue_SetReal(result, (!Room_Exists(room) || room == Room_First()) ? -1 : Room_Previous(room));
}

void F_RoomNext(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    const int32_t room = Argument_GetInt32(args, 0);
    RValue_SetReal(result, (!Room_Exists(room) || room == Room_Last()) ? -1 : Room_Next(room));
}

// Like game_restart below, this only stores a code and returns, so nothing is torn down while the
// calling script is still running.
void F_GameEnd(RValue*, CInstance*, CInstance*, int32_t, RValue*) { RoomChangeCode = kRoomChangeEnd; }
void F_GameRestart(RValue*, CInstance*, CInstance*, int32_t, RValue*) { RoomChangeCode = kRoomChangeRestart; }

// Game saves: 0 when the save was written, -1 when it was not (the runner log says why).
void F_GameSave(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    RValue_SetReal(result, Game_Save(Argument_GetString(args, 0)) ? 0.0 : -1.0);
}
void F_GameLoad(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    // The answer is 0 whatever happens to the load, as the outcome of Game_Load is not passed on.
    RValue_SetReal(result, 0.0);
    Game_Load(Argument_GetString(args, 0));
}
void F_GameSaveBuffer(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    RValue_SetReal(result, 0.0);
    Game_SaveBuffer(Argument_GetInt32(args, 0));
}
void F_GameLoadBuffer(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    RValue_SetReal(result, 0.0);
    Game_LoadBuffer(Argument_GetInt32(args, 0));
}

void F_Sleep(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    const int32_t ms = Argument_GetInt32(args, 0);
    // Milliseconds times 1000 in 32-bit arithmetic (wrapping as the original does), capped.
    int64_t us = static_cast<int32_t>(static_cast<uint32_t>(ms) * 1000u);
    // The multiplication can wrap: 3000000 ms becomes 3000000000, which is -1294967296 as a signed
    // 32-bit value, so there is no sleep. 5000 ms gives 5000000, which the next line caps at three
    // seconds.
    if (us <= 0) return;
    if (us > 3000000) us = 3000000;
    // In slices, so that a stop signal ends the game without waiting out the sleep. The sleep
    // pumps messages, which acts on the signal and clears its pending flag: the signal itself
    // is what is tested.
    constexpr int64_t kSlice = 50000;
    // A sleep of 120000 microseconds runs as 50000, 50000 and 20000. The signal is tested before
    // each slice, so at most one slice is slept after it arrives.
    while (us > 0 && Host_StopSignal() == 0) {
        const int64_t now = us < kSlice ? us : kSlice;
        Timing_Sleep(now);
        us -= now;
    }
}

// Serves both transition_define and transition_exists, ignoring their arguments and answering -1.
void F_TransitionNotAvailable(RValue* result, CInstance*, CInstance*, int32_t, RValue*) { RValue_SetReal(result, -1); }

}  // namespace

namespace {

// The group in its order: motion and planning, collision queries, instances, rooms, the game,
// then the geometry tests. The registration flag marks the planners that write paths.
const BuiltinRegistration kFunctions[] = {
    {"move_random", F_MoveRandom, 2},
    {"place_free", F_PlaceFree, 2},
    {"place_empty", F_PlaceEmpty, 2},
    {"place_meeting", F_PlaceMeeting, 3},
    {"place_snapped", F_PlaceSnapped, 2},
    {"move_snap", F_MoveSnap, 2},
    {"move_towards_point", F_MoveTowardsPoint, 3},
    {"move_contact", F_MoveContact, 1},
    {"move_contact_solid", F_MoveContactSolid, 2},
    {"move_contact_all", F_MoveContactAll, 2},
    {"move_outside_solid", F_MoveOutsideSolid, 2},
    {"move_outside_all", F_MoveOutsideAll, 2},
    {"move_bounce", F_MoveBounceSolid, 1},
    {"move_bounce_solid", F_MoveBounceSolid, 1},
    {"move_bounce_all", F_MoveBounceAll, 1},
    {"move_wrap", F_MoveWrap, 3},
    {"motion_set", F_MotionSet, 2},
    {"motion_add", F_MotionAdd, 2},
    {"distance_to_point", F_DistanceToPoint, 2},
    {"distance_to_object", F_DistanceToObject, 1},
    {"path_start", F_PathStart, 4},
    {"path_end", F_PathEnd, 0},
    {"mp_linear_step", F_MpLinearStep, 4},
    {"mp_linear_path", F_MpLinearPath, 5, 1},
    {"mp_linear_step_object", F_MpLinearStepObject, 4},
    {"mp_linear_path_object", F_MpLinearPathObject, 5, 1},
    {"mp_potential_settings", F_MpPotentialSettings, 4},
    {"mp_potential_step", F_MpPotentialStep, 4},
    {"mp_potential_path", F_MpPotentialPath, 6, 1},
    {"mp_potential_step_object", F_MpPotentialStepObject, 4},
    {"mp_potential_path_object", F_MpPotentialPathObject, 6, 1},
    {"mp_grid_create", F_MpGridCreate, 6, 1},
    {"mp_grid_destroy", F_MpGridDestroy, 1, 1},
    {"mp_grid_clear_all", F_MpGridClearAll, 1, 1},
    {"mp_grid_clear_cell", F_MpGridClearCell, 3, 1},
    {"mp_grid_clear_rectangle", F_MpGridClearRectangle, 5, 1},
    {"mp_grid_add_cell", F_MpGridAddCell, 3, 1},
    {"mp_grid_get_cell", F_MpGridGetCell, 3, 1},
    {"mp_grid_add_rectangle", F_MpGridAddRectangle, 5, 1},
    {"mp_grid_add_instances", F_MpGridAddInstances, 3, 1},
    {"mp_grid_path", F_MpGridPath, 7, 1},
    {"mp_grid_draw", F_MpGridDraw, 1, 1},
    {"mp_grid_to_ds_grid", F_MpGridToDsGrid, 2, 1},
    {"collision_point", F_CollisionPoint, 5},
    {"collision_rectangle", F_CollisionRectangle, 7},
    {"collision_circle", F_CollisionCircle, 6},
    {"collision_ellipse", F_CollisionEllipse, 7},
    {"collision_line", F_CollisionLine, 7},
    {"instance_find", F_InstanceFind, 2},
    {"instance_exists", F_InstanceExists, 1},
    {"instance_number", F_InstanceNumber, 1},
    {"instance_position", F_InstancePosition, 3},
    {"instance_nearest", F_InstanceNearest, 3},
    {"instance_furthest", F_InstanceFurthest, 3},
    {"instance_place", F_InstancePlace, 3},
    {"instance_create", F_InstanceCreate, 3},
    {"instance_copy", F_InstanceCopy, 1},
    {"instance_change", F_InstanceChange, 2},
    {"instance_destroy", F_InstanceDestroy, 0},
    {"instance_sprite", F_InstanceSprite, 1},
    {"position_empty", F_PositionEmpty, 2},
    {"position_meeting", F_PositionMeeting, 3},
    {"position_destroy", F_PositionDestroy, 2},
    {"position_change", F_PositionChange, 4},
    {"instance_deactivate_all", F_InstanceDeactivateAll, 1},
    {"instance_deactivate_object", F_InstanceDeactivateObject, 1},
    {"instance_deactivate_region", F_InstanceDeactivateRegion, 6},
    {"instance_activate_all", F_InstanceActivateAll, 0},
    {"instance_activate_object", F_InstanceActivateObject, 1},
    {"instance_activate_region", F_InstanceActivateRegion, 5},
    {"room_goto", F_RoomGoto, 1},
    {"room_goto_previous", F_RoomGotoPrevious, 0},
    {"room_goto_next", F_RoomGotoNext, 0},
    {"room_previous", F_RoomPrevious, 1},
    {"room_next", F_RoomNext, 1},
    {"room_restart", F_RoomRestart, 0},
    {"game_end", F_GameEnd, 0},
    {"game_restart", F_GameRestart, 0},
    {"game_load", F_GameLoad, 1},
    {"game_save", F_GameSave, 1},
    {"game_save_buffer", F_GameSaveBuffer, 1},
    {"game_load_buffer", F_GameLoadBuffer, 1},
    {"transition_define", F_TransitionNotAvailable, 2},
    {"transition_exists", F_TransitionNotAvailable, 1},
    {"sleep", F_Sleep, 1},
    {"point_in_rectangle", F_PointInRectangle, 6},
    {"point_in_triangle", F_PointInTriangle, 8},
    {"point_in_circle", F_PointInCircle, 5},
    {"rectangle_in_rectangle", F_RectangleInRectangle, 8},
    {"rectangle_in_triangle", F_RectangleInTriangle, 10},
    {"rectangle_in_circle", F_RectangleInCircle, 7},
};
// Stops the build when an entry is lost or added unnoticed, so the number must change with the
// table. It counts names, not handlers: move_bounce and move_bounce_solid share one.
static_assert(std::size(kFunctions) == 91, "91 built-ins in the group");

}  // namespace

void InitGameFunctions() { Function_AddFamily(kFunctions, std::size(kFunctions)); }
