#include "runner/Room_Run.h"
#include "runner/Runner_Extensions.h"
#include "runner/Input_VirtualButtons.h"
#include "runner/Runner_SoundHost.h"

#include <cstdio>
#include <utility>

#include "foundation/Console.h"
#include "foundation/MemoryManager.h"
#include "data/DS_Functions.h"
#include "runner/Event_Class.h"
#include "runner/Async_Request.h"
#include "runner/Dialog_Main.h"
#include "runner/Event_Dispatch.h"
#include "runner/GameFile_Load.h"
#include "runner/Instance.h"
#include "runner/Instance_List.h"
#include "runner/Object_Class.h"
#include "runner/Room.h"
#include "runner/Room_Layers.h"
#include "runner/Room_List.h"
#include "runner/RunnerGameState.h"
#include "runner/Runner_Globals.h"
#include "runner/Runner_Graphics.h"
#include "runner/Runner_MainLoop.h"
#include "runner/Runner_Options.h"
#include "runner/Runner_Particles.h"
#include "runner/Runner_Startup.h"
#include "vm/Code_Entry.h"
#include "vm/Code_Error.h"
#include "vm/VM_Context.h"
#include "runner/Variable_Host.h"
#include "runner/Game_Save.h"
#include "runner/Instance_StepStart.h"
#include "runner/MotionGrid.h"
#include "runner/Path_Class.h"
#include "runner/Runner_Physics.h"
#include "runner/TimeLine_Class.h"

std::vector<CRoom*> g_RoomCopies;
std::vector<CInstance*> g_HeldOverInstances;

namespace {

void ClearHeldOver() {
    for (CInstance* i : g_HeldOverInstances) Instance_Delete(i);
    g_HeldOverInstances.clear();
    g_HeldOverInstances.reserve(10);
}

void DestroyCopies() {
    for (CRoom*& r : g_RoomCopies) {
        if (r == Run_Room) Run_Room = nullptr;
        Room_Delete(r);
        r = nullptr;
    }
    g_RoomCopies.clear();
    Run_Room = nullptr;
}

// Runs code with errors reported as non-fatal.
void RunCode(CCode* code, CInstance* self) {
    if (code == nullptr) return;
    RValue result = RValue_MakeUndefined();
    Code_ExecuteChecked(self, self, code, &result);
    RValue_Release(&result);
}

void RemoveMarkedOfCurrent() {
    if (Run_Room != nullptr) Run_Room->RemoveMarked();
}

// A copy of an instance outside every list (held over between rooms).
CInstance* DetachedCopy(const CInstance* from) {
    CInstance* c = new CInstance(from->x, from->y, from->id, from->objectIndex, false);
    c->Copy(from, false);
    return c;
}

// Every live instance is a root of the object collector: those in the id table, those kept in
// persistent rooms while away, and those held over between rooms.
void MarkInstances(GCMarker& marker) {
    Instance_ForEach([](CInstance* i, void* user) { static_cast<GCMarker*>(user)->Object(i); }, &marker);
    for (CRoom* room : g_RoomCopies) {
        if (room == nullptr) continue;
        for (CInstance* i = room->active.head; i != nullptr; i = i->next) marker.Object(i);
        for (CInstance* i = room->deactivatedList.head; i != nullptr; i = i->next) marker.Object(i);
    }
    for (CInstance* i : g_HeldOverInstances) marker.Object(i);
}

}  // namespace

void Room_SetCurrent(CRoom* room) {
    if (room == Run_Room) return;
    // The step starts take the current room's active instances only.
    Room_LeaveStepStarts(Run_Room);
    Run_Room = room;
    Room_JoinStepStarts(room);
}

void Run_InitState() {
    g_bRunning = false;
    g_bDebuggerPaused = false;
    g_bDrawEventEnabled = true;
    g_StepCounter = 0;
    RoomChangeCode = kRoomChangeNone;
    RunnerGameState& s = g_RunnerGameState;
    s.score = 0;
    s.lives = -1;
    s.health = 100.0;
    s.showScore = 1;
    s.showLives = 0;
    s.showHealth = 0;
    s.cursorSprite = -1;
    s.transitionKind = 0;
    s.viewCurrent = 0;
    s.asyncLoadMap = -1;
}

void Command_RoomGoto(int32_t room) {
    if (!Room_Exists(room)) {
        char text[64];
        std::snprintf(text, sizeof text, "Unexisting room number: %d", room);
        Code_Error(text, true);
        RoomChangeCode = kRoomChangeQuit;
        return;
    }
    RoomChangeCode = room;
}

bool Run_StartFirstRoom() {
    const int32_t first = Room_First();
    if (!Room_Exists(first)) {
        g_pRunnerLog->Output("StartGame: the room order names no room to start\n");
        return true;
    }
    Room_Start(first, true);
    if (Runner_HeadlessExitReached()) return false;
    if (RoomChangeCode >= 0) {
        const int32_t next = RoomChangeCode;
        Room_End(false);
        Room_Start(next, false);
    }
    return true;
}

void StartGame() {
    g_pRunnerLog->Output("StartGame()\n");
    // The answers remembered from the last lookups belong to the game before (or to this one
    // before its restart): another game's sprite 0 may have another frame count, and this
    // game's rooms and lists may lie where that one's lay.
    Instances_ForgetStepStartCaches();
    InstanceList_ForgetOrder();
    Room_ForgetRemovalProof();
    Step_ForgetProofs();
    ObjectLists_Rebuild();
    RunnerGameState& s = g_RunnerGameState;
    s.score = 0;
    s.lives = -1;
    s.cursorSprite = -1;
    s.transitionKind = 0;
    g_StepCounter = 0;
    RoomChangeCode = kRoomChangeNone;
    DestroyCopies();
    g_RoomCopies.assign(static_cast<size_t>(Room_Count()), nullptr);
    ClearHeldOver();
    if (g_ExtensionHooks.runInit != nullptr && !g_ExtensionHooks.runInit()) return;
    // The cursor the options show, whatever the game before the restart left.
    if (g_RunnerGraphics.setCursor != nullptr) g_RunnerGraphics.setCursor(g_GameOptions.showCursor ? 0 : -1);
    if (!g_RunnerEntry.waitingForDebugger) {
        // A headless run has ended inside the room start: nothing of the game runs after it.
        if (!Run_StartFirstRoom()) return;
    }
    g_pRunnerLog->Output("StartGame() - DONE\n");
    MemoryManager::PrintTotalUsed();
}

void Room_Start(int32_t r, bool first) {
    RoomChangeCode = kRoomChangeNone;
    // The particles of the built-in effects do not outlive their room.
    if (g_RunnerParticles.roomStart != nullptr) g_RunnerParticles.roomStart();
    if (!Room_Exists(r)) {
        Command_RoomGoto(r);  // reports the missing room and quits
        return;
    }
    if (static_cast<int32_t>(g_RoomCopies.size()) <= r) g_RoomCopies.resize(static_cast<size_t>(r) + 1, nullptr);
    g_RunnerGameState.currentRoom = r;
    CRoom*& slot = g_RoomCopies[static_cast<size_t>(r)];
    bool fresh = false;
    if (slot == nullptr) {
        slot = Room_New();
        Room_SetCurrent(slot);
        slot->CopyFrom(Room_Get(r), true);
        fresh = true;
    } else {
        // A persistent room comes back: its instances rejoin their objects and the id table.
        Room_SetCurrent(slot);
        for (CInstance* i = slot->active.head; i != nullptr; i = i->next) {
            if (i->object != nullptr) i->object->AddInstance(i);
            Instance_HashInsert(i);
        }
        for (CInstance* i = slot->deactivatedList.head; i != nullptr; i = i->next) Instance_HashInsert(i);
    }
    CRoom* room = slot;
    Layers_BuildForRoom(room);
    if (g_RunnerGraphics.updateRenderSize != nullptr) g_RunnerGraphics.updateRenderSize();

    // Instances carried over from the last room.
    for (CInstance* held : g_HeldOverInstances) {
        CInstance* target = Instance_Lookup(held->id);
        if (target != nullptr && !target->deactivated) {
            target->Copy(held, true);
        } else {
            target = new CInstance(held->x, held->y, held->id, held->objectIndex, true);
            target->Copy(held, true);
            room->AddInstance(target);
        }
        RunnerPhysics_RecreateBody(target, room);
        target->carried = 1;
        Instance_Delete(held);
    }
    g_HeldOverInstances.clear();

    if (fresh) {
        // Taken out of the room: the create events below may not disturb the walk.
        const std::vector<int32_t> ids = std::move(room->createdIds);
        for (int32_t id : ids) {
            CInstance* i = Instance_Lookup(id);
            if (i == nullptr) continue;
            if (i->carried) {
                i->carried = 0;
                continue;
            }
            if (i->marked) continue;
            if (!ObjectLists_ObjectLacks(EVENT_CREATE, 0, i->objectIndex))
                Event_PerformObject(i, i, i->objectIndex, EVENT_CREATE, 0);
            if (i->creationCode != nullptr) RunCode(i->creationCode, i);
            i->created = 1;
        }
        room->createdIds.clear();
    }
    RemoveMarkedOfCurrent();
    if (first) {
        Event_PerformAll(EVENT_OTHER, OTHER_GAME_START);
        RemoveMarkedOfCurrent();
    }
    if (fresh && room->creationCode != nullptr) {
        if (g_VMObjectRuntime && g_VMHooks.globalObject != nullptr) {
            // The global object is self and other of the room's code.
            RValue result = RValue_MakeUndefined();
            // Not an instance: the code reaches only what every object has (see VM_BuiltinSelf).
            Code_ExecuteChecked(reinterpret_cast<CInstance*>(g_VMHooks.globalObject()),
                                reinterpret_cast<CInstance*>(g_VMHooks.globalObject()), room->creationCode, &result);
            RValue_Release(&result);
        } else {
            CInstance* temp = new CInstance(0.0f, 0.0f, 0, 0, false);
            RunCode(room->creationCode, temp);
            Instance_Delete(temp);
        }
        // A headless run ends right here, before the room start events.
        if (g_bHeadless) {
            Runner_HeadlessExitPoint();
            return;
        }
    }
    if (Run_Room == room) {
        Event_PerformAll(EVENT_OTHER, OTHER_ROOM_START);
        RemoveMarkedOfCurrent();
    }
}

void Room_End(bool ending) {
    Layers_RemoveAll();
    CRoom* room = Run_Room;
    if (room == nullptr) return;
    room->RemoveMarked();
    const int32_t savedCode = RoomChangeCode;
    RoomChangeCode = kRoomChangeNone;
    Event_PerformAll(EVENT_OTHER, OTHER_ROOM_END);
    room->RemoveMarked();
    if (ending) {
        Event_PerformAll(EVENT_OTHER, OTHER_GAME_END);
        room->RemoveMarked();
    }
    RoomChangeCode = savedCode;
    VirtualKey_DeleteAll();

    ClearHeldOver();
    for (CInstance* i = room->active.head; i != nullptr; i = i->next) {
        if (!i->persistent || i->marked || i->deactivated) continue;
        g_HeldOverInstances.push_back(DetachedCopy(i));
        Instance_SetMarked(i, 1);
    }
    room->RemoveMarked();

    const int32_t index = g_RunnerGameState.currentRoom;
    if (!room->persistent) {
        if (index >= 0 && index < static_cast<int32_t>(g_RoomCopies.size()) &&
            g_RoomCopies[static_cast<size_t>(index)] == room)
            g_RoomCopies[static_cast<size_t>(index)] = nullptr;
        Run_Room = nullptr;
        Room_Delete(room);
    } else {
        // The instances stay in the room copy for the next visit, out of their objects' lists
        // and the id table meanwhile.
        for (CInstance* i = room->active.head; i != nullptr; i = i->next) {
            if (i->object != nullptr) i->object->RemoveInstance(i);
            Instance_HashRemoveInstance(i);
        }
        for (CInstance* i = room->deactivatedList.head; i != nullptr; i = i->next) Instance_HashRemoveInstance(i);
        Room_SetCurrent(nullptr);
    }
    Instance_ClearPending(&ActivationChangedInstances);
}

void Room_Goto(int32_t room) {
    Room_End(false);
    Room_Start(room, false);
}

void Game_End() {
    Game_CancelQueuedLoad();
    // The room end and game end events run before the extensions' end functions, whatever
    // those answer.
    Room_End(true);
    DestroyCopies();
    g_RunnerGameState.currentRoom = -1;
    if (g_ExtensionHooks.runFinal != nullptr && !g_ExtensionHooks.runFinal()) return;
    if (g_RunnerGraphics.setCursor != nullptr) g_RunnerGraphics.setCursor(0);
    if (g_SoundHooks.stopAll != nullptr) g_SoundHooks.stopAll();
    if (g_RunnerGraphics.gameEnd != nullptr) g_RunnerGraphics.gameEnd();
}

void Room_FreeRunState() {
    // The layers point into the room copies' descriptions: they go first.
    Layers_RemoveAll();
    DestroyCopies();
    ClearHeldOver();
    Instance_DeleteAll();
}

int32_t* Room_CurrentSpeedField() { return Run_Room != nullptr ? &Run_Room->speed : nullptr; }

void Event_GetCurrentInfo(int32_t* type, int32_t* number, int32_t* object, int32_t* action) {
    *type = g_RunnerGameState.eventType;
    *number = g_RunnerGameState.eventNumber;
    *object = g_RunnerGameState.eventObject;
    *action = g_RunnerGameState.eventAction;
}

void ObjectRoom_Init() {
    Object_Init();
    Room_Init();
    GC_AddRootSource(MarkInstances);
    GC_AddRootSource(DS_MarkValues);
}

void ObjectRoom_Shutdown() {
    Room_FreeRunState();
    Dialog_GameEnd();
    Async_FreeAll();
    Room_FreeAll();
    if (g_RunnerEntry.leaveRecordsAtExit)
        Object_LeaveAtExit();
    else
        Object_FreeAll();
    Path_FreeAll();
    TimeLine_FreeAll();
    MotionGrid_FreeAll();
    Layers_ReleaseAll();
}
