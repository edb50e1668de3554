// The debugger link inside this process, with a game in a window and a client on a plain socket:
// the instance picker (a click in the window while the game is paused picks the instance under
// the mouse) and the memory figure of the status (the heap the game holds, the debugger's own
// buffers left out).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "DebugPeer.h"
#include "NetGame.h"
#include "runner/Runner_MainLoop.h"
#include "support/InProcessGame.h"
#include "support/SdlEvents.h"

namespace {

using namespace debug_peer;

// A room of 32 x 32 solid blocks in a window of the room's size: 100001 at (100, 100) and
// 100002 at (116, 100) overlap at the same depth; 100003 at (300, 100) lies behind 100004 at
// (310, 110), whose object is drawn in front (depth -10) though its instance is made after.
std::string PickGame(int port) {
    return "format 16\nname \"DebugPick\"\ndebugger on\ndebugger_port " + std::to_string(port) +
           "\nwindow 640 480\n"
           "graphics\npage sheet 64 32\nrect sheet 0 0 32 32 0xFFFF0000\nentry block sheet 0 0 32 32\n"
           "sprite spr_block 32 32 frames=block mask=solid\nend\n"
           "code\n.code c\n    exit.i\nend\n"
           "objects\nobject obj_back sprite=0\n  event step code=c\nobject obj_front sprite=0 depth=-10\nend\n"
           "rooms\nroom r width=640 height=480\n  instance obj_back 100 100\n  instance obj_back 116 100\n"
           "  instance obj_back 300 100\n  instance obj_front 310 110\nend\nroom_order r\n";
}

// The left button goes down (down) or up at window pixel (x, y), the pointer moving there first
// as a desktop delivers it; then one tick of the game.
void Button(runner_test::InProcessGame& game, int x, int y, bool down) {
    runner_test::PushMouseMotion(x, y);
    runner_test::PushLeftButton(x, y, down);
    game.Tick();
}

TEST(DebugPicker, AClickInThePausedGamePicksTheInstanceUnderTheMouse) {
    const int port = net_test::FreePort();
    runner_test::GameFolder folder(PickGame(port));
    runner_test::InProcessGame game(folder);
    ASSERT_TRUE(game.Start());
    const auto tick = [&] { game.Tick(); };
    Client client;
    ASSERT_TRUE(LogIn(client, port, tick));
    // What request 15 answers: the picked instance's id, -1 for none.
    auto picked = [&] {
        client.Send(Request(15, {}));
        return static_cast<int32_t>(Word(client.Reply(tick), 0));
    };
    EXPECT_EQ(picked(), -1) << "nothing picked yet";

    // While the game waits for its debugger no room has started: a click picks nothing.
    Button(game, 105, 110, true);
    EXPECT_EQ(picked(), -1);
    Button(game, 105, 110, false);

    // The room runs a few frames, then the debugger pauses the game.
    client.Send(Request(4, {}));
    for (int i = 0; i < 5; ++i) game.Tick();
    ASSERT_FALSE(g_bDebuggerPaused);
    client.Send(Request(3, {}));
    for (int i = 0; i < 50 && !g_bDebuggerPaused; ++i) game.Tick();
    ASSERT_TRUE(g_bDebuggerPaused);

    struct Case {
        int x, y;
        int32_t id;
        const char* what;
    };
    const Case cases[] = {
        {105, 110, 100001, "one instance under the mouse"},
        {120, 110, 100001, "two at the same depth: the first of the room's list, made first"},
        {315, 115, 100004, "one in front of another: the one in front comes first in the list"},
        {500, 400, -1, "none under the mouse"},
    };
    for (const Case& c : cases) {
        Button(game, c.x, c.y, true);
        EXPECT_EQ(picked(), c.id) << c.what;
        Button(game, c.x, c.y, false);
    }

    // Only a press picks: the button held down while the mouse moves over another instance, and
    // its release there, keep the pick.
    Button(game, 105, 110, true);
    EXPECT_EQ(picked(), 100001);
    runner_test::PushMouseMotion(315, 115);
    game.Tick();
    EXPECT_EQ(picked(), 100001);
    Button(game, 315, 115, false);
    EXPECT_EQ(picked(), 100001);

    // A running game picks nothing: the picker serves the paused debugger only.
    client.Send(Request(4, {}));
    for (int i = 0; i < 50 && g_bDebuggerPaused; ++i) game.Tick();
    ASSERT_FALSE(g_bDebuggerPaused);
    Button(game, 315, 115, true);
    Button(game, 315, 115, false);
    EXPECT_EQ(picked(), 100001);
}

// The memory figure of a status reply (its fourth word).
uint32_t StatusMemory(Client& client, const std::function<void()>& tick) {
    client.Send(Status(9));
    return Word(client.Reply(tick), 12);
}

TEST(DebugStatus, MemoryFigureFollowsTheHeapButNotTheDebuggersBuffers) {
    const int port = net_test::FreePort();
    runner_test::GameFolder folder(PickGame(port));
    runner_test::InProcessGame game(folder);
    ASSERT_TRUE(game.Start());
    const auto tick = [&] { game.Tick(); };
    Client client;
    ASSERT_TRUE(LogIn(client, port, tick));
    constexpr int64_t kMiB = 1 << 20;

    // 32 MiB more of the heap held (by containers, as most of the game's memory is): the figure
    // grows by them.
    const int64_t before = StatusMemory(client, tick);
    std::vector<uint8_t> held(32 * kMiB, 1);
    const int64_t holding = StatusMemory(client, tick);
    EXPECT_GE(holding - before, 30 * kMiB) << before << " -> " << holding;
    EXPECT_LE(holding - before, 36 * kMiB) << before << " -> " << holding;

    // The debugger's buffers grow by some 26 MiB: a status request padded to 24 MiB fills the
    // receive buffer, a request for 250,000 instance ids gets a reply of 2 MiB. A peer thread
    // sends them and reads the replies while the game ticks.
    {
        std::vector<uint8_t> padded = Status(10);
        padded.resize(24 * kMiB);
        const uint32_t total = static_cast<uint32_t>(padded.size());
        std::memcpy(padded.data() + 8, &total, 4);
        std::vector<uint8_t> args;
        constexpr uint32_t kIds = 250000;
        Put(args, kIds);
        for (uint32_t i = 0; i < kIds; ++i) Put(args, 99999);
        const std::vector<uint8_t> ids = Request(7, args);
        std::atomic<bool> done{false};
        uint32_t echo = 0;
        size_t replied = 0;
        std::thread peer([&] {
            client.Send(padded);
            echo = Word(client.Reply([] {}), 4);
            client.Send(ids);
            replied = client.Reply([] {}).size();
            done = true;
        });
        while (!done) game.Tick();
        peer.join();
        EXPECT_EQ(echo, 10u);
        EXPECT_EQ(replied, 4 + 8 * size_t{kIds});
    }
    const int64_t after = StatusMemory(client, tick);
    EXPECT_LT(after - holding, 4 * kMiB) << holding << " -> " << after;
    EXPECT_GT(after - holding, -4 * kMiB) << holding << " -> " << after;
    held.clear();
}

}  // namespace
