/*
 * Carries out instance commands on values that are already resolved, and guards each against a
 * missing instance, object, sprite or room. Creating, destroying and changing an instance wrap the
 * state change in its events, and the order of flag, event and change matters. Destroying only
 * marks the instance, so pointers to it stay usable while events are still running. The movement
 * commands work through the instance's setters.
 */
#include "runner/Instance_Commands.h"

#include <cmath>
#include <cstdio>

#include "runner/Event_Class.h"
#include "runner/Instance.h"
#include "runner/Instance_List.h"
#include "runner/Object_Class.h"
#include "runner/Room.h"
#include "runner/Room_Run.h"
#include "runner/Sprite_Shape.h"
#include "runner/Variable_Host.h"
#include "vm/Code_Error.h"

namespace {
void ErrorWithNumber(const char* text, int32_t n, bool fatal) {
    char message[160];
    std::snprintf(message, sizeof message, "%s%d", text, n);
    Code_Error(message, fatal);
}
}  // namespace

CInstance* Command_CreateInstance(int32_t objectIndex, float x, float y) {
    if (!Object_Exists(objectIndex)) {
        ErrorWithNumber("Creating instance for non-existing object: ", objectIndex, false);
        return nullptr;
    }
    if (Run_Room == nullptr) return nullptr;
    // Room in the budget is checked before anything is made, so a full budget leaves no half-made
    // instance and runs no create event.
    if (!Instance_BudgetHasRoom()) {
        Instance_ReportBudgetFull("instance_create");
        return nullptr;
    }
    CInstance* i = Run_Room->CreateInstance(x, y, objectIndex);
    Event_Perform(i, i, EVENT_CREATE, 0);
    // Set only once the create event has returned. The event may have destroyed the instance, so
    // the caller can receive one that is already marked.
    i->created = 1;
    return i;
}

void Command_DestroyInstance(CInstance* i) {
    if (i == nullptr || i->marked) return;
    if (!i->destroyed) {
        // Set before the event, so that a destroy call from inside it does not run the event
        // again.
        i->destroyed = 1;
        Event_Perform(i, i, EVENT_DESTROY, 0);
    }
    Instance_SetMarked(i, 1);
}

void Command_ChangeInstance(CInstance* i, int32_t objectIndex, bool performEvents) {
    if (!Object_Exists(objectIndex)) {
        ErrorWithNumber("Asking to change into non-existing object: ", objectIndex, false);
        return;
    }
    // Into its own object nothing happens; an instance already destroyed gets no second
    // destroy event.
    if (i == nullptr || objectIndex == i->objectIndex) return;
    // The destroy event runs while the instance still has its old object, the create event once it
    // has the new one.
    if (performEvents && !i->destroyed) Event_Perform(i, i, EVENT_DESTROY, 0);
    i->ChangeObject(objectIndex);
    if (performEvents) Event_Perform(i, i, EVENT_CREATE, 0);
}

void Command_SetSprite(CInstance* i, int32_t sprite) {
    SpriteInfo info{};
    // The sprite is checked before the instance, so a bad index is reported even when there is no
    // instance. info is only filled to make the query.
    if (sprite < 0 || g_VariableDrawing.spriteInfo == nullptr || !g_VariableDrawing.spriteInfo(sprite, &info)) {
        ErrorWithNumber("Setting instance to non-existing sprite: ", sprite, false);
        return;
    }
    if (i != nullptr) i->SetSpriteIndex(sprite);
}

int32_t Command_InstanceNumber(int32_t reference) {
    int32_t n = 0;
    if (reference == -3) {
        if (Run_Room != nullptr)
            for (CInstance* i = Run_Room->active.head; i != nullptr; i = i->next) n += Instance_IsLive(i) ? 1 : 0;
    } else if (reference >= OBJECT_INDEX_LIMIT) {
        n = Instance_IsLive(Instance_Lookup(reference)) ? 1 : 0;
    } else if (const CObject* o = Object_Lookup(reference)) {
        for (ObjectInstanceNode* node = o->allInstances.head; node != nullptr; node = node->next)
            n += Instance_IsLive(node->instance) ? 1 : 0;
        // Instances changed into the object during this phase join its lists after the phase.
        for (int32_t k = 0; k < ChangedObjectInstances.count; ++k) {
            const CInstance* i = static_cast<const CInstance*>(ChangedObjectInstances.items[k]);
            // ApplyObjectChange clears oldObject when it files the instance under its new object,
            // so this test avoids counting it twice.
            if (i->objectIndex == reference && i->oldObject != nullptr && Instance_IsLive(i)) ++n;
        }
    }
    return n;
}

void Command_MoveSnap(CInstance* i, float h, float v) {
    if (i == nullptr) return;
    // With a grid of 16, x = 24 is 1.5 cells and goes to 32; x = 40 is 2.5 cells and goes to 32 as
    // well.
    const double x = h > 0.0f ? std::nearbyint(double(i->x) / h) * h : i->x;
    const double y = v > 0.0f ? std::nearbyint(double(i->y) / v) * v : i->y;
    i->SetPosition(static_cast<float>(x), static_cast<float>(y));
}

void Command_MoveWrap(CInstance* i, bool horizontal, bool vertical) {
    if (i == nullptr || Run_Room == nullptr) return;
    SpriteShape s;
    double w = 0.0, h = 0.0;
    if (Sprite_GetShape(i->spriteIndex, &s)) {
        w = double(s.width) * i->imageXscale;
        h = double(s.height) * i->imageYscale;
    }
    const double W = Run_Room->width, H = Run_Room->height;
    if (horizontal) {
        // The direction test keeps a wrapped instance from being sent straight back. In a room 640
        // wide, a 32-pixel sprite at x = -5 moving left goes to 667, which is past the right edge
        // but not moving right. Without a sprite, w stays 0.
        if (i->hspeed < 0.0f && i->x < 0.0f)
            i->SetPosition(static_cast<float>(W + i->x + w), i->y);
        else if (i->hspeed > 0.0f && i->x >= W)
            i->SetPosition(static_cast<float>(i->x - W - w), i->y);
    }
    // i->x is read afresh here, so a horizontal wrap made just above is kept.
    if (vertical) {
        if (i->vspeed < 0.0f && i->y < 0.0f)
            i->SetPosition(i->x, static_cast<float>(H + i->y + h));
        else if (i->vspeed > 0.0f && i->y >= H)
            i->SetPosition(i->x, static_cast<float>(i->y - H - h));
    }
}

void Command_MoveTowardsPoint(CInstance* i, float x, float y, float speed) {
    if (i == nullptr) return;
    i->SetHspeed(x - i->x);
    i->SetVspeed(y - i->y);
    // Speed goes last: the two components first hold the whole distance to the point, and this
    // replaces their length. An offset of (30, 40) at speed 5 becomes (3, 4).
    i->SetSpeed(speed);
}
