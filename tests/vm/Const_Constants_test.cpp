// Named constants: built-ins, user constants, and the two lookups.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "foundation/Console.h"
#include "runner/RunnerGameState.h"
#include "runner/Runner_Globals.h"
#include "vm/Code_Constant.h"

namespace {

// Checks the table of named constants through its two lookups: Constant_Find, which ignores case,
// and Asset_GetIndex, which matches case and also asks the functions in g_AssetLookups. The table,
// the externals flag, the lookup slots and the runner log are globals, so SetUp builds a fresh
// table of built-ins and redirects the log, and TearDown empties the table, clears the slots and
// puts the old log back.
class ConstTest : public ::testing::Test {
public:
    void SetUp() override {
        g_bHeadless = true;
        savedLog_ = g_pRunnerLog;
        g_pRunnerLog = &log_;
        Constant_Free();
        // Set before Constant_InitBuiltins, which leaves out the dll_ call conventions while the
        // flag is true.
        Runner_ExternalsDisabled = false;
        Constant_InitBuiltins();
    }
    void TearDown() override {
        g_pRunnerLog = savedLog_;
        Constant_Free();
        Runner_ExternalsDisabled = false;
        for (AssetFindFunction& f : g_AssetLookups) f = nullptr;
    }
    struct Log : tagIConsole {
        bool Check(int, int) override { return true; }
        // The implicit this is argument 1, so the format string is 2 and its values start at 3. A
        // single message is cut to 1023 characters.
        void Output(const char* format, ...) override __attribute__((format(printf, 2, 3))) {
            char b[1024];
            va_list a;
            va_start(a, format);
            std::vsnprintf(b, sizeof b, format, a);
            va_end(a);
            text += b;
        }
        std::string text;
    } log_;
    tagIConsole* savedLog_ = nullptr;
    static double Value(const char* name) {
        const RValue* v = Constant_Find(name);
        EXPECT_NE(v, nullptr) << name;
        // EXPECT_NE does not leave the function, so a missing name still needs a result; -12345 is
        // no value the tests expect.
        return v != nullptr ? v->val : -12345;
    }
};

TEST_F(ConstTest, BuiltinsAreRegisteredWithTheirValues) {
    EXPECT_EQ(g_ConstantTable.count, 414 + 92);
    // Values are compared exactly: pi is the float nearest to pi widened to double, so
    // 3.141592653589793 would fail here.
    struct Case {
        const char* name;
        double value;
    } cases[] = {{"self", -1}, {"local", -7}, {"pi", 3.1415927410125732}, {"c_orange", 4235519},
                 {"bm_inv_dest_colour", 10}, {"vk_left", 37}, {"VK_LEFT", 37}, {"gp_axisrv", 32788},
                 {"ev_gui", 64}, {"cr_size_all", -22}, {"ef_snow", 11}, {"timezone_utc", 1}, {"os_windows", 0}};
    for (const Case& c : cases) EXPECT_EQ(Value(c.name), c.value) << c.name;
    EXPECT_EQ(Constant_Find("no_such_constant"), nullptr);
}

TEST_F(ConstTest, ExternalCallConventionsDependOnTheStartFlag) {
    EXPECT_NE(Constant_Find("dll_cdecl"), nullptr);
    Constant_Free();
    Runner_ExternalsDisabled = true;
    Constant_InitBuiltins();
    EXPECT_EQ(Constant_Find("dll_cdecl"), nullptr);
    EXPECT_EQ(Constant_Find("dll_stdcall"), nullptr);
    EXPECT_NE(Constant_Find("ty_string"), nullptr);
}

TEST_F(ConstTest, UserConstantsAreZeroAndHideBuiltins) {
    // The value text is not read: numbers, constant names and junk alike give 0.
    for (const char* name : {"MAX_HP", " SPEED ", "START_KEY", "c_red"}) EXPECT_TRUE(Constant_AddUser(name, "7")) << name;
    EXPECT_TRUE(Constant_AddUser("ALIAS", "vk_space"));
    EXPECT_TRUE(Constant_AddUser("EMPTY", nullptr));
    for (const char* name : {"MAX_HP", "speed", "START_KEY", "ALIAS", "EMPTY", "C_RED"}) EXPECT_EQ(Value(name), 0) << name;
    EXPECT_EQ(Constant_Find(" SPEED "), nullptr);  // stored trimmed
    RValue out = RValue_MakeUndefined();
    EXPECT_TRUE(Asset_GetIndex("c_red", &out));  // hidden for both lookups
    EXPECT_EQ(out.val, 0);
    RValue_Release(&out);
}

TEST_F(ConstTest, InvalidUserNamesAreRefused) {
    int32_t before = g_ConstantTable.count;
    EXPECT_FALSE(Constant_AddUser(" 9lives", "1"));
    // The name is trimmed before it is checked and printed: its leading blank is gone, and the two
    // blanks after 9lives belong to the message.
    EXPECT_NE(log_.text.find("Constant name 9lives  is not valid.\n"), std::string::npos) << log_.text;
    EXPECT_FALSE(Constant_AddUser("", "1"));
    EXPECT_FALSE(Constant_AddUser("has-dash", "1"));
    EXPECT_EQ(g_ConstantTable.count, before);
    EXPECT_TRUE(Constant_IsValidName("_ok9"));
}

TEST_F(ConstTest, AssetLookupComesBeforeCaseSensitiveConstants) {
    RValue out = RValue_MakeUndefined();
    EXPECT_FALSE(Asset_GetIndex("VK_LEFT", &out));
    // A failed lookup also writes -1 to out.
    EXPECT_EQ(out.val, -1);
    EXPECT_TRUE(Asset_GetIndex("vk_left", &out));
    EXPECT_EQ(out.val, 37);
    // Both functions know the name thing, so the answer 3 rather than 5 shows that the object slot
    // is asked before the sprite slot.
    g_AssetLookups[ASSET_LOOKUP_OBJECT] = [](const char* n) { return std::string(n) == "thing" ? 3 : -1; };
    g_AssetLookups[ASSET_LOOKUP_SPRITE] = [](const char* n) { return std::string(n) == "thing" ? 5 : -1; };
    EXPECT_TRUE(Asset_GetIndex("thing", &out));
    EXPECT_EQ(out.val, 3);
    RValue_Release(&out);
}

}  // namespace
