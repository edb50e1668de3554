// Networking on loopback.
// - BM_Net_TickIdle1000: the network tick over 1,000 idle socket entries (500 connected TCP
//   streams, 500 bound UDP sockets); aim: at most 20 us a tick.
// - BM_Net_SendRaw and BM_Net_SendPacket: one 64-byte packet sent with send() (its 76-byte frame
//   built by hand) and through network_send_packet's routine; aim: at most 1.3 times send().
// - BM_Net_GamePackets: a built game at room speed 1000, run through the whole runner in this
//   process, takes N 64-byte frames from a C sender thread, each raising the networking event; a
//   C receiver framing the same stream is the baseline. Reported: the main thread's CPU per
//   packet beyond the same game's idle ticks, less the C receiver's CPU per packet (aim: at most
//   2 us more).
// - BM_Net_ReliableLoss: a built game at room speed 1000 (frames paced) sends 10,000 reliable
//   datagrams of 64 bytes, 100 a step, to a C peer that loses 5% of what it receives and 5% of
//   the acknowledgement lists it sends back. Reported: the time until the peer holds every
//   payload, and the main thread's CPU per payload (all of it, and beyond the game's idle ticks).
#include <benchmark/benchmark.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "BenchCompare.h"
#include "BenchInProcess.h"
#include "data/Buffer.h"
#include "foundation/CRC32.h"
#include "foundation/Console.h"
#include "foundation/Message_Pump.h"
#include "net/Network_Functions.h"
#include "net/Network_Protocol.h"
#include "net/Network_Socket.h"
#include "runner/Runner_MainLoop.h"
#include "runner/Runner_Startup.h"
#include "vm/Code_Function.h"

namespace {

using namespace net_protocol;

// CPU time of the calling thread alone. Time spent asleep or blocked does not count, nor does the
// work of the sender and peer threads, so the figures below charge the main thread only.
double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Binds to port 0, which lets the kernel pick a free port, then reads the number back through
// getsockname into *port. The caller owns the returned handle and has to close it. Connections
// complete in the listen backlog before accept runs, so one thread can connect first and accept
// afterwards.
int Listener(int* port) {
    const int l = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    (void)::bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(l, 1024);
    socklen_t len = sizeof a;
    ::getsockname(l, reinterpret_cast<sockaddr*>(&a), &len);
    *port = ntohs(a.sin_port);
    return l;
}

// Returns a connected handle that the caller owns, or -1 when nobody is listening. SendFrames
// relies on the -1 to try again while the game's server is not up yet.
int ConnectTo(int port) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(s);
        return -1;
    }
    // Turns off Nagle's algorithm, so a small frame leaves at once instead of waiting for earlier
    // data to be acknowledged.
    const int one = 1;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return s;
}

// Writes the word in host byte order. memcpy keeps this valid at unaligned addresses, and
// CReceiverSeconds reads the words back the same way.
void PutWord(uint8_t* p, uint32_t w) { std::memcpy(p, &w, 4); }

// One frame: a 12-byte header of three words (magic, header size, payload size), then the payload.
// Frame(64) gives 76 bytes; the 'x' fill first covers the header too and is then overwritten
// there.
std::vector<uint8_t> Frame(int payload) {
    std::vector<uint8_t> f(static_cast<size_t>(payload) + 12, 'x');
    PutWord(f.data(), kPacketMagic);
    PutWord(f.data() + 4, kPacketHeaderSize);
    PutWord(f.data() + 8, static_cast<uint32_t>(payload));
    return f;
}

// A table entry holding a plain socket on an existing handle.
int AddSocketEntry(int handle, int kind) {
    // The returned index is also how scripts name the socket: BM_Net_SendPacket passes it as the
    // first argument of network_send_packet. Callers use kind 0 for TCP handles and kind 1 for
    // UDP.
    const int index = SocketTable_FindFree();
    qvSocket* s = new qvSocket();
    s->Init(kind);
    s->AllocReceiveBuffer(64 * 1024);
    s->m_id = index;
    s->m_handle = handle;
    g_SocketTable[index].socket = s;
    return index;
}

// ---- The tick over idle sockets -------------------------------------------------------------

void BM_Net_TickIdle1000(benchmark::State& state) {
    static bench::QuietConsole quiet;
    // The log pointer is global, so the previous one is kept and put back at the end for the
    // benchmarks that follow.
    tagIConsole* const log = g_pRunnerLog;
    g_pRunnerLog = &quiet;
    int port = 0;
    const int listener = Listener(&port);
    std::vector<int> peers;
    // The accepted ends are kept open in peers for the whole run. If they were closed, the entries
    // would see end of stream and no longer be idle.
    for (int i = 0; i < 500; ++i) {
        const int c = ConnectTo(port);
        peers.push_back(::accept(listener, nullptr, nullptr));
        AddSocketEntry(c, 0);
    }
    for (int i = 0; i < 500; ++i) {
        // A UDP entry starts without a handle (-1) and makes its own, so CreateClientHandle has to
        // come before Bind.
        const int index = AddSocketEntry(-1, 1);
        g_SocketTable[index].socket->CreateClientHandle();
        g_SocketTable[index].socket->Bind(0);
    }
    Network_Tick();  // every entry takes its place in the readiness set
    for (auto _ : state) Network_Tick();
    Network_DestroyAllSockets();
    for (int p : peers) ::close(p);
    ::close(listener);
    g_pRunnerLog = log;
}
BENCHMARK(BM_Net_TickIdle1000);

// ---- One packet: send() against network_send_packet ------------------------------------------

struct Drain {
    // Set to -1 once another owner has taken the handle over; the destructor then leaves it alone.
    int writer = -1;
    int reader = -1;
    std::atomic<bool> stop{false};
    std::thread thread;
    Drain() {
        int port = 0;
        const int l = Listener(&port);
        writer = ConnectTo(port);
        reader = ::accept(l, nullptr, nullptr);
        ::close(l);
        // Reads and throws away what the writer sends. Without it the socket buffers would fill
        // and the timed send() would block, measuring the wait instead of the call.
        thread = std::thread([this] {
            std::vector<uint8_t> sink(1 << 16);
            while (!stop) {
                pollfd p{reader, POLLIN, 0};
                // The 20 ms timeout bounds how long the thread takes to notice stop when nothing
                // arrives. A recv of 0 or less, as when the writer is closed, ends the thread as
                // well.
                if (::poll(&p, 1, 20) > 0 && ::recv(reader, sink.data(), sink.size(), 0) <= 0) break;
            }
        });
    }
    // The thread is joined before reader is closed, since it may still be polling that handle.
    ~Drain() {
        stop = true;
        thread.join();
        ::close(reader);
        if (writer >= 0) ::close(writer);
    }
};

void BM_Net_SendRaw(benchmark::State& state) {
    Drain d;
    std::vector<uint8_t> payload(64, 'x');
    std::vector<uint8_t> frame(76);
    for (auto _ : state) {
        // What a sender of frames does by hand: the header, the payload, one send.
        PutWord(frame.data(), kPacketMagic);
        PutWord(frame.data() + 4, kPacketHeaderSize);
        PutWord(frame.data() + 8, 64);
        std::memcpy(frame.data() + 12, payload.data(), 64);
        // MSG_NOSIGNAL turns a broken connection into an error return; without it SIGPIPE would
        // end the process.
        benchmark::DoNotOptimize(::send(d.writer, frame.data(), frame.size(), MSG_NOSIGNAL));
    }
}
BENCHMARK(BM_Net_SendRaw);

void BM_Net_SendPacket(benchmark::State& state) {
    static bench::QuietConsole quiet;
    tagIConsole* const log = g_pRunnerLog;
    g_pRunnerLog = &quiet;
    Function_Free();
    InitNetworkFunctions();
    const BuiltinRoutine send = bench::BuiltinNamed("network_send_packet");
    Drain d;
    const int index = AddSocketEntry(d.writer, 0);
    d.writer = -1;  // the entry owns it now
    const int buffer = Buffer_Create(64, buffer_fixed, 1);
    RValue args[3];
    RValue_InitReal(&args[0], index);
    RValue_InitReal(&args[1], buffer);
    RValue_InitReal(&args[2], 64);
    RValue result = RValue_MakeReal(0);
    // One untimed send proves the arguments before the loop starts. The expected result is the
    // whole frame: 12 bytes of header plus 64 of payload, 76.
    send(&result, nullptr, nullptr, 3, args);
    if (result.val != 76) {
        state.SkipWithError("network_send_packet did not send the frame");
        return;
    }
    for (auto _ : state) send(&result, nullptr, nullptr, 3, args);
    Network_DestroyAllSockets();
    Buffer_Delete(buffer);
    Function_Free();
    g_pRunnerLog = log;
}
BENCHMARK(BM_Net_SendPacket);

// ---- A game taking packets ----------------------------------------------------------------

constexpr int kPackets = 200000;

// Logs in to the game's server and sends n frames of 64 bytes as fast as the stream takes them.
void SendFrames(int port, int n, std::atomic<bool>* failed) {
    // Tries up to 500 times with 2 ms between attempts, so the game has about a second to open its
    // server.
    int s = -1;
    for (int attempt = 0; attempt < 500 && s < 0; ++attempt) {
        s = ConnectTo(port);
        if (s < 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // MSG_WAITALL makes recv wait for all 18 bytes, because a stream may deliver the greeting in
    // pieces.
    uint8_t greeting[18];
    if (s < 0 || ::recv(s, greeting, sizeof greeting, MSG_WAITALL) != 18) {
        *failed = true;
        return;
    }
    // The login is four words, 16 bytes. The reply of 12 bytes is read before the first frame goes
    // out, so the handshake is over when the packet stream begins.
    uint8_t login[16];
    PutWord(login, kLoginWordA);
    PutWord(login + 4, kLoginWordB);
    PutWord(login + 8, 16);
    PutWord(login + 12, 0);
    ::send(s, login, sizeof login, MSG_NOSIGNAL);
    uint8_t accept[12];
    ::recv(s, accept, sizeof accept, MSG_WAITALL);
    const std::vector<uint8_t> frame = Frame(64);
    std::vector<uint8_t> burst;
    // 64 frames are joined into one burst of 4,864 bytes, which keeps the number of send calls
    // low.
    for (int i = 0; i < 64; ++i) burst.insert(burst.end(), frame.begin(), frame.end());
    for (int sent = 0; sent < n; sent += 64) {
        // The last burst is cut to what is left: n = 100 gives 64 frames, then 36. kPackets is
        // 3,125 whole bursts.
        const size_t count = static_cast<size_t>(std::min(64, n - sent)) * frame.size();
        size_t at = 0;
        // send may take only part of the burst, so the loop goes on from the first byte not yet
        // taken.
        while (at < count) {
            const ssize_t r = ::send(s, burst.data() + at, count - at, MSG_NOSIGNAL);
            if (r <= 0) {
                *failed = true;
                ::close(s);
                return;
            }
            at += static_cast<size_t>(r);
        }
    }
    // Stays open until the game has read everything.
    uint8_t byte;
    ::recv(s, &byte, 1, 0);
    ::close(s);
}

// The baseline: the same stream read and framed by plain C, each payload copied out once.
double CReceiverSeconds(int n) {
    // Gives the CPU seconds this thread spent receiving n frames, or -1 when the sender failed.
    // The sender runs on its own thread, so its cost stays out of the figure.
    int port = 0;
    const int l = Listener(&port);
    std::atomic<bool> failed{false};
    std::thread sender([&] {
        const int s = ConnectTo(port);
        const std::vector<uint8_t> frame = Frame(64);
        std::vector<uint8_t> burst;
        for (int i = 0; i < 64; ++i) burst.insert(burst.end(), frame.begin(), frame.end());
        for (int sent = 0; sent < n; sent += 64) {
            size_t at = 0;
            while (at < burst.size()) {
                const ssize_t r = ::send(s, burst.data() + at, burst.size() - at, MSG_NOSIGNAL);
                if (r <= 0) {
                    failed = true;
                    break;
                }
                at += static_cast<size_t>(r);
            }
        }
        ::close(s);
    });
    const int r = ::accept(l, nullptr, nullptr);
    ::close(l);
    // The clock starts after accept, leaving the connection setup out.
    const double start = ThreadCpuSeconds();
    std::vector<uint8_t> stream(1 << 16);
    std::vector<uint8_t> payload(64);
    size_t held = 0;
    int frames = 0;
    uint64_t sum = 0;
    while (frames < n) {
        // New bytes go behind the held ones, the tail of a frame that the last read cut off.
        const ssize_t got = ::recv(r, stream.data() + held, stream.size() - held, 0);
        if (got <= 0) break;
        held += static_cast<size_t>(got);
        size_t at = 0;
        while (held - at >= 12) {
            uint32_t magic, size;
            std::memcpy(&magic, stream.data() + at, 4);
            std::memcpy(&size, stream.data() + at + 8, 4);
            // An incomplete frame stays for the next read. With 65,536 bytes in the buffer, 862
            // frames use 65,512; the last 24 hold a header but not the 76 bytes needed, so the
            // loop stops there.
            if (magic != kPacketMagic || held - at < 12 + size) break;
            std::memcpy(payload.data(), stream.data() + at + 12, size);
            // Using a byte of each payload, and passing the sum to DoNotOptimize, keeps the
            // compiler from dropping the copies.
            sum += payload[0];
            at += 12 + size;
            ++frames;
        }
        // Moves the cut-off tail to the front, which makes room for the next read. The ranges can
        // overlap, hence memmove.
        std::memmove(stream.data(), stream.data() + at, held - at);
        held -= at;
    }
    const double seconds = ThreadCpuSeconds() - start;
    benchmark::DoNotOptimize(sum);
    sender.join();
    ::close(r);
    return failed ? -1.0 : seconds;
}

// Text of a game in which "make" opens the server and "take" adds one to global n for each
// networking event, calling game_end when n equals packets. That call is what ends the main loop
// in BM_Net_GamePackets. Arguments are pushed last first: 4, the port, then 0.
std::string PacketGame(int port, int packets) {
    return "format 16\nname \"NetBench\"\nvariable global srv\nvariable global n\ncode\n"
           ".code make\n    push.i 4\n    conv.i.v\n    push.i " +
           std::to_string(port) +
           "\n    conv.i.v\n    push.i 0\n    conv.i.v\n    call.i network_create_server 3\n"
           "    pop.v.v global.$srv\n    push.i 0\n    conv.i.v\n    pop.v.v global.$n\n    exit.i\n"
           ".code take\n    push.v global.$n\n    push.i 1\n    add.i.v\n    pop.v.v global.$n\n"
           "    push.v global.$n\n    push.i " +
           std::to_string(packets) +
           "\n    set.i.v eq\n    bf more\n    call.i game_end 0\n    popz.v\nmore:\n    exit.i\nend\n"
           "objects\nobject obj_take\n  event create code=make\n  event other networking code=take\nend\n"
           "rooms\nroom first speed=1000\n  instance obj_take 0 0\nend\nroom_order first\n";
}

void BM_Net_GamePackets(benchmark::State& state) {
    // The listener only serves to find a free port number; it is closed at once so that the game
    // can bind the port itself.
    int port = 0;
    ::close(Listener(&port));
    const std::string game = PacketGame(port, kPackets);
    for (auto _ : state) {
        const std::string dir = bench::StartDescribedGameInProcess(game.c_str(), "korvane-bench-net");
        if (dir.empty()) {
            state.SkipWithError("the game did not start");
            return;
        }
        // The same game with no traffic: its CPU a tick.
        constexpr int kIdleTicks = 2000;
        // Measured before the sender thread exists, so no traffic is mixed into the idle cost.
        double start = ThreadCpuSeconds();
        for (int i = 0; i < kIdleTicks; ++i) Mainloop_Process();
        const double idlePerTick = (ThreadCpuSeconds() - start) / kIdleTicks;

        std::atomic<bool> failed{false};
        std::thread sender(SendFrames, port, kPackets, &failed);
        int ticks = 0;
        start = ThreadCpuSeconds();
        // Three ways out: the game ended itself after its last packet, the sender reported a
        // failure, or the tick limit was reached. Only the first counts as success.
        while (g_bRunning && !failed && ticks < 20000000) {
            Mainloop_Process();
            ++ticks;
        }
        const double busy = ThreadCpuSeconds() - start;
        // Read before Runner_Shutdown, so it tells whether the game ended by itself.
        const bool ended = !g_bRunning;
        // Shutdown comes before the join: the sender sits in recv until its connection closes, so
        // joining first could wait forever.
        Runner_Shutdown();
        sender.join();
        if (!ended || failed) {
            state.SkipWithError("the packets did not all arrive");
            return;
        }
        // Takes out what the same number of ticks would cost with no traffic. For example,
        // 1,000,000 us busy over 10,000 ticks of 20 us idle leaves 800,000 us, which is 4 us for
        // each of the 200,000 packets.
        const double runnerPerPacket = (busy - idlePerTick * ticks) / kPackets;
        const double cPerPacket = CReceiverSeconds(kPackets) / kPackets;
        state.counters["runner_us_per_packet"] = runnerPerPacket * 1e6;
        state.counters["c_receiver_us_per_packet"] = cPerPacket * 1e6;
        state.counters["extra_us_per_packet"] = (runnerPerPacket - cPerPacket) * 1e6;
        state.counters["ticks"] = ticks;
    }
}
// One iteration is enough, since it starts a whole game and already averages over kPackets frames.
BENCHMARK(BM_Net_GamePackets)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- Reliable datagrams through loss -----------------------------------------------------------

constexpr int kReliablePayloads = 10000;
// 10,000 payloads at 100 a step take 100 steps, so at 1,000 steps a second sending alone needs
// about 0.1 s.
constexpr int kReliablePerStep = 100;

// Text of a game whose "send" code runs once a step. The total is tested only before the inner
// loop, so it must be a multiple of the step size: 300 a step would send 10,200. Once sent reaches
// the total, a step does nothing more, which is what the idle measurement later relies on. The
// game never ends itself.
std::string ReliableGame(int gamePort, int peerPort) {
    const std::string n = std::to_string(kReliablePayloads), per = std::to_string(kReliablePerStep);
    return "format 16\nname \"NetRely\"\nvariable global sock\nvariable global buf\nvariable global sent\ncode\n"
           ".code make\n    push.i " +
           std::to_string(gamePort) +
           "\n    conv.i.v\n    push.i 1\n    conv.i.v\n    call.i network_create_socket_ext 2\n"
           "    pop.v.v global.$sock\n    push.v global.$sock\n    push.i 2\n    conv.i.v\n"
           "    call.i network_set_config 2\n    popz.v\n"
           "    push.i 1\n    conv.i.v\n    push.i 1\n    conv.i.v\n    push.i 64\n    conv.i.v\n"
           "    call.i buffer_create 3\n    pop.v.v global.$buf\n    push.i 0\n    conv.i.v\n"
           "    pop.v.v global.$sent\n    exit.i\n"
           ".code send locals=1\n    push.v global.$sent\n    push.i " +
           n +
           "\n    set.i.v lt\n    bf over\n    push.i 0\n    conv.i.v\n    pop.v.v local.0\nloop:\n"
           "    push.l.v local.0\n    push.i " +
           per + "\n    set.i.v lt\n    bf over\n    push.i 64\n    conv.i.v\n    push.v global.$buf\n    push.i " +
           std::to_string(peerPort) +
           "\n    conv.i.v\n    push.s \"127.0.0.1\"\n    conv.s.v\n    push.v global.$sock\n"
           "    call.i network_send_udp 5\n    popz.v\n"
           "    push.l.v local.0\n    push.i 1\n    add.i.v\n    pop.v.v local.0\n"
           "    push.v global.$sent\n    push.i 1\n    add.i.v\n    pop.v.v global.$sent\n    b loop\n"
           "over:\n    exit.i\nend\n"
           "objects\nobject obj_send\n  event create code=make\n  event step code=send\nend\n"
           "rooms\nroom first speed=1000\n  instance obj_send 0 0\nend\nroom_order first\n";
}

// The far end of the game's reliable socket: checks each datagram's CRC, loses 5% of them (and 5%
// of its own acknowledgement lists), acknowledges every numbered datagram it keeps, repeats
// included (a lost list is mended by the game's resend), and notes when it holds every payload.
struct LossyPeer {
    int handle = -1;
    int port = 0;
    int gamePort = 0;
    // The main thread sets stop and the peer thread sets complete. completedAt is written before
    // complete, so whoever sees complete as true can read it. The plain counters are read only
    // after the thread is joined.
    std::atomic<bool> stop{false};
    std::atomic<bool> complete{false};
    std::chrono::steady_clock::time_point completedAt;
    int distinct = 0, dataDatagrams = 0, lost = 0, badCrc = 0;
    // A fixed seed, so the sequence of keep and lose decisions is the same in every run.
    uint32_t random = 49;
    uint32_t sequence = 0;

    // A linear congruential step modulo 2^32. The upper 16 bits decide, because the low bits of
    // such a generator repeat quickly. From seed 49 the first state is 2532651798; shifted it is
    // 38645, and 45 is not below 5, so the first datagram is kept.
    bool Lose() {
        random = random * 1103515245u + 12345u;
        return (random >> 16) % 100 < 5;
    }

    void SendAcks(const std::vector<uint32_t>& numbers) {
        constexpr size_t kPerList = 256;
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(static_cast<uint16_t>(gamePort));
        // Splits a long list: 600 numbers go out as 256, 256 and 88. An empty list sends nothing.
        for (size_t at = 0; at < numbers.size(); at += kPerList) {
            const size_t count = std::min(kPerList, numbers.size() - at);
            std::vector<uint8_t> d(12 + count * 4);
            PutWord(d.data() + 4, 2);
            PutWord(d.data() + 8, sequence++);
            std::memcpy(d.data() + 12, numbers.data() + at, count * 4);
            // The checksum covers everything after its own four bytes, so it is written last, once
            // the type, sequence and numbers are in place.
            PutWord(d.data(), CRC32_Buffer(d.data() + 4, static_cast<int32_t>(d.size() - 4)));
            // A list that is lost has still used up its sequence number, just as if it had
            // vanished on the way.
            if (Lose()) continue;
            ::sendto(handle, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        }
    }

    void Run(int total) {
        std::vector<uint8_t> seen(1 << 20, 0);
        std::vector<uint8_t> d(65536);
        std::vector<uint32_t> acks;
        while (!stop) {
            pollfd p{handle, POLLIN, 0};
            // Waits at most 5 ms, so stop is noticed soon even when the game is silent.
            if (::poll(&p, 1, 5) <= 0) continue;
            ssize_t got;
            // Takes everything already queued without blocking, so a burst is answered by one
            // round of acknowledgement lists instead of a reply for each datagram.
            while ((got = ::recv(handle, d.data(), d.size(), MSG_DONTWAIT)) > 0) {
                if (got < 12) continue;
                uint32_t crc, type, number;
                std::memcpy(&crc, d.data(), 4);
                std::memcpy(&type, d.data() + 4, 4);
                std::memcpy(&number, d.data() + 8, 4);
                // Only the low byte of the word is the type; the upper bits are ignored.
                type &= 0xFFu;
                // Counted before the loss is decided, so the figure includes resends and datagrams
                // that are then thrown away.
                if (type == 1) ++dataDatagrams;
                if (Lose()) {
                    ++lost;
                    continue;
                }
                if (crc != CRC32_Buffer(d.data() + 4, static_cast<int32_t>(got - 4))) {
                    ++badCrc;
                    continue;
                }
                if (type != 1 && type != 2) continue;
                // Comes before the test for repeats. If repeats went unacknowledged, a lost list
                // would leave the game resending the same datagram.
                acks.push_back(number);
                // The bound keeps the index inside the table of 2^20 entries, and seen makes a
                // resent payload count once.
                if (type == 1 && number < seen.size() && !seen[number]) {
                    seen[number] = 1;
                    // The equality holds once only, so completedAt keeps the moment of the last
                    // missing payload. The loop goes on acknowledging afterwards, until stop is
                    // set.
                    if (++distinct == total) {
                        completedAt = std::chrono::steady_clock::now();
                        complete = true;
                    }
                }
            }
            SendAcks(acks);
            acks.clear();
        }
    }
};

// Like Listener, takes a port of the kernel's choice and reports it through *port; the caller
// closes the handle.
int BoundUdp(int* port) {
    const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    (void)::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    *port = ntohs(a.sin_port);
    return s;
}

void BM_Net_ReliableLoss(benchmark::State& state) {
    for (auto _ : state) {
        LossyPeer peer;
        peer.handle = BoundUdp(&peer.port);
        const int probe = BoundUdp(&peer.gamePort);  // a free port for the game
        ::close(probe);
        const std::string game = ReliableGame(peer.gamePort, peer.port);
        const std::string dir = bench::StartDescribedGameInProcess(game.c_str(), "korvane-bench-rely");
        if (dir.empty()) {
            ::close(peer.handle);
            state.SkipWithError("the game did not start");
            return;
        }
        g_bFramePacing = true;
        // The peer has its own thread, so its checksums and bookkeeping do not show in the main
        // thread's CPU time.
        std::thread far([&] { peer.Run(kReliablePayloads); });
        const auto wallStart = std::chrono::steady_clock::now();
        double start = ThreadCpuSeconds();
        int ticks = 0;
        // Ends when the peer holds everything. The 120 s limit keeps a delivery that never
        // completes from hanging the benchmark.
        while (g_bRunning && !peer.complete &&
               std::chrono::steady_clock::now() - wallStart < std::chrono::seconds(120)) {
            Mainloop_Process();
            ++ticks;
        }
        const double busy = ThreadCpuSeconds() - start;
        // The peer is stopped and joined before its counters are read and its handle is closed.
        peer.stop = true;
        far.join();
        // The same game's tick once everything is in, frames unpaced: its idle cost.
        g_bFramePacing = false;
        constexpr int kIdleTicks = 2000;
        start = ThreadCpuSeconds();
        for (int i = 0; i < kIdleTicks && g_bRunning; ++i) Mainloop_Process();
        const double idlePerTick = (ThreadCpuSeconds() - start) / kIdleTicks;
        Runner_Shutdown();
        ::close(peer.handle);
        if (!peer.complete) {
            state.SkipWithError("not every payload arrived");
            return;
        }
        // Uses the peer's own time stamp, so the rest of the tick in progress and the join add
        // nothing to the delivery time.
        const double seconds = std::chrono::duration<double>(peer.completedAt - wallStart).count();
        state.counters["deliver_all_s"] = seconds;
        state.counters["cpu_us_per_payload"] = busy / kReliablePayloads * 1e6;
        // Subtracts the idle cost of as many ticks as the transfer took, which leaves the cost of
        // sending, resending and handling acknowledgements.
        state.counters["cpu_beyond_idle_us_per_payload"] = (busy - idlePerTick * ticks) / kReliablePayloads * 1e6;
        state.counters["data_datagrams_sent"] = peer.dataDatagrams;
        state.counters["lost"] = peer.lost;
        state.counters["ticks"] = ticks;
    }
}
BENCHMARK(BM_Net_ReliableLoss)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The reporter's times are looked up by benchmark name, so renaming either benchmark drops
    // this ratio. It is printed only if both ran, which a filter on the command line may prevent.
    const auto packet = reporter.times.find("BM_Net_SendPacket"), raw = reporter.times.find("BM_Net_SendRaw");
    if (packet != reporter.times.end() && raw != reporter.times.end())
        std::printf("BM_Net_SendPacket / BM_Net_SendRaw = %.2f (aim <= 1.30)\n", packet->second / raw->second);
    std::printf("aims: BM_Net_TickIdle1000 us_per_tick <= 20; BM_Net_GamePackets extra_us_per_packet <= 2\n");
    std::printf("BM_Net_ReliableLoss: 10,000 reliable datagrams at 5%% loss (no aim set)\n");
    benchmark::Shutdown();
    return 0;
}
