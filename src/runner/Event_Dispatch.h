// The per-frame dispatchers: each raises one kind of event on the instances that have it,
// walking only the objects listed for that event and each object's own instance list.
#pragma once

#include <cstdint>

// The game-wide event serial: each dispatch takes its value and increments it; instances made
// after that value (their stamp is newer) get nothing from the dispatch.
extern uint64_t g_EventSerial;

// One dispatch of (type, number) over its dispatch list.
void Event_Dispatch(int32_t type, int32_t number);
void HandleStep(int32_t kind);
void HandleAlarm();
void HandleKeys();
void HandleKeyboard(int32_t key);
void HandleKeyPress(int32_t key);
void HandleKeyRelease(int32_t key);
void HandleOther();
void HandleCollision();
// Runs the time-line moments that each running instance passes in this step.
void HandleTimelines();

// Mouse events are dispatched while this is set (the window built-ins switch it).
extern bool g_MouseEventsEnabled;

void HandleMouse();
void HandleMouseButton(int32_t number);
void HandleMouseInstance(int32_t number);
void HandleMouseEnterLeave();
// A legacy joystick's event (mouse event type, sub-events 16-43).
void HandleJoystick(int32_t number);

// After a phase: instances whose object changed move to their new object's lists and are
// re-sorted, instances whose depth changed are re-sorted, and (de)activated instances move
// between the room's two lists. The per-phase lists are emptied.
void Instances_ApplyPendingChanges();
