/*
 * Builds small game files in memory, runs the options loader on them and checks the global option
 * values that result, then does the same for the reader of the options ini with lookups made from
 * maps. A chunk test fills in a builder, wraps it in an OptionsFile and calls Load; an ini test
 * passes a lookup straight to Option_ReadIni. Both paths write to globals, so the fixture resets
 * part of them around each test. What it does not cover, such as the sleep margin and the debugger
 * port, the tests put back themselves.
 */
#include <gtest/gtest.h>

#include "GameBuilder.h"
#include "foundation/GameFile_Reader.h"
#include "runner/Runner_CommandLine.h"
#include "runner/Runner_Globals.h"
#include "runner/Runner_Options.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {
// Builds a file holding only the options chunk and runs the loader on it.
struct OptionsFile {
    // The chunk's payload points into this vector's storage. A test may overwrite bytes in place,
    // but resizing the vector would leave that pointer dangling.
    std::vector<uint8_t> bytes;
    GameFileChunk chunk{};
    explicit OptionsFile(CGameBuilder& b) {
        b.writeHeader = false;
        // The options chunk is read where the table order puts it: first in the file.
        b.tableOrder = true;
        std::string error;
        EXPECT_TRUE(b.Build(bytes, &error)) << error;
        // The chunk starts after the file's first 8 bytes: tag at 8, size at 12, payload at 16.
        chunk.payloadOffset = 16;
        std::memcpy(chunk.tag, bytes.data() + 8, 4);
        GameFile_TagText(bytes.data() + 8, chunk.tagText);
        std::memcpy(&chunk.size, bytes.data() + 12, 4);
        chunk.payload = bytes.data() + 16;
    }
    // The reader is made anew on each call, so bytes patched after construction are what the
    // loader sees.
    bool Load() { return Option_Load(CGameFileReader(bytes.data(), bytes.size()), chunk); }
};

struct OptionsTest : ::testing::Test {
    void SetUp() override {
        g_bHeadless = true;
        GameFile_ClearError();
        Option_Reset();
    }
    // Option_Reset keeps the version numbers, so a whole new GameOptions is assigned here;
    // otherwise a version set by one test would still be there in the next.
    void TearDown() override {
        g_bHeadless = false;
        g_RunnerOptions.perParse.inAWindow = false;
        g_RunnerOptions.noErrors = false;
        g_GameOptions = GameOptions();
    }
};

// Keys are written "Section.key", and an absent key gives null, not an empty string. The map is
// held by a shared pointer, so copies of the lookup share it and the returned text stays valid
// while one of them lives.
IniLookup Ini(std::map<std::string, std::string> values) {
    auto store = std::make_shared<std::map<std::string, std::string>>(std::move(values));
    return [store](const char* section, const char* key) -> const char* {
        auto it = store->find(std::string(section) + "." + key);
        return it == store->end() ? nullptr : it->second.c_str();
    };
}
}  // namespace

TEST_F(OptionsTest, NewLayoutFlagsAndFields) {
    CGameBuilder b;
    // Two bits are set and just two of the flags checked below come out true, so a bit read from
    // the wrong place would show.
    b.options.flags = 0x10 | 0x8000;
    b.options.windowColour = 0x123456;
    b.options.colourDepthCode = 2;
    b.options.resolutionCode = 3;
    b.options.frequencyCode = 1;
    OptionsFile f(b);
    ASSERT_TRUE(f.Load()) << GameFile_LastError();
    const GameOptions& o = g_GameOptions;
    EXPECT_TRUE(o.showCursor);
    EXPECT_TRUE(o.freezeWhenInactive);
    EXPECT_FALSE(o.altEnterFullScreen);
    EXPECT_FALSE(o.setDisplayMode);
    EXPECT_FALSE(o.everyErrorFatal);
    EXPECT_FALSE(o.newAudio);
    EXPECT_EQ(o.windowColour, 0x123456u);
    EXPECT_EQ(o.colourDepthCode, 2);
    EXPECT_EQ(o.resolutionCode, 3);
    EXPECT_EQ(o.frequencyCode, 1);
}

TEST_F(OptionsTest, OldLayoutReadsTheSameOptions) {
    CGameBuilder b;
    b.options.oldLayout = true;
    b.options.flags = 0x4 | 0x80 | 0x200000 | 0x400000;
    b.options.windowColour = 0xABCDEF;
    b.options.constants = {{"VersionMinor", "7"}};
    OptionsFile f(b);
    ASSERT_TRUE(f.Load()) << GameFile_LastError();
    const GameOptions& o = g_GameOptions;
    EXPECT_TRUE(o.newAudio);
    EXPECT_TRUE(o.setDisplayMode);
    EXPECT_TRUE(o.everyErrorFatal);
    EXPECT_TRUE(o.unsetVariablesAreErrors);
    EXPECT_FALSE(o.showCursor);
    EXPECT_EQ(o.windowColour, 0xABCDEFu);
    EXPECT_EQ(o.versionMinor, 7);
    g_GameOptions.newAudio = false;
}

TEST_F(OptionsTest, VersionConstantsAreMatchedExactly) {
    CGameBuilder b;
    // The lower-case name does not match, so versionMinor stays 0. Matched constants are still
    // kept in the list, which is why it holds three.
    b.options.constants = {{"VersionMajor", "3"}, {"versionminor", "9"}, {"Speed", "fast"}};
    OptionsFile f(b);
    ASSERT_TRUE(f.Load());
    EXPECT_EQ(g_GameOptions.versionMajor, 3);
    EXPECT_EQ(g_GameOptions.versionMinor, 0);
    ASSERT_EQ(g_GameOptions.constantNames.size(), 3u);
    EXPECT_EQ(g_GameOptions.constantNames[2], "Speed");
    EXPECT_EQ(g_GameOptions.constantValues[2], "fast");
    // The version numbers survive a reset; the constants do not.
    Option_Reset();
    EXPECT_EQ(g_GameOptions.versionMajor, 3);
    EXPECT_TRUE(g_GameOptions.constantNames.empty());
}

TEST_F(OptionsTest, UnknownLayoutVersionLoadsNothing) {
    CGameBuilder b;
    b.options.layoutVersion = 3;
    // The flag is set so that a loader that read on despite the version would turn
    // freezeWhenInactive on.
    b.options.flags = 0x8000;
    OptionsFile f(b);
    EXPECT_FALSE(f.Load());
    EXPECT_FALSE(GameFile_HasError()) << "a refusal, not a bad file";
    EXPECT_FALSE(g_GameOptions.freezeWhenInactive);
}

TEST_F(OptionsTest, ConstantsOutsideTheChunkFailTheLoad) {
    CGameBuilder b;
    b.options.constants = {{"A", "1"}};
    OptionsFile f(b);
    // The constant count claims far more records than the chunk holds.
    int32_t huge = 0x10000000;
    // The count lies 60 bytes into the payload, and 16 + 60 gives the offset 76 named in the
    // error; 0x10000000 is the 268435456.
    std::memcpy(f.bytes.data() + 16 + 60, &huge, 4);
    EXPECT_FALSE(f.Load());
    EXPECT_NE(GameFile_LastError().find("chunk OPTN at offset 76: user constant count 268435456"), std::string::npos)
        << GameFile_LastError();
}

TEST_F(OptionsTest, InAWindowAndNoErrorsWin) {
    g_RunnerOptions.perParse.inAWindow = true;
    g_RunnerOptions.noErrors = true;
    // SetUp reset the options before these switches were set, so the reset is repeated with them
    // in place.
    Option_Reset();
    CGameBuilder b;
    b.options.flags = 0x1;
    OptionsFile f(b);
    ASSERT_TRUE(f.Load());
    EXPECT_FALSE(g_GameOptions.fullScreen);
    EXPECT_FALSE(g_GameOptions.errorDialogs) << "-noerrors outlives the options reset";
}

TEST_F(OptionsTest, IniSleepMargin) {
    struct Case {
        const char* value;
        int32_t margin;
    };
    // A negative value is raised to 0, and text that is no number also gives 0.
    const Case cases[] = {{"4", 4}, {"-5", 0}, {"abc", 0}, {"0", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        g_RunnerOptions.sleepMarginOverride = false;
        // Starting from 10 shows that a margin of 0 came from the ini value and was not left over.
        SleepMargin = 10;
        Option_ReadIni(Ini({{"Windows.SleepMargin", c.value}}));
        EXPECT_EQ(SleepMargin, c.margin);
    }
    g_RunnerOptions.sleepMarginOverride = true;
    SleepMargin = 3;
    Option_ReadIni(Ini({{"Windows.SleepMargin", "8"}}));
    EXPECT_EQ(SleepMargin, 3) << "-sleepmargin wins over the file";
    g_RunnerOptions.sleepMarginOverride = false;
    SleepMargin = 10;
}

TEST_F(OptionsTest, IniWindowsKeys) {
    // With an override set the ini value is ignored, so both are cleared first.
    g_RunnerOptions.vertexBufferMethodOverride = false;
    g_RunnerOptions.alternateSyncOverride = false;
    g_VertexBufferMethod = 1;
    Option_ReadIni(Ini({{"Windows.VertexBufferMethod", "3"}}));
    EXPECT_EQ(g_VertexBufferMethod, 1) << "an unknown method changes nothing";
    Option_ReadIni(Ini({{"Windows.VertexBufferMethod", "2"}, {"Windows.CreateTexturesOnDemand", "1"},
                        {"Windows.AlternateSyncMethod", "1"}}));
    EXPECT_EQ(g_VertexBufferMethod, 2);
    EXPECT_TRUE(g_RunnerOptions.createTexturesOnDemand);
    EXPECT_TRUE(g_AlternateSync);
    // The method is now 2, and the 0 in the next ini must not replace it.
    g_RunnerOptions.vertexBufferMethodOverride = true;
    Option_ReadIni(Ini({{"Windows.VertexBufferMethod", "0"}}));
    EXPECT_EQ(g_VertexBufferMethod, 2);
    g_RunnerOptions.vertexBufferMethodOverride = false;
    g_VertexBufferMethod = 0;
    g_RunnerOptions.createTexturesOnDemand = g_AlternateSync = false;
}

TEST_F(OptionsTest, IniDefaultKeys) {
    g_RunnerOptions.newDebugger = false;
    g_RunnerOptions.debugIPPort = 6502;
    // The value is split at the colon into host and port, and giving a port also turns newDebugger
    // on. Debug=1 sets the overlay flags to 2 as well.
    Option_ReadIni(Ini({{"DEFAULT.debugIP", "192.168.1.5:6510"}, {"DEFAULT.OrientPortrait", "0"},
                        {"DEFAULT.Debug", "1"}, {"DEFAULT.Trace", "1"}}));
    EXPECT_EQ(g_RunnerOptions.debugIPHost, "192.168.1.5");
    EXPECT_EQ(g_RunnerOptions.debugIPPort, 6510);
    EXPECT_TRUE(g_RunnerOptions.newDebugger);
    EXPECT_FALSE(g_RunnerOptions.orientPortrait);
    EXPECT_TRUE(g_RunnerOptions.orientLandscape) << "absent orientation keys count as 1";
    EXPECT_TRUE(g_RunnerOptions.perParse.debug);
    EXPECT_EQ(g_RunnerOptions.perParse.debugOverlayFlags, 2);
    EXPECT_TRUE(g_VMSettings.trace);

    // Cleared first, so the check below proves that a host without a port does not turn it on.
    g_RunnerOptions.newDebugger = false;
    Option_ReadIni(Ini({{"DEFAULT.debugIP", "hostonly"}}));
    EXPECT_EQ(g_RunnerOptions.debugIPHost, "hostonly");
    EXPECT_EQ(g_RunnerOptions.debugIPPort, 6510) << "the old port stays";
    EXPECT_FALSE(g_RunnerOptions.newDebugger);

    // TearDown leaves these globals alone, so they are put back here for later tests.
    g_RunnerOptions.perParse.debug = g_VMSettings.trace = false;
    g_RunnerOptions.perParse.debugOverlayFlags = 0;
    g_RunnerOptions.orientPortrait = true;
    g_RunnerOptions.debugIPHost.clear();
    g_RunnerOptions.debugIPPort = 6502;
}
