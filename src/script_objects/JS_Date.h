// Date objects: time values (milliseconds since 1970-01-01T00:00:00 UTC, local time being UTC),
// their arithmetic, the Date constructor and Date.prototype, whose only working member is
// toISOString.
#pragma once

#include "vm/RValue.h"

class QVObjectBase;

// Date.prototype, the Date constructor with now, UTC and parse, and the global "Date".
void JS_InitDate();
// Forgets the Date.prototype of a former start-up.
void JS_ForgetDate();
// A new Date object of the time value.
QVObjectBase* JS_CreateDateObject(double time);

// The arithmetic (reals in, reals out; non-finite inputs give NaN).
double JS_Date_Day(double t);
double JS_Date_DayFromYear(double y);
double JS_Date_YearFromTime(double t);
double JS_Date_MonthFromTime(double t);
double JS_Date_DateFromTime(double t);
double JS_Date_MakeTime(double h, double m, double s, double ms);
double JS_Date_MakeDay(double y, double m, double d);
double JS_Date_MakeDate(double day, double time);
double JS_Date_TimeClip(double t);
// Date.parse of a text (never past its end).
double JS_Date_ParseText(const char* text);
