// A server made by network_create_server, polled by the network tick, against clients on plain
// sockets, with the system's send failing where a test needs it to.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "host/Host_Socket.h"
#include "net/Network_Functions.h"
#include "net/Network_Protocol.h"
#include "net/Network_Server.h"
#include "net/Network_Socket.h"
#include "support/BuiltinCall.h"
#include "support/ErrorCapture.h"

namespace {

using namespace builtin_test;

int g_events = 0;
void CountEvent(int) { ++g_events; }

// Fails every send of exactly the greeting's size, as a connection broken at once would.
ssize_t FailGreeting(int handle, const void* bytes, size_t n, int flags) {
    if (n == static_cast<size_t>(net_protocol::kGreetingSize)) {
        errno = ECONNRESET;
        return -1;
    }
    return ::send(handle, bytes, n, flags);
}

int ConnectTo(int port) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(s);
        return -1;
    }
    return s;
}

// What the client reads within two seconds while the network ticks: the bytes, and whether the
// server closed the stream.
struct Heard {
    std::string bytes;
    bool closed = false;
};
Heard TickUntilHeard(int client, size_t want) {
    Heard h;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < deadline && h.bytes.size() < want && !h.closed) {
        Network_Tick();
        pollfd p{client, POLLIN, 0};
        if (::poll(&p, 1, 10) <= 0) continue;
        char chunk[64];
        const ssize_t r = ::recv(client, chunk, sizeof chunk, 0);
        if (r <= 0)
            h.closed = true;
        else
            h.bytes.append(chunk, static_cast<size_t>(r));
    }
    return h;
}

int EntriesInUse() {
    int n = 0;
    for (const SocketTableEntry& e : g_SocketTable) n += e.inUse ? 1 : 0;
    return n;
}

class NetworkServer : public ::testing::Test {
protected:
    void SetUp() override {
        saved = g_pRunnerLog;
        g_pRunnerLog = &log;
        InitNetworkFunctions();
        Network_SetEventPerformer(CountEvent);
        g_events = 0;
    }
    void TearDown() override {
        g_HostSocketSend = ::send;
        Network_DestroyAllSockets();
        Network_SetEventPerformer(nullptr);
        g_pRunnerLog = saved;
    }
    CaptureConsole log;
    tagIConsole* saved = nullptr;
};

// A client whose greeting cannot be sent goes at once with its table entry and its place in the
// server's count: its stream is closed, and a server with room for one takes the next client.
TEST_F(NetworkServer, AClientThatCannotBeGreetedLeavesNoEntryAndNoCount) {
    ArgValues args{0.0, 0.0, 1.0};
    const Result made = CallBuiltin("network_create_server", args.values);
    ASSERT_EQ(made.Real(), 0.0) << made.error;
    qvServer* server = g_SocketTable[0].server;
    ASSERT_NE(server, nullptr);
    const int port = server->m_listening->m_port;

    g_HostSocketSend = FailGreeting;
    const int first = ConnectTo(port);
    ASSERT_GE(first, 0);
    const Heard lost = TickUntilHeard(first, 1);
    g_HostSocketSend = ::send;
    EXPECT_TRUE(lost.closed);
    EXPECT_EQ(lost.bytes, "");
    EXPECT_NE(log.text.find("send error"), std::string::npos) << log.text;
    EXPECT_EQ(server->m_clientCount, 0);
    EXPECT_EQ(EntriesInUse(), 1);

    const int second = ConnectTo(port);
    ASSERT_GE(second, 0);
    const Heard greeted = TickUntilHeard(second, static_cast<size_t>(net_protocol::kGreetingSize));
    EXPECT_FALSE(greeted.closed);
    EXPECT_EQ(greeted.bytes, std::string("ZT:Tarnis-Connect", 18));
    EXPECT_EQ(log.text.find("Client Refused"), std::string::npos) << log.text;
    EXPECT_EQ(server->m_clientCount, 1);
    ASSERT_TRUE(g_SocketTable[1].inUse);  // the entry the first client had
    EXPECT_NE(g_SocketTable[1].socket, nullptr);
    EXPECT_EQ(g_events, 0);
    ::close(first);
    ::close(second);
}

}  // namespace
