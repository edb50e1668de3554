// The wire protocol of script sockets and servers, which every peer speaks. The login and
// acceptance words only tell our peers from strangers on the port: they are no secret and check
// nobody. Test peers read the values from this file (one `name = value` per constant below).
#pragma once

#include <cstdint>

// Every word on the wire is a little-endian u32.
namespace net_protocol {

// The frame header in front of every packet of network_send_packet and every framed datagram:
// magic, header size, payload size.
inline constexpr uint32_t kPacketMagic = 0xDEADC0DEu;
inline constexpr uint32_t kPacketHeaderSize = 12;
// The header of a debugger request: magic, 44, total size (header included), command.
inline constexpr uint32_t kDebugMagic = 0xBE11C0DEu;
inline constexpr uint32_t kDebugHeaderTag = 44;
inline constexpr uint32_t kDebugHeaderSize = 16;
// No frame or debugger packet a peer announces is taken above this size: the connection closes.
inline constexpr uint32_t kMaxFrameSize = 0x04000000u;  // 64 MiB

// Server to client on accept: the text and its NUL, 18 bytes.
inline constexpr char kGreeting[] = "ZT:Tarnis-Connect";
inline constexpr int kGreetingSize = 18;
// Client to server: login word A, login word B, 16, 0.
inline constexpr uint32_t kLoginWordA = 0x4E56524Bu;
inline constexpr uint32_t kLoginWordB = 0x4E49474Cu;
inline constexpr int kLoginSize = 16;
// Server to client: acceptance word A, acceptance word B, 12.
inline constexpr uint32_t kAcceptWordA = 0x4E56524Bu;
inline constexpr uint32_t kAcceptWordB = 0x59414B4Fu;
inline constexpr int kAcceptSize = 12;
// Server to a refused client before it closes, without a NUL.
inline constexpr char kRefusal[] = "ZT:BYE";
inline constexpr int kRefusalSize = 6;

}  // namespace net_protocol
