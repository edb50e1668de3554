// What the reliable-datagram layer reads from outside besides the socket table, replaceable by
// tests: the clock its timers run on, and how it turns a host name into the address text that
// datagrams go to and replies from that host carry. Each holds the layer's own function from the
// start; a test that puts its own in place puts the original back.
#pragma once

#include <cstdint>

// Microseconds, the clock the resend, acknowledgement and silence timers compare with (the
// process clock).
using RelyClockFunction = int64_t (*)();
extern RelyClockFunction g_RelyClock;

// Writes into out (outSize bytes, NUL-terminated) the dotted address text of host; false when
// it cannot tell. The layer asks only for names (a dotted text is taken as it stands), once per
// name: the answer is kept while sends use the name, and a name that did not resolve is not
// asked for again until the silence time has passed. The layer's own asks the system's resolver.
using RelyResolveFunction = bool (*)(const char* host, char* out, int outSize);
extern RelyResolveFunction g_RelyResolveHost;

// A socket keeps at most this many peers; a new sender beyond it takes the place of the one heard
// from longest ago.
constexpr int kRelyMaxPeersPerSocket = 1024;
// A peer has at most this many datagrams (and bytes of them) waiting for its acknowledgement;
// a send beyond either gives up the oldest (it is not resent again).
constexpr int kRelyMaxWaitingPerPeer = 8192;
constexpr int64_t kRelyMaxWaitingBytesPerPeer = int64_t{8} << 20;
// A peer nothing has come from for this long (seconds; KORVANE_RELY_SILENCE_TIMEOUT sets another)
// is forgotten with the datagrams waiting for it.
constexpr float kRelySilenceSeconds = 30.0f;

// What the layer holds, for tests: peers (all sockets, or of one socket when socketId >= 0) and
// datagrams waiting for their acknowledgement.
int Rely_PeerCount(int socketId);
int Rely_WaitingCount(int socketId);
