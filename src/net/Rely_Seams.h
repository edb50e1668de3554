// What the reliable-datagram layer reads from outside besides the socket table, replaceable by
// tests: the clock its timers run on, and how it turns a host name into the address text that
// replies from that host carry. Each holds the layer's own function from the start; a test that
// puts its own in place puts the original back.
#pragma once

#include <cstdint>

// Microseconds, the clock the resend and acknowledgement timers compare with (the process clock).
using RelyClockFunction = int64_t (*)();
extern RelyClockFunction g_RelyClock;

// Writes into out (outSize bytes, NUL-terminated) the dotted address text that datagrams from
// host arrive with; false when it cannot tell. Acknowledgements are only taken from the address a
// datagram was sent to; for a host whose address is not known, from any address on the same
// socket and port. The layer's own takes a dotted IPv4 text as it stands and resolves a name as
// the send does.
using RelyResolveFunction = bool (*)(const char* host, char* out, int outSize);
extern RelyResolveFunction g_RelyResolveHost;

// A socket keeps at most this many peers; a new sender beyond it takes the place of the one heard
// from longest ago.
constexpr int kRelyMaxPeersPerSocket = 1024;

// What the layer holds, for tests: peers (all sockets, or of one socket when socketId >= 0) and
// datagrams waiting for their acknowledgement.
int Rely_PeerCount(int socketId);
int Rely_WaitingCount(int socketId);
