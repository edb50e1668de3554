// tools/input_files.py as a shell user meets it: its output read only in part by the next
// program of a pipe.
#include "Tools_Support.h"

using runner_test::RunResult;
using runner_test::TempDir;

TEST(ToolsInputFiles, ReadIntoAPipeThatClosesEarlyEndsQuietly) {
    TempDir dir;
    const std::string tool = std::string(KORVANE_SOURCE_DIR) + "/tools/input_files.py";
    // Frames enough to overflow a pipe's buffer, so the writer is still writing when head leaves.
    std::string frames = "[";
    for (int i = 0; i < 400; ++i) frames += std::string(i == 0 ? "" : ",") + "{\"key\": " + std::to_string(i) + "}";
    frames += "]";
    RunResult written = tools_test::RunTool("/usr/bin/env", dir, {"python3", tool, "playback", "frames.bin", frames});
    ASSERT_EQ(written.exitCode, 0) << written.err;
    RunResult r = tools_test::RunTool("/bin/sh", dir, {"-c", "python3 '" + tool + "' read frames.bin | head -n 2"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "") << "no traceback when the reader stops early";
    EXPECT_EQ(tools_test::CountLines(r.out), 2u) << "one frame a line";
    EXPECT_NE(r.out.find("\"key\": 1,"), std::string::npos) << r.out.substr(0, 200);
}
