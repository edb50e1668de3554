/*
 * Listens on a TCP or UDP port and serves what arrives without waiting. Listen must succeed before
 * Tick does anything; Tick then asks a readiness set which slots have input, the slot number being
 * the token. Slot 0 holds the listening socket and the slots from 1 up the accepted clients. A
 * client's bytes go through its PollTcp and come back to OnPacket, which judges the login and
 * passes later data to the socket's OnData. Events run script code at once and may destroy the
 * server or a client, so the loops look at m_destroyed and the slot again after each call.
 */
#include "net/Network_Server.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "foundation/Console.h"
#include "foundation/Timing.h"
#include "host/Host_Files.h"
#include "host/Host_Socket.h"
#include "net/RemoteDebug_Link.h"
#include "net/Network_Functions.h"
#include "net/Network_Protocol.h"
#include "net/Network_Socket.h"
#include "net/Network_Words.h"

using namespace net_protocol;

namespace {

// The system's queue of connections not yet accepted. A short one (a handful) drops the connects
// of a burst, which then wait out the system's retries for seconds; the system cuts a longer
// one down to its own largest.
constexpr int kListenBacklog = 4096;

}  // namespace

// The environment is read once, on the first call, and the result is kept. Text that is missing,
// does not end with the number, is below 1 or reaches ten seconds gives the full time: "250"
// yields 250000, while "250ms" and "10000" both yield 10000000.
int64_t Net_LoginTimeoutUs() {
    static const int64_t timeout = [] {
        constexpr int64_t kFull = 10 * 1000000;
        const char* text = Host_GetEnv("KORVANE_TEST_LOGIN_TIMEOUT_MS");
        if (text == nullptr) return kFull;
        char* end = nullptr;
        const long ms = std::strtol(text, &end, 10);
        if (end == text || *end != '\0' || ms < 1 || static_cast<int64_t>(ms) * 1000 >= kFull) return kFull;
        return static_cast<int64_t>(ms) * 1000;
    }();
    return timeout;
}

qvServer::qvServer(bool raw) : m_raw(raw) { Net_Startup(); }

qvServer::~qvServer() {
    // The clients belong to the socket table: they only leave this server's readiness set.
    for (int i = 1; i < kSlots; ++i)
        if (m_slots[i] != nullptr) m_slots[i]->Unwatch();
    if (m_listening != nullptr) {
        m_listening->Destroy();
        delete m_listening;
    }
    // The set goes last: the clients and the listening socket above still have to leave it.
    Host_ReadySetDestroy(m_readySet);
}

// Returns 0, or -1 for an unknown kind or a handle that cannot be made, or else the code of the
// failed bind or listen. m_listening is set only after these steps, so after a failure Tick and
// WaitForInput do nothing.
int qvServer::Listen(int kind, int port, int clientLimit, bool debugger) {
    m_clientLimit = clientLimit;
    m_kind = kind;
    if (kind != 0 && kind != 1) return -1;
    qvSocket* s = new qvSocket();
    s->Init(kind);
    // Bind picks the loopback address by this flag, so it has to be set first.
    s->m_debugger = debugger;
    if (s->CreateHandle() < 0 || s->m_handle < 0) {
        g_pRunnerLog->Output("Error: Can't open main server socket\n");
        delete s;
        return -1;
    }
    int r = s->Bind(port);
    if (r != 0) {
        g_pRunnerLog->Output("cannot bind port ");
        delete s;
        return r;
    }
    if (kind == 0) {
        r = s->Listen(kListenBacklog);
        if (r != 0) {
            g_pRunnerLog->Output("cannot listen on selected port");
            delete s;
            return r;
        }
    } else {
        // Datagrams start with 64 KiB of room; ProcessUdp adds 32 KiB at a time when more waits.
        s->AllocReceiveBuffer(64 * 1024);
    }
    m_listening = s;
    // Port 0 asks the system for a free one: the port it gave is the server's.
    s->m_port = port != 0 ? port : Host_SocketLocalPort(s->m_handle);
    // The searches for clients begin at slot 1, so this entry is never handed out or cleared as a
    // client's.
    m_slots[0] = s;
    m_readySet = Host_ReadySetCreate();
    s->Watch(m_readySet, 0);
    return 0;
}

// The listening socket carries the id too, because a datagram's data event is posted under the
// socket's id. Listen does not copy it, so this call has to come after Listen.
void qvServer::SetId(int id) {
    m_id = id;
    if (m_listening != nullptr) m_listening->m_id = id;
}

// Takes the lowest free slot and watches the socket under that number. Raising m_clientCount is
// the caller's part, while RemoveClient lowers it itself.
int qvServer::AddClient(qvSocket* socket) {
    for (int i = 1; i < kSlots; ++i) {
        if (m_slots[i] != nullptr) continue;
        m_slots[i] = socket;
        socket->Watch(m_readySet, static_cast<uint32_t>(i));
        return 0;
    }
    return 0;
}

bool qvServer::RemoveClient(qvSocket* socket) {
    if (socket == nullptr) return false;
    for (int i = 1; i < kSlots; ++i) {
        if (m_slots[i] != socket) continue;
        m_slots[i] = nullptr;
        // A socket that is watched by another set by now keeps that watch.
        if (socket->WatchSet() == m_readySet) socket->Unwatch();
        --m_clientCount;
        return true;
    }
    return false;
}

void qvServer::Tick() {
    if (m_listening == nullptr || m_destroyed) return;
    if (m_kind == 0) {
        ProcessTcp();
        // Input is served first, so a login that has already arrived is taken before the deadlines
        // are judged.
        if (!m_destroyed) DropSilentLogins();
    } else {
        ProcessUdp();
    }
}

bool qvServer::WaitForInput(int ms) {
    if (m_listening == nullptr || m_destroyed || m_readySet < 0) return false;
    // A held header start has to be polled again without new bytes for its hold time to end, so
    // there is no sleeping here.
    if (m_anyPartial) return true;
    uint32_t token = 0;
    // Room for one token is enough: the caller learns only that something is ready, and the next
    // Tick asks the set for the slots.
    return Host_ReadySetWait(m_readySet, &token, 1, ms) > 0;
}

void qvServer::ProcessTcp() {
    m_ready.resize(kSlots);
    const int n = Host_ReadySetWait(m_readySet, m_ready.data(), kSlots, 0);
    if (n < 0) {
        Net_ReportError();
        return;
    }
    // Clients holding the start of a header are served without new bytes too. The lists are
    // the call's own: an event may poll this server again (a blocking connect to it).
    std::vector<uint32_t> serve(m_ready.begin(), m_ready.begin() + n);
    const size_t readyCount = serve.size();
    if (m_anyPartial) {
        // Lowered before serving and raised again below by a client that still holds a partial
        // header.
        m_anyPartial = false;
        for (int i = 1; i < kSlots; ++i)
            if (m_slots[i] != nullptr && m_slots[i]->HoldsPartial()) serve.push_back(static_cast<uint32_t>(i));
    }
    if (serve.empty()) return;
    // Sorting mixes the slots the system reported with those added for a held header, so the
    // reported ones are noted here for the check after the poll.
    std::vector<uint8_t> wasReady(kSlots, 0);
    for (size_t i = 0; i < readyCount; ++i)
        if (serve[i] < static_cast<uint32_t>(kSlots)) wasReady[serve[i]] = 1;
    // Ready slots {7, 0, 3} and a partial one {3} become {0, 3, 7}: each is served once, and new
    // connections are accepted before the clients are read.
    std::sort(serve.begin(), serve.end());
    serve.erase(std::unique(serve.begin(), serve.end()), serve.end());
    for (const uint32_t slot : serve) {
        if (m_destroyed) return;
        if (slot >= static_cast<uint32_t>(kSlots)) continue;
        qvSocket* c = m_slots[slot];
        // An event of a client served earlier in this loop may have emptied the slot.
        if (c == nullptr) continue;
        if (c == m_listening) {
            AcceptPending();
            continue;
        }
        const bool got = c->PollTcp(this);
        if (m_destroyed) return;
        // The poll's event may have removed this client or even put a new one in its slot. Neither
        // may be disconnected on the strength of the old poll.
        if (c->m_destroyed || m_slots[slot] != c) continue;
        // A slot reported ready that gives no bytes has closed or failed. One polled only for its
        // held header may well read nothing and stays.
        if (c->StreamBroken() || (wasReady[slot] && !got)) {
            Disconnect(static_cast<int>(slot), c);
            continue;
        }
        if (c->HoldsPartial()) m_anyPartial = true;
    }
}

void qvServer::AcceptPending() {
    // A connection beyond the system's queue waits for a place in it: taking one a poll let a
    // burst of connects fill the queue and stall there. The bound keeps a burst (or a stream of
    // connects that never ends) from holding the step; what is left waits for the next poll.
    const int64_t start = Timing_Time();
    for (int i = 0; i < kAcceptsPerPoll && !m_destroyed && m_listening != nullptr; ++i) {
        if (!AcceptOne()) return;
        // Checked after the accept, so a slow one still lets each poll take at least one
        // connection.
        if (Timing_Time() - start > kAcceptPollUs) return;
    }
}

// The slots are scanned only once the earliest deadline has passed, and the scan works out the
// next one from those still waiting. With accepts at 0 s and 3 s and the full time-out, the scan
// at 10 s drops the first client and sets the deadline to 13 s. A login in between leaves the
// deadline as it is; the scan then passes that client over.
void qvServer::DropSilentLogins() {
    if (m_loginDeadline == 0) return;
    const int64_t now = Timing_Time();
    if (now < m_loginDeadline) return;
    const int64_t timeout = Net_LoginTimeoutUs();
    m_loginDeadline = 0;
    for (int i = 1; i < kSlots; ++i) {
        qvSocket* c = m_slots[i];
        if (c == nullptr || c == m_listening || c->m_destroyed || c->m_state != qvSocket::STATE_LOGIN) continue;
        const int64_t deadline = c->m_acceptedAt + timeout;
        if (now < deadline) {
            if (m_loginDeadline == 0 || deadline < m_loginDeadline) m_loginDeadline = deadline;
            continue;
        }
        // It never raised a connect event: it goes without one, its place free for the next.
        g_pRunnerLog->Output("Client(%d) Login timed out: %s\n", c->m_id, c->m_address);
        // The slot and the handle are given up before the socket, which may be freed at once when
        // no poll runs. A debugger client has no table entry, so it is retired directly.
        RemoveClient(c);
        c->Close();
        c->m_state = qvSocket::STATE_CLOSED;
        if (c->m_debugger)
            Network_Retire(c);
        else
            SocketTable_RemoveSocket(c);
    }
}

void qvServer::NoteLoginAwaited(qvSocket* client) {
    client->m_acceptedAt = Timing_Time();
    // The time-out is the same for every client, so a later accept runs out no earlier and the
    // first one's deadline stands.
    if (m_loginDeadline == 0) m_loginDeadline = client->m_acceptedAt + Net_LoginTimeoutUs();
}

// True means a connection was taken from the system's queue, even if it was refused or lost right
// after, so that AcceptPending goes on to the next one.
bool qvServer::AcceptOne() {
    uint32_t address = 0;
    int port = 0;
    const int h = m_listening->Accept(&address, &port);
    if (h < 0) return false;
    Host_SocketSetNonBlocking(h, true);
    Host_SocketSetNoDelay(h);
    qvSocket* c = new qvSocket(h, m_kind, true);
    c->m_peerAddress = address;
    Net_AddressText(address, c->m_address);
    if (m_clientCount >= m_clientLimit) {
        Refuse(c);
        return true;
    }
    if (m_listening->m_debugger) {
        // Only a client of the user the runner runs as may drive its debugger.
        if (Host_SocketPeerUserId(h) != Host_ProcessUserId()) {
            Refuse(c);
            return true;
        }
        c->m_debugger = true;
        // A debugger client gets no table entry and raises no networking events, so it has no id
        // to show.
        c->m_id = -1;
        c->m_port = m_listening->m_port;
        ++m_clientCount;
        AddClient(c);
        g_pRunnerLog->Output("Client(%d) Connected: %s\n", -1, c->m_address);
        c->m_state = qvSocket::STATE_LOGIN;
        NoteLoginAwaited(c);
        if (c->Send(kGreeting, kGreetingSize) < kGreetingSize) {
            g_pRunnerLog->Output("send error");
            // No table entry names this socket, so it is deleted here once it has left its slot.
            RemoveClient(c);
            c->Close();
            delete c;
        }
        return true;
    }
    const int index = SocketTable_FindFree();
    if (index < 0) {
        Refuse(c);
        return true;
    }
    g_SocketTable[index].ownedByServer = true;
    g_SocketTable[index].socket = c;
    ++m_clientCount;
    AddClient(c);
    g_pRunnerLog->Output("Client(%d) Connected: %s\n", index, c->m_address);
    c->m_port = m_listening->m_port;
    c->m_id = index;
    // A greeted client's connect event waits until OnPacket has checked its login; a raw client
    // counts as connected on accept.
    if (!m_raw) {
        c->m_state = qvSocket::STATE_LOGIN;
        NoteLoginAwaited(c);
        if (c->Send(kGreeting, kGreetingSize) < kGreetingSize) {
            // A client that cannot be greeted goes with its entry.
            g_pRunnerLog->Output("send error");
            RemoveClient(c);
            SocketTable_RemoveSocket(c);
        }
        return true;
    }
    c->m_state = qvSocket::STATE_CONNECTED;
    // Slot, table entry, id and state are all set by now, because the script may use the new
    // socket inside this event.
    Network_PostConnectEvent(m_id, index, c->m_port, c->m_address, true);
    return true;
}

// Only for a client without a slot or a table entry: it is deleted here outright, and
// m_clientCount is not touched.
void qvServer::Refuse(qvSocket* client) {
    g_pRunnerLog->Output("Client Refused: %s\n", client->m_address);
    if (client->Send(kRefusal, kRefusalSize) < kRefusalSize) g_pRunnerLog->Output("send error");
    client->Close();
    delete client;
}

void qvServer::Disconnect(int, qvSocket* client) {
    g_pRunnerLog->Output("Client(%d) Disconnected: %s\n", client->m_id, client->m_address);
    // Port, address and state are copied first, because the socket may be gone before the event
    // that reports them. A client that never logged in raised no connect event, so it raises no
    // disconnect either.
    const int port = client->m_port;
    char address[16];
    std::memcpy(address, client->m_address, sizeof address);
    const bool connected = client->m_state == qvSocket::STATE_CONNECTED;
    RemoveClient(client);
    client->Close();
    client->m_state = qvSocket::STATE_CLOSED;
    if (client->m_debugger) {
        Network_Retire(client);
        if (connected) Debug_ClientDisconnected();
        return;
    }
    const int index = SocketTable_RemoveSocket(client);
    if (connected) Network_PostConnectEvent(m_id, index, port, address, false);
}

void qvServer::ProcessUdp() {
    m_ready.resize(1);
    if (Host_ReadySetWait(m_readySet, m_ready.data(), 1, 0) <= 0) return;
    qvSocket* s = m_listening;
    // A step takes at most kNetPollEvents datagrams or kNetPollBytes: the rest waits with the
    // system for the next.
    int bytes = 0;
    for (int events = 0; events < kNetPollEvents && bytes < kNetPollBytes && !m_destroyed && s->m_handle >= 0;
         ++events) {
        // The buffer grows until what waits fits, so that a datagram is not cut: 70000 waiting
        // bytes take it from 65536 to 98304.
        const int available = s->BytesAvailable();
        while (available > static_cast<int>(s->m_receive.size())) s->m_receive.resize(s->m_receive.size() + 32 * 1024);
        const int r = s->ReceiveFrom(s->m_receive.data(), static_cast<int>(s->m_receive.size()));
        if (r < 1) break;
        bytes += r;
        OnPacket(s, s->m_receive.data(), r);
    }
}

void qvServer::OnPacket(qvSocket* socket, const uint8_t* bytes, int size) {
    if (m_kind == 0 && socket->m_state == qvSocket::STATE_LOGIN) {
        // The first three words decide the login. PollTcp collects all 16 bytes before it calls,
        // so a split login is not judged early.
        if (size >= 12 && Net_GetWord(bytes) == kLoginWordA && Net_GetWord(bytes + 4) == kLoginWordB &&
            Net_GetWord(bytes + 8) == static_cast<uint32_t>(kLoginSize)) {
            uint8_t accept[kAcceptSize];
            Net_PutWord(accept, kAcceptWordA);
            Net_PutWord(accept + 4, kAcceptWordB);
            Net_PutWord(accept + 8, kAcceptSize);
            socket->Send(accept, kAcceptSize);
            // Set before the event: a poll nested in it must not read the client's next bytes as
            // another login.
            socket->m_state = qvSocket::STATE_CONNECTED;
            if (socket->m_debugger) {
                DebuggerDestroyIPSocket();
                Debug_OnConnect(true);
            } else {
                Network_PostConnectEvent(m_id, socket->m_id, socket->m_port, socket->m_address, true);
            }
        } else {
            g_pRunnerLog->Output("ERROR: login failed\n");
            RemoveClient(socket);
            if (socket->m_debugger) {
                Network_Retire(socket);
            } else {
                SocketTable_RemoveSocket(socket);
            }
        }
        return;
    }
    // Debugger requests count only on a socket marked m_debugger; from others the same bytes are
    // plain data. Anything else a debugger client sends is dropped below and never reaches the
    // game.
    if (socket->m_debugger && size >= static_cast<int>(kDebugHeaderSize) && Net_GetWord(bytes) == kDebugMagic &&
        Net_GetWord(bytes + 4) == kDebugHeaderTag) {
        if (socket->m_state == qvSocket::STATE_CONNECTED) ProcessDebugPacket(socket, m_debugReply, bytes, size);
        return;
    }
    if (socket->m_debugger) return;
    // A UDP server has no logins, so its datagrams pass whatever the state.
    if (m_kind == 1 || socket->m_state == qvSocket::STATE_CONNECTED) socket->OnData(size, bytes);
}
