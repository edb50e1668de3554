// Engine-wide built-in variables: the running script's arguments, the room and its settings,
// score, lives and health, the game's identity and folders, input, captions, the clock, the
// event context, the error state and the graphics device's values.
#include "runner/Variable_Families.h"

#include <cstring>

#include "foundation/Console.h"
#include "foundation/Filename.h"
#include "foundation/MemoryManager.h"
#include "foundation/TempDirectory.h"
#include "foundation/Timing.h"
#include "foundation/UTF8.h"
#include "runner/Event_Class.h"
#include "runner/Instance.h"
#include "runner/IO_Input.h"
#include "runner/Room_List.h"
#include "runner/Room_Run.h"
#include "runner/Room.h"
#include "runner/RunnerGameState.h"
#include "foundation/Runner_Paths.h"
#include "vm/JS_Conversion.h"
#include "vm/Argument_Convert.h"
#include "vm/Code_Error.h"
#include "vm/VM_Context.h"
#include "runner/Variable_Host.h"

namespace {

// Owned copy of the folder text, released by Variable_FreeWorkingDirectory.
char* s_workingDirectory = nullptr;
// Kept apart from the pointer so that the first call to Variable_InitWorkingDirectory settles the
// folder, whatever path it was given.
bool s_workingDirectorySet = false;

// Shared by the indexed argument variable and by writes to the numbered ones; reading a missing
// numbered argument gives undefined instead.
const char kArgumentError[] = "illegal access of argument, argument is not provided to script";

// Arguments live on the value stack, whose slots are only 4-byte aligned: they are read and
// written whole through a local copy.
RValue ArgumentLoad(int32_t i) {
    RValue v;
    // Slots lie 16 bytes apart, so argument 3 starts at byte 48. The copy is bitwise and adds no
    // reference, so it must not be released. The index is not checked here: callers ask
    // ArgumentExists first.
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(g_VMArgs) + 16 * static_cast<size_t>(i), sizeof v);
    return v;
}
void ArgumentStore(int32_t i, RValue v) {
    // An array that took the local copy as its owner has no fixed holder on the stack.
    RValue_DisownArray(&v, &v);
    // The bytes go back as they are, so whatever references the local copy holds now belong to the
    // slot and v is not released.
    std::memcpy(reinterpret_cast<uint8_t*>(g_VMArgs) + 16 * static_cast<size_t>(i), &v, sizeof v);
}
// The block is null when there are no arguments to read. With a count of 2, only indices 0 and 1
// exist.
bool ArgumentExists(int32_t i) { return g_VMArgs != nullptr && i >= 0 && i < g_VMArgCount; }

// Element (or the whole value) of argument n into out.
bool ReadArgument(int32_t n, int32_t arrayIndex, RValue* out) {
    RValue a = ArgumentLoad(n);
    // Remembers the array before the read, because the read may record the local copy as its
    // owner.
    RefArray* before = RValue_Kind(&a) == VALUE_ARRAY ? a.pRefArray : nullptr;
    bool ok = RValue_ArrayGet(out, &a, arrayIndex);
    // The local copy ends with this function. An owner pointer to it would dangle, and a later
    // comparison could match an unrelated value at the same address. Any other owner is left
    // alone.
    if (before != nullptr && before->owner == &a) before->owner = nullptr;
    return ok;
}

// Writes argument n (an element of it for an index). A slot outside the call's argument block
// is never written: that is a run-time error (reported here, so the caller reports nothing more).
bool WriteArgument(int32_t n, int32_t arrayIndex, const RValue* value) {
    if (!ArgumentExists(n)) {
        Variable_ReportError(kArgumentError, true);
        return true;
    }
    // Load, change and store back: setting an element can change the value itself, for example its
    // kind or its array pointer, so the whole value has to return to the stack and not just the
    // element.
    RValue a = ArgumentLoad(n);
    RValue_ArraySet(&a, value, arrayIndex);
    ArgumentStore(n, a);
    return true;
}

// Always answers true, so a getter can return this call directly.
bool OutString(RValue* out, const char* text) {
    RValue_SetString(out, text);
    return true;
}

// Keeps a reference to an assigned string's record in *slot (the old one released).
bool KeepStringRecord(RefString** slot, const RValue* value) {
    // Anything but a string is refused before the slot is touched, so the old text stays in place.
    if (RValue_Kind(value) != VALUE_STRING) return false;
    RefString* record = value->pRefString;
    // The new reference is taken before the old one is dropped. When a script assigns the very
    // record the slot already holds, the opposite order could free it while it is still needed.
    if (record != nullptr) record->AddRef();
    RefString_ReleasePtr(*slot);
    *slot = record;
    return true;
}

// Declares d in the setter's own scope and leaves the setter with false when the value does not
// convert. It relies on the parameter being called value, and it belongs before any change of
// state so that a bad value changes nothing.
#define NUMBER_OR_FAIL(d)                                   \
    double d;                                               \
    if (!Variable_ValueToReal(value, &d)) return false

// ---- arguments ----

bool GetArgumentRelative(CInstance*, int32_t, RValue* out) {
    return Variable_OutReal(out, g_RunnerGameState.argumentRelative ? 1.0 : 0.0);
}
bool GetArgumentCount(CInstance*, int32_t, RValue* out) { return Variable_OutReal(out, g_VMArgCount); }

// Here the array index is the argument number: argument[2] reads the third argument. A missing one
// is a reported error, and true then tells the caller that the matter has been dealt with.
bool GetArgument(CInstance*, int32_t index, RValue* out) {
    if (!ArgumentExists(index)) {
        RValue_Release(out);
        Variable_ReportError(kArgumentError, true);
        return true;
    }
    RValue a = ArgumentLoad(index);
    RValue_Assign(out, &a);
    // The assigned array must not go on naming the local copy as its owner once this function
    // returns.
    RValue_DisownArray(out, &a);
    return true;
}
bool SetArgument(CInstance*, int32_t index, const RValue* value) {
    // An index outside 0 to 15 falls back to argument 0, so argument[20] = x writes the first
    // argument. An index within the range but beyond the arguments passed is reported by
    // WriteArgument.
    int32_t slot = (index >= 0 && index <= 15) ? index : 0;
    return WriteArgument(slot, ARRAY_INDEX_NONE, value);
}

// The argument number is fixed at compile time, which leaves the array index free to pick an
// element: argument3[2] reads element 2 of argument 3. A missing argument reads as undefined
// without an error, so scripts can test for optional arguments.
template <int N>
bool GetArgumentN(CInstance*, int32_t arrayIndex, RValue* out) {
    if (!ArgumentExists(N)) {
        RValue_SetKind(out, VALUE_UNDEFINED);
        return true;
    }
    return ReadArgument(N, arrayIndex, out);
}
template <int N>
bool SetArgumentN(CInstance*, int32_t arrayIndex, const RValue* value) {
    // Unlike the matching read, writing a missing argument is a reported error.
    return WriteArgument(N, arrayIndex, value);
}

// ---- constants of the language ----

bool GetDebugMode(CInstance*, int32_t, RValue* out) {
    const uint8_t* header = g_RunnerGameState.gameHeader;
    // Bit 0 of the first header byte switches debug mode off: a byte of 2 reads as 1, a byte of 3
    // reads as 0. Without a header the answer is 0.
    return Variable_OutReal(out, header != nullptr && (header[0] & 1) == 0 ? 1.0 : 0.0);
}
bool GetPointerInvalid(CInstance*, int32_t, RValue* out) {
    RValue_SetKind(out, VALUE_PTR);
    // Minus one sets every bit of the pointer, which keeps it distinct from the null pointer.
    out->ptr = reinterpret_cast<void*>(static_cast<intptr_t>(-1));
    return true;
}
bool GetPointerNull(CInstance*, int32_t, RValue* out) {
    RValue_SetKind(out, VALUE_PTR);
    return true;
}
bool GetUndefined(CInstance*, int32_t, RValue* out) {
    RValue_SetKind(out, VALUE_UNDEFINED);
    return true;
}
bool GetNull(CInstance*, int32_t, RValue* out) {
    RValue_SetKind(out, VALUE_NULL);
    return true;
}

// ---- room order and transitions ----

bool GetRoom(CInstance*, int32_t, RValue* out) { return Variable_OutReal(out, g_RunnerGameState.currentRoom); }
bool SetRoom(CInstance*, int32_t, const RValue* value) {
    NUMBER_OR_FAIL(d);
    // Only asks for the change; the current room number is not written here, so what the variable
    // reads next depends on Command_RoomGoto.
    Command_RoomGoto(Variable_RoundInt(d));
    return true;
}
bool GetRoomFirst(CInstance*, int32_t, RValue* out) { return Variable_OutReal(out, Room_First()); }
bool GetRoomLast(CInstance*, int32_t, RValue* out) { return Variable_OutReal(out, Room_Last()); }

bool GetTransitionKind(CInstance*, int32_t, RValue* out) {
    return Variable_OutReal(out, g_RunnerGameState.transitionKind);
}
// The value must still be a number, otherwise the assignment fails without a log line. After a
// successful one the variable reads 0, whatever was assigned.
bool SetTransitionKind(CInstance*, int32_t, const RValue* value) {
    NUMBER_OR_FAIL(d);
    g_RunnerGameState.transitionKind = Variable_RoundInt(d);
    // Room transitions are not drawn: the kind always falls back to none.
    g_pRunnerLog->Output(
        "BUG: Room transitions don't function well - setting to 0 - look at Variable_BuiltIn SV_TransitionKind() .\n");
    g_RunnerGameState.transitionKind = 0;
    return true;
}
bool GetTransitionSteps(CInstance*, int32_t, RValue* out) { return Variable_OutReal(out, 0.0); }
// Accepts and drops whatever is assigned, without even converting it, so text does not fail here
// as it does for the transition kind.
bool SetTransitionSteps(CInstance*, int32_t, const RValue*) { return true; }

// ---- score, lives, health ----

bool GetScore(CInstance*, int32_t, RValue* out) { return Variable_OutReal(out, g_RunnerGameState.score); }
bool SetScore(CInstance*, int32_t, const RValue* value) {
    NUMBER_OR_FAIL(d);
    g_RunnerGameState.score = Variable_RoundInt(d);
    return true;
}
bool GetLives(CInstance*, int32_t, RValue* out) { return Variable_OutReal(out, g_RunnerGameState.lives); }
bool SetLives(CInstance*, int32_t, const RValue* value) {
    NUMBER_OR_FAIL(d);
    // The old count is kept because the event belongs to the crossing and not to the state: going
    // from 3 to 0 fires it, going from 0 to -1 does not.
    int32_t old = g_RunnerGameState.lives;
    g_RunnerGameState.lives = Variable_RoundInt(d);
    // Runs after the new count is stored, so handlers read the new value and may assign lives
    // again, for example to restart the count.
    if (old > 0 && g_RunnerGameState.lives < 1) Event_PerformAll(EVENT_OTHER, OTHER_NO_MORE_LIVES);
    return true;
}
bool GetHealth(CInstance*, int32_t, RValue* out) { return Variable_OutReal(out, g_RunnerGameState.health); }
// Health is not rounded, so 0.4 still counts as alive. Going from 5 to -2 fires the event once;
// going on from -2 to -5 stays silent.
bool SetHealth(CInstance*, int32_t, const RValue* value) {
    NUMBER_OR_FAIL(d);
    double old = g_RunnerGameState.health;
    g_RunnerGameState.health = d;
    if (old > 0.0 && d <= 0.0) Event_PerformAll(EVENT_OTHER, OTHER_NO_MORE_HEALTH);
    return true;
}

// ---- the game and its folders ----

bool GetGameId(CInstance*, int32_t, RValue* out) { return Variable_OutReal(out, g_RunnerGameState.gameId); }
bool GetGameGuid(CInstance*, int32_t, RValue* out) { return OutString(out, nullptr); }
bool GetGameDisplayName(CInstance*, int32_t, RValue* out) { return OutString(out, g_RunnerGameState.displayName); }
bool GetGameProjectName(CInstance*, int32_t, RValue* out) { return OutString(out, g_RunnerGameState.projectName); }
bool GetGameSaveId(CInstance*, int32_t, RValue* out) { return OutString(out, GetSavePrePend()); }
bool GetWorkingDirectory(CInstance*, int32_t, RValue* out) { return OutString(out, Variable_GetWorkingDirectory()); }
bool GetTempDirectory(CInstance*, int32_t, RValue* out) {
    // The text belongs to this getter and is freed once the value has been set from it.
    char* text = TempDirectory_Get();
    OutString(out, text != nullptr ? text : "");
    MEM_FREE(text);
    return true;
}
bool GetProgramDirectory(CInstance*, int32_t, RValue* out) {
    char* dir = Filename_GetDir(GetExecutablePath());
    // The trailing slash is taken off here, whereas the working directory keeps its own. Scripts
    // that join a file name to this folder need to add the separator.
    if (dir != nullptr) Filename_StripTrailingSlash(dir);
    OutString(out, dir != nullptr ? dir : "");
    MEM_FREE(dir);
    return true;
}

// ---- instances of the room ----

bool GetInstanceCount(CInstance*, int32_t, RValue* out) {
    // Between rooms, when no room is current, the count reads 0 instead of failing.
    return Variable_OutReal(out, Run_Room != nullptr ? Run_Room->active.count : 0);
}
bool GetInstanceId(CInstance*, int32_t index, RValue* out) {
    if (Run_Room != nullptr && index >= 0 && index < Run_Room->active.count) {
        CInstance* inst = Run_Room->active.head;
        // Walks the active list from its head, so reading index i costs i steps and a script loop
        // over all instances costs quadratic time. The null test stops the walk should the list
        // end before the count does.
        for (int32_t i = 0; i < index && inst != nullptr; ++i) inst = inst->next;
        if (inst != nullptr) return Variable_OutReal(out, inst->id);
    }
    // An index outside the active instances, or the absence of a room, gives this value and no
    // error.
    return Variable_OutReal(out, -4.0);  // noone
}

// ---- the room's own settings ----

bool GetRoomWidth(CInstance*, int32_t, RValue* out) {
    // Without a current room the room settings from here to the view switch answer false instead
    // of a made-up value. Their setters do the same, so nothing is stored for a later room.
    if (Run_Room == nullptr) return false;
    return Variable_OutReal(out, Run_Room->width);
}
bool SetRoomWidth(CInstance*, int32_t, const RValue* value) {
    NUMBER_OR_FAIL(d);
    if (Run_Room == nullptr) return false;
    Run_Room->width = Variable_RoundInt(d);
    return true;
}
bool GetRoomHeight(CInstance*, int32_t, RValue* out) {
    if (Run_Room == nullptr) return false;
    return Variable_OutReal(out, Run_Room->height);
}
bool SetRoomHeight(CInstance*, int32_t, const RValue* value) {
    NUMBER_OR_FAIL(d);
    if (Run_Room == nullptr) return false;
    Run_Room->height = Variable_RoundInt(d);
    return true;
}
bool GetRoomCaption(CInstance*, int32_t, RValue* out) {
    if (Run_Room == nullptr) return false;
    return OutString(out, Run_Room->caption);
}
bool SetRoomCaption(CInstance*, int32_t, const RValue* value) {
    if (Run_Room == nullptr) return false;
    // The copy is made before the old caption is freed, so the source text is still readable even
    // if it is that caption. The room owns the copy.
    char* caption = VM_StrDup(RValue_GetString(value));
    MEM_FREE(Run_Room->caption);
    Run_Room->caption = caption;
    return true;
}
bool GetRoomSpeed(CInstance*, int32_t, RValue* out) {
    if (Run_Room == nullptr) return false;
    return Variable_OutReal(out, Run_Room->speed);
}
bool SetRoomSpeed(CInstance*, int32_t, const RValue* value) {
    NUMBER_OR_FAIL(d);
    if (Run_Room == nullptr) return false;
    int32_t speed = Variable_RoundInt(d);
    // Tested after rounding, so a small fraction that rounds to 0 is refused as well. The room
    // keeps its previous speed.
    if (speed < 1) {
        Variable_ReportError("Trying to set the room speed to a value <= 0.", false);
        return false;
    }
    Run_Room->speed = speed;
    return true;
}
bool GetRoomPersistent(CInstance*, int32_t, RValue* out) {
    if (Run_Room == nullptr) return false;
    return Variable_OutReal(out, Run_Room->persistent ? 1.0 : 0.0);
}
bool SetRoomPersistent(CInstance*, int32_t, const RValue* value) {
    NUMBER_OR_FAIL(d);
    if (Run_Room == nullptr) return false;
    // Stored as exactly 0 or 1, whatever number the script assigned.
    Run_Room->persistent = Variable_Flag(d) ? 1 : 0;
    return true;
}
bool GetBackgroundColour(CInstance*, int32_t, RValue* out) {
    if (Run_Room == nullptr) return false;
    // The unsigned cast keeps a colour with its top bit set positive: 0xFF000000 reads as
    // 4278190080 and not as -16777216.
    return Variable_OutReal(out, static_cast<uint32_t>(Run_Room->backgroundColour));
}
bool SetBackgroundColour(CInstance*, int32_t, const RValue* value) {
    NUMBER_OR_FAIL(d);
    if (Run_Room == nullptr) return false;
    // Uses the colour conversion instead of the plain integer one that width, height and speed go
    // through.
    Run_Room->backgroundColour = Variable_RoundColour(d);
    return true;
}
bool GetBackgroundShowColour(CInstance*, int32_t, RValue* out) {
    if (Run_Room == nullptr) return false;
    return Variable_OutReal(out, Run_Room->showColour ? 1.0 : 0.0);
}
bool SetBackgroundShowColour(CInstance*, int32_t, const RValue* value) {
    NUMBER_OR_FAIL(d);
    if (Run_Room == nullptr) return false;
    Run_Room->showColour = Variable_Flag(d) ? 1 : 0;
    return true;
}
bool GetViewEnabled(CInstance*, int32_t, RValue* out) {
    if (Run_Room == nullptr) return false;
    return Variable_OutReal(out, Run_Room->viewsEnabled ? 1.0 : 0.0);
}
bool SetViewEnabled(CInstance*, int32_t, const RValue* value) {
    NUMBER_OR_FAIL(d);
    if (Run_Room == nullptr) return false;
    Run_Room->viewsEnabled = Variable_Flag(d) ? 1 : 0;
    return true;
}
bool GetViewCurrent(CInstance*, int32_t, RValue* out) { return Variable_OutReal(out, g_RunnerGameState.viewCurrent); }

// ---- input ----

bool GetMouseX(CInstance*, int32_t, RValue* out) { return Variable_OutReal(out, IO_MouseRoomX(0)); }
bool GetMouseY(CInstance*, int32_t, RValue* out) { return Variable_OutReal(out, IO_MouseRoomY(0)); }
bool GetMouseButton(CInstance*, int32_t, RValue* out) { return Variable_OutReal(out, IO_GetButton(0)); }
bool SetMouseButton(CInstance*, int32_t, const RValue* value) {
    NUMBER_OR_FAIL(d);
    // The assigned number goes into the input state itself, so later reads of that state see the
    // script's value.
    IO_SetButton(Variable_RoundInt(d), 0);
    return true;
}
bool GetMouseLastButton(CInstance*, int32_t, RValue* out) { return Variable_OutReal(out, IO_GetLastButton(0)); }
bool SetMouseLastButton(CInstance*, int32_t, const RValue* value) {
    NUMBER_OR_FAIL(d);
    IO_SetLastButton(Variable_RoundInt(d), 0);
    return true;
}
bool GetKeyboardKey(CInstance*, int32_t, RValue* out) { return Variable_OutReal(out, IO_GetCurrentKey()); }
bool SetKeyboardKey(CInstance*, int32_t, const RValue* value) {
    NUMBER_OR_FAIL(d);
    IO_SetCurrentKey(Variable_RoundInt(d));
    return true;
}
bool GetKeyboardLastKey(CInstance*, int32_t, RValue* out) { return Variable_OutReal(out, IO_GetLastKey()); }
bool SetKeyboardLastKey(CInstance*, int32_t, const RValue* value) {
    NUMBER_OR_FAIL(d);
    IO_SetLastKey(Variable_RoundInt(d));
    return true;
}
bool GetKeyboardLastChar(CInstance*, int32_t, RValue* out) {
    // A 16-bit character takes at most three bytes in UTF-8, and the fourth holds the terminator:
    // 0x20AC becomes E2 82 AC and then the NUL. The encoder moves the cursor along, so the
    // terminator lands right after the last byte written.
    char text[4] = {};
    char* cursor = text;
    uint16_t c = IO_GetLastChar();
    // Zero means that there is no character, and the text stays empty.
    if (c != 0) utf8_encode_char(cursor, c);
    *cursor = '\0';
    return OutString(out, text);
}
bool SetKeyboardLastChar(CInstance*, int32_t, const RValue* value) {
    const char* text = RValue_GetString(value);
    // Only the first byte is taken, so a character of several bytes is not decoded. The cast stops
    // a signed char from turning negative: byte 0xE9 gives 233 and not -23.
    if (text != nullptr) IO_SetLastChar(static_cast<uint8_t>(text[0]));
    return true;
}
bool GetKeyboardString(CInstance*, int32_t, RValue* out) { return OutString(out, IO_GetKeyboardString()); }
bool SetKeyboardString(CInstance*, int32_t, const RValue* value) {
    IO_SetKeyboardString(RValue_GetString(value));
    return true;
}

// ---- captions ----

bool GetCursorSprite(CInstance*, int32_t, RValue* out) { return Variable_OutReal(out, g_RunnerGameState.cursorSprite); }
bool SetCursorSprite(CInstance*, int32_t, const RValue* value) {
    NUMBER_OR_FAIL(d);
    g_RunnerGameState.cursorSprite = Variable_RoundInt(d);
    return true;
}
bool GetShowScore(CInstance*, int32_t, RValue* out) { return Variable_OutReal(out, g_RunnerGameState.showScore); }
bool SetShowScore(CInstance*, int32_t, const RValue* value) {
    NUMBER_OR_FAIL(d);
    g_RunnerGameState.showScore = Variable_Flag(d) ? 1 : 0;
    // Records that the game has touched the caption settings, even when the flag keeps its value.
    g_RunnerGameState.captionSettingsChanged = 1;
    return true;
}
bool GetShowLives(CInstance*, int32_t, RValue* out) { return Variable_OutReal(out, g_RunnerGameState.showLives); }
bool SetShowLives(CInstance*, int32_t, const RValue* value) {
    NUMBER_OR_FAIL(d);
    g_RunnerGameState.showLives = Variable_Flag(d) ? 1 : 0;
    return true;
}
bool GetShowHealth(CInstance*, int32_t, RValue* out) { return Variable_OutReal(out, g_RunnerGameState.showHealth); }
bool SetShowHealth(CInstance*, int32_t, const RValue* value) {
    NUMBER_OR_FAIL(d);
    g_RunnerGameState.showHealth = Variable_Flag(d) ? 1 : 0;
    return true;
}
bool GetCaptionScore(CInstance*, int32_t, RValue* out) {
    // The caption is kept as a counted string record, not as plain text, and the value is set from
    // that record.
    RValue_SetStringFrom(out, g_RunnerGameState.captionScore);
    return true;
}
bool SetCaptionScore(CInstance*, int32_t, const RValue* value) {
    // A number is not turned into text: the assignment answers false and the caption stays as it
    // was.
    return KeepStringRecord(&g_RunnerGameState.captionScore, value);
}
bool GetCaptionLives(CInstance*, int32_t, RValue* out) {
    RValue_SetStringFrom(out, g_RunnerGameState.captionLives);
    return true;
}
bool SetCaptionLives(CInstance*, int32_t, const RValue* value) {
    return KeepStringRecord(&g_RunnerGameState.captionLives, value);
}
bool GetCaptionHealth(CInstance*, int32_t, RValue* out) {
    RValue_SetStringFrom(out, g_RunnerGameState.captionHealth);
    return true;
}
bool SetCaptionHealth(CInstance*, int32_t, const RValue* value) {
    return KeepStringRecord(&g_RunnerGameState.captionHealth, value);
}

// ---- frame rate, clock and calendar ----

bool GetFps(CInstance*, int32_t, RValue* out) { return Variable_OutReal(out, g_RunnerGameState.fps); }
bool GetFpsReal(CInstance*, int32_t, RValue* out) { return Variable_OutReal(out, g_RunnerGameState.fpsReal); }
bool GetCurrentTime(CInstance*, int32_t, RValue* out) {
    // Dividing by a floating-point number keeps the part below one unit: 1234567 reads as
    // 1234.567.
    return Variable_OutReal(out, static_cast<double>(Timing_Time()) / 1000.0);
}
// Zeroed first, so a field the hook does not fill reads as 0. The hook is asked again on each
// read, so a script that reads the hour and then the minute can get them from either side of a
// change of hour.
VariableDate Today() {
    VariableDate d{};
    g_VariableDates.currentDate(&d);
    return d;
}
// The hook counts years from 1900: 125 reads as 2025.
bool GetCurrentYear(CInstance*, int32_t, RValue* out) { return Variable_OutReal(out, Today().year + 1900); }
// The hook counts months from 0, so January is 0 there and 1 for scripts.
bool GetCurrentMonth(CInstance*, int32_t, RValue* out) { return Variable_OutReal(out, Today().month + 1); }
bool GetCurrentDay(CInstance*, int32_t, RValue* out) { return Variable_OutReal(out, Today().day); }
bool GetCurrentWeekday(CInstance*, int32_t, RValue* out) { return Variable_OutReal(out, Today().weekday); }
bool GetCurrentHour(CInstance*, int32_t, RValue* out) { return Variable_OutReal(out, Today().hour); }
bool GetCurrentMinute(CInstance*, int32_t, RValue* out) { return Variable_OutReal(out, Today().minute); }
bool GetCurrentSecond(CInstance*, int32_t, RValue* out) { return Variable_OutReal(out, Today().second); }

// ---- event context and errors ----

bool GetEventType(CInstance*, int32_t, RValue* out) { return Variable_OutReal(out, g_RunnerGameState.eventType); }
bool GetEventNumber(CInstance*, int32_t, RValue* out) { return Variable_OutReal(out, g_RunnerGameState.eventNumber); }
bool GetEventObject(CInstance*, int32_t, RValue* out) { return Variable_OutReal(out, g_RunnerGameState.eventObject); }
bool GetEventAction(CInstance*, int32_t, RValue* out) { return Variable_OutReal(out, g_RunnerGameState.eventAction); }
// Constant: no state stands behind this variable.
bool GetSecureMode(CInstance*, int32_t, RValue* out) { return Variable_OutReal(out, 0.0); }
bool GetErrorOccurred(CInstance*, int32_t, RValue* out) {
    return Variable_OutReal(out, g_ErrorState.occurred ? 1.0 : 0.0);
}
bool SetErrorOccurred(CInstance*, int32_t, const RValue* value) {
    NUMBER_OR_FAIL(d);
    // Half is the threshold: 0.5 and above set the flag, 0.4 or a negative number clears it.
    g_ErrorState.occurred = d >= 0.5;
    return true;
}
bool GetErrorLast(CInstance*, int32_t, RValue* out) {
    RValue_SetStringFrom(out, g_ErrorState.lastText);
    return true;
}
// Takes text only, and shares the string's record instead of copying its characters. The previous
// text loses this reference.
bool SetErrorLast(CInstance*, int32_t, const RValue* value) { return KeepStringRecord(&g_ErrorState.lastText, value); }

// ---- device and asynchronous state ----

bool GetApplicationSurface(CInstance*, int32_t, RValue* out) {
    // The graphics values come through a hook table that is called directly, so its entries must
    // be filled before a script can read them.
    return Variable_OutReal(out, g_VariableGraphics.applicationSurface());
}
bool GetDisplayAA(CInstance*, int32_t, RValue* out) { return Variable_OutReal(out, g_VariableGraphics.displayAA()); }
bool GetDeltaTime(CInstance*, int32_t, RValue* out) {
    return Variable_OutReal(out, static_cast<double>(g_RunnerGameState.deltaTime));
}
// Constant 1, whatever the platform or the graphics device.
bool GetWebglEnabled(CInstance*, int32_t, RValue* out) { return Variable_OutReal(out, 1.0); }
bool GetAsyncLoad(CInstance*, int32_t, RValue* out) { return Variable_OutReal(out, g_RunnerGameState.asyncLoadMap); }
// Asks the store's hook on each read and keeps nothing here; like the graphics hooks, it must be
// filled beforehand.
bool GetIapData(CInstance*, int32_t, RValue* out) { return Variable_OutReal(out, g_VariableStore.iapData()); }

// ARGUMENT_N(3) gives the name "argument3" with the accessors for argument 3, so the name and the
// number cannot drift apart.
#define ARGUMENT_N(n) {"argument" #n, GetArgumentN<n>, SetArgumentN<n>}

// The field of a variable whose getter reads the engine-wide whole number at p and does nothing
// else.
constexpr BuiltinVariableField EngineInt(const int32_t* p) { return {-1, FIELD_NONE, nullptr, p}; }

// A null setter makes a variable read-only. The optional fourth entry gives the address of the
// whole number behind a variable; add it only while the getter does nothing but return that
// number, or the two ways of reading would disagree. Health has none because it is a double. Both
// spellings of the background colour names share the same accessors, so they cannot hold different
// values.
const BuiltinVariableAccessor kEngine[] = {
    {"argument_relative", GetArgumentRelative, nullptr},
    {"argument", GetArgument, SetArgument},
    // clang-format off
    ARGUMENT_N(0), ARGUMENT_N(1), ARGUMENT_N(2), ARGUMENT_N(3), ARGUMENT_N(4), ARGUMENT_N(5), ARGUMENT_N(6),
    ARGUMENT_N(7), ARGUMENT_N(8), ARGUMENT_N(9), ARGUMENT_N(10), ARGUMENT_N(11), ARGUMENT_N(12), ARGUMENT_N(13),
    ARGUMENT_N(14), ARGUMENT_N(15),
    // clang-format on
    {"argument_count", GetArgumentCount, nullptr},
    {"debug_mode", GetDebugMode, nullptr},
    {"pointer_invalid", GetPointerInvalid, nullptr},
    {"pointer_null", GetPointerNull, nullptr},
    {"undefined", GetUndefined, nullptr},
    {"null", GetNull, nullptr},
    {"room", GetRoom, SetRoom, EngineInt(&g_RunnerGameState.currentRoom)},
    {"room_first", GetRoomFirst, nullptr},
    {"room_last", GetRoomLast, nullptr},
    {"transition_kind", GetTransitionKind, SetTransitionKind},
    {"transition_steps", GetTransitionSteps, SetTransitionSteps},
    {"score", GetScore, SetScore, EngineInt(&g_RunnerGameState.score)},
    {"lives", GetLives, SetLives, EngineInt(&g_RunnerGameState.lives)},
    {"health", GetHealth, SetHealth},
    {"game_id", GetGameId, nullptr},
    {"game_guid", GetGameGuid, nullptr},
    {"game_display_name", GetGameDisplayName, nullptr},
    {"game_project_name", GetGameProjectName, nullptr},
    {"game_save_id", GetGameSaveId, nullptr},
    {"working_directory", GetWorkingDirectory, nullptr},
    {"temp_directory", GetTempDirectory, nullptr},
    {"program_directory", GetProgramDirectory, nullptr},
    {"instance_count", GetInstanceCount, nullptr},
    {"instance_id", GetInstanceId, nullptr},
    {"room_width", GetRoomWidth, SetRoomWidth},
    {"room_height", GetRoomHeight, SetRoomHeight},
    {"room_caption", GetRoomCaption, SetRoomCaption},
    {"room_speed", GetRoomSpeed, SetRoomSpeed},
    {"room_persistent", GetRoomPersistent, SetRoomPersistent},
    {"background_color", GetBackgroundColour, SetBackgroundColour},
    {"background_showcolor", GetBackgroundShowColour, SetBackgroundShowColour},
    {"background_colour", GetBackgroundColour, SetBackgroundColour},
    {"background_showcolour", GetBackgroundShowColour, SetBackgroundShowColour},
    {"view_enabled", GetViewEnabled, SetViewEnabled},
    {"view_current", GetViewCurrent, nullptr},
    {"mouse_x", GetMouseX, nullptr},
    {"mouse_y", GetMouseY, nullptr},
    {"mouse_button", GetMouseButton, SetMouseButton},
    {"mouse_lastbutton", GetMouseLastButton, SetMouseLastButton},
    {"keyboard_key", GetKeyboardKey, SetKeyboardKey},
    {"keyboard_lastkey", GetKeyboardLastKey, SetKeyboardLastKey},
    {"keyboard_lastchar", GetKeyboardLastChar, SetKeyboardLastChar},
    {"keyboard_string", GetKeyboardString, SetKeyboardString},
    {"cursor_sprite", GetCursorSprite, SetCursorSprite},
    {"show_score", GetShowScore, SetShowScore},
    {"show_lives", GetShowLives, SetShowLives},
    {"show_health", GetShowHealth, SetShowHealth},
    {"caption_score", GetCaptionScore, SetCaptionScore},
    {"caption_lives", GetCaptionLives, SetCaptionLives},
    {"caption_health", GetCaptionHealth, SetCaptionHealth},
    {"fps", GetFps, nullptr},
    {"fps_real", GetFpsReal, nullptr},
    {"current_time", GetCurrentTime, nullptr},
    {"current_year", GetCurrentYear, nullptr},
    {"current_month", GetCurrentMonth, nullptr},
    {"current_day", GetCurrentDay, nullptr},
    {"current_weekday", GetCurrentWeekday, nullptr},
    {"current_hour", GetCurrentHour, nullptr},
    {"current_minute", GetCurrentMinute, nullptr},
    {"current_second", GetCurrentSecond, nullptr},
    {"event_type", GetEventType, nullptr},
    {"event_number", GetEventNumber, nullptr},
    {"event_object", GetEventObject, nullptr},
    {"event_action", GetEventAction, nullptr},
    {"secure_mode", GetSecureMode, nullptr},
    {"error_occurred", GetErrorOccurred, SetErrorOccurred},
    {"error_last", GetErrorLast, SetErrorLast},
    {"application_surface", GetApplicationSurface, nullptr},
    {"display_aa", GetDisplayAA, nullptr},
    {"delta_time", GetDeltaTime, nullptr},
    {"webgl_enabled", GetWebglEnabled, nullptr},
    {"async_load", GetAsyncLoad, nullptr},
    {"iap_data", GetIapData, nullptr},
};

}  // namespace

// Hands out the table itself, not a copy; it is static, so the pointer stays valid for the whole
// run. The count follows from the array size, so a new row needs no other change here.
BuiltinVariableFamily VariableAccessors_Engine() {
    return {kEngine, static_cast<int32_t>(sizeof kEngine / sizeof kEngine[0])};
}

void Variable_InitWorkingDirectory(const char* path) {
    // The first call wins. Later paths are ignored until Variable_FreeWorkingDirectory resets the
    // flag.
    if (s_workingDirectorySet) return;
    s_workingDirectorySet = true;
    const char* cut = path != nullptr ? std::strrchr(path, '/') : nullptr;
    // A backslash is looked for only when the path holds no forward slash, so "a\b/c.win" is cut
    // after "b/".
    if (cut == nullptr && path != nullptr) cut = std::strrchr(path, '\\');
    // The separator is part of the length: for "games/demo.win" the cut is at 5, the length is 6
    // and the folder is "games/". A path without a separator, or a null one, gives 0.
    int32_t length = cut != nullptr ? static_cast<int32_t>(cut - path) + 1 : 0;
    s_workingDirectory = String_DuplicateRange(path, static_cast<size_t>(length));
    // Without a folder part there is nothing worth logging, and the banner is left out.
    if (length == 0) return;
    // Room for 73 marks and the terminating NUL.
    char rule[74];
    std::memset(rule, '#', 73);
    rule[73] = '\0';
    g_pRunnerLog->Output("%s\n", rule);
    g_pRunnerLog->Output("####!!!!$$$$$$ pwd - %s\n", s_workingDirectory);
    g_pRunnerLog->Output("%s\n", rule);
}

// Never null, so callers can pass it on directly. The pointer is good only until
// Variable_FreeWorkingDirectory runs.
const char* Variable_GetWorkingDirectory() { return s_workingDirectory != nullptr ? s_workingDirectory : ""; }

void Variable_FreeWorkingDirectory() {
    MEM_FREE(s_workingDirectory);
    // Cleared so that later reads get an empty text instead of freed memory, and so that a second
    // call has nothing left to free.
    s_workingDirectory = nullptr;
    // Lets the next Variable_InitWorkingDirectory choose a folder again.
    s_workingDirectorySet = false;
}
