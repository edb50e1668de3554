// Events: the handler record of an object type, the lookup of a handler through the parents,
// performing an event on an instance under the game-wide recursion limit, the filter while a
// room change is pending, and the texts that name events in error reports.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vm/VM_RunPass.h"

class CCode;
class CInstance;
class CChunkReader;

// Event types.
enum : int32_t {
    EVENT_CREATE = 0,
    EVENT_DESTROY = 1,
    EVENT_ALARM = 2,
    EVENT_STEP = 3,
    EVENT_COLLISION = 4,
    EVENT_KEYBOARD = 5,
    EVENT_MOUSE = 6,
    EVENT_OTHER = 7,
    EVENT_DRAW = 8,
    EVENT_KEYPRESS = 9,
    EVENT_KEYRELEASE = 10,
};
// The mouse sub-events the runner raises itself (the pointer entering and leaving an instance).
enum : int32_t { MOUSE_ENTER = 10, MOUSE_LEAVE = 11 };
// Step kinds and the "other" sub-events used by the runner.
enum : int32_t { STEP_NORMAL = 0, STEP_BEGIN = 1, STEP_END = 2 };
enum : int32_t {
    OTHER_OUTSIDE = 0,
    OTHER_BOUNDARY = 1,
    OTHER_GAME_START = 2,
    OTHER_GAME_END = 3,
    OTHER_ROOM_START = 4,
    OTHER_ROOM_END = 5,
    OTHER_NO_MORE_LIVES = 6,
    OTHER_ANIMATION_END = 7,
    OTHER_END_OF_PATH = 8,
    OTHER_NO_MORE_HEALTH = 9,
    OTHER_USER0 = 10,
};
constexpr int32_t EVENT_RECURSION_LIMIT = 32;
constexpr int32_t EVENT_TYPE_TIMELINE = 100000;

class CEvent {
public:
    CCode* code = nullptr;       // owned
    const char* name = nullptr;  // non-null when the handler has code
    // Whether a run of the code ends at its first instruction (an exit), learnt once the
    // interpreter's check has passed the code: 0 not known yet, 1 it does, -1 it does not.
    int8_t idle = 0;

    CEvent() = default;
    virtual ~CEvent();
    // Handlers come from a pool of records: a game's start makes thousands of them.
    static void* operator new(size_t size);
    static void operator delete(void* record, size_t size);
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;

    // Loads from an event record (action count, action offsets) at a file offset, read for the
    // chunk that points at it: the code index of the first action record. False, with the
    // chunk's error, when the record has no action or lies outside the file.
    bool Load(const CChunkReader& chunk, uint64_t recordOffset);
    bool Compile() { return true; }
    // Runs the code with self and other; the relative flag is cleared meanwhile.
    bool Execute(CInstance* self, CInstance* other);
};

// Nested performed events (0 outside any event).
extern int32_t g_EventDepth;

// The handler of (type, number) for object o through its parents; foundOn gets the object the
// handler was found on. Null when none.
CEvent* Event_Find(int32_t objectIndex, int32_t type, int32_t number, int32_t* foundOn);
// Finds and runs one event with the recursion limit; false when no handler ran.
bool PerformEvent(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t number);
// Runs a handler already found (the dispatchers look it up once per object); the current-event
// state names (type, number, foundOn). A handler whose code ends at its first instruction is not
// run where nothing could tell the run from none (no debugger, profiler, trace or listing, and
// both nesting limits below their bounds): it still counts as run.
bool Event_RunHandler(CEvent* handler, CInstance* self, CInstance* other, int32_t type, int32_t number,
                      int32_t foundOn);
// The current-event state of a dispatch's walk over the instances of one object, set once for
// the runs of the handler's code in its pass instead of around each: between two runs nothing
// but the walk itself looks at it. Event_RunInWalk enters it (under the recursion limit) before
// its first run; Event_LeaveWalk restores what was there, and must come before anything else
// runs an event (another path of the walk) and at the walk's end. The walk's next (see
// VMRunWalk) hands the run loop the instances whose runs follow, each with the relative flag
// clear; null runs one instance.
struct EventWalk : VMRunWalk {
    int32_t type = 0, number = 0, foundOn = 0;
    bool entered = false;
    int32_t savedType = 0, savedNumber = 0, savedObject = 0;
    uint8_t savedRelative = 0;
};
// Runs the handler's code prepared in pass (see VM_BeginRunPass) on self (also other) inside the
// walk, then on each instance the walk's next hands over.
void Event_RunInWalk(VMRunPass* pass, EventWalk* walk, CInstance* self);
void Event_LeaveWalk(EventWalk* walk);
// True when the event may run while a room change is pending (see the filter's rule).
bool Event_AllowedNow(const CInstance* instance, int32_t type);
bool Event_Perform(CInstance* instance, CInstance* other, int32_t type, int32_t number);
// Whether Event_Perform(instance, other, type, number) would now run no code: the event may not
// run while a room change is pending, the instance's object has no handler for it, or its
// handler ends at its first instruction and is run where nothing could tell (see
// Event_RunHandler). *found tells whether a handler was found (performing it then clears the
// failed mark of the last run). A caller that performs many such events may take the answer for
// every instance of the same object until some code runs.
bool Event_PerformsNothing(CInstance* instance, int32_t type, int32_t number, bool* found);
bool Event_PerformObject(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t number);
void Event_PerformAll(int32_t type, int32_t number);

const char* Event_KeyName(int32_t key);
const char* Event_MouseName(int32_t number);
const char* Event_OtherName(int32_t number);
const char* Event_AsyncName(int32_t number);
const char* Event_StepKindName(int32_t number);
const char* Event_GetDescription(int32_t type, int32_t number);
const char* Event_GetShortDescription(int32_t type, int32_t number);
