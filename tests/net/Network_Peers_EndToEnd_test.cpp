// The runner against Python peers that speak, split or break the protocol: logins and greetings
// of the wrong size, data sent right behind the acceptance, headers split by the stream, sizes a
// peer should not be trusted with, refusals, and the -networkdebug dumps.
#include <chrono>

#include "NetGame.h"
#include "support/PythonRun.h"

namespace {

using namespace net_test;

const std::string kPeer = std::string(KORVANE_SOURCE_DIR) + "/tests/net/net_peer.py";
const std::string kHeader = std::string(KORVANE_SOURCE_DIR) + "/src/net/Network_Protocol.h";

std::string RunPeer(const std::string& scenario, int port, const std::string& ready = "/dev/null") {
    return Python_Run("python3 " + kPeer + " " + kHeader + " " + scenario + " " + std::to_string(port) + " " + ready +
                      " 2>&1");
}

// The game keeps the longest time between two of its steps (or a step and its end) in
// global.longest, in microseconds of its own clock; a wait inside a built-in or the runner's
// network work shows there, whatever the machine's load did to starting the processes.
std::string TrackLongestWait() {
    const std::string since = Call("get_timer", {}) + Global("t0") + "    sub.v.v\n";
    return SetGlobal("longest", Call("max", {Global("longest"), since})) + SetGlobal("t0", Call("get_timer", {}));
}
std::string StartClock() { return SetGlobal("longest", Num(0)) + SetGlobal("t0", Call("get_timer", {})); }
// Ends the game, printing "longest N" first.
std::string End() {
    return TrackLongestWait() + Show(Concat({Text("longest "), Str(Global("longest"))})) + Do("game_end");
}

// The game's output with each event line cut to its type (and a data event's size); the
// "longest" line is left out.
std::string Summary(const std::string& out) {
    std::string s;
    for (const std::string& line : Lines(out)) {
        if (line.rfind("longest ", 0) == 0) continue;
        if (line.rfind("net type=", 0) == 0) {
            const std::string type = line.substr(9, line.find(' ', 9) - 9);
            s += "ev " + type;
            if (type == "3") {
                const size_t at = line.find(" size=");
                s += line.substr(at, line.find(' ', at + 1) - at);
            }
            s += "\n";
        } else {
            s += line + "\n";
        }
    }
    return s;
}

// A server of the given kind and client limit that ends on the text "end" or a disconnect.
std::string ServerGame(int port, int kind, int limit) {
    return NetGame(StartClock() + SetGlobal("srv", CallInts("network_create_server", {kind, port, limit})),
                   TrackLongestWait(),
                   IfText(Global("other"), "end", End(), "on_end") + IfNumber(Key("type"), 2, End(), "on_gone"));
}

// A client that connects once, after the peer had time to listen; it ends on a failure or on
// the text "hi". Non-blocking connects time out after timeoutMs.
std::string ClientGame(int port, bool nonBlocking, int timeoutMs) {
    std::string create = StartClock() + SetGlobal("sock", CallInts("network_create_socket", {0}));
    if (nonBlocking) create += CallInts("network_set_config", {1, 1}) + "    popz.v\n";
    create += CallInts("network_set_config", {0, timeoutMs}) + "    popz.v\n";
    return NetGame(create,
                   TrackLongestWait() + IfNumber(Global("steps"), 20,
                                                 SetGlobal("n", Call("network_connect",
                                                                     {Global("sock"), Text("127.0.0.1"), Num(port)})) +
                                                     Show(Concat({Text("connect "), Str(Global("n"))})) +
                                                     IfNumber(Global("n"), -1, End(), "failed"),
                                                 "connect"),
                   IfText(Global("other"), "hi", End(), "on_hi") +
                       IfNumber(Key("type"), 4, IfNumber(Key("succeeded"), 0, End(), "lost"), "result"));
}

struct PeerCase {
    const char* name;
    const char* scenario;  // the peer's part; empty: no peer (a port nobody listens on)
    bool gameIsServer;
    int kind;  // the game server's kind, or for a client 1 when it connects without blocking
    int limit;
    const char* game;  // the game's output, event lines cut to their types
    const char* peer;  // what the peer printed
    const char* log;   // a text the runner log must hold (empty: none)
};

const PeerCase kCases[] = {
    // The game is the client.
    {"SendAfterAcceptanceBlocking", "sends_after_acceptance", false, 0, 0, "connect 0\nev 3 size=3\ndata hi\n",
     "peer: listening\npeer: login ok\npeer: got b''\n", "Socket Connected."},
    {"SendAfterAcceptanceNonBlocking", "sends_after_acceptance", false, 1, 0, "connect 0\nev 4\nev 3 size=3\ndata hi\n",
     "peer: listening\npeer: login ok\npeer: got b''\n", "Socket Connected."},
    {"Greeting17Blocking", "greeting_17", false, 0, 0, "connect -1\n", "peer: listening\n", ""},
    {"Greeting17NonBlocking", "greeting_17", false, 1, 0, "connect 0\nev 4\n", "peer: listening\n",
     "handshake wait1 time_expired"},
    {"Greeting19Blocking", "greeting_19", false, 0, 0, "connect -1\n", "peer: listening\npeer: login ok\n", ""},
    {"Greeting19NonBlocking", "greeting_19", false, 1, 0, "connect 0\nev 4\n", "peer: listening\npeer: login ok\n", ""},
    {"RefusedPortBlocking", "", false, 0, 0, "connect -1\n", "", ""},
    {"RefusedPortNonBlocking", "", false, 1, 0, "connect 0\nev 4\n", "", ""},
    // The game is the server.
    {"SplitHeaders", "split_header", true, 0, 4,
     "ev 1\nev 3 size=6\ndata whole\nev 3 size=7\ndata joined\nev 3 size=4\ndata abc\nev 3 size=4\ndata end\n",
     "peer: greeting ok\npeer: accepted\n", ""},
    {"HeaderThatStops", "header_stops", true, 0, 4,
     "ev 1\nev 3 size=5\ndata \xde\xc0\xad\xde\x0c\nev 3 size=4\ndata end\n", "peer: greeting ok\npeer: accepted\n",
     ""},
    {"OversizeFrame", "oversize_frame", true, 0, 4, "ev 1\nev 2\n", "peer: greeting ok\npeer: accepted\npeer: closed\n",
     ""},
    {"DebuggerSizeUnderItsHeader", "debugger_size_under_header", true, 0, 4, "ev 1\nev 2\n",
     "peer: greeting ok\npeer: accepted\npeer: closed\n", ""},
    {"LoginSplitThenPacket", "login_split_then_packet", true, 0, 4,
     "ev 1\nev 3 size=6\ndata after\nev 3 size=4\ndata end\n", "peer: greeting ok\npeer: accepted\n", ""},
    {"DebuggerHeaderAsData", "debugger_header_as_data", true, 0, 4,
     "ev 1\nev 3 size=20\ndata \xde\xc0\x11\xbe,\nev 3 size=4\ndata end\n", "peer: greeting ok\npeer: accepted\n", ""},
    {"CloseBeforeLogin", "close_before_login", true, 0, 4, "ev 1\nev 3 size=4\ndata end\n",
     "peer: greeting ok\npeer: accepted\n", ""},
    {"WrongLogin", "login_wrong", true, 0, 4, "ev 1\nev 3 size=4\ndata end\n",
     "peer: closed b''\npeer: greeting ok\npeer: accepted\n", "ERROR: login failed"},
    {"ResetBeforeGreeting", "reset_before_greeting", true, 0, 1, "ev 1\nev 3 size=4\ndata end\n",
     "peer: greeting ok\npeer: accepted\n", ""},
    {"OverTheLimit", "over_limit", true, 0, 1, "ev 1\nev 3 size=4\ndata end\n",
     "peer: greeting ok\npeer: accepted\npeer: second got b'ZT:BYE', closed\n", "Client Refused: 127.0.0.1"},
    {"DatagramClaimsMore", "datagram_claims_more", true, 1, 4, "ev 3 size=5\ndata tiny\nev 3 size=4\ndata end\n", "",
     ""},
};

class NetworkPeers : public ::testing::TestWithParam<PeerCase> {};

TEST_P(NetworkPeers, Scenario) {
    const PeerCase c = GetParam();
    const int port = FreePort();
    std::future<std::string> peer;
    NetRun game;
    if (c.gameIsServer) {
        auto server = std::async(std::launch::async, [&] { return RunGame(ServerGame(port, c.kind, c.limit)); });
        // The peer starts once the game listens: a datagram sent before would be lost.
        EXPECT_TRUE(WaitForPortTaken(port)) << "the game did not start its server";
        peer = std::async(std::launch::async, [&] { return RunPeer(c.scenario, port); });
        game = server.get();
    } else {
        if (*c.scenario != '\0') {
            // The game connects once the peer listens.
            runner_test::TempDir dir;
            const std::string ready = dir / "ready";
            peer = std::async(std::launch::async, [&, ready] { return RunPeer(c.scenario, port, ready); });
            for (int i = 0; i < 500 && !std::filesystem::exists(ready); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            EXPECT_TRUE(std::filesystem::exists(ready)) << "the peer did not listen";
        }
        game = RunGame(ClientGame(port, c.kind == 1, 1500));
    }
    const std::string peerOut = peer.valid() ? peer.get() : "";
    SCOPED_TRACE("game:\n" + game.out + "\npeer:\n" + peerOut + "\nlog:\n" + game.log);
    EXPECT_EQ(game.exitCode, 0);
    EXPECT_EQ(Summary(game.out), c.game);
    EXPECT_EQ(peerOut, c.peer);
    if (*c.log != '\0') {
        EXPECT_NE(game.log.find(c.log), std::string::npos) << c.log;
    }
    // Nothing waits for the 5 s of a blocking login: refusals and closed peers answer at once,
    // so no step of the game waits that long.
    double longest = -1;
    for (const std::string& line : Lines(game.out))
        if (line.rfind("longest ", 0) == 0) longest = std::stod(line.substr(8));
    EXPECT_GE(longest, 0) << "the game did not end by itself";
    EXPECT_LT(longest, 4.5e6);
}

INSTANTIATE_TEST_SUITE_P(Table, NetworkPeers, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<PeerCase>& i) { return std::string(i.param.name); });

// With -networkdebug each received packet is dumped on the runner log as the peer renders it.
TEST(NetworkPeersDump, ReceivedPacketsAsPythonRendersThem) {
    const int port = FreePort();
    auto server = std::async(std::launch::async, [&] { return RunGame(ServerGame(port, 0, 4), {"-networkdebug"}); });
    const std::string peerOut = RunPeer("debug_dump", port);
    const NetRun game = server.get();
    std::string dump;
    for (const std::string& line : Lines(peerOut))
        if (line.rfind("dump: ", 0) == 0) dump += line.substr(6) + "\n";
    ASSERT_FALSE(dump.empty()) << peerOut;
    EXPECT_NE(game.log.find("RCV : " + dump), std::string::npos) << game.log << "\nexpected:\n" << dump;
}

}  // namespace
