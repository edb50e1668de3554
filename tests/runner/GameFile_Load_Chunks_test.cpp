// The container, the header pass and the chunk walk over game files held in memory.
#include <gtest/gtest.h>

#include "GameBuilder.h"
#include "support/GameCode.h"
#include "support/RunnerLaunch.h"
#include "foundation/MemoryManager.h"
#include "runner/GameFile_Container.h"
#include "runner/GameFile_Load.h"
#include "runner/Runner_Globals.h"
#include "runner/Runner_Options.h"
#include "runner/RunnerGameState.h"
#include "vm/QVObjectBase.h"
#include "vm/VM_Context.h"
#include "foundation/Runner_Paths.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
// The loaded file, its error text and the headless flag are process-wide, so each test starts with
// a cleared error and ends with the file freed. Some tests free the file themselves, so
// GameFile_Free also runs with nothing loaded.
struct GameFileTest : ::testing::Test {
    void SetUp() override {
        g_bHeadless = true;
        GameFile_ClearError();
    }
    void TearDown() override {
        GameFile_Free();
        g_bHeadless = false;
    }
    // Loads bytes as the game file and runs the header pass.
    bool Load(const std::vector<uint8_t>& bytes) {
        // The extra byte keeps the allocation from being of size 0 for an empty file.
        // GameFile_Adopt takes the copy over, so it is not freed here and the caller's vector can
        // be loaded again.
        uint8_t* copy = static_cast<uint8_t*>(MEM_ALLOC(bytes.size() + 1));
        // An empty vector's data() may be null, which memcpy must not be given even for 0 bytes.
        if (!bytes.empty()) std::memcpy(copy, bytes.data(), bytes.size());
        GameFile_Adopt(copy, bytes.size());
        // Runs the header pass alone; a test that needs the other chunks loaded calls
        // GameFile_LoadChunks afterwards.
        return Code_Load();
    }
    std::vector<uint8_t> Build(CGameBuilder& b) {
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_TRUE(b.Build(bytes, &error)) << error;
        return bytes;
    }
};

// A loader is installed as a plain function and can carry no state, so the count is a global that
// a test resets before its walk.
int s_loaderCalls = 0;
bool CountingLoader(const CGameFileReader&, const GameFileChunk&) {
    ++s_loaderCalls;
    return true;
}
// Asks for a field 100 bytes into the payload, beyond the 8 bytes its test supplies, so the reader
// refuses and words the error.
bool FailingLoader(const CGameFileReader& file, const GameFileChunk& chunk) {
    CChunkReader r(file, chunk);
    uint32_t v;
    return r.U32(100, v, "record count");
}
}  // namespace

TEST_F(GameFileTest, HeaderFieldsFollowTheFormatVersion) {
    for (int version : {8, 9, 10, 11, 12, 13, 14, 15, 16}) {
        SCOPED_TRACE(version);
        CGameBuilder b;
        b.header.version = static_cast<uint8_t>(version);
        b.header.gameName = "Versions";
        b.header.displayName = "Shown";
        b.header.configName = "Cfg";
        b.header.gameId = 77;
        b.header.windowWidth = 1024;
        b.header.windowHeight = 600;
        b.header.flags = 0x1000;
        b.header.featureBits = 0;
        b.header.steamAppId = 480;
        b.header.debuggerPort = 6510;
        // Out of sequence on purpose of the check: RoomOrder(0) must give 3, the stored entry, and
        // not the position 0.
        b.header.roomOrder = {3, 1, 2};
        ASSERT_TRUE(Load(Build(b))) << GameFile_LastError();
        const GameHeader& h = g_GameHeader;
        EXPECT_EQ(h.version, version);
        EXPECT_STREQ(h.gameName, "Versions");
        EXPECT_STREQ(h.configName, "Cfg");
        EXPECT_EQ(h.gameId, 77);
        EXPECT_EQ(h.windowWidth, 1024);
        EXPECT_EQ(h.windowHeight, 600);
        EXPECT_EQ(h.flags, 0x1000u);
        ASSERT_EQ(h.roomOrderCount, 3);
        EXPECT_EQ(h.RoomOrder(0), 3);
        EXPECT_EQ(h.RoomOrder(2), 2);
        EXPECT_EQ(h.RoomOrder(3), 0) << "outside the order";
        if (version >= 10) EXPECT_STREQ(h.displayName, "Shown");
        else EXPECT_EQ(h.displayName, nullptr);
        // A field that the version does not have yet gets a default: feature bits read as all ones
        // below 12, the app id as 0 below 13 and the debugger port as 6502 below 14.
        EXPECT_EQ(h.featureBits, version >= 12 ? 0u : ~uint64_t(0));
        EXPECT_EQ(h.steamAppId, version >= 13 ? 480u : 0u);
        EXPECT_EQ(h.debuggerPort, version >= 14 ? 6510 : 6502);
        EXPECT_EQ(g_bFormat15, version >= 15);
        EXPECT_EQ(g_GameFileVersion, 800);
        GameFile_Free();
    }
    // The room order comes after the fixed fields, so its offset grows with the version: 120 at
    // version 12, 128 at version 14.
    EXPECT_EQ(GameHeader_RoomOrderOffset(12), 120u);
    EXPECT_EQ(GameHeader_RoomOrderOffset(14), 128u);
    EXPECT_EQ(GameHeader_RoomOrderOffset(7), 36u);
}

// Version 7 ends before the window size, the flags and the room order, so the values checked here
// are defaults and not read from the file.
TEST_F(GameFileTest, OldHeaderUsesDefaultWindow) {
    CGameBuilder b;
    b.header.version = 7;
    ASSERT_TRUE(Load(Build(b))) << GameFile_LastError();
    EXPECT_EQ(g_GameHeader.windowWidth, 800);
    EXPECT_EQ(g_GameHeader.windowHeight, 480);
    EXPECT_EQ(g_GameHeader.flags, 2u);
    EXPECT_EQ(g_GameHeader.roomOrderCount, 0);
}

TEST_F(GameFileTest, StringsAreReadInPlace) {
    CGameBuilder b;
    b.AddString("alpha");
    b.AddString("");
    b.AddString("gr\xc3\xbc\xc3\x9f");
    ASSERT_TRUE(Load(Build(b))) << GameFile_LastError();
    // At least three, because the builder may add texts of its own; those added by the test keep
    // indexes 0 to 2.
    ASSERT_GE(g_GameStrings.count, 3);
    EXPECT_STREQ(g_GameStrings.Text(0), "alpha");
    // An empty text is a real pointer to "", while an index outside the table gives null.
    EXPECT_STREQ(g_GameStrings.Text(1), "");
    EXPECT_STREQ(g_GameStrings.Text(2), "gr\xc3\xbc\xc3\x9f");
    EXPECT_EQ(g_GameStrings.Text(-1), nullptr);
    EXPECT_EQ(g_GameStrings.Text(g_GameStrings.count), nullptr);
    // In place: the text lies inside the loaded file.
    const uint8_t* base = GameFile_Reader().Base();
    // Since the texts are not copied, their pointers are good only while the file stays loaded.
    EXPECT_GE(reinterpret_cast<const uint8_t*>(g_GameStrings.Text(0)), base);
    EXPECT_LT(reinterpret_cast<const uint8_t*>(g_GameStrings.Text(0)), base + GameFile_Reader().Size());
}

TEST_F(GameFileTest, WalkSkipsEmptyChunksAndUsesInstalledLoaders) {
    CGameBuilder b;
    // Two chunks with the same tag, one with no payload and one with 4 bytes; the walk must call
    // the loader for the second alone.
    b.AddChunk("SPRT");
    b.AddChunk("SPRT").U32(0);
    ASSERT_TRUE(Load(Build(b)));
    s_loaderCalls = 0;
    GameFile_SetChunkLoader("SPRT", CountingLoader);
    EXPECT_TRUE(GameFile_LoadChunks());
    // Takes the test's loader out of the process-wide table so that later tests do not meet it.
    GameFile_SetChunkLoader("SPRT", nullptr);
    EXPECT_EQ(s_loaderCalls, 1) << "a chunk of size 0 never reaches its loader";
}

TEST_F(GameFileTest, LoaderFailureNamesChunkAndOffset) {
    CGameBuilder b;
    b.AddChunk("PATH").U32(1).U32(2);
    std::vector<uint8_t> bytes = Build(b);
    ASSERT_TRUE(Load(bytes));
    GameFile_SetChunkLoader("PATH", FailingLoader);
    EXPECT_FALSE(GameFile_LoadChunks());
    GameFile_SetChunkLoader("PATH", nullptr);
    // PATH's payload starts right after its head; the failing field is 100 bytes in.
    size_t at = 8;
    // Steps from head to head without a bound, which works because the test itself put PATH into
    // the file.
    while (std::memcmp(bytes.data() + at, "PATH", 4) != 0) {
        uint32_t size;
        std::memcpy(&size, bytes.data() + at + 4, 4);
        at += 8 + size;
    }
    // The offset counts from the start of the file: 8 for the chunk head plus the 100 that
    // FailingLoader asked for.
    EXPECT_EQ(GameFile_LastError(),
              "chunk PATH at offset " + std::to_string(at + 8 + 100) + ": record count lies past the end of the chunk");
}

TEST_F(GameFileTest, OlderHeaderTagsSetVersion700) {
    CGameBuilder b;
    b.header.tag = "GEN7";
    ASSERT_TRUE(Load(Build(b))) << GameFile_LastError();
    EXPECT_TRUE(GameFile_LoadChunks());
    EXPECT_EQ(g_GameFileVersion, 700);
}

TEST_F(GameFileTest, FirstTagNeedNotBeFormWhenTheLengthMatches) {
    CGameBuilder b;
    std::vector<uint8_t> bytes = Build(b);
    std::memcpy(bytes.data(), "WADF", 4);
    EXPECT_TRUE(Load(bytes)) << GameFile_LastError();
    // Starts as true so that the false below must come from the check.
    bool isForm = true;
    EXPECT_TRUE(GameFile_CheckContainer(GameFile_Reader(), &isForm));
    EXPECT_FALSE(isForm);
}

TEST_F(GameFileTest, WalkLoadsTheOptionsChunk) {
    CGameBuilder b;
    b.options.flags = 0x10 | 0x8000;
    b.options.constants = {{"VersionMajor", "4"}, {"other", "x"}};
    ASSERT_TRUE(Load(Build(b)));
    ASSERT_TRUE(GameFile_LoadChunks());
    EXPECT_TRUE(g_GameOptions.showCursor);
    EXPECT_TRUE(g_GameOptions.freezeWhenInactive);
    EXPECT_FALSE(g_GameOptions.altEnterFullScreen);
    // The constant's text "4" becomes a number here, and the constant still stays in the list,
    // which therefore has two entries.
    EXPECT_EQ(g_GameOptions.versionMajor, 4);
    ASSERT_EQ(g_GameOptions.constantNames.size(), 2u);
    EXPECT_EQ(g_GameOptions.constantValues[1], "x");
}

TEST_F(GameFileTest, GameNameBecomesOneSafeSaveFolder) {
    const char* oldXdg = std::getenv("XDG_DATA_HOME");
    // Copied before setenv runs, because the change may invalidate the pointer getenv returned.
    const std::string saved = oldXdg != nullptr ? oldXdg : "";
    runner_test::TempDir xdg;
    setenv("XDG_DATA_HOME", xdg.Path().c_str(), 1);
    CGameBuilder b;
    b.header.gameName = "../../etc/evil";
    ASSERT_TRUE(Load(Build(b)));
    const std::string prefix = GetSavePrePend();
    // Each slash of the name becomes an underscore, so "../../etc/evil" turns into the single
    // folder ".._.._etc_evil" below the data folder.
    EXPECT_EQ(prefix, xdg.Path() + "/korvane/.._.._etc_evil/");
    Runner_SetGameName("");
    // The pointer's null still tells an unset variable from an empty one, so the environment goes
    // back exactly as it was.
    if (oldXdg != nullptr)
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

TEST_F(GameFileTest, BadContainersFailWithOffsets) {
    struct Case {
        std::vector<uint8_t> bytes;
        const char* error;
    };
    // Makes the 8-byte file head; length must equal the number of bytes added after it, or the
    // container check would fail before the fault under test. For pastEnd that is 12: a chunk head
    // of 8 and 4 bytes of payload, the "4 bytes left" of its message.
    auto head = [](uint32_t length) {
        std::vector<uint8_t> v = {'F', 'O', 'R', 'M', 0, 0, 0, 0};
        std::memcpy(v.data() + 4, &length, 4);
        return v;
    };
    std::vector<uint8_t> pastEnd = head(12);
    pastEnd.insert(pastEnd.end(), {'G', 'E', 'N', '8', 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0});
    std::vector<uint8_t> shortHead = head(4);
    shortHead.insert(shortHead.end(), {'G', 'E', 'N', '8'});
    std::vector<uint8_t> noHeader = head(8);
    noHeader.insert(noHeader.end(), {'D', 'A', 'F', 'L', 0, 0, 0, 0});
    const Case cases[] = {
        {{}, "at offset 0: not a game file: no FORM header"},
        {head(0), "at offset 0: the file is too small to be a game file (8 bytes)"},
        {pastEnd, "chunk GEN8 at offset 8: size 4294967295 runs past the end of the file (4 bytes left)"},
        {shortHead, "at offset 8: a chunk head is cut off (4 bytes left)"},
        {noHeader, "at offset 8: the game file has no general header chunk (GEN8)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_FALSE(Load(c.bytes));
        EXPECT_EQ(GameFile_LastError(), c.error);
        GameFile_Free();
    }
}

TEST_F(GameFileTest, BadTagsArePrintedSafely) {
    char out[5];
    // Two of the four bytes are not printable and each becomes one question mark, so the text
    // keeps its four characters plus the terminator.
    const uint8_t tag[4] = {'A', 0x01, 0xFF, 'z'};
    GameFile_TagText(tag, out);
    EXPECT_STREQ(out, "A??z");
}

TEST_F(GameFileTest, DebugFileChunksAreKeptAndBadOnesIgnored) {
    CGameBuilder b;
    // Leaves the file with just the two debug chunks added below.
    b.writeHeader = b.writeOptions = b.writeStrings = false;
    b.AddChunk("DBGI").U32(1).U32(0xAABBCCDD);
    b.AddChunk("INST").I32(2).U32(5).U32(6);
    std::vector<uint8_t> bytes = Build(b);
    uint8_t* copy = static_cast<uint8_t*>(MEM_ALLOC(bytes.size()));
    std::memcpy(copy, bytes.data(), bytes.size());
    EXPECT_TRUE(DebugFile_Load(copy, bytes.size()));
    // DBGI has 8 bytes of payload, but its first word is not counted as info, which leaves 4.
    EXPECT_EQ(g_DebugInfo.infoSize, 4u);
    EXPECT_EQ(g_DebugInfo.instanceNameCount, 2);

    uint8_t* junk = static_cast<uint8_t*>(MEM_ALLOC(16));
    std::memset(junk, 0x41, 16);
    EXPECT_FALSE(DebugFile_Load(junk, 16));
    // The failed load has also dropped the info kept from the good file before it.
    EXPECT_EQ(g_DebugInfo.info, nullptr);
    EXPECT_FALSE(GameFile_HasError()) << "a bad debug file leaves the game file's error alone";
}

TEST_F(GameFileTest, RunStateFollowsTheHeaderAndForgetsTheFreedFile) {
    CGameBuilder b;
    b.header.gameId = 9001;
    b.header.gameName = "StateGame";
    b.header.displayName = "State Game";
    b.options.flags |= 0x400000;
    ASSERT_TRUE(Load(Build(b)));
    ASSERT_TRUE(GameFile_LoadChunks());
    EXPECT_EQ(g_RunnerGameState.gameId, 9001);
    EXPECT_STREQ(g_RunnerGameState.projectName, "StateGame");
    EXPECT_STREQ(g_RunnerGameState.displayName, "State Game");
    // Points into the loaded file, which is why it must be null once the file is freed.
    EXPECT_EQ(g_RunnerGameState.gameHeader, g_GameHeader.payload);
    EXPECT_TRUE(g_VMSettings.game.unsetVariableFails);
    EXPECT_FALSE(g_RunnerGameState.hasCodeChunk);
    GameFile_Free();
    EXPECT_EQ(g_RunnerGameState.gameHeader, nullptr);
    EXPECT_STREQ(g_RunnerGameState.projectName, "");
    // Both values are process-wide and were changed by this game, so they are set by hand for the
    // tests that follow.
    g_VMSettings.game.unsetVariableFails = false;
    g_RunnerGameState.hasCodeChunk = true;
}

// A game with the object runtime loaded again and again in one process (a test or a fuzzer that
// loads file after file, with no game step between): each load makes the standard objects
// afresh (some 2,400), and those of the loads before go, so the object table stays near the size
// one load needs.
TEST_F(GameFileTest, LoadingAgainGivesBackTheFormerStandardObjects) {
    CGameBuilder b;
    b.header.gameName = "Objects";
    b.header.flags |= kHeaderFlagObjectRuntime;
    const std::vector<uint8_t> bytes = Build(b);
    std::vector<int32_t> counts;
    for (int k = 0; k < 10; ++k) {
        ASSERT_TRUE(Load(bytes)) << GameFile_LastError();
        ASSERT_TRUE(GameFile_LoadChunks()) << GameFile_LastError();
        ASSERT_TRUE(g_VMObjectRuntime);
        // Counted while the file is still loaded, so each figure includes that load's own standard
        // objects.
        counts.push_back(ObjectTable_Count());
        GameFile_Free();
    }
    EXPECT_GT(counts[0], 1000);
    // If the former objects stayed, the second count would be about twice the first; the limits
    // allow a small growth at the second load and less than 50 over the eight after it.
    EXPECT_LT(counts[1], counts[0] + 100);
    EXPECT_LT(counts[9], counts[1] + 50);
}
