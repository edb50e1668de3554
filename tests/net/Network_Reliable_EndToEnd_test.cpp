// A runner's reliable UDP socket against a Python peer on loopback: out-of-order, repeated,
// corrupt and unknown datagrams, and a forged acknowledgement next to the real one.
#include <gtest/gtest.h>

#include <future>
#include <string>

#include "NetGame.h"
#include "support/PythonRun.h"

namespace {

using namespace net_test;

TEST(NetworkReliable, APythonPeerSeesEachPayloadOnceAndOnlyItsOwnAcknowledgement) {
    const int runnerPort = FreePort();
    const int peerPort = FreePort();
    int forgerPort = FreePort();
    while (forgerPort == peerPort) forgerPort = FreePort();
    auto peer = std::async(std::launch::async, [&] {
        return Python_Run("python3 " KORVANE_SOURCE_DIR "/tests/net/rely_scenario.py " + std::to_string(peerPort) +
                          " " + std::to_string(forgerPort));
    });
    const std::string game = NetGame(
        SetGlobal("sock", CallInts("network_create_socket_ext", {1, runnerPort})) +
            Do("network_set_config", {Num(2), Global("sock")}) +
            SendUdpTo("network_send_udp", Global("sock"), Text("127.0.0.1"), Num(peerPort), "hello"),
        "", IfNumber(Key("type"), 3, IfText(Global("other"), "quit", Do("game_end"), "on_quit"), "on_data"), 1500);
    const NetRun r = RunGame(game);
    const std::string peerOut = peer.get();
    SCOPED_TRACE("runner:\n" + r.out + r.log + "\npeer:\n" + peerOut);
    EXPECT_EQ(peerOut,
              "peer: hello hello crc ok\n"
              "peer: resent after the forged acknowledgement: yes\n"
              "peer: resent after the real acknowledgement: no\n"
              "peer: runner acknowledged 0 1 5\n");
    std::string data;
    for (const std::string& line : Lines(r.out))
        if (line.rfind("data ", 0) == 0) data += line + "\n";
    EXPECT_EQ(data, "data one\ndata zero\ndata quit\n");
    EXPECT_NE(r.out.find("sent 6\n"), std::string::npos);
    const std::string from = "127.0.0.1:" + std::to_string(peerPort);
    EXPECT_NE(r.log.find("Already received packet 1 from " + from + "\n"), std::string::npos);
    EXPECT_NE(r.log.find("RELY: crc on incoming packet from " + from + " does not match, discarding!\n"),
              std::string::npos);
    EXPECT_NE(r.log.find("RELY: malformed packet from " + from + " (unknown type).  discarding!\n"),
              std::string::npos);
}

}  // namespace
