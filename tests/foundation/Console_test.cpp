/*
 * Checks where the two consoles send formatted text: to stdout unless the headless flag is set,
 * and to the file named by each console's own global. The tests set those globals, capture stdout
 * around the calls, then compare it and the files with the expected text.
 */
#include "foundation/Console.h"
#include "foundation/Console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace {

// A file that cannot be opened reads as an empty string, so tests for a missing file check the
// stream instead.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A temporary folder with the two log files named in it; the console globals are restored and
// the files removed afterwards.
class ConsoleTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so tmpl holds the real folder name
        // afterwards.
        std::string tmpl = testing::TempDir() + "console_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        out_ = dir_ + "/a.txt";
        debug_ = dir_ + "/b.txt";
        savedHeadless_ = g_bHeadless;
        savedOut_ = g_OutputFileName;
        savedDebug_ = g_DebugOutputFileName;
    }
    void TearDown() override {
        g_bHeadless = savedHeadless_;
        g_OutputFileName = savedOut_;
        g_DebugOutputFileName = savedDebug_;
        // The files go first because rmdir removes only an empty folder; removing one that was
        // never written just fails unnoticed.
        std::remove(out_.c_str());
        std::remove(debug_.c_str());
        rmdir(dir_.c_str());
    }
    std::string dir_, out_, debug_;
    bool savedHeadless_ = false;
    std::string savedOut_, savedDebug_;
};

}  // namespace

// The files are read with no closing call first, so each line must have reached its file when
// Output returns. Later lines are added after earlier ones.
TEST_F(ConsoleTest, EachConsoleWritesOnlyItsOwnFile) {
    g_OutputFileName = out_;
    g_DebugOutputFileName = debug_;
    testing::internal::CaptureStdout();
    g_pRunnerLog->Output("runner %d\n", 1);
    g_pUserConsole->Output("user %s\n", "two");
    g_pRunnerLog->Output("runner %d\n", 3);
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, "runner 1\nuser two\nrunner 3\n");
    EXPECT_EQ(ReadFile(debug_), "runner 1\nrunner 3\n");
    EXPECT_EQ(ReadFile(out_), "user two\n");
}

// Naming a file does not create it: the debug file stays absent because its console prints
// nothing.
TEST_F(ConsoleTest, WithoutFileNamesNothingIsWritten) {
    g_OutputFileName.clear();
    g_DebugOutputFileName = debug_;
    testing::internal::CaptureStdout();
    g_pUserConsole->Output("only on stdout\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "only on stdout\n");
    EXPECT_FALSE(std::ifstream(out_).good());
    EXPECT_FALSE(std::ifstream(debug_).good());
}

TEST_F(ConsoleTest, HeadlessSuppressesStdoutButFilesGetEveryLine) {
    g_bHeadless = true;
    g_OutputFileName = out_;
    g_DebugOutputFileName = debug_;
    testing::internal::CaptureStdout();
    g_pUserConsole->Output("first\n");
    g_pUserConsole->Output("second\n");
    g_pRunnerLog->Output("log\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(ReadFile(out_), "first\nsecond\n");
    EXPECT_EQ(ReadFile(debug_), "log\n");
}

// The text is formatted exactly once. If the result were used as a format again, the %d, %s and %n
// from the argument would be taken as conversions.
TEST_F(ConsoleTest, PercentSignsInTheTextReachTheFileUnchanged) {
    g_bHeadless = true;
    g_OutputFileName = out_;
    g_pUserConsole->Output("%s\n", "100%d done %s %n");
    g_pUserConsole->Output("50%% off\n");
    EXPECT_EQ(ReadFile(out_), "100%d done %s %n\n50% off\n");
}

// The 5001 characters must not be cut, and the next line must follow directly.
TEST_F(ConsoleTest, LongLineReachesTheFileWholeAsOnStdout) {
    g_DebugOutputFileName = debug_;
    const std::string line = std::string(5000, 'x') + "\n";
    testing::internal::CaptureStdout();
    g_pRunnerLog->Output("%s", line.c_str());
    g_pRunnerLog->Output("after\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), line + "after\n");
    EXPECT_EQ(ReadFile(debug_), line + "after\n");
}

TEST_F(ConsoleTest, NullFormatPrintsNothingAndUnopenableFileIsSkipped) {
    g_OutputFileName = dir_ + "/missing/folder/a.txt";
    testing::internal::CaptureStdout();
    g_pUserConsole->Output(nullptr);
    g_pUserConsole->Output("still printed\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "still printed\n");
}

TEST_F(ConsoleTest, ChecksAnswerTrueAndHeadlessMessageBoxDoesNotWait) {
    EXPECT_TRUE(g_pRunnerLog->Check(0, 0));
    EXPECT_TRUE(g_pUserConsole->Check(1, 2));
    g_bHeadless = true;
    // The headless flag is set first so that no box waits for an answer; the call returns 0.
    EXPECT_EQ(ShowMessageBox("Grüße, ñ"), 0);
    Console_Close();
}
