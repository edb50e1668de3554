// The README's chat demo: a server and two clients, each its own runner; every line a client says
// reaches every client that is connected, its sender too.
#include "NetGame.h"

namespace {

using namespace net_test;

runner_test::GameRun Play(const runner_test::GameFolder& folder, std::vector<std::string> env) {
    return folder.Play({{}, std::move(env), {}, true});
}

TEST(NetworkChatDemo, LinesReachEveryConnectedClient) {
    const std::string dir = std::string(KORVANE_SOURCE_DIR) + "/examples/chat/";
    const runner_test::GameFolder server(runner_test::ReadText(dir + "server.txt"));
    const runner_test::GameFolder ann(runner_test::ReadText(dir + "client.txt"));
    const runner_test::GameFolder bob(runner_test::ReadText(dir + "client.txt"));
    const std::string port = std::to_string(FreePort());
    auto s = std::async(std::launch::async, [&] { return Play(server, {"CHAT_PORT=" + port, "CHAT_LINES=2"}); });
    ASSERT_TRUE(WaitForPortTaken(std::stoi(port)));
    auto a = std::async(std::launch::async, [&] {
        return Play(ann, {"CHAT_PORT=" + port, "CHAT_NAME=ann", "CHAT_LINES=2"});
    });
    // Bob comes once Ann is in.
    for (int i = 0; i < 500 && server.Output().find("ann joined") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const runner_test::GameRun b = Play(bob, {"CHAT_PORT=" + port, "CHAT_NAME=bob", "CHAT_LINES=1"});
    const runner_test::GameRun sr = s.get(), ar = a.get();
    EXPECT_EQ(sr.out, "chat server on port " + port + "\n+ 127.0.0.1\nann joined\n+ 127.0.0.1\nbob joined\n");
    EXPECT_EQ(ar.out, "ann joined\nbob joined\n");
    EXPECT_EQ(b.out, "bob joined\n");
    EXPECT_EQ(sr.exitCode, 0);
    EXPECT_EQ(ar.exitCode, 0);
    EXPECT_EQ(b.exitCode, 0);
}

}  // namespace
