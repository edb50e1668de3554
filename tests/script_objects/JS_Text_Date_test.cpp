// The text helpers and the date arithmetic of the standard objects, called directly: the UTF-8
// reader's rules for bytes that start no sequence, the UTF-16 round trip, the radix digit stop,
// and the year, month and day decomposition over the whole range of time values.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "script_objects/JS_Date.h"
#include "script_objects/JS_Text.h"

namespace {

std::u16string Units(const std::string& text) {
    std::u16string out;
    JS_UTF8ToUTF16(text.data(), text.size(), out);
    return out;
}

TEST(JsText, UTF8ReaderAndUTF16RoundTrip) {
    struct Row {
        std::string text;
        std::u16string units;
    };
    const Row rows[] = {
        {"\xD0\x96", u"\x0416"},                     // two bytes
        {"\xF0\x9F\x98\x80", u"\xD83D\xDE00"},       // four bytes: a pair
        {"a\x80" "b", u"a\xFFFD" "b"},               // a continuation byte as lead
        {"\xFF\xF8z", u"\xFFFD\xFFFD" "z"},          // leads that start nothing
        {"ab\xE2\x82", u"ab"},                       // cut short: the text ends
        {"\xC0\x80x", u"\xFFFD" "x"},                // a long NUL does not end the text
    };
    for (const Row& r : rows) EXPECT_EQ(Units(r.text), r.units) << r.text;
    std::string back;
    const std::u16string pair = u"\xD83D\xDE00";
    JS_UTF16ToUTF8(pair.data(), pair.size(), back);
    EXPECT_EQ(back, "\xF0\x9F\x98\x80");
    // A lone surrogate is written as its own three bytes.
    const std::u16string lone = u"\xD800" "a";
    JS_UTF16ToUTF8(lone.data(), lone.size(), back);
    EXPECT_EQ(back, "\xED\xA0\x80" "a");
    EXPECT_EQ(JS_UTF16Length("a\xF0\x9F\x98\x80", 5), 3);
}

TEST(JsText, RadixDigitsStopOnEndlessFractions) {
    std::string out;
    JS_RadixFractionDigits(0.5, 3, out);
    EXPECT_EQ(out.size(), static_cast<size_t>(kRadixFractionLimit));
    EXPECT_EQ(out.substr(0, 4), "1111");
    out.clear();
    // The smallest fraction a double holds still ends within the limit in radix 2.
    JS_RadixFractionDigits(std::ldexp(1.0, -1074), 2, out);
    EXPECT_EQ(out.size(), 1074u);
    out.clear();
    JS_RadixIntegerDigits(0, 16, out);
    JS_RadixIntegerDigits(255, 16, out);
    EXPECT_EQ(out, "0ff");
}

TEST(JsDate, DecompositionAndComposition) {
    EXPECT_EQ(JS_Date_YearFromTime(0), 1970);
    EXPECT_EQ(JS_Date_YearFromTime(-1), 1969);
    EXPECT_EQ(JS_Date_YearFromTime(951782400000.0), 2000);
    EXPECT_EQ(JS_Date_MonthFromTime(951782400000.0), 1);
    EXPECT_EQ(JS_Date_DateFromTime(951782400000.0), 29);
    EXPECT_EQ(JS_Date_MakeDay(2000, 2, 1), 11017);
    EXPECT_EQ(JS_Date_MakeDay(2001, -1, 1), JS_Date_MakeDay(2000, 11, 1));
    EXPECT_TRUE(std::isnan(JS_Date_MakeDay(NAN, 0, 1)));
    EXPECT_TRUE(std::isnan(JS_Date_TimeClip(8.64e15 + 1)));
    EXPECT_EQ(JS_Date_TimeClip(1.5), 1);
    EXPECT_TRUE(std::isnan(JS_Date_YearFromTime(NAN)));
    // The year of every time value is the last year that starts at or before it, also at the
    // ends of the range and at year starts.
    for (double t : {-8.64e15, 8.64e15, -62198755200000.0, 253402300800000.0, 946684800000.0 - 1, 946684800000.0}) {
        const double y = JS_Date_YearFromTime(t);
        EXPECT_LE(JS_Date_DayFromYear(y) * 86400000.0, t) << t;
        EXPECT_GT(JS_Date_DayFromYear(y + 1) * 86400000.0, t) << t;
    }
    EXPECT_EQ(JS_Date_ParseText("2000-01-01T00:00:00.000+01:00"), 946681200000.0);
    EXPECT_EQ(JS_Date_ParseText("x2000"), 0);
    EXPECT_EQ(JS_Date_ParseText("2011-05"), 1304208000000.0);
    EXPECT_EQ(JS_Date_ParseText("2011-05-0"), 1304208000000.0);  // a field cut short is not read
    EXPECT_EQ(JS_Date_ParseText(""), 0);
}

}  // namespace
