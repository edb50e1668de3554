// The raw datagram path of the socket table, which the reliable layer sends through.
#pragma once

// Sends the used bytes of buffer `bufferId`, as they are, as one datagram from socket-table entry
// `socketId` (a socket, or a server's listening socket) to host:port. Answers the bytes handed to
// the network, a negative send code, or -1 when the entry is not in use or the buffer is missing.
int Network_SendUdpRawBuffer(int socketId, const char* host, int port, int bufferId);
