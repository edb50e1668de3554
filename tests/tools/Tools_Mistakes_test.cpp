// Every mistake in a description or an assembler file stops the tool with one line naming the
// file and the line, and exit code 1.
#include "Tools_Support.h"

using runner_test::ReadText;
using runner_test::RunResult;
using runner_test::TempDir;
using runner_test::WriteText;
using tools_test::CountLines;
using tools_test::RunTool;

namespace {

// A small game that builds; each case spoils one line of it.
const char* const kGame = R"(format 16
name "Mistakes"
variable global count
code
.code main_create
    push.i 0
    conv.i.v
    pop.v.v global.$count
    exit.i
.code main_step
    push.v global.$count
    call.i show_debug_message 1
    popz.v
    exit.i
end
objects
object obj_main
  event create code=main_create
  event step code=main_step
end
rooms
room first_room speed=30
  instance obj_main 0 0
end
room_order first_room
)";

// Works on a by-value copy, so kGame itself is never changed and calls can be nested to spoil two
// places at once. Just the first occurrence of `from` is replaced, counted from the top of the
// text, so an anchor must be long enough to hit the intended line first: "end\nrooms" picks the
// end of the objects block, where a bare "end" would hit the one that closes the code block.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    // An anchor that is no longer in kGame fails the test here. Without this, the unspoiled game
    // would go to the tool and the case would fail later with a puzzling exit code of 0. EXPECT is
    // used because the ASSERT macros return without a value and cannot stand in a function that
    // returns a string.
    EXPECT_NE(at, std::string::npos) << from;
    // std::string::replace throws std::out_of_range when given npos, so the text goes back
    // unchanged after the failure has been recorded.
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

}  // namespace

// The control for the cases below: they show something about their one spoiled line only while the
// unspoiled text builds without a word on standard error.
TEST(ToolsMistakes, TheGameItselfBuilds) {
    TempDir dir;
    WriteText(dir / "game.txt", kGame);
    // The test does not create the out folder itself, so the -o path names a folder that its own
    // code never made.
    RunResult r = RunTool(tools_test::GameBuild(), dir, {"game.txt", "-o", "out/data.win"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // ReadText gives an empty string for a file that cannot be opened, and substr(0, 4) of an
    // empty string is valid, so a missing output shows up as a failed comparison and not as an
    // exception.
    EXPECT_EQ(ReadText(dir / "out/data.win").substr(0, 4), "FORM");
}

// Each case spoils kGame through Replace, builds it in a fresh folder and checks four things: exit
// code 1, a single line on standard error, how that line starts, and that no game file appeared.
TEST(ToolsMistakes, DescriptionMistakesGiveOneLineWithTheLineNumber) {
    struct Case {
        const char* what;
        std::string description;
        const char* message;  // after "game.txt: "
    };
    const Case cases[] = {
        {"unknown key", Replace(kGame, "speed=30", "sped=30"),
         "line 22: unknown key sped= for room (did you mean speed=?); room takes width= height= speed="},
        {"unknown flag", Replace(kGame, "object obj_main", "object obj_main persistant"),
         "line 17: unknown flag persistant for object (did you mean persistent?)"},
        {"unknown directive", Replace(kGame, "name \"Mistakes\"", "nmae \"Mistakes\""),
         "line 2: unknown directive nmae"},
        {"a directive with a word too many", Replace(kGame, "format 16", "format 16 17"),
         "line 1: format takes VERSION: unexpected 17"},
        {"a duplicate event",
         Replace(kGame, "  event step code=main_step",
                 "  event step code=main_step\n  event step normal code=main_create"),
         "line 20: obj_main already has this event (step 0) at line 19"},
        {"a duplicate object", Replace(kGame, "end\nrooms", "object obj_main\nend\nrooms"),
         "line 20: object obj_main is defined twice (first at line 17)"},
        {"an unknown code entry", Replace(kGame, "code=main_step", "code=main_stp"),
         "line 19: unknown code entry main_stp"},
        {"a code entry number past the entries", Replace(kGame, "code=main_step", "code=2"),
         "line 19: no code entry 2 (the description has 2)"},
        {"an unknown object", Replace(kGame, "instance obj_main", "instance obj_mian"),
         "line 23: unknown object obj_mian"},
        {"an unknown parent", Replace(kGame, "object obj_main", "object obj_main parent=obj_base"),
         "line 17: unknown parent object obj_base"},
        {"a parent chain that loops", Replace(kGame, "object obj_main", "object obj_main parent=obj_main"),
         "line 17: the parents of obj_main lead back to it"},
        {"an unknown room in the room order", Replace(kGame, "room_order first_room", "room_order first_rom"),
         "line 25: room_order: unknown room first_rom"},
        {"rooms without a room order", Replace(kGame, "room_order first_room\n", ""),
         "line 21: the game has rooms but no room_order line: add room_order first_room"},
        {"an unknown event kind", Replace(kGame, "event step code", "event stepp code"), "line 19: event needs a kind"},
        {"an alarm without its number", Replace(kGame, "event step code", "event alarm code"),
         "line 19: event alarm needs its sub-event (the alarm number)"},
        {"an event without code", Replace(kGame, "event step code=main_step", "event step"),
         "line 19: event needs code=ENTRY"},
        {"an unknown function, counted from the top of the file",
         Replace(kGame, "show_debug_message", "show_debug_mesage"),
         "line 12: unknown function show_debug_mesage: neither a built-in of the runner nor a script of this game "
         "(did you mean show_debug_message?)"},
        {"a misspelt script",
         Replace(Replace(kGame, "code\n", "script helper main_step\ncode\n"), "show_debug_message", "helpr"),
         "line 13: unknown function helpr: neither a built-in of the runner nor a script of this game (did you mean "
         "helper?)"},
        {"a built-in given the wrong number of arguments",
         Replace(kGame, "show_debug_message 1", "show_debug_message 2"),
         "line 12: show_debug_message takes 1 argument, the call passes 2"},
        {"an undeclared variable", Replace(kGame, "push.v global.$count", "push.v global.$cuont"),
         "line 11: unknown variable cuont: declare it"},
        {"a global read through an instance", Replace(kGame, "push.v global.$count", "push.v self.$count"),
         "line 11: count is a global variable: write global.$count"},
        {"a slot number that reads as a starting value",
         Replace(kGame, "variable global count", "variable global count 0"),
         "line 3: variable: 0 after the name would be the variable's slot, not its starting value: write slot=0"},
        {"a variable declared twice",
         Replace(kGame, "variable global count", "variable global count\nvariable instance count"),
         "line 4: variable count is declared twice (first at line 3)"},
        {"a script naming no code entry", Replace(kGame, "code\n", "script helper helper_code\ncode\n"),
         "line 4: script helper names no code entry helper_code"},
        {"an unknown constant", Replace(kGame, "push.i 0", "push.i c_whit"),
         "line 6: unknown constant c_whit (did you mean c_white?)\n"},
        {"a name far from every constant", Replace(kGame, "push.i 0", "push.i zzzzzz"),
         "line 6: unknown constant zzzzzz\n"},
        {"a name two things share",
         Replace(Replace(kGame, "push.i 0", "push.i obj_main"), "code\n", "script obj_main main_step\ncode\n"),
         "line 7: obj_main names both script 0 and object 0: rename one, code cannot tell which it means\n"},
        {"a block without end",
         Replace(kGame, "  instance obj_main 0 0\nend\nroom_order first_room\n", "  instance obj_main 0 0\n"),
         "line 21: rooms block without \"end\""},
        {"a line that does not belong in its block", Replace(kGame, "end\nrooms", "rooms"),
         "line 20: unknown line rooms in the objects block (object, event or end)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case, so a data.win from one case can never be taken for the
        // output of another.
        TempDir dir;
        WriteText(dir / "game.txt", c.description);
        RunResult r = RunTool(tools_test::GameBuild(), dir, {"game.txt", "-o", "data.win"});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(CountLines(r.err), 1u) << r.err;
        // rfind with position 0 can match only at the start, so this is a prefix test: a message
        // may stop early, as "event needs a kind" may, and the rest of the line stays unchecked.
        // Messages that end in a newline pin the end as well; for zzzzzz that proves no "did you
        // mean" suggestion follows.
        EXPECT_EQ(r.err.rfind(std::string("korvane-gamebuild: game.txt: ") + c.message, 0), 0u) << r.err;
        EXPECT_FALSE(std::filesystem::exists(dir / "data.win")) << "nothing is written";
    }
}

TEST(ToolsMistakes, EveryRegisteredBuiltinIsAvailableSoCallsBuildWithoutWarnings) {
    // The skeleton built-ins were the last the runner registered on a placeholder: calls of them
    // (each twice, as the warning once came once per name) now build quietly.
    TempDir dir;
    // Pushes one argument, converts it to the variable type the call takes, and drops the result
    // with popz.v, so the sequence leaves the stack as it found it and can be repeated.
    const std::string call = "    push.s \"hi\"\n    conv.s.v\n    call.i skeleton_animation_set 1\n    popz.v\n";
    // Replace removes the text it matches, so the replacement has to begin with the entry's header
    // again; the calls then run ahead of the original body of main_step.
    WriteText(dir / "game.txt", Replace(kGame, ".code main_step\n",
                                        ".code main_step\n" + call + call +
                                            "    push.i 1\n    conv.i.v\n"
                                            "    call.i skeleton_animation_clear 1\n    popz.v\n" +
                                            call));
    RunResult r = RunTool(tools_test::GameBuild(), dir, {"game.txt", "-o", "data.win"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(std::filesystem::exists(dir / "data.win"));
    // Checked apart from the exit code, because a warning can be printed by a build that still
    // succeeds and writes its file.
    EXPECT_EQ(r.err, "");
    // Asks for the list alone, with neither a description nor -o, and expects it on standard
    // output.
    RunResult listed = RunTool(tools_test::GameBuild(), dir, {"-unavailable"});
    EXPECT_EQ(listed.exitCode, 0);
    EXPECT_EQ(listed.out, "- none: every registered built-in is available\n");
}

// The cases share one folder, which the test fills with nothing but a subfolder. An input that
// cannot be read gives exit code 1, a bad command line gives 2.
TEST(ToolsMistakes, InputsThatAreNoFileAndBadCommandLines) {
    TempDir dir;
    std::filesystem::create_directories(dir / "folder");
    struct Case {
        const char* what;
        std::string tool;
        std::vector<std::string> args;
        int exitCode;
        const char* message;
    };
    // The cases with exit code 2 name a game.txt that the test never writes. Their expected
    // messages are about the command line and not about a missing file, so the arguments must be
    // judged before the description is opened.
    const Case cases[] = {
        {"a folder as the description", tools_test::GameBuild(), {"folder", "-o", "data.win"}, 1,
         "korvane-gamebuild: cannot read folder: it is a folder, not a file"},
        {"a missing description", tools_test::GameBuild(), {"missing.txt", "-o", "data.win"}, 1,
         "korvane-gamebuild: cannot read missing.txt: No such file or directory"},
        {"a folder as the assembler file", tools_test::Asm(), {"folder"}, 1,
         "korvane-asm: cannot read folder: it is a folder, not a file"},
        {"an unknown option", tools_test::GameBuild(), {"game.txt", "-o", "data.win", "-fast"}, 2,
         "korvane-gamebuild: unexpected -fast"},
        {"no output", tools_test::GameBuild(), {"game.txt"}, 2, "usage: korvane-gamebuild"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunResult r = RunTool(c.tool, dir, c.args);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
        // Only unreadable inputs promise a single line; for a bad command line just the start of
        // the message is checked, so usage text may run on.
        if (c.exitCode == 1) {
            EXPECT_EQ(CountLines(r.err), 1u) << r.err;
        }
    }
}

// The same kind of checks for the assembler on its own, where a file holds code entries without a
// surrounding description.
TEST(ToolsMistakes, AssemblerNamesBuiltinsAndRefusesWhatWillNotBind) {
    struct Case {
        const char* text;
        const char* message;  // empty: assembles
    };
    const Case cases[] = {
        {".code t\n    push.s \"hi\"\n    conv.s.v\n    call.i show_debug_message 1\n    popz.v\n    exit.i\n", ""},
        {".code t\n    push.i buffer_u8\n    push.d pi\n    push.e vk_left\n    exit.i\n", ""},
        {".code t\n    exit.i\n\n\n    call.i no_such_function 0\n", "line 5: unknown function no_such_function"},
        {".code t\n    call.i game_ned 0\n", "line 2: unknown function game_ned (did you mean game_end?)"},
        {".code t\n    push.i vk_spcae\n", "line 2: unknown constant vk_spcae (did you mean vk_space?)"},
        {".code t\n    call.i ds_map_add 2\n", "line 2: ds_map_add takes 3 arguments, the call passes 2"},
        {".code t\n    push.i pi\n", "line 2: pi is not a 32-bit integer: use push.d"},
        {".code t\n    exit.i\n.code t\n    exit.i\n", "line 3: code entry t is defined twice (first at line 1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TempDir dir;
        WriteText(dir / "code.asm", c.text);
        RunResult r = RunTool(tools_test::Asm(), dir, {"code.asm", "-o", "image.bin"});
        // An empty message marks text that must assemble; the loop moves on before the checks for
        // a refusal.
        if (*c.message == '\0') {
            EXPECT_EQ(r.exitCode, 0) << r.err;
            continue;
        }
        EXPECT_EQ(r.exitCode, 1);
        // Compares all of standard error, unlike the prefix test for descriptions, so a second
        // line or an added suggestion fails the case. The file is passed by its bare name, which
        // keeps the temporary folder's path out of the expected text.
        EXPECT_EQ(r.err, std::string("korvane-asm: code.asm: ") + c.message + "\n");
    }
}
