/*
 * Loads the compiled handler of an event, finds the handler for an object through its parents, and
 * runs it with the global current-event state set. PerformEvent joins Event_Find and
 * Event_RunHandler, and the Event_Perform functions put the room-change filter in front of it.
 * g_EventDepth and the event fields of g_RunnerGameState are shared by every path: a run saves
 * them, sets them and puts them back, so nested events leave the outer one's state as it was. A
 * dispatcher's walk does this once for many runs, and has to pair Event_RunInWalk with
 * Event_LeaveWalk. Handlers whose code exits at once are recognised and skipped. The last part
 * turns event numbers into text.
 */
#include "runner/Event_Class.h"

#include <cstdio>
#include <cstring>

#include "foundation/GameFile_Reader.h"
#include "foundation/RecordPool.h"
#include "runner/Instance.h"
#include "runner/Object_Class.h"
#include "runner/Room.h"
#include "runner/RunnerGameState.h"
#include "runner/Runner_MainLoop.h"
#include "vm/Code_Entry.h"
#include "vm/Code_Error.h"
#include "vm/Profiler.h"
#include "vm/VM_Bytecode.h"
#include "vm/VM_Internal.h"
#include "vm/VM_RunPass.h"
#include "vm/VM_Settings.h"

// Raised by RunUnderLimit and by the first run of an EventWalk. Each raise needs its matching
// decrement, since a lost one would shorten the nesting left to all later events.
int32_t g_EventDepth = 0;

namespace {
using EventPool = CRecordPool<sizeof(CEvent), alignof(CEvent), 256>;
}  // namespace

void* CEvent::operator new(size_t size) { return EventPool::Take(size); }
// The destructor is virtual, so the size passed here is that of the object's dynamic type, the
// same one operator new was given.
void CEvent::operator delete(void* record, size_t size) { EventPool::Give(record, size); }

CEvent::~CEvent() {
    delete code;
    code = nullptr;
}

namespace {
// The event record: the action count, then the offsets of the action records.
enum EventRecord : uint32_t { kActionCount = 0, kFirstAction = 4, kEventRecordHead = 8 };
// An action record: only the index of its compiled code is read.
enum ActionRecord : uint32_t { kActionCode = 32, kActionRecordRead = 36 };
}  // namespace

namespace {
// The code index of an event record's first action: read in place for the common record, with
// actions and its first action inside the file; otherwise through the checked reads, which
// report the fault.
bool FirstActionCode(const CChunkReader& chunk, uint64_t recordOffset, int32_t* index) {
    const CGameFileReader& file = chunk.File();
    // The whole 8-byte head has to lie inside the file before the two copies below. memcpy is used
    // because a file offset need not be aligned for an int32_t.
    if (file.InFile(recordOffset, kEventRecordHead)) {
        int32_t actions;
        uint32_t actionAt;
        std::memcpy(&actions, file.Base() + recordOffset + kActionCount, 4);
        std::memcpy(&actionAt, file.Base() + recordOffset + kFirstAction, 4);
        // A record that fails here is not reported yet: control falls through to the checked
        // reads, which find the same fault again and name it. Example: with the first action at
        // 2000, bytes 2000 to 2035 must be in the file, and the index is read from 2032.
        if (actions >= 1 && file.InFile(actionAt, kActionRecordRead)) {
            std::memcpy(index, file.Base() + actionAt + kActionCode, 4);
            return true;
        }
    }
    CFileRecord record, action;
    // Asks for just the 4-byte count at first, so a record with no actions is reported as such
    // even when the file ends right after its count.
    if (!chunk.Record(recordOffset, 4, "event record", record)) return false;
    if (record.I32(kActionCount) < 1)
        return chunk.FailAt(recordOffset, "event record has %d actions", record.I32(kActionCount));
    // The count is good, so the record is now read again with the action offset included, and that
    // offset is followed to the action.
    if (!chunk.Record(recordOffset, kEventRecordHead, "event record", record) ||
        !chunk.Follow(record, kFirstAction, kActionRecordRead, "action record", action))
        return false;
    *index = action.I32(kActionCode);
    return true;
}
}  // namespace

bool CEvent::Load(const CChunkReader& chunk, uint64_t recordOffset) {
    int32_t index = 0;
    // Fails before anything is changed, so a handler that was already loaded keeps its old code.
    if (!FirstActionCode(chunk, recordOffset, &index)) return false;
    delete code;
    code = new CCode(index, 0);
    // An empty but non-null name marks the handler as present: OwnHandler ignores a record whose
    // name is null.
    name = "";
    // The old verdict belonged to the code just deleted, so LearnIdle has to look at the new code
    // afresh.
    idle = 0;
    return true;
}

bool CEvent::Execute(CInstance* self, CInstance* other) {
    // Kept in a local, so an event performed from inside this code restores the flag to what this
    // code had.
    const uint8_t savedRelative = g_RunnerGameState.argumentRelative;
    g_RunnerGameState.argumentRelative = 0;
    // What the code leaves is not kept.
    if (code != nullptr) Code_ExecuteChecked(self, other, code, nullptr);
    g_RunnerGameState.argumentRelative = savedRelative;
    // True means that the handler was there and had its turn. Neither missing code nor the outcome
    // of the run changes the result.
    return true;
}

namespace {

// The object's own handler, without the argument check (callers checked).
inline CEvent* OwnHandler(const CObject* o, int32_t type, int32_t number) {
    // The type indexes the array unchecked, which is why Event_Find tests its range first. A
    // number past the end of the table means no handler.
    const ObjectEventTable& table = o->events[type];
    if (static_cast<size_t>(number) >= table.size()) return nullptr;
    CEvent* e = table[static_cast<size_t>(number)];
    // An unnamed record counts as absent, so the search goes on to the parent.
    return (e != nullptr && e->name != nullptr) ? e : nullptr;
}

CEvent* FindThroughParents(const CObject* o, int32_t type, int32_t number, int32_t* foundOn) {
    // Bounds the climb should parents form a loop. With 3 objects at most 4 steps are taken,
    // enough for any chain without a repeat.
    int32_t limit = static_cast<int32_t>(g_Objects.size()) + 1;
    for (; o != nullptr && limit-- > 0; o = Object_Parent(o)) {
        if (CEvent* e = OwnHandler(o, type, number)) {
            // Written on success alone, so after a failed search the caller's default is still
            // there.
            if (foundOn != nullptr) *foundOn = o->index;
            return e;
        }
    }
    return nullptr;
}

}  // namespace

CEvent* Event_Find(int32_t objectIndex, int32_t type, int32_t number, int32_t* foundOn) {
    // Until a handler turns up, foundOn holds the object asked about.
    if (foundOn != nullptr) *foundOn = objectIndex;
    if (type < 0 || type >= EVENT_TYPE_COUNT || number < 0) {
        Code_Error("Invalid event argument", true);
        return nullptr;
    }
    const CObject* o = Object_Lookup(objectIndex);
    if (o == nullptr) return nullptr;
    if (CEvent* e = FindThroughParents(o, type, number, foundOn)) return e;
    // A collision with an object that has no handler of its own finds the handler for the
    // nearest ancestor of the other object.
    if (type == EVENT_COLLISION) {
        const CObject* other = Object_Lookup(number);
        int32_t limit = static_cast<int32_t>(g_Objects.size()) + 1;
        // Each ancestor of the other object is tried against the whole parent chain of o. Example:
        // o has parent P, and the other object 7 has parent 5. The order is o with 7, P with 7, o
        // with 5, P with 5, so an inherited handler for 7 wins over o's own for 5.
        for (const CObject* a = Object_Parent(other); a != nullptr && limit-- > 0; a = Object_Parent(a))
            if (CEvent* e = FindThroughParents(o, type, a->index, foundOn)) return e;
    }
    return nullptr;
}

namespace {

// Runs a handler under the recursion limit with the current-event state naming (type, number,
// foundOn); execute runs its code.
template <typename Execute>
__attribute__((always_inline)) inline bool RunUnderLimit(int32_t type, int32_t number, int32_t foundOn,
                                                         Execute execute) {
    // Counts this run before testing: with a limit of 32, the 32nd nested event still runs and the
    // 33rd is refused.
    if (++g_EventDepth > EVENT_RECURSION_LIMIT) {
        Code_Error("PerformEvent recursion depth failure - check for infinite loops, check objects for parenting",
                   true);
        // A refused run takes back its own count, as the normal way out below is not reached.
        --g_EventDepth;
        return false;
    }
    RunnerGameState& s = g_RunnerGameState;
    // These locals form a stack across nested events: each level restores what its caller had set.
    const int32_t savedType = s.eventType, savedNumber = s.eventNumber, savedObject = s.eventObject;
    s.eventType = type;
    s.eventNumber = number;
    s.eventObject = foundOn;
    const bool ok = execute();
    --g_EventDepth;
    s.eventType = savedType;
    s.eventNumber = savedNumber;
    s.eventObject = savedObject;
    return ok;
}

// A run of the handler prepared in pass outside a walk's entered state (self is other).
bool RunHandlerInPass(VMRunPass* pass, CInstance* self, int32_t type, int32_t number, int32_t foundOn) {
    return RunUnderLimit(type, number, foundOn, [&] {
        // As CEvent::Execute: the relative flag is cleared while the code runs.
        const uint8_t savedRelative = g_RunnerGameState.argumentRelative;
        g_RunnerGameState.argumentRelative = 0;
        VM_RunInPass(pass, self, self);
        g_RunnerGameState.argumentRelative = savedRelative;
        return true;
    });
}

// Learns whether the handler's code ends at its first instruction. Only code that the
// interpreter's check has passed (on its first run) is looked at: until then the run goes the
// usual way, which reports code the check refuses.
void LearnIdle(CEvent* handler) {
    const CCode* code = handler->code;
    if (code == nullptr || (code->kind != 1 && code->kind != 2) || code->checked <= 0 || code->code == nullptr) {
        // Code the check refused is settled as not idle. In the other cases idle stays 0, so the
        // next run asks again, perhaps after the check has passed.
        if (code != nullptr && code->checked < 0) handler->idle = -1;
        return;
    }
    const VMBuffer* words = code->code;
    const int32_t start = code->startOffset;
    // startOffset counts bytes while the code is held in 4-byte words, so an offset of 8 names
    // words[2]. An offset that is negative, misaligned or past the end gives -1, and the handler
    // then runs the usual way.
    handler->idle = start >= 0 && start % 4 == 0 && start < words->size && words->words != nullptr &&
                            VM_OpcodeByte(words->words[start / 4]) == OP_EXIT
                        ? 1
                        : -1;
}

// A run of an idle handler that nothing could tell from none: it would only clear the failed
// mark of the last run, enter and leave the current-event state and end at its exit.
inline bool SkipsIdleRun(CEvent* handler) {
    if (__builtin_expect(handler->idle == 0, 0)) LearnIdle(handler);
    // Each condition guards something a skipped run would hide: a debugger, profiler, trace or
    // listing that would show it, or a nesting limit that would report an error. At depth 32 a
    // real run would be refused, so it must not be skipped.
    return handler->idle > 0 && g_EventDepth < EVENT_RECURSION_LIMIT && !g_VMDebuggerAttached && !g_ProfilerRecording &&
           !g_VMSettings.trace && !g_VMSettings.codeDump && g_VMNestedRuns < g_VMSettings.nestedRunLimit;
}

}  // namespace

bool Event_RunHandler(CEvent* handler, CInstance* self, CInstance* other, int32_t type, int32_t number,
                      int32_t foundOn) {
    if (SkipsIdleRun(handler)) {
        // A real run would clear this mark, and code that tests it afterwards must see the same
        // result.
        if (g_VMSettings.newExecution) Error_CodeFailed = false;
        return true;
    }
    return RunUnderLimit(type, number, foundOn, [&] { return handler->Execute(self, other); });
}

void Event_RunInWalk(VMRunPass* pass, EventWalk* walk, CInstance* self) {
    RunnerGameState& s = g_RunnerGameState;
    // The state is entered at the first run and not when the walk is set up, so a walk in which no
    // instance takes the event leaves the globals untouched.
    if (__builtin_expect(!walk->entered, 0)) {
        // At the limit each run reports it, as a single run would.
        if (g_EventDepth + 1 > EVENT_RECURSION_LIMIT) {
            // No walk is passed on, so this runs one instance and the caller goes on from the node
            // it set. entered stays false, which brings the next instance here again to make its
            // own report.
            RunHandlerInPass(pass, self, walk->type, walk->number, walk->foundOn);
            return;
        }
        ++g_EventDepth;
        walk->savedType = s.eventType;
        walk->savedNumber = s.eventNumber;
        walk->savedObject = s.eventObject;
        walk->savedRelative = s.argumentRelative;
        s.eventType = walk->type;
        s.eventNumber = walk->number;
        s.eventObject = walk->foundOn;
        walk->entered = true;
    }
    // Each run starts with the relative flag clear, as CEvent::Execute leaves it.
    s.argumentRelative = 0;
    // Without a next function the run loop gets no walk and returns after self.
    VM_RunInPass(pass, self, self, walk->next != nullptr ? walk : nullptr);
}

void Event_LeaveWalk(EventWalk* walk) {
    // Makes a second call harmless: a dispatcher may leave before a run that goes another way and
    // again at the end of its list.
    if (!walk->entered) return;
    RunnerGameState& s = g_RunnerGameState;
    --g_EventDepth;
    s.eventType = walk->savedType;
    s.eventNumber = walk->savedNumber;
    s.eventObject = walk->savedObject;
    s.argumentRelative = walk->savedRelative;
    // Lets the same walk be entered again later, when Event_RunInWalk saves the state anew.
    walk->entered = false;
}

bool PerformEvent(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t number) {
    int32_t foundOn = objectIndex;
    CEvent* handler = Event_Find(objectIndex, type, number, &foundOn);
    // False covers both a missing handler and, through RunUnderLimit, a run refused at the
    // recursion limit. A skipped idle handler gives true.
    if (handler == nullptr) return false;
    return Event_RunHandler(handler, self, other, type, number, foundOn);
}

bool Event_AllowedNow(const CInstance* instance, int32_t type) {
    if (RoomChangeCode == kRoomChangeNone) return true;
    // While a room change is pending only persistent instances, or every instance of a
    // persistent room, still run their create, destroy, alarm and other events.
    const bool keeps = (instance != nullptr && instance->persistent) || (Run_Room != nullptr && Run_Room->persistent);
    // Example: with a change pending, a persistent instance still gets its alarm events, but its
    // step and draw events are held back.
    return keeps && (type == EVENT_CREATE || type == EVENT_DESTROY || type == EVENT_ALARM || type == EVENT_OTHER);
}

bool Event_Perform(CInstance* instance, CInstance* other, int32_t type, int32_t number) {
    if (instance == nullptr || !Event_AllowedNow(instance, type)) return false;
    return PerformEvent(instance, other, instance->objectIndex, type, number);
}

bool Event_PerformsNothing(CInstance* instance, int32_t type, int32_t number, bool* found) {
    *found = false;
    if (instance == nullptr || !Event_AllowedNow(instance, type)) return true;
    int32_t foundOn = instance->objectIndex;
    CEvent* handler = Event_Find(instance->objectIndex, type, number, &foundOn);
    if (handler == nullptr) return true;
    *found = true;
    // This is the same test Event_RunHandler makes, so the answer agrees with what performing the
    // event would do now. It may also settle the handler's idle mark.
    return SkipsIdleRun(handler);
}

bool Event_PerformObject(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t number) {
    // Differs from Event_Perform in two ways: self may be null, and the handler is looked up on
    // the given object, whatever object self belongs to.
    if (!Event_AllowedNow(self, type)) return false;
    return PerformEvent(self, other, objectIndex, type, number);
}

void Event_PerformAll(int32_t type, int32_t number) {
    if (RoomChangeCode != kRoomChangeNone || Run_Room == nullptr) return;
    // No object listens: no walk of every instance.
    if (ObjectLists_NoneHas(type, number)) return;
    CInstance* i = Run_Room->active.head;
    while (i != nullptr) {
        // Read before the event runs, since the handler may change the list that i is linked in.
        CInstance* next = i->next;
        // The filter is asked again for each instance because a handler earlier in this walk may
        // have started a room change.
        if (Instance_IsLive(i) && Event_AllowedNow(i, type) && !ObjectLists_ObjectLacks(type, number, i->objectIndex))
            PerformEvent(i, i, i->objectIndex, type, number);
        i = next;
    }
}

// ---------------------------------------------------------------------------------------------
// Names of events.

const char* Event_KeyName(int32_t key) {
    // Numbered names are built in this one buffer, so such a result lasts until the next call that
    // formats one. Copy it to keep it.
    static char buffer[64];
    switch (key) {
    case 0: return "<no key>";
    case 1: return "<any key>";
    case 8: return "<Backspace>";
    case 9: return "<Tab>";
    case 13: return "<Enter>";
    case 16: return "<Shift>";
    case 17: return "<Ctrl>";
    case 18: return "<Alt>";
    case 27: return "<Escape>";
    case 32: return "<Space>";
    case 33: return "<Page Up>";
    case 34: return "<Page Down>";
    case 35: return "<End>";
    case 36: return "<Home>";
    case 37: return "<Left>";
    case 38: return "<Up>";
    case 39: return "<Right>";
    case 40: return "<Down>";
    case 45: return "<Insert>";
    case 46: return "<Delete>";
    case 106: return "Keypad *";
    case 107: return "Keypad +";
    case 109: return "Keypad -";
    case 110: return "Keypad .";
    case 111: return "Keypad /";
    default: break;
    }
    // For digits and capital letters the key code equals the ASCII character, so 65 gives "A-key".
    if ((key >= 48 && key <= 57) || (key >= 65 && key <= 90)) {
        std::snprintf(buffer, sizeof buffer, "%c-key", static_cast<char>(key));
        return buffer;
    }
    if (key >= 96 && key <= 105) {
        std::snprintf(buffer, sizeof buffer, "Keypad-%d", key - 96);
        return buffer;
    }
    // F1 is 112, so 116 gives "F5".
    if (key >= 112 && key <= 123) {
        std::snprintf(buffer, sizeof buffer, "F%d", key - 111);
        return buffer;
    }
    return "<unknown>";
}

const char* Event_MouseName(int32_t n) {
    static const char* const kFirst[] = {"Left Button",    "Right Button",    "Middle Button",  "No Button",
                                         "Left Pressed",   "Right Pressed",   "Middle Pressed", "Left Released",
                                         "Right Released", "Middle Released", "Mouse Enter",    "Mouse Leave"};
    static const char* const kJoy[] = {"Left", "Right", "Up", "Down"};
    static const char* const kGlobal[] = {"Glob Left Button",   "Glob Right Button",   "Glob Middle Button",
                                          "Glob Left Pressed",  "Glob Right Pressed",  "Glob Middle Pressed",
                                          "Glob Left Released", "Glob Right Released", "Glob Middle Released"};
    static char buffer[64];
    if (n >= 0 && n <= 11) return kFirst[n];
    // The number less the start of its range indexes the table: 18 gives kJoy[2], "Up". The ranges
    // below work alike, with buttons counted from 1, so 21 is button 1.
    if (n >= 16 && n <= 19) {
        std::snprintf(buffer, sizeof buffer, "Joystick 1 %s", kJoy[n - 16]);
        return buffer;
    }
    if (n >= 21 && n <= 28) {
        std::snprintf(buffer, sizeof buffer, "Joystick 1 Button %d", n - 20);
        return buffer;
    }
    if (n >= 31 && n <= 34) {
        std::snprintf(buffer, sizeof buffer, "Joystick 2 %s", kJoy[n - 31]);
        return buffer;
    }
    if (n >= 36 && n <= 43) {
        std::snprintf(buffer, sizeof buffer, "Joystick 2 Button %d", n - 35);
        return buffer;
    }
    // The nine global names follow the order of the numbers: 53 gives kGlobal[3], "Glob Left
    // Pressed".
    if (n >= 50 && n <= 58) return kGlobal[n - 50];
    if (n == 60) return "Mouse Wheel Up";
    if (n == 61) return "Mouse Wheel Down";
    return "<unknown>";
}

const char* Event_OtherName(int32_t n) {
    static const char* const kFirst[] = {"Outside Room", "Intersect Boundary", "Game Start",   "Game End",
                                         "Room Start",   "Room End",           "No More Lives", "Animation End",
                                         "End Of Path",  "No More Health"};
    static char buffer[64];
    if (n >= 0 && n <= 9) return kFirst[n];
    // User events count from 0, starting at OTHER_USER0: 12 gives "User Defined 2".
    if (n >= 10 && n <= 25) {
        std::snprintf(buffer, sizeof buffer, "User Defined %d", n - 10);
        return buffer;
    }
    if (n == 30) return "Close Button";
    if (n >= 40 && n <= 47) {
        std::snprintf(buffer, sizeof buffer, "Outside View %d", n - 40);
        return buffer;
    }
    if (n >= 50 && n <= 57) {
        std::snprintf(buffer, sizeof buffer, "Boundary View %d", n - 50);
        return buffer;
    }
    if (n == 58) return "Animation Update";
    return "<unknown>";
}

// These numbers belong to the same event type as those of Event_OtherName. The callers choose
// between the two functions at 60.
const char* Event_AsyncName(int32_t n) {
    switch (n) {
    case 60: return "Image Loaded";
    case 61: return "Sound Loaded";
    case 62: return "HTTP";
    case 63: return "Dialog";
    case 66: return "IAP";
    case 67: return "Cloud";
    case 68: return "Networking";
    case 69: return "Steam";
    case 70: return "Social";
    case 71: return "Push";
    case 72: return "Save-Load";
    case 73: return "Audio Recording";
    case 74: return "Audio Playback";
    case 75: return "System Event";
    default: return "<unknown>";
    }
}

const char* Event_StepKindName(int32_t n) {
    if (n == STEP_BEGIN) return "Begin";
    if (n == STEP_END) return "End";
    // A normal step adds no prefix, so the short description reads "Step", against "BeginStep" or
    // "EndStep".
    return "";
}

const char* Event_GetDescription(int32_t type, int32_t n) {
    // Separate from the buffers of the name functions, so their text can be formatted into it
    // without overlap. The next formatted description replaces it.
    static char buffer[512];
    switch (type) {
    case EVENT_CREATE: return "Create Event";
    case EVENT_DESTROY: return "Destroy Event";
    case EVENT_ALARM: std::snprintf(buffer, sizeof buffer, "Alarm Event for alarm %d", n); return buffer;
    case EVENT_STEP: std::snprintf(buffer, sizeof buffer, " Step Event%d", n); return buffer;
    case EVENT_COLLISION: std::snprintf(buffer, sizeof buffer, " Step Event%s", Object_GetName(n)); return buffer;
    case EVENT_KEYBOARD:
        std::snprintf(buffer, sizeof buffer, "%s%s%s", "Keyboard Event for ", Event_KeyName(n), " Key");
        return buffer;
    case EVENT_KEYPRESS:
        std::snprintf(buffer, sizeof buffer, "%s%s%s", "Key Press Event for ", Event_KeyName(n), " Key");
        return buffer;
    case EVENT_KEYRELEASE:
        std::snprintf(buffer, sizeof buffer, "%s%s%s", "Key Release Event for ", Event_KeyName(n), " Key");
        return buffer;
    case EVENT_MOUSE: std::snprintf(buffer, sizeof buffer, "%s%s", "Mouse Event for ", Event_MouseName(n)); return buffer;
    case EVENT_OTHER:
        // Example: 62 gives "Async Event: HTTP", while 4 gives "Other Event: Room Start".
        if (n >= 60)
            std::snprintf(buffer, sizeof buffer, "Async Event: %s", Event_AsyncName(n));
        else
            std::snprintf(buffer, sizeof buffer, "Other Event: %s", Event_OtherName(n));
        return buffer;
    case EVENT_DRAW: return "Draw Event";
    default: return "<Unknown Event>";
    }
}

const char* Event_GetShortDescription(int32_t type, int32_t n) {
    // Not shared with Event_GetDescription, so the two can each hold a formatted text at the same
    // time.
    static char buffer[512];
    switch (type) {
    case EVENT_CREATE: return "Create";
    case EVENT_DESTROY: return "Destroy";
    case EVENT_ALARM: std::snprintf(buffer, sizeof buffer, "Alarm %d", n); return buffer;
    case EVENT_STEP: std::snprintf(buffer, sizeof buffer, "%sStep", Event_StepKindName(n)); return buffer;
    case EVENT_COLLISION: return Object_GetName(n);
    // Hands back the name function's own pointer, so a letter key's text is overwritten by the
    // next Event_KeyName call that formats, including one made inside Event_GetDescription.
    case EVENT_KEYBOARD: return Event_KeyName(n);
    case EVENT_MOUSE: return Event_MouseName(n);
    case EVENT_OTHER: return n > 59 ? Event_AsyncName(n) : Event_OtherName(n);
    case EVENT_DRAW: return "Draw";
    case EVENT_KEYPRESS: std::snprintf(buffer, sizeof buffer, "press %s", Event_KeyName(n)); return buffer;
    case EVENT_KEYRELEASE: std::snprintf(buffer, sizeof buffer, "release %s", Event_KeyName(n)); return buffer;
    default: return "<Unknown Event>";
    }
}
