#include "runner/Event_Dispatch.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "runner/Event_Class.h"
#include "runner/Instance.h"
#include "runner/Instance_Collision.h"
#include "runner/Instance_List.h"
#include "runner/IO_Input.h"
#include "runner/Object_Class.h"
#include "runner/Room.h"
#include "runner/Sprite_Shape.h"
#include "runner/TimeLine_Class.h"
#include "runner/RunnerGameState.h"
#include "runner/Runner_MainLoop.h"
#include "vm/Profiler.h"
#include "vm/VM_RunPass.h"

uint64_t g_EventSerial = 0;

namespace {
// Calls fn for each object index of a dispatch list, in order. An event may rebuild the lists
// while they are walked (a parent set, an event cleared, an object deleted): the walk then goes
// on from the next object index, skipping none and serving none twice.
template <typename Fn>
void ForEachListed(const std::vector<int32_t>& list, Fn fn) {
    for (size_t k = 0; k < list.size();) {
        const int32_t objectIndex = list[k];
        fn(objectIndex);
        if (k < list.size() && list[k] == objectIndex)
            ++k;
        else
            k = static_cast<size_t>(std::upper_bound(list.begin(), list.end(), objectIndex) - list.begin());
    }
}

// The event's code runs between two instances and pushes them out of the cache: the next
// instance's flags and serial are asked for while this one runs.
inline void AskAhead(const ObjectInstanceNode* next) {
    if (next != nullptr) {
        __builtin_prefetch(&next->instance->marked);
        __builtin_prefetch(&next->instance->stamp);
    }
}

// The lines of an instance that a walk's runs read first: the first (its object's header) and
// the one with its position (VMRunWalk::aheadOffset).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
constexpr int32_t kAheadOffset = offsetof(CInstance, x);
#pragma GCC diagnostic pop
inline void AskAheadForRun(const ObjectInstanceNode* next) {
    if (next != nullptr) {
        const char* at = reinterpret_cast<const char*>(next->instance);
        __builtin_prefetch(at);
        __builtin_prefetch(at + kAheadOffset);
    }
}

// Whether an instance met by the walk of a dispatch gets the event.
inline bool TakesWalkEvent(const CInstance* i, uint64_t serial, int32_t type) {
    return Instance_TakesDispatch(i, serial) && (RoomChangeCode == kRoomChangeNone || Event_AllowedNow(i, type));
}

// A dispatch's walk over the instances of one object; node (VMRunWalk) is the next one to look at.
struct InstanceWalk : EventWalk {
    CObject* object = nullptr;
    uint64_t serial = 0;
    int32_t objectIndex = 0;
};

// Hands over i, the walk's next instance, whose run follows in the run loop.
inline CInstance* TakeInWalk(InstanceWalk* walk, CInstance* i, ObjectInstanceNode* next) {
    AskAhead(next);
    walk->node = next;
    g_RunnerGameState.argumentRelative = 0;
    return i;
}

// The walk's next instance whose run may follow in the run loop: the next that gets the event,
// when it is of the walk's own object. Null at the end of the walk or at an instance that runs
// another way, which node then names (the dispatch goes on from there).
__attribute__((noinline)) CInstance* NextInWalkSkipping(InstanceWalk* walk) {
    ObjectInstanceNode* node = walk->node;
    while (node != nullptr && !walk->object->retired) {
        ObjectInstanceNode* next = node->next;
        CInstance* i = node->instance;
        if (TakesWalkEvent(i, walk->serial, walk->type)) {
            if (i->objectIndex != walk->objectIndex) break;
            return TakeInWalk(walk, i, next);
        }
        node = next;
    }
    walk->node = node;
    return nullptr;
}
// The same; the common case (the next node's instance gets the event and is of the object, no
// room change pending) without the loop. The node's stamp is the instance's, and no more than
// the walk's serial, only while the instance is neither destroyed nor deactivated, no object
// change is pending and the object is not retired: the instance then gets the event, as one of
// the list's object, and the walk reads no line of it.
// The run loop takes the same common case itself, up to the limit set here: none while a room
// change is pending (each write of it moves the run gate, and the loop then asks here first).
CInstance* NextInWalk(VMRunWalk* base) {
    InstanceWalk* walk = static_cast<InstanceWalk*>(base);
    ObjectInstanceNode* node = walk->node;
    const bool roomStays = RoomChangeCode == kRoomChangeNone;
    walk->limit = roomStays ? walk->serial + 1 : 0;
    if (__builtin_expect(node != nullptr && node->stamp < walk->limit, 1)) {
        ObjectInstanceNode* next = node->next;
        AskAheadForRun(next);
        walk->node = next;
        g_RunnerGameState.argumentRelative = 0;
        return node->instance;
    }
    return NextInWalkSkipping(walk);
}
}  // namespace

namespace {
float s_mouseX = -1e9f, s_mouseY = -1e9f;
float s_mousePreviousX = -1e9f, s_mousePreviousY = -1e9f;
}  // namespace

bool g_MouseEventsEnabled = true;

void Event_Dispatch(int32_t type, int32_t number) {
    const std::vector<int32_t>& list = g_ObjectEventLists[type][number].objects;
    if (list.empty()) return;
    const uint64_t serial = g_EventSerial++;
    ForEachListed(list, [&](int32_t objectIndex) {
        CObject* o = Object_Lookup(objectIndex);
        if (o == nullptr || o->ownInstances.head == nullptr) return;
        // The handler is the same for every instance of the object: found once.
        int32_t foundOn = objectIndex;
        CEvent* handler = Event_Find(objectIndex, type, number, &foundOn);
        if (handler == nullptr) return;
        // What the runs of the handler's code share is prepared once for the walk. While the
        // profiler records, each run goes through the general door, which marks the code entry.
        VMRunPass pass;
        const bool prepared = !g_ProfilerRecording && VM_BeginRunPass(&pass, handler->code);
        InstanceWalk walk;
        walk.type = type;
        walk.number = number;
        walk.foundOn = foundOn;
        walk.next = NextInWalk;
        walk.aheadOffset = kAheadOffset;
        walk.object = o;
        walk.objectIndex = objectIndex;
        walk.serial = serial;
        ObjectInstanceNode* node = o->ownInstances.head;
        // An object deleted by one of its events runs no further ones.
        while (node != nullptr && !o->retired) {
            ObjectInstanceNode* next = node->next;
            CInstance* i = node->instance;
            AskAhead(next);
            if (TakesWalkEvent(i, serial, type)) {
                if (prepared && i->objectIndex == objectIndex) {
                    // The runs of the instances after it follow in the run loop, up to one that
                    // goes another way or the end of the list.
                    walk.node = next;
                    Event_RunInWalk(&pass, &walk, i);
                    node = walk.node;
                    continue;
                } else {
                    Event_LeaveWalk(&walk);
                    if (i->objectIndex != objectIndex)
                        PerformEvent(i, i, i->objectIndex, type, number);
                    else
                        Event_RunHandler(handler, i, i, type, number, foundOn);
                }
            }
            node = next;
        }
        Event_LeaveWalk(&walk);
        if (prepared) VM_EndRunPass(&pass);
    });
}

void HandleStep(int32_t kind) { Event_Dispatch(EVENT_STEP, kind); }

void HandleAlarm() {
    const uint64_t serial = g_EventSerial++;
    for (int32_t a = 0; a < INSTANCE_ALARM_COUNT; ++a) {
        ForEachListed(g_ObjectEventLists[EVENT_ALARM][a].objects, [&](int32_t objectIndex) {
            CObject* o = Object_Lookup(objectIndex);
            if (o == nullptr) return;
            ObjectInstanceNode* node = o->ownInstances.head;
            while (node != nullptr && !o->retired) {
                ObjectInstanceNode* next = node->next;
                CInstance* i = node->instance;
                // An instance without alarms has every one at -1: nothing counts down.
                if (Instance_TakesDispatch(i, serial) && i->alarmBlock != nullptr) {
                    int32_t& count = i->alarmBlock->counts[a];
                    if (count >= 0) --count;
                    if (count == 0) Event_Perform(i, i, EVENT_ALARM, a);
                }
                node = next;
            }
        });
    }
}

void HandleKeyboard(int32_t key) { Event_Dispatch(EVENT_KEYBOARD, key); }
void HandleKeyPress(int32_t key) { Event_Dispatch(EVENT_KEYPRESS, key); }
void HandleKeyRelease(int32_t key) { Event_Dispatch(EVENT_KEYRELEASE, key); }

void HandleKeys() {
    bool anyKey = false, anyPress = false, anyRelease = false;
    for (int32_t key = 8; key <= 255; ++key) {
        const bool pressed = IO_KeyPressed(key);
        if (IO_KeyDown(key) || pressed) {
            anyKey = true;
            HandleKeyboard(key);
            if (pressed) {
                anyPress = true;
                HandleKeyPress(key);
            }
        }
        if (IO_KeyReleased(key)) {
            anyRelease = true;
            HandleKeyRelease(key);
        }
    }
    HandleKeyboard(anyKey ? 1 : 0);
    HandleKeyPress(anyPress ? 1 : 0);
    HandleKeyRelease(anyRelease ? 1 : 0);
}

namespace {

bool HasShape(const CInstance* i) {
    SpriteShape s;
    return Sprite_GetShape(i->spriteIndex, &s) || Sprite_GetShape(i->maskIndex, &s);
}

// Walks the instances of the objects listed for (type, number) that may receive it: not
// destroyed, not deactivated and made no later than the dispatch's serial.
template <typename Fn>
void ForEligibleOf(int32_t type, int32_t number, uint64_t serial, Fn fn) {
    ForEachListed(g_ObjectEventLists[type][number].objects, [&](int32_t objectIndex) {
        CObject* o = Object_Lookup(objectIndex);
        if (o == nullptr) return;
        ObjectInstanceNode* node = o->ownInstances.head;
        while (node != nullptr && !o->retired) {
            ObjectInstanceNode* next = node->next;
            CInstance* i = node->instance;
            if (Instance_TakesDispatch(i, serial)) fn(i);
            node = next;
        }
    });
}

// One dispatch of other event (7, number): takes the next serial.
template <typename Fn>
void ForEligible(int32_t number, Fn fn) {
    ForEligibleOf(EVENT_OTHER, number, g_EventSerial++, fn);
}

}  // namespace

void HandleOther() {
    if (Run_Room == nullptr) return;
    const float w = static_cast<float>(Run_Room->width), h = static_cast<float>(Run_Room->height);
    ForEligible(OTHER_OUTSIDE, [&](CInstance* i) {
        bool out;
        if (HasShape(i)) {
            if (i->bboxDirty) i->Compute_BoundingBox();
            out = i->bboxRight < 0 || i->bboxLeft > w || i->bboxBottom < 0 || i->bboxTop > h;
        } else {
            out = i->x < 0 || i->x > w || i->y < 0 || i->y > h;
        }
        if (out && !i->outside) Event_Perform(i, i, EVENT_OTHER, OTHER_OUTSIDE);
        i->outside = out ? 1 : 0;
    });
    ForEligible(OTHER_BOUNDARY, [&](CInstance* i) {
        bool inside;
        if (HasShape(i)) {
            if (i->bboxDirty) i->Compute_BoundingBox();
            inside = i->bboxLeft >= 0 && i->bboxRight <= w && i->bboxTop >= 0 && i->bboxBottom <= h;
        } else {
            inside = i->x >= 0 && i->x <= w && i->y >= 0 && i->y <= h;
        }
        if (!inside) Event_Perform(i, i, EVENT_OTHER, OTHER_BOUNDARY);
    });
    if (!Run_Room->viewsEnabled) return;
    for (int32_t outsideKind = 0; outsideKind < 2; ++outsideKind) {
        for (int32_t v = 0; v < ROOM_VIEW_COUNT; ++v) {
            const RoomView* view = Run_Room->views[v];
            if (view == nullptr || !view->visible) continue;
            const float left = std::nearbyint(view->xview), top = std::nearbyint(view->yview);
            const float right = std::nearbyint(view->xview + view->wview);
            const float bottom = std::nearbyint(view->yview + view->hview);
            const int32_t number = (outsideKind == 0 ? 40 : 50) + v;
            ForEligible(number, [&](CInstance* i) {
                bool fire;
                if (HasShape(i)) {
                    if (i->bboxDirty) i->Compute_BoundingBox();
                    if (outsideKind == 0)
                        fire = !(i->bboxRight >= left && i->bboxLeft <= right && i->bboxBottom >= top &&
                                 i->bboxTop <= bottom);
                    else
                        fire = !(i->bboxLeft >= left && i->bboxRight <= right && i->bboxTop >= top &&
                                 i->bboxBottom <= bottom);
                } else {
                    fire = !(left <= i->x && i->x <= right && top <= i->y && i->y <= bottom);
                }
                if (fire) Event_Perform(i, i, EVENT_OTHER, number);
            });
        }
    }
}

namespace {

// The pointer lies over the instance's shape (precise); an instance without a collision
// sprite is never under the pointer.
bool PointerOver(CInstance* i) { return Instance_CollisionPoint(i, s_mouseX, s_mouseY, true); }

}  // namespace

void HandleMouseButton(int32_t number) { Event_Dispatch(EVENT_MOUSE, number); }

void HandleJoystick(int32_t number) { Event_Dispatch(EVENT_MOUSE, number); }

void HandleMouseInstance(int32_t number) {
    const uint64_t serial = g_EventSerial++;
    ForEligibleOf(EVENT_MOUSE, number, serial, [&](CInstance* i) {
        if (PointerOver(i)) Event_Perform(i, i, EVENT_MOUSE, number);
    });
}

void HandleMouseEnterLeave() {
    const uint64_t s1 = g_EventSerial++;
    for (int32_t number : {10, 11}) {
        for (int32_t objectIndex : g_ObjectEventLists[EVENT_MOUSE][number].objects) {
            CObject* o = Object_Lookup(objectIndex);
            if (o == nullptr) continue;
            for (ObjectInstanceNode* node = o->ownInstances.head; node != nullptr; node = node->next) {
                CInstance* i = node->instance;
                // Stamped once: an object in both lists is updated once.
                if (i->marked || i->deactivated || i->stamp >= s1) continue;
                i->stamp = s1;
                ObjectInstanceList_NoteStamp(i);
                const int32_t now = PointerOver(i) ? 1 : 2;
                const int32_t before = i->mouseState & 3;
                i->mouseState = ((now ^ before) << 2) | now;
            }
        }
    }
    const uint64_t s2 = g_EventSerial++;
    ForEligibleOf(EVENT_MOUSE, 10, s2, [](CInstance* i) {
        if ((i->mouseState & 4) && (i->mouseState & 1)) Event_Perform(i, i, EVENT_MOUSE, MOUSE_ENTER);
    });
    const uint64_t s3 = g_EventSerial++;
    ForEligibleOf(EVENT_MOUSE, 11, s3, [](CInstance* i) {
        if ((i->mouseState & 8) && (i->mouseState & 2)) Event_Perform(i, i, EVENT_MOUSE, MOUSE_LEAVE);
    });
}

void HandleMouse() {
    if (!g_MouseEventsEnabled) return;
    s_mousePreviousX = s_mouseX;
    s_mousePreviousY = s_mouseY;
    IO_PointerRoomPosition(&s_mouseX, &s_mouseY);
    bool any = false;
    for (int32_t b = 1; b <= 3; ++b) {
        if (IO_ButtonDown(b, 0) || IO_ButtonPressed(b, 0)) {
            any = true;
            HandleMouseInstance(b - 1);
            HandleMouseButton(49 + b);
        }
    }
    if (!any) HandleMouseInstance(3);
    for (int32_t b = 1; b <= 3; ++b) {
        if (!IO_ButtonPressed(b, 0)) continue;
        HandleMouseInstance(b + 3);
        HandleMouseButton(12);
        HandleMouseButton(52 + b);
    }
    for (int32_t b = 1; b <= 3; ++b) {
        if (!IO_ButtonReleased(b, 0)) continue;
        HandleMouseInstance(b + 6);
        HandleMouseButton(13);
        HandleMouseButton(55 + b);
    }
    HandleMouseEnterLeave();
    if (IO_WheelUp(0)) HandleMouseButton(60);
    if (IO_WheelDown(0)) HandleMouseButton(61);
}

namespace {

// One instance moves back to where it was before this step's motion.
void MoveBack(CInstance* i) {
    i->TakeStepStarts();
    i->SetPosition(i->xprevious, i->yprevious);
    i->pathPosition = i->pathPositionPrevious;
}

}  // namespace

namespace {

// The boxes of one type's own instances in list order, read once and kept while no box changes
// (an event that moves an instance makes them be read again): the inner walk of the collision
// phase then compares boxes held side by side instead of visiting every instance record.
struct BoxSnapshot {
    struct Entry {
        int32_t left, top, right, bottom;
        CInstance* instance;
    };
    std::vector<Entry> entries;
    uint64_t boxSerial = ~uint64_t(0);

    void Read(const CObject* o) {
        entries.clear();
        for (ObjectInstanceNode* n = o->ownInstances.head; n != nullptr; n = n->next) {
            CInstance* j = n->instance;
            if (j->bboxDirty) j->Compute_BoundingBox();
            entries.push_back({j->bboxLeft, j->bboxTop, j->bboxRight, j->bboxBottom, j});
        }
        boxSerial = g_InstanceBoxSerial;
    }
    bool Stale() const { return boxSerial != g_InstanceBoxSerial; }
};

}  // namespace

void HandleCollision() {
    // The pairs already name each descendant type with its own entry: each side walks only its
    // type's own instances, so that a child meeting B gets one event a step.
    static BoxSnapshot others;
    for (size_t p = 0; p < g_CollisionPairs.size(); ++p) {
        const CollisionPair pair = g_CollisionPairs[p];
        CObject* a = Object_Lookup(pair.first);
        CObject* b = Object_Lookup(pair.second);
        if (a == nullptr || b == nullptr || a->ownInstances.head == nullptr) continue;
        const uint64_t serial = g_EventSerial++;
        others.Read(b);
        for (ObjectInstanceNode* na = a->ownInstances.head; na != nullptr && !a->retired;) {
            ObjectInstanceNode* nextA = na->next;
            CInstance* i = na->instance;
            if (i->bboxDirty) i->Compute_BoundingBox();
            for (size_t k = 0; k < others.entries.size() && Instance_TakesDispatch(i, serial); ++k) {
                if (others.Stale()) {
                    others.Read(b);
                    if (i->bboxDirty) i->Compute_BoundingBox();
                }
                const BoxSnapshot::Entry& e = others.entries[k];
                // Boxes apart: no collision, whatever the masks say.
                if (!(int64_t(e.left) < int64_t(i->bboxRight) + 1 && int64_t(i->bboxLeft) < int64_t(e.right) + 1 &&
                      int64_t(e.top) < int64_t(i->bboxBottom) + 1 && int64_t(i->bboxTop) < int64_t(e.bottom) + 1))
                    continue;
                CInstance* j = e.instance;
                if (!Instance_TakesDispatch(j, serial) || !Instance_Collision(i, j, true)) continue;
                const bool solid = i->solid || j->solid;
                if (solid) {
                    MoveBack(i);
                    MoveBack(j);
                }
                Event_Perform(i, j, EVENT_COLLISION, j->objectIndex);
                Event_Perform(j, i, EVENT_COLLISION, i->objectIndex);
                if (solid) {
                    for (CInstance* m : {i, j}) {
                        m->AdvancePath();
                        m->SetPosition(static_cast<float>(double(m->x) + m->hspeed),
                                       static_cast<float>(double(m->y) + m->vspeed));
                    }
                    if (Instance_Collision(i, j, true)) {
                        MoveBack(i);
                        MoveBack(j);
                    }
                }
            }
            na = nextA;
        }
    }
}

void HandleTimelines() {
    if (Run_Room == nullptr) return;
    const uint64_t serial = g_EventSerial++;
    for (CInstance* i = Run_Room->active.head; i != nullptr;) {
        CInstance* next = i->next;
        const CTimeLine* t = TimeLine_Get(i->timelineIndex);
        if (Instance_TakesDispatch(i, serial) && i->timelineRunning && t != nullptr && t->GetMomentCount() > 0) {
            const int32_t timeline = i->timelineIndex;
            const float p = i->timelinePosition, sp = i->timelineSpeed;
            const float n = p + sp;
            if (sp >= 0.0f) {
                const double from = sp == 0.0f ? i->timelinePrevious : p;
                const int32_t last = t->FirstMomentFrom(n);
                for (int32_t m = t->FirstMomentFrom(from); m < last; ++m) {
                    // A moment may delete or change the time line: ask again each time.
                    if (TimeLine_Get(timeline) != t) break;
                    TimeLine_PerformMoment(i, i, timeline, m);
                }
            } else {
                const int32_t first = t->FirstMomentFrom(n);
                for (int32_t m = t->LastMomentUpTo(p); m >= 0 && m >= first; --m) {
                    if (TimeLine_Get(timeline) != t) break;
                    // Moments in (n, p]: the one at exactly n is not run.
                    if (t->GetMomentTime(m) <= n) break;
                    TimeLine_PerformMoment(i, i, timeline, m);
                }
            }
            if (i->timelinePosition == p) i->timelinePosition = n;
            i->timelinePrevious = p;
            if (i->timelineLoop && TimeLine_Get(timeline) == t && t->GetMomentCount() > 0) {
                const float lastTime = static_cast<float>(t->GetMomentTime(t->GetMomentCount() - 1));
                if (sp >= 0.0f && i->timelinePosition > lastTime)
                    i->timelinePosition = 0.0f;
                else if (sp < 0.0f && i->timelinePosition < 0.0f)
                    i->timelinePosition = lastTime;
            }
        }
        i = next;
    }
}

void Instances_ApplyPendingChanges() {
    CRoom* room = Run_Room;
    for (int32_t k = 0; k < ChangedObjectInstances.count; ++k) {
        CInstance* i = static_cast<CInstance*>(ChangedObjectInstances.items[k]);
        i->ApplyObjectChange();
        if (room != nullptr && !i->deactivated && InstanceList_Remove(room->active, i))
            InstanceList_InsertByDepth(room->active, i);
    }
    Instance_ClearPending(&ChangedObjectInstances);
    for (int32_t k = 0; k < g_DepthChangedInstances.count; ++k) {
        CInstance* i = static_cast<CInstance*>(g_DepthChangedInstances.items[k]);
        if (room != nullptr && !i->deactivated && i->sortedDepth != i->depth &&
            InstanceList_Remove(room->active, i))
            InstanceList_InsertByDepth(room->active, i);
    }
    Instance_ClearPending(&g_DepthChangedInstances);
    if (room != nullptr && ActivationChangedInstances.count > 0) room->UpdateDeactivation();
    Instance_ClearPending(&ActivationChangedInstances);
}
