// The "Misc.." group of built-ins: events, alarms, debug output, the program priority, the
// window and the clipboard here; the external-function, variable and date built-ins in their
// own files. InitMiscFunctions registers the whole group from one table.
#include "builtins/Function_Misc.h"

#include "builtins/Function_Game.h"
#include "foundation/Console.h"
#include "foundation/MemoryManager.h"
#include "host/Host_Clipboard.h"
#include "host/Host_Thread.h"
#include "host/Host_Window.h"
#include "runner/Event_Class.h"
#include "runner/Instance.h"
#include "runner/Object_Class.h"
#include "runner/RunnerGameState.h"
#include "runner/Runner_Globals.h"
#include "vm/Argument_Convert.h"
#include "vm/Code_Function.h"
#include "vm/RValue.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <string>

namespace {

// ---- events ----

void F_EventInherited(RValue*, CInstance* self, CInstance* other, int32_t, RValue*) {
    // The search starts from the object recorded in the game state for the current event, not from
    // the object of self. The two can differ when the running event was itself inherited, and
    // starting from self would then find the wrong parent.
    const RunnerGameState& s = g_RunnerGameState;
    const CObject* o = Object_Lookup(s.eventObject);
    const CObject* parent = Object_Parent(o);
    // The parent's event gets the type and number of the current one, with self and other
    // unchanged. An object without a parent makes the call do nothing.
    if (parent != nullptr) Event_PerformObject(self, other, parent->index, s.eventType, s.eventNumber);
}

void F_EventPerform(RValue*, CInstance* self, CInstance* other, int32_t, RValue* args) {
    const int32_t type = Argument_GetInt32(args, 0), number = Argument_GetInt32(args, 1);
    // The null test has to come first, since both Event_AllowedNow and objectIndex need an
    // instance. The event is looked for from the object of self, whichever object's code made the
    // call.
    if (self != nullptr && Event_AllowedNow(self, type))
        PerformEvent(self, other, self->objectIndex, type, number);
}

void F_EventUser(RValue*, CInstance* self, CInstance* other, int32_t, RValue* args) {
    const int32_t n = Argument_GetInt32(args, 0);
    // User events are a run of numbers within EVENT_OTHER, so the script's number is an offset:
    // event_user(3) performs OTHER_USER0 + 3. Permission is asked for the type as a whole, not for
    // the single number.
    if (self != nullptr && Event_AllowedNow(self, EVENT_OTHER))
        PerformEvent(self, other, self->objectIndex, EVENT_OTHER, n + OTHER_USER0);
}

void F_EventPerformObject(RValue*, CInstance* self, CInstance* other, int32_t, RValue* args) {
    // The object comes from the script, so an instance can run the event of an object other than
    // its own, while self and other stay those of the caller.
    Event_PerformObject(self, other, Argument_GetInt32(args, 0), Argument_GetInt32(args, 1), Argument_GetInt32(args, 2));
}

// ---- debug output, priority, the window ----

void F_ShowDebugMessage(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    // A string is printed directly and its text is not freed here, since it still belongs to the
    // argument. Passing it through "%s" keeps percent signs in a message from being read as format
    // codes.
    if (RValue_IsString(&args[0])) {
        const char* text = RValue_GetString(&args[0]);
        g_pUserConsole->Output("%s\n", text != nullptr ? text : "");
        return;
    }
    // RValue_ToText receives the addresses of all three, so it can provide the buffer and move the
    // cursor through it. Printing and freeing use base, the start of the text, and not the cursor.
    char* base = nullptr;
    char* cursor = nullptr;
    int32_t capacity = 0;
    RValue_ToText(&cursor, &base, &capacity, &args[0]);
    g_pUserConsole->Output("%s\n", base != nullptr ? base : "");
    MEM_FREE(base);
}

// Bit of the overlay flags that shows the debug overlay.
constexpr int32_t kOverlayShown = 2;

void F_ShowDebugOverlay(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    // Just the one bit is changed, so the other overlay flags survive: flags of 5 become 7 when
    // shown and 5 again when hidden.
    if (Argument_GetBool(args, 0))
        g_RunnerOptions.perParse.debugOverlayFlags |= kOverlayShown;
    else
        g_RunnerOptions.perParse.debugOverlayFlags &= ~kOverlayShown;
}

void F_SetProgramPriority(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    // The number is rounded and not cut off, so 1.6 selects priority 2; Priority_FromValue then
    // deals with values outside the table.
    const ProgramPriority p = Priority_FromValue(Argument_GetRounded(args, 0));
    const int error = Host_ThreadSetPriority(p.processClass, p.threadPriority);
    // A failed change is written to the log and the script carries on, with no script error
    // raised.
    if (error != 0)
        g_pRunnerLog->Output("set_program_priority: the priority could not be changed (%s)\n", std::strerror(error));
}

void F_SetApplicationTitle(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    // Other kinds are ignored and not converted, in contrast to show_debug_message. A string value
    // without text sets an empty caption.
    if (!RValue_IsString(&args[0])) return;
    const char* text = RValue_GetString(&args[0]);
    Host_WindowSetCaption(text != nullptr ? text : "");
}

// Scripts never get an address: the window is named by the handle 1 while it exists, and there
// is no graphics device to hand out yet, so window_device gives the null pointer.
constexpr uintptr_t kMainWindowHandle = 1;

// The handle is a plain number carried in the pointer field, so it may be compared or passed back
// but must not be dereferenced.
void SetPointer(RValue* result, uintptr_t handle) {
    RValue_SetKind(result, VALUE_PTR);
    result->ptr = reinterpret_cast<void*>(handle);
}

void F_WindowHandle(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
    // Without a window the result is the null pointer, which a script can tell from the handle 1.
    SetPointer(result, Host_WindowExists() ? kMainWindowHandle : 0);
}

void F_WindowDevice(RValue* result, CInstance*, CInstance*, int32_t, RValue*) { SetPointer(result, 0); }

// ---- alarms ----

void F_AlarmSet(RValue*, CInstance* self, CInstance*, int32_t, RValue* args) {
    const int32_t n = Argument_GetInt32(args, 0), value = Argument_GetInt32(args, 1);
    // Outside an instance the call has no effect. The alarm number is passed on as given, so its
    // range is a matter for SetAlarm.
    if (self != nullptr) self->SetAlarm(n, value);
}

void F_AlarmGet(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args) {
    const int32_t n = Argument_GetInt32(args, 0);
    // Without an instance the answer is -1, so a script gets a number either way.
    RValue_SetReal(result, self != nullptr ? self->GetAlarm(n) : -1);
}

// ---- clipboard ----

void F_ClipboardHasText(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
    RValue_SetReal(result, Host_ClipboardHasText() ? 1.0 : 0.0);
}

void F_ClipboardSetText(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    const char* text = RValue_GetString(&args[0]);
    // A missing text is not the same as an empty one: it leaves the clipboard as it is, while an
    // empty text goes on to the call below.
    if (text == nullptr) return;
    // An empty text empties the clipboard.
    Host_SetClipboardText(text);
}

void F_ClipboardGetText(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
    // The string starts out empty, so a script still receives a valid empty text when the call
    // below puts nothing into it.
    std::string text;
    Host_GetClipboardText(text);
    RValue_SetString(result, text.c_str());
}

}  // namespace

int32_t Argument_GetRounded(const RValue* args, int32_t i) {
    // Plain reals alone are rounded here; for other kinds the ordinary integer conversion decides,
    // and val is not read.
    if (RValue_Kind(&args[i]) != VALUE_REAL) return Argument_GetInt32(args, i);
    // Halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. A number outside the 32-bit
    // range gives 0, where the round built-in gives -2147483648.
    return VM_TruncInt32(std::nearbyint(args[i].val), 0);
}

ProgramPriority Priority_FromValue(int32_t value) {
    static const ProgramPriority kTable[] = {{-1, -15}, {0, -2}, {0, -1}, {0, 0}, {0, 1}, {1, 2}, {2, 15}};
    // The table covers -3 to 3 and is indexed from 0, hence the shift by 3: a value of 2 reads
    // entry 5, which is {1, 2}. Anything outside is replaced by 0, entry 3, so 10 gives {0, 0} and
    // the index stays within the seven rows.
    if (value < -3 || value > 3) value = 0;
    return kTable[value + 3];
}

// ---- the registration table ----

namespace {

// Fills the four fields that most rows need. The row of external_call is written out because it
// also carries a quick form as a fifth field.
#define ENTRY(name, fn, argc, external) {name, fn, argc, external}

// The flag 1 marks a call into native libraries: left out while those are off.
constexpr BuiltinRegistration kFunctions[] = {
    ENTRY("event_inherited", F_EventInherited, 0, 0),
    ENTRY("event_perform", F_EventPerform, 2, 0),
    ENTRY("event_user", F_EventUser, 1, 0),
    ENTRY("event_perform_object", F_EventPerformObject, 3, 0),
    ENTRY("external_define", F_ExternalDefine, -1, 1),
    {"external_call", F_ExternalCall, -1, 1, Q_ExternalCall},
    ENTRY("external_free", F_ExternalFree, 1, 1),
    ENTRY("external_define0", F_ExternalDefine0, 3, 1),
    ENTRY("external_call0", F_ExternalCall0, 1, 1),
    ENTRY("external_define1", F_ExternalDefine1, 4, 1),
    ENTRY("external_call1", F_ExternalCall1, 2, 1),
    ENTRY("external_define2", F_ExternalDefine2, 5, 1),
    ENTRY("external_call2", F_ExternalCall2, 3, 1),
    ENTRY("external_define3", F_ExternalDefine3, 6, 1),
    ENTRY("external_call3", F_ExternalCall3, 4, 1),
    ENTRY("external_define4", F_ExternalDefine4, 7, 1),
    ENTRY("external_call4", F_ExternalCall4, 5, 1),
    ENTRY("external_define5", F_ExternalDefine5, 3, 1),
    ENTRY("external_call5", F_ExternalCall5, 6, 1),
    ENTRY("external_define6", F_ExternalDefine6, 3, 1),
    ENTRY("external_call6", F_ExternalCall6, 7, 1),
    ENTRY("external_define7", F_ExternalDefine7, 3, 1),
    ENTRY("external_call7", F_ExternalCall7, 8, 1),
    ENTRY("external_define8", F_ExternalDefine8, 3, 1),
    ENTRY("external_call8", F_ExternalCall8, 9, 1),
    ENTRY("window_handle", F_WindowHandle, 0, 0),
    ENTRY("window_device", F_WindowDevice, 0, 0),
    ENTRY("show_debug_message", F_ShowDebugMessage, 1, 0),
    ENTRY("show_debug_overlay", F_ShowDebugOverlay, 1, 0),
    ENTRY("set_program_priority", F_SetProgramPriority, 1, 0),
    ENTRY("set_application_title", F_SetApplicationTitle, 1, 0),
    ENTRY("alarm_set", F_AlarmSet, 2, 0),
    ENTRY("alarm_get", F_AlarmGet, 1, 0),
    ENTRY("variable_global_exists", F_VariableGlobalExists, 1, 0),
    ENTRY("variable_global_get", F_VariableGlobalGet, 1, 0),
    ENTRY("variable_global_array_get", F_VariableGlobalArrayGet, 2, 0),
    ENTRY("variable_global_array2_get", F_VariableGlobalArray2Get, 3, 0),
    ENTRY("variable_global_set", F_VariableGlobalSet, 2, 0),
    ENTRY("variable_global_array_set", F_VariableGlobalArraySet, 3, 0),
    ENTRY("variable_global_array2_set", F_VariableGlobalArray2Set, 4, 0),
    ENTRY("variable_local_exists", F_VariableLocalExists, 1, 0),
    ENTRY("variable_local_get", F_VariableLocalGet, 1, 0),
    ENTRY("variable_local_array_get", F_VariableLocalArrayGet, 2, 0),
    ENTRY("variable_local_array2_get", F_VariableLocalArray2Get, 3, 0),
    ENTRY("variable_local_set", F_VariableLocalSet, 2, 0),
    ENTRY("variable_local_array_set", F_VariableLocalArraySet, 3, 0),
    ENTRY("variable_local_array2_set", F_VariableLocalArray2Set, 4, 0),
    ENTRY("clipboard_has_text", F_ClipboardHasText, 0, 0),
    ENTRY("clipboard_set_text", F_ClipboardSetText, 1, 0),
    ENTRY("clipboard_get_text", F_ClipboardGetText, 0, 0),
    ENTRY("date_current_datetime", F_DateCurrentDateTime, 0, 0),
    ENTRY("date_current_date", F_DateCurrentDateTime, 0, 0),
    ENTRY("date_current_time", F_DateCurrentDateTime, 0, 0),
    ENTRY("date_create_datetime", F_DateCreateDateTime, 6, 0),
    ENTRY("date_create_date", F_DateCreateDate, 3, 0),
    ENTRY("date_create_time", F_DateCreateTime, 3, 0),
    ENTRY("date_valid_datetime", F_DateValidDateTime, 6, 0),
    ENTRY("date_valid_date", F_DateValidDate, 3, 0),
    ENTRY("date_valid_time", F_DateValidTime, 3, 0),
    ENTRY("date_inc_year", F_DateIncYear, 2, 0),
    ENTRY("date_inc_month", F_DateIncMonth, 2, 0),
    ENTRY("date_inc_week", F_DateIncWeek, 2, 0),
    ENTRY("date_inc_day", F_DateIncDay, 2, 0),
    ENTRY("date_inc_hour", F_DateIncHour, 2, 0),
    ENTRY("date_inc_minute", F_DateIncMinute, 2, 0),
    ENTRY("date_inc_second", F_DateIncSecond, 2, 0),
    ENTRY("date_get_year", F_DateGetYear, 1, 0),
    ENTRY("date_get_month", F_DateGetMonth, 1, 0),
    ENTRY("date_get_week", F_DateGetWeek, 1, 0),
    ENTRY("date_get_day", F_DateGetDay, 1, 0),
    ENTRY("date_get_hour", F_DateGetHour, 1, 0),
    ENTRY("date_get_minute", F_DateGetMinute, 1, 0),
    ENTRY("date_get_second", F_DateGetSecond, 1, 0),
    ENTRY("date_get_weekday", F_DateGetWeekday, 1, 0),
    ENTRY("date_get_day_of_year", F_DateGetDayOfYear, 1, 0),
    ENTRY("date_get_hour_of_year", F_DateGetHourOfYear, 1, 0),
    ENTRY("date_get_minute_of_year", F_DateGetMinuteOfYear, 1, 0),
    ENTRY("date_get_second_of_year", F_DateGetSecondOfYear, 1, 0),
    ENTRY("date_year_span", F_DateYearSpan, 2, 0),
    ENTRY("date_month_span", F_DateMonthSpan, 2, 0),
    ENTRY("date_week_span", F_DateWeekSpan, 2, 0),
    ENTRY("date_day_span", F_DateDaySpan, 2, 0),
    ENTRY("date_hour_span", F_DateHourSpan, 2, 0),
    ENTRY("date_minute_span", F_DateMinuteSpan, 2, 0),
    ENTRY("date_second_span", F_DateSecondSpan, 2, 0),
    ENTRY("date_compare_datetime", F_DateCompareDateTime, 2, 0),
    ENTRY("date_compare_date", F_DateCompareDate, 2, 0),
    ENTRY("date_compare_time", F_DateCompareTime, 2, 0),
    ENTRY("date_date_of", F_DateDateOf, 1, 0),
    ENTRY("date_time_of", F_DateTimeOf, 1, 0),
    ENTRY("date_datetime_string", F_DateDateTimeString, 1, 0),
    ENTRY("date_date_string", F_DateDateString, 1, 0),
    ENTRY("date_time_string", F_DateTimeString, 1, 0),
    ENTRY("date_days_in_month", F_DateDaysInMonth, 1, 0),
    ENTRY("date_days_in_year", F_DateDaysInYear, 1, 0),
    ENTRY("date_leap_year", F_DateLeapYear, 1, 0),
    ENTRY("date_is_today", F_DateIsToday, 1, 0),
    ENTRY("date_set_timezone", F_DateSetTimezone, 1, 0),
    ENTRY("date_get_timezone", F_DateGetTimezone, 0, 0),
};

// Adding up the flags counts the external rows because each flag is 0 or 1; another flag value
// would break the sum. Being constexpr, it can be checked while compiling.
constexpr size_t CountExternal() {
    size_t n = 0;
    for (const BuiltinRegistration& r : kFunctions) n += r.flag;
    return n;
}
// A row added or lost by mistake stops the build here; an intended change has to update the number
// as well.
static_assert(std::size(kFunctions) == 99, "99 built-ins in the Misc.. group");
// The 21 are external_define, external_call and external_free plus nine numbered pairs, 0 to 8. A
// new external row entered with flag 0 would escape the filter in InitMiscFunctions, and the total
// would not show it.
static_assert(CountExternal() == 21, "21 of them call into native libraries");

}  // namespace

// The filter reads Runner_ExternalsDisabled as it tests the rows, so that option must be settled
// before this is called.
void InitMiscFunctions() {
    // The date support is set up before the table is registered, so it is ready by the time a date
    // built-in can be called.
    Date_Init();
    // The external names (flag 1) are not offered while calls into native libraries are off,
    // so a game that uses them fails to load.
    Function_AddFamily(kFunctions, std::size(kFunctions),
                       [](const BuiltinRegistration& row) { return row.flag == 0 || !Runner_ExternalsDisabled; });
}
