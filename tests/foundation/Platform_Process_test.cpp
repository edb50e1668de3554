/*
 * Checks how an argument string is split into words, how environment variables are read, and how
 * programs are started or handed to xdg-open. The process tests run in the fixture's folders and
 * learn which arguments a child received from the files that touch creates. The shell-command test
 * compares the word list that would be run, so its expected lists start no program.
 */
#include "FileSandbox_fixture.h"

#include "foundation/MemoryManager.h"
#include "foundation/Platform_Process.h"

namespace {

TEST(PlatformProcess, SplitsArgumentsWithoutShellMeaning) {
    // The texts pass through C++ escaping first: the third is say\"hi and yields say"hi, while the
    // backslashes in C:\dir\f.txt stay because no quote follows them. Quotes group without ending
    // a word, so a"b c"d gives the single word ab cd.
    struct Case {
        const char* text;
        std::vector<std::string> args;
    } cases[] = {
        {"a b  c", {"a", "b", "c"}},
        {"\"two words\" x", {"two words", "x"}},
        {"say\\\"hi", {"say\"hi"}},
        {"C:\\dir\\f.txt", {"C:\\dir\\f.txt"}},
        {"$(id) `id` ; rm -rf x | y > z", {"$(id)", "`id`", ";", "rm", "-rf", "x", "|", "y", ">", "z"}},
        {"a\"b c\"d", {"ab cd"}},
        {"\"\"", {""}},
        {"   ", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(Platform_SplitArguments(c.text), c.args) << c.text;
    EXPECT_TRUE(Platform_SplitArguments(nullptr).empty());
}

TEST(PlatformProcess, EnvironmentVariables) {
    setenv("KORVANE_TEST_VAR", "value \xC3\xA9", 1);
    char* v = Platform_GetEnvironmentVariable("KORVANE_TEST_VAR");
    ASSERT_NE(v, nullptr);
    EXPECT_STREQ(v, "value \xC3\xA9");
    // The returned string belongs to the caller and is released with MEM_FREE.
    MEM_FREE(v);
    unsetenv("KORVANE_TEST_VAR");
    EXPECT_EQ(Platform_GetEnvironmentVariable("KORVANE_TEST_VAR"), nullptr);
    EXPECT_EQ(Platform_GetEnvironmentVariable(nullptr), nullptr);
}

class PlatformProcessTest : public FileSandboxTest {};

TEST_F(PlatformProcessTest, ExecuteProgramWaitsAndPassesArgumentsLiterally) {
    // Waiting matters here: without it the checks below could run before touch has made its files.
    // The names are relative, so they also show that the child ran in elsewhere.
    ASSERT_TRUE(Platform_ExecuteProgram("touch", "\"a b\" $(id) x;y", elsewhere.c_str(), true));
    EXPECT_TRUE(Exists(elsewhere + "/a b"));
    EXPECT_TRUE(Exists(elsewhere + "/$(id)"));
    EXPECT_TRUE(Exists(elsewhere + "/x;y"));

    EXPECT_FALSE(Platform_ExecuteProgram(nullptr, "x", nullptr, true));
    EXPECT_FALSE(Platform_ExecuteProgram("", "x", nullptr, true));
    EXPECT_FALSE(Platform_ExecuteProgram((root + "/no-such-program").c_str(), nullptr, nullptr, true));
    // touch itself can be found, as the first call shows, so this failure comes from the missing
    // working folder.
    EXPECT_FALSE(Platform_ExecuteProgram("touch", "z", (root + "/no-such-folder").c_str(), true));
    // A program that fails still ran: the result tells whether it started.
    EXPECT_TRUE(Platform_ExecuteProgram("false", nullptr, nullptr, true));
}

TEST_F(PlatformProcessTest, ShellCommandChoosesProgramOrXdgOpen) {
    WriteText(game + "/readme.txt", "r");
    WriteText(game + "/-tricky.txt", "t");
    WriteText(game + "/tool.sh", "#!/bin/sh\n");
    // The execute permission sets tool.sh apart from readme.txt: an executable file is run itself,
    // other existing files go to xdg-open.
    ASSERT_EQ(chmod((game + "/tool.sh").c_str(), 0755), 0);

    using V = std::vector<std::string>;
    EXPECT_EQ(Platform_ShellCommand("https://example.com/?a=1&b=$(x)", nullptr, nullptr),
              (V{"xdg-open", "https://example.com/?a=1&b=$(x)"}));
    EXPECT_EQ(Platform_ShellCommand("mailto:me@example.com", "ignored", nullptr),
              (V{"xdg-open", "mailto:me@example.com"}));
    EXPECT_EQ(Platform_ShellCommand("readme.txt", nullptr, game.c_str()), (V{"xdg-open", game + "/readme.txt"}));
    // The full path also keeps xdg-open from taking the leading dash as an option.
    EXPECT_EQ(Platform_ShellCommand("-tricky.txt", nullptr, nullptr), (V{"xdg-open", game + "/-tricky.txt"}));
    // The backslash becomes a slash but the "." component is kept, hence /./ in the expected path.
    EXPECT_EQ(Platform_ShellCommand(".\\tool.sh", "one \"two three\"", game.c_str()),
              (V{game + "/./tool.sh", "one", "two three"}));
    EXPECT_EQ(Platform_ShellCommand(game.c_str(), nullptr, nullptr), (V{"xdg-open", game}));
    EXPECT_TRUE(Platform_ShellCommand("missing.txt", nullptr, game.c_str()).empty());
    EXPECT_TRUE(Platform_ShellCommand(nullptr, nullptr, nullptr).empty());
    EXPECT_FALSE(Platform_ShellExecute("missing.txt", nullptr, game.c_str()));
}

}  // namespace
