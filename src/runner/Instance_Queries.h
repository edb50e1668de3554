// The questions scripts ask about the instances of the current room (which one is at a point,
// meets a shape, is nearest or furthest, would be met elsewhere) and the commands that move an
// instance until it touches or leaves others, or bounce it off them.
//
// "which" selects candidates: -3 every active instance (the room's active list), 100000 and up
// an instance id, anything else an object index (its instances and its descendants'). Marked
// and deactivated instances are never candidates.
#pragma once

#include <cstdint>

class CInstance;

constexpr int32_t kWhichAll = -3;

// Calls fn for each candidate in selection order until fn answers true; answers that instance
// (null when none).
template <typename Fn>
CInstance* Instance_FindCandidate(int32_t which, Fn fn);

CInstance* Command_CollisionPoint(CInstance* self, float x, float y, int32_t which, bool precise, bool notMe);
CInstance* Command_CollisionRectangle(CInstance* self, float x1, float y1, float x2, float y2, int32_t which,
                                      bool precise, bool notMe);
CInstance* Command_CollisionEllipse(CInstance* self, float x1, float y1, float x2, float y2, int32_t which,
                                    bool precise, bool notMe);
CInstance* Command_CollisionLine(CInstance* self, float x1, float y1, float x2, float y2, int32_t which,
                                 bool precise, bool notMe);
CInstance* Command_InstancePosition(float x, float y, int32_t which);
bool Command_PositionMeeting(float x, float y, int32_t which);
CInstance* Command_InstanceNearest(float x, float y, int32_t which);
CInstance* Command_InstanceFurthest(float x, float y, int32_t which);
CInstance* Command_InstancePlace(CInstance* self, float x, float y, int32_t which);
bool Command_PlaceMeeting(CInstance* self, int32_t which, float x, float y);
bool Command_PlaceEmpty(CInstance* self, float x, float y);
bool Command_PlaceFree(CInstance* self, float x, float y);
void Command_MoveContact(CInstance* self, float direction, float maxDistance, bool all);
bool Command_MoveOutside(CInstance* self, float direction, float maxDistance, bool all);
void Command_MoveBounce(CInstance* self, bool advanced, bool all);
void Command_PositionDestroy(float x, float y);
void Command_PositionChange(float x, float y, int32_t objectIndex, bool performEvents);

// ---------------------------------------------------------------------------------------------

#include "runner/Instance.h"
#include "runner/Object_Class.h"
#include "runner/Room.h"

template <typename Fn>
CInstance* Instance_FindCandidate(int32_t which, Fn fn) {
    if (which == kWhichAll) {
        if (Run_Room == nullptr) return nullptr;
        for (CInstance* i = Run_Room->active.head; i != nullptr;) {
            CInstance* next = i->next;
            if (Instance_IsLive(i) && fn(i)) return i;
            i = next;
        }
    } else if (which >= OBJECT_INDEX_LIMIT) {
        CInstance* i = Instance_Lookup(which);
        if (Instance_IsLive(i) && fn(i)) return i;
    } else if (const CObject* o = Object_Lookup(which)) {
        for (ObjectInstanceNode* node = o->allInstances.head; node != nullptr;) {
            ObjectInstanceNode* next = node->next;
            if (Instance_IsLive(node->instance) && fn(node->instance)) return node->instance;
            node = next;
        }
    }
    return nullptr;
}
