// The network built-ins and tick in this process against peers on plain sockets: a server whose
// client cannot be greeted (the system's send made to fail), and connects that are not done
// when a time-out of 0 runs out (a listener whose queue is full leaves them waiting).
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

#include "data/DS_Functions.h"
#include "host/Host_Socket.h"
#include "net/Network_Functions.h"
#include "net/Network_Protocol.h"
#include "net/Network_Server.h"
#include "net/Network_Socket.h"
#include "NetEventMap.h"
#include "support/BuiltinCall.h"
#include "support/ErrorCapture.h"

namespace {

using net_test::MapReal;

using namespace builtin_test;

int g_events = 0;
std::string g_eventLines;

// Notes each event as "type=T succeeded=S" (-1 for a key the event does not have).
void NoteEvent(int map) {
    ++g_events;
    g_eventLines += "type=" + std::to_string(static_cast<int>(MapReal(map, "type"))) +
                    " succeeded=" + std::to_string(static_cast<int>(MapReal(map, "succeeded"))) + "\n";
}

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

class NetworkInProcess : public ::testing::Test {
protected:
    void SetUp() override {
        saved = g_pRunnerLog;
        g_pRunnerLog = &log;
        InitNetworkFunctions();
        Network_SetEventPerformer(NoteEvent);
        g_events = 0;
        g_eventLines.clear();
    }
    void TearDown() override {
        g_HostSocketSend = ::send;
        g_NetConnect = NetConnectSettings{};
        Network_DestroyAllSockets();
        Network_SetEventPerformer(nullptr);
        g_pRunnerLog = saved;
    }
    static Result Call(const char* name, std::initializer_list<Arg> list) {
        ArgValues args(list);
        return CallBuiltin(name, args.values);
    }
    CaptureConsole log;
    tagIConsole* saved = nullptr;
};

// A client whose greeting cannot be sent goes at once with its table entry and its place in the
// server's count: its stream is closed, and a server with room for one takes the next client.
TEST_F(NetworkInProcess, AClientThatCannotBeGreetedLeavesNoEntryAndNoCount) {
    const Result made = Call("network_create_server", {0.0, 0.0, 1.0});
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
    EXPECT_EQ(greeted.bytes, std::string("ZT:Tarnis-Connect") + '\0');
    EXPECT_EQ(log.text.find("Client Refused"), std::string::npos) << log.text;
    EXPECT_EQ(server->m_clientCount, 1);
    ASSERT_TRUE(g_SocketTable[1].inUse);  // the entry the first client had
    EXPECT_NE(g_SocketTable[1].socket, nullptr);
    EXPECT_EQ(g_events, 0);
    ::close(first);
    ::close(second);
}

// A listener on a free loopback port whose queue of one is taken: a connect to it stays waiting
// (its handshake is dropped) until the listener accepts.
struct FullListener {
    int handle = -1;
    int port = 0;
    int queued = -1;
    FullListener() {
        handle = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(handle, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(handle, 0) != 0) return;
        ::getsockname(handle, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        queued = ConnectTo(port);
    }
    ~FullListener() {
        if (queued >= 0) ::close(queued);
        ::close(handle);
    }
};

// A time-out of 0 with the connect not yet done: a blocking connect gives -1 at once with
// "Socket timeout connecting"; a non-blocking one answers 0 and its result event, at the next
// tick, says 0; neither reports success later, when the listener makes room.
TEST_F(NetworkInProcess, ConnectTimeOutOfZeroBeforeTheConnectIsDone) {
    FullListener full;
    ASSERT_GE(full.queued, 0);
    ASSERT_EQ(Call("network_set_config", {0.0, 0.0}).Real(), 0.0);
    const double blocking = Call("network_create_socket", {0.0}).Real();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Call("network_connect_raw", {blocking, "127.0.0.1", static_cast<double>(full.port)}).Real(), -1.0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_NE(log.text.find("Socket timeout connecting\n"), std::string::npos) << log.text;
    EXPECT_LT(g_SocketTable[static_cast<int>(blocking)].socket->m_handle, 0);

    ASSERT_EQ(Call("network_set_config", {1.0, 1.0}).Real(), 0.0);
    const double nonBlocking = Call("network_create_socket", {0.0}).Real();
    EXPECT_EQ(Call("network_connect_raw", {nonBlocking, "127.0.0.1", static_cast<double>(full.port)}).Real(), 0.0);
    EXPECT_EQ(g_events, 0);
    Network_Tick();
    EXPECT_EQ(g_eventLines, "type=4 succeeded=0\n");
    // The listener takes its queue: nothing more comes of either connect.
    ::close(::accept(full.handle, nullptr, nullptr));
    for (int i = 0; i < 20; ++i) {
        Network_Tick();
        ::usleep(10000);
    }
    EXPECT_EQ(g_eventLines, "type=4 succeeded=0\n");
    EXPECT_LT(g_SocketTable[static_cast<int>(nonBlocking)].socket->m_handle, 0);
}

}  // namespace
