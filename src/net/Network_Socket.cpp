/*
 * Moves the bytes of script sockets and server clients: it cuts streams into packets, sends and
 * receives datagrams, and connects to servers. PollTcp collects a packet through ReadHeader or
 * ReadLogin and gives it to Dispatch, which passes it to the server or straight to OnData; PollUdp
 * goes to OnData itself. OnData copies the payload into a buffer and posts the data event, whose
 * script may close or destroy the socket. m_expectedSize, m_held, m_headerHeld and m_loginHeld
 * carry a half-read packet from one poll to the next, so a new stream has to start with all of
 * them at zero. Connecting either blocks in ConnectAndLogin or advances a step at a time in
 * PollConnect.
 */
#include "net/Network_Socket.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "data/Buffer.h"
#include "foundation/Console.h"
#include "foundation/MemoryBudget.h"
#include "foundation/Timing.h"
#include "host/Host_Clock.h"
#include "host/Host_Socket.h"
#include "net/Network_Functions.h"
#include "net/Network_Protocol.h"
#include "net/Network_Server.h"
#include "net/Network_Words.h"
#include "net/Rely_UDP.h"
#include "runner/Runner_Globals.h"

using namespace net_protocol;

NetConnectSettings g_NetConnect;

namespace {

bool s_started = false;

// Whether n bytes (fewer than a header) can still begin a frame or a debugger header: the magic
// and the tag are fixed, the size may be anything.
bool CouldBeHeader(const uint8_t* bytes, int n) {
    uint8_t frame[8], debug[8];
    Net_PutWord(frame, kPacketMagic);
    Net_PutWord(frame + 4, kPacketHeaderSize);
    Net_PutWord(debug, kDebugMagic);
    Net_PutWord(debug + 4, kDebugHeaderTag);
    // Only magic and tag are compared. With 3 bytes held those 3 are checked; with 10 held the
    // first 8 are, and the 2 bytes of the size are left out.
    const int fixed = std::min(n, 8);
    return std::memcmp(bytes, frame, static_cast<size_t>(fixed)) == 0 ||
           std::memcmp(bytes, debug, static_cast<size_t>(fixed)) == 0;
}

int64_t Now() { return Timing_Time(); }

// The limit itself is not yet a time-out, only more than it. The product is taken in 64 bits:
// 3000000 ms is 3000000000 microseconds, too much for an int.
bool TimedOut(int64_t since, int timeoutMs) { return Now() - since > static_cast<int64_t>(timeoutMs) * 1000; }

void LogSocketOptionError(int code) { g_pRunnerLog->Output("Error (0x%8x): Could not set socket option\n", code); }

}  // namespace

void Net_Startup() { s_started = true; }

void Net_AddressText(uint32_t a, char out[16]) {
    std::snprintf(out, 16, "%u.%u.%u.%u", (a >> 24) & 255u, (a >> 16) & 255u, (a >> 8) & 255u, a & 255u);
}

// A numeric address and "localhost" are answered without a name lookup, which could block. Only a
// real lookup writes lastResult, so the value is left alone for the other cases.
bool Net_Resolve(const char* host, uint32_t* address) {
    if (host == nullptr) return false;
    const char* text = std::strcmp(host, "localhost") == 0 ? "127.0.0.1" : host;
    if (Host_ParseIPv4(text, address)) return true;
    const int r = Host_ResolveIPv4(text, address);
    g_NetConnect.lastResult = r;
    return r == 0;
}

bool Net_ResolveText(const char* host, char out[16]) {
    uint32_t a = 0;
    // A failed lookup leaves the caller an empty string rather than an unset one.
    out[0] = '\0';
    if (!Net_Resolve(host, &a)) return false;
    Net_AddressText(a, out);
    return true;
}

// Call it right after the call that failed, since another socket call may replace the last error.
// The codes are Winsock's; one that is not in the list prints nothing.
void Net_ReportError() {
    const char* text = nullptr;
    switch (Host_SocketLastError()) {
        case 10004: text = "Error (WSAEINTR): interrupted system call\n"; break;
        case 10009: text = "Error (WSAEBADF): bad file number\n"; break;
        case 10013: text = "Error (WSAEACCES): permission denied\n"; break;
        case 10014: text = "Error (WSAEFAULT): bad address\n"; break;
        case 10022: text = "Error (WSAEINVAL): invalid argument\n"; break;
        case 10024: text = "Error (WSAEMFILE): too many open files\n"; break;
        case 10035: text = "Error (WSAEWOULDBLOCK): operation would block\n"; break;
        case 10036: text = "Error (WSAEINPROGRESS): operation now in progress\n"; break;
        case 10037: text = "Error (WSAEALREADY): operation already in progress\n"; break;
        case 10038: text = "Error (WSAENOTSOCK): socket operation on non-socket\n"; break;
        case 10039: text = "Error (WSAEDESTADDRREQ): destination address required\n"; break;
        case 10041: text = "Error (WSAEPROTOTYPE): protocol wrong type for socket\n"; break;
        case 10043: text = "Error (WSAEPROTONOSUPPORT): protocol not suppported\n"; break;
        case 10045: text = "Error (WSAEOPNOTSUPP): operation not supported on socket\n"; break;
        case 10060: text = "Error (WSAETIMEDOUT): Connection timed out.\n"; break;
        case 10061: text = "Error (WSAECONNREFUSED): Connection refused.\n"; break;
        case 10108: text = "Error (WSASERVICE_NOT_FOUND): (Winsock2)\n"; break;
        default: break;
    }
    if (text != nullptr) g_pRunnerLog->Output("%s", text);
}

// Each line shows 16 bytes: offset, hex values, then the characters, with a dot for whatever is
// not an ASCII letter or digit. A full line takes 12 + 48 + 1 + 32 characters and then the newline
// and NUL, 95 of the 128 there are.
void Net_HexDump(const uint8_t* bytes, int n) {
    for (int at = 0; at < n; at += 16) {
        const int count = std::min(16, n - at);
        char line[128];
        int len = std::snprintf(line, sizeof line, "%08x :: ", static_cast<unsigned>(at));
        for (int i = 0; i < count; ++i) len += std::snprintf(line + len, sizeof line - len, " %02x", bytes[at + i]);
        line[len++] = '\t';
        for (int i = 0; i < count; ++i) {
            const unsigned char c = bytes[at + i];
            line[len++] = ' ';
            line[len++] = (std::isalnum(c) && c < 128) ? static_cast<char>(c) : '.';
        }
        line[len++] = '\n';
        line[len] = '\0';
        g_pRunnerLog->Output("%s", line);
    }
}

// ---------------------------------------------------------------------------------------------

qvSocket::qvSocket(int handle, int kind, bool withBuffer) {
    // Init sets the handle to -1, so the given one is stored after it.
    Init(kind);
    m_handle = handle;
    if (withBuffer) AllocReceiveBuffer(4096);
}

qvSocket::~qvSocket() { Destroy(); }

// Overwrites both handles without closing them, so it is meant for a new or destroyed socket. The
// receive buffer and what it is charged with the memory budget stay as they are.
void qvSocket::Init(int kind) {
    m_handle = -1;
    m_broadcastHandle = -1;
    m_kind = kind;
    m_receiveFlags = 0;
    m_peerAddress = 0;
    m_state = STATE_NEW;
    m_debugger = m_connectPending = m_loginPending = m_handshakeRunning = m_reliable = m_destroyed = false;
    m_connectFailed = false;
    m_handshakeStep = 0;
    m_handshakeTime = m_connectStart = 0;
    m_id = -1;
    m_address[0] = '\0';
    m_port = 0;
    m_readTimeout = m_writeTimeout = 120;
    m_expectedSize = m_held = 0;
    m_headerHeld = m_loginHeld = 0;
    m_streamBroken = false;
    m_watchSet = -1;
    g_NetConnect.lastResult = 0;
}

// The size given here becomes the base that GiveBackGrown returns to. Only growth beyond it is
// charged to the memory budget, so an earlier charge is given back before the buffer is replaced.
void qvSocket::AllocReceiveBuffer(int size) {
    ReleaseReceiveGrowth();
    m_receive.assign(static_cast<size_t>(size), 0);
    m_receiveBase = static_cast<size_t>(size);
}

// Connect uses a handle that is already open, so one made here ahead of time is the one it
// connects.
int qvSocket::CreateClientHandle() {
    m_handle = Host_SocketCreate(m_kind == 1);
    return m_handle < 0 ? -1 : 0;
}

// When a socket option fails, the handle stays open behind the -1; the socket's Destroy closes it.
// A handle that cannot be made non-blocking is only logged.
int qvSocket::CreateHandle() {
    if (m_kind != 0 && m_kind != 1) return -1;
    m_handle = Host_SocketCreate(m_kind == 1);
    if (m_handle < 0) {
        g_pRunnerLog->Output("Error: Can't create socket\n");
        return -1;
    }
    if (m_kind == 0) {
        if (Host_SocketSetNoDelay(m_handle) != 0) {
            LogSocketOptionError(Host_SocketLastError());
            return -1;
        }
        if (Host_SocketSetNoLinger(m_handle) != 0) {
            g_pRunnerLog->Output("Error (0x%08x): Could not set socket option\n", Host_SocketLastError());
            return -1;
        }
        // A listening port whose last connections still wait out their close binds again at once.
        Host_SocketSetReuseAddress(m_handle);
    }
    if (Host_SocketSetNonBlocking(m_handle, true) != 0)
        g_pRunnerLog->Output("Error: Can't put socket into ASYNC mode\n");
    SetTimeouts(m_readTimeout, m_writeTimeout);
    return 0;
}

// The times are kept even without a handle, though the result is then -1, and CreateHandle applies
// them later. The write time also bounds each wait for room in Send.
int qvSocket::SetTimeouts(int readMs, int writeMs) {
    m_readTimeout = readMs;
    m_writeTimeout = writeMs;
    if (m_handle < 0) return -1;
    int r = Host_SocketSetReceiveTimeout(m_handle, readMs);
    if (r == 0) r = Host_SocketSetSendTimeout(m_handle, writeMs);
    return r;
}

int qvSocket::Bind(int port) {
    // The debugger's server reads memory and runs code for its client: it is reachable from this
    // machine only.
    const int r = m_debugger ? Host_SocketBindLoopback(m_handle, port) : Host_SocketBindAny(m_handle, port);
    if (r != 0) g_pRunnerLog->Output("Error (0x%8x): Can't bind port\n", Host_SocketLastError());
    return r;
}

int qvSocket::Listen(int backlog) {
    const int r = Host_SocketListen(m_handle, backlog);
    if (r != 0) g_pRunnerLog->Output("Error: Can't listen to socket\n");
    return r;
}

int qvSocket::Accept(uint32_t* address, int* port) {
    const int h = Host_SocketAccept(m_handle, address, port);
    // A listening socket that holds no more connections is no failure.
    if (h < 0 && Host_SocketLastError() != HOST_SOCKET_EWOULDBLOCK) Net_ReportError();
    return h;
}

// Unwatch goes first because it needs the handle to take it out of the readiness set. A second
// call changes nothing and returns -1. m_state is left to the caller.
int qvSocket::Close() {
    if (m_handle < 0) return -1;
    Unwatch();
    Host_SocketClose(m_handle);
    m_handle = -1;
    return 0;
}

// May run more than once, as the destructor calls it again after an explicit call: each part
// leaves a cleared value behind, so a second pass finds nothing to release.
void qvSocket::Destroy() {
    Close();
    if (m_broadcastHandle >= 0) Host_SocketClose(m_broadcastHandle);
    m_broadcastHandle = -1;
    ReleaseReceiveGrowth();
    // Swapping with an empty vector gives the memory back, where clear would keep it. The polls
    // take an empty m_receive as a sign to do nothing.
    std::vector<uint8_t>().swap(m_receive);
    std::vector<uint8_t>().swap(m_sendScratch);
}

// A socket is in one set at a time, so an earlier watch ends first. m_watchSet is stored only if
// the set took the handle, which keeps Unwatch from removing what was never added.
void qvSocket::Watch(int set, uint32_t token) {
    Unwatch();
    if (m_handle >= 0 && Host_ReadySetAdd(set, m_handle, token)) m_watchSet = set;
}

void qvSocket::Unwatch() {
    if (m_watchSet >= 0 && m_handle >= 0) Host_ReadySetRemove(m_watchSet, m_handle);
    m_watchSet = -1;
}

void qvSocket::SetAddressText(uint32_t address) {
    m_peerAddress = address;
    Net_AddressText(address, m_address);
}

// ---- Streams --------------------------------------------------------------------------------

int qvSocket::BytesAvailable() const { return Host_SocketBytesAvailable(m_handle); }

int qvSocket::Receive(void* dest, int n) { return Host_SocketReceive(m_handle, dest, n); }

// Goes on after partial sends until all bytes are taken, the connection fails or a wait for room
// runs out. It returns the bytes taken, which may be fewer than n, or -1 when none were, so
// callers compare the result with the full size. Sending 0 bytes gives 0.
int qvSocket::Send(const void* bytes, int n) {
    if (m_handle < 0 || n < 0) return -1;
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    int sent = 0;
    while (sent < n) {
        const int r = Host_SocketSend(m_handle, p + sent, n - sent);
        if (r > 0) {
            sent += r;
            continue;
        }
        // The system's send queue is full: wait for room, at most the send time-out each time.
        if (r < 0 && Host_SocketLastError() == HOST_SOCKET_EWOULDBLOCK &&
            Host_SocketWaitWritable(m_handle, std::max(m_writeTimeout, 1)) == 1)
            continue;
        break;
    }
    if (sent == 0 && n > 0) return -1;
    return sent;
}

int qvSocket::SendPacket(const void* payload, int n) {
    if (n < 0) return -1;
    if (Network_DebugDump) {
        g_pRunnerLog->Output("WRI : ");
        Net_HexDump(static_cast<const uint8_t*>(payload), n);
    }
    const size_t total = static_cast<size_t>(n) + kPacketHeaderSize;
    // The scratch buffer only grows, so repeated packets of similar size need no new memory.
    if (m_sendScratch.size() < total) m_sendScratch.resize(total);
    Net_PutWord(m_sendScratch.data(), kPacketMagic);
    Net_PutWord(m_sendScratch.data() + 4, kPacketHeaderSize);
    Net_PutWord(m_sendScratch.data() + 8, static_cast<uint32_t>(n));
    if (n > 0) std::memcpy(m_sendScratch.data() + kPacketHeaderSize, payload, static_cast<size_t>(n));
    // Header and payload go out of one buffer, and the result counts both: a payload of 100 bytes
    // returns 112 when all of it went.
    return Send(m_sendScratch.data(), static_cast<int>(total));
}

// Only marks the stream and forgets the packet in progress, since the place of the next frame is
// lost. The closing is done by PollTcp for a script socket and by the server for its client.
void qvSocket::BreakStream() {
    m_streamBroken = true;
    m_expectedSize = m_held = m_headerHeld = m_loginHeld = 0;
}

// Returns true once it is settled what the stream holds next, false while that needs more bytes.
// It leaves m_expectedSize at the frame's whole size with its header, or at -1 for unframed bytes;
// 0 means that no packet has begun. A header announcing 100 bytes of payload gives 112, with 12
// already in m_held. True may also mean a broken stream, which the caller has to check.
bool qvSocket::ReadHeader(bool* readSomething) {
    const int available = BytesAvailable();
    if (available == 0) {
        // Bytes that began a header and stopped: taken as they are once the hold is over.
        if (m_headerHeld > 0 && Now() - m_headerSince >= kNetHeaderHoldUs) {
            m_held = m_headerHeld;
            m_headerHeld = 0;
            m_expectedSize = -1;
            return true;
        }
        return false;
    }
    if (m_receive.size() < kPacketHeaderSize) m_receive.resize(kPacketHeaderSize);
    // Never asks for more than the rest of the header: with 5 bytes held it wants 7, and the
    // payload stays with the system until its size is known.
    const int want = static_cast<int>(kPacketHeaderSize) - m_headerHeld;
    const int r = Receive(m_receive.data() + m_headerHeld, std::min(want, available));
    if (r < 1) return false;
    *readSomething = true;
    m_pollBytes += r;
    // The hold is counted from the first byte; later pieces of the same header do not renew it.
    if (m_headerHeld == 0) m_headerSince = Now();
    m_headerHeld += r;
    if (m_headerHeld < static_cast<int>(kPacketHeaderSize)) {
        // The rest of a header the stream split is still to come: hold what came.
        if (CouldBeHeader(m_receive.data(), m_headerHeld)) return false;
        // These bytes cannot begin a header, so they are already the start of unframed data.
        m_held = m_headerHeld;
        m_headerHeld = 0;
        m_expectedSize = -1;
        return true;
    }
    const uint8_t* h = m_receive.data();
    m_held = m_headerHeld;
    m_headerHeld = 0;
    const uint32_t magic = Net_GetWord(h), tag = Net_GetWord(h + 4), size = Net_GetWord(h + 8);
    // Summed in 64 bits: an announced size of 0xFFFFFFF8 plus 12 would wrap to 4 in 32 bits and
    // pass the size check.
    uint64_t expected = 0;
    if (magic == kPacketMagic && tag == kPacketHeaderSize) {
        expected = static_cast<uint64_t>(size) + kPacketHeaderSize;
    } else if (magic == kDebugMagic && tag == kDebugHeaderTag) {
        // The size counts the header: nothing smaller than one is a debugger packet.
        if (size < kDebugHeaderSize) {
            BreakStream();
            return true;
        }
        expected = size;
    } else {
        // Twelve bytes with neither header are data: they stay at the front of the buffer, and
        // PollTcp adds what else the stream holds.
        m_expectedSize = -1;
        return true;
    }
    // The limit includes the header, so the largest payload a frame may carry is 67108852 bytes.
    // It also keeps the size within an int for the cast below.
    if (expected > kMaxFrameSize) {
        BreakStream();
        return true;
    }
    // The buffer grows with the bytes that come, not on the size the peer announces.
    m_expectedSize = static_cast<int>(expected);
    return true;
}

// Gathers the 16 login bytes at the front of m_receive, over several polls if they come in pieces.
// True means that they were handed to the server, not that it took them: the caller reads the
// outcome from m_state.
bool qvSocket::ReadLogin(qvServer* server, bool* readSomething) {
    const int available = BytesAvailable();
    if (available == 0) return false;
    if (m_receive.size() < static_cast<size_t>(kLoginSize)) m_receive.resize(kLoginSize);
    const int r = Receive(m_receive.data() + m_loginHeld, std::min(kLoginSize - m_loginHeld, available));
    if (r < 1) return false;
    *readSomething = true;
    m_pollBytes += r;
    m_loginHeld += r;
    if (m_loginHeld < kLoginSize) return false;
    // Reset before the call, because the connect event in it may poll this socket again.
    m_loginHeld = 0;
    server->OnPacket(this, m_receive.data(), kLoginSize);
    return true;
}

void qvSocket::Dispatch(qvServer* server, const uint8_t* bytes, int size) {
    if (server != nullptr)
        server->OnPacket(this, bytes, size);
    else
        OnData(size, bytes);
}

// Makes room for need bytes, with limit as the most this packet can use. A buffer of 4096 with
// need 5000 and limit 10012 doubles to 8192; a later need of 9000 would double to 16384 and is cut
// to 10012. The budget is asked before the vector grows, so a refusal leaves both buffer and
// charge as they were.
bool qvSocket::GrowReceive(size_t need, size_t limit) {
    const size_t size = m_receive.size();
    if (need <= size) return true;
    // Doubling keeps a long frame's copies few; the frame's own size is the most it needs.
    size_t target = std::max(need, size * 2);
    if (target > limit) target = std::max(limit, need);
    const int64_t extra = static_cast<int64_t>(target - size);
    if (!MemoryBudget_Take(extra)) return false;
    // s_grownCount counts sockets, not growths: it rises with a socket's first charge only, and
    // ReleaseReceiveGrowth lowers it once.
    if (m_receiveCharged == 0) ++s_grownCount;
    m_receiveCharged += extra;
    m_receive.resize(target);
    m_receiveNeededAt = Now();
    return true;
}

// Settles the accounts only; making the buffer smaller is up to the caller. Without a charge it
// does nothing, so the budget is never given the same bytes twice.
void qvSocket::ReleaseReceiveGrowth() {
    if (m_receiveCharged == 0) return;
    MemoryBudget_Give(m_receiveCharged);
    m_receiveCharged = 0;
    --s_grownCount;
}

// Brings a grown buffer back to its base size after it has not been needed for kNetBufferReturnUs.
// A packet half read lives in this buffer, so any held byte or expected size puts it off.
void qvSocket::GiveBackGrown(int64_t now) {
    if (m_expectedSize != 0 || m_held != 0 || m_headerHeld != 0 || m_loginHeld != 0) return;
    if (now - m_receiveNeededAt < kNetBufferReturnUs) return;
    std::vector<uint8_t>(m_receiveBase).swap(m_receive);
    ReleaseReceiveGrowth();
}

void qvSocket::DropOverBudget(int frameSize) {
    g_pRunnerLog->Output("Client(%d) Dropped: frame of %d bytes passes the memory budget\n", m_id, frameSize);
    BreakStream();
}

// Returns whether bytes were read; the server takes false from a stream reported ready as its end.
// Dispatch runs events, so when it returns the socket may be closed or destroyed, and the loop
// tests for that at its top before it touches the stream again.
bool qvSocket::PollTcp(qvServer* server) {
    if (m_handle < 0 || m_receive.empty()) return false;
    m_pollBytes = m_pollEvents = 0;
    bool readSomething = false;
    // A broken stream of a script socket is closed as a peer's close would leave it; a server
    // drops its client itself.
    auto broken = [&] {
        if (server == nullptr && !m_destroyed) {
            Close();
            m_state = STATE_CLOSED;
        }
        return readSomething;
    };
    // A frame that cannot grow within the budget drops the connection; what it held goes back.
    auto overBudget = [&](int frameSize) {
        DropOverBudget(frameSize);
        // A new vector gives the grown memory back. It keeps at least room for a header, as an
        // empty buffer would stop later polls.
        std::vector<uint8_t>(std::max<size_t>(m_receiveBase, kPacketHeaderSize)).swap(m_receive);
        ReleaseReceiveGrowth();
        return broken();
    };
    // A greeted client's first 16 bytes are its login, judged on their own; what follows them
    // is framed as usual.
    if (server != nullptr && m_state == STATE_LOGIN && !server->m_raw && server->m_kind == 0) {
        if (!ReadLogin(server, &readSomething)) return readSomething;
        // Any state but connected means that the login failed or the event ended the connection.
        // After a good login the same poll goes on to the packets sent right behind it.
        if (m_destroyed || m_handle < 0 || m_state != STATE_CONNECTED) return true;
    }
    // Each poll reads at most kNetPollBytes and raises at most kNetPollEvents: a flood leaves the
    // rest with the system, which reports the stream readable again at the next step.
    for (;;) {
        if (m_destroyed || m_handle < 0) return readSomething;
        if (m_streamBroken) return broken();
        if (m_expectedSize == 0) {
            // The check is made between packets: a spent poll begins no new one.
            if (PollSpent()) break;
            if (!ReadHeader(&readSomething)) break;
            if (m_streamBroken) return broken();
        }
        if (m_expectedSize > 0) {
            const int room = m_expectedSize - m_held;
            if (room > 0) {
                // A frame may be larger than what one poll is allowed to read. The part that came
                // stays in the buffer, and m_held tells the next poll where to go on.
                const int allowed = std::min(room, PollBytesLeft());
                if (allowed <= 0) break;
                const int available = BytesAvailable();
                if (available == 0) break;
                const int want = std::min(allowed, available);
                if (!GrowReceive(static_cast<size_t>(m_held) + static_cast<size_t>(want),
                                 static_cast<size_t>(m_expectedSize)))
                    return overBudget(m_expectedSize);
                const int r = Receive(m_receive.data() + m_held, want);
                if (r < 1) break;
                m_held += r;
                m_pollBytes += r;
                readSomething = true;
            }
            if (m_held >= m_expectedSize) {
                const int size = m_expectedSize;
                // Cleared before Dispatch, because an event may poll or reconnect this socket and
                // must find no packet in progress.
                m_expectedSize = m_held = 0;
                // Only packets above the base size renew this time, so a run of small ones does
                // not keep a grown buffer.
                if (static_cast<size_t>(size) > m_receiveBase) m_receiveNeededAt = Now();
                ++m_pollEvents;
                Dispatch(server, m_receive.data(), size);
            }
            continue;
        }
        // Unframed bytes: whatever the stream holds now, up to the poll's bound.
        const int allowed = PollBytesLeft();
        if (allowed <= 0) break;
        const int available = BytesAvailable();
        if (available == 0) break;
        const int want = std::min(allowed, available);
        const size_t need = static_cast<size_t>(m_held) + static_cast<size_t>(want);
        // Unframed data has no announced size, so the need is the limit as well, and the buffer
        // grows to just what has come instead of doubling.
        if (!GrowReceive(need, need)) return overBudget(static_cast<int>(need));
        const int r = Receive(m_receive.data() + m_held, want);
        if (r < 1) break;
        m_held += r;
        m_pollBytes += r;
        readSomething = true;
    }
    // m_expectedSize and m_held may not be acted on for a destroyed socket, so the check comes
    // before the unframed bytes are handed over.
    if (m_destroyed) return readSomething;
    // Unframed bytes have no end to wait for, so what this poll gathered goes out as one packet.
    // An unfinished frame has a positive size here and stays held for the next poll.
    if (m_expectedSize < 0) {
        const int size = m_held;
        m_expectedSize = m_held = 0;
        if (static_cast<size_t>(size) > m_receiveBase) m_receiveNeededAt = Now();
        if (size > 0) {
            ++m_pollEvents;
            Dispatch(server, m_receive.data(), size);
        }
        // OnData breaks the stream when the payload's buffer does not fit the memory budget.
        if (!m_destroyed && m_streamBroken) return broken();
    }
    return readSomething;
}

// Takes a packet with or without the frame header; without one all bytes are payload. The buffer
// made here lives only as long as the event, so a script that needs the bytes later has to copy
// them in its handler.
void qvSocket::OnData(int size, const uint8_t* bytes) {
    if (Network_DebugDump) {
        g_pRunnerLog->Output("RCV : ");
        Net_HexDump(bytes, size);
    }
    const uint8_t* payload = bytes;
    int n = size;
    if (size >= static_cast<int>(kPacketHeaderSize) && Net_GetWord(bytes) == kPacketMagic &&
        Net_GetWord(bytes + 4) == kPacketHeaderSize) {
        // The size the header claims, never more than what came after it.
        payload = bytes + kPacketHeaderSize;
        const uint32_t claimed = Net_GetWord(bytes + 8);
        const int after = size - static_cast<int>(kPacketHeaderSize);
        // A datagram of 112 bytes whose header claims 500 gives the 100 that came; one that claims
        // 40 gives 40, and the rest is left out.
        n = claimed < static_cast<uint32_t>(after) ? static_cast<int>(claimed) : after;
    }
    const int id = Buffer_Create(n, buffer_fixed, 1);
    IBuffer* b = Buffer_Get(id);
    if (b == nullptr) {
        // The payload cannot be handed over within the memory budget: a stream is dropped (its
        // later frames would lose their place), a datagram is lost on its own.
        if (m_kind == 0)
            DropOverBudget(n);
        else
            g_pRunnerLog->Output("Datagram of %d bytes from %s dropped: it passes the memory budget\n", n, m_address);
        return;
    }
    if (n > 0 && b->m_Size >= n) {
        std::memcpy(b->m_pData, payload, static_cast<size_t>(n));
        b->m_UsedSize = n;
    }
    Network_PostDataEvent(m_id, id, n, this);
    // The event's buffer goes with it, unless the script deleted it (its id may name another now).
    if (Buffer_Get(id) == b) Buffer_Delete(id);
}

// ---- Datagrams ------------------------------------------------------------------------------

int qvSocket::SendTo(const char* host, int port, const void* payload, int n, bool framed) {
    if (n < 0) return -1;
    const size_t header = framed ? kPacketHeaderSize : 0;
    const size_t total = header + static_cast<size_t>(n);
    if (m_sendScratch.size() < total) m_sendScratch.resize(total);
    if (framed) {
        Net_PutWord(m_sendScratch.data(), kPacketMagic);
        Net_PutWord(m_sendScratch.data() + 4, kPacketHeaderSize);
        Net_PutWord(m_sendScratch.data() + 8, static_cast<uint32_t>(n));
    }
    if (n > 0) std::memcpy(m_sendScratch.data() + header, payload, static_cast<size_t>(n));
    const int r = SendToAddress(host, port, m_sendScratch.data(), static_cast<int>(total));
    // SendToAddress answers 0 for success, while the caller gets the bytes sent with the header: a
    // framed payload of 20 bytes returns 32. Its negative codes pass through unchanged.
    return r == 0 ? static_cast<int>(total) : r;
}

// Returns 0 when the whole datagram was taken, -1 for a host that does not resolve, -2 without a
// handle or when the send fails, and -3 when fewer bytes were taken.
int qvSocket::SendToAddress(const char* host, int port, const void* bytes, int n) {
    uint32_t address = 0;
    if (!Net_Resolve(host, &address)) return -1;
    if (m_handle < 0) return -2;
    const int r = Host_SocketSendTo(m_handle, bytes, n, address, port);
    if (r < 0) return -2;
    return r < n ? -3 : 0;
}

// Broadcasts leave through a datagram handle of their own, opened on first use and kept until
// Destroy, so a stream socket can broadcast too and the main handle needs no broadcast option.
int qvSocket::Broadcast(int port, const void* bytes, int n) {
    if (m_broadcastHandle < 0) {
        const int h = Host_SocketCreate(true);
        if (h < 0) return -1;
        if (Host_SocketSetBroadcast(h) != 0) {
            Host_SocketClose(h);
            return -1;
        }
        // Stored only once the option is set, so a failed try is begun afresh by the next call.
        m_broadcastHandle = h;
    }
    const int r = Host_SocketSendTo(m_broadcastHandle, bytes, n, g_HostBroadcastAddress, port);
    if (r < 0) return -2;
    return r < n ? -3 : 0;
}

int qvSocket::ReceiveFrom(void* dest, int n) {
    uint32_t address = 0;
    int port = 0;
    const int r = Host_SocketReceiveFrom(m_handle, dest, n, &address, &port);
    if (r >= 0) {
        // Address and port belong to the last datagram only: the next one overwrites them, so
        // whatever names the sender has to use them before the next receive.
        SetAddressText(address);
        m_port = port;
    }
    return r;
}

void qvSocket::PollUdp() {
    if (m_receive.empty()) return;
    // Bounded like a stream's poll: what is left waits with the system for the next step.
    m_pollBytes = m_pollEvents = 0;
    // The handle and m_destroyed are tested for each datagram, because the event of the one before
    // may have closed the socket.
    while (m_handle >= 0 && !m_destroyed && !PollSpent()) {
        const int available = BytesAvailable();
        while (available > static_cast<int>(m_receive.size())) m_receive.resize(m_receive.size() + 32 * 1024);
        const int r = ReceiveFrom(m_receive.data(), static_cast<int>(m_receive.size()));
        if (r < 1) break;
        m_pollBytes += r;
        ++m_pollEvents;
        if (m_reliable) {
            int payloadSize = 0;
            const uint8_t* payload = Rely_Receive(m_id, m_receive.data(), r, m_address, m_port, &payloadSize);
            // Null means that this datagram has nothing to hand over, so no event is raised for
            // it.
            if (payload != nullptr) OnData(payloadSize, payload);
        } else {
            OnData(r, m_receive.data());
        }
    }
}

// ---- Connecting -----------------------------------------------------------------------------

int qvSocket::Connect(const char* host, int port) {
    // Leftovers of an earlier stream are dropped first, or its held bytes would be read as the
    // start of the new one. The result is 0 when connected or, in non-blocking mode, when the
    // connect has merely begun; PollConnect then reports how it ended.
    m_connectPending = m_loginPending = m_handshakeRunning = m_connectFailed = false;
    m_expectedSize = m_held = m_headerHeld = m_loginHeld = 0;
    m_streamBroken = false;
    uint32_t address = 0;
    if (!Net_Resolve(host, &address)) return -1;
    SetAddressText(address);
    m_port = port;
    if (m_handle < 0) {
        m_handle = Host_SocketCreate(false);
        if (m_handle < 0) {
            g_pRunnerLog->Output("Error: Can't create socket\n");
            return -1;
        }
    }
    Host_SocketSetNoDelay(m_handle);
    // Needed in the blocking mode as well: the wait below is then bounded by timeoutMs and not by
    // the system's own time for a connect.
    if (Host_SocketSetNonBlocking(m_handle, true) != 0)
        g_pRunnerLog->Output("ioctlsocket failed with error: %ld\n", static_cast<long>(Host_SocketLastError()));
    const int r = Host_SocketConnect(m_handle, address, port);
    if (r < 0) {
        LogSocketOptionError(Host_SocketLastError());
        Close();
        return -1;
    }
    if (g_NetConnect.nonBlocking) {
        m_connectPending = true;
        m_connectStart = Now();
        return 0;
    }
    // A result of 1 is a connect still under way; otherwise there is nothing to wait for and the
    // error check follows at once.
    if (r == 1 && Host_SocketWaitWritable(m_handle, std::max(g_NetConnect.timeoutMs, 0)) != 1) {
        g_pRunnerLog->Output("Socket timeout connecting\n");
        Close();
        return -1;
    }
    // A refused or unreachable peer also makes the handle writable: its error tells.
    const int error = Host_SocketPendingError(m_handle);
    if (error != 0) {
        g_NetConnect.lastResult = error;
        Close();
        return -1;
    }
    // From here on the handle blocks. The stream reads ask BytesAvailable first and take no more
    // than that, so they do not wait on it.
    Host_SocketSetNonBlocking(m_handle, false);
    return 0;
}

// Takes exactly n bytes or none. Nothing is read until all n are there, so what follows them stays
// in the stream for the framing.
bool qvSocket::WaitForBytes(int ms, int n) {
    if (m_receive.size() < static_cast<size_t>(n)) m_receive.resize(static_cast<size_t>(n) + 16 * 1024);
    const int64_t start = Now();
    for (;;) {
        // Polling the servers below can run events, and one of them may close this socket.
        if (m_handle < 0) return false;
        const int available = BytesAvailable();
        if (available >= n) return Receive(m_receive.data(), n) == n;
        if (TimedOut(start, ms)) return false;
        // A peer that has closed sends nothing more (a refusal closes after its six bytes).
        if (Host_SocketPeerClosed(m_handle) && BytesAvailable() < n) return false;
        // Servers of this game may be the peer: they go on accepting and greeting meanwhile.
        Network_PollServers();
        // With some bytes waiting already, a wait for readable would return at once and the loop
        // would spin, so it sleeps half a millisecond instead.
        if (available == 0)
            Host_SocketWaitReadable(m_handle, 1);
        else
            Host_SleepMicroseconds(500);
    }
}

// In blocking mode it returns after the whole login, with up to five seconds each for the greeting
// and the acceptance on top of the connect. In non-blocking mode it only notes that a login is
// due, and PollConnect runs the handshake once the connect succeeds.
int qvSocket::ConnectAndLogin(const char* host, int port) {
    const int r = Connect(host, port);
    if (r != 0) return r;
    if (g_NetConnect.nonBlocking) {
        m_loginPending = true;
        return 0;
    }
    // A refused client gets 6 bytes and a close where 18 are awaited, so the wait fails without
    // running its full time.
    bool ok = WaitForBytes(5000, kGreetingSize) &&
              std::memcmp(m_receive.data(), kGreeting, static_cast<size_t>(kGreetingSize)) == 0;
    if (ok) {
        uint8_t login[kLoginSize];
        Net_PutWord(login, kLoginWordA);
        Net_PutWord(login + 4, kLoginWordB);
        Net_PutWord(login + 8, kLoginSize);
        Net_PutWord(login + 12, 0);
        ok = Send(login, kLoginSize) == kLoginSize && WaitForBytes(5000, kAcceptSize) &&
             Net_GetWord(m_receive.data()) == kAcceptWordA && Net_GetWord(m_receive.data() + 4) == kAcceptWordB &&
             Net_GetWord(m_receive.data() + 8) == static_cast<uint32_t>(kAcceptSize);
    }
    if (!ok) {
        Close();
        return -1;
    }
    g_pRunnerLog->Output("Socket Connected.\n");
    return 0;
}

// Moves a non-blocking connect on by one step per call and posts a single result at its end. When
// a login is due, the handshake begins in the same call that finds the connect done.
void qvSocket::PollConnect() {
    if (m_connectPending) {
        if (m_handle >= 0 && Host_SocketWaitWritable(m_handle, 0) == 1) {
            // A failed connect is writable too, and tells its error once: it stays failed and
            // ends at the time-out.
            if (Host_SocketPendingError(m_handle) != 0) m_connectFailed = true;
            if (!m_connectFailed) {
                m_connectPending = false;
                if (m_loginPending) {
                    m_loginPending = false;
                    m_handshakeRunning = true;
                    m_handshakeStep = 0;
                } else {
                    Network_PostConnectResult(m_id, true);
                    return;
                }
            }
        }
        if (m_connectPending && TimedOut(m_connectStart, g_NetConnect.timeoutMs)) {
            // Flags and handle are cleared before the event: a script may connect this socket
            // again inside it, and that new attempt must not be closed or reset afterwards.
            m_connectPending = m_loginPending = m_connectFailed = false;
            Close();
            Network_PostConnectResult(m_id, false);
            return;
        }
    }
    if (m_handshakeRunning) {
        const int r = ContinueHandshake();
        if (r == 2) {
            m_handshakeRunning = false;
            Network_PostConnectResult(m_id, true);
        } else if (r == 0) {
            // Closed and cleared ahead of the event for the same reason as after a connect
            // time-out.
            Close();
            m_handshakeRunning = false;
            Network_PostConnectResult(m_id, false);
        }
    }
}

// Returns 1 to be called again, 2 when logged in and 0 when it failed, with the handle closed. The
// steps run 0, 1, 3: start the clock, take the greeting and send the login, take the acceptance.
int qvSocket::ContinueHandshake() {
    switch (m_handshakeStep) {
        case 0:
            m_handshakeTime = Now();
            g_pRunnerLog->Output("handshake start %lld\n", static_cast<long long>(m_handshakeTime));
            m_handshakeStep = 1;
            return 1;
        case 1: {
            const int n = BytesAvailable();
            g_pRunnerLog->Output("handshake wait1 peek %d\n", n);
            // A greeting that came in part is left with the system until all 18 bytes wait. The 6
            // bytes of a refusal never reach that, so this handshake ends at its time-out.
            if (n >= kGreetingSize) {
                const int r = Receive(m_receive.data(), kGreetingSize);
                g_pRunnerLog->Output("handshake wait1 read %d\n", r);
                if (r == kGreetingSize &&
                    std::memcmp(m_receive.data(), kGreeting, static_cast<size_t>(kGreetingSize)) == 0) {
                    uint8_t login[kLoginSize];
                    Net_PutWord(login, kLoginWordA);
                    Net_PutWord(login + 4, kLoginWordB);
                    Net_PutWord(login + 8, kLoginSize);
                    Net_PutWord(login + 12, 0);
                    if (Send(login, kLoginSize) == kLoginSize) {
                        // The clock starts again here, so the acceptance has a full timeoutMs of
                        // its own.
                        m_handshakeTime = Now();
                        m_handshakeStep = 3;
                        return 1;
                    }
                }
                Close();
                return 0;
            }
            if (TimedOut(m_handshakeTime, g_NetConnect.timeoutMs)) {
                g_pRunnerLog->Output("handshake wait1 time_expired %lld %lld\n",
                                     static_cast<long long>(m_handshakeTime), static_cast<long long>(Now()));
                Close();
                return 0;
            }
            g_pRunnerLog->Output("handshake wait1 %d < %d\n", n, kGreetingSize);
            return 1;
        }
        case 3: {
            const int n = BytesAvailable();
            g_pRunnerLog->Output("handshake wait2 peek %d\n", n);
            if (n >= kAcceptSize) {
                // Exactly the acceptance: what the server sent after it is left to the framing.
                const int r = Receive(m_receive.data(), kAcceptSize);
                if (r == kAcceptSize && Net_GetWord(m_receive.data()) == kAcceptWordA &&
                    Net_GetWord(m_receive.data() + 4) == kAcceptWordB &&
                    Net_GetWord(m_receive.data() + 8) == static_cast<uint32_t>(kAcceptSize)) {
                    g_pRunnerLog->Output("Socket Connected.\n");
                    return 2;
                }
                Close();
                return 0;
            }
            if (TimedOut(m_handshakeTime, g_NetConnect.timeoutMs)) {
                Close();
                return 0;
            }
            return 1;
        }
        default: Close(); return 0;
    }
}
