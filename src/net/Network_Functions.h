// The socket table, the network_* built-ins and the networking event (other event 68). Every
// socket or server a script makes has an entry of one fixed table; the entry's index is the id
// the script holds. Once a step the network tick polls every entry and raises the events at once.
#pragma once

#include <cstdint>

class qvServer;
class qvSocket;

constexpr int kSocketTableSize = 1024;
// A server takes at most this many clients.
constexpr int kServerMaxClients = 1014;

struct SocketTableEntry {
    bool inUse = false;
    bool ownedByServer = false;
    qvSocket* socket = nullptr;
    qvServer* server = nullptr;
};
extern SocketTableEntry g_SocketTable[kSocketTableSize];

// Registers the sixteen built-ins ("Networking..") after emptying the table.
void InitNetworkFunctions();

// The lowest free entry, marked in use and empty, or -1.
int SocketTable_FindFree();
// Clears the entry that holds the socket and destroys what it held; its index, or -1.
int SocketTable_RemoveSocket(qvSocket* socket);
void Network_DestroySocket(int index);
// A UDP socket of the table as network_create_socket(1) makes it: its id, or -1.
int Network_CreateDatagramSocket();
void Network_DestroyAllSockets();
void Network_PollServers();
void Network_Tick();
int Network_SendUdp(int socketId, const char* host, int port, int bufferId, int size, bool framed);

void Network_PostConnectEvent(int serverId, int socketId, int port, const char* address, bool connect);
void Network_PostConnectResult(int socketId, bool succeeded);
void Network_PostDataEvent(int id, int bufferId, int size, const qvSocket* from);

// Performs the networking event on the game's instances with async_load set to the map (the
// default). A test seam: tests and fuzz targets put their own in place and put null back.
void Network_SetEventPerformer(void (*perform)(int map));

// A socket or server taken out of the table while a poll may still hold it: it is freed when the
// outermost poll is over (at once when none runs).
void Network_Retire(qvSocket* socket);
void Network_Retire(qvServer* server);
// The polls in progress (the tick, a server poll of a blocking login).
struct NetworkPollScope {
    NetworkPollScope();
    ~NetworkPollScope();
    NetworkPollScope(const NetworkPollScope&) = delete;
    NetworkPollScope& operator=(const NetworkPollScope&) = delete;
};
