// Debugger requests from an untrusted client: every request goes through the packet handler with
// its arguments as the input gives them (counts, lengths and batches that run past the end
// included), with no game loaded and no client to answer.
//
// Input: u8 mode, then the request. Mode bit 0 clear: the input's next u32 is the command and the
// rest its arguments, behind a header whose size is right; set: the rest is the whole packet as
// the client sent it, header included (its size may lie).
#include <cstdint>
#include <cstring>
#include <vector>

#include "Fuzz_Quiet.h"
#include "net/Network_Protocol.h"
#include "net/RemoteDebug_Link.h"
#include "vm/Debug_Breakpoints.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz_QuietHeadless();
    if (size < 1) return 0;
    const uint8_t mode = data[0];
    ++data;
    --size;
    std::vector<uint8_t> packet;
    if ((mode & 1) == 0) {
        if (size < 4) return 0;
        uint32_t command = 0;
        std::memcpy(&command, data, 4);
        // The commands there are, and a few beyond.
        command %= 24;
        const uint32_t total = static_cast<uint32_t>(size - 4 + net_protocol::kDebugHeaderSize);
        const uint32_t header[4] = {net_protocol::kDebugMagic, net_protocol::kDebugHeaderTag, total, command};
        packet.resize(sizeof header);
        std::memcpy(packet.data(), header, sizeof header);
        packet.insert(packet.end(), data + 4, data + size);
    } else {
        packet.assign(data, data + size);
    }
    std::vector<uint8_t> reply;
    ProcessDebugPacket(nullptr, reply, packet.data(), static_cast<int>(packet.size()));
    // Each request starts from a clean link.
    Breakpoint_Reset();
    VM_DebugEndStep();
    return 0;
}
