/*
 * Wraps the Linux socket, poll and epoll calls for IPv4 behind integer handles, taking and giving
 * addresses and ports in host byte order. The usual path is to make the system call, repeat it
 * when a signal interrupts it, and on failure hand errno to Fail, which stores a translated code
 * for the calling thread and gives -1. A stream goes from creation through bind and listen, or
 * connect, to send and receive. The receive calls do not block, so waiting is left to the poll
 * helpers or a readiness set. Name resolution answers with the resolver's own codes and leaves the
 * stored error alone.
 */
#include "host/Host_Socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

uint32_t g_HostBroadcastAddress = 0xFFFFFFFFu;
HostSocketSendFunction g_HostSocketSend = ::send;

namespace {

// Per thread, so a failure on one thread cannot replace the code another is about to read. Success
// does not reset it, so it has meaning only right after a call that reported a failure or a
// connection in progress.
thread_local int t_lastError = 0;

// Has to run straight after the failed call, before anything else can change errno.
int Fail() {
    t_lastError = Host_SocketErrorCode(errno);
    return -1;
}

sockaddr_in MakeAddress(uint32_t address, int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(address);
    return a;
}

int SetInt(int handle, int level, int option, int value) {
    if (::setsockopt(handle, level, option, &value, sizeof value) != 0) return Fail();
    return 0;
}

// Splits milliseconds into seconds and microseconds: 1500 becomes 1 s and 500000 us. Zero or less
// leaves the timeval all zero, which the system takes as no time limit.
int SetTimeout(int handle, int option, int ms) {
    timeval t{};
    if (ms > 0) {
        t.tv_sec = ms / 1000;
        t.tv_usec = (ms % 1000) * 1000;
    }
    if (::setsockopt(handle, SOL_SOCKET, option, &t, sizeof t) != 0) return Fail();
    return 0;
}

// Gives 1 for an error or hang-up as well as for the requested event, since poll reports those
// unasked. After a connection in progress, a 1 therefore still needs Host_SocketPendingError to
// tell success from failure.
int WaitFor(int handle, short events, int ms) {
    if (handle < 0) return -1;
    pollfd p{handle, events, 0};
    for (;;) {
        // A negative time would make poll wait without end, so it is turned into an immediate
        // check.
        const int r = ::poll(&p, 1, ms < 0 ? 0 : ms);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return Fail();
        return r > 0 ? 1 : 0;
    }
}

}  // namespace

int Host_SocketLastError() { return t_lastError; }

int Host_SocketErrorCode(int e) {
    switch (e) {
        case 0: return 0;
        case EINTR: return 10004;
        case EBADF: return 10009;
        case EACCES: return 10013;
        case EFAULT: return 10014;
        case EINVAL: return 10022;
        case EMFILE: return 10024;
        case EAGAIN: return 10035;
        case EINPROGRESS: return 10036;
        case EALREADY: return 10037;
        case ENOTSOCK: return 10038;
        case EDESTADDRREQ: return 10039;
        case EMSGSIZE: return 10040;
        case EPROTOTYPE: return 10041;
        case EPROTONOSUPPORT: return 10043;
        case EOPNOTSUPP: return 10045;
        case EAFNOSUPPORT: return 10047;
        case EADDRINUSE: return 10048;
        case EADDRNOTAVAIL: return 10049;
        case ENETDOWN: return 10050;
        case ENETUNREACH: return 10051;
        case ECONNABORTED: return 10053;
        case ECONNRESET: return 10054;
        case ENOBUFS: return 10055;
        case EISCONN: return 10056;
        case ENOTCONN: return 10057;
        case ETIMEDOUT: return 10060;
        case ECONNREFUSED: return 10061;
        case EHOSTUNREACH: return 10065;
        // Unlisted errors keep their system number on top of 10000: EPIPE, 32 on Linux, becomes
        // 10032.
        default: return 10000 + e;
    }
}

int Host_SocketCreate(bool udp) {
    // SOCK_CLOEXEC closes the handle when a child process executes another program; otherwise that
    // program would keep the connection or port open.
    const int h = udp ? ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP)
                      : ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (h < 0) return Fail();
    return h;
}

int Host_SocketClose(int handle) {
    if (handle < 0) return -1;
    ::shutdown(handle, SHUT_RDWR);
    // Made once, with no EINTR loop: Linux has released the descriptor by then, and a second close
    // could hit a handle another thread was just given.
    return ::close(handle) == 0 ? 0 : Fail();
}

int Host_SocketSetNonBlocking(int handle, bool on) {
    const int flags = ::fcntl(handle, F_GETFL, 0);
    if (flags < 0) return Fail();
    // Changes the one bit and keeps the other status flags; the second fcntl is skipped when the
    // mode is already right.
    const int next = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    if (next != flags && ::fcntl(handle, F_SETFL, next) != 0) return Fail();
    return 0;
}

int Host_SocketSetNoDelay(int handle) { return SetInt(handle, IPPROTO_TCP, TCP_NODELAY, 1); }

// A zeroed linger switches lingering off: close returns at once and the system goes on delivering
// unsent data in the background.
int Host_SocketSetNoLinger(int handle) {
    linger l{};
    if (::setsockopt(handle, SOL_SOCKET, SO_LINGER, &l, sizeof l) != 0) return Fail();
    return 0;
}

int Host_SocketSetBroadcast(int handle) { return SetInt(handle, SOL_SOCKET, SO_BROADCAST, 1); }
int Host_SocketSetReuseAddress(int handle) { return SetInt(handle, SOL_SOCKET, SO_REUSEADDR, 1); }
int Host_SocketSetReceiveTimeout(int handle, int ms) { return SetTimeout(handle, SO_RCVTIMEO, ms); }
int Host_SocketSetSendTimeout(int handle, int ms) { return SetTimeout(handle, SO_SNDTIMEO, ms); }

int Host_SocketBindAny(int handle, int port) {
    const sockaddr_in a = MakeAddress(INADDR_ANY, port);
    if (::bind(handle, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) return Fail();
    return 0;
}

int Host_SocketBindLoopback(int handle, int port) {
    const sockaddr_in a = MakeAddress(INADDR_LOOPBACK, port);
    if (::bind(handle, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) return Fail();
    return 0;
}

long Host_ProcessUserId() { return static_cast<long>(::getuid()); }

// Works only while both ends are on this machine, because the peer's own socket must have a row in
// the table. Failures here give -1 without storing an error code.
long Host_SocketPeerUserId(int handle) {
    sockaddr_in local{}, peer{};
    socklen_t len = sizeof local;
    if (::getsockname(handle, reinterpret_cast<sockaddr*>(&local), &len) != 0) return -1;
    len = sizeof peer;
    if (::getpeername(handle, reinterpret_cast<sockaddr*>(&peer), &len) != 0) return -1;
    // The peer's socket is the row whose local end is our remote end and whose remote end is
    // our local end. The table prints addresses as the raw 32-bit word in hexadecimal.
    FILE* f = std::fopen("/proc/net/tcp", "r");
    if (f == nullptr) return -1;
    char line[512];
    long uid = -1;
    const unsigned long wantLocalAddr = peer.sin_addr.s_addr, wantRemoteAddr = local.sin_addr.s_addr;
    const unsigned wantLocalPort = ntohs(peer.sin_port), wantRemotePort = ntohs(local.sin_port);
    // The first line holds the column headings and is dropped.
    if (std::fgets(line, sizeof line, f) != nullptr) {
        while (std::fgets(line, sizeof line, f) != nullptr) {
            unsigned long la = 0, ra = 0;
            unsigned lp = 0, rp = 0, st = 0;
            long u = -1;
            unsigned long txq = 0, rxq = 0, tmr = 0, when = 0, retr = 0;
            // The row number is read with %*d, which sscanf does not count, so a complete row
            // gives 11 up to the user id.
            if (std::sscanf(line, " %*d: %lX:%X %lX:%X %X %lX:%lX %lX:%lX %lX %ld", &la, &lp, &ra, &rp, &st, &txq, &rxq,
                            &tmr, &when, &retr, &u) != 11)
                continue;
            if (la == wantLocalAddr && lp == wantLocalPort && ra == wantRemoteAddr && rp == wantRemotePort) {
                uid = u;
                break;
            }
        }
    }
    std::fclose(f);
    return uid;
}

// After a bind to port 0 this is how the port the system picked is learned.
int Host_SocketLocalPort(int handle) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (::getsockname(handle, reinterpret_cast<sockaddr*>(&a), &len) != 0) return Fail();
    return ntohs(a.sin_port);
}

int Host_SocketListen(int handle, int backlog) { return ::listen(handle, backlog) == 0 ? 0 : Fail(); }

int Host_SocketAccept(int handle, uint32_t* address, int* port) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    int h;
    do {
        // The new handle does not inherit non-blocking mode from the listening one on Linux; set
        // it separately where needed.
        h = ::accept4(handle, reinterpret_cast<sockaddr*>(&a), &len, SOCK_CLOEXEC);
    } while (h < 0 && errno == EINTR);
    if (h < 0) return Fail();
    *address = ntohl(a.sin_addr.s_addr);
    *port = ntohs(a.sin_port);
    return h;
}

int Host_SocketConnect(int handle, uint32_t address, int port) {
    const sockaddr_in a = MakeAddress(address, port);
    if (::connect(handle, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) return 0;
    if (errno == EINPROGRESS || errno == EAGAIN) {
        // Stored as would-block rather than EINPROGRESS's 10036, matching what Windows Sockets
        // reports for a non-blocking connect.
        t_lastError = HOST_SOCKET_EWOULDBLOCK;
        return 1;
    }
    return Fail();
}

int Host_SocketWaitWritable(int handle, int ms) { return WaitFor(handle, POLLOUT, ms); }
int Host_SocketWaitReadable(int handle, int ms) { return WaitFor(handle, POLLIN, ms); }

bool Host_SocketPeerClosed(int handle) {
    if (handle < 0) return true;
    // POLLRDHUP shows the peer's half-close even while unread bytes remain, which POLLIN could not
    // tell apart from plain data.
    pollfd p{handle, POLLRDHUP, 0};
    int r;
    do {
        r = ::poll(&p, 1, 0);
    } while (r < 0 && errno == EINTR);
    return r > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

int Host_SocketPendingError(int handle) {
    int e = 0;
    socklen_t len = sizeof e;
    if (::getsockopt(handle, SOL_SOCKET, SO_ERROR, &e, &len) != 0) return Host_SocketErrorCode(errno);
    return Host_SocketErrorCode(e);
}

int Host_SocketBytesAvailable(int handle) {
    int n = 0;
    if (handle < 0 || ::ioctl(handle, FIONREAD, &n) != 0) return 0;
    return n < 0 ? 0 : n;
}

// MSG_DONTWAIT keeps this from blocking even on a blocking handle; with nothing to read it gives
// -1 and code 10035. A request for no bytes also answers 0, so 0 means end of stream only when n
// is positive.
int Host_SocketReceive(int handle, void* dest, int n) {
    if (n <= 0) return 0;
    ssize_t r;
    do {
        r = ::recv(handle, dest, static_cast<size_t>(n), MSG_DONTWAIT);
    } while (r < 0 && errno == EINTR);
    if (r < 0) return Fail();
    return static_cast<int>(r);
}

// The count can be less than n, and the caller then has to send the rest. Unlike receiving, this
// follows the handle's own blocking mode.
int Host_SocketSend(int handle, const void* bytes, int n) {
    if (n < 0) return -1;
    ssize_t r;
    do {
        r = g_HostSocketSend(handle, bytes, static_cast<size_t>(n), MSG_NOSIGNAL);
    } while (r < 0 && errno == EINTR);
    if (r < 0) return Fail();
    return static_cast<int>(r);
}

int Host_SocketSendTo(int handle, const void* bytes, int n, uint32_t address, int port) {
    if (n < 0) return -1;
    const sockaddr_in a = MakeAddress(address, port);
    ssize_t r;
    do {
        r = ::sendto(handle, bytes, static_cast<size_t>(n), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&a),
                     sizeof a);
    } while (r < 0 && errno == EINTR);
    if (r < 0) return Fail();
    return static_cast<int>(r);
}

// A result of 0 is an empty datagram, not an end of stream. Bytes beyond n are lost with the
// datagram, and the sender is written only on success.
int Host_SocketReceiveFrom(int handle, void* dest, int n, uint32_t* address, int* port) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    ssize_t r;
    do {
        r = ::recvfrom(handle, dest, static_cast<size_t>(n < 0 ? 0 : n), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&a),
                       &len);
    } while (r < 0 && errno == EINTR);
    if (r < 0) return Fail();
    *address = ntohl(a.sin_addr.s_addr);
    *port = ntohs(a.sin_port);
    return static_cast<int>(r);
}

bool Host_ParseIPv4(const char* text, uint32_t* address) {
    in_addr a{};
    if (text == nullptr || ::inet_pton(AF_INET, text, &a) != 1) return false;
    *address = ntohl(a.s_addr);
    return true;
}

int Host_ResolveIPv4(const char* name, uint32_t* address) {
    if (name == nullptr) return EAI_NONAME;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Naming one socket type keeps the resolver from listing each address once per type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int r = ::getaddrinfo(name, nullptr, &hints, &found);
    if (r != 0) return r;
    int result = EAI_NONAME;
    for (const addrinfo* i = found; i != nullptr; i = i->ai_next) {
        if (i->ai_family != AF_INET || i->ai_addr == nullptr) continue;
        *address = ntohl(reinterpret_cast<const sockaddr_in*>(i->ai_addr)->sin_addr.s_addr);
        result = 0;
        break;
    }
    ::freeaddrinfo(found);
    return result;
}

int Host_ReadySetCreate() {
    const int set = ::epoll_create1(EPOLL_CLOEXEC);
    return set < 0 ? Fail() : set;
}

void Host_ReadySetDestroy(int set) {
    if (set >= 0) ::close(set);
}

bool Host_ReadySetAdd(int set, int handle, uint32_t token) {
    if (set < 0 || handle < 0) return false;
    epoll_event e{};
    e.events = EPOLLIN;
    e.data.u32 = token;
    if (::epoll_ctl(set, EPOLL_CTL_ADD, handle, &e) == 0) return true;
    // A handle already in the set is updated instead, so adding it again replaces its token.
    if (errno == EEXIST && ::epoll_ctl(set, EPOLL_CTL_MOD, handle, &e) == 0) return true;
    Fail();
    return false;
}

void Host_ReadySetRemove(int set, int handle) {
    if (set < 0 || handle < 0) return;
    epoll_event e{};
    ::epoll_ctl(set, EPOLL_CTL_DEL, handle, &e);
}

// tokens needs room for max entries. The set is level-triggered: a handle left unread is reported
// again by the next wait.
int Host_ReadySetWait(int set, uint32_t* tokens, int max, int ms) {
    if (set < 0 || max <= 0) return -1;
    // Grows to the largest max this thread has asked for and is reused, so repeated waits do not
    // allocate.
    thread_local std::vector<epoll_event> events;
    if (events.size() < static_cast<size_t>(max)) events.resize(static_cast<size_t>(max));
    int r;
    do {
        r = ::epoll_wait(set, events.data(), max, ms);
    } while (r < 0 && errno == EINTR);
    if (r < 0) return Fail();
    for (int i = 0; i < r; ++i) tokens[i] = events[static_cast<size_t>(i)].data.u32;
    return r;
}
