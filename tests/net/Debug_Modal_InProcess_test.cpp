// The debugger link inside this process, with a game waiting for its debugger and a client on a
// plain socket: the status's frame-rate average, and the poll thread that serves the debugger
// while a modal dialog holds the main thread (status yes, watches and pixel reads no).
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <thread>
#include <ctime>
#include <string>
#include <vector>

#include "DebugPeer.h"
#include "NetGame.h"
#include "net/Network_Protocol.h"
#include "graphics/Surface.h"
#include "net/RemoteDebug_Link.h"
#include "support/InProcessGame.h"
#include "Assembler.h"

namespace {

using namespace net_protocol;
using namespace debug_peer;

// Request 10 with one watch of the words, without fix-ups.
std::vector<uint8_t> Watch(const std::vector<uint32_t>& words) {
    std::vector<uint8_t> args;
    Put(args, 1);
    Put(args, 7);
    Put(args, 0);
    Put(args, static_cast<uint32_t>(words.size() * 4));
    for (uint32_t w : words) Put(args, w);
    for (int table = 0; table < 4; ++table) Put(args, 0);
    return Request(10, args);
}

// The watch reply's value as text: a number, or the string.
std::string WatchValue(const std::vector<uint8_t>& body) {
    if (body.size() < 12) return "<no reply>";
    const uint32_t kind = Word(body, 8) & 0xFFFFFF;
    if (kind == 0 && body.size() >= 20) {
        double d = 0;
        std::memcpy(&d, body.data() + 12, 8);
        return std::to_string(static_cast<int>(d));
    }
    if (kind == 1) return std::string(reinterpret_cast<const char*>(body.data() + 16), Word(body, 12) - 1);
    return "kind " + std::to_string(kind);
}

// A game of one room whose object's step event exits, waiting for its debugger on port.
std::string WaitingGame(const std::string& name, int port) {
    return "format 16\nname \"" + name + "\"\ndebugger on\ndebugger_port " + std::to_string(port) +
           "\ncode\n.code c\n    exit.i\nend\nobjects\nobject o\n  event step code=c\nend\nrooms\nroom r\n  "
           "instance o 0 0\nend\nroom_order r\n";
}

TEST(DebugModal, StatusAveragesTheFramesAndThePollThreadServesStatusButNoWatch) {
    const int port = net_test::FreePort();
    runner_test::GameFolder folder(WaitingGame("DebugModal", port));
    runner_test::InProcessGame game(folder);
    ASSERT_TRUE(game.Start());
    const auto tick = [&] { game.Tick(); };
    Client client;
    ASSERT_TRUE(LogIn(client, port, tick));
    ASSERT_TRUE(Debug_IsConnected());

    // Two frames at 60 and 30 frames a second average 45; the next status has none to average.
    Debug_CountFrame(60);
    Debug_CountFrame(30);
    client.Send(Status(1));
    std::vector<uint8_t> body = client.Reply(tick);
    EXPECT_EQ(static_cast<int32_t>(Word(body, 8)), 45);
    client.Send(Status(2));
    body = client.Reply(tick);
    EXPECT_EQ(static_cast<int32_t>(Word(body, 8)), 0);

    AsmOutput code;
    std::string error;
    ASSERT_TRUE(
        Asm_Assemble(".code w\n    push.i 41\n    push.i 1\n    add.i.i\n    conv.i.v\n    ret.v\n", code, error))
        << error;
    const std::vector<uint32_t>& words = code.codeWords[0];
    // The main thread evaluates the watch.
    client.Send(Watch(words));
    EXPECT_EQ(WatchValue(client.Reply(tick)), "42");

    // A modal dialog holds the main thread: nothing ticks, the poll thread answers the status,
    // but neither runs the watch nor reads pixels.
    Debug_BeginModal();
    const auto none = [] {};
    client.Send(Status(77));
    body = client.Reply(none);
    EXPECT_EQ(Word(body, 0), 1u);   // paused (the game waits for its debugger)
    EXPECT_EQ(Word(body, 4), 77u);  // the echo
    client.Send(Watch(words));
    EXPECT_EQ(WatchValue(client.Reply(none)), "Unable to evaluate");
    // A surface, which the main thread reads (below).
    const int32_t id = Surface_Create(4, 4, -1);
    ASSERT_TRUE(Surface_Exists(id));
    std::vector<uint8_t> surface;
    Put(surface, 1);
    Put(surface, static_cast<uint32_t>(id));
    Put(surface, 0);
    client.Send(Request(18, surface));
    body = client.Reply(none);
    EXPECT_EQ(Word(body, 0), 1u);
    EXPECT_EQ(static_cast<int32_t>(Word(body, 4)), -1);
    Debug_EndModal();

    // Back on the main thread, the watch runs again and the pixels are read.
    client.Send(Watch(words));
    EXPECT_EQ(WatchValue(client.Reply(tick)), "42");
    client.Send(Request(18, surface));
    body = client.Reply(tick);
    EXPECT_EQ(static_cast<int32_t>(Word(body, 8)), id);
    EXPECT_EQ(Word(body, 12), 4u);
}

// The paused loop waits for the debugger in the system's wait, not by spinning: over three seconds
// of pause the main thread uses under 2% of a core. The address sanitizer's checks make each
// wake-up several times dearer, so its build is held to 5%: a loop that spun would take the core.
#if defined(__SANITIZE_ADDRESS__)
constexpr double kPausedShareOfACore = 0.05;
#else
constexpr double kPausedShareOfACore = 0.02;
#endif
TEST(DebugModal, PausedLoopWaitsWithoutSpinning) {
    const int port = net_test::FreePort();
    runner_test::GameFolder folder(WaitingGame("DebugPaused", port));
    runner_test::InProcessGame game(folder);
    ASSERT_TRUE(game.Start());
    const auto tick = [&] { game.Tick(); };
    Client client;
    ASSERT_TRUE(LogIn(client, port, tick));

    // The client resumes the game after three seconds; meanwhile the main thread sits paused.
    std::thread resume([&] {
        std::this_thread::sleep_for(std::chrono::seconds(3));
        client.Send(Request(4, {}));
    });
    timespec cpu0{}, cpu1{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu0);
    const auto wall0 = std::chrono::steady_clock::now();
    EXPECT_EQ(Debug_PausedLoop(), 0);
    const auto wall1 = std::chrono::steady_clock::now();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu1);
    resume.join();
    const double cpu = (cpu1.tv_sec - cpu0.tv_sec) + (cpu1.tv_nsec - cpu0.tv_nsec) * 1e-9;
    const double wall = std::chrono::duration<double>(wall1 - wall0).count();
    std::printf("paused loop: %.4f s of the main thread's time over %.2f s (%.2f%% of a core)\n", cpu, wall,
                100 * cpu / wall);
    EXPECT_GT(wall, 2.5);
    EXPECT_LT(cpu / wall, kPausedShareOfACore);
}

}  // namespace
