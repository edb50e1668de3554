/*
 * Implements Date on time values counted in milliseconds from the start of 1970 UTC, held as
 * doubles with NaN for an invalid one. The JS_Date_ functions take such a value apart, or build
 * one with MakeDay and MakeTime, then MakeDate, then TimeClip for the range. The script functions
 * turn arguments or text into a time and store it as the primitive value of a date object.
 * JS_InitDate must run before dates are created, because it makes the prototype they share;
 * JS_ForgetDate drops it.
 */
#include "script_objects/JS_Date.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "script_objects/JS_Function.h"
#include "script_objects/JS_Native.h"
#include "script_objects/JS_Object.h"
#include "script_objects/JS_Text.h"
#include "vm/Argument_Convert.h"
#include "vm/JS_Conversion.h"
#include "vm/JS_Exception.h"
#include "vm/VM_Context.h"
#include "vm/VM_Exception.h"

namespace {

constexpr double kMsPerDay = 86400000.0;
constexpr double kMsPerHour = 3600000.0;
constexpr double kMsPerMinute = 60000.0;
constexpr double kMsPerSecond = 1000.0;
// Equals 100,000,000 days of 86,400,000 ms, the range of ECMAScript time values on either side of
// 1970.
constexpr double kTimeLimit = 8.64e15;
constexpr uint32_t kCW = PROP_CONFIGURABLE | PROP_WRITABLE;

double s_invalid = 0;  // the invalid time value, set by JS_InitDate
QVObjectBase* s_dateProto = nullptr;

// Reads the pointer at marking time, so one registration also covers a prototype made by a later
// JS_InitDate.
void MarkDatePrototype(GCMarker& marker) { marker.Object(s_dateProto); }

// Before JS_InitDate the stored value is still 0, which is a valid time, so NaN is made on the
// spot.
double Invalid() { return s_invalid == 0 ? JS_NaN() : s_invalid; }

double DaysInYear(double y) {
    if (std::fmod(y, 4) != 0 || (std::fmod(y, 100) == 0 && std::fmod(y, 400) != 0)) return 365;
    return 366;
}

double TimeFromYear(double y) { return kMsPerDay * JS_Date_DayFromYear(y); }
double InLeapYear(double t) { return DaysInYear(JS_Date_YearFromTime(t)) == 366 ? 1 : 0; }
// Counts from 0: 1 January is 0 and 31 December is 364 or 365.
double DayWithinYear(double t) { return JS_Date_Day(t) - JS_Date_DayFromYear(JS_Date_YearFromTime(t)); }

// First day of each month in a common year.
constexpr int kMonthStart[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};

}  // namespace

// Floor instead of truncation puts times before 1970 on the right day: -1 gives day -1, not 0.
double JS_Date_Day(double t) { return std::floor(t / kMsPerDay); }

// 365 days for each year plus the leap days in between; the offsets make each term step in the
// year after a leap year. For 2001 this is 11315 + 8 - 1 + 1 = 11323, which is 366 more than the
// 10957 of 2000.
double JS_Date_DayFromYear(double y) {
    return 365 * (y - 1970) + std::floor((y - 1969) / 4) - std::floor((y - 1901) / 100) + std::floor((y - 1601) / 400);
}

double JS_Date_YearFromTime(double t) {
    if (!std::isfinite(t)) return JS_NaN();
    // An estimate from the mean year, then at most a step or two to the largest year whose start
    // is not after t.
    double y = std::floor(t / (kMsPerDay * 365.2425)) + 1970;
    while (TimeFromYear(y) > t) y -= 1;
    while (TimeFromYear(y + 1) <= t) y += 1;
    return y;
}

double JS_Date_MonthFromTime(double t) {
    const double d = DayWithinYear(t);
    const double l = InLeapYear(t);
    if (d < 0 || d >= 365 + l) return -1;
    if (d < 31) return 0;
    // kMonthStart[m + 1] is the first day past month m, and a leap year moves it by one from
    // February on: day 59 is 1 March in 2023 but 29 February in 2024.
    for (int m = 1; m < 12; ++m)
        if (d < kMonthStart[m + 1] + l) return m;
    return 11;
}

double JS_Date_DateFromTime(double t) {
    const double d = DayWithinYear(t);
    const double l = InLeapYear(t);
    double m = JS_Date_MonthFromTime(t);
    if (m < 0) m = 11;
    if (m == 0) return d + 1;
    if (m == 1) return d - 30;
    // Taking 1 off the month's start makes the result count from 1, and from March on the leap day
    // goes too: day 60 of a leap year gives 60 - 58 - 1 = 1.
    return d - (kMonthStart[static_cast<int>(m)] - 1) - l;
}

double JS_Date_MakeTime(double h, double m, double s, double ms) {
    if (!std::isfinite(h) || !std::isfinite(m) || !std::isfinite(s) || !std::isfinite(ms)) return Invalid();
    // Fields may exceed their usual range: 25 hours gives 90,000,000 ms, which MakeDate carries
    // into the next day.
    return std::floor(h) * kMsPerHour + std::floor(m) * kMsPerMinute + std::floor(s) * kMsPerSecond + std::floor(ms);
}

double JS_Date_MakeDay(double y, double m, double d) {
    if (!std::isfinite(y) || !std::isfinite(m) || !std::isfinite(d)) return Invalid();
    // Months outside 0 to 11 move the year: month 13 of 2024 is February 2025, and month -1 is
    // December 2023.
    const double ym = std::floor(y) + std::floor(std::floor(m) / 12);
    double mn = std::fmod(std::floor(m), 12);
    // fmod keeps the sign of the dividend, so -1 becomes 11 here.
    if (mn < 0) mn += 12;
    const int month = static_cast<int>(mn);
    const double leap = month > 1 && DaysInYear(ym) == 366 ? 1 : 0;
    return JS_Date_DayFromYear(ym) + kMonthStart[month] + leap + std::floor(d) - 1;
}

double JS_Date_MakeDate(double day, double time) {
    if (!std::isfinite(day) || !std::isfinite(time)) return Invalid();
    return day * kMsPerDay + time;
}

double JS_Date_TimeClip(double t) {
    if (!std::isfinite(t) || std::fabs(t) > kTimeLimit) return Invalid();
    // A time exactly at the limit is still valid; fractions of a millisecond are dropped
    // downwards.
    return std::floor(t);
}

double JS_Date_ParseText(const char* text) {
    // Fields in reading order: digits and the separator after them (0 none).
    static const struct {
        int digits;
        char after;
    } kFields[] = {{4, '-'}, {2, '-'}, {2, 'T'}, {2, ':'}, {2, ':'}, {2, '.'}, {3, 0}};
    // The first missing digit or separator ends the reading, and the fields not reached keep these
    // values: 2024-03 means 1 March 2024 at midnight.
    double value[7] = {1970, 1, 1, 0, 0, 0, 0};
    double offset[2] = {0, 0};
    double sign = 1;
    const auto* p = reinterpret_cast<const unsigned char*>(text != nullptr ? text : "");
    const unsigned char* end = p + std::strlen(reinterpret_cast<const char*>(p));
    uint32_t c = JS_UTF8Next(&p, end);
    // Reads n digits into *out; false (nothing stored) when they are not all there.
    auto number = [&](int n, double* out) {
        double v = 0;
        for (int i = 0; i < n; ++i) {
            if (c < '0' || c > '9') return false;
            v = v * 10 + (c - '0');
            c = JS_UTF8Next(&p, end);
        }
        *out = v;
        return true;
    };
    bool more = true;
    for (int i = 0; i < 7 && more; ++i) {
        more = number(kFields[i].digits, &value[i]);
        if (more && kFields[i].after != 0) {
            more = c == static_cast<uint32_t>(kFields[i].after);
            if (more) c = JS_UTF8Next(&p, end);
        }
    }
    if (more && (c == '+' || c == '-')) {
        sign = c == '-' ? -1 : 1;
        c = JS_UTF8Next(&p, end);
        if (number(2, &offset[0]) && c == ':') {
            c = JS_UTF8Next(&p, end);
            number(2, &offset[1]);
        }
    }
    // The text counts months from 1, MakeDay from 0.
    const double day = JS_Date_MakeDay(value[0], value[1] - 1, value[2]);
    const double time = JS_Date_MakeTime(value[3], value[4], value[5], value[6]);
    const double zone = JS_Date_MakeTime(offset[0], offset[1], 0, 0);
    if (std::isnan(day) || std::isnan(time)) return Invalid();
    // The offset says how far the text's clock is ahead of UTC, so it is subtracted: a time of
    // 12:00:00.000+02:00 gives 10:00 UTC.
    return JS_Date_MakeDate(day, time) - sign * zone;
}

// The time is stored as given, without TimeClip. The class is what makes JS_Object_DefaultValue
// try toString first when there is no number or string hint.
QVObjectBase* JS_CreateDateObject(double time) {
    QVObjectBase* o = JS_NewObject();
    JS_SetPrototype(o, s_dateProto);
    o->m_class = JSC_DATE;
    RValue v = RValue_MakeReal(time);
    JS_SetPrimitiveValue(o, &v);
    return o;
}

namespace {

double Now() { return static_cast<double>(std::time(nullptr)) * 1000.0; }

// The time of Date.UTC's arguments (absent ones defaulted), before TimeClip.
double UTCTime(int32_t argc, RValue* args) {
    // A missing year stays NaN, so a call without arguments yields the invalid time.
    double f[7] = {JS_NaN(), 0, 1, 0, 0, 0, 0};
    for (int32_t i = 0; i < argc && i < 7; ++i) f[i] = Argument_GetReal(args, i);
    // Years 0 to 99 mean the 1900s: 99 becomes 1999, while 100 stays as it is.
    if (!std::isnan(f[0]) && f[0] >= 0 && f[0] < 100) f[0] += 1900;
    return JS_Date_MakeDate(JS_Date_MakeDay(f[0], f[1], f[2]), JS_Date_MakeTime(f[3], f[4], f[5], f[6]));
}

void F_Date_Now(RValue* result, CInstance*, CInstance*, int32_t, RValue*) { JS_SetResultReal(result, Now()); }

void F_Date_UTC(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    JS_SetResultReal(result, JS_Date_TimeClip(UTCTime(argc, args)));
}

void F_Date_Parse(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    const char* text = argc > 0 ? Argument_GetString(args, 0) : nullptr;
    JS_SetResultReal(result, JS_Date_ParseText(text));
}

// One argument is a text or a time in milliseconds; more are date fields read as UTC. A single
// number is returned without TimeClip, so F_Date_ToISOString has to test the range itself.
double ConstructTime(int32_t argc, RValue* args) {
    if (argc == 0) return Now();
    if (argc == 1) {
        if (args[0].kind == VALUE_STRING) return JS_Date_ParseText(RValue_GetString(&args[0]));
        return Argument_GetReal(args, 0);
    }
    return JS_Date_TimeClip(UTCTime(argc, args));
}

void F_Date_Construct(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    QVObjectBase* o = JS_CreateDateObject(ConstructTime(argc, args));
    RValue_Release(result);
    *result = JS_ObjectValue(o);
}

// Called as a plain function, Date gives text instead of an object. When the conversion ends in an
// exception, no second error is thrown here.
void F_Date_Call(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    RValue date = JS_ObjectValue(JS_CreateDateObject(ConstructTime(argc, args)));
    JSText text;
    const int status = text.From(&date);
    if (status == JS_DONE) JS_SetResultText(result, text.text, text.length);
    else if (status == JS_NO_RESULT) JS_ThrowTypeError("NoMessage");
}

void F_Date_ToISOString(RValue* result, CInstance* self, CInstance*, int32_t, RValue*) {
    const RValue* p = JS_PrimitiveValue(JS_ThisObject(self));
    double t = 0;
    bool ok = p != nullptr;
    if (ok) {
        const uint32_t k = RValue_Kind(p);
        t = k == VALUE_INT32 ? p->v32 : k == VALUE_INT64 ? static_cast<double>(p->v64) : p->val;
        ok = k == VALUE_REAL || k == VALUE_BOOL || k == VALUE_INT32 || k == VALUE_INT64;
    }
    // A time beyond the range of time values has no date to write.
    if (!ok || !std::isfinite(t) || std::fabs(t) > kTimeLimit) {
        JS_ThrowRangeError("NoMessage");
        return;
    }
    const int ms = static_cast<int>(std::fmod(t, kMsPerSecond));
    const int sec = static_cast<int>(std::fmod(std::floor(t / kMsPerSecond), 60));
    const int min = static_cast<int>(std::fmod(std::floor(t / kMsPerMinute), 60));
    const int hour = static_cast<int>(std::fmod(std::floor(t / kMsPerHour), 24));
    const int date = static_cast<int>(JS_Date_DateFromTime(t));
    // MonthFromTime counts from 0, hence the 1 added. The time 1709164800000 is written as
    // 2024-02-29T00:00:00.000Z.
    const int month = static_cast<int>(JS_Date_MonthFromTime(t)) + 1;
    const int year = static_cast<int>(JS_Date_YearFromTime(t));
    char buffer[1024];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", year, month, date, hour, min, sec, ms);
    JS_SetResultText(result, buffer, std::strlen(buffer));
}

}  // namespace

void JS_InitDate() {
    s_invalid = JS_NaN();
    static bool rootAdded = false;
    if (!rootAdded) {
        GC_AddRootSource(MarkDatePrototype);
        rootAdded = true;
    }
    QVObjectBase* dp = JS_NewObject();
    dp->m_class = JSC_DATE;
    // Set before the members are added, so the marker already reports the prototype if a
    // collection runs while they are being allocated.
    s_dateProto = dp;
    static const char* const kStubs[] = {
        "toString", "toDateString", "toTimeString", "toLocaleString", "toLocaleDateString", "toLocaleTimeString",
        "valueOf", "getTime", "getFullYear", "getUTCFullYear", "getMonth", "getUTCMonth", "getDate", "getUTCDate",
        "getDay", "getUTCDay", "getHours", "getUTCHours", "getMinutes", "getUTCMinutes", "getSeconds",
        "getUTCSeconds", "getMilliseconds", "getUTCMilliseconds", "getTimezoneOffset", "setTime", "setMilliseconds",
        "setUTCMilliseconds", "setSeconds", "setUTCSeconds", "setMinutes", "setUTCMinutes", "setHours", "setUTCHours",
        "setDate", "setUTCDate", "setMonth", "setUTCMonth", "setFullYear", "setUTCFullYear", "toUTCString", "toJSON",
    };
    for (const char* name : kStubs) JS_AddNativeMember(dp, name, JS_Unimplemented, 0, kCW);
    JS_AddNativeMember(dp, "toISOString", F_Date_ToISOString, 0, kCW);
    QVObjectBase* c = JS_CreateNativeFunction(F_Date_Call, 7, F_Date_Construct);
    JS_AddObjectProperty(dp, "constructor", c, 0);
    JS_AddNativeMember(c, "now", F_Date_Now, 0, 0);
    JS_AddNativeMember(c, "UTC", F_Date_UTC, 7, 0);
    JS_AddNativeMember(c, "parse", F_Date_Parse, 0, 0);
    JS_SetPrototypeSlot(c, dp, kCW);
    JS_AddGlobal("Date", c, 0);
}

// The root source stays registered. Until JS_InitDate runs again, a new date would be given a null
// prototype.
void JS_ForgetDate() { s_dateProto = nullptr; }
