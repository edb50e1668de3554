// The store service's holders over hostile result records: an in-process library starts the
// service, the game's requests bind their call results, then the input hands any holder records
// of any size and contents (with or without an input/output failure), and the library's own
// answers (names, entries, folders, item details) come from the input too. The records must be
// read within their size, texts within their room and counts within their caps.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Fuzz_Quiet.h"
#include "data/DS_Functions.h"
#include "data/DS_Table.h"
#include "host/Host_Library.h"
#include "runner/Async_Request.h"
#include "services/Store_Cloud.h"
#include "services/Store_Library.h"
#include "services/Store_Stats.h"
#include "services/Store_Workshop.h"

namespace {

// Hands out the fuzz bytes one at a time. Past the end Byte() gives 0 and at stays put, so a
// reader never has to check for room and a long record simply ends in zeros. The bytes are not
// copied, so the pointer is good just for the current run.
struct Input {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t at = 0;
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    bool Done() const { return at >= size; }
};
// One cursor serves both the main loop and the library's answers below. A byte taken by an answer
// in the middle of a request or a Run moves everything the loop reads next.
Input s_in;
// Every text answer shares this buffer, so a pointer returned by Text() holds its words just until
// the next call overwrites them.
char s_text[256];

// A text of the input: up to 255 bytes and an end.
const char* Text() {
    // The length is one byte, so n is at most 255 and the closing zero lands at index 255 at the
    // furthest. A zero among the bytes ends the text sooner.
    const size_t n = s_in.Byte();
    for (size_t i = 0; i < n; ++i) s_text[i] = static_cast<char>(s_in.Byte());
    s_text[n] = '\0';
    return s_text;
}
// Four bytes, highest first: 00 00 01 00 gives 256 and FF FF FF FF gives -1. The shifting is done
// unsigned so that large values do not overflow a signed type.
int32_t Int() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | s_in.Byte();
    return static_cast<int32_t>(v);
}

// Holders the service has registered, as plain pointers that are not owned here. The main loop
// picks its targets from this list and the next one, so an entry must go when its holder
// unregisters.
std::vector<std::pair<StoreHolder*, int32_t>> s_callbacks;
std::vector<std::pair<StoreHolder*, StoreCallHandle>> s_results;
// Starts at 1 because Call() uses 0 for a request that got no handle. It is not set back between
// inputs, so a handle is not given out again by a later run.
StoreCallHandle s_nextCall = 1;

// A byte whose low three bits are clear refuses the call: 0x08 gives 0, 0x09 gives the next
// handle. An exhausted input reads as 0, so calls made after its end are refused too.
StoreCallHandle Call() { return (s_in.Byte() & 7) == 0 ? 0 : s_nextCall++; }

bool InitSafe() { return true; }
void Nothing() {}
StoreUserHandle User() { return 1; }
StorePipeHandle Pipe() { return 2; }
void RegisterCallback(StoreHolder* h, int32_t n) { s_callbacks.emplace_back(h, n); }
// Drops every registration of the holder, whatever number it was registered under.
void UnregisterCallback(StoreHolder* h) {
    std::erase_if(s_callbacks, [h](const auto& c) { return c.first == h; });
}
void RegisterCallResult(StoreHolder* h, StoreCallHandle call) { s_results.emplace_back(h, call); }
// Both holder and call must match, so a holder waiting on another call keeps that entry.
void UnregisterCallResult(StoreHolder* h, StoreCallHandle call) {
    std::erase_if(s_results, [h, call](const auto& c) { return c.first == h && c.second == call; });
}
uint32_t Version() { return STORE_CLIENT_INTERFACE_VERSION; }

// This table and those after it are filled by position, so the lambdas must follow the order of
// the struct's members. Swapping two of the same signature would still compile and would silently
// exchange their answers.
StoreUser s_user = {[](StoreUser*) { return true; }, [](StoreUser*) { return uint64_t{76561197960287930ull}; }};
StoreFriends s_friends = {[](StoreFriends*) { return Text(); },
                          [](StoreFriends*, uint64_t) -> const char* { return Text(); },
                          [](StoreFriends*, uint64_t, bool) { return (s_in.Byte() & 1) != 0; },
                          [](StoreFriends*, const char*) {},
                          [](StoreFriends*, const char*) {},
                          [](StoreFriends*, const char*, uint64_t) {},
                          [](StoreFriends*, uint32_t, int32_t) {}};
StoreUtils s_utils = {[](StoreUtils*) { return uint32_t{480}; }, [](StoreUtils*) { return true; }};
StoreUserStats s_stats = {[](StoreUserStats*) { return true; },
                          [](StoreUserStats*, const char*) { return true; },
                          [](StoreUserStats*, const char*, bool* a) { return *a = true; },
                          [](StoreUserStats*, const char*) { return true; },
                          [](StoreUserStats*, const char*, int32_t) { return true; },
                          [](StoreUserStats*, const char*, float) { return true; },
                          [](StoreUserStats*, const char*, float, double) { return true; },
                          [](StoreUserStats*, const char*, int32_t* v) { return *v = 1, true; },
                          [](StoreUserStats*, const char*, float* v) { return *v = 1, true; },
                          [](StoreUserStats*, bool) { return true; },
                          [](StoreUserStats*) { return (s_in.Byte() & 1) != 0; },
                          [](StoreUserStats*, const char*) { return Call(); },
                          [](StoreUserStats*, const char*, int32_t, int32_t) { return Call(); },
                          [](StoreUserStats*, uint64_t) -> const char* { return Text(); },
                          [](StoreUserStats*, uint64_t, int32_t, int32_t, const int32_t* d, int32_t n) {
                              // Reads each of the n details handed over, so a count larger than
                              // the array would touch memory beyond it. The first character of
                              // s_text merely receives the values.
                              for (int32_t i = 0; i < n; ++i) s_text[0] = static_cast<char>(d[i]);
                              return Call();
                          },
                          [](StoreUserStats*, uint64_t, int32_t, int32_t, int32_t) { return Call(); },
                          [](StoreUserStats*, uint64_t, int32_t, StoreLeaderboardEntry* e, int32_t* d, int32_t max) {
                              e->user = s_in.Byte();
                              e->score = Int();
                              e->globalRank = Int();
                              // The claimed detail count is any 32-bit value, negative ones
                              // included, while the loop below writes exactly max details. The
                              // caller has to limit the count itself before using it.
                              e->detailCount = Int();
                              for (int32_t i = 0; i < max; ++i) d[i] = Int();
                              return (s_in.Byte() & 3) != 0;
                          }};
StoreApps s_apps = {[](StoreApps*) -> const char* { return Text(); }, [](StoreApps*) -> const char* { return Text(); }};
// The read entry fills all n bytes asked for with 'a' and reports n, whatever the name. n must not
// be negative, since the cast to size_t would turn it into a huge length.
StoreRemoteStorage s_storage = {
    [](StoreRemoteStorage*) { return true; },
    [](StoreRemoteStorage*) { return true; },
    [](StoreRemoteStorage*, const char*) { return true; },
    [](StoreRemoteStorage*, int32_t* t, int32_t* a) { return *t = Int(), *a = Int(), true; },
    [](StoreRemoteStorage*, const char*) { return true; },
    [](StoreRemoteStorage*, const char*, const void*, int32_t) { return true; },
    [](StoreRemoteStorage*, const char*, int32_t) { return true; },
    [](StoreRemoteStorage*, const char*) { return true; },
    [](StoreRemoteStorage*, const char*) { return int32_t{4}; },
    [](StoreRemoteStorage*, const char*, void* d, int32_t n) { return std::memset(d, 'a', static_cast<size_t>(n)), n; },
    [](StoreRemoteStorage*, const char*) { return true; },
    [](StoreRemoteStorage*, const char*) { return Call(); },
    [](StoreRemoteStorage*, const char*, const char*, uint32_t, const char*, const char*, int32_t, const char* const*,
       int32_t, int32_t) { return Call(); },
    [](StoreRemoteStorage*, uint64_t, const char*, uint32_t) { return Call(); }};
StoreScreenshots s_screenshots = {[](StoreScreenshots*, bool) {},
                                  [](StoreScreenshots*, const char*, const char*, int32_t, int32_t) { return 1u; }};
StoreUGC s_ugc = {
    [](StoreUGC*) { return static_cast<uint32_t>(s_in.Byte()); },
    [](StoreUGC*, uint64_t* ids, uint32_t max) {
        for (uint32_t i = 0; i < max; ++i) ids[i] = s_in.Byte();
        // The count returned has no tie to max: bytes FF FF FF FF claim 4294967295 ids when only
        // max were written. A caller that trusts it would run off its array.
        return static_cast<uint32_t>(Int());
    },
    [](StoreUGC*, uint64_t) { return static_cast<uint32_t>(s_in.Byte()); },
    [](StoreUGC*, uint64_t, uint64_t* size, char* folder, uint32_t room, uint32_t* stamp) {
        *size = s_in.Byte();
        *stamp = 0;
        // A folder that fills its room without an end.
        std::memset(folder, 'a' + (s_in.Byte() % 26), room);
        // Half of the byte values make the folder start with a slash, so both rooted and plain
        // names occur. The write needs a room of at least one byte.
        if ((s_in.Byte() & 1) != 0) folder[0] = '/';
        return (s_in.Byte() & 3) != 0;
    },
    [](StoreUGC*, uint64_t, uint64_t* a, uint64_t* b) { return *a = 1, *b = 2, true; },
    [](StoreUGC*, uint32_t, int32_t) { return Call(); },
    [](StoreUGC*, uint32_t, uint64_t) { return uint64_t{5}; },
    [](StoreUGC*, uint64_t, const char*) { return true; },
    [](StoreUGC*, uint64_t, const char*) { return true; },
    [](StoreUGC*, uint64_t, int32_t) { return true; },
    [](StoreUGC*, uint64_t, const char* const*, int32_t) { return true; },
    [](StoreUGC*, uint64_t, const char*) { return true; },
    [](StoreUGC*, uint64_t, const char*) { return true; },
    [](StoreUGC*, uint64_t, const char*) { return Call(); },
    [](StoreUGC*, uint64_t, uint64_t* a, uint64_t* b) { return *a = 1, *b = 2, Int(); },
    [](StoreUGC*, uint64_t) { return Call(); },
    [](StoreUGC*, uint64_t) { return Call(); },
    [](StoreUGC*, uint64_t, uint32_t) { return Call(); },
    [](StoreUGC*, uint32_t, int32_t, int32_t, int32_t, uint32_t, uint32_t, uint32_t) { return uint64_t{9}; },
    [](StoreUGC*, int32_t, int32_t, uint32_t, uint32_t, uint32_t) { return uint64_t{9}; },
    [](StoreUGC*, uint64_t, const char*) { return true; },
    [](StoreUGC*, uint64_t, bool) { return true; },
    [](StoreUGC*, uint64_t, const char*) { return true; },
    [](StoreUGC*, uint64_t, uint32_t) { return true; },
    [](StoreUGC*, uint64_t, const char*) { return true; },
    [](StoreUGC*, uint64_t, const char*) { return true; },
    [](StoreUGC*, uint64_t, bool) { return true; },
    [](StoreUGC*, uint64_t, bool) { return true; },
    [](StoreUGC*, uint64_t, uint32_t) { return true; },
    [](StoreUGC*, uint64_t) { return Call(); },
    [](StoreUGC*, uint64_t, uint32_t, StoreUGCDetails* d) {
        // Every byte from the input's next byte: no text ends inside its array.
        std::memset(d, s_in.Byte() | 1, sizeof *d);
        // The details are filled before this answer is drawn, so a refusal leaves a filled record
        // behind as well. Bytes with the low two bits clear refuse, as does an exhausted input.
        return (s_in.Byte() & 3) != 0;
    },
    [](StoreUGC*, uint64_t) { return true; }};
// Each getter ignores the user, pipe and version text and returns the address of a static table,
// so the interfaces stay valid across shutdown and the next start.
StoreClient s_client = {[](StoreClient*, StoreUserHandle, StorePipeHandle, const char*) { return &s_user; },
                        [](StoreClient*, StoreUserHandle, StorePipeHandle, const char*) { return &s_friends; },
                        [](StoreClient*, StorePipeHandle, const char*) { return &s_utils; },
                        [](StoreClient*, StoreUserHandle, StorePipeHandle, const char*) { return &s_stats; },
                        [](StoreClient*, StoreUserHandle, StorePipeHandle, const char*) { return &s_apps; },
                        [](StoreClient*, StoreUserHandle, StorePipeHandle, const char*) { return &s_storage; },
                        [](StoreClient*, StoreUserHandle, StorePipeHandle, const char*) { return &s_screenshots; },
                        [](StoreClient*, StoreUserHandle, StorePipeHandle, const char*) { return &s_ugc; },
                        [](StoreClient*, StoreWarningHook) {}};
StoreClient* Client() { return &s_client; }

// Resolves an export by exact name and ignores the library handle. The functions travel as void*,
// so each must keep the signature its caller casts back to. The entry for running callbacks does
// nothing: records reach holders only from the main loop.
void* Lookup(void*, const char* name) {
    static const std::pair<const char*, void*> kEntries[] = {
        {STORE_CLIENT_VERSION_EXPORT, reinterpret_cast<void*>(Version)},
        {"SteamAPI_Init", reinterpret_cast<void*>(InitSafe)},
        {"SteamAPI_InitSafe", reinterpret_cast<void*>(InitSafe)},
        {"SteamClient", reinterpret_cast<void*>(Client)},
        {"SteamAPI_RunCallbacks", reinterpret_cast<void*>(Nothing)},
        {"SteamAPI_Shutdown", reinterpret_cast<void*>(Nothing)},
        {"SteamAPI_GetHSteamUser", reinterpret_cast<void*>(User)},
        {"SteamAPI_GetHSteamPipe", reinterpret_cast<void*>(Pipe)},
        {"SteamAPI_RegisterCallback", reinterpret_cast<void*>(RegisterCallback)},
        {"SteamAPI_UnregisterCallback", reinterpret_cast<void*>(UnregisterCallback)},
        {"SteamAPI_RegisterCallResult", reinterpret_cast<void*>(RegisterCallResult)},
        {"SteamAPI_UnregisterCallResult", reinterpret_cast<void*>(UnregisterCallResult)},
    };
    for (const auto& [n, f] : kEntries)
        if (std::strcmp(n, name) == 0) return f;
    return nullptr;
}

// Runs the completions of the finished requests, as the asynchronous phase would.
void CompleteRequests() {
    // The context stays in the list and its next pointer is read after the completion has run, so
    // a completion must not free its own context.
    for (HTTP_REQ_CONTEXT* c = g_pHttpRequests; c != nullptr; c = c->next) {
        if (c->state != ASYNC_STATE_DONE || c->completion == nullptr || !c->active) continue;
        // -1 stands for no map. A completion that makes one stores its id here, and 0 is a usable
        // id, hence the test for >= 0 below. Clearing the completion keeps a later pass from
        // running it twice.
        int32_t map = -1;
        c->completion(c, c->userData, &map);
        c->completion = nullptr;
        if (map >= 0) DsMap_Destroy(map);
    }
}

}  // namespace

// One run starts the service on the library above, issues requests so that holders register, then
// feeds chosen holders records until the input ends, and finally tears everything down so the next
// input begins afresh.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    Fuzz_QuietHeadless();
    // The input and the empty lists must be in place before the start, because starting can
    // already register holders and draw answers from the input.
    s_in = Input{data, size, 0};
    s_callbacks.clear();
    s_results.clear();
    g_HostLibraryLookup = Lookup;
    // Only the address matters, as a non-null handle that Lookup never reads.
    static int library = 0;
    if (!Steam_StartWithLibrary(&library)) std::abort();
    // The game's requests, each binding its call result.
    Steam_UploadScore("lb", 1, -1);
    // Each request that reaches Call() spends an input byte, so the leading bytes decide which
    // requests get a handle and which are refused.
    Steam_DownloadScores("lb", 0, 1, 10);
    Steam_CreateLeaderboard("made", 0, 0);
    Steam_FileShare("f");
    Steam_PublishWorkshopFile("f", "p", "t", "d");
    Steam_UGCDownload(1, "x.bin");
    Steam_UGCCreateItem(480, 0);
    // 5 is the update handle the library's table gives out, as 9 below is its query handle.
    Steam_UGCSubmitItemUpdate(5, "n");
    Steam_UGCSubscribeItem(3);
    Steam_UGCUnsubscribeItem(3);
    Steam_UGCRequestItemDetails(3, 0);
    Steam_UGCSendQuery(9);
    Steam_GetUserPersonaName(7);
    while (!s_in.Done()) {
        const uint8_t pick = s_in.Byte();
        // Counted afresh each turn, since a Run or an update can add or remove holders. With none
        // left the loop must stop, or the modulo below would divide by zero.
        const size_t holders = s_callbacks.size() + s_results.size();
        if (holders == 0) break;
        // Indexes the two lists as if joined. With 3 callbacks and 5 call results, a pick of 13
        // gives 13 % 8 = 5, which is s_results[2]. The top two bits of the same byte also choose
        // the failure flag and the update.
        const size_t i = pick % holders;
        StoreHolder* h = i < s_callbacks.size() ? s_callbacks[i].first : s_results[i - s_callbacks.size()].first;
        // The shifted byte and the low byte overlap in two bits: 2 and 5 give 128 | 5 = 133, and
        // the largest length is 16383. The minimum of 4 leaves room for the length written into
        // the record's start.
        uint32_t length = static_cast<uint32_t>(s_in.Byte()) << 6 | s_in.Byte();
        length = std::max<uint32_t>(length, 4);
        std::vector<uint8_t> record(length);
        for (uint8_t& b : record) b = s_in.Byte();
        // The record's size says what the library handed over: any size of any kind.
        std::memcpy(record.data(), &length, sizeof length);
        const bool io = (pick & 0x80) != 0;
        // A call result is delivered once, so its entries go before Run. Erasing them afterwards
        // would also drop any new call the holder registers while it runs.
        if (i >= s_callbacks.size()) std::erase_if(s_results, [h](const auto& c) { return c.first == h; });
        // The record is exactly length bytes long and dies at the end of this turn, so a holder
        // has to copy whatever it wants to keep.
        h->Run(h, record.data(), io);
        if ((pick & 0x40) != 0) Steam_Update();
        CompleteRequests();
    }
    // The service stops first, while the requests and maps it worked with still exist; those are
    // freed after it.
    Steam_Shutdown();
    Async_FreeAll();
    Ds_DestroyAll();
    return 0;
}
