// Making, re-typing, copying and deleting instances.
#include "runner/Instance.h"
#include "runner/Instance_List.h"
#include "runner/Instance_Skeleton.h"

#include "foundation/MemoryBudget.h"
#include "foundation/MemoryManager.h"
#include "runner/Event_Class.h"
#include "runner/Object_Class.h"
#include "runner/Room.h"
#include "runner/Runner_Physics.h"
#include "script_objects/JS_Function.h"
#include "vm/Code_Variable.h"
#include "vm/VM_Context.h"
#include "vm/Variable_List.h"

// The event serial (defined with the dispatchers): new instances take its current value.
extern uint64_t g_EventSerial;

namespace {
int32_t InstanceSlotCount() { return Variable_IsOldFormat() ? 0 : Variable_InstanceNameCount(); }
}  // namespace

CInstance::CInstance(float px, float py, int32_t instanceId, int32_t objIndex, bool addToObjectLists)
    : QVObjectBase(InstanceSlotCount(), VALUE_UNSET, PooledSlots{}) {
    m_objectType = TYPE_INSTANCE;
    stamp = g_EventSerial;
    SetObject(objIndex, addToObjectLists);
    x = xstart = xprevious = px;
    y = ystart = yprevious = py;
    id = instanceId;
    m_tableIndex = ObjectTable_Add(this);
    MemoryBudget_Charge(Instance_BudgetBytes());
    // The object runtime reaches the built-in instance variables through accessor pairs.
    if (g_VMObjectRuntime) JS_AddInstanceAccessors(this);
}

void CInstance::SetObject(int32_t objIndex, bool addToObjectLists) {
    if (object != nullptr) {
        object->RemoveInstance(this);
        object = nullptr;
    }
    objectIndex = objIndex == -1 ? 0 : objIndex;
    CObject* o = Object_Lookup(objIndex);
    if (o == nullptr) return;
    object = o;
    if (addToObjectLists) o->AddInstance(this);
    maskIndex = o->mask;
    depth = static_cast<float>(o->depth);
    solid = o->Solid() ? 1 : 0;
    visible = o->Visible() ? 1 : 0;
    persistent = o->Persistent() ? 1 : 0;
    SetSpriteIndex(o->sprite);
    bboxDirty = 1;
}

void CInstance::ChangeObject(int32_t objIndex) {
    Instance_AddPending(&ChangedObjectInstances, this);
    if (oldObject == nullptr) oldObject = object;
    // Its nodes stay in the old object's lists until the change is applied: a walk over them
    // must not take it as one of that object's own.
    ObjectInstanceList_NoteStamp(this);
    objectIndex = objIndex;
    object = Object_Lookup(objIndex);
    if (object == nullptr) return;
    maskIndex = object->mask;
    depth = static_cast<float>(object->depth);
    solid = object->Solid() ? 1 : 0;
    visible = object->Visible() ? 1 : 0;
    persistent = object->Persistent() ? 1 : 0;
    SetSpriteIndex(object->sprite);
    Instance_AddPending(&g_DepthChangedInstances, this);
    RunnerPhysics_RecreateBody(this, Run_Room);
    bboxDirty = 1;
}

void CInstance::ApplyObjectChange() {
    if (oldObject != nullptr) {
        oldObject->RemoveInstance(this);
        oldObject = nullptr;
    } else if (object != nullptr) {
        object->RemoveInstance(this);
    }
    // One still waiting in the deactivated list (brought back in this phase) joins its object's
    // lists when it leaves that list (CRoom::UpdateDeactivation), and only then.
    const bool waiting = Run_Room != nullptr && listing.roomList == &Run_Room->deactivatedList;
    if (object != nullptr && !waiting) object->AddInstance(this);
}

void CInstance::Copy(const CInstance* from, bool addToObjectLists) {
    // Both as the last step start left them: the copy is what the other reads as now.
    from->TakeStepStarts();
    TakeStepStarts();
    ++g_InstanceTimelineSerial;
    if (object != nullptr) object->RemoveInstance(this);
    carried = 0;
    id = from->id;
    // An instance on a layer stays on it; one that is not takes the layer of the copied one.
    if (!onLayer) layer = from->layer;
    spriteIndex = from->spriteIndex;
    imageIndex = from->imageIndex;
    imageSpeed = from->imageSpeed;
    imageXscale = from->imageXscale;
    imageYscale = from->imageYscale;
    imageAngle = from->imageAngle;
    imageAlpha = from->imageAlpha;
    imageBlend = from->imageBlend;
    maskIndex = from->maskIndex;
    depth = from->depth;
    precise = from->precise;
    x = from->x;
    y = from->y;
    xstart = from->xstart;
    ystart = from->ystart;
    xprevious = from->xprevious;
    yprevious = from->yprevious;
    direction = from->direction;
    speed = from->speed;
    friction = from->friction;
    gravityDirection = from->gravityDirection;
    gravity = from->gravity;
    hspeed = from->hspeed;
    vspeed = from->vspeed;
    bboxDirty = from->bboxDirty;
    bboxLeft = from->bboxLeft;
    bboxTop = from->bboxTop;
    bboxRight = from->bboxRight;
    bboxBottom = from->bboxBottom;
    visible = from->visible;
    solid = from->solid;
    persistent = from->persistent;
    objectIndex = from->objectIndex;
    object = from->object;
    if (addToObjectLists && object != nullptr) object->AddInstance(this);
    SetAlarms(from->alarmBlock);
    // The named variables: a copy of the other's list (one without a list has none).
    if (from->m_properties != nullptr && m_properties != from->m_properties) {
        if (m_properties == nullptr) m_properties = new CVariableList();
        m_properties->CopyFrom(from->m_properties);
    } else if (from->m_properties == nullptr && m_properties != nullptr) {
        m_properties->Clear();
    }
    // Instance-variable slots: as many as the source has (the block grows when short).
    if (from->m_slotCount > m_slotCapacity) {
        const int32_t old = m_slotCapacity;
        QVObjectBase_ResizeSlots(this, from->m_slotCount);
        for (int32_t i = old; i < from->m_slotCount; ++i) {
            m_slots[i].v64 = 0;
            m_slots[i].flags = 0;
            m_slots[i].kind = VALUE_UNSET;
        }
        if (m_slotCount < from->m_slotCount) m_slotCount = from->m_slotCount;
    }
    for (int32_t i = 0; i < from->m_slotCount; ++i) {
        RValue_Release(&m_slots[i]);
        COPY_RValue(&m_slots[i], &from->m_slots[i]);
    }
    Instance_SetMarked(this, from->marked);
    Instance_SetDeactivated(this, from->deactivated);
    pathIndex = from->pathIndex;
    pathPosition = from->pathPosition;
    pathPositionPrevious = from->pathPositionPrevious;
    pathSpeed = from->pathSpeed;
    pathScale = from->pathScale;
    pathOrientation = from->pathOrientation;
    pathEndAction = from->pathEndAction;
    timelineIndex = from->timelineIndex;
    timelinePrevious = from->timelinePrevious;
    timelinePosition = from->timelinePosition;
    timelineSpeed = from->timelineSpeed;
    timelineRunning = from->timelineRunning;
    timelineLoop = from->timelineLoop;
    creationCode = from->creationCode;
    outside = from->outside;
    // The copied instance's skeleton: same animation, time, skin and attachments.
    if (from->skeleton != nullptr && g_InstanceSkeletons.copy != nullptr) {
        Instance_FreeSkeleton(this);
        skeleton = g_InstanceSkeletons.copy(from->skeleton);
    }
    // The position was copied as it lies: a copy not at rest counts as a motion set, as the
    // lists count one that joins them.
    if (!Instance_AtRest(this)) ++g_InstanceMotionSerial;
}

void Instance_Delete(CInstance* instance) {
    if (instance == nullptr) return;
    if (instance->marked) InstanceList_MarkedGone();
    if (instance->physics != nullptr && g_PhysicsHooks.destroyBody != nullptr) g_PhysicsHooks.destroyBody(instance);
    // Out of every object list that holds it (an instance whose object change is pending is
    // still filed under its old object): its own nodes lead to them, no walk of the parents.
    ObjectInstanceList_RemoveEverywhere(instance);
    instance->object = instance->oldObject = nullptr;
    if (instance->m_tableIndex >= 0) ObjectTable_Remove(instance->m_tableIndex);
    instance->m_tableIndex = -1;
    delete instance;
}
