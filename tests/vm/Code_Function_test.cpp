// The built-in function table (registration, replacement, lookup precedence) and the argument
// and value converters with their error texts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "foundation/Console.h"
#include "foundation/Message_Pump.h"
#include "vm/VM_Settings.h"
#include "support/ValueMakers.h"
#include "vm/Argument_Convert.h"
#include "vm/Code_Error.h"
#include "vm/Code_Function.h"
#include "vm/Script_Main.h"

namespace {

// Two routines to tell records apart by their fn pointer. The different results also keep their
// addresses distinct where a linker folds identical bodies.
void FnA(RValue* result, CInstance*, CInstance*, int32_t, RValue*) { RValue_SetReal(result, 1); }
void FnB(RValue* result, CInstance*, CInstance*, int32_t, RValue*) { RValue_SetReal(result, 2); }

using test_values::I32;
using test_values::I64;
using test_values::Kind;
using test_values::Str;

// The table is global: each test starts from an empty one and leaves it empty.
class FunctionTableTest : public ::testing::Test {
protected:
    // Copies the table structure, not its records: saved_ keeps the pointer to the real table
    // while an empty one takes its place. Both look-up hooks are taken out so that only the table
    // answers.
    void SetUp() override {
        saved_ = g_BuiltinFunctions;
        g_BuiltinFunctions = {nullptr, 0, 0};
        Function_SetScriptLookup(nullptr);
        Function_SetExtensionLookup(nullptr);
    }
    void TearDown() override {
        // Frees the test's own records and must run before saved_ is put back, or it would free
        // the real table instead.
        Function_Free();
        Function_SetScriptLookup(Script_Find);
        Function_SetExtensionLookup(nullptr);
        g_BuiltinFunctions = saved_;
    }
    BuiltinFunctionTable saved_{};
};

TEST_F(FunctionTableTest, AddReturnsCountAndIdsStayStableAcrossGrowth) {
    // Arguments vary with i so a mixed-up record shows: odd ones get FnA and flag 1, and argc
    // cycles from -1 to 3. Function_Add returns the new count, so the id of a record is that
    // result minus one.
    for (int i = 0; i < 1200; ++i) {
        std::string name = "fn_" + std::to_string(i);
        ASSERT_EQ(Function_Add(name.c_str(), i % 2 ? FnA : FnB, i % 5 - 1, static_cast<uint8_t>(i & 1)), i + 1);
    }
    EXPECT_EQ(g_BuiltinFunctions.capacity, 1500);
    int32_t id = -5;
    ASSERT_TRUE(Function_Find("fn_777", &id));
    EXPECT_EQ(id, 777);
    const BuiltinFunction* r = Function_GetRecord(777);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->name, "fn_777");
    EXPECT_EQ(r->fn, FnA);
    // Record 777 is odd, so it has FnA and flag 1, and its argc is 777 % 5 - 1 = 1.
    EXPECT_EQ(r->argc, 777 % 5 - 1);
    EXPECT_EQ(r->flag, 1);
    EXPECT_EQ(r->reserved, -1);
    // 1200 is the count and so the first id without a record, although the table has room for
    // 1500. The spare slots must not be handed out.
    EXPECT_EQ(Function_GetRecord(1200), nullptr);
    EXPECT_EQ(Function_GetRecord(-1), nullptr);
}

TEST_F(FunctionTableTest, LongNamesAreCutTo63Characters) {
    std::string longName(80, 'x');
    Function_Add(longName.c_str(), FnA, 0, 0);
    EXPECT_EQ(std::strlen(g_BuiltinFunctions.records[0].name), 63u);
    int32_t id;
    // The look-up uses the 63 characters that were stored, so two long names that differ only
    // after that point share one entry name.
    EXPECT_TRUE(Function_Find(std::string(63, 'x').c_str(), &id));
    EXPECT_EQ(id, 0);
}

TEST_F(FunctionTableTest, ReplaceRebindsTheFirstRecordOfThatNameOnly) {
    // Adding a name twice is allowed and makes two records. Replacing works on the first, which is
    // also the one Function_Find answers with, so a script call reaches the new routine.
    Function_Add("twin", FnA, 1, 0);
    Function_Add("twin", FnA, 1, 0);
    Function_Replace("twin", FnB);
    EXPECT_EQ(g_BuiltinFunctions.records[0].fn, FnB);
    EXPECT_EQ(g_BuiltinFunctions.records[1].fn, FnA);
    Function_Replace("unknown", FnB);  // changes nothing
    Function_Replace("TWIN", FnB);     // case-sensitive
    EXPECT_EQ(g_BuiltinFunctions.records[1].fn, FnA);
}

// A replaced routine is never passed over by the quick form of the one it replaced.
TEST_F(FunctionTableTest, QuickFormsComeWithTheirRoutine) {
    const BuiltinQuick quick = [](RValue*, CInstance*, int32_t, const RValue*, const RValue*, const RValue*) {
        return false;
    };
    // The first row leaves out flag and quick form, which are then zero and null. The second gives
    // both, since quick comes after the flag.
    const BuiltinRegistration rows[] = {{"plain", FnA, 1}, {"quick", FnA, 1, 0, quick}};
    ASSERT_EQ(Function_AddFamily(rows, 2), 2);
    EXPECT_EQ(g_BuiltinFunctions.records[0].quick, nullptr);
    EXPECT_EQ(g_BuiltinFunctions.records[1].quick, quick);
    // Replacing without a quick form clears the old one. If it stayed, calls could still go
    // through the quick form of FnA while fn already says FnB.
    Function_Replace("quick", FnB);
    EXPECT_EQ(g_BuiltinFunctions.records[1].fn, FnB);
    EXPECT_EQ(g_BuiltinFunctions.records[1].quick, nullptr);
    Function_Replace("quick", FnA, quick);
    EXPECT_EQ(g_BuiltinFunctions.records[1].quick, quick);
}

TEST_F(FunctionTableTest, FindPrecedenceScriptThenExtensionThenScriptExecuteThenTable) {
    Function_Add("script_execute", FnA, -1, 0);
    Function_Add("shared", FnA, -1, 0);
    Function_Add("shared", FnB, -1, 0);
    Function_Add("only_builtin", FnA, -1, 0);
    int32_t id = 0;

    struct Case {
        const char* name;
        bool found;
        int32_t id;
    };
    auto check = [&](const Case* cases, size_t n, const char* phase) {
        for (size_t i = 0; i < n; ++i) {
            // Preset to a value no look-up gives, so the cases that expect -1 prove that a miss
            // writes the id as well as returning false.
            int32_t got = 12345;
            EXPECT_EQ(Function_Find(cases[i].name, &got), cases[i].found) << phase << ": " << (cases[i].name ? cases[i].name : "null");
            EXPECT_EQ(got, cases[i].id) << phase << ": " << (cases[i].name ? cases[i].name : "null");
        }
    };
    // script_execute sits in record 0 but answers 499999, because the name is tested before the
    // table. "shared" gives 1, the first of its two records, and "Shared" is missing since case
    // counts.
    const Case tableOnly[] = {
        {nullptr, false, -1},         {"", false, -1},          {"script_execute", true, 499999},
        {"shared", true, 1},          {"only_builtin", true, 3}, {"Shared", false, -1},
        {"missing", false, -1},
    };
    check(tableOnly, std::size(tableOnly), "table only");

    // Extensions hide built-ins and script_execute; scripts hide everything.
    Function_SetExtensionLookup([](const char* name) -> int32_t {
        // Extension results are offset by 500000, so 7 becomes id 500007. Index 0 is a valid hit
        // and becomes 500000; -1 means not found and lets the search go on.
        if (std::strcmp(name, "shared") == 0) return 7;
        if (std::strcmp(name, "script_execute") == 0) return 8;
        if (std::strcmp(name, "ext_only") == 0) return 0;
        return -1;
    });
    const Case withExtensions[] = {
        {"shared", true, 500007}, {"script_execute", true, 500008}, {"ext_only", true, 500000}, {"only_builtin", true, 3},
    };
    check(withExtensions, std::size(withExtensions), "extensions");

    Function_SetScriptLookup([](const char* name) -> int32_t {
        // Script indices are offset by 100000, so 4 becomes 100004. ext_only moves from 500000 to
        // 100000 here because scripts are asked first, while script_execute still goes to the
        // extension.
        if (std::strcmp(name, "shared") == 0) return 4;
        if (std::strcmp(name, "ext_only") == 0) return 0;
        return -1;
    });
    const Case withScripts[] = {
        {"shared", true, 100004}, {"ext_only", true, 100000}, {"script_execute", true, 500008}, {"only_builtin", true, 3},
        {"", false, -1},
    };
    check(withScripts, std::size(withScripts), "scripts");
    (void)id;
}

TEST_F(FunctionTableTest, FindSeesRecordsAddedAfterALookUpAndTablesSwappedInAndOut) {
    // Look-ups between additions, across growth of the table: every name is found at its first
    // record, a later twin never, and a name not added yet is missing until it is.
    int32_t id = 0;
    // The names wrap after f999, so passes 1000 to 1299 add second records for f0 to f299. Looking
    // up before and after each addition catches an index that is not kept up to date, also when
    // the records move to a larger block.
    for (int i = 0; i < 1300; ++i) {
        const std::string name = "f" + std::to_string(i % 1000);
        EXPECT_EQ(Function_Find(name.c_str(), &id), i >= 1000) << name;  // only a twin's first is there
        Function_Add(name.c_str(), FnA, -1, 0);
        ASSERT_TRUE(Function_Find(name.c_str(), &id));
        EXPECT_EQ(id, i % 1000) << name;
    }
    EXPECT_FALSE(Function_Find("f1000", &id));
    Function_Replace("f999", FnB);
    // f999 has a single record, 999. Record 1299 is the second f299 and must keep its routine.
    EXPECT_EQ(g_BuiltinFunctions.records[999].fn, FnB);
    EXPECT_EQ(g_BuiltinFunctions.records[1299].fn, FnA);

    // Another table in its place, then this one back: each answers by its own names.
    BuiltinFunctionTable mine = g_BuiltinFunctions;
    // The copy in mine now holds the only pointer to the first table's records. Anything the
    // look-up remembers about names must notice the swap, or f5 would still be found in a table
    // that holds only "other".
    g_BuiltinFunctions = {nullptr, 0, 0};
    Function_Add("other", FnB, 0, 0);
    EXPECT_FALSE(Function_Find("f5", &id));
    ASSERT_TRUE(Function_Find("other", &id));
    EXPECT_EQ(id, 0);
    // Releases the second table while it is the current one; doing this after restoring mine would
    // free the records the test still needs.
    Function_Free();
    g_BuiltinFunctions = mine;
    EXPECT_FALSE(Function_Find("other", &id));
    ASSERT_TRUE(Function_Find("f5", &id));
    EXPECT_EQ(id, 5);
}

TEST_F(FunctionTableTest, GetInfoFillsOnlyForRegisteredIds) {
    Function_Add("alpha", FnA, 2, 7);
    const char* name = "untouched";
    BuiltinRoutine fn = nullptr;
    int32_t argc = -99, flag = -99;
    Function_GetInfo(0, &name, &fn, &argc, &flag);
    EXPECT_STREQ(name, "alpha");
    // The name returned is the record's own text, not a copy, so it is valid only as long as that
    // record stays in place.
    EXPECT_EQ(name, g_BuiltinFunctions.records[0].name);
    EXPECT_EQ(fn, FnA);
    EXPECT_EQ(argc, 2);
    EXPECT_EQ(flag, 7);
    const char* n2 = "untouched";
    int32_t a2 = -99, f2 = -99;
    BuiltinRoutine fn2 = nullptr;
    // An id without a record leaves all four outputs alone, so callers must set their own defaults
    // first.
    Function_GetInfo(1, &n2, &fn2, &a2, &f2);  // equal to the count
    Function_GetInfo(-1, &n2, &fn2, &a2, &f2);
    EXPECT_STREQ(n2, "untouched");
    EXPECT_EQ(fn2, nullptr);
    EXPECT_EQ(a2, -99);
    EXPECT_EQ(f2, -99);
}

// ---- converters ----

// Converter errors are fatal reports; here they come back as for a game that returns to its
// caller, so the text can be read from error_last.
class ConverterTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_bHeadless = true;
        savedHost_ = g_ErrorHost;
        g_ErrorHost = {};
        // Lets the converter return its fallback after the report instead of the process ending.
        // The rest of the host is empty, so the report has no event or object hooks to ask.
        g_ErrorHost.returnsToCallingGame = [] { return true; };
        Error_Reset();
        // The converters put this name at the front of their messages.
        CurrentBuiltinName = "test_fn";
    }
    void TearDown() override {
        // With no endGame hook a fatal report stops the main loop by clearing this flag, so it has
        // to be set again for later tests.
        g_bRunning = true;
        g_ErrorHost = savedHost_;
        Error_Reset();
        CurrentBuiltinName = "";
    }
    ErrorHostHooks savedHost_{};
    // The message of the last report (the line after the two empty header lines).
    std::string Message() {
        if (g_ErrorState.lastText == nullptr) return "";
        std::string t = g_ErrorState.lastText->m_pText;
        // The header ends in a colon and three line breaks. Skipping those 4 characters leads to
        // the message, which runs up to the next line break. If the marker is missing the whole
        // text is returned, so a failed check shows it.
        size_t at = t.find(":\n\n\n");
        if (at == std::string::npos) return t;
        at += 4;
        return t.substr(at, t.find('\n', at) - at);
    }
    // Reads the message and then resets. The reset is needed between two expected errors, because
    // after a fatal report the next one would be dropped and the old text read again.
    std::string Take() {
        std::string m = Message();
        Error_Reset();
        return m;
    }
};

TEST_F(ConverterTest, Int32Uint32Int64RealFromNumbers) {
    struct Case {
        RValue v;
        int32_t i32;
        uint32_t u32;
        int64_t i64;
        double real;
    };
    // Reals are cut toward zero, and infinity and NaN give 0 in every form. Beyond the int32 range
    // the result is INT32_MIN, but uint32 keeps the low 32 bits of the 64-bit value: 4294967297 is
    // 2^32 + 1 and gives 1. 1e19 does not fit 64 bits either and gives INT64_MIN, whose low half
    // is 0. An int64 value is simply cut for int32, so 0x100000005 gives 5 and not INT32_MIN.
    const Case cases[] = {
        {RValue_MakeReal(2.9), 2, 2, 2, 2.9},
        {RValue_MakeReal(-2.9), -2, 4294967294u, -2, -2.9},
        {RValue_MakeReal(INFINITY), 0, 0, 0, 0.0},
        {RValue_MakeReal(NAN), 0, 0, 0, 0.0},
        {RValue_MakeReal(3e9), INT32_MIN, 3000000000u, 3000000000LL, 3e9},
        {RValue_MakeReal(1e19), INT32_MIN, 0, INT64_MIN, 1e19},
        {RValue_MakeReal(4294967297.0), INT32_MIN, 1, 4294967297LL, 4294967297.0},
        {Kind(VALUE_BOOL, 1), 1, 1, 1, 1.0},
        {I32(-5), -5, 4294967291u, -5, -5.0},
        {I64(0x100000005LL), 5, 5, 0x100000005LL, 4294967301.0},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(Argument_GetInt32(&cases[i].v, 0), cases[i].i32) << i;
        EXPECT_EQ(Argument_GetUint32(&cases[i].v, 0), cases[i].u32) << i;
        EXPECT_EQ(Argument_GetInt64(&cases[i].v, 0), cases[i].i64) << i;
        EXPECT_EQ(Argument_GetReal(&cases[i].v, 0), cases[i].real) << i;
    }
    EXPECT_EQ(Message(), "");
}

TEST_F(ConverterTest, StringsGoThroughToNumber) {
    RValue args[3] = {Str("12"), Str("no number"), Str(" 0x10 ")};
    // Text is parsed first and then converted like a real. The third string shows that blanks
    // around a number and a 0x prefix are accepted, giving 16.
    EXPECT_EQ(Argument_GetInt32(args, 0), 12);
    EXPECT_EQ(Argument_GetInt32(args, 1), 0) << "NaN converts to 0";
    EXPECT_EQ(Argument_GetUint32(args, 2), 16u);
    EXPECT_EQ(Argument_GetInt64(args, 0), 12);
    // Differs from a real argument holding NaN, which comes back as 0: the result of parsing a
    // string is passed on unchanged.
    EXPECT_TRUE(std::isnan(Argument_GetReal(args, 1))) << "ToNumber's real as it is";
    EXPECT_EQ(Message(), "");
    for (RValue& a : args) RValue_Release(&a);
}

TEST_F(ConverterTest, FloatBoolPtrAndString) {
    RValue args[] = {RValue_MakeReal(0.5), RValue_MakeReal(0.51), I32(-1), I64(2), Kind(VALUE_BOOL, 2),
                     RValue_MakeReal(1e40)};
    // True means greater than 0.5, not merely different from zero: 0.5 is false, 0.51 is true and
    // -1 is false.
    EXPECT_FALSE(Argument_GetBool(args, 0));
    EXPECT_TRUE(Argument_GetBool(args, 1));
    EXPECT_FALSE(Argument_GetBool(args, 2));
    EXPECT_TRUE(Argument_GetBool(args, 3));
    EXPECT_TRUE(Argument_GetBool(args, 4));
    EXPECT_EQ(Argument_GetFloat(args, 1), 0.51f);
    EXPECT_TRUE(std::isinf(Argument_GetFloat(args, 5))) << "a finite double beyond float range rounds to infinity";
    // A number is cut to an integer here as well, so 0.51 gives 0, while a pointer value comes
    // back as its address.
    EXPECT_EQ(Argument_GetPtrOrNumber(args, 1), 0);
    EXPECT_EQ(Argument_GetPtrOrNumber(args, 2), -1);
    RValue p = Kind(VALUE_PTR);
    int target;
    p.ptr = &target;
    EXPECT_EQ(Argument_GetPtrOrNumber(&p, 0), reinterpret_cast<intptr_t>(&target));
    RValue s = Str("text"), obj = Kind(VALUE_OBJECT), noRecord = Kind(VALUE_STRING);
    // A string value may have no record. It then reads as a null pointer without an error, so
    // callers have to check the result.
    noRecord.pRefString = nullptr;
    EXPECT_STREQ(Argument_GetString(&s, 0), "text");
    EXPECT_EQ(Argument_GetString(&obj, 0), nullptr);
    EXPECT_EQ(Argument_GetString(&noRecord, 0), nullptr);
    EXPECT_EQ(Message(), "") << "an object passed for a string is no error";
    RValue_Release(&s);
}

TEST_F(ConverterTest, WrongKindErrorTextsAndFallbacks) {
    RValue undef = RValue_MakeUndefined(), real = RValue_MakeReal(1), str = Str("s"), boolean = Kind(VALUE_BOOL, 1);
    // The array holds bit copies, so args[2] and str share one string record and only one of them
    // may be released.
    RValue args[4] = {real, undef, str, boolean};
    EXPECT_EQ(Argument_GetInt32(args, 1), 0);
    // Positions are printed from 1, so index 1 is "argument 2". The number in brackets is the
    // value's kind: 5 for undefined, 1 for a string, 13 for a bool and 0 for a real.
    EXPECT_EQ(Take(), "test_fn argument 2 incorrect type (5) expecting a Number (QVZI32)");
    EXPECT_EQ(Argument_GetUint32(args, 1), 0u);
    EXPECT_EQ(Take(), "test_fn argument 2 incorrect type (5) expecting a Number (QVZU32)");
    EXPECT_EQ(Argument_GetInt64(args, 1), 0);
    // The int64 converter's text differs from the others: it has neither the kind number nor a tag
    // at the end.
    EXPECT_EQ(Take(), "test_fn argument 2 incorrect type expecting a Number");
    EXPECT_EQ(Argument_GetReal(args, 1), 0.0);
    EXPECT_EQ(Take(), "test_fn argument 2 incorrect type (5) expecting a Number (QVZR)");
    EXPECT_EQ(Argument_GetFloat(args, 2), 0.0f);
    EXPECT_EQ(Take(), "test_fn argument 3 incorrect type (1) expecting a Number (QVZF)") << "strings are not converted";
    EXPECT_FALSE(Argument_GetBool(args, 2));
    EXPECT_EQ(Take(), "test_fn argument 3 incorrect type (1) expecting a Number (QVZB)");
    // The fallback is -1 here, not 0, and a bool is refused although the number converters accept
    // one.
    EXPECT_EQ(Argument_GetPtrOrNumber(args, 3), -1);
    EXPECT_EQ(Take(), "test_fn argument 4 incorrect type (13) expecting a Number or Pointer");
    EXPECT_EQ(Argument_GetString(args, 0), nullptr);
    EXPECT_EQ(Take(), "test_fn argument 1 incorrect type (0) expecting a String (QVZS)");
    RValue_Release(&args[2]);  // a bit copy of str: one release
}

TEST_F(ConverterTest, SuppressedErrorsReturnTheFallbackSilently) {
    Error_Suppressed = true;
    RValue undef = RValue_MakeUndefined();
    EXPECT_EQ(Argument_GetInt32(&undef, 0), 0);
    // Nothing is recorded, so this flag is the only way to tell a fallback of 0 from a real 0.
    EXPECT_TRUE(Error_CodeFailed);
    EXPECT_EQ(g_ErrorState.lastText, nullptr);
    Error_Suppressed = false;
}

TEST_F(ConverterTest, ValueConverters) {
    RValue ff = Str("ff"), minus12 = Str("-12"), real = Str("2.5e1"), empty = Kind(VALUE_STRING);
    empty.pRefString = nullptr;
    // ConvertPtr reads text as hexadecimal, so "ff" gives 255, while ConvertInt64 reads decimal. A
    // string without a record gives 0 in all three, with no error.
    EXPECT_EQ(RValue_ConvertPtr(&ff), 255);
    EXPECT_EQ(RValue_ConvertInt64(&minus12), -12);
    EXPECT_EQ(RValue_ConvertReal(&real), 25.0);
    EXPECT_EQ(RValue_ConvertReal(&empty), 0.0);
    EXPECT_EQ(RValue_ConvertPtr(&empty), 0);
    EXPECT_EQ(RValue_ConvertInt64(&empty), 0);
    RValue big = RValue_MakeReal(1e30), i64 = I64(0x123456789LL), i32 = I32(-3);
    EXPECT_EQ(RValue_ConvertInt64(&big), INT64_MIN) << "out of range never traps";
    // Only the low 32 bits survive: 0x123456789 loses its leading 1. ConvertReal keeps the whole
    // value, 4886718345.
    EXPECT_EQ(RValue_ConvertPtr(&i64), 0x23456789);
    EXPECT_EQ(RValue_ConvertInt64(&i32), -3);
    EXPECT_EQ(RValue_ConvertReal(&i64), 4886718345.0);
    RValue p = Kind(VALUE_PTR);
    // A made-up address that is only converted to a number, never read through; 0x1234 is 4660.
    p.ptr = reinterpret_cast<void*>(static_cast<intptr_t>(0x1234));
    EXPECT_EQ(RValue_ConvertReal(&p), 4660.0);
    EXPECT_EQ(Message(), "");
    // Unlike the Argument_ number converters, which turn a bool into 1, these three refuse the
    // kind, report an error without an argument position and return 0.
    RValue b = Kind(VALUE_BOOL, 1);
    EXPECT_EQ(RValue_ConvertReal(&b), 0.0);
    EXPECT_EQ(Take(), "test_fn argument incorrect type");
    EXPECT_EQ(RValue_ConvertPtr(&b), 0);
    EXPECT_EQ(Take(), "test_fn argument incorrect type");
    EXPECT_EQ(RValue_ConvertInt64(&b), 0);
    EXPECT_EQ(Take(), "test_fn argument incorrect type");
    // Only these three hold a string record; empty never had one.
    for (RValue* v : {&ff, &minus12, &real}) RValue_Release(v);
}

}  // namespace
