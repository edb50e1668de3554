// The script list: lookups by index and name, running a script with arguments, and what a
// failing or empty script leaves behind.
#include "CodeGame_Fixture.h"

namespace {

using ScriptList = CodeGameTest;

TEST_F(ScriptList, SlotsNamesAndLookups) {
    code.assembly = ".code a\n exit.i\n.code b\n exit.i\n";
    code.scripts = {{"first", "a"}, {"", ""}, {"twin", "a"}, {"twin", "b"}, {"name@x", "b"}};
    ASSERT_TRUE(Load()) << loadError;
    EXPECT_EQ(Script_Count(), 5);
    EXPECT_TRUE(Script_Exists(0));
    EXPECT_FALSE(Script_Exists(1));
    EXPECT_FALSE(Script_Exists(5));
    EXPECT_FALSE(Script_Exists(-1));
    EXPECT_STREQ(Script_GetName(1), "<undefined>");
    EXPECT_STREQ(Script_GetName(3), "twin");
    EXPECT_EQ(Script_Find("twin"), 2);
    EXPECT_EQ(Script_Find("Twin"), -1);
    EXPECT_EQ(Script_Find(""), -1);
    EXPECT_EQ(Script_GetByIndex(7), nullptr);
    ASSERT_NE(Script_GetByIndex(3), nullptr);
    EXPECT_EQ(Script_GetByIndex(3)->CodeIndex(), 1);
    EXPECT_STREQ(Script_GetByIndex(3)->GetText(), "");
    int32_t id = -1;
    ASSERT_TRUE(Function_Find("twin", &id));
    EXPECT_EQ(id, 100002);
}

TEST_F(ScriptList, PerformPassesArgumentsAndRestoresTheCallers) {
    code.assembly = R"(
.code sum
    push.v self.$argument0
    push.v self.$argument1
    add.v.v
    ret.v
.code fails locals=1
    push.l.v local.0
    ret.v
.code empty
)";
    code.scripts = {{"sum", "sum"}, {"fails", "fails"}, {"empty", "empty"}};
    ASSERT_TRUE(Load()) << loadError;
    // The caller's arguments come back after each call.
    RValue callerArgs[1] = {RValue_MakeReal(99)};
    g_VMArgs = callerArgs;
    g_VMArgCount = 1;
    RValue args[2];
    args[0] = RValue_MakeUndefined();
    RValue_SetString(&args[0], "a");
    args[1] = RValue_MakeUndefined();
    RValue_SetString(&args[1], "b");
    const int32_t strings = RefString_LiveCount();
    RValue result = RValue_MakeUndefined();
    EXPECT_TRUE(Script_Perform(Script_Find("sum"), nullptr, nullptr, 2, &result, args));
    EXPECT_STREQ(RValue_GetString(&result), "ab");
    RValue_Release(&result);
    // The call owned its arguments: released and undefined.
    EXPECT_EQ(RValue_Kind(&args[0]), VALUE_UNDEFINED);
    EXPECT_EQ(RValue_Kind(&args[1]), VALUE_UNDEFINED);
    EXPECT_EQ(RefString_LiveCount(), strings - 2);
    EXPECT_EQ(g_VMArgs, callerArgs);
    EXPECT_EQ(g_VMArgCount, 1);

    // An empty script runs nothing, answers true and still releases its arguments.
    RValue_SetString(&args[0], "kept?");
    const int32_t before = RefString_LiveCount();
    EXPECT_TRUE(Script_Perform(Script_Find("empty"), nullptr, nullptr, 1, &result, args));
    EXPECT_EQ(RefString_LiveCount(), before - 1);
    EXPECT_EQ(g_VMArgs, callerArgs);

    // Unknown scripts answer false.
    EXPECT_FALSE(Script_Perform(-1, nullptr, nullptr, 0, &result, nullptr));
    EXPECT_FALSE(Script_Perform(3, nullptr, nullptr, 0, &result, nullptr));

    // A failing script (errors suppressed, as a watch evaluation runs them): false, the pending
    // text names the script, and the caller's arguments are back.
    Error_Suppressed = true;
    RValue one = RValue_MakeReal(1);
    EXPECT_FALSE(Script_Perform(Script_Find("fails"), nullptr, nullptr, 1, &result, &one));
    Error_Suppressed = false;
    ASSERT_NE(Error_PendingText, nullptr);
    EXPECT_EQ(std::string(Error_PendingText->m_pText).rfind("In script fails:\n", 0), 0u) << Error_PendingText->m_pText;
    EXPECT_EQ(g_VMArgs, callerArgs);
    EXPECT_EQ(g_VMArgCount, 1);
    RValue_Release(&result);
    g_VMArgs = nullptr;
    g_VMArgCount = 0;
}

}  // namespace
