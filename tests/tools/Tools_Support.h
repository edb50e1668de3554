// Runs the tool commands (korvane-gamebuild, korvane-asm) as a user does, on files in a private
// folder, and collects their output and exit code.
#pragma once

#include <gtest/gtest.h>

#include "runner/RunnerTestUtil.h"

namespace tools_test {

inline std::string GameBuild() { return std::string(KORVANE_BUILD_DIR) + "/tools/korvane-gamebuild"; }
inline std::string Asm() { return std::string(KORVANE_BUILD_DIR) + "/tools/korvane-asm"; }

// Runs a tool in dir with the arguments.
inline runner_test::RunResult RunTool(const std::string& tool, const runner_test::TempDir& dir,
                                      const std::vector<std::string>& args) {
    return runner_test::RunRunner(dir.Path(), args, {}, tool);
}

inline size_t CountLines(const std::string& text) {
    size_t n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

}  // namespace tools_test
