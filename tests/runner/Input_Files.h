// The input-file helpers of tools/ (a Python script) as the tests call them: playback files
// written from frames in JSON, read back as JSON, and options.ini files with virtual buttons.
#pragma once

#include <gtest/gtest.h>

#include "support/RunnerLaunch.h"

#include <string>

namespace input_test {

inline std::string InputFilesTool() { return std::string(KORVANE_SOURCE_DIR) + "/tools/input_files.py"; }

// Runs the tool with its arguments; its standard output (the test fails on a non-zero exit).
inline std::string RunTool(const runner_test::GameFolder& folder, const std::vector<std::string>& args) {
    std::vector<std::string> all{"python3", InputFilesTool()};
    all.insert(all.end(), args.begin(), args.end());
    const runner_test::RunResult r = runner_test::RunRunner(folder.Root(), all, {}, "/usr/bin/env");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
}

inline void WritePlayback(const runner_test::GameFolder& folder, const std::string& path, const std::string& frames) {
    RunTool(folder, {"playback", path, frames});
}
inline std::string ReadPlayback(const runner_test::GameFolder& folder, const std::string& path) {
    return RunTool(folder, {"read", path});
}
inline void WriteOptions(const runner_test::GameFolder& folder, const std::string& buttons) {
    RunTool(folder, {"options", folder.GameDir() + "/options.ini", buttons});
}

}  // namespace input_test
