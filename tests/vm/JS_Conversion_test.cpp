// Conversions and comparison operators of the script language, as tables over every kind.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "foundation/Console.h"
#include "foundation/Message_Pump.h"
#include "vm/VM_Settings.h"
#include "support/ValueMakers.h"
#include "vm/JS_Conversion.h"
#include "vm/Code_Error.h"
#include "vm/JS_Hooks.h"

namespace {

using test_values::I32;
using test_values::I64;
using test_values::Kind;
using test_values::Obj;
using test_values::Str;

// The destination starts as the real number -12345 because some kinds report done without writing
// to it. The kind check alone would pass on such an untouched value, but the returned -12345
// matches no expected number.
double ToNumber(const RValue& v) {
    RValue out = RValue_MakeReal(-12345);
    EXPECT_EQ(F_JS_ToNumber(&out, &v), JS_DONE);
    EXPECT_EQ(RValue_Kind(&out), VALUE_REAL);
    return out.val;
}
// Makes a string value that this helper owns, converts it through the overload above and releases
// it once the number has been taken.
double ToNumber(const char* text) {
    RValue s = Str(text);
    double d = ToNumber(s);
    RValue_Release(&s);
    return d;
}
// The text is copied into a std::string before the release, because the pointer from
// RValue_GetString belongs to the record that out holds. "<null>" stands in for a null pointer,
// from which a std::string must not be built.
std::string ToString(const RValue& v) {
    RValue out;
    EXPECT_EQ(F_JS_ToString(&out, &v), JS_DONE);
    EXPECT_EQ(RValue_Kind(&out), VALUE_STRING);
    std::string s = RValue_GetString(&out) ? RValue_GetString(&out) : "<null>";
    RValue_Release(&out);
    return s;
}
std::string NumberText(double d) { return ToString(RValue_MakeReal(d)); }

// Errors raised here (objects without the object runtime, unknown kinds) must not end the test
// process: they are reported as for a game that returns to its caller, and recorded.
class ConversionTest : public ::testing::Test {
protected:
    // The host hooks and the object hooks are saved before they are cleared, so that TearDown can
    // put them back. The error state is reset last among the error settings, so each test starts
    // with no text in LastError.
    void SetUp() override {
        g_bHeadless = true;
        savedHost_ = g_ErrorHost;
        g_ErrorHost = {};
        g_ErrorHost.returnsToCallingGame = [] { return true; };
        Error_Reset();
        // With this flag set, undefined converts to NaN; with it clear, it converts to 0. The
        // comparison table relies on the NaN, since undefined < 1 is expected to have no answer.
        g_JSGlobalNaNReady = true;
        // These tables run without the object runtime, whatever an earlier test in this
        // process installed.
        m_hooks = g_JSHooks;
        // With no hooks installed, converting an object to a primitive ends in JS_NO_RESULT, which
        // the object cases of these tests expect.
        g_JSHooks = {};
    }
    // The two hook tables get their saved contents back. g_bRunning and g_JSGlobalNaNReady are not
    // saved by SetUp, so they are set to fixed values here.
    void TearDown() override {
        g_bRunning = true;
        g_ErrorHost = savedHost_;
        Error_Reset();
        g_JSGlobalNaNReady = false;
        g_JSHooks = m_hooks;
    }
    ErrorHostHooks savedHost_{};
    JSHooks m_hooks{};
    // Gives an empty string when no error text is recorded, so a test can compare or search the
    // result without a null check.
    std::string LastError() const { return g_ErrorState.lastText ? g_ErrorState.lastText->m_pText : ""; }
};

TEST_F(ConversionTest, ToNumberOfTexts) {
    struct Case {
        const char* text;
        double expect;  // NaN expected when isnan
    };
    // A sign may stand before a decimal number or Infinity but not before hex digits, so "-0x10"
    // is NaN. 0xFFFFFFFFFFFF is 2^48 - 1, which a double holds exactly, and 1e400 is beyond the
    // range of a double. The literals with escaped bytes are split because a hex escape takes
    // every hex digit that follows: "\xA042" would be read as one escape.
    const Case cases[] = {
        {"", 0},
        {"   ", 0},
        {" 12 ", 12},
        {"\t\n12\r\n", 12},
        {"0x1A", 26},
        {"0X1A", 26},
        {"0x", NAN},
        {"0xG", NAN},
        {"0x1G", NAN},
        {"-0x10", NAN},
        {"Infinity", INFINITY},
        {"+Infinity", INFINITY},
        {"-Infinity", -INFINITY},
        {"Infinityx", NAN},
        {"Inf", NAN},
        {".5", 0.5},
        {"5.", 5},
        {".", NAN},
        {"-", NAN},
        {"+", NAN},
        {"1e3", 1000},
        {"1E+3", 1000},
        {"2.5e-1", 0.25},
        {"1e", NAN},
        {"-12.5", -12.5},
        {"+7", 7},
        {"0xFFFFFFFFFFFF", 281474976710655.0},
        {"1e400", INFINITY},
        {"abc", NAN},
        {"12abc", NAN},
        {"1 2", NAN},
        {"\xC2\xA0" "42\xE2\x80\x83", 42},  // no-break space and em space around
        {"\xE3\x80\x80" "8", 8},            // ideographic space
        {"\xC2\x85" "1", NAN},              // 0x85 is not white space
    };
    for (const Case& c : cases) {
        double got = ToNumber(c.text);
        // NaN is unequal to itself, so EXPECT_EQ could never pass for these rows and they need
        // their own branch.
        if (std::isnan(c.expect))
            EXPECT_TRUE(std::isnan(got)) << '"' << c.text << "\" gave " << got;
        else
            EXPECT_EQ(got, c.expect) << '"' << c.text << '"';
    }
    // std::isnan accepts any NaN, so the exact pattern is checked on the raw bits: sign clear and
    // all other bits set. memcpy reads them without breaking the aliasing rules.
    uint64_t bits;
    double nan = ToNumber("x");
    std::memcpy(&bits, &nan, sizeof bits);
    EXPECT_EQ(bits, 0x7FFFFFFFFFFFFFFFull);
    // A null text counts as an empty one and gives 0, not NaN.
    EXPECT_EQ(JS_StringToNumber(nullptr), 0.0);
}

TEST_F(ConversionTest, ToNumberOfEveryKind) {
    EXPECT_EQ(ToNumber(RValue_MakeReal(2.5)), 2.5);
    EXPECT_EQ(ToNumber(Kind(VALUE_BOOL, 1)), 1.0);
    EXPECT_EQ(ToNumber(I32(-3)), -3.0);
    // The low 32 bits of 1 << 40 are all zero, so a conversion that read just an int32 would give
    // 0 here.
    EXPECT_EQ(ToNumber(I64(1LL << 40)), 1099511627776.0);
    EXPECT_EQ(ToNumber(Kind(VALUE_NULL)), 0.0);
    EXPECT_TRUE(std::isnan(ToNumber(RValue_MakeUndefined())));
    // Nothing after this point in the test converts undefined, so the flag can stay clear until
    // TearDown.
    g_JSGlobalNaNReady = false;
    EXPECT_EQ(ToNumber(RValue_MakeUndefined()), 0.0) << "before the object runtime has started";

    // An object needs the object runtime: no result, destination untouched.
    RValue out = RValue_MakeReal(5);
    RValue o = Obj();
    EXPECT_EQ(F_JS_ToNumber(&out, &o), JS_NO_RESULT);
    EXPECT_EQ(out.val, 5.0);
    // Other kinds: done, destination left as it was.
    RValue arr = Kind(VALUE_ARRAY);
    arr.pRefArray = nullptr;
    EXPECT_EQ(F_JS_ToNumber(&out, &arr), JS_DONE);
    EXPECT_EQ(out.val, 5.0);

    // In place: a string value becomes its number and its record is released.
    int32_t live = RefString_LiveCount();
    RValue s = Str("42");
    // Source and destination are the same value. The live count was taken before the string was
    // made and the test releases nothing itself, so an equal count afterwards shows that the
    // conversion gave up the record.
    EXPECT_EQ(F_JS_ToNumber(&s, &s), JS_DONE);
    EXPECT_EQ(s.val, 42.0);
    EXPECT_EQ(RefString_LiveCount(), live);
}

TEST_F(ConversionTest, NumberTexts) {
    struct Case {
        double value;
        const char* text;
    };
    // Size alone does not choose the form: 1e21 gets an exponent, the larger 1.5e21 is written out
    // in full, and 1.2345e25 has an exponent again. On the small side 1e-6 is plain and 1e-7 is
    // not. Negative zero loses its sign, and 0.30000000000000004 needs all 17 digits to stay
    // distinct from 0.3.
    const Case cases[] = {
        {1e21, "1e+21"},
        {1e-7, "1e-7"},
        {1e-6, "0.000001"},
        {123.456, "123.456"},
        {-0.0, "0"},
        {0.0, "0"},
        {100, "100"},
        {-100, "-100"},
        {0.1, "0.1"},
        {1.5e21, "1500000000000000000000"},
        {1.5e-7, "1.5e-7"},
        {1.2345e25, "1.2345e+25"},
        {0.000123, "0.000123"},
        {1e20, "100000000000000000000"},
        {NAN, "NaN"},
        {INFINITY, "Infinity"},
        {-INFINITY, "-Infinity"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {0.30000000000000004, "0.30000000000000004"},
    };
    for (const Case& c : cases) EXPECT_EQ(NumberText(c.value), c.text);
}

TEST_F(ConversionTest, ToStringOfEveryKind) {
    EXPECT_EQ(ToString(RValue_MakeUndefined()), "undefined");
    EXPECT_EQ(ToString(Kind(VALUE_NULL)), "null");
    EXPECT_EQ(ToString(Kind(VALUE_BOOL, 0)), "false");
    EXPECT_EQ(ToString(Kind(VALUE_BOOL, 1)), "true");
    EXPECT_EQ(ToString(I32(5)), "5");
    // A double would round this value up to 9223372036854775808, so the last digit shows which
    // path was taken.
    EXPECT_EQ(ToString(I64(INT64_MAX)), "9223372036854775807") << "exact, not through a double";
    RValue arr = Kind(VALUE_ARRAY);
    arr.pRefArray = nullptr;
    EXPECT_EQ(ToString(arr), "[[unknown]]");
    EXPECT_EQ(ToString(Kind(VALUE_UNSET)), "[[unknown]]");

    RValue s = Str("same");
    RValue out;
    ASSERT_EQ(F_JS_ToString(&out, &s), JS_DONE);
    EXPECT_EQ(out.pRefString, s.pRefString) << "a string is shared, not copied";
    // One reference belongs to s and one to out, which is why both are released below.
    EXPECT_EQ(s.pRefString->m_refCount, 2);
    RValue_Release(&out);
    RValue_Release(&s);

    RValue o = Obj();
    EXPECT_EQ(F_JS_ToString(&out, &o), JS_NO_RESULT);
}

TEST_F(ConversionTest, ToInt32AndToUint32) {
    struct Case {
        double in;
        double int32;
        double uint32;
    };
    // The fraction is dropped first, then the value is taken modulo 2^32; the signed form
    // subtracts 2^32 from results of 2^31 or more. So -1.5 becomes -1, which is 4294967295
    // unsigned, and -2147483649 + 4294967296 gives 2147483647 in both columns. NaN and the
    // infinities give 0.
    const Case cases[] = {
        {2147483648.0, -2147483648.0, 2147483648.0},
        {4294967296.0, 0, 0},
        {-1.5, -1, 4294967295.0},
        {-1, -1, 4294967295.0},
        {1e20, 1661992960.0, 1661992960.0},
        {NAN, 0, 0},
        {INFINITY, 0, 0},
        {-INFINITY, 0, 0},
        {-0.0, 0, 0},
        {4294967297.9, 1, 1},
        {-2147483649.0, 2147483647.0, 2147483647.0},
    };
    for (const Case& c : cases) {
        // 99 appears in no row, so a conversion to int32 that reported done without writing would
        // fail the comparison.
        RValue in = RValue_MakeReal(c.in), out = RValue_MakeReal(99);
        ASSERT_EQ(JS_ToInt32(&out, &in), JS_DONE);
        EXPECT_EQ(out.val, c.int32) << c.in;
        ASSERT_EQ(JS_ToUint32(&out, &in), JS_DONE);
        EXPECT_EQ(out.val, c.uint32) << c.in;
    }
    // A string goes through the number conversion first, with its surrounding spaces ignored.
    RValue s = Str("  -7 "), out = RValue_MakeReal(0);
    EXPECT_EQ(JS_ToInt32(&out, &s), JS_DONE);
    EXPECT_EQ(out.val, -7.0);
    RValue_Release(&s);
    RValue o = Obj();
    EXPECT_EQ(JS_ToInt32(&out, &o), JS_NO_RESULT);
}

TEST_F(ConversionTest, ToBooleanOfEveryKind) {
    // For strings only emptiness matters: "0" is true although its number is 0, while a string
    // made from a null text counts as empty.
    RValue empty = Str(""), text = Str("0"), noText = Str(nullptr);
    struct Case {
        RValue v;
        bool expect;
    };
    const Case cases[] = {
        {RValue_MakeReal(0), false},   {RValue_MakeReal(-0.0), false}, {RValue_MakeReal(NAN), false},
        {RValue_MakeReal(0.1), true},  {I32(0), false},                {I32(-1), true},
        {I64(0), false},               {I64(1LL << 40), true},         {empty, false},
        {text, true},                  {noText, false},                {Kind(VALUE_BOOL, 0), false},
        {Kind(VALUE_BOOL, 1), true},   {Obj(), true},                  {RValue_MakeUndefined(), false},
        {Kind(VALUE_NULL), false},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) EXPECT_EQ(JS_ToBoolean(&cases[i].v), cases[i].expect) << i;
    // Checked before the iterator case, to show that none of the kinds in the table raised an
    // error on the way.
    EXPECT_EQ(LastError(), "");
    // A kind that JS_ToBoolean does not handle still returns false, but it also records an error
    // that carries the kind's number.
    RValue iterator = Kind(VALUE_ITERATOR);
    EXPECT_FALSE(JS_ToBoolean(&iterator));
    EXPECT_NE(LastError().find("unhandled type (14) for JS_ToBoolean"), std::string::npos);
    RValue_Release(&empty);
    RValue_Release(&text);
    RValue_Release(&noText);
}

TEST_F(ConversionTest, IsPrimitiveAndTypeOf) {
    struct Case {
        RValue v;
        bool primitive;
        const char* type;
    };
    // The two answers are independent. Null is primitive although its type text is "object", and
    // an unset value reads as "undefined" without being primitive.
    const Case cases[] = {
        {RValue_MakeReal(1), true, "number"},
        {I32(1), true, "number"},
        {I64(1), true, "number"},
        {Kind(VALUE_STRING), true, "string"},
        {RValue_MakeUndefined(), true, "undefined"},
        {Kind(VALUE_UNSET), false, "undefined"},
        {Kind(VALUE_NULL), true, "object"},
        {Obj(), false, "object"},
        {Kind(VALUE_BOOL), true, "boolean"},
        {Kind(VALUE_ARRAY), false, "[[unknown]]"},
        {Kind(VALUE_PTR), false, "[[unknown]]"},
        {Kind(VALUE_ACCESSOR), false, "[[unknown]]"},
        {Kind(VALUE_ITERATOR), false, "[[unknown]]"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JS_IsPrimitive(&c.v), c.primitive) << c.type;
        EXPECT_STREQ(JS_TypeOf(&c.v), c.type);
    }
}

// Every pair of kinds under == and ===.
TEST_F(ConversionTest, EqualityOverEveryKindPair) {
    RValue s1 = Str("1"), sA = Str("a"), sA2 = Str("a"), sEmpty = Str("");
    RValue obj = Obj();
    struct Named {
        const char* name;
        RValue v;
    };
    // The order is part of the test: the rows and columns of both tables follow it, places 2 to 11
    // must be the numbers, bools and strings, and the object must stay last because the loop finds
    // it as n - 1.
    const Named values[] = {
        {"undefined", RValue_MakeUndefined()},
        {"null", Kind(VALUE_NULL)},
        {"real 1", RValue_MakeReal(1)},
        {"real 0", RValue_MakeReal(0)},
        {"real NaN", RValue_MakeReal(NAN)},
        {"int32 1", I32(1)},
        {"int64 1", I64(1)},
        {"true", Kind(VALUE_BOOL, 1)},
        {"false", Kind(VALUE_BOOL, 0)},
        {"string 1", s1},
        {"string a", sA},
        {"string empty", sEmpty},
        {"object", obj},
    };
    // Expected == results, row = left, column = right, in the order above.
    const char* loose[] = {
        // u n 1 0 N i l t f s a e o
        "1100000000000",  // undefined
        "1100000000000",  // null
        "0010011101000",  // real 1
        "0001000010010",  // real 0
        "0000000000000",  // NaN
        "0010011101000",  // int32 1
        "0010011101000",  // int64 1
        "0010011101000",  // true
        "0001000010010",  // false
        "0010011101000",  // string "1"
        "0000000000100",  // string "a"
        "0001000010010",  // string ""
        "000000000000e",  // object: identity with itself; others with a string or number throw
    };
    // Under === the three number kinds still equal each other, but bools and strings match only
    // their own kind. Row "real 1" therefore loses its matches with true and "1". NaN equals
    // nothing, itself included.
    const char* strict[] = {
        "1000000000000", "0100000000000", "0010011000000", "0001000000000", "0000000000000",
        "0010011000000", "0010011000000", "0000000100000", "0000000010000", "0000000001000",
        "0000000000100", "0000000000010", "0000000000001",
    };
    const int n = sizeof values / sizeof values[0];
    for (int i = 0; i < n; ++i) {
        // Each pair is tried in both orders, so the tables also check that the operators are
        // symmetric.
        for (int j = 0; j < n; ++j) {
            const RValue& x = values[i].v;
            const RValue& y = values[j].v;
            std::string where = std::string(values[i].name) + " vs " + values[j].name;
            EXPECT_EQ(JS_StrictEquals(&x, &y), strict[i][j] == '1') << "=== " << where;
            // Numbers, bools and strings against an object need ToPrimitive of the object.
            bool objectWithPrimitiveNumberOrString = (i == n - 1 && j >= 2 && j <= 11) || (j == n - 1 && i >= 2 && i <= 11);
            // Cleared for each pair, so that an error text found below was raised by this
            // comparison and not by an earlier one.
            Error_Reset();
            // -1 is neither of the two possible answers, so a result that was never written is
            // noticed.
            RValue result = RValue_MakeReal(-1);
            int status = JS_Equals(&result, &x, &y);
            if (objectWithPrimitiveNumberOrString) {
                EXPECT_EQ(status, JS_NO_RESULT) << "== " << where;
                EXPECT_NE(LastError().find("Failed to convert"), std::string::npos) << where;
            } else {
                ASSERT_EQ(status, JS_DONE) << "== " << where;
                // The condition before the question mark is the whole "or" expression. The
                // object's own cell holds 'e' and not '1', so the second half supplies the
                // expected 1 for an object compared with itself.
                EXPECT_EQ(result.val, loose[i][j] == '1' || (i == j && i == n - 1) ? 1.0 : 0.0) << "== " << where;
                EXPECT_EQ(RValue_Kind(&result), VALUE_REAL) << "the result's kind is left as set";
            }
        }
    }
    RValue_Release(&s1);
    RValue_Release(&sA);
    RValue_Release(&sA2);
    RValue_Release(&sEmpty);
}

TEST_F(ConversionTest, EqualityTypeErrorTexts) {
    RValue obj = Obj(), one = RValue_MakeReal(1), result = RValue_MakeReal(0);
    // The error names the side on which the object stands, so each order of the operands has its
    // own text.
    EXPECT_EQ(JS_Equals(&result, &one, &obj), JS_NO_RESULT);
    EXPECT_NE(LastError().find("Unable to find a handler for exception TypeError: "
                               "Failed to convert right-hand-side of == to a primitive."),
              std::string::npos)
        << LastError();
    Error_Reset();
    EXPECT_EQ(JS_Equals(&result, &obj, &one), JS_NO_RESULT);
    EXPECT_NE(LastError().find("Failed to convert left-hand-side of == to a primitive."), std::string::npos);
}

TEST_F(ConversionTest, RelationalComparison) {
    struct Case {
        RValue x, y;
        int expect;  // 1 true, 0 false, -1 undefined
    };
    RValue a = Str("a"), b = Str("b"), ab = Str("ab"), empty = Str(""), ten = Str("10"), nine = Str("9");
    RValue eAcute = Str("\xC3\xA9"), z = Str("z"), noRecord = Kind(VALUE_STRING);
    // A string value without a record compares as an empty string, so the table expects it to come
    // before "a".
    noRecord.pRefString = nullptr;
    // Two strings compare as text and any other pair as numbers. "10" < "9" is true because '1'
    // sorts before '9', yet "10" < 9 is false because 10 is not below 9. Null counts as 0, and NaN
    // on either side leaves the answer undefined.
    const Case cases[] = {
        {a, b, 1},
        {ab, a, 0},
        {a, ab, 1},
        {empty, a, 1},
        {a, empty, 0},
        {a, a, 0},
        {ten, nine, 1},
        {z, eAcute, 1},  // by code point
        {noRecord, a, 1},
        {RValue_MakeReal(1), RValue_MakeReal(2), 1},
        {RValue_MakeReal(2), RValue_MakeReal(1), 0},
        {RValue_MakeReal(1), RValue_MakeReal(NAN), -1},
        {RValue_MakeReal(NAN), RValue_MakeReal(1), -1},
        {RValue_MakeReal(-INFINITY), RValue_MakeReal(-INFINITY), 0},
        {RValue_MakeReal(-INFINITY), RValue_MakeReal(0), 1},
        {RValue_MakeReal(0), RValue_MakeReal(INFINITY), 1},
        {RValue_MakeReal(INFINITY), RValue_MakeReal(INFINITY), 0},
        {RValue_MakeReal(-0.0), RValue_MakeReal(0.0), 0},
        {I32(2), I64(3), 1},
        {ten, RValue_MakeReal(9), 0},  // a number: compared as numbers
        {Kind(VALUE_BOOL, 0), Kind(VALUE_BOOL, 1), 1},
        {Kind(VALUE_NULL), RValue_MakeReal(1), 1},
        {RValue_MakeUndefined(), RValue_MakeReal(1), -1},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        // The flag must not change the answer for primitives, so each row has to give the same
        // result with both settings.
        for (bool leftFirst : {true, false}) {
            RValue result;
            ASSERT_EQ(JS_Compare(&result, &cases[i].x, &cases[i].y, leftFirst), JS_DONE);
            if (cases[i].expect < 0) {
                EXPECT_EQ(RValue_Kind(&result), VALUE_UNDEFINED) << i;
            } else {
                EXPECT_EQ(RValue_Kind(&result), VALUE_REAL) << i;
                EXPECT_EQ(result.val, cases[i].expect) << i;
            }
        }
    }
    RValue obj = Obj(), result;
    EXPECT_EQ(JS_Compare(&result, &obj, &a, true), JS_NO_RESULT);
    EXPECT_NE(LastError().find("Comparison failed to convert left argument to primitive value."), std::string::npos);
    // noRecord is left out of the list because it holds no record to release.
    for (RValue* v : {&a, &b, &ab, &empty, &ten, &nine, &eAcute, &z}) RValue_Release(v);
}

TEST_F(ConversionTest, WhiteSpaceAndRadixDigits) {
    for (uint32_t c : {0x20u, 0x09u, 0x0Au, 0x0Du, 0x0Bu, 0x0Cu, 0xA0u, 0x2028u, 0x2029u, 0xFEFFu, 0x3000u, 0x1680u,
                       0x200Au, 0x202Fu, 0xE000u})
        EXPECT_TRUE(JS_IsWhiteSpace(c)) << std::hex << c;
    // Above 0xA0 by category: spacing combining marks (U+0903, U+093E), controls and format
    // characters count; non-spacing marks (U+0300), letters and symbols do not.
    for (uint32_t c : {0x0903u, 0x093Eu, 0x00ADu, 0x200Bu, 0xD800u})
        EXPECT_TRUE(JS_IsWhiteSpace(c)) << std::hex << c;
    // U+0085, U+001F and U+009F are controls too, but they lie below 0xA0, where the rule by
    // category does not apply.
    for (uint32_t c : {0x85u, 0x41u, 0x00u, 0x1Fu, 0x9Fu, 0x4E00u, 0xFFFDu, 0x0300u, 0x0966u})
        EXPECT_FALSE(JS_IsWhiteSpace(c)) << std::hex << c;
    // "7" followed by U+0903 and U+093E, and led by U+200B, reads as 7.
    EXPECT_EQ(JS_StringToNumber("\xE2\x80\x8B" "7\xE0\xA4\x83\xE0\xA4\xBE"), 7);
    // These bytes are U+0300, which is not trimmed as white space, so it remains after the digit
    // and spoils the number.
    EXPECT_TRUE(std::isnan(JS_StringToNumber("7\xCC\x80")));
    // Letters count from 10 in either case, so 'f' is 15 and 'z' is 35, the highest digit of radix
    // 36. A character whose value reaches the radix, such as 'g' (16) in radix 16 or '2' in radix
    // 2, gives -1.
    EXPECT_EQ(JS_RadixDigitValue('f', 16), 15);
    EXPECT_EQ(JS_RadixDigitValue('F', 16), 15);
    EXPECT_EQ(JS_RadixDigitValue('g', 16), -1);
    EXPECT_EQ(JS_RadixDigitValue('z', 36), 35);
    EXPECT_EQ(JS_RadixDigitValue('2', 2), -1);
    EXPECT_TRUE(JS_IsRadixDigit('1', 2));
    // A sign is not a digit in this sense, so a caller that reads digits has to deal with it
    // separately.
    EXPECT_FALSE(JS_IsRadixDigit('-', 10));
}

}  // namespace
