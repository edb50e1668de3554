// The runner against hostile peers on loopback: frames announced and never sent, frames past the
// memory budget, an HTTP body that never ends, a flood of small frames and of raw bytes, places
// of a server and of the debugger held without a login, and a reliable-datagram peer that never
// acknowledges. The game keeps stepping through all of them: it measures the longest time
// between two of its steps, and the runner's peak memory is read from /usr/bin/time.
#include <algorithm>
#include <functional>
#include <future>
#include <regex>

#include "HttpTestServer.h"
#include "NetGame.h"
#include "support/PeakMemory.h"
#include "support/PythonRun.h"

namespace {

using namespace net_test;

const std::string kPeer = std::string(KORVANE_SOURCE_DIR) + "/tests/net/hostile_peer.py";
const std::string kHeader = std::string(KORVANE_SOURCE_DIR) + "/src/net/Network_Protocol.h";

// The longest time between two steps that a game under attack may see (the sanitizer build runs
// these tests too), and what its peak memory must stay under (an attack that works takes GiBs).
constexpr double kLongestStepGap = 1e6;
constexpr int64_t kSmallPeak = 512LL << 20;

std::string RunPeer(const std::string& scenario, int port, int port2 = 0, double seconds = 3.0) {
    return Python_Run("python3 " + kPeer + " " + kHeader + " " + scenario + " " + std::to_string(port) + " " +
                      std::to_string(port2) + " " + std::to_string(seconds) + " 2>&1");
}

std::string IfEqual(const std::string& a, const std::string& b, const std::string& body, const std::string& label) {
    return a + b + "    set.v.v eq\n    bf " + label + "\n" + body + label + ":\n";
}
std::string IfNotEqual(const std::string& a, const std::string& b, const std::string& body, const std::string& label) {
    return a + b + "    set.v.v eq\n    bt " + label + "\n" + body + label + ":\n";
}
std::string Const(const char* name) { return std::string("    push.i ") + name + "\n    conv.i.v\n"; }
std::string Add(const std::string& global, const std::string& value) {
    return SetGlobal(global, Global(global) + value + "    add.v.v\n");
}

// Keeps the longest time between two steps in global.longest (microseconds of the game's clock).
std::string TrackLongestGap() {
    const std::string since = Call("get_timer", {}) + Global("t0") + "    sub.v.v\n";
    return SetGlobal("longest", Call("max", {Global("longest"), since})) + SetGlobal("t0", Call("get_timer", {}));
}
// Prints "longest N" and ends the game.
std::string End() {
    return TrackLongestGap() + Show(Concat({Text("longest "), Str(Global("longest"))})) + Do("game_end");
}

// A game of one object: `create` in its create event, `step` in its step event (which also keeps
// the longest gap and ends the game "time over" after `seconds`), `async` in its networking
// event. Globals: the given ones and t0, longest, begin, buf (a grow buffer), other, steps.
std::string HostileGame(const std::vector<std::string>& vars, const std::string& create, const std::string& step,
                        const std::string& async, int seconds = 100) {
    std::string header = "format 16\nname \"Hostile\"\n";
    for (const std::string& v : vars) header += "variable global " + v + "\n";
    for (const char* v : {"t0", "longest", "begin", "buf", "other", "steps"})
        header += std::string("variable global ") + v + "\n";
    const std::string createCode = SetGlobal("longest", Num(0)) + SetGlobal("t0", Call("get_timer", {})) +
                                   SetGlobal("begin", Call("get_timer", {})) + SetGlobal("steps", Num(0)) +
                                   SetGlobal("other", Text("")) +
                                   SetGlobal("buf", CallInts("buffer_create", {256, 1, 1})) + create;
    const std::string late = Call("get_timer", {}) + Global("begin") + "    sub.v.v\n    push.i " +
                             std::to_string(seconds) + "000000\n    set.i.v gt\n    bf not_late\n" + Say("time over") +
                             End() + "not_late:\n";
    const std::string stepCode = TrackLongestGap() + Increment("steps") + late + step;
    return header + "code\n" + Entry("h_create", createCode) + Entry("h_step", stepCode) + Entry("h_async", async) +
           "end\nobjects\nobject obj_h\n  event create code=h_create\n  event step code=h_step\n"
           "  event other networking code=h_async\nend\nrooms\nroom first speed=60\n  instance obj_h 0 0\n"
           "end\nroom_order first\n";
}

// In the networking event: the data event's buffer as a text in global.other, then `body` when it
// is "end".
std::string OnEnd(const std::string& body) {
    return IfNumber(Key("type"), 3,
                    SetGlobal("other", Call("buffer_read", {Key("buffer"), Const("buffer_string")})) +
                        IfText(Global("other"), "end", body, "said_end"),
                    "data_end");
}

// In the networking event of a data event of a raw stream whose byte i is i % 251: counts the
// bytes in global.total and, in global.bad, the events whose first or last byte is not the one
// that place of the stream holds.
std::string RawStreamCheck() {
    const std::string u8 = Const("buffer_u8");
    return SetGlobal("size", Key("size")) +
           IfNotEqual(Call("buffer_peek", {Key("buffer"), Num(0), u8}),
                      Global("total") + "    push.i 251\n    mod.i.v\n", Increment("bad"), "first_ok") +
           IfNotEqual(Call("buffer_peek", {Key("buffer"), Global("size") + "    push.i 1\n    sub.i.v\n", u8}),
                      Global("total") + Global("size") +
                          "    add.v.v\n    push.i 1\n    sub.i.v\n    push.i 251\n    mod.i.v\n",
                      Increment("bad"), "last_ok") +
           Add("total", Global("size"));
}

double Longest(const std::string& out) {
    for (const std::string& line : Lines(out))
        if (line.rfind("longest ", 0) == 0) return std::stod(line.substr(8));
    return -1;
}
std::string WithoutLongest(const std::string& out) {
    std::string s;
    for (const std::string& line : Lines(out))
        if (line.rfind("longest ", 0) != 0) s += line + "\n";
    return s;
}
// The end of a runner log (its start is the runner's start-up).
std::string Tail(const std::string& log) { return log.size() > 3000 ? log.substr(log.size() - 3000) : log; }
int Matches(const std::string& text, const std::string& pattern) {
    const std::regex re(pattern);
    return static_cast<int>(std::distance(std::sregex_iterator(text.begin(), text.end(), re), std::sregex_iterator()));
}

// A run of a game beside a peer that starts once the game's first port is bound.
struct AttackRun {
    runner_test::RunResult runner;
    std::string out, log, peer;
    int64_t peak = -1;
};
AttackRun RunAttack(const std::string& game, const std::vector<std::string>& args, int port,
                    const std::function<std::string()>& peer) {
    runner_test::GameFolder folder;
    AttackRun r;
    if (!folder.Describe(game)) return r;
    auto run = std::async(std::launch::async, [&] {
        return folder.Start({args, {}, runner_test::kPeakLauncher, true});
    });
    EXPECT_TRUE(WaitForPortTaken(port)) << "the game did not start its server";
    r.peer = peer();
    r.runner = run.get();
    r.out = folder.Output();
    r.log = folder.RunnerLog();
    r.peak = runner_test::PeakBytes(r.runner.err);
    return r;
}

// 100 connections to a greeting server (half of them logged in) and 100 to a raw server each
// announce a frame of 64 MiB and send 17 bytes of it: nothing is reserved on their word, the
// game keeps stepping, and all of them come and go as usual.
TEST(NetworkHostile, FramesAnnouncedAndNeverSentReserveNothing) {
    const int framed = FreePort(), raw = FreePort();
    const std::string game = HostileGame({"srv", "raw", "connects"},
                                         SetGlobal("connects", Num(0)) +
                                             SetGlobal("srv", CallInts("network_create_server", {0, framed, 200})) +
                                             SetGlobal("raw", CallInts("network_create_server_raw", {0, raw, 200})),
                                         "",
                                         IfNumber(Key("type"), 1, Increment("connects"), "on_connect") +
                                             OnEnd(Show(Concat({Text("connects "), Str(Global("connects"))})) + End()));
    const AttackRun r = RunAttack(game, {}, framed, [&] { return RunPeer("huge_frames", framed, raw, 3.0); });
    SCOPED_TRACE("game:\n" + r.out + "\npeer:\n" + r.peer + "\nlog:\n" + Tail(r.log));
    EXPECT_EQ(r.runner.exitCode, 0) << r.runner.err;
    EXPECT_EQ(r.peer, "peer: announced on 200 connections\n");
    // 50 logins, 100 raw clients, and the client that says "end".
    EXPECT_EQ(WithoutLongest(r.out), "connects 151\n");
    EXPECT_GE(Longest(r.out), 0) << "the game did not end by itself";
    EXPECT_LT(Longest(r.out), kLongestStepGap);
    EXPECT_GT(r.peak, 0);
    EXPECT_LT(r.peak, kSmallPeak);
}

// A frame that really comes and passes the memory budget drops its connection, on a greeting
// server and on a raw server alike: a line on the runner log and the disconnect event, and the
// game goes on (a later client is served).
TEST(NetworkHostile, FramesPastTheBudgetDropTheirConnection) {
    const int framed = FreePort(), raw = FreePort();
    auto which = [](const std::string& what) {
        return IfEqual(Key("id"), Global("srv"), Say(what + " framed"), what + "_framed") +
               IfEqual(Key("id"), Global("raw"), Say(what + " raw"), what + "_raw");
    };
    const std::string game = HostileGame({"srv", "raw"},
                                         SetGlobal("srv", CallInts("network_create_server", {0, framed, 8})) +
                                             SetGlobal("raw", CallInts("network_create_server_raw", {0, raw, 8})),
                                         "",
                                         IfNumber(Key("type"), 1, which("connect"), "on_connect") +
                                             IfNumber(Key("type"), 2, which("gone"), "on_gone") + OnEnd(End()));
    const AttackRun r =
        RunAttack(game, {"-memorybudget", "16"}, framed, [&] { return RunPeer("budget_frames", framed, raw); });
    SCOPED_TRACE("game:\n" + r.out + "\npeer:\n" + r.peer + "\nlog:\n" + Tail(r.log));
    EXPECT_EQ(r.runner.exitCode, 0) << r.runner.err;
    EXPECT_EQ(r.peer, "peer: framed sender dropped\npeer: raw sender dropped\n");
    EXPECT_EQ(WithoutLongest(r.out), "connect framed\ngone framed\nconnect raw\ngone raw\nconnect framed\n");
    EXPECT_EQ(Matches(r.log, R"(Client\(\d+\) Dropped: frame of \d+ bytes passes the memory budget\n)"), 2);
    EXPECT_LT(Longest(r.out), kLongestStepGap);
    EXPECT_LT(r.peak, kSmallPeak);
}

// The same for a socket the game made and connected itself: the frame goes, the line says so,
// and the game goes on.
TEST(NetworkHostile, AFramePastTheBudgetDropsTheGamesOwnSocket) {
    const int port = FreePort();
    auto peer = std::async(std::launch::async, [&] { return RunPeer("budget_server", port); });
    EXPECT_TRUE(WaitForPortTaken(port)) << "the peer did not listen";
    const std::string game = HostileGame(
        {"sock"}, SetGlobal("sock", CallInts("network_create_socket", {0})),
        IfNumber(Global("steps"), 5,
                 Show(Concat({Text("connect "),
                              Str(Call("network_connect_raw", {Global("sock"), Text("127.0.0.1"), Num(port)}))})),
                 "connect") +
            IfNumber(Global("steps"), 720, Say("alive") + End(), "done"),
        "");
    runner_test::GameFolder folder;
    ASSERT_TRUE(folder.Describe(game));
    const runner_test::RunResult run = folder.Start({{"-memorybudget", "16"}, {}, runner_test::kPeakLauncher, true});
    const std::string out = folder.Output(), log = folder.RunnerLog(), peerOut = peer.get();
    SCOPED_TRACE("game:\n" + out + "\npeer:\n" + peerOut + "\nlog:\n" + Tail(log));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(peerOut, "peer: game's socket dropped\n");
    EXPECT_EQ(WithoutLongest(out), "connect 0\nalive\n");
    EXPECT_EQ(Matches(log, R"(Client\(0\) Dropped: frame of \d+ bytes passes the memory budget\n)"), 1);
    EXPECT_LT(runner_test::PeakBytes(run.err), kSmallPeak);
}

// A response body that never ends, under a budget of 64 MiB: the request fails (status -1, no
// part of the body in "result", the reason on the runner log) and the runner stays small.
TEST(NetworkHostile, AnEndlessHttpBodyFailsAtTheBudget) {
    const int port = FreePort();
    auto peer = std::async(std::launch::async, [&] { return RunPeer("http_endless", port); });
    EXPECT_TRUE(WaitForPortTaken(port)) << "the peer did not listen";
    http_test::HttpGameSpec g;
    g.start = Do("http_get", {Text("http://127.0.0.1:" + std::to_string(port) + "/endless")});
    g.line = http_test::Joined(
        {http_test::Async("status"),
         Call("string_length", {Call("ds_map_find_value", {Var("self.$async_load"), Text("result")})})});
    g.steps = 6000;
    runner_test::GameFolder folder;
    ASSERT_TRUE(folder.Describe(http_test::HttpGame(g)));
    const runner_test::RunResult run = folder.Start({{"-memorybudget", "64"}, {}, runner_test::kPeakLauncher, true});
    const std::string out = folder.Output(), log = folder.RunnerLog(), peerOut = peer.get();
    SCOPED_TRACE("peer:\n" + peerOut + "\nlog:\n" + Tail(log));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(out, "-1 0\n");
    EXPECT_NE(log.find("HttpError:"), std::string::npos);
    EXPECT_LT(runner_test::PeakBytes(run.err), kSmallPeak);
}

// Two clients send 4-byte frames as fast as the runner takes them and a third streams raw bytes
// for three seconds: the game's steps keep coming, and once the flood stops every frame and
// every byte has arrived, in order.
TEST(NetworkHostile, AFloodLeavesTheStepsComingAndLosesNothing) {
    const int framed = FreePort(), raw = FreePort();
    const std::string rawData = RawStreamCheck();
    const std::string expected = Call("ds_map_find_value", {Global("next"), Key("id")});
    const std::string frameData =
        SetGlobal("value", Call("buffer_read", {Key("buffer"), Const("buffer_u32")})) +
        IfNotEqual(Global("value"), expected, Increment("bad"), "in_order") +
        Do("ds_map_set", {Global("next"), Key("id"), Global("value") + "    push.i 1\n    add.i.v\n"});
    const std::string async =
        IfNumber(Key("type"), 1,
                 IfEqual(Key("id"), Global("raw"), SetGlobal("rawsock", Key("socket")), "raw_client") +
                     IfNotEqual(Key("id"), Global("raw"), Do("ds_map_set", {Global("next"), Key("socket"), Num(0)}),
                                "framed_client"),
                 "on_connect") +
        IfNumber(Key("type"), 3,
                 IfEqual(Key("id"), Global("rawsock"), rawData, "raw_data") +
                     IfNotEqual(Key("id"), Global("rawsock"), frameData, "frame_data"),
                 "on_data") +
        IfNumber(
            Key("type"), 2,
            Increment("gone") +
                IfEqual(Key("id"), Global("raw"), Show(Concat({Text("raw "), Str(Global("total"))})), "raw_gone") +
                IfNotEqual(
                    Key("id"), Global("raw"),
                    Show(Concat({Text("framed "), Str(Call("ds_map_find_value", {Global("next"), Key("socket")}))})),
                    "framed_gone") +
                IfNumber(Global("gone"), 3, Show(Concat({Text("bad "), Str(Global("bad"))})) + End(), "all_gone"),
            "on_gone");
    const std::string game =
        HostileGame({"srv", "raw", "rawsock", "next", "total", "bad", "gone", "size", "value"},
                    SetGlobal("srv", CallInts("network_create_server", {0, framed, 8})) +
                        SetGlobal("raw", CallInts("network_create_server_raw", {0, raw, 8})) +
                        SetGlobal("rawsock", Num(-2)) + SetGlobal("next", Call("ds_map_create")) +
                        SetGlobal("total", Num(0)) + SetGlobal("bad", Num(0)) + SetGlobal("gone", Num(0)),
                    "", async);
    const AttackRun r = RunAttack(game, {}, framed, [&] { return RunPeer("flood", framed, raw, 3.0); });
    SCOPED_TRACE("game:\n" + r.out + "\npeer:\n" + r.peer + "\nlog:\n" + Tail(r.log));
    EXPECT_EQ(r.runner.exitCode, 0) << r.runner.err;
    long long a = -1, b = -1, bytes = -1;
    ASSERT_EQ(std::sscanf(r.peer.c_str(), "peer: sent frames %lld %lld bytes %lld", &a, &b, &bytes), 3) << r.peer;
    std::vector<long long> frames;
    long long rawTotal = -1;
    for (const std::string& line : Lines(r.out)) {
        if (line.rfind("framed ", 0) == 0) frames.push_back(std::stoll(line.substr(7)));
        if (line.rfind("raw ", 0) == 0) rawTotal = std::stoll(line.substr(4));
    }
    std::sort(frames.begin(), frames.end());
    EXPECT_EQ(frames, (std::vector<long long>{std::min(a, b), std::max(a, b)}));
    EXPECT_EQ(rawTotal, bytes);
    EXPECT_NE(r.out.find("bad 0\n"), std::string::npos);
    EXPECT_GE(Longest(r.out), 0) << "the game did not end by itself";
    EXPECT_LT(Longest(r.out), kLongestStepGap);
}

// A raw stream flooding a socket the game connected itself: the steps keep coming, the stream
// arrives whole and in order, and the receive buffer does not grow with the flood.
TEST(NetworkHostile, AFloodToTheGamesOwnSocketLeavesTheStepsComing) {
    const int port = FreePort();
    auto peer = std::async(std::launch::async, [&] { return RunPeer("flood_server", port, 0, 3.0); });
    EXPECT_TRUE(WaitForPortTaken(port)) << "the peer did not listen";
    const std::string game = HostileGame(
        {"sock", "total", "bad", "size"},
        SetGlobal("sock", CallInts("network_create_socket", {0})) + SetGlobal("total", Num(0)) +
            SetGlobal("bad", Num(0)),
        IfNumber(Global("steps"), 5,
                 Show(Concat({Text("connect "),
                              Str(Call("network_connect_raw", {Global("sock"), Text("127.0.0.1"), Num(port)}))})),
                 "connect") +
            IfNumber(Global("steps"), 720,
                     Show(Concat({Text("bytes "), Str(Global("total")), Text(" bad "), Str(Global("bad"))})) + End(),
                     "done"),
        IfNumber(Key("type"), 3, RawStreamCheck(), "on_data"));
    runner_test::GameFolder folder;
    ASSERT_TRUE(folder.Describe(game));
    const runner_test::RunResult run = folder.Start({{}, {}, runner_test::kPeakLauncher, true});
    const std::string out = folder.Output(), peerOut = peer.get();
    SCOPED_TRACE("game:\n" + out + "\npeer:\n" + peerOut + "\nlog:\n" + Tail(folder.RunnerLog()));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    long long sent = -1;
    ASSERT_EQ(std::sscanf(peerOut.c_str(), "peer: sent bytes %lld", &sent), 1) << peerOut;
    EXPECT_EQ(WithoutLongest(out), "connect 0\nbytes " + std::to_string(sent) + " bad 0\n");
    EXPECT_LT(Longest(out), kLongestStepGap);
    EXPECT_LT(runner_test::PeakBytes(run.err), kSmallPeak);
}

// Five connections that take their greeting and never log in hold a five-place server only until
// their time-out (10 s): then they are closed without an event and a real client gets in.
TEST(NetworkHostile, SilentConnectionsLoseTheirPlacesInTime) {
    const int port = FreePort();
    const std::string game = HostileGame({"srv"}, SetGlobal("srv", CallInts("network_create_server", {0, port, 5})), "",
                                         IfNumber(Key("type"), 1, Say("connect"), "on_connect") +
                                             IfNumber(Key("type"), 2, Say("gone"), "on_gone") + OnEnd(End()));
    const AttackRun r = RunAttack(game, {}, port, [&] { return RunPeer("silent_slots", port); });
    SCOPED_TRACE("game:\n" + r.out + "\npeer:\n" + r.peer + "\nlog:\n" + Tail(r.log));
    EXPECT_EQ(r.runner.exitCode, 0) << r.runner.err;
    EXPECT_EQ(r.peer, "peer: let in after 10 s\npeer: silent ones closed: 5\n");
    EXPECT_EQ(WithoutLongest(r.out), "connect\n");
    EXPECT_EQ(Matches(r.log, R"(Client\(\d+\) Login timed out: 127\.0\.0\.1\n)"), 5);
    EXPECT_LT(Longest(r.out), kLongestStepGap);
}

// A silent connection to the debugger's port keeps the real debugger out only until its time-out.
TEST(NetworkHostile, ASilentConnectionDoesNotKeepTheDebuggerOut) {
    const int port = FreePort();
    const std::string game =
        "format 16\nname \"Debugged\"\ndebugger on\ndebugger_port " + std::to_string(port) +
        "\nvariable global steps\ncode\n" + Entry("d_create", Say("room started") + SetGlobal("steps", Num(0))) +
        Entry("d_step", Increment("steps") + IfNumber(Global("steps"), 3, Do("game_end"), "over")) +
        "end\nobjects\nobject obj_d\n  event create code=d_create\n  event step code=d_step\nend\n"
        "rooms\nroom first speed=60\n  instance obj_d 0 0\nend\nroom_order first\n";
    const AttackRun r = RunAttack(game, {}, port, [&] { return RunPeer("silent_debugger", port); });
    SCOPED_TRACE("game:\n" + r.out + "\npeer:\n" + r.peer + "\nlog:\n" + Tail(r.log));
    EXPECT_EQ(r.runner.exitCode, 0) << r.runner.err;
    EXPECT_EQ(r.peer, "peer: let in after 10 s\npeer: silent one closed: True\n");
    EXPECT_NE(r.out.find("room started\n"), std::string::npos);
    EXPECT_EQ(Matches(r.log, R"(Client\(-1\) Login timed out: 127\.0\.0\.1\n)"), 1);
}

// A reliable-datagram peer that sends once and then never acknowledges: its 20 datagrams and the
// acknowledgement of its own are resent until it has been silent for the silence time, and then
// it is forgotten with them, so nothing more goes to it. The silence time is shortened to 8 s
// (30 s is the default) to keep the run short.
TEST(NetworkHostile, ASilentReliablePeerIsForgotten) {
    const int port = FreePort();
    constexpr int kSilence = 8;
    const std::string sendTwenty =
        SetGlobal("i", Num(0)) + "send_more:\n" + Global("i") + "    push.i 20\n    set.i.v lt\n    bf sent\n" +
        Do("network_send_udp", {Global("sock"), Key("ip"), Key("port"), Global("buf"), Num(100)}) + Increment("i") +
        "    b send_more\nsent:\n";
    const std::string game = HostileGame(
        {"sock", "i", "heard", "state"},
        SetGlobal("state", Num(0)) + SetGlobal("sock", CallInts("network_create_socket_ext", {1, port})) +
            Do("network_set_config", {Num(2), Global("sock")}),
        IfNumber(Global("state"), 1,
                 Call("get_timer", {}) + Global("heard") + "    sub.v.v\n    push.i " +
                     std::to_string((kSilence + 7) * 1000000) + "\n    set.i.v gt\n    bf quiet\n" + Say("alive") +
                     End() + "quiet:\n",
                 "waiting"),
        IfNumber(Key("type"), 3,
                 IfNumber(Global("state"), 0,
                          SetGlobal("state", Num(1)) + SetGlobal("heard", Call("get_timer", {})) + sendTwenty, "first"),
                 "on_data"),
        60);
    runner_test::GameFolder folder;
    ASSERT_TRUE(folder.Describe(game));
    auto run = std::async(std::launch::async, [&] {
        return folder.Start({{}, {"KORVANE_RELY_SILENCE_TIMEOUT=" + std::to_string(kSilence)}, {}, true});
    });
    EXPECT_TRUE(WaitForPortTaken(port)) << "the game did not make its socket";
    const std::string peer = RunPeer("silent_rely", port, 0, kSilence + 6);
    const runner_test::RunResult result = run.get();
    const std::string out = folder.Output();
    SCOPED_TRACE("game:\n" + out + "\npeer:\n" + peer + "\nlog:\n" + Tail(folder.RunnerLog()));
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(WithoutLongest(out), "alive\n");
    int datagrams = 0, numbers = 0;
    double first = -1, last = -1;
    ASSERT_EQ(std::sscanf(peer.c_str(), "peer: datagrams %d numbers %d first %lf last %lf", &datagrams, &numbers,
                          &first, &last),
              4)
        << peer;
    // The 20 datagrams and at least one acknowledgement, each resent every 3 s for a while.
    EXPECT_GE(numbers, 21);
    EXPECT_GE(datagrams, numbers * 2);
    EXPECT_LT(first, 2.0);
    // Resent until the peer has been silent for the silence time, and not after.
    EXPECT_GE(last, kSilence - 3.5);
    EXPECT_LT(last, kSilence + 2.0);
}

}  // namespace
