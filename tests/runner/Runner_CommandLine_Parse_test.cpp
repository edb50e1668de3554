/*
 * Feeds token lists to CommandLine_Parse and checks what it leaves in global settings, with direct
 * checks of the tokenizer, the integer parser, the parameter list and the headless lookup beside
 * them. Those globals outlive both a parse and a test, so the fixture clears a few of them around
 * each test, and several tests put back others that they changed. A parse resets one group of
 * settings itself, such as the audio and window flags in perParse, and leaves others, such as the
 * output file name, as they were.
 */
#include <gtest/gtest.h>

#include "foundation/LoadSave.h"
#include "foundation/MemoryBudget.h"
#include "runner/Runner_CommandLine.h"
#include "runner/Runner_Globals.h"

#include <string>
#include <vector>

namespace {
// Every test starts from no game file and clean text settings.
struct CommandLineTest : ::testing::Test {
    void SetUp() override {
        g_RunnerOptions.gameFile.clear();
        g_RunnerOptions.returnGame.clear();
        g_RunnerOptions.launchArguments.clear();
        g_RunnerOptions.sleepMarginOverride = false;
        SleepMargin = 10;
    }
    // GoogleTest runs this even after a failed check, so headless mode and the output file names
    // set by one test do not reach the next one in the same process.
    void TearDown() override {
        g_bHeadless = false;
        g_OutputFileName.clear();
        g_DebugOutputFileName.clear();
        g_RunnerOptions.gameFile.clear();
        SleepMargin = 10;
        g_RunnerOptions.sleepMarginOverride = false;
    }
};
}  // namespace

TEST_F(CommandLineTest, TokenizerHandlesQuotesAndSeparators) {
    struct Case {
        const char* text;
        std::vector<std::string> tokens;
    };
    // The third literal is split after \x01 because the compiler would otherwise take the b as a
    // further hex digit and read \x1b. Byte 1 separates tokens just as a blank does. An empty pair
    // of quotes yields an empty token, while empty text yields no token.
    const Case cases[] = {
        {"prog -game \"/a b/data.win\" -debug", {"prog", "-game", "/a b/data.win", "-debug"}},
        // A quoted part inside a token keeps its blank and drops the quotes.
        {"abc\"d e\"fg", {"abcd efg"}},
        {"  \t a\x01" "b  ", {"a", "b"}},
        {"", {}},
        {"x \"\" y", {"x", "", "y"}},
        // Bytes from 128 up belong to tokens.
        {"caf\xc3\xa9 \xe2\x82\xac", {"caf\xc3\xa9", "\xe2\x82\xac"}},
        {"\"unterminated quote", {"unterminated quote"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CommandLine_Tokenize(c.text), c.tokens);
    }
    std::string token;
    // A null text is accepted: the result is 0 and the token is empty.
    EXPECT_EQ(CommandLine_NextToken(nullptr, 0, token), 0u);
    EXPECT_EQ(token, "");
}

// The order of the options decides: -debug after -game is dropped and the overlay flags are 0,
// while -debug before -game turns debugging on and gives flags 2.
TEST_F(CommandLineTest, GameAfterDebugIgnoresDebug) {
    CommandLine_Parse({"prog", "-game", "/a b/data.win", "-debug"});
    EXPECT_EQ(g_RunnerOptions.gameFile, "/a b/data.win");
    EXPECT_FALSE(g_RunnerOptions.perParse.debug);
    EXPECT_EQ(g_RunnerOptions.perParse.debugOverlayFlags, 0);

    // Emptied so that the second parse starts with no game file, as the first did.
    g_RunnerOptions.gameFile.clear();
    CommandLine_Parse({"prog", "-debug", "-game", "x.win"});
    EXPECT_TRUE(g_RunnerOptions.perParse.debug);
    EXPECT_EQ(g_RunnerOptions.perParse.debugOverlayFlags, 2);
}

TEST_F(CommandLineTest, OptionsSetTheirSettings) {
    // -exit, -dir, -output, -debugoutput and -record take the next token as their value, and
    // -profiledump takes two, a file and an interval. Taking one too many or too few would make
    // the parser misread the tokens that follow.
    CommandLine_Parse({"prog", "-trace", "-ext", "-oldexec", "-noaudio", "-inawindow", "-exit", "ret.win", "-dir",
                       "d", "-steam", "-software", "-intel", "-audiodebug", "-networkdebug", "-vanillaGFX", "-output",
                       "out.txt", "-debugoutput", "dbg.txt", "-headless", "-profiledump", "prof.txt", "30",
                       "-compresstextures", "-manualvsync", "-novb", "-record", "rec.bin", "-unknown"});
    EXPECT_TRUE(g_VMSettings.trace);
    EXPECT_TRUE(Extension_CallsDisabled);
    EXPECT_FALSE(g_VMSettings.newExecution);
    EXPECT_TRUE(g_RunnerOptions.perParse.audioDisabled);
    EXPECT_TRUE(g_RunnerOptions.perParse.inAWindow);
    EXPECT_EQ(g_RunnerOptions.returnGame, "ret.win");
    EXPECT_EQ(g_RunnerOptions.dir, "d");
    EXPECT_TRUE(g_RunnerOptions.steam);
    EXPECT_TRUE(g_RunnerOptions.softwareVertexProcessing);
    EXPECT_TRUE(g_RunnerOptions.intelWorkarounds);
    // This bit comes from -audiodebug alone; -debug, which gives 2, is not in the list.
    EXPECT_EQ(g_RunnerOptions.perParse.debugOverlayFlags, 0x10);
    EXPECT_TRUE(Network_DebugDump);
    EXPECT_TRUE(g_RunnerOptions.vanillaGFX);
    EXPECT_EQ(g_OutputFileName, "out.txt");
    EXPECT_EQ(g_DebugOutputFileName, "dbg.txt");
    EXPECT_TRUE(g_bHeadless);
    EXPECT_EQ(g_RunnerOptions.profileDumpFile, "prof.txt");
    EXPECT_EQ(g_RunnerOptions.profileDumpInterval, 30);
    EXPECT_TRUE(g_RunnerOptions.compressTextures);
    EXPECT_TRUE(g_AlternateSync);
    EXPECT_TRUE(g_RunnerOptions.alternateSyncOverride);
    EXPECT_EQ(g_VertexBufferMethod, 2);
    EXPECT_EQ(g_RunnerOptions.perParse.inputRecordMode, 1);
    EXPECT_EQ(g_RunnerOptions.inputRecordFile, "rec.bin");

    // The next parse starts from the reset list; the other settings stay.
    CommandLine_Parse({"prog", "-playback", "play.bin"});
    EXPECT_FALSE(Extension_CallsDisabled);
    EXPECT_TRUE(g_VMSettings.newExecution);
    EXPECT_FALSE(g_RunnerOptions.perParse.audioDisabled);
    EXPECT_FALSE(g_RunnerOptions.perParse.inAWindow);
    EXPECT_EQ(g_RunnerOptions.perParse.debugOverlayFlags, 0);
    EXPECT_EQ(g_RunnerOptions.perParse.inputRecordMode, 2);
    EXPECT_EQ(g_RunnerOptions.inputRecordFile, "play.bin");
    EXPECT_EQ(g_OutputFileName, "out.txt");
    EXPECT_TRUE(g_RunnerOptions.vanillaGFX);
    // Settings such as vanillaGFX survive a parse and TearDown does not touch them, hence the
    // process-level reset here.
    Runner_ResetRunState(RunReset::Process);
}

TEST_F(CommandLineTest, TrailingOptionWithoutValueGivesEmptyValue) {
    // The earlier value tells an assigned empty string from a setting left alone.
    g_RunnerOptions.gameFile = "before.win";
    CommandLine_Parse({"prog", "-game"});
    EXPECT_EQ(g_RunnerOptions.gameFile, "");
}

TEST_F(CommandLineTest, SleepMarginIsKeptWithinRange) {
    struct Case {
        const char* value;
        int32_t margin;
    };
    // The margin is held between 0 and 3000: -5 is raised to 0 and 99999999999 ends at 3000. Text
    // without a leading number counts as 0, and 12ms gives 12.
    const Case cases[] = {{"4", 4}, {"0", 0}, {"-5", 0}, {"abc", 0}, {"12ms", 12}, {"99999999999", 3000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        CommandLine_Parse({"prog", "-sleepmargin", c.value});
        EXPECT_EQ(SleepMargin, c.margin);
        EXPECT_TRUE(g_RunnerOptions.sleepMarginOverride);
    }
}

TEST_F(CommandLineTest, BudgetsAreGivenInMebibytes) {
    // Both budgets are process-wide, so they are read here and restored at the end.
    const int64_t memory = MemoryBudget_Limit(), save = LoadSave_SaveBudget();
    struct Case {
        const char* value;
        int64_t bytes;  // -1: unchanged
    };
    // A value of 600 becomes 600 << 20 = 629145600 bytes. The cast matters for 4096, whose result
    // of 4294967296 does not fit in 32 bits. A negative value leaves the budget alone, but abc
    // reads as 0 and sets it to 0.
    const Case cases[] = {{"600", int64_t(600) << 20}, {"0", 0}, {"-5", -1}, {"abc", 0}, {"4096", int64_t(4096) << 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // Two different starting limits, so that a mix-up of the budgets shows when -5 leaves them
        // unchanged.
        MemoryBudget_SetLimit(123 << 20);
        LoadSave_SetSaveBudget(456 << 20);
        CommandLine_Parse({"prog", "-memorybudget", c.value, "-savebudget", c.value});
        EXPECT_EQ(MemoryBudget_Limit(), c.bytes < 0 ? 123 << 20 : c.bytes);
        EXPECT_EQ(LoadSave_SaveBudget(), c.bytes < 0 ? 456 << 20 : c.bytes);
        EXPECT_TRUE(g_RunnerOptions.memoryBudgetOverride && g_RunnerOptions.saveBudgetOverride);
    }
    g_RunnerOptions.memoryBudgetOverride = g_RunnerOptions.saveBudgetOverride = false;
    MemoryBudget_SetLimit(memory);
    LoadSave_SetSaveBudget(save);
}

TEST_F(CommandLineTest, PlayerAddressForms) {
    struct Case {
        const char* token;
        const char* args;
    };
    // The slashes after the colon are optional, and one closing slash is dropped: a// gives a/. A
    // bare ztplayer: replaces the old arguments with an empty string.
    const Case cases[] = {
        {"ztplayer://level=3/", "level=3"},
        {"ztplayer:level=3", "level=3"},
        {"ztplayer://a//", "a/"},
        {"ztplayer:", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        g_RunnerOptions.launchArguments = "old";
        CommandLine_Parse({"prog", c.token});
        EXPECT_EQ(g_RunnerOptions.launchArguments, c.args);
    }
}

TEST_F(CommandLineTest, LoneWordIsTheGameFile) {
    struct Case {
        std::vector<std::string> tokens;
        const char* gameFile;
    };
    // A word is taken as the game file only when it is the sole token after the program name. With
    // -inawindow before or after it, data.win is passed over.
    const Case cases[] = {
        {{"prog", "/games/a b/data.win"}, "/games/a b/data.win"},
        {{"prog", "data.win"}, "data.win"},
        {{"prog", "-inawindow"}, ""},
        {{"prog", "ztplayer://level=3/"}, ""},
        {{"prog", ""}, ""},
        {{"prog", "data.win", "-inawindow"}, ""},
        {{"prog", "-inawindow", "data.win"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tokens.back());
        // Without this, a case that expects no game file could see the one from the case before.
        g_RunnerOptions.gameFile.clear();
        CommandLine_Parse(c.tokens);
        EXPECT_EQ(g_RunnerOptions.gameFile, c.gameFile);
        EXPECT_EQ(CommandLine_ParameterCount(), static_cast<int>(c.tokens.size())) << "it stays a parameter";
    }
    g_RunnerOptions.perParse.inAWindow = false;
    g_RunnerOptions.launchArguments.clear();
}

TEST_F(CommandLineTest, ParameterList) {
    CommandLine_Parse({"/usr/bin/prog", "-noaudio", "-trace"});
    EXPECT_EQ(CommandLine_ParameterCount(), 3);
    EXPECT_STREQ(CommandLine_Parameter(0), "/usr/bin/prog");
    EXPECT_STREQ(CommandLine_Parameter(2), "-trace");
    // An index past either end gives an empty string, not a null pointer.
    EXPECT_STREQ(CommandLine_Parameter(3), "");
    EXPECT_STREQ(CommandLine_Parameter(-1), "");

    // More tokens than the list holds: the count stops at kMaxParameters.
    std::vector<std::string> many(150, "x");
    CommandLine_Parse(many);
    EXPECT_EQ(CommandLine_ParameterCount(), kMaxParameters);
    g_VMSettings.trace = false;
    g_RunnerOptions.perParse.audioDisabled = false;
}

TEST_F(CommandLineTest, HeadlessWalk) {
    EXPECT_TRUE(CommandLine_HasHeadless({"prog", "-game", "x", "-headless"}));
    // The option has to match as a whole token, so -headless2 does not count.
    EXPECT_FALSE(CommandLine_HasHeadless({"prog", "-game", "-headless2"}));
}

TEST_F(CommandLineTest, ParseIntFollowsTheLeadingNumberRule) {
    EXPECT_EQ(CommandLine_ParseInt("  42abc"), 42);
    EXPECT_EQ(CommandLine_ParseInt("-7"), -7);
    EXPECT_EQ(CommandLine_ParseInt("x1"), 0);
    EXPECT_EQ(CommandLine_ParseInt(nullptr), 0);
    // A number too large for 32 bits stops at the nearest limit instead of wrapping round.
    EXPECT_EQ(CommandLine_ParseInt("-99999999999999999999"), INT32_MIN);
}
