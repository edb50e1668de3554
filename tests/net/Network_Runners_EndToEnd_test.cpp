// A server runner and a client runner on loopback: the greeting and login, connect, data and
// disconnect events with their keys, packets in order, raw servers and raw sockets, datagrams.
#include "NetGame.h"

namespace {

using namespace net_test;

std::string Port(int p) { return std::to_string(p); }

// The server: a greeting server (or a raw one) that answers "welcome" on each connection, sends
// "back" after the client's "three" and ends when its client disconnects.
std::string EchoServer(int port, bool raw) {
    return NetGame(
        SetGlobal("srv", CallInts(raw ? "network_create_server_raw" : "network_create_server", {0, port, 4})) +
            Show(Concat({Text("server "), Str(Global("srv"))})),
        "",
        IfNumber(Key("type"), 1, SendText("network_send_packet", Key("socket"), "welcome"), "on_connect") +
            IfNumber(Key("type"), 3,
                     IfText(Global("other"), "three", SendText("network_send_packet", Key("id"), "back"), "on_three"),
                     "on_data") +
            IfNumber(Key("type"), 2, Do("game_end"), "on_disconnect"));
}

// The client: connects until the server answers, then sends three packets, "two" and "three" in
// one step; on "back" it destroys its socket and ends.
std::string EchoClient(int port, bool nonBlocking, const std::string& connect) {
    const std::string sendAll = SendText("network_send_packet", Global("sock"), "one") +
                                SendText("network_send_packet", Global("sock"), "two") +
                                SendText("network_send_packet", Global("sock"), "three");
    std::string create = SetGlobal("sock", CallInts("network_create_socket", {0}));
    if (nonBlocking) create += Do("network_set_config", {Num(1), Num(1)});
    std::string step;
    std::string async;
    if (!nonBlocking) {
        step = IfNumber(Global("state"), 0,
                        IfNumber(Call(connect, {Global("sock"), Text("127.0.0.1"), Num(port)}), 0,
                                 SetGlobal("state", Num(1)) + Say("connected") + sendAll, "now_connected"),
                        "not_connected");
    } else {
        // One connect; the result event says when it is done.
        step = IfNumber(
            Global("state"), 0,
            SetGlobal("state", Num(2)) +
                Show(Concat({Text("connect "), Str(Call(connect, {Global("sock"), Text("127.0.0.1"), Num(port)}))})),
            "start_connect");
        async = IfNumber(Key("type"), 4, IfNumber(Key("succeeded"), 1, sendAll, "succeeded"), "on_result");
    }
    async +=
        IfNumber(Key("type"), 3,
                 IfText(Global("other"), "back", Do("network_destroy", {Global("sock")}) + Do("game_end"), "on_back"),
                 "on_data");
    return NetGame(create, step, async);
}

struct EchoCase {
    const char* name;
    bool raw;
    bool nonBlocking;
};

class EchoPair : public ::testing::TestWithParam<EchoCase> {};

TEST_P(EchoPair, EventsKeysAndOrder) {
    const EchoCase c = GetParam();
    const int port = FreePort();
    const PairRun r = RunPair(port, EchoServer(port, c.raw),
                              EchoClient(port, c.nonBlocking, c.raw ? "network_connect_raw" : "network_connect"));
    SCOPED_TRACE("server:\n" + r.server.out + r.server.log + "\nclient:\n" + r.client.out + r.client.log);
    EXPECT_EQ(r.server.exitCode, 0);
    EXPECT_EQ(r.client.exitCode, 0);
    const std::string p = Port(port);
    // The server: its id 0, the client's entry 1; the ports are the server's own.
    const std::string expectedServer =
        "server 0\n"
        "net type=1 id=0 socket=1 port=" +
        p +
        " ip=127.0.0.1 size=undefined succeeded=undefined\n"
        "net type=3 id=1 socket=undefined port=" +
        p +
        " ip=127.0.0.1 size=4 succeeded=undefined\ndata one\n"
        "net type=3 id=1 socket=undefined port=" +
        p +
        " ip=127.0.0.1 size=4 succeeded=undefined\ndata two\n"
        "net type=3 id=1 socket=undefined port=" +
        p +
        " ip=127.0.0.1 size=6 succeeded=undefined\ndata three\n"
        "net type=2 id=0 socket=1 port=" +
        p + " ip=127.0.0.1 size=undefined succeeded=undefined\n";
    EXPECT_EQ(r.server.out, expectedServer);
    std::string expectedClient;
    if (c.nonBlocking)
        expectedClient = "connect 0\nnet type=4 id=0 socket=0 port=" + p + " ip=127.0.0.1 size=undefined succeeded=1\n";
    else
        expectedClient = "connected\n";
    // "welcome" came right behind the acceptance: the login left it to the framing.
    expectedClient += "net type=3 id=0 socket=undefined port=" + p +
                      " ip=127.0.0.1 size=8 succeeded=undefined\ndata welcome\n"
                      "net type=3 id=0 socket=undefined port=" +
                      p + " ip=127.0.0.1 size=5 succeeded=undefined\ndata back\n";
    EXPECT_EQ(r.client.out, expectedClient);
}

INSTANTIATE_TEST_SUITE_P(Runners, EchoPair,
                         ::testing::Values(EchoCase{"Blocking", false, false}, EchoCase{"NonBlocking", false, true},
                                           EchoCase{"RawBlocking", true, false},
                                           EchoCase{"RawNonBlocking", true, true}),
                         [](const ::testing::TestParamInfo<EchoCase>& i) { return std::string(i.param.name); });

}  // namespace

namespace {

// A UDP server answers a framed datagram from the address and port it came from; the client's
// raw datagram arrives as it was sent.
TEST(NetworkRunners, DatagramsFramedAndRaw) {
    const int port = FreePort();
    const std::string server = NetGame(
        SetGlobal("srv", CallInts("network_create_server", {1, port, 4})), "",
        IfNumber(Key("type"), 3,
                 IfText(Global("other"), "one",
                        SendUdpTo("network_send_udp", Global("srv"), Key("ip"), Key("port"), "pong"), "on_one") +
                     IfText(Global("other"), "end", Do("game_end"), "on_end"),
                 "on_data"));
    const std::string client =
        NetGame(SetGlobal("sock", CallInts("network_create_socket", {1})),
                IfNumber(Global("state"), 0,
                         SetGlobal("state", Num(1)) +
                             SendUdpTo("network_send_udp", Global("sock"), Text("127.0.0.1"), Num(port), "one"),
                         "first"),
                IfNumber(Key("type"), 3,
                         IfText(Global("other"), "pong",
                                SendUdpTo("network_send_udp_raw", Global("sock"), Text("127.0.0.1"), Num(port), "end") +
                                    Do("game_end"),
                                "on_pong"),
                         "on_data"));
    const PairRun r = RunPair(port, server, client);
    SCOPED_TRACE("server:\n" + r.server.out + r.server.log + "\nclient:\n" + r.client.out + r.client.log);
    const std::vector<std::string> s = Lines(r.server.out), c = Lines(r.client.out);
    // Framed: 4 payload bytes plus the header went out, 4 arrived; raw: 4 out, 4 in.
    ASSERT_EQ(c.size(), 4u);
    EXPECT_EQ(c[0], "sent 16");
    const std::string serverPort = " port=" + Port(port) + " ";
    EXPECT_EQ(c[1].rfind("net type=3 id=0 socket=undefined" + serverPort + "ip=127.0.0.1 size=5 ", 0), 0u) << c[1];
    EXPECT_EQ(c[2], "data pong");
    EXPECT_EQ(c[3], "sent 4");
    ASSERT_EQ(s.size(), 5u);
    // The server's own id; the sender's address and port.
    EXPECT_EQ(s[0].rfind("net type=3 id=0 socket=undefined port=", 0), 0u) << s[0];
    EXPECT_EQ(s[0].find(serverPort), std::string::npos);
    EXPECT_NE(s[0].find(" ip=127.0.0.1 size=4 "), std::string::npos);
    EXPECT_EQ(s[1], "data one");
    EXPECT_EQ(s[2], "sent 17");
    EXPECT_NE(s[3].find(" size=4 "), std::string::npos);
    EXPECT_EQ(s[4], "data end");
}

// A server with room for one client refuses the second ("ZT:BYE", its login fails at once) and
// takes a new one once the first has gone, in the entry the first had.
TEST(NetworkRunners, ClientLimitRefusesThenAccepts) {
    const int port = FreePort();
    const std::string server = NetGame(SetGlobal("srv", CallInts("network_create_server", {0, port, 1})), "",
                                       IfText(Global("other"), "bye", Do("game_end"), "on_bye"));
    const std::string connect1 = Call("network_connect", {Global("sock"), Text("127.0.0.1"), Num(port)});
    const std::string connect2 = Call("network_connect", {Global("sock2"), Text("127.0.0.1"), Num(port)});
    const std::string client =
        NetGame(SetGlobal("sock", CallInts("network_create_socket", {0})) +
                    SetGlobal("sock2", CallInts("network_create_socket", {0})),
                IfNumber(Global("state"), 2,
                         IfNumber(connect2, 0,
                                  SetGlobal("state", Num(3)) + Say("third 0") +
                                      SendText("network_send_packet", Global("sock2"), "bye") + Do("game_end"),
                                  "third"),
                         "retry") +
                    IfNumber(Global("state"), 1,
                             Show(Concat({Text("second "), Str(connect2)})) + Do("network_destroy", {Global("sock")}) +
                                 SetGlobal("state", Num(2)),
                             "second") +
                    IfNumber(Global("state"), 0,
                             IfNumber(connect1, 0, SetGlobal("state", Num(1)) + Say("first 0"), "first1"), "first"),
                "");
    const PairRun r = RunPair(port, server, client, {}, {});
    SCOPED_TRACE("server:\n" + r.server.out + r.server.log + "\nclient:\n" + r.client.out + r.client.log);
    EXPECT_EQ(r.client.out, "first 0\nsecond -1\nthird 0\n");
    const std::string p = Port(port);
    EXPECT_EQ(r.server.out, "net type=1 id=0 socket=1 port=" + p +
                                " ip=127.0.0.1 size=undefined succeeded=undefined\n"
                                "net type=2 id=0 socket=1 port=" +
                                p +
                                " ip=127.0.0.1 size=undefined succeeded=undefined\n"
                                "net type=1 id=0 socket=1 port=" +
                                p +
                                " ip=127.0.0.1 size=undefined succeeded=undefined\n"
                                "net type=3 id=1 socket=undefined port=" +
                                p + " ip=127.0.0.1 size=4 succeeded=undefined\ndata bye\n");
}

}  // namespace

namespace {

// Misuse in one game that serves itself: a connect on an entry without a socket, hosts that do
// not resolve, a refused blocking connect, sizes beyond the buffer, and a socket destroyed by its own data event while
// a second packet waits behind the first.
TEST(NetworkRunners, MisuseAndDestroyInsideTheEvent) {
    const int port = FreePort();
    const std::string connectSelf = Call("network_connect", {Global("sock"), Text("127.0.0.1"), Num(port)});
    const std::string create =
        SetGlobal("sock", CallInts("network_create_socket", {0})) +
        SetGlobal("sock2", CallInts("network_create_socket", {1})) +
        Show(Concat({Text("unused "), Str(Call("network_connect", {Num(7), Text("127.0.0.1"), Num(port)}))})) +
        Show(Concat(
            {Text("resolve "), Str(Call("network_connect_raw", {Global("sock"), Text("no such host"), Num(port)}))})) +
        Show(Concat({Text("udp "), Str(Call("network_send_udp", {Global("sock2"), Text("no such host"), Num(port),
                                                                 Global("buf"), Num(4)}))})) +
        Show(Concat(
            {Text("refused "), Str(Call("network_connect_raw", {Global("sock"), Text("127.0.0.1"), Num(port)}))})) +
        SetGlobal("srv", CallInts("network_create_server", {0, port, 4})) +
        Show(Concat({Text("connect "), Str(connectSelf)})) + SetGlobal("n", CallInts("buffer_create", {4, 0, 1})) +
        Show(Concat({Text("packet "), Str(Call("network_send_packet", {Global("sock"), Global("n"), Num(100000)}))})) +
        SendText("network_send_packet", Global("sock"), "first") +
        SendText("network_send_packet", Global("sock"), "second");
    const std::string async =
        IfText(Global("other"), "first", Do("network_destroy", {Key("id")}) + Say("destroyed"), "on_first");
    const NetRun r = RunGame(NetGame(create, IfNumber(Global("steps"), 30, Do("game_end"), "end"), async));
    SCOPED_TRACE(r.out + r.log);
    const std::string summary = [&] {
        std::string s;
        for (const std::string& line : Lines(r.out))
            if (line.rfind("net type=", 0) != 0) s += line + "\n";
        return s;
    }();
    EXPECT_NE(r.out.find("Illegal socket index"), std::string::npos);
    EXPECT_NE(summary.find("unused 0\nresolve -1\nudp -1\nrefused -1\n"), std::string::npos);
    // The packet is the whole four-byte buffer; the second packet never reaches a script.
    EXPECT_NE(summary.find("connect 0\npacket 16\ndata \ndata first\ndestroyed\n"), std::string::npos);
    EXPECT_EQ(CountOf(r.out, "data second"), 0);
}

}  // namespace

namespace {

// The table's ids and the built-ins' reports: ids start at 0 and are reused, a server's clients
// stay open as sockets when it goes, limits, kinds and parameters that are refused.
TEST(NetworkRunners, TableIdsAndReports) {
    const int port = FreePort();
    const std::string create =
        Show(Concat({Text("first "), Str(CallInts("network_create_socket", {0}))})) + Do("network_destroy", {Num(0)}) +
        Show(Concat({Text("again "), Str(CallInts("network_create_socket", {0}))})) +
        Show(Concat({Text("limit "), Str(CallInts("network_create_server", {0, port, 1015}))})) +
        Show(Concat({Text("none "), Str(CallInts("network_create_server_raw", {0, port, 0}))})) +
        Show(Concat({Text("bluetooth "), Str(CallInts("network_create_server", {2, port, 4}))})) +
        Show(Concat({Text("config "), Str(CallInts("network_set_config", {9, 1}))})) +
        Show(Concat({Text("receive "), Str(Call("network_receive_packet", {Num(0), Global("buf"), Num(4)}))})) +
        Show(Concat({Text("receive "), Str(Call("network_receive_packet", {Num(0), Num(77), Num(4)}))})) +
        Show(Concat({Text("resolve "), Call("network_resolve", {Text("localhost")}), Text(" "),
                     Call("network_resolve", {Text("10.1.2.3")}), Text(" ["),
                     Call("network_resolve", {Text("no such host")}), Text("]")})) +
        SetGlobal("srv", CallInts("network_create_server", {0, port, 4})) +
        Show(Concat({Text("server "), Str(Global("srv"))})) +
        SetGlobal("sock", CallInts("network_create_socket", {0})) +
        Show(Concat({Text("connect "), Str(Call("network_connect", {Global("sock"), Text("127.0.0.1"), Num(port)}))}));
    // Once connected: the server goes, its client stays as a plain socket that still receives.
    const std::string step =
        IfNumber(Global("steps"), 5,
                 Do("network_destroy", {Global("srv")}) + SendText("network_send_packet", Global("sock"), "still") +
                     Show(Concat({Text("timeout "), Str(CallInts("network_set_timeout", {2, 100, 100}))})),
                 "drop_server");
    const std::string async = IfText(Global("other"), "still", Do("game_end"), "on_still");
    const NetRun r = RunGame(NetGame(create, step, async, 120));
    SCOPED_TRACE(r.out + r.log);
    const std::string p = Port(port);
    EXPECT_EQ(ShortErrors(r.out),
              "first 0\nagain 0\n"
              "ERROR: Maximum number of clients for server must be less than 1014 on this platform\n"
              "limit -1\nERROR: Maximum number of clients for server cannot be less than 1\nnone -1\n"
              "ERROR: Error: Bluetooth not yet implemented\nbluetooth -1\n"
              "ERROR: network_set_config : unknown parameter\nconfig -1\nreceive 0\nERROR: Illegal Buffer ID\n"
              "receive 0\nresolve 127.0.0.1 10.1.2.3 []\nserver 1\n"
              "net type=1 id=1 socket=3 port=" +
                  p +
                  " ip=127.0.0.1 size=undefined succeeded=undefined\n"
                  "connect 0\ntimeout 0\n"
                  "net type=3 id=3 socket=undefined port=" +
                  p + " ip=127.0.0.1 size=6 succeeded=undefined\ndata still\n");
}

}  // namespace

namespace {

// A game connects to its own server; the server's connect event, raised while the login still
// waits, destroys the connecting socket: the login fails and nothing touches the socket after.
TEST(NetworkRunners, ConnectingSocketDestroyedByTheServersConnectEvent) {
    const int port = FreePort();
    const std::string create =
        SetGlobal("srv", CallInts("network_create_server", {0, port, 4})) +
        SetGlobal("sock", CallInts("network_create_socket", {0})) +
        Show(Concat({Text("connect "), Str(Call("network_connect", {Global("sock"), Text("127.0.0.1"), Num(port)}))})) +
        Do("game_end");
    const std::string async = IfNumber(Key("type"), 1, Do("network_destroy", {Global("sock")}), "on_connect");
    const NetRun r = RunGame(NetGame(create, "", async));
    SCOPED_TRACE(r.log);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "net type=1 id=0 socket=2 port=" + std::to_string(port) +
                         " ip=127.0.0.1 size=undefined succeeded=undefined\nconnect -1\n");
}

}  // namespace
