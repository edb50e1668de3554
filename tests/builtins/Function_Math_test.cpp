// The math family in the process: the converters' messages for wrong kinds, values that scripts cannot write (marked reals), and the code-point positions
// that long texts keep between calls, checked against a fresh walk of the same text.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "builtins/Function_Math.h"
#include "foundation/Console.h"
#include "runner/Runner_Globals.h"
#include "runner/Runner_Startup.h"
#include "support/BuiltinCall.h"
#include "support/FamilyRegistration.h"

namespace {

using namespace builtin_test;

class MathFamily : public ::testing::Test {
protected:
    static void SetUpTestSuite() { runner_test::RegisterAllFamilies(); }
    void SetUp() override {
        oldExit = g_ErrorExitProcess;
        g_ErrorExitProcess = RecordExitCode;
        oldUser = g_pUserConsole;
        g_pUserConsole = &console;
    }
    void TearDown() override {
        for (RValue& r : results) RValue_Release(&r);
        g_pUserConsole = oldUser;
        Error_Reset();
        g_ErrorExitProcess = oldExit;
    }
    Result Call(const char* name, std::vector<RValue>& args) {
        Result r = CallBuiltin(name, args, &console);
        results.push_back(r.v);
        return r;
    }
    Result Call(const char* name, std::initializer_list<Arg> list) {
        ArgValues args(list);
        return Call(name, args.values);
    }

    CaptureConsole console;
    tagIConsole* oldUser = nullptr;
    void (*oldExit)(int) = nullptr;
    std::vector<RValue> results;
};

TEST_F(MathFamily, WrongKindsGetTheConvertersMessages) {
    const struct {
        const char* name;
        std::vector<Arg> args;
        const char* message;
    } cases[] = {
        {"real", {Bool{true}}, "real argument incorrect type"},
        {"int64", {Undef{}}, "int64 argument incorrect type"},
        {"ptr", {Undef{}}, "ptr argument incorrect type"},
        {"string_length", {5.0}, "string_length argument 1 incorrect type (0) expecting a String (QVZS)"},
        {"string_copy", {"abc", Undef{}, 1.0}, "string_copy argument 2 incorrect type (5) expecting a Number (QVZI32)"},
        {"sin", {"1"}, "sin argument 1 incorrect type (1) expecting a Number (QVZF)"},
        {"sqrt", {Undef{}}, "sqrt argument 1 incorrect type (5) expecting a Number (QVZR)"},
    };
    for (const auto& c : cases) {
        ArgValues args({});
        for (const Arg& a : c.args) args.values.push_back(MakeArg(a));
        Result r = Call(c.name, args.values);
        EXPECT_TRUE(r.fatal) << c.name;
        EXPECT_TRUE(r.Reported(c.message)) << c.name << ": " << r.error;
    }
}

TEST_F(MathFamily, TypeTestsCompareTheWholeKindWord) {
    RValue marked = RValue_MakeReal(3);
    marked.kind |= VALUE_MARK_DS_LIST;
    EXPECT_EQ(Call("is_real", {Raw{marked}}).Real(), 0.0);
    EXPECT_EQ(Call("is_real", {0.0}).Real(), 1.0);
}

// The text of a string result.
std::string TextOf(const Result& r) { return r.IsReal() ? "<real>" : r.Text(); }

// A long text of every kind of sequence: ASCII, two-, three- and four-byte characters, a lead
// byte followed by ASCII (read as one sequence), and a lone continuation byte.
std::string MixedText(int pieces, uint32_t seed) {
    const char* kinds[] = {"ab", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xC3" "a", "\x80" "z", ",", "xyz"};
    std::mt19937 random(seed);
    std::string text;
    for (int i = 0; i < pieces; ++i) text += kinds[random() % 8];
    return text;
}

TEST_F(MathFamily, KeptPositionsOfALongTextAgreeWithAFreshWalk) {
    const std::string text = MixedText(600, 7);
    RValue kept;
    RValue_InitString(&kept, text.c_str());
    std::mt19937 random(11);
    const int span = static_cast<int>(text.size());
    for (int step = 0; step < 3000; ++step) {
        // Each call on a new copy of the text walks it afresh; the calls on `kept` reuse what
        // the earlier calls (at other positions, in random order) found.
        RValue fresh;
        RValue_InitString(&fresh, text.c_str());
        const double a = static_cast<double>(random() % (span + 4)) - 2, b = static_cast<double>(random() % 40) - 3;
        const std::string piece = text.substr(random() % text.size(), 1 + random() % 3);
        const struct {
            const char* name;
            std::vector<Arg> after;
        } calls[] = {{"string_char_at", {a}}, {"string_ord_at", {a}}, {"string_copy", {a, b}},
                     {"string_delete", {a, b}}, {"string_length", {}}};
        const auto& call = calls[random() % 5];
        for (int which = 0; which < 2; ++which) {
            ArgValues args({});
            args.values.push_back(MakeArg(Raw{which == 0 ? kept : fresh}));
            for (const Arg& x : call.after) args.values.push_back(MakeArg(x));
            Call(call.name, args.values);
        }
        const RValue& mine = results[results.size() - 2];
        const RValue& theirs = results.back();
        ASSERT_TRUE(RValue_Equal(&mine, &theirs)) << call.name << "(" << a << ", " << b << ") at step " << step;
        // Searches: a position found by the kept text equals the fresh one.
        ArgValues pos1({piece.c_str(), Raw{kept}}), pos2({piece.c_str(), Raw{fresh}});
        ASSERT_EQ(Call("string_pos", pos1.values).Real(), Call("string_pos", pos2.values).Real()) << step;
        RValue_Release(&fresh);
        if (results.size() > 64) {
            for (RValue& r : results) RValue_Release(&r);
            results.clear();
        }
    }
    RValue_Release(&kept);
}

TEST_F(MathFamily, KeptPositionsFollowTheRecordTheyDescribe) {
    // A freed record's handle and block are reused by the next string of the same size: the
    // positions kept for the first text must not answer for the second.
    const std::string first = std::string(100, 'a') + "\xC3\xA9" + std::string(100, 'b');
    const std::string second = "\xE2\x82\xAC" + std::string(199, 'c');
    ASSERT_EQ(first.size(), second.size());
    RValue s;
    RValue_InitString(&s, first.c_str());
    EXPECT_EQ(TextOf(Call("string_char_at", {Raw{s}, 150.0})), "b");
    EXPECT_EQ(Call("string_length", {Raw{s}}).Real(), 201.0);
    const uint32_t handle = s.pRefString->m_handle;
    RValue_Release(&s);
    RValue_InitString(&s, second.c_str());
    EXPECT_EQ(s.pRefString->m_handle, handle) << "the test needs the handle to be reused";
    EXPECT_EQ(TextOf(Call("string_char_at", {Raw{s}, 1.0})), "\xE2\x82\xAC");
    EXPECT_EQ(Call("string_length", {Raw{s}}).Real(), 200.0);

    // An append in place (the only holder adds to its text) keeps the handle; the positions
    // follow the longer text.
    EXPECT_EQ(TextOf(Call("string_char_at", {Raw{s}, 200.0})), "c");
    RefString* grown = RefString_ConcatConsume(s.pRefString, RefString_Create("\xF0\x9F\x98\x80" "d"));
    ASSERT_EQ(grown->m_handle, handle);
    s.pRefString = grown;
    EXPECT_EQ(Call("string_length", {Raw{s}}).Real(), 202.0);
    EXPECT_EQ(TextOf(Call("string_char_at", {Raw{s}, 202.0})), "d");
    // A lead byte whose sequence the next append completes.
    s.pRefString = RefString_ConcatConsume(s.pRefString, RefString_Create("\xC3"));
    EXPECT_EQ(Call("string_length", {Raw{s}}).Real(), 202.0);
    EXPECT_EQ(TextOf(Call("string_char_at", {Raw{s}, 203.0})), "");
    s.pRefString = RefString_ConcatConsume(s.pRefString, RefString_Create("\xA9"));
    ASSERT_EQ(s.pRefString->m_handle, handle);
    EXPECT_EQ(Call("string_length", {Raw{s}}).Real(), 203.0);
    EXPECT_EQ(TextOf(Call("string_char_at", {Raw{s}, 203.0})), "\xC3\xA9");
    RValue_Release(&s);
}

}  // namespace
