// One socket of the network layer: a TCP stream or a UDP datagram handle with its receive
// buffer, the framing of streams, the client side of the greeting and login, blocking and
// non-blocking connects, datagram sends and broadcasts. Polled on the main thread: nothing waits
// on a socket except a blocking connect and a blocking login.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class qvServer;

// Sets the network layer up on first use (every built-in, socket and server calls it).
void Net_Startup();

// The process-wide connect settings of network_set_config.
struct NetConnectSettings {
    bool nonBlocking = false;
    int timeoutMs = 50000;
    int lastResult = 0;  // the last connect's or resolution's result code
};
extern NetConnectSettings g_NetConnect;

// A peer's frames and the login's pieces are held this long (microseconds) while they are
// incomplete at the start of a packet, before they are taken as they are.
constexpr int64_t kNetHeaderHoldUs = 120000;

// What one socket's poll takes in one step at most: bytes read and events raised. What is left
// waits with the system for the next step, in order.
constexpr int kNetPollBytes = 1 << 20;
constexpr int kNetPollEvents = 256;
// A receive buffer that grew for a burst goes back to its starting size once it has not been
// needed for this long (microseconds).
constexpr int64_t kNetBufferReturnUs = 1000000;

class qvSocket {
public:
    enum State : int { STATE_NEW = 0, STATE_LOGIN = 1, STATE_CONNECTED = 2, STATE_CLOSED = 3 };

    qvSocket() { Init(0); }
    // Wraps an accepted handle; with a buffer, a 4 KiB receive buffer.
    qvSocket(int handle, int kind, bool withBuffer);
    ~qvSocket();
    qvSocket(const qvSocket&) = delete;
    qvSocket& operator=(const qvSocket&) = delete;

    void Init(int kind);
    void AllocReceiveBuffer(int size);
    // A script socket's handle: UDP for kind 1, else TCP. 0 or -1.
    int CreateClientHandle();
    // A listening or server datagram handle: options, non-blocking, time-outs. 0 or negative.
    int CreateHandle();
    int SetTimeouts(int readMs, int writeMs);
    int Bind(int port);
    int Listen(int backlog);
    int Accept(uint32_t* address, int* port);
    int Close();
    void Destroy();

    int BytesAvailable() const;
    int Receive(void* dest, int n);
    // Sends all n bytes (waiting up to the send time-out whenever the system takes no more):
    // the count sent, or -1 when nothing went.
    int Send(const void* bytes, int n);
    int SendPacket(const void* payload, int n);
    // Reads what waits and hands each complete packet to the server or the script. False when
    // nothing was read (a ready stream that gives nothing has been closed by its peer).
    bool PollTcp(qvServer* server);
    void OnData(int size, const uint8_t* bytes);

    int SendTo(const char* host, int port, const void* payload, int n, bool framed);
    int SendToAddress(const char* host, int port, const void* bytes, int n);
    int Broadcast(int port, const void* bytes, int n);
    void PollUdp();
    int ReceiveFrom(void* dest, int n);

    int Connect(const char* host, int port);
    int ConnectAndLogin(const char* host, int port);
    void PollConnect();
    int ContinueHandshake();

    // Readiness: the set and token this handle is registered under (-1: none).
    void Watch(int set, uint32_t token);
    void Unwatch();
    int WatchSet() const { return m_watchSet; }

    // Whether the stream holds the start of a header that a poll must settle even when no new
    // byte comes (it is taken unframed once its hold is over).
    bool HoldsPartial() const { return m_headerHeld > 0; }
    // Bytes of the stream's peer could not be framed safely (a size outside the limits): the
    // connection is closed.
    bool StreamBroken() const { return m_streamBroken; }

    int m_handle = -1;
    int m_broadcastHandle = -1;
    int m_kind = 0;
    int m_receiveFlags = 0;
    uint32_t m_peerAddress = 0;
    int m_state = STATE_NEW;
    bool m_debugger = false;
    bool m_connectPending = false;
    bool m_loginPending = false;
    bool m_handshakeRunning = false;
    bool m_reliable = false;
    // Gone from the table while a poll still held it: freed once the poll is over.
    bool m_destroyed = false;
    int m_handshakeStep = 0;
    int64_t m_handshakeTime = 0;
    int64_t m_connectStart = 0;
    std::vector<uint8_t> m_receive;
    std::vector<uint8_t> m_sendScratch;
    int m_id = -1;
    char m_address[16] = {};
    int m_port = 0;
    int m_readTimeout = 120;
    int m_writeTimeout = 120;
    int m_expectedSize = 0;
    int m_held = 0;

    // A server's accepted client: when it was accepted (microseconds of the step clock). One that
    // has not logged in within the server's login time-out is dropped.
    int64_t m_acceptedAt = 0;

private:
    // Reads the 12 bytes that begin a packet: false when nothing more can be read now.
    bool ReadHeader(bool* readSomething);
    bool ReadLogin(qvServer* server, bool* readSomething);
    void Dispatch(qvServer* server, const uint8_t* bytes, int size);
    void BreakStream();
    // Blocking login: waits up to ms for exactly n bytes and reads them into the buffer's start.
    bool WaitForBytes(int ms, int n);
    void SetAddressText(uint32_t address);

    int m_headerHeld = 0;       // bytes of a header still incomplete
    int64_t m_headerSince = 0;  // when its first byte came
    int m_loginHeld = 0;
    bool m_streamBroken = false;
    // A non-blocking connect told its failure: it ends at the time-out, never in success.
    bool m_connectFailed = false;
    int m_watchSet = -1;

public:
    // ---- The receive buffer's growth and the poll's bounds ----
    // Gives the receive buffer back to its starting size when it grew for a burst that is over
    // (nothing held, not needed for kNetBufferReturnUs); now is the clock in microseconds.
    void GiveBackReceive(int64_t now) {
        if (m_receiveCharged > 0) GiveBackGrown(now);
    }
    // How many sockets hold a grown receive buffer (the tick looks for them only then).
    static int GrownCount() { return s_grownCount; }
    // The bytes of the receive buffer beyond its starting size, charged to the memory budget.
    int64_t ReceiveCharged() const { return m_receiveCharged; }

private:
    // Grows the receive buffer to hold need bytes (doubling, never past limit), charging the
    // growth to the memory budget; false, with nothing grown, when the budget cannot take it.
    bool GrowReceive(size_t need, size_t limit);
    void GiveBackGrown(int64_t now);
    // A frame of frameSize bytes could not be held within the budget: the connection is dropped.
    void DropOverBudget(int frameSize);
    void ReleaseReceiveGrowth();
    // What the poll in progress may still read, and whether it has read or raised all it may.
    int PollBytesLeft() const { return kNetPollBytes - m_pollBytes; }
    bool PollSpent() const { return m_pollBytes >= kNetPollBytes || m_pollEvents >= kNetPollEvents; }

    size_t m_receiveBase = 0;       // the receive buffer's starting size
    int64_t m_receiveCharged = 0;   // of its growth, charged to the memory budget (0: not grown)
    int64_t m_receiveNeededAt = 0;  // when it last held more than its start
    int m_pollBytes = 0;            // read by the poll in progress
    int m_pollEvents = 0;           // raised by the poll in progress
    static inline int s_grownCount = 0;
};

// The IPv4 address of a host name or dotted text ("localhost" exactly is 127.0.0.1); false when
// it does not resolve (the resolver's code goes to g_NetConnect.lastResult).
bool Net_Resolve(const char* host, uint32_t* address);
// The dotted text of a resolved host, or an empty text.
bool Net_ResolveText(const char* host, char out[16]);
void Net_ReportError();
void Net_HexDump(const uint8_t* bytes, int n);
// "%d.%d.%d.%d" of an address in host order.
void Net_AddressText(uint32_t address, char out[16]);
