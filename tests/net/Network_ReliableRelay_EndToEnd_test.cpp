// Two runners with reliable UDP sockets talking through a Python relay that drops, repeats,
// reorders and damages their datagrams and forges an acknowledgement (tests/net/rely_relay.py):
// every payload reaches the other game exactly once, the first datagram of each sender among them
// though it arrives after a later one, and the runners log what they threw away.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <map>
#include <regex>
#include <set>
#include <string>

#include "NetGame.h"
#include "support/PythonRun.h"

namespace {

using namespace net_test;

constexpr int kPayloads = 24;

// Writes the text (with its NUL) at the start of global.buf and sends it with the built-in to the
// relay's port, the result dropped.
std::string SendToRelay(const std::string& builtin, int relayPort, const std::string& text) {
    return Do("buffer_seek", {Global("buf"), Num(0), Num(0)}) +
           Do("buffer_write", {Global("buf"), "    push.i buffer_string\n    conv.i.v\n", Text(text)}) +
           Do(builtin,
              {Global("sock"), Text("127.0.0.1"), Num(relayPort), Global("buf"), Call("buffer_tell", {Global("buf")})});
}

// A runner's game: its reliable socket on its own port says "ready" to its port of the relay; on
// "go" it sends its payloads (its letter and 0..kPayloads-1) in one event; once it has all of the
// other's it sends "done"; once it has the other's "done" too it stays four seconds more (its own
// "done" may still need a resend), then ends.
std::string RelayedGame(char me, int myPort, int relayPort) {
    std::string sendAll;
    for (int i = 0; i < kPayloads; ++i) sendAll += SendToRelay("network_send_udp", relayPort, me + std::to_string(i));
    const std::string create = SetGlobal("sock", CallInts("network_create_socket_ext", {1, myPort})) +
                               SetGlobal("srv", Num(0)) + SetGlobal("sock2", Num(0)) +
                               Do("network_set_config", {Num(2), Global("sock")}) +
                               SendToRelay("network_send_udp_raw", relayPort, "ready");
    // state: 1 once the other's "done" came; srv: 1 once "done" went; sock2: steps since both.
    const std::string async =
        IfNumber(Key("type"), 3,
                 IfText(Global("other"), "go", sendAll, "on_go") +
                     IfText(Global("other"), "done", SetGlobal("state", Num(1)), "on_done") +
                     IfText(Global("other"), "go", "    b counted\n", "not_go") +
                     IfText(Global("other"), "done", "    b counted\n", "not_done") + Increment("n") + "counted:\n",
                 "on_data");
    const std::string step =
        IfNumber(Global("n"), kPayloads,
                 IfNumber(Global("srv"), 0,
                          SetGlobal("srv", Num(1)) + SendToRelay("network_send_udp", relayPort, "done"), "send_done"),
                 "all_in") +
        IfNumber(
            Global("srv"), 1,
            IfNumber(Global("state"), 1,
                     Increment("sock2") + IfNumber(Global("sock2"), 240, Do("game_end"), "linger_over"), "other_done"),
            "done_sent");
    return NetGame(create, step, async, 2400);
}

// The payloads among the data lines, with the times each came.
std::map<std::string, int> Payloads(const std::string& out) {
    std::map<std::string, int> seen;
    for (const std::string& line : Lines(out))
        if (line.rfind("data ", 0) == 0 && line != "data go" && line != "data done") ++seen[line.substr(5)];
    return seen;
}

std::map<std::string, int> Expected(char from) {
    std::map<std::string, int> all;
    for (int i = 0; i < kPayloads; ++i) all[from + std::to_string(i)] = 1;
    return all;
}

TEST(NetworkReliableRelay, EachPayloadOnceThroughDropsRepeatsReordersAndDamage) {
    std::set<int> ports;
    while (ports.size() < 5) ports.insert(FreePort());
    auto it = ports.begin();
    const int relayA = *it++, relayB = *it++, runnerA = *it++, runnerB = *it++, forger = *it++;
    auto relay = std::async(std::launch::async, [&] {
        return Python_Run("python3 " KORVANE_SOURCE_DIR "/tests/net/rely_relay.py " + std::to_string(relayA) + " " +
                          std::to_string(relayB) + " " + std::to_string(runnerA) + " " + std::to_string(runnerB) + " " +
                          std::to_string(forger) + " 49");
    });
    ASSERT_TRUE(WaitForPortTaken(relayA) && WaitForPortTaken(relayB)) << "the relay did not start";
    auto b = std::async(std::launch::async, [&] { return RunGame(RelayedGame('b', runnerB, relayB)); });
    const NetRun a = RunGame(RelayedGame('a', runnerA, relayA));
    const NetRun rb = b.get();
    const std::string relayOut = relay.get();
    SCOPED_TRACE("relay:\n" + relayOut + "\nA:\n" + a.out + a.log + "\nB:\n" + rb.out + rb.log);

    EXPECT_EQ(a.exitCode, 0);
    EXPECT_EQ(rb.exitCode, 0);
    EXPECT_EQ(CountOf(a.out + rb.out, "time over"), 0);
    EXPECT_EQ(Payloads(a.out), Expected('b'));
    EXPECT_EQ(Payloads(rb.out), Expected('a'));
    for (const NetRun* r : {&a, &rb}) {
        EXPECT_EQ(CountOf(r->out, "data go\n"), 1);
        EXPECT_EQ(CountOf(r->out, "data done\n"), 1);
    }
    // Each runner's peer is its port of the relay; the relay repeated sequence 2 and damaged 5 and
    // 7 of both.
    for (const auto& [log, port] : {std::pair{&a.log, relayA}, std::pair{&rb.log, relayB}}) {
        const std::string from = "127.0.0.1:" + std::to_string(port);
        EXPECT_NE(log->find("Already received packet 2 from " + from + "\n"), std::string::npos) << from;
        EXPECT_NE(log->find("RELY: crc on incoming packet from " + from + " does not match, discarding!\n"),
                  std::string::npos)
            << from;
        EXPECT_NE(log->find("RELY: malformed packet from " + from + " (unknown type).  discarding!\n"),
                  std::string::npos)
            << from;
    }
    // The relay did what it is for in both directions: sequence 0 went after another datagram,
    // the forged acknowledgement went out (and the payload it named still arrived, above).
    const std::regex report(
        R"(relay: (A->B|B->A) forwarded (\d+) dropped (\d+) doubled (\d+) held (\d+) corrupted 1 malformed 1 forged 1 zero-after ([1-9]\d*))");
    int directions = 0;
    for (const std::string& line : Lines(relayOut)) {
        std::smatch m;
        if (!std::regex_match(line, m, report)) continue;
        ++directions;
        EXPECT_GE(std::stoi(m[3]), 2) << line;  // the forged one, sequence 9 and what the generator drew
        EXPECT_GE(std::stoi(m[4]), 2) << line;  // sequences 2 and 11 and what the generator drew
        EXPECT_GE(std::stoi(m[5]), 2) << line;  // sequences 0 and 13 and what the generator drew
    }
    EXPECT_EQ(directions, 2);
}

}  // namespace
