// Reliable datagrams. Every datagram of this layer starts with a header of little-endian u32
// words: the CRC of every byte after the first word, the type (low byte: 0 data without a
// sequence number, 1 data, 2 a list of acknowledged sequence numbers) and, for types 1 and 2, the
// sequence number. Sent datagrams of types 1 and 2 wait in the resend list, oldest first, until
// the peer they went to acknowledges them. Per peer, a window over its recent sequence numbers
// finds repeats (Rely_Window.h) and a ring of the last 255 received collects the numbers to
// acknowledge.
//
// A peer is one address, port and socket, whether it first sent to us or we to it; it owns the
// datagrams waiting for its acknowledgement (at most kRelyMaxWaitingPerPeer of them, the oldest
// given up first) and is forgotten, with them, once nothing has come from it for the silence
// time. A host name is resolved once and its address kept while sends use it, so neither a send
// nor a resend waits for a name server.
#include "net/Rely_UDP.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <unordered_map>
#include <vector>

#include "data/Buffer.h"
#include "foundation/CRC32.h"
#include "foundation/Console.h"
#include "foundation/Intrusive_Unlink.h"
#include "foundation/Timing.h"
#include "host/Host_Files.h"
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
constexpr int kAddressSize = 64;

struct RelyPeer;

struct RelyResendEntry {
    uint32_t sequence = 0;
    int32_t bufferId = -1;
    IBuffer* buffer = nullptr;      // what bufferId held when made: a stale id is never used
    const uint8_t* data = nullptr;  // and its bytes
    int32_t size = 0;
    RelyPeer* peer = nullptr;  // whom it went to, and who may acknowledge it
    int64_t sendTime = 0;
    RelyResendEntry* next = nullptr;  // the resend list of every peer, oldest first
    RelyResendEntry* prev = nullptr;
    RelyResendEntry* peerNext = nullptr;  // the peer's own, oldest first
    RelyResendEntry* peerPrev = nullptr;
};

struct RelyPeer {
    std::string host;  // dotted address text, as datagrams from it arrive
    int port = 0;
    int socketId = -1;
    uint32_t ring[kRingSize] = {};
    int written = 0;  // slots 0..written-1 hold received numbers (all once the ring went round)
    RelySeenWindow seen;
    int ackedPos = 0;
    int writePos = 0;
    int64_t lastAckTime = 0;
    int64_t lastHeardTime = 0;  // since made, when nothing has come from it yet
    RelyResendEntry* waitingHead = nullptr;
    RelyResendEntry* waitingTail = nullptr;
    int waitingCount = 0;
    int64_t waitingBytes = 0;
    bool givingUp = false;  // the bound was reached and logged; cleared once nothing waits
    RelyPeer* next = nullptr;
    RelyPeer* prev = nullptr;
};

// A host name's address as last resolved (empty: it did not resolve), and when it was last used
// (a failure: when it was tried).
struct RelyName {
    std::string address;
    int64_t time = 0;
};

float SilenceTimeFromEnvironment() {
    const char* text = Host_GetEnv("KORVANE_RELY_SILENCE_TIMEOUT");
    if (text == nullptr || *text == '\0') return kRelySilenceSeconds;
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    if (end == text || *end != '\0' || !(v > 0) || v > 86400.0) return kRelySilenceSeconds;
    return static_cast<float>(v);
}

struct RelyState {
    uint32_t nextSequence = 0;
    float resendTime = 3.0f;  // seconds
    float ackTime = 1.0f;     // seconds
    float silenceTime = SilenceTimeFromEnvironment();
    RelyResendEntry* head = nullptr;
    RelyResendEntry* tail = nullptr;
    std::unordered_map<uint32_t, RelyResendEntry*> waiting;  // by sequence number
    RelyPeer* peerHead = nullptr;
    RelyPeer* peerTail = nullptr;
    std::unordered_map<std::string, RelyPeer*> peerIndex;  // by PeerKey
    std::unordered_map<int, int> peersOfSocket;
    std::unordered_map<std::string, RelyName> names;
    int64_t namesSweptTime = 0;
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

// The layer's resolver: a dotted text is its own address; a name (or another spelling of an
// address) goes to the system's resolver.
bool Rely_ReplyAddress(const char* host, char* out, int outSize) {
    if (Rely_DottedAddress(host, out, outSize)) return true;
    uint32_t a = 0;
    if (host == nullptr || out == nullptr || *host == '\0' || Host_ResolveIPv4(host, &a) != 0) return false;
    const int n = std::snprintf(out, static_cast<size_t>(outSize), "%u.%u.%u.%u", (a >> 24) & 255u, (a >> 16) & 255u,
                                (a >> 8) & 255u, a & 255u);
    return n > 0 && n < outSize;
}

int64_t Rely_Now() { return g_RelyClock != nullptr ? g_RelyClock() : Timing_Time(); }

bool Rely_Older(int64_t now, int64_t then, float seconds) {
    return static_cast<double>(now - then) / 1000000.0 > static_cast<double>(seconds);
}

// The address datagrams to host go to: a dotted text as it stands; a name from the names already
// resolved, else resolved now and kept. A name that did not resolve is not tried again until the
// silence time has passed. False when there is no address.
bool Rely_PeerAddress(const char* host, char* out, int64_t now) {
    if (Rely_DottedAddress(host, out, kAddressSize)) return true;
    auto found = s_rely.names.find(host);
    if (found != s_rely.names.end()) {
        RelyName& name = found->second;
        if (!name.address.empty()) {
            name.time = now;
            std::snprintf(out, kAddressSize, "%s", name.address.c_str());
            return true;
        }
        if (!Rely_Older(now, name.time, s_rely.silenceTime)) return false;
    }
    out[0] = '\0';
    const bool ok = g_RelyResolveHost != nullptr && g_RelyResolveHost(host, out, kAddressSize) && out[0] != '\0';
    // A resolver's answer is taken only as a dotted text: the address is what the peer's replies
    // carry.
    char checked[kAddressSize];
    const bool usable = ok && Rely_DottedAddress(out, checked, kAddressSize);
    s_rely.names[host] = RelyName{usable ? std::string(checked) : std::string(), now};
    return usable;
}

// Names not used (or failures not retried) for the silence time go, once a second at most.
void SweepNames(int64_t now) {
    if (s_rely.names.empty() || !Rely_Older(now, s_rely.namesSweptTime, 1.0f)) return;
    s_rely.namesSweptTime = now;
    for (auto it = s_rely.names.begin(); it != s_rely.names.end();)
        it = Rely_Older(now, it->second.time, s_rely.silenceTime) ? s_rely.names.erase(it) : std::next(it);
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
    if (RelyPeer* peer = e->peer; peer != nullptr) {
        Intrusive_Unlink<&RelyResendEntry::peerPrev, &RelyResendEntry::peerNext>(peer->waitingHead, peer->waitingTail,
                                                                                 e);
        --peer->waitingCount;
        peer->waitingBytes -= e->size;
        if (peer->waitingCount == 0) peer->givingUp = false;
    }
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

void Rely_KeepForResend(RelyPeer* peer, uint32_t sequence, int32_t bufferId, IBuffer* buffer, int64_t now) {
    auto* e = new RelyResendEntry;
    e->sequence = sequence;
    e->bufferId = bufferId;
    e->buffer = buffer;
    e->data = buffer->m_pData;
    e->size = buffer->m_Size;
    e->peer = peer;
    e->sendTime = now;
    AppendEntry(e);
    e->peerPrev = peer->waitingTail;
    if (peer->waitingTail != nullptr)
        peer->waitingTail->peerNext = e;
    else
        peer->waitingHead = e;
    peer->waitingTail = e;
    ++peer->waitingCount;
    peer->waitingBytes += e->size;
    // Sequence numbers repeat only after 2^32 datagrams: the newer one is then the one found.
    s_rely.waiting[sequence] = e;
}

// Makes room in the peer's waiting list for one more datagram of `size` bytes: while the list is
// at its bound, the oldest datagram the peer has not acknowledged is given up (not resent again).
void MakeRoomToWait(RelyPeer* peer, int32_t size) {
    while (peer->waitingHead != nullptr &&
           (peer->waitingCount >= kRelyMaxWaitingPerPeer || peer->waitingBytes + size > kRelyMaxWaitingBytesPerPeer)) {
        if (!peer->givingUp) {
            peer->givingUp = true;
            g_pRunnerLog->Output("RELY: %s:%d has not acknowledged %d packets, no longer resending the oldest\n",
                                 peer->host.c_str(), peer->port, peer->waitingCount);
        }
        Rely_FreeResendEntry(peer->waitingHead);
    }
}

// Builds a numbered datagram of the type around body, sends it to the peer and keeps it for
// resending. Answers the send's result, or -1 when no buffer could hold it.
int Rely_SendNumbered(RelyPeer* peer, uint32_t type, const uint8_t* body, int bodySize) {
    if (bodySize < 0) bodySize = 0;
    if (static_cast<int64_t>(bodySize) + kHeaderSize > Buffer_MaxSize) return -1;
    const int total = bodySize + kHeaderSize;
    MakeRoomToWait(peer, total);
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
    const int result = Network_SendUdpRawBuffer(peer->socketId, peer->host.c_str(), peer->port, id);
    Rely_KeepForResend(peer, sequence, id, b, Rely_Now());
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
    Rely_SendNumbered(peer, kTypeAckList, list.data(), static_cast<int>(list.size()));
    peer->ackedPos = peer->writePos;
    peer->lastAckTime = Rely_Now();
}

// The peer goes with every datagram waiting for its acknowledgement.
void FreePeer(RelyPeer* peer) {
    while (peer->waitingHead != nullptr) Rely_FreeResendEntry(peer->waitingHead);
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

RelyPeer* FindPeer(int socketId, const char* host, int port) {
    auto found = s_rely.peerIndex.find(PeerKey(socketId, port, host));
    return found != s_rely.peerIndex.end() ? found->second : nullptr;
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

// The sender of a numbered datagram, with the number recorded for acknowledging; null when the
// sender sent this number before.
RelyPeer* Rely_CheckDuplicate(int socketId, const char* host, int port, uint32_t sequence) {
    const int64_t now = Rely_Now();
    RelyPeer* peer = FindPeer(socketId, host, port);
    if (peer != nullptr) {
        peer->lastHeardTime = now;
        if (IsRepeat(peer, sequence)) {
            g_pRunnerLog->Output("Already received packet %d from %s:%d\n", static_cast<int>(sequence), host, port);
            return nullptr;
        }
    } else {
        peer = NewPeer(socketId, host, port, now);
    }
    peer->seen.Record(sequence);
    peer->ring[peer->writePos] = sequence;
    peer->writePos = (peer->writePos + 1) % kRingSize;
    if (peer->written < kRingSize) ++peer->written;
    if (PendingCount(peer) >= kMaxPending) Rely_SendAcks(peer);
    return peer;
}

// An acknowledgement from the peer: the datagram of that number goes from the resend list, when
// it was sent to that same peer.
void Rely_Acknowledge(uint32_t sequence, const RelyPeer* peer) {
    auto it = s_rely.waiting.find(sequence);
    if (it == s_rely.waiting.end() || it->second->peer != peer) return;
    Rely_FreeResendEntry(it->second);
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
    const int64_t now = Rely_Now();
    char address[kAddressSize];
    // A host without an address: nothing can go to it, now or as a resend.
    if (!Rely_PeerAddress(host, address, now)) return -1;
    RelyPeer* peer = FindPeer(socketId, address, port);
    if (peer == nullptr) peer = NewPeer(socketId, address, port, now);
    const int result = Rely_SendNumbered(peer, kTypeData, source->m_pData, size);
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
        if (RelyPeer* peer = FindPeer(socketId, host, port); peer != nullptr) peer->lastHeardTime = Rely_Now();
        *payloadSize = size - kShortHeaderSize;
        return datagram + kShortHeaderSize;
    }
    if (type != kTypeData && type != kTypeAckList) {
        g_pRunnerLog->Output("RELY: malformed packet from %s:%d (unknown type).  discarding!\n", host, port);
        return nullptr;
    }
    if (size < kHeaderSize) return nullptr;
    const uint32_t sequence = Net_GetWord(datagram + 8);
    const RelyPeer* peer = Rely_CheckDuplicate(socketId, host, port, sequence);
    if (peer == nullptr) return nullptr;
    if (type == kTypeData) {
        *payloadSize = size - kHeaderSize;
        return datagram + kHeaderSize;
    }
    const int count = (size - kHeaderSize) / 4;
    for (int i = 0; i < count; ++i)
        Rely_Acknowledge(Net_GetWord(datagram + kHeaderSize + static_cast<size_t>(i) * 4), peer);
    return nullptr;
}

void Rely_Tick() {
    const int64_t now = Rely_Now();
    for (RelyPeer* peer = s_rely.peerHead; peer != nullptr;) {
        RelyPeer* next = peer->next;
        if (Rely_Older(now, peer->lastHeardTime, s_rely.silenceTime)) {
            if (peer->waitingCount > 0)
                g_pRunnerLog->Output("RELY: %s:%d silent for %g seconds, forgetting its %d unacknowledged packets\n",
                                     peer->host.c_str(), peer->port, static_cast<double>(s_rely.silenceTime),
                                     peer->waitingCount);
            FreePeer(peer);
        } else if (Rely_Older(now, peer->lastAckTime, s_rely.ackTime)) {
            Rely_SendAcks(peer);
        }
        peer = next;
    }
    SweepNames(now);

    RelyResendEntry* oldest = s_rely.head;
    if (oldest == nullptr || !Rely_Older(now, oldest->sendTime, s_rely.resendTime)) return;
    if (EntryBuffer(oldest) == nullptr) {  // its buffer went with the buffer table (shutdown)
        Rely_FreeResendEntry(oldest);
        return;
    }
    Intrusive_Unlink(s_rely.head, s_rely.tail, oldest);
    const RelyPeer* peer = oldest->peer;
    Network_SendUdpRawBuffer(peer->socketId, peer->host.c_str(), peer->port, oldest->bufferId);
    oldest->sendTime = now;
    AppendEntry(oldest);
}

void Rely_ForgetSocket(int socketId) {
    for (RelyPeer* p = s_rely.peerHead; p != nullptr;) {
        RelyPeer* next = p->next;
        if (p->socketId == socketId) FreePeer(p);
        p = next;
    }
}

void Rely_Reset() {
    while (s_rely.peerHead != nullptr) FreePeer(s_rely.peerHead);
    while (s_rely.head != nullptr) Rely_FreeResendEntry(s_rely.head);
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
        if (socketId < 0 || e->peer->socketId == socketId) ++n;
    return n;
}
