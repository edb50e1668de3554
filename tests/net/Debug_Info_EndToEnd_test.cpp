// The debug-information file the builder writes for a game that asks for the debugger: each code
// entry's source text after its "#line" marker and its line table, read back by the runner's
// code entries and their line lookups; a damaged file gives no text and no table, never a read
// outside it.
#include <fstream>

#include "NetGame.h"
#include "support/InProcessGame.h"
#include "GameBuilder.h"
#include "vm/Code_Entry.h"

namespace {

using namespace net_test;

// Lines 6 to 12 of the description are the code block's.
std::string InfoGame(int port) {
    return "format 16\nname \"DebugInfo\"\ndebugger on\ndebugger_port " + std::to_string(port) +
           "\ncode\n"
           ".code first_code\n"   // line 6
           "    push.i 1\n"       // 7
           "    popz.i\n"         // 8
           ".code second_code\n"  // 9
           "    push.i 2\n"       // 10
           "    push.i 3\n"       // 11
           "    popz.i\n"         // 12
           "    popz.i\n"         // 13
           "end\nobjects\nobject obj_a\n  event create code=first_code\n  event step code=second_code\nend\n"
           "rooms\nroom first\n  instance obj_a 0 0\nend\nroom_order first\n";
}

const CCode* Entry(const char* name) {
    for (const CCode* c = g_pFirstCode; c != nullptr; c = c->next)
        if (c->name != nullptr && std::strcmp(c->name, name) == 0) return c;
    return nullptr;
}

TEST(DebugInfo, SourcesAndLineLookups) {
    runner_test::GameFolder folder;
    ASSERT_TRUE(folder.Describe(InfoGame(FreePort())));
    runner_test::InProcessGame game(folder);
    ASSERT_TRUE(game.Start());
    const CCode* first = Entry("first_code");
    const CCode* second = Entry("second_code");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(first->source, "#line first_code 6\n.code first_code\n    push.i 1\n    popz.i\n");
    EXPECT_EQ(std::string(second->source).rfind("#line second_code 9\n.code second_code\n", 0), 0u);
    // Each instruction's offset gives its line; an offset inside an instruction gives the line of
    // the instruction it is in; one past the last the last line.
    struct Case {
        const CCode* code;
        int32_t offset, line;
    };
    for (const Case& c : {Case{first, 0, 7}, Case{first, 4, 7}, Case{first, 8, 8}, Case{second, 0, 10},
                          Case{second, 8, 11}, Case{second, 16, 12}, Case{second, 20, 13}, Case{second, 400, 13}})
        EXPECT_EQ(Code_GetSourceLine(c.code, c.offset), c.line) << c.code->name << " +" << c.offset;
    EXPECT_EQ(Code_GetSourceLine(nullptr, 0), -1);
}

// Every offset of the file pointing past its end (or a length running past it): the entries load
// with no source and no table.
TEST(DebugInfo, DamagedFileGivesNothing) {
    runner_test::GameFolder folder;
    ASSERT_TRUE(folder.Describe(InfoGame(FreePort())));
    const std::string path = GameBuilder_DebugFilePath(folder.Game());
    std::string bytes = runner_test::ReadText(path);
    ASSERT_GT(bytes.size(), 40u);
    // DBGI's pairs begin after "FORM", its size, "DBGI", its size and the count.
    auto put = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
    };
    put(20, 0xFFFFFFF0u);                              // first entry's source: past the end
    put(24, static_cast<uint32_t>(bytes.size() - 4));  // its table: a count with no words after it
    put(28, 0x7FFFFFFFu);                              // second entry's source
    put(32, 16);                                       // its table: inside the header words
    runner_test::WriteText(path, bytes);
    runner_test::InProcessGame game(folder);
    ASSERT_TRUE(game.Start());
    const CCode* first = Entry("first_code");
    const CCode* second = Entry("second_code");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(first->source, "");
    EXPECT_STREQ(second->source, "");
    EXPECT_EQ(Code_GetSourceLine(first, 0), -1);
}

}  // namespace
