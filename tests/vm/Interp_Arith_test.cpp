// Arithmetic, conversion and comparison instructions run through the interpreter.
#include "Interp_Fixture.h"

#include <cmath>
#include <limits>

namespace {

// Runs small programs of textual instructions through the interpreter and checks what comes back.
// Each table row is put behind a .code header and handed either to the fixture's Run, whose
// returned value is compared by kind, number or text, or to RunError, whose output must contain
// the expected message. The left operand is pushed first and the right one second, while the type
// suffixes name the right one first: push.d 5.5, push.i 2, mod.i.d is 5.5 mod 2.
struct NumCase {
    const char* code;   // instructions; the entry returns the top value
    uint32_t kind;      // expected kind of the result
    double value;       // expected number (payload read by kind)
    const char* why;
};

// Reals and bools both keep their number in val, the default branch, while int32 and int64 values
// have payload fields of their own that must be read instead.
double Number(const RValue& r) {
    switch (RValue_Kind(&r)) {
        case VALUE_INT32: return r.v32;
        case VALUE_INT64: return static_cast<double>(r.v64);
        default: return r.val;
    }
}

class InterpArith : public InterpTest {};

// The kind depends on how a result leaves: raw int32 and double results come back from ret.i and
// ret.d as reals, ret.b gives a bool, and ret.v keeps the value's own kind, so mul.i.v on an int32
// value stays int32 while conv.l.v first turns an int64 into a real.
TEST_F(InterpArith, TypedArithmeticTable) {
    // rem is the whole quotient and mod the remainder: 7.9 rem 2.2 cuts both to 7 and 2 and gives
    // 3, and -5.5 mod 2 gives -1.5. The minimum integer divided by -1 has no positive counterpart
    // in its type, so it stays the minimum. An int32 shift count of 33 acts as 1; for int64 a
    // count of 64 gives 0, yet 256 leaves the operand as it was. An unsigned shift fills with
    // zeros: -8 is 4294967288 as 32 bits, and half of that is 2147483644.
    const NumCase cases[] = {
        {"push.i 5\npush.i 7\nadd.i.i\nret.i", VALUE_REAL, 12, "int32 pair"},
        {"push.i 2147483647\npush.i 1\nadd.i.i\nret.i", VALUE_REAL, -2147483648.0, "int32 add wraps"},
        {"push.d 2\nconv.d.v\ncall.i t_int32 1\npush.d 1.5\nadd.d.v\nret.v", VALUE_REAL, 3.5, "int32 value + double: real"},
        {"push.d 1\nconv.d.v\ncall.i t_bool 1\npush.d 1\nconv.d.v\ncall.i t_bool 1\nadd.v.v\nret.v", VALUE_BOOL, 2, "bool values keep bool"},
        {"push.d 3\nconv.d.v\ncall.i t_int32 1\npush.i 4\nmul.i.v\nret.v", VALUE_INT32, 12, "int32 value * int32"},
        {"push.d 0\nconv.d.v\npush.d 1\nconv.d.v\npush.d 5\nconv.d.v\ncall.i t_int64 3\npush.i 2\nsub.i.v\nret.v", VALUE_INT64, 3, "int64 value - int32"},
        {"push.d 7.9\npush.d 2.2\nrem.d.d\nret.d", VALUE_REAL, 3, "rem truncates both"},
        {"push.i 7\npush.i 2\nrem.i.i\nret.i", VALUE_REAL, 3, "rem int32"},
        {"push.d 5.5\npush.i 2\nmod.i.d\nret.d", VALUE_REAL, 1.5, "mod double"},
        {"push.d -5.5\npush.i 2\nmod.i.d\nret.d", VALUE_REAL, -1.5, "mod keeps the dividend's sign"},
        {"push.i 7\npush.i -3\nmod.i.i\nret.i", VALUE_REAL, 1, "mod int32"},
        {"push.d -7\nconv.d.v\npush.d 7\nconv.d.v\nmod.v.v\nret.v", VALUE_REAL, -0.0, "whole mod to zero keeps -0"},
        {"push.d -7\npush.d 3\nmod.d.d\nret.d", VALUE_REAL, -1, "whole mod keeps the dividend's sign"},
        {"push.d 7\nconv.d.v\npush.i -3\nmod.i.v\nret.v", VALUE_REAL, 1, "whole value mod a negative int32"},
        {"push.d 1e16\nconv.d.v\npush.d 3\nconv.d.v\nmod.v.v\nret.v", VALUE_REAL, 1, "mod beyond 2^53"},
        {"push.d 1\npush.d 0\ndiv.d.d\nret.d", VALUE_REAL, std::numeric_limits<double>::infinity(), "double / 0"},
        {"push.i -2147483648\npush.i -1\ndiv.i.i\nret.i", VALUE_REAL, -2147483648.0, "INT32_MIN / -1 does not trap"},
        {"push.i -2147483648\npush.i -1\nrem.i.i\nret.i", VALUE_REAL, -2147483648.0, "INT32_MIN rem -1 does not trap"},
        {"push.i -2147483648\npush.i -1\nmod.i.i\nret.i", VALUE_REAL, 0, "INT32_MIN mod -1 does not trap"},
        {"push.l -9223372036854775808\npush.l -1\ndiv.l.l\nconv.l.v\nret.v", VALUE_REAL, -9223372036854775808.0, "INT64_MIN / -1"},
        {"push.b 1\npush.b 1\nand.b.b\nret.b", VALUE_BOOL, 1, "bool and"},
        {"push.b 2\npush.b 1\nand.b.b\nret.b", VALUE_BOOL, 0, "bool and needs both equal 1"},
        {"push.b 2\npush.b 1\nor.b.b\nret.b", VALUE_BOOL, 1, "bool or"},
        {"push.b 2\npush.b 1\nxor.b.b\nret.b", VALUE_BOOL, 0, "xor of two non-zero"},
        {"push.d 6\npush.i 3\nand.i.d\nret.d", VALUE_REAL, 2, "and double,int"},
        {"push.i 12\npush.i 10\nxor.i.i\nret.i", VALUE_REAL, 6, "xor int32"},
        {"push.i 1\npush.i 33\nshl.i.i\nret.i", VALUE_REAL, 2, "shl count modulo 32"},
        {"push.l 1\npush.i 64\nshl.i.l\nconv.l.v\nret.v", VALUE_REAL, 0, "shl int64 by 64"},
        {"push.l 1\npush.i 256\nshl.i.l\nconv.l.v\nret.v", VALUE_REAL, 1, "shl int64 by 256"},
        {"push.d -8\npush.i 1\nshr.i.d\nret.d", VALUE_REAL, -4, "arithmetic shr of a double"},
        {"push.i -8\npush.i 1\nshr.i.i unsigned\nret.i", VALUE_REAL, 2147483644, "unsigned shr is logical at 32 bits"},
        {"push.i -1\npush.i 28\nshr.i.i unsigned\nret.i", VALUE_REAL, 15, "unsigned shr by 28"},
        {"push.l -1\npush.i 60\nshr.i.l unsigned\nconv.l.v\nret.v", VALUE_REAL, 15, "unsigned shr is logical at 64 bits"},
        {"push.d 0\nneg.d.d\nret.d", VALUE_REAL, -0.0, "neg of 0 is -0"},
        {"push.i 5\nneg.i.i\nret.i", VALUE_REAL, -5, "neg int32"},
        {"push.i 5\nnot.i.i\nret.i", VALUE_REAL, -6, "not int32"},
        {"push.b 0\nnot.b.b\nret.b", VALUE_BOOL, 1, "not bool"},
    };
    for (const NumCase& c : cases) {
        RValue r = Run(std::string(".code t locals=2\n") + c.code);
        EXPECT_EQ(RValue_Kind(&r), c.kind) << c.why;
        EXPECT_EQ(Number(r), c.value) << c.why;
        if (c.value == 0) {
            // EXPECT_EQ treats 0.0 and -0.0 as equal, so the sign bit is compared apart; without
            // this the -0.0 rows, -7 mod 7 and neg of 0, would also pass with a plain 0.
            EXPECT_EQ(std::signbit(Number(r)), std::signbit(c.value)) << c.why;
        }
        RValue_Release(&r);
        // A row must also print nothing, so an error report fails it even if the number is right.
        EXPECT_EQ(console.text, "") << c.why;
    }
}

// Repeating needs the count on the left and the string on the right; the other order is an error,
// as ErrorTexts shows. A count of 0 or -1 gives an empty string, not an error.
TEST_F(InterpArith, StringsConcatenateAndRepeat) {
    struct {
        const char* code;
        const char* text;
    } cases[] = {
        {"push.s \"abc\"\npush.s \"de\"\nadd.s.s\nret.s", "abcde"},
        {"push.i 3\npush.s \"ab\"\nmul.s.i\nret.s", "ababab"},
        {"push.i 0\npush.s \"ab\"\nmul.s.i\nret.s", ""},
        {"push.i -1\npush.s \"ab\"\nmul.s.i\nret.s", ""},
        {"call.i t_string 0\npush.s \"!\"\nadd.s.v\nret.v", "abc!"},
    };
    int32_t before = RefString_LiveCount();
    for (const auto& c : cases) {
        RValue r = Run(std::string(".code t\n") + c.code);
        ASSERT_EQ(RValue_Kind(&r), VALUE_STRING) << c.code;
        EXPECT_STREQ(RValue_GetString(&r), c.text);
        RValue_Release(&r);
    }
    // Operands were released: nothing is left behind.
    EXPECT_EQ(RefString_LiveCount(), before);
}

TEST_F(InterpArith, ErrorTexts) {
    struct {
        const char* code;
        const char* message;
    } cases[] = {
        {"push.s \"a\"\npush.d 1\nadd.d.s", "DoAdd :: Execution Error"},
        {"push.s \"ab\"\npush.i 3\nmul.i.s", "DoMul :: Execution Error"},
        {"push.d 7\npush.d 0.5\nrem.d.d", "DoRem :: Divide by zero"},
        {"push.d 7\npush.d 1e-11\nmod.d.d", "DoMod :: Divide by zero"},
        {"push.i 7\npush.i 0\nmod.i.i", "DoMod :: Divide by zero"},
        {"push.i 1\npush.i 0\ndiv.i.i", "DoDiv :: Divide by zero"},
        {"push.s \"a\"\npush.d 1\nsub.d.s", "DoSub :: Execution Engine - Cannot operate on string type"},
        {"push.d 1\ncall.i t_string 0\ndiv.v.d", "DoDiv :1: Execution Engine - Cannot operate on string type"},
        {"push.d 1\npush.s \"a\"\ndiv.s.d", "DoDiv :: Execution Engine - Cannot operate on string type"},
        {"call.i t_string 0\npush.d 1\nand.d.v", "DoAnd :2: Execution Engine - Cannot operate on string type"},
        {"push.d 1\ncall.i t_undefined 0\nrem.v.d", "DoRem :1: undefined value"},
        {"push.d 1\nconv.d.v\ncall.i t_array 1\npush.d 1\nmul.d.v", "Variable is malformed"},
        {"push.d 1\npush.d 1\nconv.d.v\ncall.i t_array 1\nshl.v.d", "DoShl :: illegal array use"},
        {"push.f 1\npush.f 2\nadd.f.f", "DoAdd :: Execution Error"},
        {"push.d 1\npush.s \"a\"\nsub.s.d", "DoSub :: Execution Engine - Cannot operate on string type"},
        {"push.b 1\npush.b 2\nsub.b.b", "DoSub:: Execution Error"},
        {"call.i t_undefined 0\nnot.v.v", "DoNot :: Malformed variable"},
        {"call.i t_unset 0\npush.d 1\nset.d.v eq", "DoSet :2: Malformed variable"},
        {"push.i 32000\nbreak -1", "Array index must be < 32000"},
        {"push.i -1\nbreak -1", "Array index must be +'ve"},
    };
    for (const auto& c : cases) {
        std::string out = RunError(std::string(".code t\n") + c.code);
        EXPECT_NE(out.find(c.message), std::string::npos) << c.code << "\n-> " << out;
        // Printing the text is not enough: the error must also have recorded exit code -1.
        EXPECT_EQ(g_RecordedExitCode, -1) << c.code;
    }
}

TEST_F(InterpArith, ConversionTable) {
    // Going from int64 to int32 keeps the low bits: 4294967301 is 2^32 + 5 and gives 5. The double
    // 1e30 gives the minimum of either integer type, and NaN the int32 minimum; a bare C++ cast
    // would be undefined there, so the conversion has to settle these cases itself. A double is
    // true only above 0.5.
    const NumCase cases[] = {
        {"push.s \"true\"\nconv.s.b\nret.b", VALUE_BOOL, 1, "text true"},
        {"push.s \"True\"\nconv.s.b\nret.b", VALUE_BOOL, 0, "only exactly true"},
        {"push.d 2.5\nconv.d.i\nret.i", VALUE_REAL, 2, "truncation"},
        {"push.d -2.5\nconv.d.i\nret.i", VALUE_REAL, -2, "truncation toward zero"},
        {"push.l 4294967301\nconv.l.i\nret.i", VALUE_REAL, 5, "low 32 bits"},
        {"push.d 1e30\nconv.d.i\nret.i", VALUE_REAL, -2147483648.0, "out of range double, no trap"},
        {"push.d nan\nconv.d.i\nret.i", VALUE_REAL, -2147483648.0, "NaN, no trap"},
        {"push.d 1e30\nconv.d.l\nconv.l.v\nret.v", VALUE_REAL, -9223372036854775808.0, "out of range to int64"},
        {"push.s \"9000000000\"\nconv.s.l\nconv.l.v\nret.v", VALUE_REAL, 9000000000.0, "string to int64 at 64 bits"},
        {"push.s \"-12\"\nconv.s.i\nret.i", VALUE_REAL, -12, "string to int32"},
        {"push.s \"2.25\"\nconv.s.d\nret.d", VALUE_REAL, 2.25, "string to double"},
        {"call.i t_undefined 0\nconv.v.d\nret.d", VALUE_REAL, 0, "undefined to double"},
        {"call.i t_undefined 0\nconv.v.v\nret.v", VALUE_BOOL, 0, "undefined to value is a bool"},
        {"push.d 4\nconv.d.v\ncall.i t_int32 1\nconv.v.v\nret.v", VALUE_REAL, 4, "int32 value to value is a real"},
        {"push.d 0.6\nconv.d.b\nret.b", VALUE_BOOL, 1, "double to bool above 0.5"},
        {"push.d 0.5\nconv.d.b\nret.b", VALUE_BOOL, 0, "0.5 is false"},
    };
    for (const NumCase& c : cases) {
        RValue r = Run(std::string(".code t\n") + c.code);
        EXPECT_EQ(RValue_Kind(&r), c.kind) << c.why;
        EXPECT_EQ(Number(r), c.value) << c.why;
        RValue_Release(&r);
        EXPECT_EQ(console.text, "") << c.why;
    }
    // An int64 beyond 32 bits is written out in full, and a bool becomes the word true, not 1.
    struct {
        const char* code;
        const char* text;
    } texts[] = {
        {"push.d 2.5\nconv.d.s\nret.s", "2.5"},
        {"push.i -7\nconv.i.s\nret.s", "-7"},
        {"push.l 9000000000\nconv.l.s\nret.s", "9000000000"},
        {"push.b 1\nconv.b.s\nret.s", "true"},
    };
    for (const auto& c : texts) {
        RValue r = Run(std::string(".code t\n") + c.code);
        EXPECT_STREQ(RValue_GetString(&r), c.text) << c.code;
        RValue_Release(&r);
    }
}

// Doubles within g_ComparisonEpsilon count as equal, so 1 and 1.000001 are le but not lt. Integers
// must be compared directly, because 2147483647 - -1 would wrap to a negative difference and
// report lt. inf minus inf is NaN, which fails both eq and ne. 0.5 against a false bool differs by
// 0.5, which is cut to 0 and makes them equal.
TEST_F(InterpArith, TypedComparisons) {
    struct {
        const char* operands;  // pushes left then right, and the type suffixes of set
        const char* kind;
        int expected;
        const char* why;
    } cases[] = {
        {"push.d 0.1\npush.d 0.2\nadd.d.d\npush.d 0.3\nset.d.d", "eq", 1, "within epsilon"},
        {"push.d 1\npush.d 1.000001\nset.d.d", "lt", 0, "not less within epsilon"},
        {"push.d 1\npush.d 1.000001\nset.d.d", "le", 1, "less or equal"},
        {"push.i 2147483647\npush.i -1\nset.i.i", "lt", 0, "exact int32 compare (no wrapped difference)"},
        {"push.i 2147483647\npush.i -1\nset.i.i", "gt", 1, "exact int32 compare"},
        {"push.l 9223372036854775807\npush.l -1\nset.l.l", "lt", 0, "exact int64 compare"},
        {"push.i -2147483648\npush.l 1\nset.l.i", "lt", 1, "int32 with int64"},
        {"push.d 5\npush.s \"5\"\nset.s.d", "ne", 1, "number and string never equal"},
        {"push.d 5\npush.s \"5\"\nset.s.d", "eq", 0, "number and string"},
        {"push.d 5\npush.s \"5\"\nset.s.d", "lt", 0, "number and string"},
        {"call.i t_undefined 0\ncall.i t_undefined 0\nset.v.v", "eq", 0, "undefined is never equal"},
        {"call.i t_undefined 0\ncall.i t_undefined 0\nset.v.v", "ne", 1, "undefined"},
        {"push.s \"abc\"\npush.s \"abd\"\nset.s.s", "lt", 1, "string order"},
        {"push.s \"abc\"\npush.s \"ab\"\nset.s.s", "gt", 1, "string order"},
        {"push.s \"\"\npush.s \"abc\"\nset.s.s", "lt", 1, "empty string"},
        {"push.d 0.5\npush.b 0\nset.b.d", "eq", 1, "double and bool: truncated difference"},
        {"push.d inf\npush.d inf\nset.d.d", "eq", 0, "NaN difference: not equal"},
        {"push.d inf\npush.d inf\nset.d.d", "ne", 0, "NaN difference: not unequal either"},
        {"push.d 3\nconv.d.v\ncall.i t_int32 1\npush.d 3\nset.d.v", "eq", 1, "int32 value with double"},
    };
    for (const auto& c : cases) {
        // The kind completes the set instruction left open at the end of operands, as in set.d.d
        // lt; its result is a raw bool, hence ret.b.
        RValue r = Run(std::string(".code t\n") + c.operands + " " + c.kind + "\nret.b");
        EXPECT_EQ(r.val, c.expected) << c.why << " (" << c.kind << ")";
        RValue_Release(&r);
    }
    // Two values of the same array record are equal; a different record is not.
    RValue same = Run(".code t\npush.d 1\nconv.d.v\ncall.i t_array 1\ndup.v 0\nset.v.v eq\nret.b");
    EXPECT_EQ(same.val, 1);
    RValue other = Run(".code t\npush.d 1\nconv.d.v\ncall.i t_array 1\npush.d 1\nconv.d.v\ncall.i t_array 1\nset.v.v eq\nret.b");
    // Both arrays are built from the same 1, so the comparison goes by identity and not by
    // content.
    EXPECT_EQ(other.val, 0);
    // With an epsilon of 0 the comparison is exact.
    g_ComparisonEpsilon = 0;
    // As doubles, 0.1 + 0.2 is 0.30000000000000004, about 5.6e-17 away from 0.3, which is enough
    // to differ once nothing is tolerated. The epsilon is changed only after the table, because
    // its within-epsilon rows need a non-zero one.
    RValue exact = Run(".code t\npush.d 0.1\npush.d 0.2\nadd.d.d\npush.d 0.3\nset.d.d eq\nret.b");
    EXPECT_EQ(exact.val, 0);
}

}  // namespace
