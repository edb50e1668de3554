// A runner's reliable UDP socket against Python peers on loopback: out-of-order, repeated,
// corrupt and unknown datagrams, and a forged acknowledgement next to the real one; a peer that
// never acknowledges; a peer known by a name.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "NetGame.h"
#include "net/Rely_Seams.h"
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

// Ends the game when an unnumbered "quit" comes (after `before`, run in the event).
std::string QuitOnWord(const std::string& before) {
    return IfNumber(Key("type"), 3, IfText(Global("other"), "quit", before + Do("game_end"), "on_quit"), "on_data");
}

// The line of the output that starts with the prefix, without it; empty when there is none.
std::string After(const std::string& out, const std::string& prefix) {
    for (const std::string& line : Lines(out))
        if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
    return "";
}

// A peer that acknowledges nothing: what waits for it is bounded (the oldest given up, so the
// resends start past them), and once it has been silent for the silence time it is forgotten:
// the resends stop and the buffers that held them are free again.
TEST(NetworkReliable, APeerThatNeverAcknowledgesIsBoundedThenForgotten) {
    constexpr int kSends = kRelyMaxWaitingPerPeer + 8;
    constexpr int kSilence = 4;
    const int runnerPort = FreePort();
    const int peerPort = FreePort();
    auto peer = std::async(std::launch::async, [&] {
        return Python_Run("python3 " KORVANE_SOURCE_DIR "/tests/net/rely_silent.py silent " + std::to_string(peerPort) +
                          " " + std::to_string(runnerPort) + " " + std::to_string(kSilence));
    });
    const std::string sendOne =
        Do("network_send_udp", {Global("sock"), Text("127.0.0.1"), Num(peerPort), Global("buf"), Num(2)});
    // The burst goes once the peer is there: at its first datagram.
    const std::string burst =
        IfNumber(Global("state"), 0,
                 SetGlobal("state", Num(1)) +
                     Do("buffer_write", {Global("buf"), "    push.i buffer_string\n    conv.i.v\n", Text("m")}) +
                     LocalLoop(0, kSends, sendOne, "burst"),
                 "first_word");
    std::string game = NetGame(
        SetGlobal("sock", CallInts("network_create_socket_ext", {1, runnerPort})) +
            Do("network_set_config", {Num(2), Global("sock")}),
        "", burst + QuitOnWord(Show(Concat({Text("next buffer "), Str(CallInts("buffer_create", {16, 1, 1}))}))), 1800);
    game.replace(game.find(".code net_async\n"), 16, ".code net_async locals=1\n");  // the loop's counter
    const NetRun r = RunGame(game, {}, {"KORVANE_RELY_SILENCE_TIMEOUT=" + std::to_string(kSilence)});
    const std::string peerOut = peer.get();
    SCOPED_TRACE("peer:\n" + peerOut + "\noutput:\n" + r.out.substr(0, 3000) + "\nrunner log:\n" + r.log);
    EXPECT_EQ(peerOut, "peer: lowest resent " + std::to_string(kSends - kRelyMaxWaitingPerPeer) +
                           "\npeer: resends after forgetting 0\n");
    const std::string peerName = "127.0.0.1:" + std::to_string(peerPort);
    EXPECT_NE(r.log.find("RELY: " + peerName + " has not acknowledged " + std::to_string(kRelyMaxWaitingPerPeer) +
                         " packets, no longer resending the oldest\n"),
              std::string::npos);
    EXPECT_NE(r.log.find("RELY: " + peerName + " silent for " + std::to_string(kSilence) + " seconds, forgetting its " +
                         std::to_string(kRelyMaxWaitingPerPeer) + " unacknowledged packets\n"),
              std::string::npos);
    // The layer's buffers went back to the table: a new one takes a low id (the game's own buffer
    // and the event's are the others).
    const std::string next = After(r.out, "next buffer ");
    ASSERT_FALSE(next.empty()) << r.out.substr(0, 2000);
    EXPECT_LT(std::stoi(next), 8);
    EXPECT_EQ(r.exitCode, 0);
}

// Sends to a host name ask the system's resolver once, whether the name resolves or not, however
// many datagrams and resends go to it (the test library counts each look-up of the two names).
TEST(NetworkReliable, AHostNameIsLookedUpOncePerPeer) {
    constexpr int kSends = 20;
    const int runnerPort = FreePort();
    const int peerPort = FreePort();
    runner_test::GameFolder marks;
    const std::string markFile = marks.Temp() + "/lookups";
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::vector<std::string> env = {
        std::string("LD_PRELOAD=") + KORVANE_TEST_SLOWLOOKUP, "KORVANE_TEST_LOOKUP_MARK=" + markFile,
        std::string("ASAN_OPTIONS=") + (asan != nullptr ? std::string(asan) + ":" : "") + "verify_asan_link_order=0"};
    auto peer = std::async(std::launch::async, [&] {
        return Python_Run("python3 " KORVANE_SOURCE_DIR "/tests/net/rely_silent.py acking " + std::to_string(peerPort) +
                          " " + std::to_string(runnerPort) + " " + std::to_string(kSends));
    });
    // Each of the first kSends steps sends its number to each name.
    const std::string sendBoth =
        Do("buffer_seek", {Global("buf"), Num(0), Num(0)}) +
        Do("buffer_write", {Global("buf"), "    push.i buffer_string\n    conv.i.v\n", Str(Global("steps"))}) +
        Show(Concat({Text("counted "), Str(Call("network_send_udp", {Global("sock"), Text("counted.test"),
                                                                     Num(peerPort), Global("buf"), Num(8)}))})) +
        Show(Concat({Text("missing "), Str(Call("network_send_udp", {Global("sock"), Text("missing.test"),
                                                                     Num(peerPort), Global("buf"), Num(8)}))}));
    const std::string step = Global("steps") + "    push.i " + std::to_string(kSends) +
                             "\n    set.i.v le\n    bf sent_all\n" + sendBoth + "sent_all:\n";
    const std::string game = NetGame(SetGlobal("sock", CallInts("network_create_socket_ext", {1, runnerPort})) +
                                         Do("network_set_config", {Num(2), Global("sock")}),
                                     step, QuitOnWord(""), 1800);
    const NetRun r = RunGame(game, {}, env);
    const std::string peerOut = peer.get();
    SCOPED_TRACE("peer:\n" + peerOut + "\noutput:\n" + r.out.substr(0, 3000) + "\nrunner log:\n" + r.log);
    EXPECT_EQ(peerOut, "peer: payloads " + std::to_string(kSends) + "\n");
    int counted = 0, missing = 0;
    for (const std::string& line : Lines(r.out)) {
        counted += line == "counted 8" ? 1 : 0;
        missing += line == "missing -1" ? 1 : 0;
    }
    EXPECT_EQ(counted, kSends);
    EXPECT_EQ(missing, kSends);
    std::ifstream in(markFile);
    std::stringstream lookups;
    lookups << in.rdbuf();
    EXPECT_EQ(lookups.str(), "counted\nmissing\n");
}

}  // namespace
