// Streams a hostile peer feeds: frames announced far beyond what comes (nothing is held on the
// peer's word), whole frames past the memory budget (the connection goes, the game goes on), and
// floods of small frames or raw bytes (the game keeps stepping every frame, nothing is lost and
// frames stay in order, and a buffer that grew for a burst is given back).
#include <chrono>

#include "NetGame.h"
#include "support/PeakMemory.h"
#include "support/PythonRun.h"

namespace {

using namespace net_test;

const std::string kPeer = std::string(KORVANE_SOURCE_DIR) + "/tests/net/stream_peer.py";
const std::string kHeader = std::string(KORVANE_SOURCE_DIR) + "/src/net/Network_Protocol.h";

std::string RunPeer(const std::string& scenario, int port, const std::string& gameFolder = "none",
                    const std::string& ready = "/dev/null") {
    return Python_Run("python3 " + kPeer + " " + kHeader + " " + scenario + " " + std::to_string(port) + " " +
                      gameFolder + " " + ready + " 2>&1");
}

// The longest time between two steps (or a step and the end) in global.longest, microseconds.
std::string TrackLongestWait() {
    const std::string since = Call("get_timer", {}) + Global("t0") + "    sub.v.v\n";
    return SetGlobal("longest", Call("max", {Global("longest"), since})) + SetGlobal("t0", Call("get_timer", {}));
}

// Prints what the game took and ends it.
std::string Finish() {
    return TrackLongestWait() +
           Show(Concat({Text("frames "), Str(Global("n")), Text(" bad "), Str(Global("bad")), Text(" bytes "),
                        Str(Global("bytes")), Text(" connects "), Str(Global("connects")), Text(" gones "),
                        Str(Global("gones"))})) +
           Show(Concat({Text("longest "), Str(Global("longest"))})) + Do("game_end");
}

std::string GlobalEquals(const std::string& value, const std::string& other, const std::string& body,
                         const std::string& label) {
    return value + other + "    set.v.v eq\n    bf " + label + "\n" + body + label + ":\n";
}

// How the game reads its data events.
enum class Reading {
    Numbered,  // 4-byte frames numbered per connection from 0: counted, their order checked
    Bytes,     // everything counted as bytes
};

// A game of one object at 60 steps a second: `create` makes its socket or server, `step` runs each
// step; its networking event counts connects, departures, frames and bytes and ends the game on
// its `ends`th 5-byte frame "end" (or, with endOnGone, on a departure).
std::string StreamGame(const std::string& create, const std::string& step, Reading reading, bool endOnGone,
                       int limit = 1200, int ends = 1) {
    std::string header = "format 16\nname \"StreamTest\"\n";
    for (const char* g : {"sock", "srv", "steps", "n", "bad", "bytes", "connects", "gones", "seq", "t0", "longest",
                          "type", "v", "ends"})
        header += std::string("variable global ") + g + "\n";
    std::string createCode;
    for (const char* g : {"steps", "n", "bad", "bytes", "connects", "gones", "longest", "ends"})
        createCode += SetGlobal(g, Num(0));
    createCode += SetGlobal("seq", Call("ds_map_create", {})) + SetGlobal("t0", Call("get_timer", {})) + create;
    const std::string stepCode = Increment("steps") + TrackLongestWait() + Global("steps") + "    push.i " +
                                 std::to_string(limit) + "\n    set.i.v gt\n    bf not_over\n" + Say("time over") +
                                 Finish() + "not_over:\n" + step;
    const std::string u8 = "    push.i buffer_u8\n    conv.i.v\n", u32 = "    push.i buffer_u32\n    conv.i.v\n";
    std::string data =
        IfNumber(Key("size"), 5,
                 IfNumber(Call("buffer_peek", {Key("buffer"), Num(0), u8}), 101,
                          Increment("ends") + IfNumber(Global("ends"), ends, Finish(), "all_ends"), "is_end"),
                 "size_5");
    if (reading == Reading::Numbered) {
        data += IfNumber(Key("size"), 4,
                         SetGlobal("v", Call("buffer_read", {Key("buffer"), u32})) +
                             GlobalEquals(Global("v"), Call("ds_map_find_value", {Global("seq"), Key("id")}),
                                          "    b in_order\n", "check_order") +
                             Increment("bad") + "in_order:\n" +
                             Do("ds_map_set", {Global("seq"), Key("id"), Sum(Global("v"), Num(1))}) + Increment("n"),
                         "size_4");
    } else {
        data += SetGlobal("bytes", Sum(Global("bytes"), Key("size")));
    }
    const std::string async =
        SetGlobal("type", Key("type")) +
        IfNumber(Global("type"), 1, Increment("connects") + Do("ds_map_set", {Global("seq"), Key("socket"), Num(0)}),
                 "on_connect") +
        IfNumber(Global("type"), 2, Increment("gones") + (endOnGone ? Finish() : ""), "on_gone") +
        IfNumber(Global("type"), 3, data, "on_data");
    return header + "code\n" + Entry("s_create", createCode) + Entry("s_step", stepCode) + Entry("s_async", async) +
           "end\nobjects\nobject obj_s\n  event create code=s_create\n  event step code=s_step\n"
           "  event other networking code=s_async\nend\nrooms\nroom first speed=60\n  instance obj_s 0 0\n"
           "end\nroom_order first\n";
}

std::string ServerGame(int port, bool raw, Reading reading, bool endOnGone, int ends = 1, int kind = 0) {
    return StreamGame(
        SetGlobal("srv", CallInts(raw ? "network_create_server_raw" : "network_create_server", {kind, port, 32})), "",
        reading, endOnGone, 1200, ends);
}

// A client that connects without the login once the peer listens (step 10).
std::string RawClientGame(int port, int limit = 1200) {
    return StreamGame(
        SetGlobal("sock", CallInts("network_create_socket", {0})),
        IfNumber(Global("steps"), 10,
                 Show(Concat({Text("connect "),
                              Str(Call("network_connect_raw", {Global("sock"), Text("127.0.0.1"), Num(port)}))})),
                 "connect"),
        Reading::Bytes, false, limit);
}

// A number after `key ` on a line of the text, or -1.
double Figure(const std::string& text, const std::string& key) {
    for (const std::string& line : Lines(text)) {
        const size_t at = line.find(key + " ");
        if (at != std::string::npos) return std::stod(line.substr(at + key.size() + 1));
    }
    return -1;
}

struct Played {
    runner_test::RunResult run;
    std::string out, log, peer;
};

// The run's figures in the test's report: its peak memory and longest wait between steps.
void Note(const Played& p) {
    ::testing::Test::RecordProperty("peak_bytes", std::to_string(runner_test::PeakBytes(p.run.err)));
    ::testing::Test::RecordProperty("longest_step_gap_us", std::to_string(Figure(p.out, "longest")));
}

// Runs a server game, then the peer once the game listens; the run goes through /usr/bin/time
// for its peak memory.
Played PlayServer(const std::string& game, int port, const std::string& scenario,
                  const std::vector<std::string>& args = {}) {
    runner_test::GameFolder folder;
    folder.Describe(game);
    auto run = std::async(std::launch::async, [&] {
        return folder.Start({args, {}, runner_test::kPeakLauncher, true});
    });
    EXPECT_TRUE(WaitForPortTaken(port)) << "the game did not start its server";
    Played p;
    p.peer = RunPeer(scenario, port, folder.GameDir());
    p.run = run.get();
    p.out = folder.Output();
    p.log = folder.RunnerLog();
    Note(p);
    return p;
}

// Runs the peer as a server, then the client game once the peer listens.
Played PlayClient(const std::string& game, int port, const std::string& scenario,
                  const std::vector<std::string>& args = {}) {
    runner_test::GameFolder folder;
    folder.Describe(game);
    const std::string ready = folder.Path("ready");
    auto peer = std::async(std::launch::async, [&] { return RunPeer(scenario, port, folder.GameDir(), ready); });
    for (int i = 0; i < 500 && !std::filesystem::exists(ready); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(std::filesystem::exists(ready)) << "the peer did not listen";
    Played p;
    p.run = folder.Start({args, {}, runner_test::kPeakLauncher, true});
    p.peer = peer.get();
    p.out = folder.Output();
    p.log = folder.RunnerLog();
    Note(p);
    return p;
}

// Sixteen clients each announce a frame of almost 64 MiB and send 29 bytes: the game holds
// nothing of the announced sizes, and takes the next client's frame as usual.
TEST(NetworkStream, AnnouncedFramesReserveNothing) {
    for (const bool raw : {false, true}) {
        SCOPED_TRACE(raw ? "raw server" : "server with login");
        const int port = FreePort();
        const Played p = PlayServer(ServerGame(port, raw, Reading::Bytes, false), port,
                                    raw ? "announce_huge_raw" : "announce_huge_greeted");
        SCOPED_TRACE("game:\n" + p.out + "\npeer:\n" + p.peer + "\nerr:\n" + p.run.err);
        EXPECT_EQ(p.run.exitCode, 0);
        EXPECT_NE(p.out.find("frames 0 bad 0 bytes 0 connects 17 gones 16\n"), std::string::npos);
#ifndef KORVANE_SANITIZE
        const int64_t peak = runner_test::PeakBytes(p.run.err);
        ASSERT_GT(peak, 0);
        EXPECT_LT(peak, int64_t(400) << 20);
#endif
        EXPECT_LT(Figure(p.out, "longest"), 1e6);
    }
}

// A whole frame of 16 MiB under a memory budget of 8 MiB: the client is dropped with a line on
// the runner log and a disconnect event, and the game goes on to take the next client's frame.
TEST(NetworkStream, AFramePastTheBudgetDropsItsConnection) {
    for (const bool raw : {false, true}) {
        SCOPED_TRACE(raw ? "raw server" : "server with login");
        const int port = FreePort();
        const Played p = PlayServer(ServerGame(port, raw, Reading::Bytes, false), port,
                                    raw ? "past_budget_raw" : "past_budget_greeted", {"-memorybudget", "8"});
        SCOPED_TRACE("game:\n" + p.out + "\npeer:\n" + p.peer + "\nlog:\n" + p.log);
        EXPECT_EQ(p.run.exitCode, 0);
        EXPECT_EQ(p.peer, "peer: closed\n");
        EXPECT_NE(p.out.find("frames 0 bad 0 bytes 0 connects 2 gones 1\n"), std::string::npos);
        EXPECT_NE(p.log.find("Dropped: frame of 16777228 bytes passes the memory budget\n"), std::string::npos);
    }
}

// The same frame to a game's own socket: the runner closes it as a peer's close would leave it.
TEST(NetworkStream, AFramePastTheBudgetClosesAGamesSocket) {
    const int port = FreePort();
    const Played p = PlayClient(RawClientGame(port, 480), port, "past_budget_to_client", {"-memorybudget", "8"});
    SCOPED_TRACE("game:\n" + p.out + "\npeer:\n" + p.peer + "\nlog:\n" + p.log);
    EXPECT_EQ(p.run.exitCode, 0);
    EXPECT_EQ(p.peer, "peer: closed\n");
    EXPECT_NE(p.out.find("connect 0\n"), std::string::npos);
    EXPECT_NE(p.out.find("time over\nframes 0 bad 0 bytes 0"), std::string::npos);
    EXPECT_NE(p.log.find("Client(0) Dropped: frame of 16777228 bytes passes the memory budget\n"), std::string::npos);
}

// Two clients flood 4-byte frames for three seconds: the game steps every frame meanwhile, and
// takes every frame of each client in order.
TEST(NetworkStream, AFloodOfSmallFramesLeavesTheGameStepping) {
    const int port = FreePort();
    const Played p = PlayServer(ServerGame(port, false, Reading::Numbered, false, 2), port, "flood_frames");
    SCOPED_TRACE("game:\n" + p.out + "\npeer:\n" + p.peer);
    EXPECT_EQ(p.run.exitCode, 0);
    const double sent = Figure(p.peer, "sent");
    ASSERT_GT(sent, 0);
    EXPECT_EQ(Figure(p.out, "frames"), sent);
    EXPECT_EQ(Figure(p.out, "bad"), 0);
    EXPECT_LT(Figure(p.out, "longest"), 1e6);
}

// An unframed stream to a raw server as fast as the game takes it: the game steps every frame
// and every byte arrives.
TEST(NetworkStream, AnUnframedStreamLeavesTheGameStepping) {
    const int port = FreePort();
    const Played p = PlayServer(ServerGame(port, true, Reading::Bytes, true), port, "raw_stream");
    SCOPED_TRACE("game:\n" + p.out + "\npeer:\n" + p.peer);
    EXPECT_EQ(p.run.exitCode, 0);
    const double sent = Figure(p.peer, "sent");
    ASSERT_GT(sent, 0);
    EXPECT_EQ(Figure(p.out, "bytes"), sent);
    EXPECT_LT(Figure(p.out, "longest"), 1e6);
}

// Datagrams to a datagram server as fast as they go: the game steps every frame meanwhile.
TEST(NetworkStream, AFloodOfDatagramsLeavesTheGameStepping) {
    const int port = FreePort();
    const Played p = PlayServer(ServerGame(port, false, Reading::Bytes, false, 1, 1), port, "udp_flood");
    SCOPED_TRACE("game:\n" + p.out + "\npeer:\n" + p.peer);
    EXPECT_EQ(p.run.exitCode, 0);
    EXPECT_GT(Figure(p.out, "bytes"), 0);
    EXPECT_LT(Figure(p.out, "longest"), 1e6);
}

// 256 MiB of raw bytes to a game's socket: the game steps every frame, every byte arrives, and
// the memory its receive buffer took for the burst is given back once the burst is over.
TEST(NetworkStream, AFloodToAGamesSocketIsTakenAndItsBufferGivenBack) {
    const int port = FreePort();
    const Played p = PlayClient(RawClientGame(port), port, "flood_raw_client");
    SCOPED_TRACE("game:\n" + p.out + "\npeer:\n" + p.peer);
    EXPECT_EQ(p.run.exitCode, 0);
    EXPECT_EQ(Figure(p.out, "bytes"), 256 << 20);
    EXPECT_LT(Figure(p.out, "longest"), 1e6);
#ifndef KORVANE_SANITIZE
    EXPECT_NE(p.peer.find("peer: kept little\n"), std::string::npos);
    const int64_t peak = runner_test::PeakBytes(p.run.err);
    ASSERT_GT(peak, 0);
    EXPECT_LT(peak, int64_t(400) << 20);
#endif
}

}  // namespace
