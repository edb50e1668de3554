// The routines of the "Misc.." group of built-ins, registered from one table by
// InitMiscFunctions (Function_Misc.cpp): events, external library functions, variables by name,
// alarms, debug output, the window, the clipboard, and dates.
#pragma once

#include <cstdint>

#include "vm/RValue.h"

struct VariableDate;

class CInstance;

#define MISC_BUILTIN(name) void name(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args)

// External library functions (Function_External.cpp). The library table lives with the
// platform services: the wiring fills these; while an entry is null no definition succeeds, a
// call answers the real 0 and a free does nothing.
struct ExternalLibraryHooks {
    // Answers the new id or -1; isText holds count flags.
    int32_t (*define)(const char* dll, const char* name, int32_t convention, int32_t count, const bool* isText,
                      bool textResult);
    void (*call)(int32_t id, int32_t argc, const RValue* args, RValue* result);
    void (*free)(const char* path);
    // external_call whole: args[0] the id, then the arguments; result is the real 0.
    void (*callRoutine)(RValue* result, int32_t argc, const RValue* args);
    // external_call's quick form (as a built-in's quick form is given, without self).
    bool (*quickRoutine)(RValue* result, int32_t argc, const RValue* a0, const RValue* a1, const RValue* a2);
};
extern ExternalLibraryHooks g_ExternalLibrary;

MISC_BUILTIN(F_ExternalDefine);
MISC_BUILTIN(F_ExternalDefine0);
MISC_BUILTIN(F_ExternalDefine1);
MISC_BUILTIN(F_ExternalDefine2);
MISC_BUILTIN(F_ExternalDefine3);
MISC_BUILTIN(F_ExternalDefine4);
MISC_BUILTIN(F_ExternalDefine5);
MISC_BUILTIN(F_ExternalDefine6);
MISC_BUILTIN(F_ExternalDefine7);
MISC_BUILTIN(F_ExternalDefine8);
MISC_BUILTIN(F_ExternalCall);
// external_call's quick form: the library table's, where the wiring gave one.
bool Q_ExternalCall(RValue* result, CInstance* self, int32_t argc, const RValue* a0, const RValue* a1,
                    const RValue* a2);
MISC_BUILTIN(F_ExternalCall0);
MISC_BUILTIN(F_ExternalCall1);
MISC_BUILTIN(F_ExternalCall2);
MISC_BUILTIN(F_ExternalCall3);
MISC_BUILTIN(F_ExternalCall4);
MISC_BUILTIN(F_ExternalCall5);
MISC_BUILTIN(F_ExternalCall6);
MISC_BUILTIN(F_ExternalCall7);
MISC_BUILTIN(F_ExternalCall8);
MISC_BUILTIN(F_ExternalFree);

// Variables by name (Function_Variable.cpp).
MISC_BUILTIN(F_VariableGlobalExists);
MISC_BUILTIN(F_VariableGlobalGet);
MISC_BUILTIN(F_VariableGlobalArrayGet);
MISC_BUILTIN(F_VariableGlobalArray2Get);
MISC_BUILTIN(F_VariableGlobalSet);
MISC_BUILTIN(F_VariableGlobalArraySet);
MISC_BUILTIN(F_VariableGlobalArray2Set);
MISC_BUILTIN(F_VariableLocalExists);
MISC_BUILTIN(F_VariableLocalGet);
MISC_BUILTIN(F_VariableLocalArrayGet);
MISC_BUILTIN(F_VariableLocalArray2Get);
MISC_BUILTIN(F_VariableLocalSet);
MISC_BUILTIN(F_VariableLocalArraySet);
MISC_BUILTIN(F_VariableLocalArray2Set);

// Dates (Function_Date.cpp).
MISC_BUILTIN(F_DateCurrentDateTime);
MISC_BUILTIN(F_DateCreateDateTime);
MISC_BUILTIN(F_DateCreateDate);
MISC_BUILTIN(F_DateCreateTime);
MISC_BUILTIN(F_DateValidDateTime);
MISC_BUILTIN(F_DateValidDate);
MISC_BUILTIN(F_DateValidTime);
MISC_BUILTIN(F_DateIncYear);
MISC_BUILTIN(F_DateIncMonth);
MISC_BUILTIN(F_DateIncWeek);
MISC_BUILTIN(F_DateIncDay);
MISC_BUILTIN(F_DateIncHour);
MISC_BUILTIN(F_DateIncMinute);
MISC_BUILTIN(F_DateIncSecond);
MISC_BUILTIN(F_DateGetYear);
MISC_BUILTIN(F_DateGetMonth);
MISC_BUILTIN(F_DateGetWeek);
MISC_BUILTIN(F_DateGetDay);
MISC_BUILTIN(F_DateGetHour);
MISC_BUILTIN(F_DateGetMinute);
MISC_BUILTIN(F_DateGetSecond);
MISC_BUILTIN(F_DateGetWeekday);
MISC_BUILTIN(F_DateGetDayOfYear);
MISC_BUILTIN(F_DateGetHourOfYear);
MISC_BUILTIN(F_DateGetMinuteOfYear);
MISC_BUILTIN(F_DateGetSecondOfYear);
MISC_BUILTIN(F_DateYearSpan);
MISC_BUILTIN(F_DateMonthSpan);
MISC_BUILTIN(F_DateWeekSpan);
MISC_BUILTIN(F_DateDaySpan);
MISC_BUILTIN(F_DateHourSpan);
MISC_BUILTIN(F_DateMinuteSpan);
MISC_BUILTIN(F_DateSecondSpan);
MISC_BUILTIN(F_DateCompareDateTime);
MISC_BUILTIN(F_DateCompareDate);
MISC_BUILTIN(F_DateCompareTime);
MISC_BUILTIN(F_DateDateOf);
MISC_BUILTIN(F_DateTimeOf);
MISC_BUILTIN(F_DateDateTimeString);
MISC_BUILTIN(F_DateDateString);
MISC_BUILTIN(F_DateTimeString);
MISC_BUILTIN(F_DateDaysInMonth);
MISC_BUILTIN(F_DateDaysInYear);
MISC_BUILTIN(F_DateLeapYear);
MISC_BUILTIN(F_DateIsToday);
MISC_BUILTIN(F_DateSetTimezone);
MISC_BUILTIN(F_DateGetTimezone);

// A real argument's payload rounded to the nearest integer (halves to even, as the processor
// rounds); other kinds through Argument_GetInt32.
int32_t Argument_GetRounded(const RValue* args, int32_t i);

// Puts the date built-ins in their start state (dates broken down in local time) and makes the
// current_* variables read the calendar through Date_CurrentTime.
void Date_Init();
// The current local date and time, for the current_* built-in variables.
void Date_GetCurrent(VariableDate* out);

// The program priority of set_program_priority: a value of -3 to 3 (any other acts as 0) as a
// process class and a thread priority on the Windows scales the games were written for.
struct ProgramPriority {
    int32_t processClass;   // -1 idle, 0 normal, 1 high, 2 real-time
    int32_t threadPriority; // -15 idle, -2 .. 2, 15 time-critical
};
ProgramPriority Priority_FromValue(int32_t value);
