/*
 * Loads the store client library from the game's folder, starts it and keeps the state the store
 * features share. Steam_Init finds the library, checks its version, fills the table of entry
 * points and then runs the common start, which Steam_StartWithLibrary also uses for a library its
 * caller opened. After that, Steam_Update pumps the library, and results come back through
 * RunCallResult and RunCallback to the handlers the features bound. Holders waiting for a result
 * sit on one linked list owned here, so that Steam_Shutdown can free those whose result did not
 * arrive.
 */
#include "services/Store_Library.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/Console.h"
#include "foundation/LoadSave.h"
#include "foundation/Runner_Paths.h"
#include "host/Host_Library.h"
#include "runner/Async_Request.h"
#include "runner/GameFile_Load.h"
#include "services/Store_Cloud.h"
#include "services/Store_Stats.h"
#include "services/Store_Workshop.h"

bool g_bSteamInitialised = false;
SteamInterfaces g_SteamInterfaces;

namespace {

// The entry points, in the order they are looked up.
struct SteamApi {
    StoreFn_Init Init;
    StoreFn_InitSafe InitSafe;
    StoreFn_Client Client;
    StoreFn_RunCallbacks RunCallbacks;
    StoreFn_Shutdown Shutdown;
    StoreFn_GetUser GetHSteamUser;
    StoreFn_GetPipe GetHSteamPipe;
    StoreFn_RegisterCallback RegisterCallback;
    StoreFn_UnregisterCallback UnregisterCallback;
    StoreFn_RegisterCallResult RegisterCallResult;
    StoreFn_UnregisterCallResult UnregisterCallResult;
};
// Empty until ResolveEntries has found every entry, and emptied again by UnloadLibrary. A null
// member therefore means that no library is ready, which is what the null tests before binding and
// registering rely on.
SteamApi s_api{};

// The order is a contract with ResolveEntries, which assigns by index: entry 3 here becomes
// RunCallbacks there. A new name needs its place in both, and the literal 11 changed in the
// assertion, the array and the loop.
constexpr const char* kEntryNames[] = {"SteamAPI_Init",
                                       "SteamAPI_InitSafe",
                                       "SteamClient",
                                       "SteamAPI_RunCallbacks",
                                       "SteamAPI_Shutdown",
                                       "SteamAPI_GetHSteamUser",
                                       "SteamAPI_GetHSteamPipe",
                                       "SteamAPI_RegisterCallback",
                                       "SteamAPI_UnregisterCallback",
                                       "SteamAPI_RegisterCallResult",
                                       "SteamAPI_UnregisterCallResult"};
static_assert(sizeof kEntryNames / sizeof kEntryNames[0] == 11);

// Set by a failed Steam_Init and not cleared again, so a later call does not repeat the load.
bool s_startFailed = false;
// Set only for a library opened here. It stays null for one handed to Steam_StartWithLibrary, so
// UnloadLibrary leaves that one open for its owner.
void* s_library = nullptr;
const char* s_failure = nullptr;
// Every call-result holder still waiting for its result.
SteamCallResult* s_liveResults = nullptr;

// Takes a holder off the list without freeing it; one that is not on the list changes nothing.
void Unlink(SteamCallResult* r) {
    // Walks the links rather than the holders, so the head needs no special case. With A, B, C on
    // the list and B to remove, the walk stops at A's nextLive and makes it point to C.
    for (SteamCallResult** at = &s_liveResults; *at != nullptr; at = &(*at)->nextLive) {
        if (*at == r) {
            *at = r->nextLive;
            return;
        }
    }
}

// Given to the library as the Run of each call-result holder. The cast back to SteamCallResult
// holds only while holder is that struct's first member.
void RunCallResult(StoreHolder* holder, const void* record, bool ioFailure) {
    SteamCallResult* r = reinterpret_cast<SteamCallResult*>(holder);
    // Kept before the handler runs, because a rebind overwrites r->call, while the unregistering
    // below must name the call that has just finished.
    const StoreCallHandle call = r->call;
    // Cleared on each run, so that a rebind made in an earlier run does not keep the holder alive
    // after this one.
    r->rebound = false;
    if (r->handler != nullptr) r->handler(r, record, ioFailure);
    // A holder bound again goes on to its new call; any other goes.
    if (!r->rebound) {
        if (s_api.UnregisterCallResult != nullptr) s_api.UnregisterCallResult(&r->holder, call);
        Unlink(r);
        delete r;
    }
}

// The same first-member cast as for call results, but the holder belongs to the feature, so
// nothing is unlinked or freed here.
void RunCallback(StoreHolder* holder, const void* record, bool) {
    SteamCallback* c = reinterpret_cast<SteamCallback*>(holder);
    if (c->handler != nullptr) c->handler(record);
}

void WarningHook(int32_t, const char* text) {
    // The text goes in as an argument, not as the format, so a percent sign in it is printed as it
    // stands.
    if (text != nullptr) g_pRunnerLog->Output("%s", text);
}

void UnloadLibrary() {
    if (s_library != nullptr) Host_LibraryClose(s_library);
    s_library = nullptr;
    // Clearing the table matters as much as closing: pointers into an unloaded library would
    // otherwise still pass the null tests.
    s_api = SteamApi{};
}

bool ResolveEntries(void* library);

bool LoadSteamLib() {
    const std::string path = std::string(GetGameDirectory()) + kSteamLibraryFile;
    // This is the code logged when the open is not even tried, as with an empty game directory or
    // a writable path.
    int code = kHostLibraryMissing;
    // Never from a folder a game can write (a game file started from a save area finds its own
    // folder there): a game could have put the library there itself.
    void* library = GetGameDirectory()[0] != '\0' && !LoadSave_IsGameWritable(path.c_str())
                        ? Host_LibraryOpenPath(path.c_str(), &code)
                        : nullptr;
    // A library of that name that is not one of ours (no version export, or another version)
    // is never called.
    if (library != nullptr) {
        // The version is asked before any other entry is looked up, since the function types and
        // interface layouts used here fit only that version.
        auto version =
            reinterpret_cast<StoreFn_InterfaceVersion>(g_HostLibraryLookup(library, STORE_CLIENT_VERSION_EXPORT));
        if (version == nullptr || version() != STORE_CLIENT_INTERFACE_VERSION) {
            Host_LibraryClose(library);
            library = nullptr;
            code = kHostLibraryNotLoadable;
        }
    }
    if (library == nullptr) {
        g_pRunnerLog->Output("ERROR: Failed to load steam_api.dll error %d\n", code);
        s_failure = "Error loading steam_api.dll";
        return false;
    }
    // Stored before the entries are resolved, so that if one is missing, Steam_Init's
    // UnloadLibrary still finds the library to close.
    s_library = library;
    return ResolveEntries(library);
}

bool ResolveEntries(void* library) {
    void* entries[11] = {};
    // The loop goes on after a miss so that the log names every missing entry. The table is filled
    // only when all were found, never in part.
    bool ok = true;
    for (size_t i = 0; i < 11; ++i) {
        entries[i] = g_HostLibraryLookup(library, kEntryNames[i]);
        if (entries[i] == nullptr) {
            g_pRunnerLog->Output("ERROR: Failed to find function %s error %d\n", kEntryNames[i], 127);
            ok = false;
        }
    }
    if (!ok) {
        s_failure = "Failed to find steam api functions";
        return false;
    }
    s_api.Init = reinterpret_cast<StoreFn_Init>(entries[0]);
    s_api.InitSafe = reinterpret_cast<StoreFn_InitSafe>(entries[1]);
    s_api.Client = reinterpret_cast<StoreFn_Client>(entries[2]);
    s_api.RunCallbacks = reinterpret_cast<StoreFn_RunCallbacks>(entries[3]);
    s_api.Shutdown = reinterpret_cast<StoreFn_Shutdown>(entries[4]);
    s_api.GetHSteamUser = reinterpret_cast<StoreFn_GetUser>(entries[5]);
    s_api.GetHSteamPipe = reinterpret_cast<StoreFn_GetPipe>(entries[6]);
    s_api.RegisterCallback = reinterpret_cast<StoreFn_RegisterCallback>(entries[7]);
    s_api.UnregisterCallback = reinterpret_cast<StoreFn_UnregisterCallback>(entries[8]);
    s_api.RegisterCallResult = reinterpret_cast<StoreFn_RegisterCallResult>(entries[9]);
    s_api.UnregisterCallResult = reinterpret_cast<StoreFn_UnregisterCallResult>(entries[10]);
    return true;
}

// Needs a filled s_api. Both ways of starting end here.
bool _steamInit() {
    g_pRunnerLog->Output("Steam - SteamAPI_InitSafe\n");
    if (!s_api.InitSafe()) {
        g_pRunnerLog->Output("SteamAPI_InitSafe() failed\n");
        s_failure = "Steam must be running to play this game (SteamAPI_InitSafe() failed)";
        return false;
    }
    // Reset first, so interfaces that Fetch does not reach are null. Its answer is not checked:
    // the start goes on without them, and users of an interface must test it for null, as
    // Steam_AppId does.
    g_SteamInterfaces = SteamInterfaces{};
    g_SteamInterfaces.Fetch();
    g_pRunnerLog->Output("Steam - SteamClient()->SetWarningMessageHook()\n");
    StoreClient* client = s_api.Client();
    if (client != nullptr && client->SetWarningMessageHook != nullptr)
        client->SetWarningMessageHook(client, WarningHook);
    g_pRunnerLog->Output("Steam - Steam_UserStats_Init()\n");
    Steam_UserStats_Init();
    g_pRunnerLog->Output("Steam - Steam_RemoteStorage_Init()\n");
    Steam_RemoteStorage_Init();
    g_pRunnerLog->Output("Steam - Steam_Screenshots_Init()\n");
    Steam_Screenshots_Init();
    g_pRunnerLog->Output("Steam - Steam_Friends_Init()\n");
    Steam_Friends_Init();
    g_pRunnerLog->Output("Steam - Steam_UGC_Init()\n");
    Steam_UGC_Init();
    // Set last, so the features' Init functions above run while Steam_IsInitialised still answers
    // false.
    g_bSteamInitialised = true;
    g_pRunnerLog->Output("g_bSteamInitialised being set to true");
    return true;
}

}  // namespace

bool SteamInterfaces::Fetch() {
    StoreClient* client = s_api.Client != nullptr ? s_api.Client() : nullptr;
    if (client == nullptr) return false;
    const StoreUserHandle u = s_api.GetHSteamUser();
    const StorePipeHandle p = s_api.GetHSteamPipe();
    // Only the interfaces the runner uses, in the client's order.
    if ((user = client->GetUser(client, u, p, "SteamUser018")) == nullptr) return false;
    if ((friends = client->GetFriends(client, u, p, "SteamFriends015")) == nullptr) return false;
    if ((utils = client->GetUtils(client, p, "SteamUtils007")) == nullptr) return false;
    if ((userstats = client->GetUserStats(client, u, p, "STEAMUSERSTATS_INTERFACE_VERSION011")) == nullptr)
        return false;
    if ((apps = client->GetApps(client, u, p, "STEAMAPPS_INTERFACE_VERSION007")) == nullptr) return false;
    if ((remoteStorage = client->GetRemoteStorage(client, u, p, "STEAMREMOTESTORAGE_INTERFACE_VERSION013")) == nullptr)
        return false;
    if ((screenshots = client->GetScreenshots(client, u, p, "STEAMSCREENSHOTS_INTERFACE_VERSION002")) == nullptr)
        return false;
    if ((ugc = client->GetUGC(client, u, p, "STEAMUGC_INTERFACE_VERSION007")) == nullptr) return false;
    return true;
}

// Answers true without looking at the library if the service already runs. A failure here does not
// set s_startFailed, so another attempt is possible.
bool Steam_StartWithLibrary(void* library) {
    if (g_bSteamInitialised) return true;
    s_failure = nullptr;
    auto version =
        reinterpret_cast<StoreFn_InterfaceVersion>(g_HostLibraryLookup(library, STORE_CLIENT_VERSION_EXPORT));
    if (version == nullptr || version() != STORE_CLIENT_INTERFACE_VERSION || !ResolveEntries(library)) return false;
    return _steamInit();
}

void Steam_Init() {
    if (g_bSteamInitialised || s_startFailed) {
        g_pRunnerLog->Output("Steam already initialised\n");
        return;
    }
    // The sign picks the route. An id of 1234 writes "1234" to the app-id file; -1234 writes no
    // file and only logs 1234; 0 means no store service, and returns without counting as a
    // failure.
    const int32_t appId = static_cast<int32_t>(g_GameHeader.steamAppId);
    if (appId == 0) return;
    if (appId > 0) {
        // Beside the game, where the library is.
        char path[1024];
        std::snprintf(path, sizeof path, "%s%s", GetGameDirectory(), kSteamAppIdFile);
        g_pRunnerLog->Output("steamfile:%s\n", path);
        FILE* f = std::fopen(path, "wb");
        if (f != nullptr) {
            std::fprintf(f, "%d", appId);
            std::fclose(f);
        } else {
            g_pRunnerLog->Output("Failed to open %s\n", path);
        }
    } else {
        // Negating INT32_MIN would overflow, so the largest positive value is logged instead.
        g_pRunnerLog->Output("Steam being initialised with appId %d\n", appId == INT32_MIN ? INT32_MAX : -appId);
    }
    s_failure = nullptr;
    g_pRunnerLog->Output("Steam_Init\n");
    const bool loaded = LoadSteamLib();
    if (loaded) {
        const bool started = _steamInit();
        g_pRunnerLog->Output("Steam_Init\n");
        if (started) {
            g_pRunnerLog->Output("LoadSteamLib and _steamInit both ok\n");
            return;
        }
    } else {
        g_pRunnerLog->Output("Failed LoadSteamLib() call: %s\n", s_failure != nullptr ? s_failure : "");
    }
    s_startFailed = true;
    if (s_failure != nullptr)
        g_pRunnerLog->Output("SteamInit failed: %s\n", s_failure);
    else
        g_pRunnerLog->Output("SteamInit failed with no msg\n");
    UnloadLibrary();
}

bool Steam_IsInitialised() { return g_bSteamInitialised; }

// Call-result and callback handlers run inside RunCallbacks. The stats store comes after it, so a
// store that a handler leaves pending can go out in the same step.
void Steam_Update() {
    if (!g_bSteamInitialised) return;
    s_api.RunCallbacks();
    Steam_UserStats_StoreIfPending();
}

void Steam_Shutdown() {
    if (!g_bSteamInitialised) return;
    g_pRunnerLog->Output("Steam_Shutdown\n");
    // The features end first, while the interfaces and entry points they may use are still there.
    Steam_UserStats_Shutdown();
    Steam_RemoteStorage_Shutdown();
    Steam_Screenshots_Shutdown();
    Steam_Friends_Shutdown();
    Steam_UGC_Shutdown();
    // Calls still waiting are dropped with their holders.
    while (s_liveResults != nullptr) {
        SteamCallResult* r = s_liveResults;
        s_liveResults = r->nextLive;
        // Unregistered before the delete, so the library is not left with a pointer to freed
        // memory. The handlers of these calls do not run.
        s_api.UnregisterCallResult(&r->holder, r->call);
        delete r;
    }
    s_api.Shutdown();
    g_bSteamInitialised = false;
    g_SteamInterfaces = SteamInterfaces{};
    UnloadLibrary();
}

// The list owns the returned holder: the caller may fill in its request fields but must not delete
// it, and must not keep the pointer past the handler's run unless it rebinds.
SteamCallResult* Steam_BindCallResult(StoreCallHandle call, void (*handler)(SteamCallResult*, const void*, bool)) {
    if (call == 0 || s_api.RegisterCallResult == nullptr) return nullptr;
    SteamCallResult* r = new SteamCallResult();
    r->holder.Run = RunCallResult;
    r->call = call;
    r->handler = handler;
    r->nextLive = s_liveResults;
    s_liveResults = r;
    s_api.RegisterCallResult(&r->holder, call);
    return r;
}

// The holder is still on the live list while its handler runs, so it is not linked again. With a
// call of 0, rebound stays false and RunCallResult frees the holder.
void Steam_RebindCallResult(SteamCallResult* r, StoreCallHandle call) {
    if (call == 0) return;
    r->call = call;
    r->rebound = true;
    s_api.RegisterCallResult(&r->holder, call);
}

// The library is given the address of the caller's holder, so the holder must stay in place until
// it is unregistered. Without a library only the fields are set, and registered stays false.
void Steam_RegisterCallback(SteamCallback* c, int32_t number, void (*handler)(const void*)) {
    c->holder.Run = RunCallback;
    c->number = number;
    c->handler = handler;
    if (s_api.RegisterCallback == nullptr) return;
    s_api.RegisterCallback(&c->holder, number);
    c->registered = true;
}

void Steam_UnregisterCallback(SteamCallback* c) {
    if (c->registered && s_api.UnregisterCallback != nullptr) s_api.UnregisterCallback(&c->holder);
    c->registered = false;
}

// The bound covers arrays filled to the end without a NUL: with room 4, "abcd" gives all four
// characters, and "ab" followed by a NUL gives two.
std::string Steam_RecordText(const char* text, size_t room) { return std::string(text, strnlen(text, room)); }

void Steam_PostResult(int32_t mapId) { Async_PostEvent(mapId, 69); }

uint32_t Steam_AppId() {
    StoreUtils* u = g_SteamInterfaces.utils;
    return u != nullptr ? u->GetAppID(u) : 0;
}
