/*
 * Starts the built runner through a shell with -help and checks the exit code and the text it
 * prints.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

// Runs the real executable and returns its standard output and exit code.
static std::string RunRunner(const std::string& args, int* exitCode) {
    // The redirection folds standard error into the pipe, so the checks accept the text from
    // either stream.
    std::string cmd = std::string(KORVANE_RUNNER_PATH) + " " + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int status = pclose(p);
    *exitCode = WEXITSTATUS(status);
    return out;
}

TEST(RunnerCli, PrintsBannerAndUsage) {
    int code = -1;
    std::string out = RunRunner("-help", &code);
    EXPECT_EQ(code, 0);
    EXPECT_NE(out.find("Korvane Runner"), std::string::npos);
    EXPECT_NE(out.find("usage: korvane-runner"), std::string::npos);
}
