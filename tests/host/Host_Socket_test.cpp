// The system's sockets as the network layer relies on them: a refused connect's error, told
// once; broadcasts on the loopback network; names that cannot be names; readiness sets.
#include <gtest/gtest.h>

#include <chrono>

#include "host/Host_Socket.h"

namespace {

// A port with nothing listening: bound, read, released.
int ClosedPort() {
    // Port 0 lets the system pick a free port. It must be read while the socket is still bound, as
    // closing the handle gives it up.
    const int h = Host_SocketCreate(false);
    Host_SocketBindAny(h, 0);
    const int port = Host_SocketLocalPort(h);
    Host_SocketClose(h);
    return port;
}

TEST(Host_Socket, RefusedConnectIsWritableAndTellsItsErrorOnce) {
    const int h = Host_SocketCreate(false);
    ASSERT_GE(h, 0);
    ASSERT_EQ(Host_SocketSetNonBlocking(h, true), 0);
    const int r = Host_SocketConnect(h, 0x7F000001u, ClosedPort());
    ASSERT_NE(r, 0);
    // A non-blocking connect may still be under way (1) or be refused at once. Only the first case
    // waits and then asks for the pending error; the other reads the last error.
    if (r == 1) {
        EXPECT_EQ(Host_SocketWaitWritable(h, 2000), 1);
        EXPECT_EQ(Host_SocketPendingError(h), HOST_SOCKET_ECONNREFUSED);
        // Asking for the error clears it, so a second call gives 0.
        EXPECT_EQ(Host_SocketPendingError(h), 0);
    } else {
        EXPECT_EQ(Host_SocketLastError(), HOST_SOCKET_ECONNREFUSED);
    }
    EXPECT_TRUE(Host_SocketPeerClosed(h));
    Host_SocketClose(h);
}

TEST(Host_Socket, NamesThatCannotBeNamesFailWithoutAQuery) {
    uint32_t a = 0;
    const auto start = std::chrono::steady_clock::now();
    // The spaces rule the name out, and the one-second bound below catches a resolver that waits
    // on the network.
    EXPECT_LT(Host_ResolveIPv4("no such host", &a), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_TRUE(Host_ParseIPv4("10.0.0.255", &a));
    // The first number lands in the top byte: 10 gives 0x0A, 255 gives 0xFF.
    EXPECT_EQ(a, 0x0A0000FFu);
    EXPECT_FALSE(Host_ParseIPv4("10.0.0", &a));
}

TEST(Host_Socket, LoopbackBroadcastReachesASocketBoundToEveryAddress) {
    const int receiver = Host_SocketCreate(true);
    ASSERT_EQ(Host_SocketBindAny(receiver, 0), 0);
    const int port = Host_SocketLocalPort(receiver);
    const int sender = Host_SocketCreate(true);
    ASSERT_EQ(Host_SocketSetBroadcast(sender), 0);
    EXPECT_EQ(Host_SocketSendTo(sender, "ping", 4, 0x7FFFFFFFu, port), 4);
    ASSERT_EQ(Host_SocketWaitReadable(receiver, 2000), 1);
    // Zero-filled and longer than the four bytes sent, so the text stays terminated for the string
    // comparison.
    char got[8] = {};
    uint32_t from = 0;
    int fromPort = 0;
    EXPECT_EQ(Host_SocketReceiveFrom(receiver, got, sizeof got, &from, &fromPort), 4);
    EXPECT_STREQ(got, "ping");
    EXPECT_EQ(from, 0x7F000001u);
    Host_SocketClose(sender);
    Host_SocketClose(receiver);
}

TEST(Host_Socket, ReadySetAnswersOnlyTheHandlesWithSomething) {
    const int a = Host_SocketCreate(true), b = Host_SocketCreate(true);
    Host_SocketBindAny(a, 0);
    Host_SocketBindAny(b, 0);
    const int set = Host_ReadySetCreate();
    ASSERT_TRUE(Host_ReadySetAdd(set, a, 7));
    ASSERT_TRUE(Host_ReadySetAdd(set, b, 9));
    uint32_t tokens[4] = {};
    EXPECT_EQ(Host_ReadySetWait(set, tokens, 4, 0), 0);
    // a sends to b, so only b turns readable and its token 9 comes back, not 7.
    EXPECT_EQ(Host_SocketSendTo(a, "x", 1, 0x7F000001u, Host_SocketLocalPort(b)), 1);
    ASSERT_EQ(Host_ReadySetWait(set, tokens, 4, 1000), 1);
    EXPECT_EQ(tokens[0], 9u);
    // A removed handle is no longer answered, whatever waits on it.
    Host_ReadySetRemove(set, b);
    // The byte sent to b was never received, so b is still readable; the 0 comes from the removal.
    EXPECT_EQ(Host_ReadySetWait(set, tokens, 4, 0), 0);
    Host_ReadySetDestroy(set);
    Host_SocketClose(a);
    Host_SocketClose(b);
}

}  // namespace
