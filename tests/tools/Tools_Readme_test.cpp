// What the README and the tools' help promise stays true: the lists of built-in families not
// registered yet and of built-ins not available yet are the ones the runner's own table gives,
// and -help prints the reference.
#include "Tools_Support.h"

using runner_test::ReadText;
using runner_test::RunResult;
using runner_test::TempDir;

TEST(ToolsReadme, ListsOfWhatIsNotThereYetMatchTheRunnersTable) {
    // Read from the source tree, so an edit to the README is checked without rebuilding the tools.
    const std::string readme = ReadText(std::string(KORVANE_SOURCE_DIR) + "/README.md");
    struct List {
        const char* option;
        const char* markers;
    };
    // An ASSERT failing for the first list ends the whole test, so the second list then goes
    // unchecked.
    for (const List& list :
         {List{"-unregistered", "unregistered families"}, List{"-unavailable", "unavailable built-ins"}}) {
        SCOPED_TRACE(list.option);
        TempDir dir;
        RunResult r = tools_test::RunTool(tools_test::GameBuild(), dir, {list.option});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // The begin marker takes in its line break and the end marker does not, so the slice
        // between them starts at the list's first line and keeps the last line's break, as the
        // tool prints it.
        const std::string begin = std::string("<!-- ") + list.markers + ": begin -->\n",
                          end = std::string("<!-- ") + list.markers + ": end -->";
        const size_t from = readme.find(begin), to = readme.find(end);
        ASSERT_NE(from, std::string::npos);
        ASSERT_NE(to, std::string::npos);
        // The comparison is byte for byte: order, spacing and the final line break all count.
        EXPECT_EQ(readme.substr(from + begin.size(), to - from - begin.size()), r.out)
            << "the README's list is stale: run scripts/update-readme.sh";
    }
}

TEST(ToolsReadme, HelpPrintsTheReference) {
    TempDir dir;
    const std::string reference = ReadText(std::string(KORVANE_SOURCE_DIR) + "/docs/game-description.md");
    // Both tools must carry the same text, so a changed reference has to reach each of them.
    for (const std::string& tool : {tools_test::GameBuild(), tools_test::Asm()}) {
        SCOPED_TRACE(tool);
        RunResult r = tools_test::RunTool(tool, dir, {"-help"});
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_NE(r.out.find("usage: korvane-"), std::string::npos);
        EXPECT_NE(r.out.find(reference), std::string::npos) << "the whole reference follows the usage";
    }
}

TEST(ToolsReadme, ListingGivesEachInstructionsOffsetAndLine) {
    TempDir dir;
    runner_test::WriteText(dir / "code.asm", ".code first\n    exit.i\n.code hello ; says hello\n    push.s \"hello\"\n"
                                             "    conv.s.v\n    call.i show_debug_message 1\n    popz.v\n    exit.i\n");
    RunResult r = tools_test::RunTool(tools_test::Asm(), dir, {"code.asm", "-list"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Offsets count from each entry's start; push.s takes two words.
    EXPECT_NE(r.out.find("hello (line 3):\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  00000000  c0060000      4  push.s \"hello\"\n"), std::string::npos) << r.out;
    // Offsets are hexadecimal bytes: push.s fills two four-byte words, 0 to 7, so conv.s.v starts
    // at 8.
    EXPECT_NE(r.out.find("  00000008  07560000      5  conv.s.v\n"), std::string::npos) << r.out;
    // Matched from the line number on, which leaves this call's offset and word unchecked.
    EXPECT_NE(r.out.find("      6  call.i show_debug_message 1\n"), std::string::npos) << r.out;
}
