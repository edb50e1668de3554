/*
 * Implements the network built-ins over a fixed table of sockets and servers, and reports what
 * happens on them to the game as events. A built-in checks its arguments, finds an entry by index
 * and calls the socket or server there; Network_Tick polls the entries, and the Network_Post
 * functions fill one shared map and run the event. Handlers may destroy the very socket being
 * polled, so destroyed objects wait on retired lists until the outermost NetworkPollScope ends.
 * InitNetworkFunctions empties the table and registers the built-ins.
 */
#include "net/Network_Functions.h"

#include <cstdio>
#include <iterator>
#include <vector>

#include "data/Buffer.h"
#include "data/DS_Functions.h"
#include "foundation/Timing.h"
#include "host/Host_Socket.h"
#include "net/Network_Server.h"
#include "net/Network_Socket.h"
#include "net/Network_UdpRaw.h"
#include "net/Rely_UDP.h"
#include "runner/Event_Class.h"
#include "runner/Event_Dispatch.h"
#include "runner/RunnerGameState.h"
#include "vm/Argument_Convert.h"
#include "vm/Code_Error.h"
#include "vm/Code_Function.h"
#include "vm/RValue.h"

// An entry's index is the id the game holds. Freed entries are used again, so an old id can later
// name a different socket.
SocketTableEntry g_SocketTable[kSocketTableSize];

namespace {

// The map every networking event hands to the game as async_load (made on the first event).
int s_asyncMap = -1;
// The plain sockets' readiness set: one wait a tick tells which of them have something.
int s_readySet = -1;
// Each token is the table index the socket was given when Network_Tick put it in the readiness
// set.
uint32_t s_readyTokens[kSocketTableSize];
// One flag an entry, raised and cleared within a single Network_Tick.
uint8_t s_ready[kSocketTableSize];

// How many poll scopes are open. Above zero, a retired object may still be in use further up the
// call stack and must not be deleted.
int s_pollDepth = 0;
std::vector<qvSocket*> s_retiredSockets;
std::vector<qvServer*> s_retiredServers;

void FreeRetired() {
    // Frees may not raise events, but stay safe against a list that grows meanwhile.
    while (!s_retiredSockets.empty()) {
        // Taken off the list before the delete, so anything the destructor sets off does not find
        // it there again.
        qvSocket* s = s_retiredSockets.back();
        s_retiredSockets.pop_back();
        delete s;
    }
    while (!s_retiredServers.empty()) {
        qvServer* s = s_retiredServers.back();
        s_retiredServers.pop_back();
        delete s;
    }
}

bool ValidIndex(int index) { return index >= 0 && index < kSocketTableSize; }

// The socket an entry sends from: its own, or a server's listening socket; null when the entry
// is not in use.
qvSocket* SendingSocket(int index) {
    // Answers null also for a server without a listening socket, so callers must check the result.
    if (!ValidIndex(index) || !g_SocketTable[index].inUse) return nullptr;
    const SocketTableEntry& e = g_SocketTable[index];
    if (e.socket != nullptr) return e.socket;
    return e.server != nullptr ? e.server->m_listening : nullptr;
}

// A buffer's first `size` bytes, the size clamped to the buffer.
int Clamp(const IBuffer* b, int size) {
    // For a buffer of 100 bytes, 150 becomes 100, 40 stays 40 and -5 becomes 0.
    if (size < 0) return 0;
    return size > b->m_Size ? b->m_Size : size;
}

// ---- Events ---------------------------------------------------------------------------------

int PrepareMap() {
    // The map is cleared and filled again for each event, so a handler's data lasts until the next
    // networking event is prepared. If the map was destroyed in the meantime, a new one is made.
    if (s_asyncMap < 0 || DsMap_Get(s_asyncMap) == nullptr)
        s_asyncMap = DsMap_Create();
    else
        DsMap_Clear(s_asyncMap);
    return s_asyncMap;
}

void PerformOnInstances(int map) {
    // The previous map is put back afterwards, so an event raised inside another event's handler
    // leaves the outer handler's async_load pointing where it did.
    const int32_t previous = g_RunnerGameState.asyncLoadMap;
    g_RunnerGameState.asyncLoadMap = map;
    Event_Dispatch(EVENT_OTHER, 68);
    g_RunnerGameState.asyncLoadMap = previous;
}

// Where finished event maps go; Network_SetEventPerformer can replace it.
void (*s_perform)(int map) = PerformOnInstances;

void Perform(int map) { s_perform(map); }

// ---- Built-ins ------------------------------------------------------------------------------

void Report(const char* message) { Code_Error(message, false); }

bool IsNumber(const RValue& v) {
    // The mask takes off the flag bits, so that only the kind itself is compared.
    const uint32_t k = v.kind & VALUE_KIND_MASK;
    return k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_BOOL;
}
bool IsString(const RValue& v) { return (v.kind & VALUE_KIND_MASK) == VALUE_STRING; }

// The count and kinds ('r' a number, 's' a text) of a call.
bool CheckArgs(int32_t argc, const RValue* args, const char* kinds) {
    // The length of kinds is the exact count wanted: "rsr" asks for a number, a text and a number.
    // Callers set their failure result before this check, so a false here lets them simply return.
    int32_t want = 0;
    while (kinds[want] != '\0') ++want;
    if (argc != want) {
        Report("Illegal argument count");
        return false;
    }
    for (int32_t i = 0; i < want; ++i) {
        if ((kinds[i] == 'r' && !IsNumber(args[i])) || (kinds[i] == 's' && !IsString(args[i]))) {
            Report("Illegal argument type");
            return false;
        }
    }
    return true;
}

int Int(const RValue* args, int i) { return Argument_GetInt32(args, i); }
const char* Text(const RValue* args, int i) {
    const char* t = RValue_GetString(&args[i]);
    // A missing string becomes an empty one, so callers can pass the result on without a null
    // check.
    return t != nullptr ? t : "";
}

void SetResult(RValue* result, double d) { RValue_SetReal(result, d); }

// Claims a table entry and puts a new socket of the given kind in it; answers the index, or -1
// with a report when the table is full. Creating a system handle is left to the caller.
int NewSocketEntry(int kind) {
    Net_Startup();
    if (kind == 2) Report("Error: Bluetooth not yet implemented");
    const int index = SocketTable_FindFree();
    if (index < 0) {
        Report("Cannot allocate any more sockets");
        return -1;
    }
    qvSocket* s = new qvSocket();
    s->Init(kind);
    // Network_Tick passes over a socket whose m_receive is empty, so the buffer has to exist
    // before polling can deliver anything.
    s->AllocReceiveBuffer(64 * 1024);
    // The socket carries its own table index, the same number the game gets as its id.
    s->m_id = index;
    g_SocketTable[index].socket = s;
    return index;
}

void F_NetworkCreateSocket(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    // The failure answer is set first, so each early return below reports -1.
    SetResult(result, -1.0);
    if (!CheckArgs(argc, args, "r")) return;
    const int kind = Int(args, 0);
    const int index = NewSocketEntry(kind);
    if (index < 0) return;
    // Kind 1 gets its handle here, so it can be used without a connect; other kinds leave this
    // function without one.
    if (kind == 1) g_SocketTable[index].socket->CreateClientHandle();
    SetResult(result, index);
}

void F_NetworkCreateSocketExt(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SetResult(result, -1.0);
    if (!CheckArgs(argc, args, "rr")) return;
    const int kind = Int(args, 0);
    const int index = NewSocketEntry(kind);
    if (index < 0) return;
    qvSocket* s = g_SocketTable[index].socket;
    // The tests run in order: the kind must be 0 or 1, then the handle is made, then it is bound
    // to the port. Any failure gives the whole entry back, so no half-made socket stays in the
    // table.
    if ((kind != 0 && kind != 1) || s->CreateClientHandle() != 0 || s->Bind(Int(args, 1)) != 0) {
        Network_DestroySocket(index);
        return;
    }
    SetResult(result, index);
}

// Shared by both server built-ins; raw is handed on to the server object. Answers the table index,
// or -1 on failure.
void CreateServer(RValue* result, int32_t argc, RValue* args, bool raw) {
    SetResult(result, -1.0);
    if (!CheckArgs(argc, args, "rrr")) return;
    Net_Startup();
    const int kind = Int(args, 0), port = Int(args, 1), limit = Int(args, 2);
    // Limits from 1 up to and including kServerMaxClients are accepted. They are checked before an
    // entry is claimed, so a refusal has nothing to undo.
    if (limit > kServerMaxClients) {
        char text[128];
        std::snprintf(text, sizeof text, "Maximum number of clients for server must be less than %d on this platform",
                      kServerMaxClients);
        Report(text);
        return;
    }
    if (limit < 1) {
        Report("Maximum number of clients for server cannot be less than 1");
        return;
    }
    if (kind == 2) Report("Error: Bluetooth not yet implemented");
    const int index = SocketTable_FindFree();
    if (index < 0) {
        Report("Cannot allocate anymore sockets");
        return;
    }
    qvServer* server = new qvServer(raw);
    if (server->Listen(kind, port, limit, false) != 0) {
        delete server;
        // SocketTable_FindFree already marked the entry as used, so it must be reset or the slot
        // would be lost. The server can be deleted directly because it was not in the table yet.
        g_SocketTable[index] = SocketTableEntry{};
        return;
    }
    // The server enters the table once it is listening, so polls do not meet one that failed to
    // start.
    g_SocketTable[index].server = server;
    server->SetId(index);
    SetResult(result, index);
}

void F_NetworkCreateServer(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    CreateServer(result, argc, args, false);
}

void F_NetworkCreateServerRaw(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    CreateServer(result, argc, args, true);
}

// The socket a connect names: an entry in use that holds a socket, else reported.
qvSocket* ConnectingSocket(int index) {
    // A server's id is refused as well, since its entry holds no socket of its own.
    if (!ValidIndex(index) || !g_SocketTable[index].inUse || g_SocketTable[index].socket == nullptr) {
        Report("Illegal socket index");
        return nullptr;
    }
    return g_SocketTable[index].socket;
}

void F_NetworkConnect(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SetResult(result, 0.0);
    if (!CheckArgs(argc, args, "rsr")) return;
    qvSocket* s = ConnectingSocket(Int(args, 0));
    if (s == nullptr) return;
    Net_Startup();
    // A blocking login polls this game's servers, whose events may destroy this very socket: it
    // stays until the call is over.
    NetworkPollScope scope;
    SetResult(result, s->ConnectAndLogin(Text(args, 1), Int(args, 2)));
}

void F_NetworkConnectRaw(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SetResult(result, 0.0);
    if (!CheckArgs(argc, args, "rsr")) return;
    qvSocket* s = ConnectingSocket(Int(args, 0));
    if (s == nullptr) return;
    Net_Startup();
    // Connects without the login step that network_connect adds.
    SetResult(result, s->Connect(Text(args, 1), Int(args, 2)));
}

void F_NetworkSendPacket(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SetResult(result, -1.0);
    if (!CheckArgs(argc, args, "rrr")) return;
    // A server's id is accepted here and sends from its listening socket.
    qvSocket* s = SendingSocket(Int(args, 0));
    IBuffer* b = Buffer_Get(Int(args, 1));
    // An unknown socket or buffer answers -1 without a report.
    if (s == nullptr || b == nullptr) return;
    SetResult(result, s->SendPacket(b->m_pData, Clamp(b, Int(args, 2))));
}

void F_NetworkSendRaw(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SetResult(result, -1.0);
    if (!CheckArgs(argc, args, "rrr")) return;
    qvSocket* s = SendingSocket(Int(args, 0));
    IBuffer* b = Buffer_Get(Int(args, 1));
    if (s == nullptr || b == nullptr) return;
    // The bytes go through Send rather than SendPacket, with the size held to the buffer in the
    // same way.
    SetResult(result, s->Send(b->m_pData, Clamp(b, Int(args, 2))));
}

void F_NetworkSendBroadcast(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SetResult(result, -1.0);
    if (!CheckArgs(argc, args, "rrrr")) return;
    Net_Startup();
    IBuffer* b = Buffer_Get(Int(args, 2));
    // The buffer is checked before the socket: an unknown buffer is reported, while an unknown
    // socket just answers -1.
    if (b == nullptr) {
        Report("Illegal Buffer ID");
        return;
    }
    qvSocket* s = SendingSocket(Int(args, 0));
    if (s == nullptr) return;
    const int n = Clamp(b, Int(args, 3));
    const int r = s->Broadcast(Int(args, 1), b->m_pData, n);
    // Broadcast answers 0 for success, which is turned into the byte count: 32 bytes sent answer
    // 32. Any other result is passed on as it is.
    SetResult(result, r == 0 ? n : r);
}

void F_NetworkSendUdp(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SetResult(result, -1.0);
    if (!CheckArgs(argc, args, "rsrrr")) return;
    // The final true asks for a framed datagram, which may take the reliable path;
    // network_send_udp_raw passes false and does not.
    SetResult(result, Network_SendUdp(Int(args, 0), Text(args, 1), Int(args, 2), Int(args, 3), Int(args, 4), true));
}

void F_NetworkSendUdpRaw(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SetResult(result, -1.0);
    if (!CheckArgs(argc, args, "rsrrr")) return;
    SetResult(result, Network_SendUdp(Int(args, 0), Text(args, 1), Int(args, 2), Int(args, 3), Int(args, 4), false));
}

void F_NetworkResolve(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    // The result starts as a string, so a call with wrong arguments still leaves a string behind.
    RValue_SetStringFrom(result, nullptr);
    if (!CheckArgs(argc, args, "s")) return;
    Net_Startup();
    char text[16];
    Net_ResolveText(Text(args, 0), text);
    RValue_SetString(result, text);
}

void F_NetworkReceivePacket(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SetResult(result, 0.0);
    if (!CheckArgs(argc, args, "rrr")) return;
    // Checks its arguments and the buffer id and answers 0; incoming data reaches the game through
    // Network_PostDataEvent.
    if (Buffer_Get(Int(args, 1)) == nullptr) Report("Illegal Buffer ID");
}

void F_NetworkDestroy(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SetResult(result, -1.0);
    if (!CheckArgs(argc, args, "r")) return;
    // The answer stays -1 whether or not an entry was destroyed, so it tells the game nothing
    // about success.
    Network_DestroySocket(Int(args, 0));
}

void F_NetworkSetTimeout(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SetResult(result, 0.0);
    if (!CheckArgs(argc, args, "rrr")) return;
    qvSocket* s = SendingSocket(Int(args, 0));
    if (s == nullptr) return;
    SetResult(result, s->SetTimeouts(Int(args, 1), Int(args, 2)));
}

void F_NetworkSetConfig(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SetResult(result, 0.0);
    if (argc != 2) {
        Report("Illegal argument count");
        return;
    }
    if (!IsNumber(args[0]) && !IsNumber(args[1])) {
        Report("Illegal argument type");
        return;
    }
    const int parameter = Int(args, 0);
    const double value = Argument_GetReal(args, 1);
    // Parameters 0 and 1 change the shared connect settings, while 2 and 3 take a socket id as
    // their value and change that one socket.
    switch (parameter) {
        case 0: g_NetConnect.timeoutMs = VM_TruncInt32(value, 0); break;
        case 1: g_NetConnect.nonBlocking = value > 0.5; break;
        case 2:
        // Parameter 2 turns reliable sending on and 3 turns it off. An id that names no plain
        // socket is ignored without a report.
        case 3: {
            const int index = VM_TruncInt32(value, -1);
            if (ValidIndex(index) && g_SocketTable[index].inUse && g_SocketTable[index].socket != nullptr)
                g_SocketTable[index].socket->m_reliable = parameter == 2;
            break;
        }
        default:
            Report("network_set_config : unknown parameter");
            SetResult(result, -1.0);
            break;
    }
}

// The order fixes the function ids.
const BuiltinRegistration kFunctions[] = {
    {"network_create_socket", F_NetworkCreateSocket, 1},
    {"network_create_socket_ext", F_NetworkCreateSocketExt, 2},
    {"network_create_server", F_NetworkCreateServer, 3},
    {"network_create_server_raw", F_NetworkCreateServerRaw, 3},
    {"network_connect", F_NetworkConnect, 3},
    {"network_connect_raw", F_NetworkConnectRaw, 3},
    {"network_send_packet", F_NetworkSendPacket, 3},
    {"network_send_raw", F_NetworkSendRaw, 3},
    {"network_send_broadcast", F_NetworkSendBroadcast, 4},
    {"network_send_udp", F_NetworkSendUdp, 5},
    {"network_send_udp_raw", F_NetworkSendUdpRaw, 5},
    {"network_resolve", F_NetworkResolve, 1},
    {"network_receive_packet", F_NetworkReceivePacket, 3},
    {"network_destroy", F_NetworkDestroy, 1},
    {"network_set_timeout", F_NetworkSetTimeout, 3},
    {"network_set_config", F_NetworkSetConfig, 2},
};
// Catches an entry added or lost, but not a change of order.
static_assert(std::size(kFunctions) == 16, "16 network built-ins");

}  // namespace

// Gives other code a datagram socket without going through a built-in. The index follows the same
// rules as the game's ids, and is -1 when the table is full.
int Network_CreateDatagramSocket() {
    const int index = NewSocketEntry(1);
    if (index >= 0) g_SocketTable[index].socket->CreateClientHandle();
    return index;
}

// ---- The table ------------------------------------------------------------------------------

void Network_SetEventPerformer(void (*perform)(int map)) {
    // Null restores the normal dispatch to instances.
    s_perform = perform != nullptr ? perform : PerformOnInstances;
}

NetworkPollScope::NetworkPollScope() { ++s_pollDepth; }

NetworkPollScope::~NetworkPollScope() {
    // Scopes nest, for example when a blocking login polls the servers; the outermost one alone
    // frees the retired objects.
    if (--s_pollDepth == 0) FreeRetired();
}

void Network_Retire(qvSocket* socket) {
    // Code that still holds the pointer can see from this flag that the socket is gone. The handle
    // is closed at once, and only the memory may have to wait for the open polls. The callers here
    // clear the table entry first.
    socket->m_destroyed = true;
    socket->Close();
    if (s_pollDepth > 0)
        s_retiredSockets.push_back(socket);
    else
        delete socket;
}

void Network_Retire(qvServer* server) {
    server->m_destroyed = true;
    // The port is free at once; the object goes once no poll holds it.
    if (server->m_listening != nullptr) server->m_listening->Close();
    if (s_pollDepth > 0)
        s_retiredServers.push_back(server);
    else
        delete server;
}

void InitNetworkFunctions() {
    // Sockets and servers left from an earlier run go before the built-ins are registered.
    Network_DestroyAllSockets();
    Function_AddFamily(kFunctions, std::size(kFunctions));
    // Each checks its own count and reports a wrong one when it runs.
    for (const BuiltinRegistration& r : kFunctions) Function_SetFewestArguments(r.name, 0);
}

// Hands out the lowest free index, wiped and already marked as used. The caller must fill it or
// reset it, or the slot stays taken; -1 means the table is full.
int SocketTable_FindFree() {
    for (int i = 0; i < kSocketTableSize; ++i) {
        if (g_SocketTable[i].inUse) continue;
        g_SocketTable[i] = SocketTableEntry{};
        g_SocketTable[i].inUse = true;
        return i;
    }
    return -1;
}

// Finds the entry by the socket's address and answers the index it had, or -1 when no used entry
// holds it.
int SocketTable_RemoveSocket(qvSocket* socket) {
    if (socket == nullptr) return -1;
    for (int i = 0; i < kSocketTableSize; ++i) {
        SocketTableEntry& e = g_SocketTable[i];
        if (!e.inUse || e.socket != socket) continue;
        qvServer* server = e.server;
        // The entry is emptied before the objects are retired, so a lookup made while they close
        // does not find them.
        e = SocketTableEntry{};
        // The index may soon belong to another socket, so the reliable layer must drop what it
        // keeps under it.
        Rely_ForgetSocket(i);
        Network_Retire(socket);
        if (server != nullptr) Network_Retire(server);
        return i;
    }
    return -1;
}

void Network_DestroySocket(int index) {
    if (!ValidIndex(index) || !g_SocketTable[index].inUse) return;
    // The entry is free at once; what it held goes once no poll holds it.
    const SocketTableEntry e = g_SocketTable[index];
    // From here on the local copy e is the one link to the objects, and a second destroy of the
    // same index finds nothing to do.
    g_SocketTable[index] = SocketTableEntry{};
    if (e.server != nullptr) {
        // Sockets this server gives up keep their own entries. With ownedByServer cleared,
        // Network_Tick no longer passes over them as a server's business.
        for (SocketTableEntry& other : g_SocketTable)
            if (other.inUse && other.ownedByServer && e.server->RemoveClient(other.socket)) other.ownedByServer = false;
        Network_Retire(e.server);
    } else if (e.socket != nullptr) {
        // Every server is told to drop the socket before it is retired, or a client list could
        // keep a pointer to freed memory.
        for (SocketTableEntry& other : g_SocketTable)
            if (other.inUse && other.server != nullptr) other.server->RemoveClient(e.socket);
        e.socket->Close();
        e.socket->m_state = qvSocket::STATE_CLOSED;
        Network_Retire(e.socket);
    }
    Rely_ForgetSocket(index);
}

void Network_DestroyAllSockets() {
    // Sockets go first, while the readiness set they may be watched by still exists.
    for (int i = 0; i < kSocketTableSize; ++i) Network_DestroySocket(i);
    Rely_Reset();
    Host_ReadySetDestroy(s_readySet);
    // With both ids back at -1, the next tick makes a new readiness set and the next event a new
    // map.
    s_readySet = -1;
    s_asyncMap = -1;
}

void Network_PollServers() {
    // Inside a blocking connect this scope is a nested one, so objects destroyed by these ticks
    // stay until the connect returns.
    NetworkPollScope scope;
    for (int i = 0; i < kSocketTableSize; ++i) {
        const SocketTableEntry& e = g_SocketTable[i];
        if (e.inUse && e.server != nullptr) e.server->Tick();
    }
}

void Network_Tick() {
    // Keeps sockets destroyed by handlers in memory until the tick ends, so the local pointers
    // used below stay valid.
    NetworkPollScope scope;
    if (s_readySet < 0) s_readySet = Host_ReadySetCreate();
    const int ready = Host_ReadySetWait(s_readySet, s_readyTokens, kSocketTableSize, 0);
    // Turns the list of ready tokens into flags, so the entries can be visited in index order. The
    // bound is checked because the token becomes an array index.
    for (int i = 0; i < ready; ++i)
        if (s_readyTokens[i] < static_cast<uint32_t>(kSocketTableSize)) s_ready[s_readyTokens[i]] = 1;
    // Index order; events may make or destroy entries meanwhile, so each entry is read afresh.
    for (int i = 0; i < kSocketTableSize; ++i) {
        if (!g_SocketTable[i].inUse) continue;
        if (g_SocketTable[i].server != nullptr) {
            g_SocketTable[i].server->Tick();
            continue;
        }
        qvSocket* s = g_SocketTable[i].socket;
        if (s == nullptr) continue;
        if (s->m_connectPending || s->m_handshakeRunning) {
            s->PollConnect();
            // The connect may have raised an event whose handler destroyed or replaced this
            // socket. Comparing pointers is reliable because the old object is not freed yet, so a
            // new socket cannot have its address.
            if (g_SocketTable[i].socket != s || s->m_destroyed) continue;
        }
        // A server's clients are left to the server, and a socket without a receive buffer, still
        // connecting or without a handle has nothing to read yet.
        if (g_SocketTable[i].ownedByServer || s->m_receive.empty() || s->m_connectPending || s->m_handshakeRunning ||
            s->m_handle < 0)
            continue;
        // A socket holding part of a message is polled even when the readiness set does not list
        // it.
        bool poll = s_ready[i] != 0 || s->HoldsPartial();
        if (s->WatchSet() != s_readySet) {
            // Newly readable here: whatever came before it was watched is read now.
            s->Watch(s_readySet, static_cast<uint32_t>(i));
            poll = true;
        }
        if (!poll) continue;
        // Kind 0 is polled as a TCP stream and kind 1 as UDP datagrams; other kinds are not
        // polled.
        if (s->m_kind == 0)
            s->PollTcp(nullptr);
        else if (s->m_kind == 1)
            s->PollUdp();
    }
    // Clears just the flags raised above by walking the same tokens, so s_readyTokens must not
    // change during the tick.
    for (int i = 0; i < ready; ++i)
        if (s_readyTokens[i] < static_cast<uint32_t>(kSocketTableSize)) s_ready[s_readyTokens[i]] = 0;
    // Receive buffers that grew for a burst go back once it is over (a server's clients too).
    if (qvSocket::GrownCount() > 0) {
        // One time is read for the whole pass, and the pass is skipped when no buffer has grown.
        const int64_t now = Timing_Time();
        for (int i = 0; i < kSocketTableSize; ++i) {
            qvSocket* s = g_SocketTable[i].inUse ? g_SocketTable[i].socket : nullptr;
            if (s != nullptr && !s->m_destroyed) s->GiveBackReceive(now);
        }
    }
    // Runs last, after this tick's incoming datagrams have been polled.
    Rely_Tick();
}

int Network_SendUdp(int socketId, const char* host, int port, int bufferId, int size, bool framed) {
    if (!ValidIndex(socketId) || !g_SocketTable[socketId].inUse) return -1;
    IBuffer* b = Buffer_Get(bufferId);
    if (b == nullptr) return -1;
    const int n = Clamp(b, size);
    qvSocket* own = g_SocketTable[socketId].socket;
    // The reliable path needs a framed send and a plain socket marked by network_set_config; it
    // takes the buffer's id instead of its bytes. Raw sends and sends from a server go straight
    // out below.
    if (framed && own != nullptr && own->m_reliable) return Rely_Send(socketId, host, port, bufferId, n);
    qvSocket* s = SendingSocket(socketId);
    if (s == nullptr) return -1;
    return s->SendTo(host, port, b->m_pData, n, framed);
}

int Network_SendUdpRawBuffer(int socketId, const char* host, int port, int bufferId) {
    IBuffer* b = Buffer_Get(bufferId);
    if (b == nullptr) return -1;
    // Sends the buffer's used size rather than its full size, and without framing.
    return Network_SendUdp(socketId, host, port, bufferId, b->m_UsedSize, false);
}

// ---- Events ---------------------------------------------------------------------------------

void Network_PostConnectEvent(int serverId, int socketId, int port, const char* address, bool connect) {
    const int map = PrepareMap();
    // The type tells the handler what happened: 1 a connect, 2 a disconnect, 3 data, 4 the result
    // of a connect.
    DsMap_AddRealNoCheck(map, "type", connect ? 1.0 : 2.0);
    DsMap_AddRealNoCheck(map, "id", serverId);
    DsMap_AddRealNoCheck(map, "socket", socketId);
    DsMap_AddRealNoCheck(map, "port", port);
    DsMap_AddStringNoCheck(map, "ip", address != nullptr ? address : "");
    // The handlers run before this returns and may destroy the socket, so callers must check
    // theirs again before using it.
    Perform(map);
}

void Network_PostConnectResult(int socketId, bool succeeded) {
    const int map = PrepareMap();
    // The entry may be empty by now; the event is still sent, with an empty address and port 0.
    const qvSocket* s = ValidIndex(socketId) ? g_SocketTable[socketId].socket : nullptr;
    DsMap_AddRealNoCheck(map, "type", 4.0);
    DsMap_AddRealNoCheck(map, "socket", socketId);
    // Both "socket" and "id" carry the same index here, whereas a server's connect event gives the
    // server in "id" and the client in "socket".
    DsMap_AddRealNoCheck(map, "id", socketId);
    DsMap_AddRealNoCheck(map, "succeeded", succeeded ? 1.0 : 0.0);
    DsMap_AddStringNoCheck(map, "ip", s != nullptr ? s->m_address : "");
    DsMap_AddRealNoCheck(map, "port", s != nullptr ? s->m_port : 0);
    Perform(map);
}

void Network_PostDataEvent(int id, int bufferId, int size, const qvSocket* from) {
    const int map = PrepareMap();
    DsMap_AddRealNoCheck(map, "type", 3.0);
    DsMap_AddRealNoCheck(map, "id", id);
    DsMap_AddRealNoCheck(map, "buffer", bufferId);
    DsMap_AddRealNoCheck(map, "size", size);
    // Address and port are those stored in the given socket; without one they are an empty text
    // and 0.
    DsMap_AddStringNoCheck(map, "ip", from != nullptr ? from->m_address : "");
    DsMap_AddRealNoCheck(map, "port", from != nullptr ? from->m_port : 0);
    Perform(map);
}
