// The date and time built-ins. A date is a real number of days since 30 December 1899 with the
// time of day as the fraction; an instant is a count of seconds since 1970-01-01 00:00:00 UTC.
// The C calendar functions break instants down and build them from fields, from 1970 on.
#include "builtins/Function_Misc.h"

#include "vm/Argument_Convert.h"
#include "vm/Code_Error.h"
#include "vm/RValue.h"
#include "runner/Variable_Host.h"

#include <cmath>
#include <ctime>
#include <limits>

#include <locale.h>

namespace {

// Converts between day numbers, instants in seconds and calendar fields. To read a date, the day
// number becomes an instant, the instant is broken down into a std::tm and one field is taken from
// it; to make one, the fields become an instant and then a day number. One shared flag chooses
// local time or UTC for reading, creating and printing, while the adding calls work in UTC
// throughout. Spans and comparisons work on the numbers themselves and never look at the calendar.
// Dates before 1970 cannot be broken down, and callers supply the value to return in that case.
constexpr double kSecondsPerDay = 86400.0;
constexpr double kUnixEpochDay = 25569.0;  // 1970-01-01 as a day number

// Broken down in local time (true) or in UTC.
bool s_localZone = true;

// The added half second protects the way back, which truncates. Second 1 is stored as 1.5 seconds
// and comes back as 1; without the half, a rounding error could make it 0.9999 and lose a second.
// Dates made here therefore carry that half second in their fraction.
double DayOfInstant(int64_t seconds) { return (static_cast<double>(seconds) + 0.5) / kSecondsPerDay + kUnixEpochDay; }

// The instant of a day number, truncated to whole seconds; a day too far off gives -1, which
// cannot be broken down.
int64_t InstantOfDay(double day) { return VM_TruncInt64((day - kUnixEpochDay) * kSecondsPerDay, -1); }

bool BreakDown(int64_t seconds, bool local, std::tm& out) {
    // Refuses instants before 1970, including the -1 that marks a failed conversion, and those
    // that do not fit time_t.
    if (seconds < 0 || seconds > std::numeric_limits<std::time_t>::max()) return false;
    const std::time_t t = static_cast<std::time_t>(seconds);
    // Both functions return null when the year does not fit the structure, which is also reported
    // as false.
    return (local ? localtime_r(&t, &out) : gmtime_r(&t, &out)) != nullptr;
}

bool BreakDownDay(double day, bool local, std::tm& out) { return BreakDown(InstantOfDay(day), local, out); }

// Fields to an instant (out-of-range fields are carried over, so month 13 is January of the
// next year); false before 1970 or past what the calendar holds. Fields are 64-bit so that
// adding to them cannot overflow.
bool MakeInstant(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute, int64_t second, bool local,
                 int64_t& out) {
    // std::tm counts years from 1900 and months from 0.
    const int64_t fields[] = {year - 1900, month - 1, day, hour, minute, second};
    // Checked before the casts below, which would otherwise change a value too large for int
    // without notice.
    for (int64_t f : fields)
        if (f < std::numeric_limits<int>::min() || f > std::numeric_limits<int>::max()) return false;
    std::tm t{};
    t.tm_year = static_cast<int>(fields[0]);
    t.tm_mon = static_cast<int>(fields[1]);
    t.tm_mday = static_cast<int>(fields[2]);
    t.tm_hour = static_cast<int>(fields[3]);
    t.tm_min = static_cast<int>(fields[4]);
    t.tm_sec = static_cast<int>(fields[5]);
    // A negative value lets mktime find out whether daylight saving applies at that local time. A
    // 0 would claim standard time and shift summer dates.
    t.tm_isdst = -1;
    const std::time_t made = local ? std::mktime(&t) : timegm(&t);
    // The value -1 means failure, but it is also the last second before 1970. Refusing all
    // negative values covers both.
    if (made < 0) return false;
    out = made;
    return true;
}

// 2024 and 2000 are leap years; 1900 is not, as it divides by 100 but not by 400.
bool IsLeap(int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// month0 runs from 0 to 11 and indexes the table unchecked, so callers must keep it in that range.
int32_t DaysInMonth(int64_t year, int32_t month0) {
    static const int32_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month0 == 1 && IsLeap(year) ? 29 : kDays[month0];
}

bool ValidDate(int32_t year, int32_t month, int32_t day) {
    // The month must be checked before the next line, which uses it as an index.
    if (year < 1970 || month < 1 || month > 12) return false;
    return day >= 1 && day <= DaysInMonth(year, month - 1);
}

// The limit of 59 also refuses the 60 of a leap second.
bool ValidTime(int32_t hour, int32_t minute, int32_t second) {
    return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
}

// The creating path of date_create_datetime and date_create_date, by the time-zone flag.
void Create(RValue* result, int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second) {
    if (year < 1900) year = 1900;
    int64_t seconds = 0;
    if (!MakeInstant(year, month, day, hour, minute, second, s_localZone, seconds)) {
        // If this call returns, the result is the day number of the instant -1, just under 25569.
        Error_Fatal("invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect");
        seconds = -1;
    }
    RValue_SetReal(result, DayOfInstant(seconds));
}

// Names the field that Increment changes; a week has no field of its own and is added as seven
// days.
enum class Unit { Year, Month, Week, Day, Hour, Minute, Second };

// Adds amount units to a date broken down in UTC whatever the flag.
void Increment(RValue* result, const RValue* args, Unit unit) {
    // Taking the date apart and putting it together in UTC means no daylight-saving change comes
    // between, so one day added is exactly 86400 seconds.
    const double date = Argument_GetReal(args, 0);
    // Widened to 64 bits so that the product with 7 and the sums below cannot overflow.
    const int64_t amount = Argument_GetInt32(args, 1);
    std::tm t{};
    if (!BreakDownDay(date, false, t)) {
        RValue_SetReal(result, -1.0);
        return;
    }
    // The fields are in the order and the ranges MakeInstant expects: the full year, and the month
    // from 1.
    int64_t f[] = {t.tm_year + 1900LL, t.tm_mon + 1LL, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
    switch (unit) {
    case Unit::Year: f[0] += amount; break;
    // The sum may pass 12 and is carried by MakeInstant: November plus 3 is month 14, February of
    // the next year. The day is kept as it is, so 31 January plus one month is 31 February, which
    // becomes 3 March, or 2 March in a leap year.
    case Unit::Month: f[1] += amount; break;
    case Unit::Week: f[2] += 7 * amount; break;
    case Unit::Day: f[2] += amount; break;
    case Unit::Hour: f[3] += amount; break;
    case Unit::Minute: f[4] += amount; break;
    case Unit::Second: f[5] += amount; break;
    }
    int64_t seconds = 0;
    if (!MakeInstant(f[0], f[1], f[2], f[3], f[4], f[5], false, seconds)) seconds = -1;
    RValue_SetReal(result, DayOfInstant(seconds));
}

// A field of the date broken down by the time-zone flag, or the initial value when the date
// cannot be broken down.
void Field(RValue* result, const RValue* args, double initial, double (*field)(const std::tm&)) {
    std::tm t{};
    // The field function is called only with a filled structure. Callers pass -1 as the initial
    // value for plain fields and mostly 0 for counts within the year.
    RValue_SetReal(result, BreakDownDay(Argument_GetReal(args, 0), s_localZone, t) ? field(t) : initial);
}

// Counted from the fields, so the hour shown on the clock decides and a daylight-saving change
// earlier in the year does not shift it. For 2 February 01:00:00, days is 31, the hours are (31 +
// 2 - 1) * 24 + 1 = 769, and the result is 2768400.
int64_t SecondOfYear(const std::tm& t) {
    int64_t days = 0;
    for (int32_t m = 0; m < t.tm_mon; ++m) days += DaysInMonth(t.tm_year + 1900LL, m);
    return ((days + t.tm_mday - 1) * 24 + t.tm_hour) * 3600LL + t.tm_min * 60LL + t.tm_sec;
}

// abs(date1 - date2) x multiplier / divisor.
void Span(RValue* result, const RValue* args, double multiplier, double divisor) {
    // The order of the two dates does not matter. The multiplier and divisor turn days into the
    // unit: 730.5 days at 1 / 365.25 are 2 years, and 12 / 365.25 makes a month 30.4375 days.
    RValue_SetReal(result, std::fabs(Argument_GetReal(args, 0) - Argument_GetReal(args, 1)) * multiplier / divisor);
}

// Gives 1 when the first value is the later one. Equality is exact, with no tolerance for
// rounding.
double Compare(double a, double b) { return a == b ? 0.0 : a > b ? 1.0 : -1.0; }

// trunc cuts toward zero, so 45000.75 gives 0.75 and a negative date gives a negative fraction:
// -1.25 gives -0.25.
double FractionOf(double date) { return date - std::trunc(date); }

// The date as text in the user's locale, taken per call from the environment (else C.UTF-8);
// the process locale is never changed.
void Text(RValue* result, const RValue* args, const char* format) {
    std::tm t{};
    if (!BreakDownDay(Argument_GetReal(args, 0), s_localZone, t)) {
        RValue_SetString(result, "invalid time");
        return;
    }
    locale_t locale = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
    // newlocale returns zero when the data for a locale is not installed, so each step falls back
    // to a simpler one.
    if (locale == static_cast<locale_t>(0)) locale = newlocale(LC_TIME_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (locale == static_cast<locale_t>(0)) locale = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
    char text[1024];
    size_t length = 0;
    if (locale != static_cast<locale_t>(0)) {
        // strftime_l returns 0 when the text does not fit and leaves the buffer undefined. The
        // terminator written below at index 0 then makes the text empty, as it does when no locale
        // could be had.
        length = strftime_l(text, sizeof text, format, &t, locale);
        // The locale was made for this call and must be freed here, or each text would leak one.
        freelocale(locale);
    }
    text[length] = '\0';
    RValue_SetString(result, text);
}

}  // namespace

void Date_GetCurrent(VariableDate* out) {
    std::tm t{};
    // On failure the structure may be partly filled, so it is cleared and the caller gets zeros.
    // The values keep the std::tm bases, with years from 1900 and months from 0.
    if (!BreakDown(static_cast<int64_t>(std::time(nullptr)), s_localZone, t)) t = std::tm{};
    *out = VariableDate{t.tm_year, t.tm_mon, t.tm_mday, t.tm_wday, t.tm_hour, t.tm_min, t.tm_sec};
}

void Date_Init() {
    // Loads the time-zone rules up front, because localtime_r is not required to do so itself.
    tzset();
    s_localZone = true;
}

// ---- the clock and making dates ----

void F_DateCurrentDateTime(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
    // The clock counts UTC seconds, so the time-zone flag does not change this number, just how it
    // is read later.
    RValue_SetReal(result, DayOfInstant(static_cast<int64_t>(std::time(nullptr))));
}

void F_DateCreateDateTime(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    Create(result, Argument_GetInt32(args, 0), Argument_GetInt32(args, 1), Argument_GetInt32(args, 2),
           Argument_GetInt32(args, 3), Argument_GetInt32(args, 4), Argument_GetInt32(args, 5));
}

void F_DateCreateDate(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    // Midnight at the start of the day, in the zone the flag selects.
    Create(result, Argument_GetInt32(args, 0), Argument_GetInt32(args, 1), Argument_GetInt32(args, 2), 0, 0, 0);
}

// A time alone is the fraction of a day it names, so that a date plus a time is that moment.
void F_DateCreateTime(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    // The factors are doubles, so large arguments cannot overflow. There is no range check: 6
    // hours give 0.25 and 30 hours give 1.25.
    const double seconds = Argument_GetInt32(args, 0) * 3600.0 + Argument_GetInt32(args, 1) * 60.0 + Argument_GetInt32(args, 2);
    RValue_SetReal(result, seconds / kSecondsPerDay);
}

void F_DateValidDateTime(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    // The date is checked first, and the time arguments are not read when it fails.
    const bool valid = ValidDate(Argument_GetInt32(args, 0), Argument_GetInt32(args, 1), Argument_GetInt32(args, 2)) &&
                       ValidTime(Argument_GetInt32(args, 3), Argument_GetInt32(args, 4), Argument_GetInt32(args, 5));
    RValue_SetReal(result, valid ? 1.0 : 0.0);
}

void F_DateValidDate(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    const bool valid = ValidDate(Argument_GetInt32(args, 0), Argument_GetInt32(args, 1), Argument_GetInt32(args, 2));
    RValue_SetReal(result, valid ? 1.0 : 0.0);
}

void F_DateValidTime(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    const bool valid = ValidTime(Argument_GetInt32(args, 0), Argument_GetInt32(args, 1), Argument_GetInt32(args, 2));
    RValue_SetReal(result, valid ? 1.0 : 0.0);
}

// ---- adding ----

void F_DateIncYear(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) { Increment(result, args, Unit::Year); }
void F_DateIncMonth(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) { Increment(result, args, Unit::Month); }
void F_DateIncWeek(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) { Increment(result, args, Unit::Week); }
void F_DateIncDay(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) { Increment(result, args, Unit::Day); }
void F_DateIncHour(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) { Increment(result, args, Unit::Hour); }
void F_DateIncMinute(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) { Increment(result, args, Unit::Minute); }
void F_DateIncSecond(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) { Increment(result, args, Unit::Second); }

// ---- taking dates apart ----

void F_DateGetYear(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    Field(result, args, -1, [](const std::tm& t) { return t.tm_year + 1900.0; });
}
void F_DateGetMonth(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    Field(result, args, -1, [](const std::tm& t) { return t.tm_mon + 1.0; });
}
void F_DateGetWeek(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    // Weeks are blocks of seven days counted from 1 January and starting at 0, whatever the
    // weekday: 1 to 7 January is week 0, and 31 December is week 52.
    Field(result, args, -1, [](const std::tm& t) { return static_cast<double>(t.tm_yday / 7); });
}
void F_DateGetDay(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    Field(result, args, -1, [](const std::tm& t) { return static_cast<double>(t.tm_mday); });
}
void F_DateGetHour(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    Field(result, args, -1, [](const std::tm& t) { return static_cast<double>(t.tm_hour); });
}
void F_DateGetMinute(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    Field(result, args, -1, [](const std::tm& t) { return static_cast<double>(t.tm_min); });
}
void F_DateGetSecond(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    Field(result, args, -1, [](const std::tm& t) { return static_cast<double>(t.tm_sec); });
}
void F_DateGetWeekday(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    // Counted from Sunday as 0 to Saturday as 6.
    Field(result, args, -1, [](const std::tm& t) { return static_cast<double>(t.tm_wday); });
}
void F_DateGetDayOfYear(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    // The whole days gone by plus one, so 1 January is day 1. The hour, minute and second counts
    // below start at 0.
    Field(result, args, 0, [](const std::tm& t) { return static_cast<double>(SecondOfYear(t) / 86400 + 1); });
}
void F_DateGetHourOfYear(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    Field(result, args, 0, [](const std::tm& t) { return static_cast<double>(SecondOfYear(t) / 3600); });
}
void F_DateGetMinuteOfYear(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    Field(result, args, 0, [](const std::tm& t) { return static_cast<double>(SecondOfYear(t) / 60); });
}
void F_DateGetSecondOfYear(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    Field(result, args, 0, [](const std::tm& t) { return static_cast<double>(SecondOfYear(t)); });
}

// ---- spans and comparisons ----

void F_DateYearSpan(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) { Span(result, args, 1.0, 365.25); }
void F_DateMonthSpan(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) { Span(result, args, 12.0, 365.25); }
void F_DateWeekSpan(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) { Span(result, args, 1.0, 7.0); }
void F_DateDaySpan(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) { Span(result, args, 1.0, 1.0); }
void F_DateHourSpan(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) { Span(result, args, 24.0, 1.0); }
void F_DateMinuteSpan(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) { Span(result, args, 1440.0, 1.0); }
void F_DateSecondSpan(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) { Span(result, args, 86400.0, 1.0); }

void F_DateCompareDateTime(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    RValue_SetReal(result, Compare(Argument_GetReal(args, 0), Argument_GetReal(args, 1)));
}
void F_DateCompareDate(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    // Compares the integer values of the two dates, so the time-zone flag plays no part.
    RValue_SetReal(result, Compare(Argument_GetInt32(args, 0), Argument_GetInt32(args, 1)));
}
void F_DateCompareTime(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    // Compares just the time of day; the same hour on two different days can still differ by the
    // rounding of the fractions.
    RValue_SetReal(result, Compare(FractionOf(Argument_GetReal(args, 0)), FractionOf(Argument_GetReal(args, 1))));
}

void F_DateDateOf(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    RValue_SetReal(result, Argument_GetInt32(args, 0));
}
void F_DateTimeOf(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    RValue_SetReal(result, FractionOf(Argument_GetReal(args, 0)));
}

// ---- texts ----

void F_DateDateTimeString(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) { Text(result, args, "%c"); }
// The format %x is the locale's own way to write a date, and %X below is its way to write a time.
void F_DateDateString(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) { Text(result, args, "%x"); }
void F_DateTimeString(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) { Text(result, args, "%X"); }

// ---- the calendar of a date ----

void F_DateDaysInMonth(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    Field(result, args, 0, [](const std::tm& t) { return static_cast<double>(DaysInMonth(t.tm_year + 1900LL, t.tm_mon)); });
}
void F_DateDaysInYear(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    // A date that cannot be broken down gives the length of a common year.
    Field(result, args, 365, [](const std::tm& t) { return IsLeap(t.tm_year + 1900LL) ? 366.0 : 365.0; });
}
void F_DateLeapYear(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    Field(result, args, 0, [](const std::tm& t) { return IsLeap(t.tm_year + 1900LL) ? 1.0 : 0.0; });
}

void F_DateIsToday(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    std::tm date{}, now{};
    // Both moments are broken down in the same zone, so the day changes at that zone's midnight. A
    // date that cannot be broken down is not today.
    const bool same = BreakDownDay(Argument_GetReal(args, 0), s_localZone, date) &&
                      BreakDown(static_cast<int64_t>(std::time(nullptr)), s_localZone, now) &&
                      date.tm_year == now.tm_year && date.tm_mon == now.tm_mon && date.tm_yday == now.tm_yday;
    RValue_SetReal(result, same ? 1.0 : 0.0);
}

// ---- the time zone: 0 local, any other value UTC ----

void F_DateSetTimezone(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    // Changes how dates are read, printed and created from now on; day numbers made earlier keep
    // their value and the moment they stand for.
    s_localZone = Argument_GetInt32(args, 0) == 0;
}
void F_DateGetTimezone(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
    // Answers 1 for UTC, whichever value other than 0 was used to select it.
    RValue_SetReal(result, s_localZone ? 0.0 : 1.0);
}
