// How transfers go through the real runner: large and trickled bodies, redirects, time-outs,
// failures part way, the limit of eight at once, TLS, web images, and a game that ends while a
// request runs or while its name is looked up.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "HttpTestServer.h"

using namespace e2e;
using http_test::Async;
using http_test::Header;
using http_test::HttpGame;
using http_test::HttpGameSpec;
using http_test::HttpTestServer;
using http_test::Joined;
using runner_test::GameFolder;
using runner_test::GameRun;

namespace {

std::string Get(const std::string& url) { return Do("http_get", {Text(url)}); }

}  // namespace

// One table of server behaviours and what the HTTP event says of each.
TEST(Http_Transfers_EndToEnd, EachServerBehaviourGivesItsMap) {
    HttpTestServer server;
    const std::string closed = "http://127.0.0.1:" + std::to_string(http_test::ClosedPort()) + "/closed";
    struct Case {
        std::string url;
        std::string expected;  // "status http_status length first-bytes" of "result"
    };
    const std::vector<Case> cases = {
        // 300 KiB in 64 KiB chunks arrives whole.
        {server.Url("/chunked?size=307200"), "0 200 307200 abcdefghij"},
        // A redirect gives the final body; "url" stays the address asked.
        {server.Url("/redirect"), "0 200 5 hello"},
        // More than ten redirects fail.
        {server.Url("/loop"), "-1 302 0 "},
        // A body short of its Content-Length fails, keeping the status that arrived.
        {server.Url("/short"), "-1 200 10 0123456789"},
        // Nothing listens: fails at once, no status.
        {closed, "-1 0 0 "},
        // The server never answers: the stall time-out.
        {server.Url("/silent?for=20"), "-1 0 0 "},
        // An address refused by the parser.
        {"http://[::1/bad", "-1 0 0 "},
    };
    std::string start;
    for (const Case& c : cases) start += Get(c.url);
    HttpGameSpec g;
    g.start = start;
    g.events = static_cast<int>(cases.size());
    const std::string result = Call("ds_map_find_value", {Var("self.$async_load"), Text("result")});
    g.line = Joined({Async("url"), Async("status"), Async("http_status"), Call("string_length", {result}),
                     Call("string_copy", {result, Real(1), Real(10)})});
    GameFolder folder(HttpGame(g));
    const auto began = std::chrono::steady_clock::now();
    GameRun r = folder.Play({{}, {"KORVANE_HTTP_STALL_TIMEOUT=2"}, {}, true});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.find("timeout"), std::string::npos) << r.out;
    const std::vector<std::string> lines = Lines(r.out);
    for (const Case& c : cases) {
        std::string found = "missing";
        for (const std::string& l : lines)
            if (l.rfind(c.url + " ", 0) == 0) found = l.substr(c.url.size() + 1);
        EXPECT_EQ(found, c.expected) << c.url << "\n" << r.out;
    }
    // The stall time-out of 2 s, not the default 30 s.
    EXPECT_LT(seconds, 15.0);
    const std::string log = folder.RunnerLog();
    EXPECT_NE(log.find("HttpError:InternetCanonicalizeUrl: "), std::string::npos) << log;
    EXPECT_NE(log.find("HttpError:InternetReadFile: "), std::string::npos) << log;
    EXPECT_NE(log.find("HttpError:HttpSendRequest: "), std::string::npos) << log;
}

TEST(Http_Transfers_EndToEnd, HeadWaitsForNoBodyAndLoopbackSkipsTheProxy) {
    HttpTestServer server;
    HttpGameSpec g;
    // HEAD of an address whose GET has a body of 5 bytes: the headers alone end it.
    // The game times the request with its own clock, from the call to its event, in microseconds.
    g.start = Set("global.$a", Call("get_timer")) +
              Do("http_request", {Text(server.Url("/text")), Text("HEAD"), Real(-1), Text("")});
    g.line = Joined({Async("status"), Async("http_status"), Header("Content-Length"),
                     Call("get_timer") + Var("global.$a") + "    sub.v.v\n"});
    GameFolder folder(HttpGame(g));
    // A proxy that does not exist: loopback never goes through it.
    GameRun r =
        folder.Play({{},
                     {"http_proxy=http://127.0.0.1:1", "HTTP_PROXY=http://127.0.0.1:1", "KORVANE_HTTP_STALL_TIMEOUT=5"},
                     {},
                     true});
    const size_t last = r.out.rfind(' ');
    ASSERT_NE(last, std::string::npos) << r.out;
    EXPECT_EQ(r.out.substr(0, last), "-1 200 5") << r.out;
    // A transfer that waited for a body would stall for the 5 s given.
    EXPECT_LT(std::stod(r.out.substr(last + 1)), 4e6) << r.out;
}

TEST(Http_Transfers_EndToEnd, ARedirectKeepsTheFinalResponsesHeaders) {
    HttpTestServer server;
    HttpGameSpec g;
    g.start = Get(server.Url("/redirect"));
    g.line = Joined({Async("url"), Async("result"), Header("X-Twice"), Header("X-First")});
    GameFolder folder(HttpGame(g));
    GameRun r = folder.Play({});
    EXPECT_EQ(r.out, server.Url("/redirect") + " hello first undefined\n");
}

TEST(Http_Transfers_EndToEnd, ATrickledBodyGivesRisingProgressEvents) {
    HttpTestServer server;
    HttpGameSpec g;
    g.start = Get(server.Url("/trickle"));
    g.progress = Show(
        Joined({Text("progress"), Async("status"), Async("sizeDownloaded"), Async("contentLength"), Async("url")}));
    g.line = Joined({Text("done"), Async("status"),
                     Call("string_length", {Call("ds_map_find_value", {Var("self.$async_load"), Text("result")})})});
    GameFolder folder(HttpGame(g));
    GameRun r = folder.Play({});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<long> sizes;
    for (const std::string& l : Lines(r.out)) {
        if (l.rfind("progress ", 0) != 0) continue;
        EXPECT_EQ(l.substr(l.size() - server.Url("/trickle").size() - 5), "2000 " + server.Url("/trickle")) << l;
        EXPECT_EQ(l.substr(0, 11), "progress 1 ");
        sizes.push_back(std::atol(l.c_str() + 11));
    }
    ASSERT_GE(sizes.size(), 3u) << r.out;
    EXPECT_TRUE(std::is_sorted(sizes.begin(), sizes.end())) << r.out;
    EXPECT_LT(sizes.front(), sizes.back()) << r.out;
    EXPECT_NE(r.out.find("done 0 2000\n"), std::string::npos) << r.out;
}

TEST(Http_Transfers_EndToEnd, ALengthPast32BitsIsReportedWhole) {
    HttpTestServer server;
    HttpGameSpec g;
    g.start = Get(server.Url("/huge"));
    g.progress = Show(Joined({Text("progress"), Async("contentLength")}));
    g.line = Joined({Text("done"), Async("status"), Async("http_status")});
    GameFolder folder(HttpGame(g));
    GameRun r = folder.Play({});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("progress 5368709120\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("done -1 200\n"), std::string::npos) << r.out;
}

TEST(Http_Transfers_EndToEnd, EightRunAtOnceAndTheRestStartOldestFirst) {
    HttpTestServer server;
    // Request n holds for 1 + 0.3 n s, so the first eight end one after another, steps apart.
    std::string start;
    for (int n = 0; n < 10; ++n) {
        char hold[32];
        std::snprintf(hold, sizeof hold, "%.1f", 1.0 + n * 0.3);
        start += Get(server.Url("/slow?n=" + std::to_string(n) + "&for=" + hold));
    }
    HttpGameSpec g;
    g.start = start;
    g.events = 10;
    g.line = Async("result");
    // Halfway through the first hold the server has seen exactly eight.
    g.eachStep = IfGlobal("steps", 15, Do("http_get", {Text(server.Url("/mark"))}), "mark");
    g.events = 11;
    GameFolder folder(HttpGame(g));
    GameRun r = folder.Play({});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> arrivals = Lines(server.Arrivals());
    ASSERT_EQ(arrivals.size(), 11u) << server.Arrivals();
    // The first eight arrive in any order; then the mark (made while eight ran) waits behind
    // the two older ones, which start oldest first as slots free up.
    std::vector<std::string> first(arrivals.begin(), arrivals.begin() + 8);
    std::sort(first.begin(), first.end());
    for (int n = 0; n < 8; ++n) EXPECT_EQ(first[n].substr(0, 16), "arrive /slow?n=" + std::to_string(n));
    EXPECT_EQ(arrivals[8].substr(0, 16), "arrive /slow?n=8");
    EXPECT_EQ(arrivals[9].substr(0, 16), "arrive /slow?n=9");
    EXPECT_EQ(arrivals[10], "arrive /mark");
}

TEST(Http_Transfers_EndToEnd, HttpsVerifiesAgainstTheGivenAuthorities) {
    HttpTestServer server(true);
    HttpGameSpec g;
    g.start = Get(server.Url("/text", "https")) + Get(server.Url("/text", "https", "localhost"));
    g.events = 2;
    g.line = Joined({Async("status"), Async("http_status"), Async("result")});
    GameFolder folder(HttpGame(g));
    // Without the test's authority: refused.
    GameRun refused = folder.Play({{}, {"SSL_CERT_FILE=" + server.CertFile()}, {}, true});
    EXPECT_EQ(refused.out, "-1 0 \n-1 0 \n");
    EXPECT_NE(folder.RunnerLog().find("HttpError:HttpSendRequest: "), std::string::npos) << folder.RunnerLog();
    // With it: both names verify.
    GameRun accepted = folder.Play({{}, {"KORVANE_HTTP_CA_FILE=" + server.CertFile()}, {}, true});
    EXPECT_EQ(accepted.out, "0 200 hello\n0 200 hello\n");
}

TEST(Http_Transfers_EndToEnd, WebImagesBecomeSpritesAndBackgrounds) {
    HttpTestServer server;
    const std::string png = server.Url("/png?w=8&h=4");
    const std::string start =
        Set("global.$a", Call("sprite_add", {Text(png), Real(2), Real(0), Real(0), Real(0), Real(0)})) +
        Set("global.$b", Call("background_add", {Text(png), Real(0), Real(0)})) +
        Set("global.$c",
            Call("sprite_add", {Text(server.Url("/missing")), Real(1), Real(0), Real(0), Real(0), Real(0)}));
    // Each image event prints its map; after the third, the sizes of what arrived.
    const std::string sizes = Show(Joined(
        {Text("final"), Call("sprite_get_width", {Var("global.$a")}), Call("sprite_get_number", {Var("global.$a")}),
         Call("background_get_width", {Var("global.$b")}), Call("sprite_get_number", {Var("global.$c")})}));
    const std::string loaded = Show(Joined({Text("image"), Async("id"), Async("status"), Async("http_status")})) +
                               Increment("done") + IfGlobal("done", 3, sizes + Do("game_end"), "images_done");
    HttpGameSpec g;
    g.start = start;
    g.events = 100;
    g.more = Entry("ctl_image", loaded);
    g.extraEvents = "  event other image_loaded code=ctl_image\n";
    GameFolder folder(HttpGame(g));
    GameRun r = folder.Play({});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 4u) << r.out;
    // The 404 leaves its sprite (1) empty; sprite 0 and background 0 are in.
    EXPECT_EQ(lines.back(), "final 4 2 8 0") << r.out;
    lines.pop_back();
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"image 0 0 200", "image 0 0 200", "image 1 0 404"})) << r.out;
}

TEST(Http_Transfers_EndToEnd, GameEndDuringARequestExitsAtOnce) {
    HttpTestServer server;
    HttpGameSpec g;
    g.start = Get(server.Url("/silent?for=60"));
    g.eachStep = IfGlobal("steps", 3, Say("ending") + Do("game_end"), "end_now");
    GameFolder folder(HttpGame(g));
    const auto began = std::chrono::steady_clock::now();
    GameRun r = folder.Play({});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "ending\n");
    // The server stays silent for 60 s and a stalled transfer gives up after 30: a run that
    // waited for either would take that long. Starting the runner under load takes a few seconds.
    EXPECT_LT(seconds, 15.0);
}

// A name whose look-up never comes back (the test library makes "unanswered.test" take 30 s) holds
// up neither the end of the game nor the connect time-out: both stop the transfer at once.
TEST(Http_Transfers_EndToEnd, AnUnansweredNameLookUpHoldsUpNothing) {
    const char* asan = std::getenv("ASAN_OPTIONS");
    // The library goes ahead of the system's; under the address sanitizer its run-time may then
    // come second. No proxy looks the name up in the runner's place.
    const std::vector<std::string> env = {
        std::string("LD_PRELOAD=") + KORVANE_TEST_SLOWLOOKUP,
        std::string("ASAN_OPTIONS=") + (asan != nullptr ? std::string(asan) + ":" : "") + "verify_asan_link_order=0",
        "http_proxy=",
        "HTTP_PROXY=",
        "all_proxy=",
        "ALL_PROXY="};
    const std::string url = "http://unanswered.test:8080/";
    struct Case {
        const char* what;
        HttpGameSpec game;
        std::vector<std::string> env;
        std::string out;
    };
    HttpGameSpec ending;
    ending.start = Get(url);
    ending.eachStep = IfGlobal("steps", 3, Say("ending") + Do("game_end"), "end_now");
    HttpGameSpec timing;
    timing.start = Get(url);
    timing.line = Joined({Async("status"), Async("http_status")});
    std::vector<std::string> timingEnv = env;
    timingEnv.emplace_back("KORVANE_HTTP_CONNECT_TIMEOUT=2");
    const std::vector<Case> cases = {
        {"game_end during the look-up", ending, env, "ending\n"},
        {"the connect time-out during the look-up", timing, timingEnv, "-1 0\n"},
    };
    for (const Case& c : cases) {
        GameFolder folder(HttpGame(c.game));
        std::vector<std::string> runEnv = c.env;
        runEnv.push_back("KORVANE_TEST_LOOKUP_MARK=" + folder.Path("lookups"));
        const auto began = std::chrono::steady_clock::now();
        GameRun r = folder.Play({{}, runEnv, {}, true});
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        EXPECT_EQ(r.exitCode, 0) << c.what << "\n" << r.err;
        EXPECT_EQ(r.out, c.out) << c.what;
        // Waiting for the look-up would take its 30 s; starting the runner under load takes a few.
        EXPECT_LT(seconds, 15.0) << c.what;
        EXPECT_EQ(runner_test::ReadText(folder.Path("lookups")), "slow\n") << c.what;
    }
}

// A thread whose transfer ended starts the next waiting one at once, not at the next step: 96
// short requests, eight at a time, end within a few steps (starting eight a step would take 12).
TEST(Http_Transfers_EndToEnd, WaitingRequestsStartWithoutWaitingForAStep) {
    HttpTestServer server;
    std::string start;
    for (int n = 0; n < 96; ++n) start += Get(server.Url("/text"));
    HttpGameSpec g;
    g.start = start;
    g.events = 96;
    g.line = Joined({Async("status"), Var("global.$steps")});
    GameFolder folder(HttpGame(g));
    GameRun r = folder.Play({});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 96u) << r.out;
    for (const std::string& line : lines) EXPECT_EQ(line.substr(0, 2), "0 ") << line;
    EXPECT_LT(std::stoi(lines.back().substr(2)), 8) << r.out;
}
