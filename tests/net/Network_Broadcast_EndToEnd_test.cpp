// Broadcasts go to the host's broadcast address; with it on the loopback network, a datagram
// socket of the game bound to every address on the port receives what the game broadcast.
#include "NetGame.h"
#include "host/Host_Socket.h"
#include "support/InProcessGame.h"

namespace {

using namespace net_test;

TEST(NetworkBroadcast, ReachesASocketBoundToEveryAddress) {
    const int port = FreePort();
    const std::string game = NetGame(
        SetGlobal("sock2", Call("network_create_socket_ext", {Num(1), Num(port)})) +
            SetGlobal("sock", CallInts("network_create_socket", {1})),
        IfNumber(Global("steps"), 2,
                 Do("buffer_write", {Global("buf"), "    push.i buffer_string\n    conv.i.v\n", Text("shout")}) +
                     Show(Concat({Text("broadcast "),
                                  Str(Call("network_send_broadcast", {Global("sock"), Num(port), Global("buf"),
                                                                      Call("buffer_tell", {Global("buf")})}))})),
                 "send"),
        "");
    runner_test::GameFolder folder(game);
    const uint32_t saved = g_HostBroadcastAddress;
    g_HostBroadcastAddress = 0x7FFFFFFFu;  // 127.255.255.255
    std::string seen;
    {
        runner_test::InProcessGame run(folder);
        ASSERT_TRUE(run.Start());
        seen = run.TickUntil("data shout", 60);
        run.Output();
    }
    g_HostBroadcastAddress = saved;
    EXPECT_NE(seen.find("broadcast 6\n"), std::string::npos) << seen;
    // The receiving socket's id; the sender's address.
    EXPECT_NE(seen.find("net type=3 id=0 socket=undefined port="), std::string::npos) << seen;
    EXPECT_NE(seen.find(" ip=127.0.0.1 size=6 succeeded=undefined\ndata shout\n"), std::string::npos) << seen;
}

}  // namespace
