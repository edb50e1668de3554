// Reliable datagrams: a UDP socket marked reliable sends each datagram with a CRC, a type and a
// sequence number, keeps it until the peer acknowledges it and sends it again when no
// acknowledgement came in time. Received datagrams are checked, duplicates dropped, and the
// sequence numbers acknowledged to each peer in batches. Main thread only (the network tick).
#pragma once

#include <cstdint>

// Sends `size` bytes of buffer `bufferId` reliably from socket-table entry `socketId` to
// host:port. Answers the payload bytes handed to the network, or a negative code.
int Rely_Send(int socketId, const char* host, int port, int bufferId, int size);

// Takes one datagram that arrived on reliable socket `socketId` from host:port. Answers the
// payload to hand to the game (pointing into `datagram`, its length in *payloadSize), or null
// when there is nothing to deliver (a corrupt, duplicate or acknowledgement datagram).
const uint8_t* Rely_Receive(int socketId, const uint8_t* datagram, int size, const char* host, int port,
                            int* payloadSize);

// Once per frame, at the end of the network tick: acknowledgements due, then one resend.
void Rely_Tick();

// The socket-table entry `socketId` is destroyed: its peers and waiting datagrams go.
void Rely_ForgetSocket(int socketId);

// Frees every peer and waiting datagram and restarts the sequence counter (shutdown, tests).
void Rely_Reset();
