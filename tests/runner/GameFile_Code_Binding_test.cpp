// The code, variable, function and script chunks: names bound through their reference chains,
// old-format files rewritten, bad chunks refused with the chunk and the offset, and a game file
// built from a text description whose start-up runs scripts end to end.
#include "vm/CodeGame_Fixture.h"

#include "GameBuilder_Objects.h"
#include "GameDesc.h"
#include "support/GameCode.h"
#include "support/RunnerLaunch.h"
#include "runner/Instance.h"

#include <filesystem>

namespace {

using namespace runner_test;
using CodeLoaders = CodeGameTest;

// Payload offset of a chunk in a built file (0 when missing).
uint32_t ChunkPayload(const std::vector<uint8_t>& file, const char* tag) {
    // The first chunk head follows the 8-byte file head. A head is a 4-byte tag and a 4-byte
    // payload size, so the next one lies 8 + size further on; the bound keeps both reads of a head
    // inside the file.
    for (size_t at = 8; at + 8 <= file.size();) {
        uint32_t size = 0;
        std::memcpy(&size, file.data() + at + 4, 4);
        if (std::memcmp(file.data() + at, tag, 4) == 0) return static_cast<uint32_t>(at + 8);
        at += 8 + size;
    }
    // 0 can stand for "missing" because the smallest payload offset the loop can return is 16.
    return 0;
}
// Does no bounds check: the caller must make sure that at + 4 lies within the file.
void Put32(std::vector<uint8_t>& file, size_t at, uint32_t v) { std::memcpy(file.data() + at, &v, 4); }

// With score at 0, one run of main stores 1 in the global and in the instance's hp, then logs 1,
// 1. The -5 pushed before stack.$score is the global scope, so that read reaches the same variable
// through another operand form. fib returns an argument below 2 as it is and otherwise adds two
// calls to itself.
const char* kCounter = R"(
.code main
    push.v global.$score
    push.i 1
    add.i.v
    pop.v.v global.$score
    push.i.e -5
    push.v stack.$score
    pop.v.v self.$hp
    push.v self.$hp
    push.v global.$score
    call.i t_log 2
    ret.v
.code fib
    push.v self.$argument0
    push.i 2
    set.i.v lt
    bf more
    push.v self.$argument0
    ret.v
more:
    push.v self.$argument0
    push.i 1
    sub.i.v
    call.i fib 1
    push.v self.$argument0
    push.i 2
    sub.i.v
    call.i fib 1
    add.v.v
    ret.v
)";

// For a variable the first number is the scope (-5 global, -1 instance) and the second the slot,
// which gives the id the tests use: slot 0 is 100000, slot 1 is 100001.
void Describe(GameCodeDesc& code) {
    code.assembly = kCounter;
    code.variables = {{"score", -5, 0}, {"hp", -1, 1}};
    code.scripts = {{"main", "main"}, {"fib", "fib"}};
}

TEST_F(CodeLoaders, ChainsBindEveryReferenceAndKeepTheOperandFlags) {
    Describe(code);
    ASSERT_TRUE(Load()) << loadError;
    // score is referenced four times: each operand holds id 100000 with its own flag bits (hp,
    // instance slot 1, is id 100001).
    CCode entry(0, 0);
    ASSERT_NE(entry.code, nullptr);
    std::vector<uint32_t> scoreOperands;
    // size is in bytes, so size / 4 counts words; the loop stops one short because it also looks
    // at the word after i.
    for (int32_t i = 0; i + 1 < entry.code->size / 4; ++i) {
        const uint32_t w = entry.code->words[i];
        // An operand has the id in its low 28 bits and the flags in the top four, so the id is
        // compared without the flags, and the flags are collected in code order for the comparison
        // below.
        if ((w & 0x40000000u) && (entry.code->words[i + 1] & 0x0FFFFFFFu) == 100000u &&
            ((w >> 24) == 0xC0 || (w >> 24) == 0x45))
            scoreOperands.push_back(entry.code->words[i + 1] & 0xF0000000u);
    }
    // push, pop, push with the instance from the stack (-5), push.
    EXPECT_EQ(scoreOperands, (std::vector<uint32_t>{0xA0000000u, 0xA0000000u, 0x80000000u, 0xA0000000u}));
    // Run it twice: score counts up, hp (instance slot 1) takes it.
    RValue one = RValue_MakeReal(0);
    // main reads score before writing it, so it needs a start value; 0 makes the two runs log 1
    // and then 2.
    Variable_Global_SetValue(100000, ARRAY_INDEX_NONE, &one);
    CInstance self(0, 0, 100001, 0, false);
    RValue result = RValue_MakeUndefined();
    Script_Perform(Script_Find("main"), &self, &self, 0, &result, nullptr);
    Script_Perform(Script_Find("main"), &self, &self, 0, &result, nullptr);
    EXPECT_EQ(CodeGameLog(), (std::vector<double>{1, 1, 2, 2}));
    // hp sits in slot 1, so the instance counts slots 0 and 1 although main writes nothing to its
    // slot 0.
    EXPECT_EQ(self.m_slotCount, 2);
    EXPECT_STREQ(Variable_GetName(nullptr, -1, 100001), "hp");
    EXPECT_STREQ(Variable_GetName(nullptr, -5, 100000), "score");
    EXPECT_NE(runnerLog.text.find("got 1 global variables\n"), std::string::npos);
    EXPECT_NE(runnerLog.text.find("got 2 instance variables\n"), std::string::npos);
    RValue_Release(&result);
}

TEST_F(CodeLoaders, OldFormatFilesAreRewrittenAndRun) {
    builder.header.version = 14;
    // The old encoding has no push.i: only fib.
    code.assembly = std::string(kCounter).substr(std::string(kCounter).find(".code fib"));
    code.scripts = {{"fib", "fib"}};
    ASSERT_TRUE(Load()) << loadError;
    // Needs both self-calls bound and the compare and branch right: 465 calls in all, ending at
    // fib(1) = 1 and fib(0) = 0.
    EXPECT_EQ(CallReal("fib", {12}), 144) << console.text;
    // push.l has no form in the old encoding: the builder refuses it.
    CGameBuilder old;
    old.header.version = 14;
    GameCodeDesc bad;
    bad.assembly = ".code t locals=1\n push.l.v local.0\n ret.v\n";
    std::string error;
    EXPECT_FALSE(GameBuilder_AddCode(old, bad, &error));
}

TEST_F(CodeLoaders, BadChunksFailTheLoadNamingChunkAndOffset) {
    Describe(code);
    std::string error;
    ASSERT_TRUE(GameBuilder_AddCode(builder, code, &error)) << error;
    std::vector<uint8_t> good = BuildBytes(builder);
    const uint32_t vari = ChunkPayload(good, "VARI");
    const uint32_t codeChunk = ChunkPayload(good, "CODE");
    const uint32_t scpt = ChunkPayload(good, "SCPT");
    const uint32_t func = ChunkPayload(good, "FUNC");
    // A missing chunk has offset 0 and makes the product 0, which stops the test before a patch
    // lands in the wrong place.
    ASSERT_NE(vari * codeChunk * scpt * func, 0u);
    // Each case overwrites the 32-bit word at `at`. Variable records start 12 bytes into VARI,
    // with the name at 0, the reference count at 12 and the first reference at 16; function
    // records start 4 bytes into FUNC, with the first reference at 8. A message about a record
    // gives the record's start, not the damaged field.
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
        std::string message;
    } cases[] = {
        {"first reference outside the code", vari + 12 + 16, 8, "chunk VARI at offset " + std::to_string(vari + 12) + ": reference 0 of \"score\""},
        {"reference count beyond the code", vari + 12 + 12, 0x10000000, "impossible reference count"},
        {"negative global count", vari, 0xFFFFFFFF, "chunk VARI at offset " + std::to_string(vari) + ": impossible global variable count -1"},
        {"variable name outside the file", vari + 12, 0x7FFFFFF0, "chunk VARI at offset " + std::to_string(vari + 12)},
        {"code entry outside the chunk", codeChunk + 4, 0x00FFFFF0, "chunk CODE at offset " + std::to_string(codeChunk + 4)},
        {"script record outside the file", scpt + 4, 0x7FFFFFF0, "chunk SCPT at offset " + std::to_string(scpt + 4)},
        {"script count beyond the chunk", scpt, 0x40000000, "chunk SCPT at offset " + std::to_string(scpt)},
        {"function count beyond the chunk", func, 0x40000000, "chunk FUNC at offset " + std::to_string(func)},
        {"function chain leaving the code", func + 4 + 8, 2, "chunk FUNC at offset " + std::to_string(func + 4)},
    };
    for (const Case& c : cases) {
        // A fresh copy, so that a case has just its own damaged word.
        std::vector<uint8_t> bad = good;
        Put32(bad, c.at, c.value);
        loadError.clear();
        EXPECT_FALSE(LoadBytes(bad)) << c.what;
        EXPECT_NE(loadError.find(c.message), std::string::npos) << c.what << ": " << loadError;
        // A refused load may have got part of the way, so what it set up goes before the next case
        // loads.
        GameFile_FreeCode();
    }
    // Names that bind to nothing.
    for (const char* text : {".code t\n call.i no_such_function 0\n ret.v\n", ".code t\n push.v self.$no_such_variable\n ret.v\n"}) {
        // The fixture's builder already holds the good game's code, so these games need a builder
        // of their own. Building them succeeds; the unknown name is refused at load.
        CGameBuilder b;
        b.header.version = 16;
        GameCodeDesc d;
        d.assembly = text;
        ASSERT_TRUE(GameBuilder_AddCode(b, d, &error)) << error;
        loadError.clear();
        EXPECT_FALSE(LoadBytes(BuildBytes(b)));
        EXPECT_NE(loadError.find("Unable to find"), std::string::npos) << loadError;
        GameFile_FreeCode();
    }
}

// room_start is entry 0. It calls twice with 3, stores the 6 in counter and passes that to greet,
// which prints its text and then the 6.
const char* kDescription = R"(
format 16
name "CodeGame"
variable global counter slot=0
script greet greet_code
script twice twice_code
code
.code room_start
    push.i.e 3
    conv.i.v
    call.i twice 1
    pop.v.v global.$counter
    push.v global.$counter
    call.i greet 1
    popz.v
    exit.i
.code greet_code
    push.s "Hello from a script"
    conv.s.v
    call.i show_debug_message 1
    popz.v
    push.v self.$argument0
    call.i show_debug_message 1
    ret.v
.code twice_code
    push.v self.$argument0
    push.i 2
    mul.i.v
    ret.v
end
)";

TEST(CodeEndToEnd, DescriptionWithScriptsRunsAtStartUp) {
    TempDir dir;
    CGameBuilder b;
    std::string error;
    ASSERT_TRUE(GameDesc_Parse(kDescription, b, &error)) << error;
    RoomDesc room;
    room.name = "first";
    room.creationCode = 0;  // the entry "room_start"
    GameBuilder_AddRooms(b, {room});
    b.header.roomOrder = {0};
    WriteBytes(dir / "data.win", BuildBytes(b));
    // The data and temporary folders of the run lie inside the test's own directory, and are made
    // before the runner starts.
    std::filesystem::create_directories(dir / "xdg");
    std::filesystem::create_directories(dir / "tmp");
    RunResult r = RunRunner(dir.Path(),
                            {"-game", dir / "data.win", "-headless", "-output", dir / "out.log", "-debugoutput", dir / "debug.log"},
                            {"XDG_DATA_HOME=" + (dir / "xdg"), "TMPDIR=" + (dir / "tmp")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string out = ReadText(dir / "out.log");
    // The two lines must be adjacent: the text from greet_code, then 3 * 2 from twice_code,
    // carried there by the global counter.
    EXPECT_NE(out.find("Hello from a script\n6\n"), std::string::npos) << out << "\n--\n" << ReadText(dir / "debug.log");
    EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
}

TEST(CodeDescription, DirectiveErrorsNameTheLine) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"variable global score 0\n", "line 1: variable: 0 after the name would be the variable's slot"},
        {"variable member score\n", "line 1: variable needs global, instance or local"},
        {"script a b c\n", "line 1: script takes NAME CODE_ENTRY: unexpected c"},
        {"code\n.code a\n exit.i\n", "line 1: code block without \"end\""},
        {"script s missing\ncode\n.code a\n exit.i\nend\n", "line 1: script s names no code entry missing"},
        {"code\n.code a\n nonsense.i\nend\n", "line"},
    };
    // An unclosed code block is reported at the line that opens it, and a script with an unknown
    // entry at the script's line, although the entries come further down.
    for (const Case& c : cases) {
        CGameBuilder b;
        std::string error;
        EXPECT_FALSE(GameDesc_Parse(c.text, b, &error)) << c.text;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " -> " << error;
    }
}

TEST(CodeEndToEnd, BadCodeChunkEndsStartUpWithExitCodeOne) {
    TempDir dir;
    CGameBuilder b;
    std::string error;
    ASSERT_TRUE(GameDesc_Parse(kDescription, b, &error)) << error;
    std::vector<uint8_t> bytes = BuildBytes(b);
    const uint32_t vari = ChunkPayload(bytes, "VARI");
    Put32(bytes, vari + 12 + 16, 4);  // the first reference of "counter" points into the header
    WriteBytes(dir / "data.win", bytes);
    std::filesystem::create_directories(dir / "tmp");
    // The description gives the game no room; the load has to fail before one is needed.
    RunResult r = RunRunner(dir.Path(), {"-game", dir / "data.win", "-headless"}, {"TMPDIR=" + (dir / "tmp")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("chunk VARI at offset " + std::to_string(vari + 12)), std::string::npos) << r.err;
}

}  // namespace
