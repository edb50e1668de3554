// A stream socket's poll on one end of a socket pair whose other end the test writes: what one
// poll takes at most, that what it leaves comes in order at the next, how the receive buffer
// grows with the bytes (charged to the memory budget) and goes back once a burst is over.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "data/Buffer.h"
#include "data/DS_Functions.h"
#include "foundation/Console.h"
#include "foundation/MemoryBudget.h"
#include "host/Host_Socket.h"
#include "net/Network_Functions.h"
#include "net/Network_Protocol.h"
#include "net/Network_Server.h"
#include "net/Network_Socket.h"
#include "net/Network_Words.h"
#include "NetEventMap.h"
#include "support/ErrorCapture.h"
#include "support/TestClock.h"

namespace {

using net_test::MapReal;

using namespace net_protocol;

// Every data event's payload, in order.
std::vector<std::string> g_payloads;

void NotePayload(int map) {
    if (MapReal(map, "type") != 3) return;
    const IBuffer* b = Buffer_Get(static_cast<int>(MapReal(map, "buffer")));
    g_payloads.emplace_back(b != nullptr ? std::string(reinterpret_cast<const char*>(b->m_pData), b->m_Size) : "?");
}

std::string Frame(const std::string& payload) {
    std::string f(12, '\0');
    Net_PutWord(reinterpret_cast<uint8_t*>(f.data()), kPacketMagic);
    Net_PutWord(reinterpret_cast<uint8_t*>(f.data()) + 4, kPacketHeaderSize);
    Net_PutWord(reinterpret_cast<uint8_t*>(f.data()) + 8, static_cast<uint32_t>(payload.size()));
    return f + payload;
}

// A script socket of the table on the near end of a stream pair; the far end is the test's.
// The runner log is captured, the budget and the event performer put back after.
class StreamSocket : public ::testing::Test {
protected:
    void SetUp() override {
        g_payloads.clear();
        m_savedLog = g_pRunnerLog;
        g_pRunnerLog = &m_log;
        m_savedLimit = MemoryBudget_Limit();
        Network_SetEventPerformer(NotePayload);
        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        m_far = fds[1];
        m_index = SocketTable_FindFree();
        m_socket = new qvSocket(fds[0], 0, false);
        m_socket->AllocReceiveBuffer(64 * 1024);
        m_socket->m_id = m_index;
        g_SocketTable[m_index].socket = m_socket;
        m_budgetBefore = MemoryBudget_Used();
    }
    void TearDown() override {
        Network_DestroyAllSockets();
        if (m_far >= 0) ::close(m_far);
        Network_SetEventPerformer(nullptr);
        Buffer_FreeAll();
        MemoryBudget_SetLimit(m_savedLimit);
        g_pRunnerLog = m_savedLog;
    }
    // Writes all bytes on a thread of its own (the pair holds far less than a burst).
    std::thread Feed(std::string bytes) {
        return std::thread([this, bytes = std::move(bytes)] {
            size_t at = 0;
            while (at < bytes.size()) {
                const ssize_t r = ::send(m_far, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
                if (r <= 0) return;
                at += static_cast<size_t>(r);
            }
        });
    }
    bool Poll() {
        NetworkPollScope scope;
        return m_socket->PollTcp(nullptr);
    }

    CaptureConsole m_log;
    tagIConsole* m_savedLog = nullptr;
    int64_t m_savedLimit = 0;
    int64_t m_budgetBefore = 0;
    int m_far = -1;
    int m_index = -1;
    qvSocket* m_socket = nullptr;
};

// A poll raises at most kNetPollEvents events; the frames it leaves come at the next polls, in
// order, none lost.
TEST_F(StreamSocket, APollRaisesAtMostItsEventsAndTheRestFollowInOrder) {
    constexpr int kFrames = kNetPollEvents * 2 + 17;
    std::string bytes;
    for (int i = 0; i < kFrames; ++i) bytes += Frame(std::to_string(i));
    ASSERT_EQ(::send(m_far, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    std::vector<size_t> perPoll;
    for (int i = 0; i < 4; ++i) {
        const size_t before = g_payloads.size();
        Poll();
        perPoll.push_back(g_payloads.size() - before);
    }
    EXPECT_EQ(perPoll, (std::vector<size_t>{kNetPollEvents, kNetPollEvents, 17, 0}));
    ASSERT_EQ(g_payloads.size(), static_cast<size_t>(kFrames));
    for (int i = 0; i < kFrames; ++i) EXPECT_EQ(g_payloads[static_cast<size_t>(i)], std::to_string(i));
}

// A poll reads at most kNetPollBytes of a raw stream: 3 MiB arrive as events of at most that,
// whole and in order.
TEST_F(StreamSocket, APollReadsAtMostItsBytes) {
    std::string bytes(3 << 20, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + i % 23);
    std::thread feeder = Feed(bytes);
    std::string got;
    for (int i = 0; i < 10000 && got.size() < bytes.size(); ++i) {
        Poll();
        for (const std::string& p : g_payloads) {
            EXPECT_LE(p.size(), static_cast<size_t>(kNetPollBytes));
            got += p;
        }
        g_payloads.clear();
        if (got.size() < bytes.size()) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    feeder.join();
    EXPECT_TRUE(got == bytes) << got.size() << " of " << bytes.size();
}

// A frame announced far beyond what came holds nothing of its size; a frame that comes whole
// grows the buffer as it comes, charged to the budget; once the burst is over for a second the
// buffer is back at its start and the budget has its bytes again.
TEST_F(StreamSocket, TheBufferGrowsWithTheBytesAndGoesBackAfterTheBurst) {
    runner_test::CTestClock clock;
    // A first event makes the map the events share (charged as script data).
    const std::string warm = Frame("warm");
    ASSERT_EQ(::send(m_far, warm.data(), warm.size(), MSG_NOSIGNAL), static_cast<ssize_t>(warm.size()));
    Poll();
    g_payloads.clear();
    m_budgetBefore = MemoryBudget_Used();
    const std::string announced = Frame(std::string(8 << 20, 'a')).substr(0, 12 + 17);
    ASSERT_EQ(::send(m_far, announced.data(), announced.size(), MSG_NOSIGNAL), 29);
    Poll();
    EXPECT_EQ(m_socket->m_receive.size(), 64u * 1024);
    EXPECT_EQ(m_socket->ReceiveCharged(), 0);
    std::thread feeder = Feed(Frame(std::string(8 << 20, 'a')).substr(29));
    for (int i = 0; i < 10000 && g_payloads.empty(); ++i) {
        Poll();
        if (g_payloads.empty()) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    feeder.join();
    ASSERT_EQ(g_payloads.size(), 1u);
    EXPECT_EQ(g_payloads[0].size(), size_t(8) << 20);
    // The whole frame is held: the growth past the starting 64 KiB is charged.
    EXPECT_GE(m_socket->m_receive.size(), size_t(8 << 20) + 12);
    EXPECT_EQ(m_socket->ReceiveCharged(), static_cast<int64_t>(m_socket->m_receive.size()) - 64 * 1024);
    EXPECT_EQ(MemoryBudget_Used() - m_budgetBefore, m_socket->ReceiveCharged());
    // Kept while the burst may go on; back once it has been over for a second.
    clock.Advance(kNetBufferReturnUs / 2);
    Network_Tick();
    EXPECT_GT(m_socket->m_receive.size(), 64u * 1024);
    clock.Advance(kNetBufferReturnUs);
    Network_Tick();
    EXPECT_EQ(m_socket->m_receive.size(), 64u * 1024);
    EXPECT_EQ(m_socket->ReceiveCharged(), 0);
    EXPECT_EQ(MemoryBudget_Used(), m_budgetBefore);
    EXPECT_EQ(qvSocket::GrownCount(), 0);
}

// A frame past the budget closes the socket with its line on the runner log and gives back what
// it held; the budget is whole again.
TEST_F(StreamSocket, AFramePastTheBudgetClosesTheSocket) {
    MemoryBudget_SetLimit(m_budgetBefore + (4 << 20));
    std::thread feeder = Feed(Frame(std::string(8 << 20, 'b')));
    for (int i = 0; i < 10000 && m_socket->m_handle >= 0; ++i) {
        Poll();
        if (m_socket->m_handle >= 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ::shutdown(m_far, SHUT_RDWR);
    feeder.join();
    EXPECT_LT(m_socket->m_handle, 0);
    EXPECT_EQ(m_socket->m_state, qvSocket::STATE_CLOSED);
    EXPECT_TRUE(g_payloads.empty());
    EXPECT_NE(m_log.text.find("Client(" + std::to_string(m_index) +
                              ") Dropped: frame of 8388620 bytes passes the "
                              "memory budget\n"),
              std::string::npos)
        << m_log.text;
    EXPECT_EQ(m_socket->ReceiveCharged(), 0);
    EXPECT_EQ(MemoryBudget_Used(), m_budgetBefore);
}

// Datagrams are bounded the same way, for a game's socket and for a datagram server: of 600
// waiting, a step takes kNetPollEvents, and the rest come at the next steps in order.
TEST_F(StreamSocket, DatagramsWaitingBeyondAStepsBoundComeAtTheNext) {
    for (const bool server : {false, true}) {
        SCOPED_TRACE(server ? "datagram server" : "game's socket");
        g_payloads.clear();
        qvSocket* receiver = nullptr;
        qvServer* srv = nullptr;
        if (server) {
            srv = new qvServer(false);
            ASSERT_EQ(srv->Listen(1, 0, 8, false), 0);
            const int index = SocketTable_FindFree();
            g_SocketTable[index].server = srv;
            srv->SetId(index);
            receiver = srv->m_listening;
        } else {
            const int index = Network_CreateDatagramSocket();
            ASSERT_GE(index, 0);
            receiver = g_SocketTable[index].socket;
            ASSERT_EQ(receiver->Bind(0), 0);
        }
        // Room for every datagram at once.
        const int room = 4 << 20;
        ::setsockopt(receiver->m_handle, SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
        const int sender = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(static_cast<uint16_t>(Host_SocketLocalPort(receiver->m_handle)));
        constexpr int kDatagrams = 600;
        for (int i = 0; i < kDatagrams; ++i) {
            const std::string d = std::to_string(i);
            ::sendto(sender, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        }
        ::close(sender);
        std::vector<size_t> perStep;
        for (int step = 0; step < 4; ++step) {
            const size_t before = g_payloads.size();
            NetworkPollScope scope;
            if (server)
                srv->Tick();
            else
                receiver->PollUdp();
            perStep.push_back(g_payloads.size() - before);
        }
        EXPECT_EQ(perStep, (std::vector<size_t>{kNetPollEvents, kNetPollEvents, kDatagrams - 2 * kNetPollEvents, 0}));
        ASSERT_EQ(g_payloads.size(), static_cast<size_t>(kDatagrams));
        for (int i = 0; i < kDatagrams; ++i) EXPECT_EQ(g_payloads[static_cast<size_t>(i)], std::to_string(i));
    }
}

}  // namespace
