// The reliable-datagram layer over a recording raw path (RelyWire.h): the datagrams it builds,
// what it delivers, drops and logs, its acknowledgements and resends on a clock the tests move,
// and what it frees.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "RelyWire.h"
#include "data/Buffer.h"
#include "foundation/Console.h"
#include "net/Rely_Seams.h"
#include "net/Rely_UDP.h"
#include "support/ErrorCapture.h"
#include "support/PythonRun.h"

namespace {

constexpr int64_t kSecond = 1000000;

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

std::string Hex(const std::vector<uint8_t>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::vector<uint8_t> FromHex(const std::string& text) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return out;
}

// Runs the Python peer's codec (tests/net_rely/rely_peer.py) with the arguments; its line.
std::string PythonPeer(const std::string& args) {
    std::string out = Python_Run("python3 " KORVANE_SOURCE_DIR "/tests/net_rely/rely_peer.py " + args);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

class RelyTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_savedLog = g_pRunnerLog;
        g_pRunnerLog = &log;
        m_savedClock = g_RelyClock;
        g_RelyClock = RelyWire_Clock;
        g_RelyTestNow = 100 * kSecond;
        Rely_Reset();
        RelyWire_Clear();
    }
    void TearDown() override {
        Rely_Reset();
        RelyWire_Clear();
        g_RelyClock = m_savedClock;
        g_pRunnerLog = m_savedLog;
    }

    // A buffer holding text; deleted at the end of the test.
    int TextBuffer(const std::string& text) {
        const int id = Buffer_Create(static_cast<int32_t>(text.size()), buffer_fixed, 1);
        IBuffer* b = Buffer_Get(id);
        for (size_t i = 0; i < text.size(); ++i) b->m_pData[i] = static_cast<uint8_t>(text[i]);
        m_buffers.push_back(id);
        return id;
    }
    int Send(int socketId, const char* host, int port, const std::string& text) {
        const int id = TextBuffer(text);
        const int result = Rely_Send(socketId, host, port, id, static_cast<int>(text.size()));
        Buffer_Delete(id);
        return result;
    }
    // Sequence numbers of the recorded datagrams, in order.
    static std::vector<uint32_t> SentSequences() {
        std::vector<uint32_t> out;
        out.reserve(g_RelySent.size());
        for (const RelySentDatagram& d : g_RelySent) out.push_back(RelyWire_Parse(d.bytes).sequence);
        return out;
    }
    static void Advance(int64_t us) { g_RelyTestNow += us; }

    CaptureConsole log;

private:
    tagIConsole* m_savedLog = nullptr;
    RelyClockFunction m_savedClock = nullptr;
    std::vector<int> m_buffers;
};

TEST_F(RelyTest, SendBuildsNumberedDatagramsAndAnswersThePayloadSize) {
    EXPECT_EQ(Send(2, "10.0.0.5", 7000, "hello"), 5);
    EXPECT_EQ(Send(3, "10.0.0.6", 7001, "second"), 6);
    ASSERT_EQ(g_RelySent.size(), 2u);
    const RelySentDatagram& first = g_RelySent[0];
    EXPECT_EQ(first.socketId, 2);
    EXPECT_EQ(first.host, "10.0.0.5");
    EXPECT_EQ(first.port, 7000);
    ASSERT_EQ(first.bytes.size(), 17u);
    const RelyParsed p = RelyWire_Parse(first.bytes);
    EXPECT_TRUE(p.crcOk);
    EXPECT_EQ(p.type, 1u);
    EXPECT_EQ(p.sequence, 0u);
    EXPECT_EQ(std::string(p.body.begin(), p.body.end()), "hello");
    // One counter for every socket and peer.
    EXPECT_EQ(RelyWire_Parse(g_RelySent[1].bytes).sequence, 1u);
    EXPECT_EQ(Rely_WaitingCount(-1), 2);
}

TEST_F(RelyTest, SendAnswersFollowTheRawPathsResult) {
    struct Case {
        int rawAnswer;
        int expected;
    } cases[] = {{17, 5}, {13, 1}, {12, -4}, {0, -4}, {-2, -2}, {-3, -3}};
    for (const Case& c : cases) {
        g_RelySendAnswer = c.rawAnswer;
        EXPECT_EQ(Send(0, "10.0.0.5", 7000, "hello"), c.expected) << "raw path answered " << c.rawAnswer;
    }
    // A failed send still waits for its resend.
    EXPECT_EQ(Rely_WaitingCount(0), 6);
}

// Carries the recorded datagrams as an unreliable network would: the batch in a shuffled order,
// about 5% dropped, 3% twice and 2% with one byte changed.
struct LossyWire {
    uint64_t state = 0x9E3779B97F4A7C15ull;
    int dropped = 0;
    uint32_t Next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<uint32_t>(state >> 32);
    }
    void Carry(std::vector<std::string>* delivered) {
        std::vector<RelySentDatagram> batch;
        batch.swap(g_RelySent);
        for (size_t i = batch.size(); i > 1; --i) std::swap(batch[i - 1], batch[Next() % i]);
        for (RelySentDatagram& d : batch) {
            const uint32_t roll = Next() % 100;
            if (roll < 5) {
                ++dropped;
                continue;
            }
            if (roll < 7) d.bytes[Next() % d.bytes.size()] ^= static_cast<uint8_t>(1 + Next() % 255);
            const int copies = roll >= 97 ? 2 : 1;
            for (int c = 0; c < copies; ++c) {
                const int to = d.port - kRelyWireBasePort;
                const std::string got = RelyWire_Receive(to, d.bytes, "127.0.0.1", kRelyWireBasePort + d.socketId);
                if (got != "<none>") delivered->push_back(got);
            }
        }
    }
};

TEST_F(RelyTest, SendTakesNoMoreThanTheCallersBufferAndNothingFromAMissingOne) {
    const int id = TextBuffer("abc");
    EXPECT_EQ(Rely_Send(0, "10.0.0.5", 7000, id, 1000), 3);
    ASSERT_EQ(g_RelySent.size(), 1u);
    EXPECT_EQ(g_RelySent[0].bytes.size(), 15u);
    EXPECT_EQ(Rely_Send(0, "10.0.0.5", 7000, id, -5), -4);  // a header alone
    EXPECT_EQ(Rely_Send(0, "10.0.0.5", 7000, 99999, 3), -1);
    EXPECT_EQ(g_RelySent.size(), 2u);
    Buffer_Delete(id);
}

TEST_F(RelyTest, ReceiveDeliversChecksAndLogsAsItShould) {
    std::vector<uint8_t> badCrc = RelyWire_Datagram(1, 4, Bytes("data"));
    badCrc[0] ^= 1;
    std::vector<uint8_t> flipped = RelyWire_Datagram(1, 5, Bytes("data"));
    flipped[13] ^= 0x20;
    const std::vector<uint8_t> header8 = RelyWire_Unnumbered({});
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::string delivered;
        std::string logged;
    } cases[] = {
        {"unnumbered", RelyWire_Unnumbered(Bytes("plain")), "plain", ""},
        {"unnumbered, empty", header8, "", ""},
        {"numbered", RelyWire_Datagram(1, 1, Bytes("payload")), "payload", ""},
        {"only the low byte of the type counts", RelyWire_Datagram(0x7701, 2, Bytes("hi")), "hi", ""},
        {"numbered, empty", RelyWire_Datagram(1, 3, {}), "", ""},
        {"crc word wrong", badCrc, "<none>",
         "RELY: crc on incoming packet from 10.1.2.3:4000 does not match, discarding!\n"},
        {"a byte changed", flipped, "<none>",
         "RELY: crc on incoming packet from 10.1.2.3:4000 does not match, discarding!\n"},
        {"unknown type", RelyWire_Datagram(3, 6, Bytes("x")), "<none>",
         "RELY: malformed packet from 10.1.2.3:4000 (unknown type).  discarding!\n"},
        {"acknowledgement list", RelyWire_AckList(7, {1, 2}), "<none>", ""},
    };
    for (const Case& c : cases) {
        log.text.clear();
        EXPECT_EQ(RelyWire_Receive(1, c.bytes, "10.1.2.3", 4000), c.delivered) << c.what;
        EXPECT_EQ(log.text, c.logged) << c.what;
    }
    EXPECT_TRUE(g_RelySent.empty());  // nothing is answered at once
}

TEST_F(RelyTest, DatagramsShorterThanTheirHeaderAreDropped) {
    // Valid CRCs over too few bytes: nothing is read past the end, delivered or recorded.
    std::vector<std::vector<uint8_t>> shorts;
    shorts.reserve(12);
    for (int n = 0; n < 4; ++n) shorts.push_back(std::vector<uint8_t>(static_cast<size_t>(n), 0));
    for (uint32_t type : {0u, 1u, 2u}) {
        for (int n = type == 0 ? 4 : 8; n < (type == 0 ? 8 : 12); ++n) {
            std::vector<uint8_t> d = RelyWire_Datagram(type, 0, {});
            d.resize(static_cast<size_t>(n));
            const uint32_t crc = RelyWire_Crc(d.data() + 4, d.size() - 4);
            for (int i = 0; i < 4; ++i) d[static_cast<size_t>(i)] = static_cast<uint8_t>(crc >> (8 * i));
            shorts.push_back(d);
        }
    }
    for (const std::vector<uint8_t>& d : shorts)
        EXPECT_EQ(RelyWire_Receive(0, d, "10.1.2.3", 4000), "<none>") << d.size() << " bytes";
    EXPECT_EQ(log.text, "");
    EXPECT_EQ(Rely_PeerCount(-1), 0);
    Advance(2 * kSecond);
    Rely_Tick();
    EXPECT_TRUE(g_RelySent.empty());
}

TEST_F(RelyTest, RepeatsOfANumberedDatagramAreDroppedPerPeer) {
    const std::vector<uint8_t> d = RelyWire_Datagram(1, 5, Bytes("once"));
    EXPECT_EQ(RelyWire_Receive(0, d, "10.0.0.1", 7000), "once");
    EXPECT_EQ(RelyWire_Receive(0, d, "10.0.0.1", 7000), "<none>");
    EXPECT_EQ(log.text, "Already received packet 5 from 10.0.0.1:7000\n");
    // Another port, host or socket is another peer.
    EXPECT_EQ(RelyWire_Receive(0, d, "10.0.0.1", 7001), "once");
    EXPECT_EQ(RelyWire_Receive(0, d, "10.0.0.2", 7000), "once");
    EXPECT_EQ(RelyWire_Receive(1, d, "10.0.0.1", 7000), "once");
    EXPECT_EQ(Rely_PeerCount(-1), 4);
    // A repeated acknowledgement list is not applied twice, and is itself not delivered.
    log.text.clear();
    EXPECT_EQ(RelyWire_Receive(0, RelyWire_AckList(9, {}), "10.0.0.1", 7000), "<none>");
    EXPECT_EQ(RelyWire_Receive(0, RelyWire_AckList(9, {}), "10.0.0.1", 7000), "<none>");
    EXPECT_EQ(log.text, "Already received packet 9 from 10.0.0.1:7000\n");
}

TEST_F(RelyTest, SequenceZeroArrivingSecondIsDeliveredAndAcknowledged) {
    EXPECT_EQ(RelyWire_Receive(0, RelyWire_Datagram(1, 1, Bytes("one")), "10.0.0.1", 7000), "one");
    EXPECT_EQ(RelyWire_Receive(0, RelyWire_Datagram(1, 0, Bytes("zero")), "10.0.0.1", 7000), "zero");
    EXPECT_EQ(log.text, "");
    EXPECT_EQ(RelyWire_Receive(0, RelyWire_Datagram(1, 0, Bytes("zero")), "10.0.0.1", 7000), "<none>");
    EXPECT_EQ(log.text, "Already received packet 0 from 10.0.0.1:7000\n");
    Advance(kSecond + 1);
    Rely_Tick();
    ASSERT_EQ(g_RelySent.size(), 1u);
    EXPECT_EQ(RelyWire_AckNumbers(RelyWire_Parse(g_RelySent[0].bytes)), (std::vector<uint32_t>{1, 0}));
    // Far below the first number (where only the last 255 received are looked at) too.
    EXPECT_EQ(RelyWire_Receive(0, RelyWire_Datagram(1, 100000, Bytes("far")), "10.0.0.2", 7000), "far");
    EXPECT_EQ(RelyWire_Receive(0, RelyWire_Datagram(1, 0, Bytes("zero")), "10.0.0.2", 7000), "zero");
}

std::vector<uint32_t> Numbers(uint32_t first, uint32_t count) {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < count; ++i) out.push_back(first + i);
    return out;
}

TEST_F(RelyTest, RepeatsAreKnownFarBackAndRoundTheEndOfTheCounter) {
    struct Case {
        const char* what;
        std::vector<uint32_t> before;  // received first, in order
        uint32_t again;
        bool repeat;
    } cases[] = {
        {"after 300 newer numbers", Numbers(5, 301), 5, true},
        {"thousands of numbers later", {5, 6, 40000}, 5, true},
        {"a gap never received", {5, 40000}, 6, false},
        {"beyond the window, still among the last 255", {5, 70000}, 5, true},
        {"beyond the window, no longer among the last 255", {5, 70000}, 4, false},
        {"before the counter wrapped", {0xFFFFFFF0u, 3}, 0xFFFFFFF0u, true},
        {"unseen before the counter wrapped", {0xFFFFFFF0u, 3}, 0xFFFFFFF1u, false},
        {"after the counter wrapped", {0xFFFFFFF0u, 3, 0xFFFFFFF8u}, 3, true},
    };
    int port = 7000;
    for (const Case& c : cases) {
        ++port;
        for (uint32_t n : c.before) RelyWire_Receive(0, RelyWire_Datagram(1, n, Bytes("x")), "10.0.0.3", port);
        EXPECT_EQ(RelyWire_Receive(0, RelyWire_Datagram(1, c.again, Bytes("y")), "10.0.0.3", port),
                  c.repeat ? "<none>" : "y")
            << c.what;
    }
}

TEST_F(RelyTest, AcknowledgementsGoOutEveryAcknowledgementTimeWhileNumbersArePending) {
    RelyWire_Receive(4, RelyWire_Datagram(1, 7, Bytes("a")), "10.0.0.1", 7000);
    Advance(kSecond / 2);
    RelyWire_Receive(4, RelyWire_Datagram(1, 8, Bytes("b")), "10.0.0.1", 7000);
    RelyWire_Receive(4, RelyWire_Unnumbered(Bytes("c")), "10.0.0.1", 7000);  // not numbered: not listed
    Rely_Tick();
    EXPECT_TRUE(g_RelySent.empty());
    Advance(kSecond / 2);  // exactly the acknowledgement time: not more
    Rely_Tick();
    EXPECT_TRUE(g_RelySent.empty());
    Advance(1);
    Rely_Tick();
    ASSERT_EQ(g_RelySent.size(), 1u);
    const RelySentDatagram& ack = g_RelySent[0];
    EXPECT_EQ(ack.socketId, 4);
    EXPECT_EQ(ack.host, "10.0.0.1");
    EXPECT_EQ(ack.port, 7000);
    const RelyParsed p = RelyWire_Parse(ack.bytes);
    EXPECT_TRUE(p.crcOk);
    EXPECT_EQ(p.type, 2u);
    EXPECT_EQ(RelyWire_AckNumbers(p), (std::vector<uint32_t>{7, 8}));
    // The acknowledgement waits for its own; with nothing new pending, nothing more is sent.
    EXPECT_EQ(Rely_WaitingCount(4), 1);
    Advance(2 * kSecond);
    Rely_Tick();
    EXPECT_EQ(g_RelySent.size(), 1u);
    // A number arriving later goes out at the next tick: the last acknowledgement is over a
    // second old.
    RelyWire_Receive(4, RelyWire_Datagram(1, 9, Bytes("d")), "10.0.0.1", 7000);
    Rely_Tick();
    ASSERT_EQ(g_RelySent.size(), 2u);
    EXPECT_EQ(RelyWire_AckNumbers(RelyWire_Parse(g_RelySent[1].bytes)), (std::vector<uint32_t>{9}));
}

TEST_F(RelyTest, TwoReliableSocketsDeliverOnceAndKeepAcknowledgingEachOther) {
    const std::string peer1 = "127.0.0.1";
    EXPECT_EQ(Send(0, peer1.c_str(), kRelyWireBasePort + 1, "ping"), 4);
    std::vector<std::string> delivered;
    RelyWire_Carry(&delivered);
    EXPECT_EQ(delivered, (std::vector<std::string>{"1:ping"}));
    int acksSeen = 0;
    for (int second = 0; second < 6; ++second) {
        Advance(kSecond + 1);
        Rely_Tick();
        for (const RelySentDatagram& d : g_RelySent) acksSeen += RelyWire_Parse(d.bytes).type == 2 ? 1 : 0;
        RelyWire_Carry(&delivered);
        // Each side holds at most the one acknowledgement it sent last.
        EXPECT_LE(Rely_WaitingCount(0), 1);
        EXPECT_LE(Rely_WaitingCount(1), 1);
    }
    EXPECT_EQ(delivered, (std::vector<std::string>{"1:ping"}));
    EXPECT_EQ(acksSeen, 6);  // one a second, the sides taking turns
    EXPECT_EQ(log.text, "");
}

TEST_F(RelyTest, OneResendPerTickOldestFirst) {
    Send(0, "10.0.0.5", 7000, "first");
    Advance(1000);
    Send(0, "10.0.0.5", 7000, "second");
    Advance(1000);
    Send(1, "10.0.0.6", 7001, "third");
    const std::vector<RelySentDatagram> originals = g_RelySent;
    RelyWire_Clear();
    Advance(3 * kSecond - 2000);  // the first is exactly the resend time old
    Rely_Tick();
    EXPECT_TRUE(g_RelySent.empty());
    Advance(1);
    for (int i = 0; i < 3; ++i) Rely_Tick();
    EXPECT_EQ(SentSequences(), (std::vector<uint32_t>{0}));  // the others are not old enough yet
    Advance(2000);
    Rely_Tick();
    Rely_Tick();
    Rely_Tick();
    ASSERT_EQ(g_RelySent.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(g_RelySent[i].bytes, originals[i].bytes) << i;
        EXPECT_EQ(g_RelySent[i].socketId, originals[i].socketId) << i;
        EXPECT_EQ(g_RelySent[i].host, originals[i].host) << i;
        EXPECT_EQ(g_RelySent[i].port, originals[i].port) << i;
    }
    // Each went to the back of the list with a new send time: the first is again due 3 s after
    // its resend.
    Advance(3 * kSecond - 2000);
    Rely_Tick();
    EXPECT_EQ(SentSequences(), (std::vector<uint32_t>{0, 1, 2}));
    Advance(1);
    Rely_Tick();
    EXPECT_EQ(SentSequences(), (std::vector<uint32_t>{0, 1, 2, 0}));
}

TEST_F(RelyTest, AFullRingIsAcknowledgedAtOnceAndClearsTheSendersList) {
    // Socket 0 sends 300 datagrams to socket 1 at once; socket 1 acknowledges the first 254 as
    // the 254th arrives, without a tick.
    for (int i = 0; i < 300; ++i) Send(0, "127.0.0.1", kRelyWireBasePort + 1, "m" + std::to_string(i));
    EXPECT_EQ(Rely_WaitingCount(0), 300);
    std::vector<std::string> delivered;
    RelyWire_Carry(&delivered);
    ASSERT_EQ(delivered.size(), 300u);
    EXPECT_EQ(delivered[253], "1:m253");
    ASSERT_EQ(g_RelySent.size(), 1u);
    const std::vector<uint32_t> listed = RelyWire_AckNumbers(RelyWire_Parse(g_RelySent[0].bytes));
    ASSERT_EQ(listed.size(), 254u);
    for (uint32_t i = 0; i < 254; ++i) EXPECT_EQ(listed[i], i);
    RelyWire_Carry();
    EXPECT_EQ(Rely_WaitingCount(0), 46);
    // The rest, written across the end of the ring, are listed in arrival order.
    Advance(kSecond + 1);
    Rely_Tick();
    const RelySentDatagram* ack = nullptr;
    for (const RelySentDatagram& d : g_RelySent)
        if (d.socketId == 1) ack = &d;
    ASSERT_NE(ack, nullptr);
    const std::vector<uint32_t> rest = RelyWire_AckNumbers(RelyWire_Parse(ack->bytes));
    ASSERT_EQ(rest.size(), 46u);
    for (uint32_t i = 0; i < 46; ++i) EXPECT_EQ(rest[i], 254 + i);
    RelyWire_Carry();
    EXPECT_EQ(Rely_WaitingCount(0), 1);  // only socket 0's acknowledgement of socket 1's lists
    // Numbers beyond the ring's end are told from new ones.
    log.text.clear();
    RelyWire_Receive(1, RelyWire_Datagram(1, 299, Bytes("again")), "127.0.0.1", kRelyWireBasePort);
    EXPECT_EQ(log.text, "Already received packet 299 from 127.0.0.1:6500\n");
}

TEST_F(RelyTest, AnAcknowledgementOnlyClearsDatagramsSentToItsSender) {
    Send(0, "10.0.0.2", 7000, "to peer");  // sequence 0
    struct Case {
        const char* what;
        int socketId;
        const char* host;
        int port;
        bool clears;
    } cases[] = {
        {"another host", 0, "10.0.0.3", 7000, false},
        {"another port", 0, "10.0.0.2", 7001, false},
        {"another socket", 1, "10.0.0.2", 7000, false},
        {"the peer", 0, "10.0.0.2", 7000, true},
    };
    uint32_t sequence = 100;
    for (const Case& c : cases) {
        RelyWire_Receive(c.socketId, RelyWire_AckList(sequence++, {0}), c.host, c.port);
        EXPECT_EQ(Rely_WaitingCount(0), c.clears ? 0 : 1) << c.what;
    }
    // Numbers it does not know, and a list with a stray byte at its end, change nothing else.
    Send(0, "10.0.0.2", 7000, "next");  // sequence 1
    std::vector<uint8_t> ragged = RelyWire_AckList(sequence++, {55, 1});
    ragged.push_back(0x01);
    const uint32_t crc = RelyWire_Crc(ragged.data() + 4, ragged.size() - 4);
    for (int i = 0; i < 4; ++i) ragged[static_cast<size_t>(i)] = static_cast<uint8_t>(crc >> (8 * i));
    RelyWire_Receive(0, ragged, "10.0.0.2", 7000);
    EXPECT_EQ(Rely_WaitingCount(0), 0);
}

// A resolver standing in for the system's: "peer.example" is 10.0.0.9, every other name fails;
// it counts the names it is asked for.
std::vector<std::string> s_asked;
bool CountingResolver(const char* host, char* out, int outSize) {
    s_asked.emplace_back(host);
    if (std::string(host) != "peer.example") return false;
    std::snprintf(out, static_cast<size_t>(outSize), "10.0.0.9");
    return true;
}

TEST_F(RelyTest, ANameIsResolvedOnceAndItsAddressIsThePeer) {
    const RelyResolveFunction saved = g_RelyResolveHost;
    g_RelyResolveHost = CountingResolver;
    s_asked.clear();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Send(0, "peer.example", 7000, "x"), 1);  // sequences 0..2
    Send(0, "10.0.0.9", 7000, "y");                                                // the same peer
    for (int i = 0; i < 3; ++i) {
        Advance(3 * kSecond + 1);
        Rely_Tick();
    }
    EXPECT_EQ(s_asked, (std::vector<std::string>{"peer.example"}));
    ASSERT_EQ(g_RelySent.size(), 7u);  // four sends, three resends
    for (const RelySentDatagram& d : g_RelySent) EXPECT_EQ(d.host, "10.0.0.9");
    EXPECT_EQ(Rely_PeerCount(0), 1);
    // Acknowledgements count only from the address.
    RelyWire_Receive(0, RelyWire_AckList(52, {0, 1, 2, 3}), "10.0.0.8", 7000);
    EXPECT_EQ(Rely_WaitingCount(0), 4);
    RelyWire_Receive(0, RelyWire_AckList(53, {0, 1, 2, 3}), "10.0.0.9", 7000);
    EXPECT_EQ(Rely_WaitingCount(0), 0);

    // A name that does not resolve: nothing goes and nothing waits, and the name is not asked for
    // again until the silence time has passed. Dotted addresses never reach the resolver.
    s_asked.clear();
    RelyWire_Clear();
    EXPECT_EQ(Send(0, "nowhere.example", 7000, "z"), -1);
    Advance(static_cast<int64_t>(kRelySilenceSeconds) * kSecond);
    EXPECT_EQ(Send(0, "nowhere.example", 7000, "z"), -1);
    EXPECT_EQ(Send(0, "10.0.0.3", 7000, "z"), 1);
    EXPECT_EQ(s_asked, (std::vector<std::string>{"nowhere.example"}));
    EXPECT_EQ(g_RelySent.size(), 1u);
    EXPECT_EQ(Rely_WaitingCount(0), 1);
    Advance(1);
    EXPECT_EQ(Send(0, "nowhere.example", 7000, "z"), -1);
    EXPECT_EQ(s_asked.size(), 2u);
    // A name no send used for the silence time is resolved afresh.
    s_asked.clear();
    Advance(static_cast<int64_t>(kRelySilenceSeconds) * kSecond + 1);
    Rely_Tick();
    Advance(2 * kSecond);
    Rely_Tick();
    Send(0, "peer.example", 7000, "x");
    EXPECT_EQ(s_asked, (std::vector<std::string>{"peer.example"}));
    g_RelyResolveHost = saved;

    // The layer's own takes a dotted text as received datagrams name their senders, and resolves
    // a name as the send does.
    char out[64];
    EXPECT_TRUE(g_RelyResolveHost("10.0.0.2", out, sizeof out));
    EXPECT_STREQ(out, "10.0.0.2");
    EXPECT_TRUE(g_RelyResolveHost("255.0.10.0", out, sizeof out));
    EXPECT_STREQ(out, "255.0.10.0");
    EXPECT_TRUE(g_RelyResolveHost("localhost", out, sizeof out));
    EXPECT_STREQ(out, "127.0.0.1");
    EXPECT_FALSE(g_RelyResolveHost("", out, sizeof out));
}

TEST_F(RelyTest, APeersWaitingListIsBoundedTheOldestGivenUp) {
    struct Case {
        const char* what;
        int payloadSize;
        int sends;
        int kept;  // datagrams left waiting: the newest
    } cases[] = {
        {"by count", 8, kRelyMaxWaitingPerPeer + 5, kRelyMaxWaitingPerPeer},
        {"by bytes", 60000, 200, static_cast<int>(kRelyMaxWaitingBytesPerPeer / (60000 + 12))},
    };
    for (const Case& c : cases) {
        Rely_Reset();
        RelyWire_Clear();
        log.text.clear();
        const std::string payload(static_cast<size_t>(c.payloadSize), 'p');
        for (int i = 0; i < c.sends; ++i) EXPECT_EQ(Send(0, "10.0.0.2", 7000, payload), c.payloadSize) << c.what;
        Send(0, "10.0.0.3", 7000, "another peer");
        EXPECT_EQ(g_RelySent.size(), static_cast<size_t>(c.sends) + 1) << c.what;  // every send went out
        EXPECT_EQ(Rely_WaitingCount(0), c.kept + 1) << c.what;
        // Logged once, when the bound was first reached.
        EXPECT_EQ(log.text, "RELY: 10.0.0.2:7000 has not acknowledged " + std::to_string(c.kept) +
                                " packets, no longer resending the oldest\n")
            << c.what;
        // The resends start at the oldest kept; the other peer's datagram still waits its turn.
        RelyWire_Clear();
        Advance(3 * kSecond + 1);
        Rely_Tick();
        ASSERT_EQ(g_RelySent.size(), 1u) << c.what;
        EXPECT_EQ(RelyWire_Parse(g_RelySent[0].bytes).sequence, static_cast<uint32_t>(c.sends - c.kept)) << c.what;
        // What the peer acknowledges goes.
        std::vector<uint32_t> all;
        for (int i = c.sends - c.kept; i < c.sends; ++i) all.push_back(static_cast<uint32_t>(i));
        RelyWire_Receive(0, RelyWire_AckList(900000, all), "10.0.0.2", 7000);
        EXPECT_EQ(Rely_WaitingCount(0), 1) << c.what;  // the other peer's
    }
}

TEST_F(RelyTest, APeerSilentPastTheSilenceTimeIsForgottenWithWhatWaitsForIt) {
    const int64_t silence = static_cast<int64_t>(kRelySilenceSeconds) * kSecond;
    Send(0, "10.0.0.2", 7000, "never acknowledged");  // sent to, never heard from
    const int sentBuffer = g_RelySent[0].bufferId;
    Advance(kSecond);
    RelyWire_Receive(0, RelyWire_Datagram(1, 5, Bytes("hi")), "10.0.0.3", 7000);  // heard once
    RelyWire_Receive(0, RelyWire_Datagram(1, 5, Bytes("hi")), "10.0.0.4", 7000);  // keeps talking
    Advance(kSecond + 1);
    Rely_Tick();  // acknowledgements to 10.0.0.3 and 10.0.0.4, never acknowledged either
    ASSERT_EQ(Rely_WaitingCount(0), 3);
    const int ackBuffer = g_RelySent[1].bufferId;
    // Unnumbered datagrams count as hearing from the peer too.
    g_RelyTestNow = 125 * kSecond;
    RelyWire_Receive(0, RelyWire_Unnumbered(Bytes("still here")), "10.0.0.4", 7000);
    Rely_Tick();
    log.text.clear();
    g_RelyTestNow = 100 * kSecond + silence;  // exactly the silence time since 10.0.0.2 was made
    Rely_Tick();
    EXPECT_EQ(Rely_PeerCount(0), 3);
    Advance(1);
    Rely_Tick();
    EXPECT_EQ(Rely_PeerCount(0), 2);
    EXPECT_EQ(log.text, "RELY: 10.0.0.2:7000 silent for 30 seconds, forgetting its 1 unacknowledged packets\n");
    EXPECT_EQ(Buffer_Get(sentBuffer), nullptr);
    Advance(kSecond);
    Rely_Tick();
    EXPECT_EQ(Rely_PeerCount(0), 1);  // 10.0.0.3 went too, with its acknowledgement
    EXPECT_EQ(Buffer_Get(ackBuffer), nullptr);
    EXPECT_EQ(Rely_WaitingCount(0), 1);  // 10.0.0.4's acknowledgement
    // A forgotten peer that comes back is a new peer: its first datagram is delivered.
    EXPECT_EQ(RelyWire_Receive(0, RelyWire_Datagram(1, 5, Bytes("back")), "10.0.0.3", 7000), "back");
}

TEST_F(RelyTest, AcknowledgedDatagramsFreeTheirBuffers) {
    Send(0, "10.0.0.2", 7000, "x");
    const int bufferId = g_RelySent[0].bufferId;
    ASSERT_NE(Buffer_Get(bufferId), nullptr);
    RelyWire_Receive(0, RelyWire_AckList(10, {0}), "10.0.0.2", 7000);
    EXPECT_EQ(Buffer_Get(bufferId), nullptr);
}

TEST_F(RelyTest, ForgettingASocketFreesItsPeersAndWaitingDatagrams) {
    Send(3, "10.0.0.2", 7000, "from 3");
    Send(4, "10.0.0.2", 7000, "from 4");
    const int buffer3 = g_RelySent[0].bufferId;
    const int buffer4 = g_RelySent[1].bufferId;
    RelyWire_Receive(3, RelyWire_Datagram(1, 40, Bytes("in 3")), "10.0.0.2", 7000);
    RelyWire_Receive(4, RelyWire_Datagram(1, 40, Bytes("in 4")), "10.0.0.2", 7000);
    Rely_ForgetSocket(3);
    EXPECT_EQ(Rely_PeerCount(3), 0);
    EXPECT_EQ(Rely_WaitingCount(3), 0);
    EXPECT_EQ(Buffer_Get(buffer3), nullptr);
    EXPECT_EQ(Rely_PeerCount(4), 1);
    EXPECT_EQ(Rely_WaitingCount(4), 1);
    EXPECT_NE(Buffer_Get(buffer4), nullptr);
    // Nothing more goes out from socket 3: no acknowledgement, no resend.
    RelyWire_Clear();
    for (int i = 0; i < 4; ++i) {
        Advance(3 * kSecond + 1);
        Rely_Tick();
    }
    for (const RelySentDatagram& d : g_RelySent) EXPECT_NE(d.socketId, 3);
    // A new socket in the same entry starts afresh.
    EXPECT_EQ(RelyWire_Receive(3, RelyWire_Datagram(1, 40, Bytes("new")), "10.0.0.2", 7000), "new");
}

TEST_F(RelyTest, ASocketKeepsAtMostItsPeerLimitDroppingTheLongestSilent) {
    for (int i = 0; i < kRelyMaxPeersPerSocket; ++i) {
        RelyWire_Receive(0, RelyWire_Datagram(1, 1, Bytes("hi")), "10.0.0.1", 10000 + i);
        Advance(1);
    }
    // The first peer speaks again, so the second is now the longest silent.
    RelyWire_Receive(0, RelyWire_Datagram(1, 2, Bytes("again")), "10.0.0.1", 10000);
    RelyWire_Receive(1, RelyWire_Datagram(1, 1, Bytes("hi")), "10.0.0.1", 10000);
    EXPECT_EQ(Rely_PeerCount(0), kRelyMaxPeersPerSocket);
    EXPECT_TRUE(g_RelySent.empty());
    EXPECT_EQ(RelyWire_Receive(0, RelyWire_Datagram(1, 1, Bytes("new")), "10.0.0.2", 9000), "new");
    EXPECT_EQ(Rely_PeerCount(0), kRelyMaxPeersPerSocket);
    EXPECT_EQ(Rely_PeerCount(1), 1);
    // What the dropped peer had sent was acknowledged before it went.
    ASSERT_EQ(g_RelySent.size(), 1u);
    EXPECT_EQ(g_RelySent[0].port, 10001);
    EXPECT_EQ(RelyWire_AckNumbers(RelyWire_Parse(g_RelySent[0].bytes)), (std::vector<uint32_t>{1}));
    // The first peer is still known.
    EXPECT_EQ(RelyWire_Receive(0, RelyWire_Datagram(1, 2, Bytes("again")), "10.0.0.1", 10000), "<none>");
}

TEST_F(RelyTest, ResetRestartsTheCounterAndFreesEverything) {
    Send(0, "10.0.0.2", 7000, "x");
    RelyWire_Receive(0, RelyWire_Datagram(1, 1, Bytes("y")), "10.0.0.2", 7000);
    const int bufferId = g_RelySent[0].bufferId;
    Rely_Reset();
    EXPECT_EQ(Rely_PeerCount(-1), 0);
    EXPECT_EQ(Rely_WaitingCount(-1), 0);
    EXPECT_EQ(Buffer_Get(bufferId), nullptr);
    RelyWire_Clear();
    Send(0, "10.0.0.2", 7000, "x");
    EXPECT_EQ(RelyWire_Parse(g_RelySent[0].bytes).sequence, 0u);
}

TEST_F(RelyTest, DatagramsWhoseBuffersWentWithTheTableAreDroppedNotResent) {
    Send(0, "10.0.0.2", 7000, "x");
    const int bufferId = g_RelySent[0].bufferId;
    // A script cannot delete the layer's buffer...
    EXPECT_GT(Buffer_Get(bufferId)->m_InUseCount, 0);
    // ...but freeing the whole table at shutdown takes it; a buffer made later may get its id.
    Buffer_FreeAll();
    std::vector<int> made;
    while (made.empty() || made.back() < bufferId) made.push_back(Buffer_Create(4, buffer_fixed, 1));
    ASSERT_EQ(made.back(), bufferId);
    RelyWire_Clear();
    Advance(3 * kSecond + 1);
    Rely_Tick();
    EXPECT_TRUE(g_RelySent.empty());
    EXPECT_EQ(Rely_WaitingCount(-1), 0);
    EXPECT_NE(Buffer_Get(bufferId), nullptr);  // not the layer's to delete
    for (int id : made) Buffer_Delete(id);
}

TEST_F(RelyTest, TenThousandDatagramsOverALossyWireArriveEachOnce) {
    constexpr int kCount = 10000;
    constexpr int64_t kFrame = kSecond / 60;
    LossyWire wire;
    std::vector<std::string> delivered;
    int sent = 0;
    int mostWaiting = 0;
    for (int frame = 0; frame < 60 * 120; ++frame) {
        for (int i = 0; i < 100 && sent < kCount; ++i, ++sent)
            Send(0, "127.0.0.1", kRelyWireBasePort + 1, "m" + std::to_string(sent));
        mostWaiting = std::max(mostWaiting, Rely_WaitingCount(0));
        wire.Carry(&delivered);
        Advance(kFrame);
        Rely_Tick();
    }
    // A peer that acknowledges, over a lossy wire, stays well within its bound: nothing given up.
    EXPECT_LT(mostWaiting, kRelyMaxWaitingPerPeer / 2);
    EXPECT_EQ(log.text.find("no longer resending"), std::string::npos);
    EXPECT_GT(wire.dropped, kCount / 40);
    std::vector<int> times(kCount, 0);
    for (const std::string& payload : delivered) ++times[static_cast<size_t>(std::stoi(payload.substr(1)))];
    int missing = 0;
    int twice = 0;
    for (int t : times) {
        missing += t == 0 ? 1 : 0;
        twice += t > 1 ? 1 : 0;
    }
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(twice, 0);
    EXPECT_EQ(delivered.size(), static_cast<size_t>(kCount));
    // What is left waiting is the latest acknowledgement each side sent.
    EXPECT_LE(Rely_WaitingCount(-1), 2);
}

TEST_F(RelyTest, APythonPeerAndTheLayerReadEachOthersDatagrams) {
    // What the layer sends, as the Python peer reads it.
    Send(0, "10.0.0.2", 7000, "to python");
    RelyWire_Receive(0, RelyWire_Datagram(1, 41, Bytes("a")), "10.0.0.2", 7000);
    Advance(kSecond + 1);
    Rely_Tick();
    ASSERT_EQ(g_RelySent.size(), 2u);
    EXPECT_EQ(PythonPeer("parse " + Hex(g_RelySent[0].bytes)),
              "crc ok type 1 sequence 0 body " + Hex(Bytes("to python")));
    EXPECT_EQ(PythonPeer("parse " + Hex(g_RelySent[1].bytes)), "crc ok type 2 sequence 1 body 29000000 numbers 41");
    // What the Python peer sends, as the layer takes it.
    EXPECT_EQ(RelyWire_Receive(0, FromHex(PythonPeer("build 1 77 " + Hex(Bytes("from python")))), "10.0.0.2", 7000),
              "from python");
    EXPECT_EQ(RelyWire_Receive(0, FromHex(PythonPeer("build 0 0 " + Hex(Bytes("plain")))), "10.0.0.2", 7000), "plain");
    RelyWire_Receive(0, FromHex(PythonPeer("acks 78 0")), "10.0.0.2", 7000);
    EXPECT_EQ(Rely_WaitingCount(0), 1);  // the data went; the layer's acknowledgement waits
    EXPECT_EQ(log.text, "");
}

}  // namespace
