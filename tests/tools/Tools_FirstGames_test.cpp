// The first games of examples/first-games, written from the README and the description reference
// with names instead of numbers: each builds with korvane-gamebuild and prints what it should in a
// headless run.
#include "Tools_Support.h"

using runner_test::ReadText;
using runner_test::RunResult;
using runner_test::TempDir;

namespace {

struct FirstGame {
    const char* file;
    std::string output;
};

// Builds an example into dir/game/data.win and runs it headless with its save area in dir.
RunResult BuildAndRun(const TempDir& dir, const std::string& example, std::string& output) {
    RunResult built = tools_test::RunTool(tools_test::GameBuild(), dir,
                                          {std::string(KORVANE_SOURCE_DIR) + "/examples/first-games/" + example, "-o",
                                           dir / "game/data.win"});
    EXPECT_EQ(built.exitCode, 0) << built.err;
    std::filesystem::create_directories(dir / "tmp");
    RunResult run = runner_test::RunRunner(dir.Path(), {"-game", dir / "game/data.win", "-headless", "-output", dir / "out.log"},
                                           {"XDG_DATA_HOME=" + (dir / "xdg"), "TMPDIR=" + (dir / "tmp"), "ALSOFT_DRIVERS=null"});
    output = ReadText(dir / "out.log");
    return run;
}

}  // namespace

TEST(ToolsFirstGames, EachPrintsWhatItShould) {
    const FirstGame games[] = {
        {"counter.txt", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n"},
        {"inheritance.txt", "parent: create\nparent: create\nchild: create\nstep of a parent\nstep of a child\n"},
        {"data.txt", "map: Korvane\nlist: 3 items, second 20\nbuffer: 1000 hi\nTEXTS: ababab 6\nruns: 1\n"},
    };
    for (const FirstGame& g : games) {
        SCOPED_TRACE(g.file);
        TempDir dir;
        std::string output;
        RunResult r = BuildAndRun(dir, g.file, output);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(output, g.output);
        EXPECT_EQ(r.err, "");
    }
}

TEST(ToolsFirstGames, TheIniFileOfTheDataGameCountsItsRuns) {
    TempDir dir;
    std::string output;
    BuildAndRun(dir, "data.txt", output);
    BuildAndRun(dir, "data.txt", output);
    EXPECT_NE(output.find("runs: 2\n"), std::string::npos) << output;
    EXPECT_NE(ReadText(dir / "xdg/korvane/FirstData/settings.ini").find("runs="), std::string::npos);
}
