// Sockets of the system: IPv4 TCP streams and UDP datagrams, name resolution and readiness sets.
// Handles are the system's descriptors (-1: none). Failures leave an error code that
// Host_SocketLastError answers in the numbering the network layer reports (10000 and up, the
// codes of the other sockets interface games were written against).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

// Where broadcasts go: 255.255.255.255 (host order). Tests set it to 127.255.255.255, which
// stays on the loopback interface.
extern uint32_t g_HostBroadcastAddress;

// Error codes of Host_SocketLastError.
constexpr int HOST_SOCKET_EINTR = 10004;
constexpr int HOST_SOCKET_EWOULDBLOCK = 10035;
constexpr int HOST_SOCKET_EINPROGRESS = 10036;
constexpr int HOST_SOCKET_ETIMEDOUT = 10060;
constexpr int HOST_SOCKET_ECONNREFUSED = 10061;

// The error code of the last failed call of this thread, and the code of a system error number.
int Host_SocketLastError();
int Host_SocketErrorCode(int systemError);

// A new handle: a UDP datagram handle when udp, else a TCP stream handle; -1 on failure.
int Host_SocketCreate(bool udp);
// Shuts the handle down both ways and closes it; -1 for no handle.
int Host_SocketClose(int handle);
// Options; each answers 0 or -1.
int Host_SocketSetNonBlocking(int handle, bool on);
int Host_SocketSetNoDelay(int handle);
int Host_SocketSetNoLinger(int handle);
int Host_SocketSetBroadcast(int handle);
int Host_SocketSetReuseAddress(int handle);
int Host_SocketSetReceiveTimeout(int handle, int ms);
int Host_SocketSetSendTimeout(int handle, int ms);
// Binds to every local address on the port (0: any free port).
int Host_SocketBindAny(int handle, int port);
// Binds to the loopback address only (127.0.0.1) on the port.
int Host_SocketBindLoopback(int handle, int port);
// The user id owning the other end of a connected loopback TCP handle (read from the system's
// table of TCP sockets), or -1 when the peer is not found there. The user id of this process is
// Host_ProcessUserId().
long Host_SocketPeerUserId(int handle);
long Host_ProcessUserId();
// The local port the handle is bound to, or -1.
int Host_SocketLocalPort(int handle);
int Host_SocketListen(int handle, int backlog);
// Accepts one connection: the new handle (the peer's address and port filled), or -1.
int Host_SocketAccept(int handle, uint32_t* address, int* port);
// Connects to address:port (host order). 0 connected, 1 still in progress (non-blocking), -1
// failed.
int Host_SocketConnect(int handle, uint32_t address, int port);
// Waits at most ms for the handle to become writable or fail: 1 it did, 0 the time ran out,
// -1 error.
int Host_SocketWaitWritable(int handle, int ms);
// Waits at most ms for the handle to become readable (or closed): 1, 0 or -1 as above.
int Host_SocketWaitReadable(int handle, int ms);
// Whether the peer of a stream has closed its side or the connection failed (bytes it sent may
// still wait to be read).
bool Host_SocketPeerClosed(int handle);
// The handle's pending error as an error code (0 none); reading it clears it.
int Host_SocketPendingError(int handle);
// Bytes waiting to be read (0 on error).
int Host_SocketBytesAvailable(int handle);
// Reads at most n bytes: the count, 0 at the end of the stream, -1 on error (would block too).
int Host_SocketReceive(int handle, void* dest, int n);
// Sends n bytes; the count sent or -1. Never raises a signal on a closed peer.
int Host_SocketSend(int handle, const void* bytes, int n);
// The call Host_SocketSend makes for each attempt, answering as the system's send() does (errno
// set on failure). A test seam: it holds the system's send from the start; a test puts its own
// in place to fail or cut short a send, and puts this one back.
using HostSocketSendFunction = ssize_t (*)(int handle, const void* bytes, size_t n, int flags);
extern HostSocketSendFunction g_HostSocketSend;
// One datagram to address:port; the count sent or -1.
int Host_SocketSendTo(int handle, const void* bytes, int n, uint32_t address, int port);
// One datagram into dest (cut to n): its count, or -1; the sender's address and port filled.
int Host_SocketReceiveFrom(int handle, void* dest, int n, uint32_t* address, int* port);

// A dotted IPv4 text; false when the text is not one.
bool Host_ParseIPv4(const char* text, uint32_t* address);
// The first IPv4 address of a name through the system resolver: 0, or the resolver's
// (negative) result code.
int Host_ResolveIPv4(const char* name, uint32_t* address);

// Readiness sets: handles registered with a token; a wait answers the tokens of the handles
// that are readable, closed or failed, without a call per handle.
int Host_ReadySetCreate();
void Host_ReadySetDestroy(int set);
bool Host_ReadySetAdd(int set, int handle, uint32_t token);
void Host_ReadySetRemove(int set, int handle);
// At most max tokens into tokens; waits up to ms (0: not at all). The count, or -1.
int Host_ReadySetWait(int set, uint32_t* tokens, int max, int ms);
