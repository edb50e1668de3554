// Reliable datagrams. Every datagram of this layer starts with a header of little-endian u32
// words: the CRC of every byte after the first word, the type (low byte: 0 data without a
// sequence number, 1 data, 2 a list of acknowledged sequence numbers) and, for types 1 and 2, the
// sequence number. Sent datagrams of types 1 and 2 wait in the resend list, oldest first, until
// the peer they went to acknowledges them. Per peer, a window over its recent sequence numbers
// finds repeats (Rely_Window.h) and a ring of the last 255 received collects the numbers to
// acknowledge.
#include "net/Rely_UDP.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "data/Buffer.h"
#include "foundation/CRC32.h"
#include "foundation/Console.h"
#include "foundation/Intrusive_Unlink.h"
#include "foundation/Timing.h"
#include "host/Host_Socket.h"
#include "net/Network_UdpRaw.h"
#include "net/Network_Words.h"
#include "net/Rely_Seams.h"
#include "net/Rely_Window.h"

namespace {

constexpr int kHeaderSize = 12;      // CRC, type, sequence number
constexpr int kShortHeaderSize = 8;  // CRC, type (type 0)
constexpr int kRingSize = 255;       // received numbers remembered per peer
constexpr int kMaxPending = kRingSize - 1;
constexpr uint32_t kTypeUnnumbered = 0;
constexpr uint32_t kTypeData = 1;
constexpr uint32_t kTypeAckList = 2;

struct RelyResendEntry {
    uint32_t sequence = 0;
    int32_t bufferId = -1;
    IBuffer* buffer = nullptr;      // what bufferId held when made: a stale id is never used
    const uint8_t* data = nullptr;  // and its bytes
    std::string host;               // as the datagram was sent to
    std::string replyHost;          // the address text replies from that host arrive with; empty: unknown
    int port = 0;
    int socketId = -1;
    int64_t sendTime = 0;
    RelyResendEntry* next = nullptr;
    RelyResendEntry* prev = nullptr;
};

struct RelyPeer {
    std::string host;
    int port = 0;
    int socketId = -1;
    uint32_t ring[kRingSize] = {};
    int written = 0;  // slots 0..written-1 hold received numbers (all once the ring went round)
    RelySeenWindow seen;
    int ackedPos = 0;
    int writePos = 0;
    int64_t lastAckTime = 0;
    int64_t lastHeardTime = 0;
    RelyPeer* next = nullptr;
    RelyPeer* prev = nullptr;
};

struct RelyState {
    uint32_t nextSequence = 0;
    float resendTime = 3.0f;  // seconds
    float ackTime = 1.0f;     // seconds
    RelyResendEntry* head = nullptr;
    RelyResendEntry* tail = nullptr;
    std::unordered_map<uint32_t, RelyResendEntry*> waiting;  // by sequence number
    RelyPeer* peerHead = nullptr;
    RelyPeer* peerTail = nullptr;
    std::unordered_map<std::string, RelyPeer*> peerIndex;  // by PeerKey
    std::unordered_map<int, int> peersOfSocket;
};

RelyState s_rely;

// A dotted IPv4 text as received datagrams name their sender (four numbers 0..255, no leading
// zeros) is its own address; a name, or another spelling of an address, is not known here.
bool Rely_DottedAddress(const char* host, char* out, int outSize) {
    if (host == nullptr || out == nullptr || outSize <= 0) return false;
    const char* p = host;
    for (int i = 0; i < 4; ++i) {
        if (*p < '0' || *p > '9') return false;
        unsigned v = 0;
        const char* first = p;
        while (*p >= '0' && *p <= '9') {
            v = v * 10 + static_cast<unsigned>(*p - '0');
            if (p - first >= 3 || v > 255) return false;
            ++p;
        }
        if (*first == '0' && p - first > 1) return false;
        if (i < 3 && *p++ != '.') return false;
    }
    if (*p != '\0' || p - host >= outSize) return false;
    std::memcpy(out, host, static_cast<size_t>(p - host) + 1);
    return true;
}

// The address replies from host come from: a dotted text is its own; a name (or another spelling
// of an address) is resolved as the send itself resolves it.
bool Rely_ReplyAddress(const char* host, char* out, int outSize) {
    if (Rely_DottedAddress(host, out, outSize)) return true;
    uint32_t a = 0;
    if (host == nullptr || out == nullptr || Host_ResolveIPv4(host, &a) != 0) return false;
    const int n = std::snprintf(out, static_cast<size_t>(outSize), "%u.%u.%u.%u", (a >> 24) & 255u, (a >> 16) & 255u,
                                (a >> 8) & 255u, a & 255u);
    return n > 0 && n < outSize;
}

int64_t Rely_Now() { return g_RelyClock != nullptr ? g_RelyClock() : Timing_Time(); }

bool Rely_Older(int64_t now, int64_t then, float seconds) {
    return static_cast<double>(now - then) / 1000000.0 > static_cast<double>(seconds);
}

std::string PeerKey(int socketId, int port, const char* host) {
    std::string key = std::to_string(socketId);
    key += ':';
    key += std::to_string(port);
    key += ':';
    key += host;
    return key;
}

// The entry's buffer, when its id still names the buffer the entry made (the table is freed at
// shutdown, and its ids taken again).
IBuffer* EntryBuffer(const RelyResendEntry* e) {
    IBuffer* b = Buffer_Get(e->bufferId);
    if (b != e->buffer || b == nullptr) return nullptr;
    return b->m_InUseCount > 0 && b->m_Kind == buffer_fast && b->m_pData == e->data ? b : nullptr;
}

void Rely_FreeResendEntry(RelyResendEntry* e) {
    Intrusive_Unlink(s_rely.head, s_rely.tail, e);
    auto it = s_rely.waiting.find(e->sequence);
    if (it != s_rely.waiting.end() && it->second == e) s_rely.waiting.erase(it);
    if (IBuffer* b = EntryBuffer(e); b != nullptr) {
        b->m_InUseCount = 0;
        Buffer_Delete(e->bufferId);
    }
    delete e;
}

void AppendEntry(RelyResendEntry* e) {
    e->next = nullptr;
    e->prev = s_rely.tail;
    if (s_rely.tail != nullptr)
        s_rely.tail->next = e;
    else
        s_rely.head = e;
    s_rely.tail = e;
}

void Rely_KeepForResend(uint32_t sequence, int32_t bufferId, IBuffer* buffer, int socketId, const char* host, int port,
                        int64_t now) {
    auto* e = new RelyResendEntry;
    e->sequence = sequence;
    e->bufferId = bufferId;
    e->buffer = buffer;
    e->data = buffer->m_pData;
    e->host = host;
    char address[64];
    if (g_RelyResolveHost != nullptr && g_RelyResolveHost(host, address, sizeof address)) e->replyHost = address;
    e->port = port;
    e->socketId = socketId;
    e->sendTime = now;
    AppendEntry(e);
    // Sequence numbers repeat only after 2^32 datagrams: the newer one is then the one found.
    s_rely.waiting[sequence] = e;
}

// Builds a numbered datagram of the type around body, sends it and keeps it for resending.
// Answers the send's result, or -1 when no buffer could hold it.
int Rely_SendNumbered(int socketId, const char* host, int port, uint32_t type, const uint8_t* body, int bodySize) {
    if (bodySize < 0) bodySize = 0;
    if (static_cast<int64_t>(bodySize) + kHeaderSize > Buffer_MaxSize) return -1;
    const int total = bodySize + kHeaderSize;
    const int32_t id = Buffer_Create(total, buffer_fast, 1);
    IBuffer* b = Buffer_Get(id);
    if (b == nullptr || b->m_Size != total) return -1;
    const uint32_t sequence = s_rely.nextSequence++;
    Net_PutWord(b->m_pData + 4, type);
    Net_PutWord(b->m_pData + 8, sequence);
    if (bodySize > 0) std::memcpy(b->m_pData + kHeaderSize, body, static_cast<size_t>(bodySize));
    Net_PutWord(b->m_pData, CRC32_Buffer(b->m_pData + 4, total - 4));
    // The buffer is the layer's: a script's buffer_delete of its id is refused.
    b->m_InUseCount = 1;
    const int result = Network_SendUdpRawBuffer(socketId, host, port, id);
    Rely_KeepForResend(sequence, id, b, socketId, host, port, Rely_Now());
    return result;
}

int PendingCount(const RelyPeer* peer) {
    int pending = peer->writePos - peer->ackedPos;
    if (pending < 0) pending += kRingSize;
    return pending;
}

void Rely_SendAcks(RelyPeer* peer) {
    const int pending = PendingCount(peer);
    if (pending == 0) return;
    std::vector<uint8_t> list(static_cast<size_t>(pending) * 4);
    int pos = peer->ackedPos;
    for (int i = 0; i < pending; ++i) {
        Net_PutWord(list.data() + static_cast<size_t>(i) * 4, peer->ring[pos]);
        pos = (pos + 1) % kRingSize;
    }
    Rely_SendNumbered(peer->socketId, peer->host.c_str(), peer->port, kTypeAckList, list.data(),
                      static_cast<int>(list.size()));
    peer->ackedPos = peer->writePos;
    peer->lastAckTime = Rely_Now();
}

void FreePeer(RelyPeer* peer) {
    Intrusive_Unlink(s_rely.peerHead, s_rely.peerTail, peer);
    s_rely.peerIndex.erase(PeerKey(peer->socketId, peer->port, peer->host.c_str()));
    auto count = s_rely.peersOfSocket.find(peer->socketId);
    if (count != s_rely.peersOfSocket.end() && --count->second <= 0) s_rely.peersOfSocket.erase(count);
    delete peer;
}

// Makes room for one more peer of the socket: the one heard from longest ago goes, after its
// pending numbers are acknowledged.
void MakeRoomForPeer(int socketId) {
    auto count = s_rely.peersOfSocket.find(socketId);
    if (count == s_rely.peersOfSocket.end() || count->second < kRelyMaxPeersPerSocket) return;
    RelyPeer* oldest = nullptr;
    for (RelyPeer* p = s_rely.peerHead; p != nullptr; p = p->next)
        if (p->socketId == socketId && (oldest == nullptr || p->lastHeardTime < oldest->lastHeardTime)) oldest = p;
    if (oldest == nullptr) return;
    Rely_SendAcks(oldest);
    FreePeer(oldest);
}

RelyPeer* NewPeer(int socketId, const char* host, int port, int64_t now) {
    MakeRoomForPeer(socketId);
    auto* peer = new RelyPeer;
    peer->host = host;
    peer->port = port;
    peer->socketId = socketId;
    peer->lastAckTime = now;
    peer->lastHeardTime = now;
    peer->prev = s_rely.peerTail;
    if (s_rely.peerTail != nullptr)
        s_rely.peerTail->next = peer;
    else
        s_rely.peerHead = peer;
    s_rely.peerTail = peer;
    s_rely.peerIndex[PeerKey(socketId, port, host)] = peer;
    ++s_rely.peersOfSocket[socketId];
    return peer;
}

// Whether the peer sent this number before: its window tells, and for a number too far back for
// the window, the ring of the last 255 received.
bool IsRepeat(const RelyPeer* peer, uint32_t sequence) {
    switch (peer->seen.Test(sequence)) {
        case RelySeenWindow::Seen::Yes: return true;
        case RelySeenWindow::Seen::No: return false;
        case RelySeenWindow::Seen::OutsideWindow: break;
    }
    for (int i = 0; i < peer->written; ++i)
        if (peer->ring[i] == sequence) return true;
    return false;
}

// True when the peer sent this sequence number before; otherwise records it for acknowledging.
bool Rely_CheckDuplicate(int socketId, const char* host, int port, uint32_t sequence) {
    const int64_t now = Rely_Now();
    auto found = s_rely.peerIndex.find(PeerKey(socketId, port, host));
    RelyPeer* peer = found != s_rely.peerIndex.end() ? found->second : nullptr;
    if (peer != nullptr) {
        if (IsRepeat(peer, sequence)) {
            g_pRunnerLog->Output("Already received packet %d from %s:%d\n", static_cast<int>(sequence), host, port);
            return true;
        }
    } else {
        peer = NewPeer(socketId, host, port, now);
    }
    peer->lastHeardTime = now;
    peer->seen.Record(sequence);
    peer->ring[peer->writePos] = sequence;
    peer->writePos = (peer->writePos + 1) % kRingSize;
    if (peer->written < kRingSize) ++peer->written;
    if (PendingCount(peer) >= kMaxPending) Rely_SendAcks(peer);
    return false;
}

// An acknowledgement from host:port on the socket: the datagram of that number goes from the
// resend list, when it was sent to that same peer.
void Rely_Acknowledge(uint32_t sequence, int socketId, const char* host, int port) {
    auto it = s_rely.waiting.find(sequence);
    if (it == s_rely.waiting.end()) return;
    RelyResendEntry* e = it->second;
    if (e->socketId != socketId || e->port != port) return;
    // A name whose address is not known: the socket and port are all that can be checked.
    if (!e->replyHost.empty() && e->replyHost != host) return;
    Rely_FreeResendEntry(e);
}

}  // namespace

RelyClockFunction g_RelyClock = Timing_Time;
RelyResolveFunction g_RelyResolveHost = Rely_ReplyAddress;

int Rely_Send(int socketId, const char* host, int port, int bufferId, int size) {
    IBuffer* source = Buffer_Get(bufferId);
    if (source == nullptr) return -1;
    if (host == nullptr) host = "";
    if (size < 0) size = 0;
    if (size > source->m_Size) size = source->m_Size;
    const int result = Rely_SendNumbered(socketId, host, port, kTypeData, source->m_pData, size);
    if (result >= kHeaderSize + 1) return result - kHeaderSize;
    if (result < 0) return result;
    return -4;
}

const uint8_t* Rely_Receive(int socketId, const uint8_t* datagram, int size, const char* host, int port,
                            int* payloadSize) {
    *payloadSize = 0;
    if (datagram == nullptr || size < kShortHeaderSize) return nullptr;
    if (host == nullptr) host = "";
    if (CRC32_Buffer(datagram + 4, size - 4) != Net_GetWord(datagram)) {
        g_pRunnerLog->Output("RELY: crc on incoming packet from %s:%d does not match, discarding!\n", host, port);
        return nullptr;
    }
    const uint32_t type = Net_GetWord(datagram + 4) & 0xFFu;
    if (type == kTypeUnnumbered) {
        *payloadSize = size - kShortHeaderSize;
        return datagram + kShortHeaderSize;
    }
    if (type != kTypeData && type != kTypeAckList) {
        g_pRunnerLog->Output("RELY: malformed packet from %s:%d (unknown type).  discarding!\n", host, port);
        return nullptr;
    }
    if (size < kHeaderSize) return nullptr;
    const uint32_t sequence = Net_GetWord(datagram + 8);
    if (Rely_CheckDuplicate(socketId, host, port, sequence)) return nullptr;
    if (type == kTypeData) {
        *payloadSize = size - kHeaderSize;
        return datagram + kHeaderSize;
    }
    const int count = (size - kHeaderSize) / 4;
    for (int i = 0; i < count; ++i)
        Rely_Acknowledge(Net_GetWord(datagram + kHeaderSize + static_cast<size_t>(i) * 4), socketId, host, port);
    return nullptr;
}

void Rely_Tick() {
    const int64_t now = Rely_Now();
    for (RelyPeer* peer = s_rely.peerHead; peer != nullptr; peer = peer->next)
        if (Rely_Older(now, peer->lastAckTime, s_rely.ackTime)) Rely_SendAcks(peer);

    RelyResendEntry* oldest = s_rely.head;
    if (oldest == nullptr || !Rely_Older(now, oldest->sendTime, s_rely.resendTime)) return;
    if (EntryBuffer(oldest) == nullptr) {  // its buffer went with the buffer table (shutdown)
        Rely_FreeResendEntry(oldest);
        return;
    }
    Intrusive_Unlink(s_rely.head, s_rely.tail, oldest);
    Network_SendUdpRawBuffer(oldest->socketId, oldest->host.c_str(), oldest->port, oldest->bufferId);
    oldest->sendTime = now;
    AppendEntry(oldest);
}

void Rely_ForgetSocket(int socketId) {
    for (RelyResendEntry* e = s_rely.head; e != nullptr;) {
        RelyResendEntry* next = e->next;
        if (e->socketId == socketId) Rely_FreeResendEntry(e);
        e = next;
    }
    for (RelyPeer* p = s_rely.peerHead; p != nullptr;) {
        RelyPeer* next = p->next;
        if (p->socketId == socketId) FreePeer(p);
        p = next;
    }
}

void Rely_Reset() {
    while (s_rely.head != nullptr) Rely_FreeResendEntry(s_rely.head);
    while (s_rely.peerHead != nullptr) FreePeer(s_rely.peerHead);
    s_rely = RelyState{};
}

int Rely_PeerCount(int socketId) {
    int n = 0;
    for (const RelyPeer* p = s_rely.peerHead; p != nullptr; p = p->next)
        if (socketId < 0 || p->socketId == socketId) ++n;
    return n;
}

int Rely_WaitingCount(int socketId) {
    int n = 0;
    for (const RelyResendEntry* e = s_rely.head; e != nullptr; e = e->next)
        if (socketId < 0 || e->socketId == socketId) ++n;
    return n;
}
