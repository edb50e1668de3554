// How a headless run ends: its exit code follows the errors the runner reported (not what a game
// stored in error_occurred), and a name of the code that cannot be bound at load is a fatal error
// report with exit code 1.
#include <gtest/gtest.h>

#include "E2E_Support.h"

using namespace e2e;
using runner_test::GameRun;

namespace {

// A game whose first room's creation code is `body`; the headless run ends right after it.
std::string GameWithRoomCode(const std::string& body) {
    return "format 16\nname \"ExitCodes\"\ncode\n" + Entry("room_code", body) + R"(end
rooms
room first creation=0
end
room_order 0
)";
}

}  // namespace

TEST(E2E_ExitCodes, ExitCodeFollowsReportedErrorsNotErrorOccurred) {
    struct Case {
        const char* name;
        std::string body;
        int exitCode;
    };
    const std::string setHalf = "    push.d 0.5\n    conv.d.v\n" + Store("self.$error_occurred");
    const Case cases[] = {
        {"error_occurred set by the game", setHalf + Show(Var("self.$error_occurred")), 0},
        {"a reported error the game then clears",
         Do("ds_list_size", {Num(7)}) + Set("self.$error_occurred", Num(0)) + Show(Var("self.$error_occurred")), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameRun r = RunHeadless(GameWithRoomCode(c.body));
        EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
        EXPECT_EQ(r.out.find("ERROR!!!") != std::string::npos, c.exitCode != 0) << r.out;
    }
}

TEST(E2E_ExitCodes, UnboundNamesAreFatalLoadErrorsReportedWhole) {
    // Names longer than any fixed message buffer must reach both the report and the one-line
    // message whole.
    const std::string longName = "no_such_" + std::string(1500, 'x') + "_end";
    struct Case {
        const char* kind;
        std::string body;
    };
    const Case cases[] = {
        {"function", Do(longName)},
        {"variable", Var("self.$" + longName) + "    popz.v\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // The builder refuses such names unless its checks are off.
        GameRun r = RunHeadless("checks off\n" + GameWithRoomCode(Say("the game ran") + c.body));
        EXPECT_EQ(r.exitCode, 1) << r.err;
        const std::string unable = std::string("Unable to find ") + c.kind + " " + longName;
        // The fatal report on the user console, in the report's form.
        EXPECT_EQ(r.out, "ERROR!!! :: Error on load\n" + unable + "\n\n");
        // The start-up failure's one line on standard error, not cut.
        const size_t line = r.err.find("korvane-runner: ");
        ASSERT_NE(line, std::string::npos) << r.err;
        const std::string oneLine = r.err.substr(line, r.err.find('\n', line) - line);
        EXPECT_NE(oneLine.find(unable), std::string::npos) << oneLine;
    }
}
