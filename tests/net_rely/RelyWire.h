// A stand-in for the socket table under the reliable-datagram layer: the raw datagram path records
// every datagram the layer hands it (socket, host, port, the bytes as sent), and a small wire
// carries recorded datagrams between sockets of this process, each socket owning one loopback port.
// The layer's clock is a number the tests advance.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct RelySentDatagram {
    int socketId;
    std::string host;
    int port;
    int bufferId;
    std::vector<uint8_t> bytes;
};

// Everything sent since the last RelyWire_Clear, in order.
extern std::vector<RelySentDatagram> g_RelySent;
// When set (not INT32_MIN), the raw path answers this instead of the number of bytes sent.
extern int g_RelySendAnswer;
void RelyWire_Clear();

// The clock the layer reads while a test runs, in microseconds.
extern int64_t g_RelyTestNow;
int64_t RelyWire_Clock();

// The CRC the layer's datagrams carry, computed here bit by bit: zlib's crc32 of the bytes with
// every bit inverted.
uint32_t RelyWire_Crc(const uint8_t* bytes, size_t size);

// A datagram of this layer: the header words (CRC computed unless given) and the body.
std::vector<uint8_t> RelyWire_Datagram(uint32_t type, uint32_t sequence, const std::vector<uint8_t>& body);
std::vector<uint8_t> RelyWire_Unnumbered(const std::vector<uint8_t>& body);
std::vector<uint8_t> RelyWire_AckList(uint32_t sequence, const std::vector<uint32_t>& numbers);

// What a sent datagram says: its type word, sequence number, body, and whether its CRC holds.
struct RelyParsed {
    uint32_t type = 0;
    uint32_t sequence = 0;
    std::vector<uint8_t> body;
    bool crcOk = false;
};
RelyParsed RelyWire_Parse(const std::vector<uint8_t>& bytes);
// The numbers listed by an acknowledgement datagram.
std::vector<uint32_t> RelyWire_AckNumbers(const RelyParsed& parsed);

// Hands bytes to the layer as received on socketId from host:port; the payload it delivers, or
// "<none>" when it delivers nothing.
std::string RelyWire_Receive(int socketId, const std::vector<uint8_t>& bytes, const char* host, int port);

// Carries the recorded datagrams sent to 127.0.0.1 to the socket owning their port (socket s owns
// port kRelyWireBasePort + s), as received from the sender's own port; payloads delivered are
// appended to *delivered as "socket:payload". Datagrams the layer sends meanwhile are carried on
// the next call. Returns the number carried.
constexpr int kRelyWireBasePort = 6500;
int RelyWire_Carry(std::vector<std::string>* delivered = nullptr);
