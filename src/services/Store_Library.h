// The store service's client library and its life: whether the service starts (the game's app
// id), loading the library beside the game, fetching the interfaces the runner uses, pumping
// the library's callbacks once a step, posting results to the game as asynchronous event 69,
// and the end at shutdown. The features (Store_Stats, Store_Cloud, Store_Workshop) use the
// interfaces and holders kept here.
#pragma once

#include <cstdint>
#include <string>

#include "host/Host_StoreClient.h"

// The interfaces of the client object, in the client's order; only eight are ever fetched.
struct SteamInterfaces {
    StoreUser* user = nullptr;
    StoreFriends* friends = nullptr;
    StoreUtils* utils = nullptr;
    void* matchmaking = nullptr;
    StoreUserStats* userstats = nullptr;
    StoreApps* apps = nullptr;
    void* matchmakingServers = nullptr;
    void* networking = nullptr;
    StoreRemoteStorage* remoteStorage = nullptr;
    StoreScreenshots* screenshots = nullptr;
    void* http = nullptr;
    void* unifiedMessages = nullptr;
    void* controller = nullptr;
    StoreUGC* ugc = nullptr;
    void* appList = nullptr;
    void* music = nullptr;
    void* musicRemote = nullptr;
    void* htmlSurface = nullptr;
    void* inventory = nullptr;
    void* video = nullptr;

    // Asks the client for the interfaces the runner uses, in order; false at the first one
    // that is not offered (the rest stay null) or when there is no client object.
    bool Fetch();
};

// The library's file name beside the game, and the app-id file written there.
constexpr const char* kSteamLibraryFile = "steam_api.so";
constexpr const char* kSteamAppIdFile = "steam_appid.txt";

extern bool g_bSteamInitialised;
extern SteamInterfaces g_SteamInterfaces;

// Starts the service when the game's header gives an app id; once per process run.
void Steam_Init();
bool Steam_IsInitialised();
// Starts the service on a library the caller keeps open, its symbols looked up through
// g_HostLibraryLookup (programs that stand in for a library in-process: tests, fuzz targets,
// benchmarks); false when it lacks our version export or an entry point, or does not start.
bool Steam_StartWithLibrary(void* library);
// Once a step: the library's callbacks, then the deferred stats store.
void Steam_Update();
// At shutdown: the features' ends, the library's, then it is unloaded.
void Steam_Shutdown();

// ---- for the features ----

// A holder bound to one call of the library: its handler runs once with the call's result
// record (null or too short for the record counts as an input/output failure), then the holder
// unregisters and goes, unless the handler bound it to a new call.
struct SteamCallResult {
    StoreHolder holder;  // first: the library calls holder.Run
    StoreCallHandle call = 0;
    void (*handler)(SteamCallResult* self, const void* record, bool ioFailure) = nullptr;
    bool rebound = false;
    // What the request remembers.
    int32_t id = -1;
    int32_t postId = 0;
    int32_t sortMethod = 0;
    int32_t displayType = 0;
    bool create = false;
    bool publishShare = false;
    std::string name;
    SteamCallResult* nextLive = nullptr;
};
// Binds a new holder to call with the handler; a call of 0 binds nothing and answers null.
SteamCallResult* Steam_BindCallResult(StoreCallHandle call, void (*handler)(SteamCallResult*, const void*, bool));
// Binds the same holder to a new call (from inside its handler); 0 drops it after the handler.
void Steam_RebindCallResult(SteamCallResult* result, StoreCallHandle call);

// A holder of one callback number, kept for the run.
struct SteamCallback {
    StoreHolder holder;
    int32_t number = 0;
    void (*handler)(const void* record) = nullptr;
    bool registered = false;
};
void Steam_RegisterCallback(SteamCallback* callback, int32_t number, void (*handler)(const void*));
void Steam_UnregisterCallback(SteamCallback* callback);

// Copies a result record of type T when the record is at least as long as T says its size is:
// false for a null or short record.
template <typename T>
bool Steam_ReadRecord(const void* record, T* out) {
    if (record == nullptr) return false;
    uint32_t size = 0;
    __builtin_memcpy(&size, record, sizeof size);
    if (size < sizeof(T)) return false;
    __builtin_memcpy(out, record, sizeof(T));
    return true;
}
// A text of a record's fixed array: up to its first NUL or its end.
std::string Steam_RecordText(const char* text, size_t room);

// Posts a finished result map as event 69.
void Steam_PostResult(int32_t mapId);
// An unsigned 32-bit value as a real without sign.
inline double Steam_Unsigned(uint32_t v) { return static_cast<double>(v); }
// The app id the utils interface gives (0 without it).
uint32_t Steam_AppId();
