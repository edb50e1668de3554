// The reliable-datagram layer over outside bytes: datagrams from any of a few senders on a few
// sockets (with their CRC made right or left as it came), sends, datagrams the layer sent carried
// back (to their socket or to another, as a forger would), forgotten sockets and ticks with the
// clock moved on. Nothing may read outside a datagram, deliver bytes outside it, or keep a
// buffer once the layer is reset.
//
// The input is a list of operations, each a selector byte followed by its arguments:
//   0 sender len flags bytes[len]   a datagram from the sender (bit 0 of flags: write its CRC)
//   1 sender size bytes[size]       Rely_Send of a buffer holding those bytes to the sender
//   2 steps                         the clock moves on steps x 50 ms, then a tick
//   3 index sender                  a datagram the layer sent, received from the sender
//   4 socket                        Rely_ForgetSocket; the name resolves from now on, or stops
// A sender byte picks the socket (bit 0), the host (bits 1-2) and the port (bits 3-4). Hosts are
// addresses, except one name that a stand-in resolver answers (with one of the addresses, or not
// at all) without asking the system.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Fuzz_Quiet.h"
#include "Fuzz_Reader.h"
#include "data/Buffer.h"
#include "foundation/CRC32.h"
#include "net/Network_UdpRaw.h"
#include "net/Rely_Seams.h"
#include "net/Rely_UDP.h"

namespace {

std::vector<std::vector<uint8_t>> s_sent;
int64_t s_now = 0;

int64_t FuzzClock() { return s_now; }

const char* const kHosts[] = {"127.0.0.1", "10.0.0.2", "peer.test", ""};

// "peer.test" is 10.0.0.2 or has no address, as the input says; nothing else resolves.
bool s_nameResolves = true;
bool FuzzResolve(const char* host, char* out, int outSize) {
    if (!s_nameResolves || host == nullptr || std::strcmp(host, "peer.test") != 0 || outSize < 9) return false;
    std::memcpy(out, "10.0.0.2", 9);
    return true;
}

struct Sender {
    int socketId;
    const char* host;
    int port;
};

Sender PickSender(uint8_t b) { return Sender{b & 1, kHosts[(b >> 1) & 3], 7000 + ((b >> 3) & 3)}; }

void Receive(const Sender& s, const std::vector<uint8_t>& bytes) {
    int size = -1;
    const uint8_t* payload =
        Rely_Receive(s.socketId, bytes.data(), static_cast<int>(bytes.size()), s.host, s.port, &size);
    if (payload == nullptr) {
        if (size != 0) __builtin_trap();
        return;
    }
    if (size < 0 || payload < bytes.data() || payload + size > bytes.data() + bytes.size()) __builtin_trap();
    volatile uint8_t sink = 0;
    for (int i = 0; i < size; ++i) sink = sink ^ payload[i];
    (void)sink;
}

int LiveBuffers() {
    int n = 0;
    for (int32_t i = 0; i < g_BufferTable.size; ++i) n += g_BufferTable.slots[i] != nullptr ? 1 : 0;
    return n;
}

}  // namespace

// The socket table's raw datagram path: what the layer sends is kept to be carried back.
int Network_SendUdpRawBuffer(int, const char*, int, int bufferId) {
    IBuffer* b = Buffer_Get(bufferId);
    if (b == nullptr) return -1;
    if (s_sent.size() >= 64) s_sent.erase(s_sent.begin());
    s_sent.emplace_back(b->m_pData, b->m_pData + b->m_UsedSize);
    return b->m_UsedSize;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz_QuietHeadless();
    g_RelyClock = FuzzClock;
    g_RelyResolveHost = FuzzResolve;
    s_now = 1000000;
    s_nameResolves = true;
    s_sent.clear();
    const int buffersBefore = LiveBuffers();
    FuzzReader in{data, size};
    for (int op = 0; op < 4096 && !in.Done(); ++op) {
        switch (in.Byte() % 5) {
            case 0: {
                const Sender s = PickSender(in.Byte());
                const size_t len = in.Byte();
                const bool fixCrc = (in.Byte() & 1) != 0;
                std::vector<uint8_t> bytes(len);
                for (uint8_t& b : bytes) b = in.Byte();
                if (fixCrc && len >= 4) {
                    const uint32_t crc = CRC32_Buffer(bytes.data() + 4, static_cast<int32_t>(len - 4));
                    for (int i = 0; i < 4; ++i) bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(crc >> (8 * i));
                }
                Receive(s, bytes);
                break;
            }
            case 1: {
                const Sender s = PickSender(in.Byte());
                const int32_t len = in.Byte();
                const int32_t id = Buffer_Create(len, buffer_fixed, 1);
                IBuffer* b = Buffer_Get(id);
                for (int32_t i = 0; i < len; ++i) b->m_pData[i] = in.Byte();
                const int answer = Rely_Send(s.socketId, s.host, s.port, id, len + (in.Byte() % 3) - 1);
                if (answer > len) __builtin_trap();
                Buffer_Delete(id);
                break;
            }
            case 2:
                s_now += static_cast<int64_t>(in.Byte()) * 50000;
                Rely_Tick();
                break;
            case 3: {
                const uint8_t index = in.Byte();
                const Sender s = PickSender(in.Byte());
                if (s_sent.empty()) break;
                const std::vector<uint8_t> bytes = s_sent[index % s_sent.size()];
                Receive(s, bytes);
                break;
            }
            case 4:
                Rely_ForgetSocket(in.Byte() % 3);
                s_nameResolves = !s_nameResolves;
                break;
        }
    }
    for (int i = 0; i < 8; ++i) {
        s_now += 1100000;
        Rely_Tick();
    }
    Rely_Reset();
    if (Rely_PeerCount(-1) != 0 || Rely_WaitingCount(-1) != 0 || LiveBuffers() != buffersBefore) __builtin_trap();
    return 0;
}
