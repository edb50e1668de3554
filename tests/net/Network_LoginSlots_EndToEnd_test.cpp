// A server's places against peers that never log in and against bursts of connects: greeted
// connections that stay silent are let go after the login time-out (without an event) so that the
// next client gets their place, on a game's server and on the debugger's one place alike, and a
// burst of connects is answered whole rather than one connection a step.
#include <future>

#include "NetGame.h"
#include "support/PythonRun.h"

namespace {

using namespace net_test;

const std::string kPeer = std::string(KORVANE_SOURCE_DIR) + "/tests/net/slot_peer.py";
const std::string kHeader = std::string(KORVANE_SOURCE_DIR) + "/src/net/Network_Protocol.h";
// The tests' shorter login time-out, in milliseconds.
constexpr int kShortTimeoutMs = 1500;
const std::string kShortTimeout = "KORVANE_TEST_LOGIN_TIMEOUT_MS=" + std::to_string(kShortTimeoutMs);

std::string RunPeer(const std::string& scenario, int port, int count = 5) {
    return Python_Run("python3 " + kPeer + " " + kHeader + " " + scenario + " " + std::to_string(port) + " " +
                      std::to_string(count) + " 2>&1");
}

// The peer's "peer: " lines; its "time: " and "count: " lines are read by Measure.
std::string PeerSaid(const std::string& out) {
    std::string s;
    for (const std::string& line : Lines(out))
        if (line.rfind("peer: ", 0) == 0) s += line + "\n";
    return s;
}
double Measure(const std::string& out, const std::string& name) {
    for (const std::string& line : Lines(out)) {
        for (const char* kind : {"time: ", "count: "}) {
            const std::string head = kind + name + " ";
            if (line.rfind(head, 0) == 0) return std::stod(line.substr(head.size()));
        }
    }
    return -1;
}

// The game keeps the longest time between two of its steps in global.longest (microseconds).
std::string TrackLongestWait() {
    const std::string since = Call("get_timer", {}) + Global("t0") + "    sub.v.v\n";
    return SetGlobal("longest", Call("max", {Global("longest"), since})) + SetGlobal("t0", Call("get_timer", {}));
}
std::string End() {
    return TrackLongestWait() + Show(Concat({Text("longest "), Str(Global("longest"))})) + Do("game_end");
}
double Longest(const std::string& out) {
    for (const std::string& line : Lines(out))
        if (line.rfind("longest ", 0) == 0) return std::stod(line.substr(8));
    return -1;
}
// The game's event lines cut to their types.
std::string Events(const std::string& out) {
    std::string s;
    for (const std::string& line : Lines(out))
        if (line.rfind("net type=", 0) == 0) s += "ev " + line.substr(9, line.find(' ', 9) - 9) + "\n";
    return s;
}

// A greeting server with the client limit, ending on the text "end" (or after 40 s).
std::string ServerGame(int port, int limit) {
    return NetGame(SetGlobal("longest", Num(0)) + SetGlobal("t0", Call("get_timer", {})) +
                       SetGlobal("srv", CallInts("network_create_server", {0, port, limit})),
                   TrackLongestWait(), IfText(Global("other"), "end", End(), "on_end"), 2400);
}

struct SlotRun {
    NetRun game;
    std::string peer;
};
SlotRun RunAgainstServer(const std::string& scenario, int limit, int count, const std::vector<std::string>& env) {
    const int port = FreePort();
    SlotRun r;
    auto game = std::async(std::launch::async, [&] { return RunGame(ServerGame(port, limit), {}, env); });
    EXPECT_TRUE(WaitForPortTaken(port)) << "the game did not start its server";
    r.peer = RunPeer(scenario, port, count);
    r.game = game.get();
    return r;
}

size_t Occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Five greeted connections that never log in (one sends half a login) fill a five-client
// server: the client after them is refused while they hold, they are closed once the time-out
// has passed, without an event, and then a client logs in. The steps go on meanwhile.
TEST(NetworkLoginSlots, SilentConnectionsAreLetGoAfterTheTimeOut) {
    const SlotRun r = RunAgainstServer("silent_five", 5, 5, {kShortTimeout});
    SCOPED_TRACE("game:\n" + r.game.out + "\npeer:\n" + r.peer + "\nlog:\n" + r.game.log);
    EXPECT_EQ(r.game.exitCode, 0);
    EXPECT_EQ(PeerSaid(r.peer),
              "peer: 5 greeted\npeer: while held: b'ZT:BYE', closed\npeer: 5 let go\npeer: after: greeted\n"
              "peer: after: accepted\n");
    // Only the client that logged in raised an event.
    EXPECT_EQ(Events(r.game.out), "ev 1\nev 3\n");
    EXPECT_EQ(Occurrences(r.game.log, "Login timed out: 127.0.0.1\n"), 5u);
    EXPECT_NE(r.game.log.find("Client(1) Login timed out: 127.0.0.1\n"), std::string::npos);
    const double letGo = Measure(r.peer, "let_go");
    EXPECT_GE(letGo, kShortTimeoutMs / 1000.0);
    EXPECT_LT(letGo, kShortTimeoutMs / 1000.0 + 8.0);
    const double longest = Longest(r.game.out);
    EXPECT_GE(longest, 0) << "the game did not end by itself";
    EXPECT_LT(longest, 1e6);
}

// Without the tests' setting the time-out is the full ten seconds.
TEST(NetworkLoginSlots, TheTimeOutIsTenSeconds) {
    const SlotRun r = RunAgainstServer("silent_one", 1, 1, {});
    SCOPED_TRACE("game:\n" + r.game.out + "\npeer:\n" + r.peer + "\nlog:\n" + r.game.log);
    EXPECT_EQ(r.game.exitCode, 0);
    EXPECT_EQ(PeerSaid(r.peer),
              "peer: 1 greeted\npeer: while held: b'ZT:BYE', closed\npeer: 1 let go\npeer: after: greeted\n"
              "peer: after: accepted\n");
    EXPECT_EQ(Events(r.game.out), "ev 1\nev 3\n");
    EXPECT_NE(r.game.log.find("Client(1) Login timed out: 127.0.0.1\n"), std::string::npos);
    const double letGo = Measure(r.peer, "let_go");
    EXPECT_GE(letGo, 10.0);
    EXPECT_LT(letGo, 20.0);
}

// A burst of connects to a five-client server is answered whole within seconds rather than a
// connection a step: five greetings (those five then stay silent) and a refusal for each of the
// rest; the five silent ones go after the time-out and a client logs in.
TEST(NetworkLoginSlots, ABurstOfConnectsIsAnsweredWhole) {
    constexpr int kBurst = 3000;
    const SlotRun r = RunAgainstServer("burst", 5, kBurst, {"KORVANE_TEST_LOGIN_TIMEOUT_MS=4000"});
    SCOPED_TRACE("game:\n" + r.game.out.substr(0, 4000) + "\npeer:\n" + r.peer);
    EXPECT_EQ(r.game.exitCode, 0);
    EXPECT_EQ(Measure(r.peer, "answered"), kBurst);
    // Five places, or five more each time the silent ones ran out while the burst went on (a slow
    // build).
    const double greeted = Measure(r.peer, "greeted");
    EXPECT_GE(greeted, 5);
    EXPECT_EQ(Measure(r.peer, "refused"), kBurst - greeted);
    EXPECT_EQ(Measure(r.peer, "let_go"), greeted);
    EXPECT_EQ(PeerSaid(r.peer), "peer: after: accepted\n");
    EXPECT_EQ(static_cast<double>(Occurrences(r.game.log, "Client Refused: 127.0.0.1\n")), kBurst - greeted);
    EXPECT_EQ(static_cast<double>(Occurrences(r.game.log, "Login timed out: 127.0.0.1\n")), greeted);
    EXPECT_EQ(Events(r.game.out), "ev 1\nev 3\n");
    EXPECT_GE(Longest(r.game.out), 0) << "the game did not end by itself";
}

// A silent connection to the debugger's port holds its one place only until the time-out: the
// real debugger is refused while it holds, let in after it, and resumes the waiting game.
TEST(NetworkLoginSlots, ASilentConnectionLetsTheDebuggerInAfterTheTimeOut) {
    const int port = FreePort();
    runner_test::GameFolder folder;
    ASSERT_TRUE(folder.Describe(
        "format 16\nname \"DebugSlot\"\ndebugger on\ndebugger_port " + std::to_string(port) +
        "\nvariable global steps\ncode\n" + Entry("dbg_create", Say("room started") + SetGlobal("steps", Num(0))) +
        Entry("dbg_step", Increment("steps") + Global("steps") + "    push.i 3\n    set.i.v gt\n    bf on\n" +
                              Do("game_end") + "on:\n") +
        "end\nobjects\nobject obj_dbg\n  event create code=dbg_create\n  event step code=dbg_step\nend\n"
        "rooms\nroom first speed=60\n  instance obj_dbg 0 0\nend\nroom_order first\n"));
    auto game = std::async(std::launch::async, [&] { return folder.Play({{}, {kShortTimeout}, {}, true}); });
    const std::string peer = RunPeer("debugger_held", port);
    const runner_test::GameRun run = game.get();
    const std::string log = folder.RunnerLog();
    SCOPED_TRACE("game:\n" + run.out + "\npeer:\n" + peer + "\nlog:\n" + log);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(PeerSaid(peer),
              "peer: silent greeted\npeer: debugger while held: b'ZT:BYE', closed\npeer: silent let go\n"
              "peer: debugger accepted\n");
    EXPECT_NE(log.find("Client(-1) Login timed out: 127.0.0.1\n"), std::string::npos);
    EXPECT_NE(run.out.find("room started"), std::string::npos);
    const double letGo = Measure(peer, "let_go");
    EXPECT_GE(letGo, kShortTimeoutMs / 1000.0);
    EXPECT_LT(letGo, kShortTimeoutMs / 1000.0 + 8.0);
}

}  // namespace
