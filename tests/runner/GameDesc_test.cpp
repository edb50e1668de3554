// The readable game description and the builder behind korvane-gamebuild.
#include <gtest/gtest.h>

#include "GameDesc.h"
#include "support/GameCode.h"
#include "support/RunnerLaunch.h"
#include "foundation/MemoryManager.h"
#include "runner/GameFile_Load.h"
#include "runner/Runner_Globals.h"
#include "runner/Runner_Options.h"

#include <cstring>

namespace {
// Loads a built image from memory the way the tests need it: the bytes are copied into a MEM_ALLOC
// block that is handed to GameFile_Adopt and not freed here. Code_Load runs first, and if it fails
// the chunks are not loaded at all.
bool LoadBytes(const std::vector<uint8_t>& bytes) {
    uint8_t* copy = static_cast<uint8_t*>(MEM_ALLOC(bytes.size()));
    std::memcpy(copy, bytes.data(), bytes.size());
    GameFile_Adopt(copy, bytes.size());
    return Code_Load() && GameFile_LoadChunks();
}
}  // namespace

// Follows each setting from text through the builder and the built bytes into the runner's
// globals, so a mismatch between writer and loader shows up as well as a parsing mistake.
TEST(GameDesc, DescriptionReachesTheLoadedGame) {
    g_bHeadless = true;
    CGameBuilder b;
    std::string error;
    const char* text =
        "# comment line\n"
        "format 13\n"
        "name \"Desc \\\"Game\\\"\"   # trailing comment\n"
        "display_name \"Shown\"\n"
        "window 800 600\n"
        "game_id 0x2A\n"
        "debugger on\n"
        "room_order 4 5\n"
        "option freeze_when_inactive on\n"
        "option alt_enter off\n"
        "constant VersionMajor \"9\"\n"
        "string \"#not a comment\"\n"
        "chunk DAFL hex \"01 02 0A ff\"\n"
        "chunk HELP zeros 3\n";
    ASSERT_TRUE(GameDesc_Parse(text, b, &error)) << error;
    ASSERT_TRUE(LoadBytes(runner_test::BuildBytes(b))) << GameFile_LastError();
    EXPECT_EQ(g_GameHeader.version, 13);
    EXPECT_STREQ(g_GameHeader.gameName, "Desc \"Game\"");
    EXPECT_STREQ(g_GameHeader.displayName, "Shown");
    EXPECT_EQ(g_GameHeader.windowWidth, 800);
    EXPECT_EQ(g_GameHeader.gameId, 42);
    // The header stores the opposite sense of the directive, so "debugger on" becomes 0.
    EXPECT_EQ(g_GameHeader.debuggerDisabled, 0);
    EXPECT_EQ(g_GameHeader.roomOrderCount, 2);
    EXPECT_EQ(g_GameHeader.RoomOrder(1), 5);
    EXPECT_TRUE(g_GameOptions.freezeWhenInactive);
    EXPECT_FALSE(g_GameOptions.altEnterFullScreen);
    // The constant is written as the text "9" and arrives in the options as a number.
    EXPECT_EQ(g_GameOptions.versionMajor, 9);
    // A # inside quotes is part of the text, unlike the one after the name line. The described
    // string has index 0, ahead of the header's own texts.
    EXPECT_STREQ(g_GameStrings.Text(0), "#not a comment");
    GameFile_Free();
    g_bHeadless = false;
}

TEST(GameDesc, ErrorsNameTheLine) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"format 300\n", "line 1: format needs a version 0 to 255"},
        {"\n\nwindow 10\n", "line 3: window needs WIDTH HEIGHT"},
        {"window 640 480 60\n", "line 1: window takes WIDTH HEIGHT: unexpected 60"},
        {"name \"open\n", "line 1: unterminated text"},
        {"option nonsense on\n", "line 1: unknown option nonsense"},
        {"chunk TOOLONG\n", "line 1: chunk needs a four-letter tag"},
        {"chunk ABCD hex \"0g\"\n", "line 1: hex holds a non-hex digit"},
        {"frobnicate 1\n", "line 1: unknown directive frobnicate"},
        {"omit TXTR\n", "line 1: omit needs GEN8, OPTN or STRG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CGameBuilder b;
        std::string error;
        EXPECT_FALSE(GameDesc_Parse(c.text, b, &error));
        EXPECT_EQ(error, c.error);
    }
}

TEST(GameDesc, ModulesAddBlockDirectives) {
    // A block directive reads its own lines up to "end".
    GameDesc_AddDirective("words", [](CGameBuilder& b, const std::vector<std::string>& w, CDescReader& reader,
                                      std::string* error) {
        // w[0] is the directive's own word, so the optional tag is w[1], with WRDS as the default.
        CChunkBuilder& c = b.AddChunk(w.size() > 1 ? w[1] : "WRDS");
        std::string line;
        // The handler advances the same reader the parser uses, so after "end" parsing resumes at
        // the string directive.
        while (reader.NextLine(line)) {
            if (line == "end") return true;
            c.Text(line);
        }
        *error = "words without end";
        // The handler gives only the reason; the parser puts the line of the directive in front,
        // as the last check shows.
        return false;
    });
    CGameBuilder b;
    std::string error;
    ASSERT_TRUE(GameDesc_Parse("words WRDS\nhello\nworld\nend\nstring \"after\"\n", b, &error)) << error;
    EXPECT_EQ(b.Strings().size(), 1u) << "block lines are not directives";
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(b.Build(bytes, &error)) << error;
    // Chunk texts and header texts enter the string table during Build, which takes the count from
    // 1 to 5.
    EXPECT_EQ(b.Strings().size(), 5u) << "after, the header's texts, hello and world";
    // The directive was registered without a builder, so it works for this second one too.
    CGameBuilder open;
    EXPECT_FALSE(GameDesc_Parse("words\nhello\n", open, &error));
    EXPECT_EQ(error, "line 1: words without end");
}

TEST(GameBuilder, LabelsAndReferencesResolveToFileOffsets) {
    CGameBuilder b;
    // Without the header and options chunks, LIST comes straight after the FORM head and the
    // offsets can be worked out by hand.
    b.writeHeader = b.writeOptions = false;
    CChunkBuilder& list = b.AddChunk("LIST");
    // Both references name a label that is defined later, in another chunk, so they can be filled
    // in only at Build.
    list.I32(1).Ref("record").RelRef("record");
    CChunkBuilder& recs = b.AddChunk("RECS");
    recs.U32(0xDEAD).Label("record").U32(0xBEEF);
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(b.Build(bytes, &error)) << error;
    // FORM head 8, LIST head 8 + 12, RECS head 8, then 4 bytes before the label.
    const uint32_t record = 8 + 8 + 12 + 8 + 4;
    uint32_t ref, rel, value;
    std::memcpy(&ref, bytes.data() + 16 + 4, 4);
    std::memcpy(&rel, bytes.data() + 16 + 8, 4);
    std::memcpy(&value, bytes.data() + record, 4);
    EXPECT_EQ(ref, record);
    // A relative reference counts from its own field: the label is at 40 and the field at 24, so
    // it holds 16.
    EXPECT_EQ(rel, record - (16 + 8));
    EXPECT_EQ(value, 0xBEEFu);

    CGameBuilder missing;
    missing.AddChunk("LIST").Ref("nowhere");
    // An undefined label is accepted when the reference is added and makes Build fail.
    EXPECT_FALSE(missing.Build(bytes, &error));
    EXPECT_EQ(error, "label \"nowhere\" is not defined");
}

TEST(GameDesc, FilesAreWrittenBesideTheGameFile) {
    runner_test::TempDir dir;
    CGameBuilder b;
    std::string error;
    ASSERT_TRUE(GameDesc_Parse("file notes.txt\nfirst line\n  indented\n\nend\n"
                               "file \"sub dir/data.bin\" hex \"00 ff 0a\"\n"
                               "file inline.txt \"one\\ntwo\"\n"
                               "file inline.txt \"replaced\"\n",
                               b, &error))
        << error;
    ASSERT_TRUE(b.WriteFile(dir / "data.win", &error)) << error;
    // Block lines keep their indentation and blank lines, each ends in a newline, and the closing
    // "end" is left out.
    EXPECT_EQ(runner_test::ReadText(dir / "notes.txt"), "first line\n  indented\n\n");
    // The length 3 is needed because the first byte is zero and would otherwise end the literal.
    EXPECT_EQ(runner_test::ReadText(dir / "sub dir/data.bin"), std::string("\x00\xff\x0a", 3));
    // When a path is given twice, the later contents win.
    EXPECT_EQ(runner_test::ReadText(dir / "inline.txt"), "replaced");
    EXPECT_EQ(runner_test::ReadText(dir / "data.win").substr(0, 4), "FORM");

    // Paths that climb out of the game's folder or are absolute are refused, even when they first
    // go down as in a/../../b; so are an unclosed block and an odd number of hex digits. All fail
    // in parsing, before anything is written.
    const char* const bad[] = {"file ../escape.txt \"x\"\n", "file /tmp/abs.txt \"x\"\n", "file a/../../b \"x\"\n",
                               "file open.txt\nno end\n", "file x.txt hex \"0\"\n"};
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        CGameBuilder refused;
        EXPECT_FALSE(GameDesc_Parse(text, refused, &error));
    }
}
