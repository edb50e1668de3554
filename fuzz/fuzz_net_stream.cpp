// Peer bytes on a stream, in any splits: a script socket's framing, or a server's client before
// and after its login (greeted or raw), with events that destroy the socket or its server while
// the poll still holds them. Nothing may read outside the receive buffer, trust a size the peer
// claims beyond its limits, or touch a socket after it has gone.
#include "Fuzz_Net.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace fuzz_net;
    FuzzReader r{data, size};
    Begin();
    Pair pair;
    const int mode = r.Byte() % 4;  // 0 script socket, 1 greeted client, 2 logged-in client, 3 raw client
    g_eventAction = r.Byte() % 4;
    qvServer* server = nullptr;
    int serverIndex = -1;
    const int index = SocketTable_FindFree();
    qvSocket* socket = new qvSocket(pair.near, 0, mode != 0);
    if (mode == 0) socket->AllocReceiveBuffer(64 * 1024);
    socket->m_id = index;
    g_SocketTable[index].socket = socket;
    if (mode != 0) {
        serverIndex = SocketTable_FindFree();
        server = new qvServer(mode == 3);
        server->SetId(serverIndex);
        g_SocketTable[serverIndex].server = server;
        g_SocketTable[index].ownedByServer = true;
        server->AddClient(socket);
        socket->m_state = mode == 1 ? qvSocket::STATE_LOGIN : qvSocket::STATE_CONNECTED;
    }
    for (int step = 0; step < 64 && !r.Done(); ++step) {
        const uint8_t op = r.Byte();
        if (op < 200) {
            pair.Write(r, op);
        } else if (op < 240) {
            // One poll, as the tick or the server would make it.
            if (g_SocketTable[index].socket != socket) break;
            NetworkPollScope scope;
            const bool serving = g_SocketTable[index].ownedByServer && g_SocketTable[serverIndex].server == server;
            socket->PollTcp(serving ? server : nullptr);
        } else if (op < 250) {
            pair.CloseFar();
        } else {
            g_eventAction = r.Byte() % 4;
        }
    }
    End();
    return 0;
}
