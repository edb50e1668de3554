/*
 * Captures the datagrams sent through the raw path, builds and parses test datagrams, and plays
 * the network between sockets of one process. A send lands in g_RelySent; RelyWire_Carry takes
 * that list and feeds each loopback entry to Rely_Receive through RelyWire_Receive. The builders
 * and the parser share one little-endian layout, with the CRC in the first four bytes covering all
 * that follows.
 */
#include "RelyWire.h"

#include <climits>

#include "data/Buffer.h"
#include "net/Network_UdpRaw.h"
#include "net/Rely_UDP.h"

std::vector<RelySentDatagram> g_RelySent;
int g_RelySendAnswer = INT_MIN;
int64_t g_RelyTestNow = 0;

// The clock keeps its value here, so a test that needs a known time sets g_RelyTestNow itself.
void RelyWire_Clear() {
    g_RelySent.clear();
    g_RelySendAnswer = INT_MIN;
}

int64_t RelyWire_Clock() { return g_RelyTestNow; }

// The socket table's raw datagram path, as the layer sees it.
int Network_SendUdpRawBuffer(int socketId, const char* host, int port, int bufferId) {
    IBuffer* b = Buffer_Get(bufferId);
    if (b == nullptr) return -1;
    // The bytes are copied, so later changes to the buffer leave the record as it was sent.
    RelySentDatagram d{socketId, host != nullptr ? host : "", port, bufferId,
                       std::vector<uint8_t>(b->m_pData, b->m_pData + b->m_UsedSize)};
    // Recorded before the answer is chosen, so a send made to fail through g_RelySendAnswer still
    // shows up here.
    g_RelySent.push_back(std::move(d));
    return g_RelySendAnswer != INT_MIN ? g_RelySendAnswer : b->m_UsedSize;
}

uint32_t RelyWire_Crc(const uint8_t* bytes, size_t size) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= bytes[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ ((crc & 1u) ? 0xEDB88320u : 0u);
    }
    return crc;  // zlib's crc32 inverts this once more; the layer does not
}

// Low byte first: 0x01020304 goes out as 04 03 02 01.
static void Put(std::vector<uint8_t>* out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

static uint32_t Get(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) | (static_cast<uint32_t>(at[2]) << 16) |
           (static_cast<uint32_t>(at[3]) << 24);
}

// Expects at least four bytes, the first four being a placeholder that the CRC skips and then
// replaces.
static std::vector<uint8_t> WithCrc(std::vector<uint8_t> d) {
    const uint32_t crc = RelyWire_Crc(d.data() + 4, d.size() - 4);
    for (int i = 0; i < 4; ++i) d[static_cast<size_t>(i)] = static_cast<uint8_t>(crc >> (8 * i));
    return d;
}

std::vector<uint8_t> RelyWire_Datagram(uint32_t type, uint32_t sequence, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> d;
    Put(&d, 0);
    Put(&d, type);
    Put(&d, sequence);
    d.insert(d.end(), body.begin(), body.end());
    return WithCrc(std::move(d));
}

std::vector<uint8_t> RelyWire_Unnumbered(const std::vector<uint8_t>& body) {
    std::vector<uint8_t> d;
    Put(&d, 0);
    Put(&d, 0);
    d.insert(d.end(), body.begin(), body.end());
    return WithCrc(std::move(d));
}

std::vector<uint8_t> RelyWire_AckList(uint32_t sequence, const std::vector<uint32_t>& numbers) {
    std::vector<uint8_t> body;
    for (uint32_t n : numbers) Put(&body, n);
    return RelyWire_Datagram(2, sequence, body);
}

RelyParsed RelyWire_Parse(const std::vector<uint8_t>& bytes) {
    RelyParsed p;
    // Under 12 bytes the defaults stand, crcOk false, even for a short datagram from
    // RelyWire_Unnumbered, whose header is 8 bytes.
    if (bytes.size() < 12) return p;
    p.crcOk = Get(bytes.data()) == RelyWire_Crc(bytes.data() + 4, bytes.size() - 4);
    p.type = Get(bytes.data() + 4);
    p.sequence = Get(bytes.data() + 8);
    p.body.assign(bytes.begin() + 12, bytes.end());
    return p;
}

std::vector<uint32_t> RelyWire_AckNumbers(const RelyParsed& parsed) {
    std::vector<uint32_t> numbers;
    // One to three bytes left over at the end are ignored.
    for (size_t i = 0; i + 4 <= parsed.body.size(); i += 4) numbers.push_back(Get(parsed.body.data() + i));
    return numbers;
}

std::string RelyWire_Receive(int socketId, const std::vector<uint8_t>& bytes, const char* host, int port) {
    int size = -1;
    const uint8_t* payload = Rely_Receive(socketId, bytes.data(), static_cast<int>(bytes.size()), host, port, &size);
    if (payload == nullptr) return size == 0 ? "<none>" : "<none, size " + std::to_string(size) + ">";
    if (size < 0 || payload < bytes.data() || payload + size > bytes.data() + bytes.size())
        return "<payload outside the datagram>";
    return std::string(reinterpret_cast<const char*>(payload), static_cast<size_t>(size));
}

int RelyWire_Carry(std::vector<std::string>* delivered) {
    std::vector<RelySentDatagram> batch;
    // Emptying the list first keeps the loop valid when a receive triggers new sends, which append
    // to g_RelySent.
    batch.swap(g_RelySent);
    int carried = 0;
    for (const RelySentDatagram& d : batch) {
        // Datagrams to other hosts are dropped, neither counted nor kept for a later call.
        if (d.host != "127.0.0.1") continue;
        // Socket 2 sending to port 6503 reaches socket 3, which sees it come from port 6502.
        const int to = d.port - kRelyWireBasePort;
        const std::string got = RelyWire_Receive(to, d.bytes, "127.0.0.1", kRelyWireBasePort + d.socketId);
        if (delivered != nullptr && got != "<none>") delivered->push_back(std::to_string(to) + ":" + got);
        ++carried;
    }
    return carried;
}
