// A long load says how far it is on the runner log: a large game file gives a few lines with
// the share of the file loaded, rising to 100%, and one when the game is ready; a small one
// gives none.
#include <gtest/gtest.h>

#include "GameDesc.h"
#include "support/GameCode.h"
#include "support/RunnerLaunch.h"

#include <regex>

using namespace e2e;
using namespace runner_test;

namespace {
const std::string kDescription = "format 16\nname \"Large\"\ncode\n" + Entry("room_code", Say("loaded")) +
                                 "end\nrooms\nroom first creation=room_code\nend\nroom_order first\n";

// The percentages of the progress lines of a run's log, in order.
std::vector<int> ProgressPercents(const std::string& log) {
    std::vector<int> percents;
    static const std::regex line(R"(Loading the game file: (\d+)% \([0-9.]+ of [0-9.]+ MB\) after [0-9.]+ s\n)");
    for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it)
        percents.push_back(std::stoi((*it)[1]));
    return percents;
}
}  // namespace

TEST(GameFile_LoadProgress_EndToEnd, LargeFileLogsAFewRisingLinesAndSmallOneNone) {
    struct Case {
        const char* what;
        std::vector<size_t> strings;  // sizes of extra texts in the strings chunk
        bool progress;
    };
    const Case cases[] = {
        {"a small game", {}, false},
        {"a game just under the size that reports", {size_t{3} << 20}, false},
        {"a large game", {size_t{3} << 20, size_t{3} << 20}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameFolder g;
        CGameBuilder b;
        std::string error;
        ASSERT_TRUE(GameDesc_Parse(kDescription, b, &error)) << error;
        for (size_t i = 0; i < c.strings.size(); ++i)
            b.AddString(std::string(c.strings[i], static_cast<char>('a' + i)));
        g.Write(b);
        const RunResult r = g.Run();
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(g.Output(), "loaded\n");
        const std::string log = g.RunnerLog();
        const std::vector<int> percents = ProgressPercents(log);
        if (!c.progress) {
            EXPECT_EQ(log.find("Loading the game file"), std::string::npos) << log;
            continue;
        }
        ASSERT_FALSE(percents.empty()) << log;
        EXPECT_LE(percents.size(), 10u) << "a few lines, not one per chunk";
        EXPECT_EQ(percents.back(), 100);
        for (size_t i = 1; i < percents.size(); ++i) EXPECT_GT(percents[i], percents[i - 1]);
        // Then one line when the game is ready, before it starts.
        const size_t ready = log.find("Loading the game file: ready (6.0 MB) after ");
        ASSERT_NE(ready, std::string::npos) << log;
        EXPECT_LT(log.rfind("Loading the game file: 100%"), ready);
        EXPECT_LT(ready, log.find("StartGame()"));
    }
}
