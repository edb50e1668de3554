// A server's bytes to a client in the non-blocking login: greetings and acceptances of any size
// and content, split anywhere, then framed data behind them; connect-result and data events
// that destroy the socket. The login must end in success, failure or waiting, and never read a
// byte it was not given.
#include "Fuzz_Net.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace fuzz_net;
    FuzzReader r{data, size};
    Begin();
    Pair pair;
    g_eventAction = r.Byte() % 4;
    // A time-out of 0 ends a step that waits; a long one lets the input decide.
    g_NetConnect.timeoutMs = (r.Byte() & 1) != 0 ? 0 : 60000;
    const int index = SocketTable_FindFree();
    qvSocket* socket = new qvSocket(pair.near, 0, false);
    socket->AllocReceiveBuffer(64 * 1024);
    socket->m_id = index;
    socket->m_handshakeRunning = true;
    socket->m_handshakeStep = 0;
    g_SocketTable[index].socket = socket;
    for (int step = 0; step < 64 && !r.Done(); ++step) {
        const uint8_t op = r.Byte();
        if (g_SocketTable[index].socket != socket) break;
        if (op < 200) {
            pair.Write(r, op);
        } else if (op < 240) {
            NetworkPollScope scope;
            if (socket->m_handshakeRunning)
                socket->PollConnect();
            else
                socket->PollTcp(nullptr);
        } else {
            pair.CloseFar();
        }
    }
    g_NetConnect = NetConnectSettings{};
    End();
    return 0;
}
