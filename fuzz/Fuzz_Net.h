// What the network targets share: a stream pair whose far end the input writes, a socket of the
// socket table on the near end, and a performer of the networking event that reads the event's
// map and, as the input says, destroys the socket (or its server) from inside the event.
#pragma once

#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "Fuzz_Quiet.h"
#include "Fuzz_Reader.h"
#include "data/Buffer.h"
#include "data/DS_Functions.h"
#include "net/Network_Functions.h"
#include "net/Network_Server.h"
#include "net/Network_Socket.h"
#include "vm/RValue.h"

namespace fuzz_net {

// What the events do: 0 nothing, 1 destroy the receiving entry, 2 destroy the entry of the
// event's "id" (a server for connects), 3 delete the event's buffer.
inline int g_eventAction = 0;
inline int g_events = 0;

inline double MapReal(int map, const char* key) {
    RValue args[2];
    RValue_InitReal(&args[0], map);
    RValue_InitString(&args[1], key);
    RValue result = RValue_MakeReal(-1);
    F_DsMapFindValue(&result, nullptr, nullptr, 2, args);
    const double v = RValue_IsReal(&result) ? result.val : -1;
    RValue_Release(&args[1]);
    RValue_Release(&result);
    return v;
}

inline void Perform(int map) {
    ++g_events;
    const int type = static_cast<int>(MapReal(map, "type"));
    const int id = static_cast<int>(MapReal(map, "id"));
    if (type == 3) {
        // The payload is read whole, as a script reading it would.
        IBuffer* b = Buffer_Get(static_cast<int>(MapReal(map, "buffer")));
        volatile uint8_t sum = 0;
        if (b != nullptr)
            for (int i = 0; i < b->m_Size; ++i) sum = static_cast<uint8_t>(sum + b->m_pData[i]);
        if (g_eventAction == 3 && b != nullptr) Buffer_Delete(static_cast<int>(MapReal(map, "buffer")));
    }
    if (g_eventAction == 1)
        Network_DestroySocket(type == 1 || type == 2 ? static_cast<int>(MapReal(map, "socket")) : id);
    if (g_eventAction == 2) Network_DestroySocket(id);
}

// A connected pair: the near end for the socket under test, the far end the input writes.
struct Pair {
    int near = -1;
    int far = -1;
    Pair() {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0) {
            near = fds[0];
            far = fds[1];
        }
    }
    ~Pair() {
        if (far >= 0) ::close(far);
    }
    void Write(FuzzReader& r, int n) {
        uint8_t chunk[256];
        int k = 0;
        for (; k < n && !r.Done(); ++k) chunk[k] = r.Byte();
        if (k > 0 && far >= 0) (void)::send(far, chunk, static_cast<size_t>(k), MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    void CloseFar() {
        if (far >= 0) ::close(far);
        far = -1;
    }
};

inline void Begin() {
    Fuzz_QuietHeadless();
    Network_SetEventPerformer(Perform);
    g_eventAction = 0;
    g_events = 0;
}

inline void End() {
    Network_DestroyAllSockets();
    Network_SetEventPerformer(nullptr);
    Buffer_FreeAll();
}

}  // namespace fuzz_net
