// What a hostile server can do to a game's requests: bodies that never end are held only as far
// as the memory budget allows (the request fails and keeps nothing, the game goes on and gets the
// memory back), a large body is not copied whole on its way to its text, and a malformed header
// fails its request with the reason logged. Downloads into names the save area refuses say so on
// the runner log.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "HttpTestServer.h"
#include "support/PeakMemory.h"

using namespace e2e;
using http_test::Async;
using http_test::HttpGame;
using http_test::HttpGameSpec;
using http_test::HttpTestServer;
using http_test::Joined;
using runner_test::GameFolder;
using runner_test::GameRun;

namespace {

constexpr int kBudgetMiB = 64;

// A game that asks for `endless` bodies that never end and prints "done <status> <length of
// result>" for each answer; once all of them are in, it makes a buffer of most of the budget
// ("buffer <id>": -1 unless the bodies gave their memory back) and asks for a short text, whose
// answer ends the game.
std::string EndlessGame(const HttpTestServer& server, int endless) {
    HttpGameSpec g;
    g.start = Set("global.$c", Num(0));
    for (int i = 0; i < endless; ++i) g.start += Do("http_get", {Text(server.Url("/endless"))});
    g.events = endless + 1;
    const std::string result = Call("ds_map_find_value", {Var("self.$async_load"), Text("result")});
    g.line = Joined({Text("done"), Async("status"), Call("string_length", {result})});
    const std::string after =
        Show(Joined({Text("buffer"), Call("buffer_create", {Real((kBudgetMiB - 16) << 20), Real(1), Real(1)})})) +
        Do("http_get", {Text(server.Url("/text"))}) + Set("global.$c", Num(1));
    g.eachStep = IfGlobal("c", 0, IfGlobal("done", endless, after, "all_endless"), "not_yet");
    return HttpGame(g);
}

// The peak is measured where it means something: the sanitizer's shadow memory swamps it.
#ifdef KORVANE_SANITIZE
const std::vector<std::string> kLauncher;
constexpr bool kMeasurePeak = false;
#else
const std::vector<std::string> kLauncher = runner_test::kPeakLauncher;
constexpr bool kMeasurePeak = true;
#endif

}  // namespace

// Bodies that never end, one and then four at once, under a budget of 64 MiB: each fails with
// status -1 and an empty result as soon as the budget would be passed (the runner log says so),
// the memory comes back to the budget, the game goes on, and the process stays within the budget
// of what a game without requests takes.
TEST(Http_Limits_EndToEnd, EndlessBodiesFailAtTheMemoryBudget) {
    HttpTestServer server;
    const std::vector<std::string> budget = {"-memorybudget", std::to_string(kBudgetMiB)};
    HttpGameSpec idle;
    idle.start = Do("http_get", {Text(server.Url("/text"))});
    GameFolder base(HttpGame(idle));
    const runner_test::RunResult b = base.Start({budget, {}, kLauncher, true});
    ASSERT_EQ(b.exitCode, 0) << b.err;
    if (kMeasurePeak) {
        ASSERT_GT(runner_test::PeakBytes(b.err), 0) << b.err;
    }
    for (int endless : {1, 4}) {
        SCOPED_TRACE(endless);
        GameFolder folder(EndlessGame(server, endless));
        const runner_test::RunResult r = folder.Start({budget, {}, kLauncher, true});
        const std::string out = folder.Output();
        EXPECT_EQ(r.exitCode, 0) << r.err << out;
        std::string expected;
        for (int i = 0; i < endless; ++i) expected += "done -1 0\n";
        expected += "buffer 0\ndone 0 5\n";
        EXPECT_EQ(out, expected);
        const std::string log = folder.RunnerLog();
        EXPECT_EQ(CountOf(log, "HttpError:InternetReadFile: the response body passes the memory budget after "),
                  endless)
            << log;
        if (kMeasurePeak) {
            EXPECT_LT(runner_test::PeakBytes(r.err), runner_test::PeakBytes(b.err) + (int64_t(kBudgetMiB + 32) << 20))
                << r.err << b.err;
        }
    }
}

// A download into a name the save area refuses answers with status -1 and writes nothing; the
// runner log says which name was refused.
TEST(Http_Limits_EndToEnd, GetFileIntoARefusedNameIsLogged) {
    HttpTestServer server;
    HttpGameSpec g;
    g.start = Do("http_get_file", {Text(server.Url("/text")), Text("")}) +
              Do("http_get_file", {Text(server.Url("/text")), Text("/proc/self/korvane-refused")});
    g.events = 2;
    g.line = Joined({Async("status"), Async("http_status")});
    GameFolder folder(HttpGame(g));
    GameRun r = folder.Play({});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "-1 200\n-1 200\n");
    const std::string log = folder.RunnerLog();
    EXPECT_EQ(CountOf(log, "http_get_file: not allowing a download into '"), 2) << log;
    EXPECT_NE(log.find("'/proc/self/korvane-refused'"), std::string::npos) << log;
}

// A large body that fits the budget arrives whole, and its text is made from the body where it
// lies: the process holds the body and its text, not a third copy between them.
TEST(Http_Limits_EndToEnd, ALargeBodyBecomesItsTextWithoutAnotherCopy) {
    constexpr int kSize = 48 << 20;
    HttpTestServer server;
    const std::vector<std::string> budget = {"-memorybudget", "256"};
    HttpGameSpec idle;
    idle.start = Do("http_get", {Text(server.Url("/text"))});
    GameFolder base(HttpGame(idle));
    const runner_test::RunResult b = base.Start({budget, {}, kLauncher, true});
    ASSERT_EQ(b.exitCode, 0) << b.err;
    HttpGameSpec g;
    g.start = Do("http_get", {Text(server.Url("/chunked?size=" + std::to_string(kSize)))});
    const std::string result = Call("ds_map_find_value", {Var("self.$async_load"), Text("result")});
    g.line = Joined({Async("status"), Call("string_length", {result})});
    GameFolder folder(HttpGame(g));
    const runner_test::RunResult r = folder.Start({budget, {}, kLauncher, true});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(folder.Output(), "0 " + std::to_string(kSize) + "\n");
    // The body and its text, and some room for the transfer's own buffers.
    if (kMeasurePeak) {
        EXPECT_LT(runner_test::PeakBytes(r.err), runner_test::PeakBytes(b.err) + 2 * int64_t(kSize) + (24 << 20))
            << r.err << b.err;
    }
}

// libcurl refuses a response whose header lines hold a zero byte before any of them is handed
// on, so such a response cannot be taken without that header: the request fails as a whole, with
// the reason on the runner log, and the game goes on.
TEST(Http_Limits_EndToEnd, AZeroByteInAResponseHeaderFailsTheRequestAndSaysWhy) {
    HttpTestServer server;
    HttpGameSpec g;
    g.start = Do("http_get", {Text(server.Url("/headers?lines=3"))}) + Do("http_get", {Text(server.Url("/text"))});
    g.events = 2;
    const std::string result = Call("ds_map_find_value", {Var("self.$async_load"), Text("result")});
    g.line = Joined({Async("status"), Async("http_status"), Call("string_length", {result})});
    GameFolder folder(HttpGame(g));
    GameRun r = folder.Play({});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> lines = Lines(r.out);
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"-1 200 0", "0 200 5"})) << r.out;
    EXPECT_NE(folder.RunnerLog().find("HttpError:HttpSendRequest: Nul byte in header"), std::string::npos)
        << folder.RunnerLog();
}
