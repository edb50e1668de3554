// The date built-ins through the runner, under two time zones: dates are made in UTC, taken
// apart in UTC and in local time, and compared with the calendar written out below.
#include <gtest/gtest.h>

#include <ctime>

#include "support/GameCode.h"
#include "support/RunnerLaunch.h"

using namespace e2e;
using runner_test::GameRun;

namespace {

// Returns room code, not a date: the moment is made when the runner executes that code, under the
// time zone flag set by then.
std::string DateTime(int y, int mo, int d, int h, int mi, int s) {
    return CallInts("date_create_datetime", {y, mo, d, h, mi, s});
}
std::string Date(int y, int mo, int d) { return CallInts("date_create_date", {y, mo, d}); }
std::string Of(const std::string& name, const std::string& date) { return Call(name, {date}); }
// Reads a moment stored earlier, so it can be taken apart after the flag has changed without being
// made again.
std::string G(const std::string& name) { return Var("global.$" + name); }

// Room code that prints values, with the lines expected under TZ=UTC and TZ=Europe/Berlin.
struct Script {
    // The three texts grow together, one expected line per printed value, so utc and berlin can be
    // compared with the whole output of a run.
    std::string code, utc, berlin;
    void Do(const std::string& statement) { code += statement; }
    // Leaving out inBerlin means the same line as under UTC, so an empty line expected under
    // Berlin alone cannot be expressed.
    void Print(const std::string& value, const std::string& inUtc, const std::string& inBerlin = "") {
        code += Show(value);
        utc += inUtc + "\n";
        berlin += (inBerlin.empty() ? inUtc : inBerlin) + "\n";
    }
};

// The script's stored moments each have their own slot here, 0 to 5, under the names passed to G.
const char kHeader[] =
    "format 16\nname \"Dates\"\n"
    "variable global spring_a slot=0\nvariable global spring_b slot=1\nvariable global new_year slot=2\n"
    "variable global summer_local slot=3\nvariable global winter_local slot=4\nvariable global march slot=5\n";

// The script has three phases: flag UTC, flag local, then UTC again. Moving a line across a
// date_set_timezone call changes the zone in which its date is made or taken apart.
Script CalendarScript() {
    Script s;
    // Made and taken apart in UTC: the same under every time zone.
    s.Do(e2e::Do("date_set_timezone", {Num(1)}));
    s.Print(Call("date_get_timezone"), "1");
    // 36526 is the day number of 1 January 2000. A made moment lies half a second past its exact
    // place, so a small rounding error in the day fraction does not move it into the second
    // before.
    s.Print(Call("date_second_span", {DateTime(2000, 1, 1, 0, 0, 0), Num(36526)}), "0.50");  // the half second
    // A real calendar day, refused because it lies before 1970.
    s.Print(CallInts("date_valid_date", {1969, 12, 31}), "0");
    s.Print(CallInts("date_valid_date", {2000, 2, 29}), "1");
    s.Print(CallInts("date_valid_date", {1900, 2, 29}), "0");
    s.Print(CallInts("date_valid_date", {2001, 2, 29}), "0");
    s.Print(CallInts("date_valid_date", {2000, 4, 31}), "0");
    s.Print(CallInts("date_valid_date", {2000, 13, 1}), "0");
    s.Print(CallInts("date_valid_datetime", {2000, 1, 1, 23, 59, 59}), "1");
    s.Print(CallInts("date_valid_datetime", {2000, 1, 1, 24, 0, 0}), "0");
    s.Print(CallInts("date_valid_time", {0, 60, 0}), "0");
    // 31 January plus a month runs over into March.
    const std::string jan31 = DateTime(2001, 1, 31, 10, 0, 0);
    // 31 February 2001 is three days past the 28th, which gives 3 March.
    s.Print(Of("date_get_day", Call("date_inc_month", {jan31, Num(1)})), "3");
    s.Print(Of("date_get_month", Call("date_inc_month", {jan31, Num(1)})), "3");
    // In the leap year 2000 February has 29 days, so the same step ends one day earlier, on 2
    // March.
    s.Print(Of("date_get_day", Call("date_inc_month", {Date(2000, 1, 31), Num(1)})), "2");
    s.Print(Of("date_get_year", Call("date_inc_second", {DateTime(2000, 12, 31, 23, 59, 59), Num(1)})), "2001");
    s.Print(Of("date_get_day", Call("date_inc_week", {Date(2000, 1, 1), Num(1)})), "8");
    s.Print(Of("date_get_hour", Call("date_inc_hour", {Date(2000, 1, 1), Num(25)})), "1");
    s.Print(Of("date_get_minute", Call("date_inc_minute", {Date(2000, 1, 1), Num(-1)})), "59");
    // 29 February 2001 does not exist and runs over into 1 March, hence month 3 below.
    s.Print(Of("date_get_year", Call("date_inc_year", {Date(2000, 2, 29), Num(1)})), "2001");
    s.Print(Of("date_get_month", Call("date_inc_year", {Date(2000, 2, 29), Num(1)})), "3");
    // Adding past the 1970 floor stops at the floor: the day number of the second before 1970,
    // which falls back into 1970 when taken apart again.
    s.Print(Of("date_get_year", Call("date_inc_day", {Date(1970, 1, 1), Num(-1)})), "1970");
    // 25569 is the day number of 1 January 1970. One second before it plus the half second is -0.5
    // seconds, and the span drops the sign.
    s.Print(Call("date_second_span", {Call("date_inc_day", {Date(1970, 1, 1), Num(-1)}), Num(25569)}), "0.50");
    // Weeks count from 0 in blocks of seven days from 1 January, whatever the weekday: 8 January
    // is seven days in, 7 / 7 = 1, and 7 January gives 6 / 7 = 0.
    s.Print(Of("date_get_week", Date(2021, 1, 8)), "1");
    s.Print(Of("date_get_week", Date(2021, 1, 7)), "0");
    s.Print(Of("date_get_week", Date(2021, 1, 1)), "0");
    // A day number before 1970 cannot be taken apart.
    for (const char* name : {"date_get_year", "date_get_weekday"}) s.Print(Of(name, Num(20000)), "-1");
    // 20000 lies below 25569, the 1970 floor. The fallback differs by built-in: -1 for the year
    // and weekday above, 0 for these four and 365 for the days in a year.
    for (const char* name : {"date_get_day_of_year", "date_get_second_of_year", "date_days_in_month", "date_leap_year"})
        s.Print(Of(name, Num(20000)), "0");
    s.Print(Of("date_days_in_year", Num(20000)), "365");
    s.Print(Call("date_inc_day", {Num(20000), Num(1)}), "-1");
    s.Print(Of("date_datetime_string", Num(20000)), "invalid time");
    // 1 March 2000, 12:34:56, a Wednesday of a leap year.
    s.Do(Set("global.$march", DateTime(2000, 3, 1, 12, 34, 56)));
    // The day of the year counts from 1 (31 + 29 + 1 = 61), but the hours, minutes and seconds
    // count what has passed: 60 * 24 + 12 = 1452, 1452 * 60 + 34 = 87154, 87154 * 60 + 56 =
    // 5229296. Weekdays count from Sunday as 0.
    const std::pair<const char*, const char*> march[] = {
        {"date_get_year", "2000"},        {"date_get_month", "3"},           {"date_get_day", "1"},
        {"date_get_hour", "12"},          {"date_get_minute", "34"},         {"date_get_second", "56"},
        {"date_get_weekday", "3"},        {"date_get_week", "8"},            {"date_get_day_of_year", "61"},
        {"date_get_hour_of_year", "1452"}, {"date_get_minute_of_year", "87154"}, {"date_get_second_of_year", "5229296"},
        {"date_days_in_month", "31"},     {"date_days_in_year", "366"},      {"date_leap_year", "1"},
    };
    for (const auto& [name, value] : march) s.Print(Of(name, G("march")), value);
    // 2100 divides by 100 but not by 400, so it is no leap year, unlike 2000.
    s.Print(Of("date_days_in_month", Date(2100, 2, 1)), "28");
    s.Print(Of("date_days_in_month", Date(2000, 2, 1)), "29");
    // Comparisons: whole days, moments, times of day.
    const std::string early = DateTime(2000, 1, 1, 1, 0, 0), late = DateTime(2000, 1, 1, 23, 0, 0);
    s.Print(Call("date_compare_date", {early, late}), "0");
    s.Print(Call("date_compare_datetime", {early, late}), "-1");
    s.Print(Call("date_compare_datetime", {late, early}), "1");
    s.Print(Call("date_compare_datetime", {early, early}), "0");
    // Only the clock time counts here: 23:00 is later than midnight although its day is earlier.
    s.Print(Call("date_compare_time", {late, Date(2000, 1, 5)}), "1");
    // Less than a quarter of a day apart, but on different whole days, 36526 and 36527.
    s.Print(Call("date_compare_date", {Real(36526.9), Real(36527.1)}), "-1");
    s.Print(Call("date_date_of", {Real(36526.75)}), "36526");
    s.Print(Call("date_time_of", {Real(36526.75)}), "0.75");
    // The fraction keeps the sign of the number; rounding down to -2 first would give 0.75.
    s.Print(Call("date_time_of", {Real(-1.25)}), "-0.25");
    // Spans are absolute.
    s.Print(Call("date_year_span", {Num(36526), Real(36891.25)}), "1");
    s.Print(Call("date_month_span", {Real(36891.25), Num(36526)}), "12");
    s.Print(Call("date_week_span", {Num(0), Num(14)}), "2");
    s.Print(Call("date_day_span", {Num(3), Real(1.5)}), "1.50");
    s.Print(Call("date_hour_span", {Num(0), Real(0.5)}), "12");
    s.Print(Call("date_minute_span", {Num(0), Real(0.5)}), "720");
    s.Print(Call("date_second_span", {Num(0), Num(1)}), "86400");
    // A time alone is a fraction of a day; a date plus a time is that moment.
    s.Print(CallInts("date_create_time", {12, 30, 0}), "0.52");
    const std::string noonish = Sum(Date(2000, 1, 1), CallInts("date_create_time", {12, 30, 0}));
    s.Print(Of("date_get_hour", noonish), "12");
    s.Print(Of("date_get_minute", noonish), "30");
    s.Print(Of("date_get_second", noonish), "0");
    s.Print(Of("date_datetime_string", DateTime(2000, 1, 2, 3, 4, 5)), "Sun Jan  2 03:04:05 2000");
    s.Print(Of("date_date_string", DateTime(2000, 1, 2, 3, 4, 5)), "01/02/00");
    s.Print(Of("date_time_string", DateTime(2000, 1, 2, 3, 4, 5)), "03:04:05");
    s.Print(Of("date_is_today", Call("date_current_datetime")), "1");
    s.Print(Of("date_is_today", Call("date_inc_day", {Call("date_current_datetime"), Num(-2)})), "0");

    // Instants around Berlin's change to summer time and its new year, made in UTC.
    s.Do(Set("global.$spring_a", DateTime(2021, 3, 28, 0, 30, 0)));
    s.Do(Set("global.$spring_b", DateTime(2021, 3, 28, 1, 30, 0)));
    // Half past midnight on 1 January 2022 in Berlin, so year, day, weekday and week all differ
    // between the two runs.
    s.Do(Set("global.$new_year", DateTime(2021, 12, 31, 23, 30, 0)));
    // Taken apart in local time.
    s.Do(e2e::Do("date_set_timezone", {Num(0)}));
    s.Print(Call("date_get_timezone"), "0");
    s.Print(Of("date_get_hour", G("spring_a")), "0", "1");
    s.Print(Of("date_get_hour", G("spring_b")), "1", "3");
    s.Print(Of("date_time_string", G("spring_b")), "01:30:00", "03:30:00");
    s.Print(Of("date_get_year", G("new_year")), "2021", "2022");
    s.Print(Of("date_get_day", G("new_year")), "31", "1");
    s.Print(Of("date_get_weekday", G("new_year")), "5", "6");
    // 31 December is 364 days in, and 364 / 7 = 52; in Berlin the new year has already started
    // again at week 0.
    s.Print(Of("date_get_week", G("new_year")), "52", "0");
    s.Print(Of("date_get_day_of_year", G("new_year")), "365", "1");
    s.Print(Of("date_get_hour_of_year", G("new_year")), "8759", "0");
    s.Print(Of("date_is_today", G("new_year")), "0");
    // Made in local time, taken apart in UTC.
    s.Do(Set("global.$summer_local", DateTime(2021, 7, 1, 12, 0, 0)));
    s.Do(Set("global.$winter_local", DateTime(2021, 1, 15, 12, 0, 0)));
    // The flag is stored as on or off: 7 turns UTC on and reads back as 1.
    s.Do(e2e::Do("date_set_timezone", {Num(7)}));
    s.Print(Call("date_get_timezone"), "1");
    s.Print(Of("date_get_hour", G("summer_local")), "12", "10");
    s.Print(Of("date_get_hour", G("winter_local")), "12", "11");
    return s;
}

TEST(DateBuiltins, CalendarUnderUtcAndBerlin) {
    const Script s = CalendarScript();
    // The same game runs twice and only TZ differs, so a difference in output comes from the time
    // zone. LC_ALL=C fixes the form of the date texts.
    const std::string game = RoomGame(kHeader, s.code);
    const GameRun utc = RunHeadless(game, {"TZ=UTC", "LC_ALL=C"});
    EXPECT_EQ(utc.exitCode, 0) << utc.err;
    EXPECT_EQ(utc.out, s.utc);
    const GameRun berlin = RunHeadless(game, {"TZ=Europe/Berlin", "LC_ALL=C"});
    EXPECT_EQ(berlin.exitCode, 0) << berlin.err;
    EXPECT_EQ(berlin.out, s.berlin);
}

TEST(DateBuiltins, CurrentCalendarVariablesFollowTheTimeZoneFlag) {
    // current_year and the other current_* variables break the clock down as the date built-ins
    // do: local time until date_set_timezone asks for UTC.
    std::string code;
    for (int zone : {0, 1}) {
        code += e2e::Do("date_set_timezone", {Num(zone)});
        code += Show(Var("builtin.$current_year")) + Show(Of("date_get_year", Call("date_current_datetime")));
        code += Show(Var("builtin.$current_hour")) + Show(Of("date_get_hour", Call("date_current_datetime")));
    }
    const GameRun r = RunHeadless(RoomGame("format 16\nname \"Now\"\n", code), {"TZ=Asia/Kolkata"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> lines;
    for (size_t start = 0, end; (end = r.out.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(r.out.substr(start, end - start));
    // Stops the test here on a wrong count, since the checks below index lines directly.
    ASSERT_EQ(lines.size(), 8u) << r.out;
    // The clock is read after the game has ended, so only the year is compared with it, not the
    // hour.
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    EXPECT_EQ(lines[4], std::to_string(utc.tm_year + 1900));
    for (size_t i = 0; i < 8; i += 2) EXPECT_EQ(lines[i], lines[i + 1]) << i;
    // Kolkata is five and a half hours ahead of UTC: the local and UTC hours differ.
    EXPECT_NE(lines[2], lines[6]);
}

TEST(DateBuiltins, TextsUseTheLocaleOfTheEnvironmentOrCUtf8) {
    const std::string code = Show(Of("date_datetime_string", DateTime(2000, 1, 2, 3, 4, 5))) +
                             Show(Of("date_date_string", DateTime(2000, 1, 2, 3, 4, 5)));
    const std::string game = RoomGame("format 16\nname \"Texts\"\n", e2e::Do("date_set_timezone", {Num(1)}) + code);
    // The second name is no installed locale, so the texts must fall back to the same C forms as
    // the first.
    for (const char* locale : {"LC_ALL=C.UTF-8", "LC_ALL=xx_NOWHERE.UTF-8"}) {
        const GameRun r = RunHeadless(game, {"TZ=UTC", locale});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, "Sun Jan  2 03:04:05 2000\n01/02/00\n") << locale;
    }
}

TEST(DateBuiltins, MakingADateBefore1970IsAFatalError) {
    // The date is made between two printed words, so the output shows that the game ran up to the
    // error and no further.
    const std::string code = Say("before") + Show(DateTime(1969, 12, 31, 0, 0, 0)) + Say("after");
    const GameRun r = RunHeadless(RoomGame("format 16\nname \"Early\"\n", e2e::Do("date_set_timezone", {Num(1)}) + code),
                                  {"TZ=UTC"});
    EXPECT_EQ(r.exitCode, 1);
    // rfind with position 0 can match only at the start, so this checks that the output begins
    // with the first word.
    EXPECT_EQ(r.out.rfind("before\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect"), std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("after"), std::string::npos) << r.out;
}

}  // namespace
