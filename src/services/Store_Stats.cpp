/*
 * Keeps the game's view of Steam stats and achievements and runs leaderboard work through
 * asynchronous Steam calls. Stat changes raise a pending flag, and Steam_UserStats_StoreIfPending
 * turns that flag into a StoreStats call once the current stats have arrived. Leaderboard calls
 * first turn a name into a handle: a known handle is used at once, otherwise the request waits in
 * a linked list until OnFindResult sends or drops it. Upload answers are posted as a map straight
 * away, while downloads fill a request context that DownloadCompletion later turns into a map.
 * Steam_UserStats_Init has to run first, since it registers the callbacks and asks for the stats.
 */
#include "services/Store_Stats.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <vector>

#include "data/Buffer.h"
#include "data/DS_Functions.h"
#include "foundation/Base64.h"
#include "foundation/Console.h"
#include "runner/Async_Request.h"
#include "services/Store_Library.h"

namespace {

// Names are cut to this many bytes both when the game passes them in and when Steam hands them
// back.
constexpr size_t kLeaderboardNameRoom = 128;
// 256 bytes are 64 int32 details, the same number a download keeps per entry in
// kLeaderboardMaxDetails.
constexpr int32_t kUploadDetailBytes = 256;

// Gate for the stat and achievement calls: they answer 0 until OnStatsReceived sets this.
bool s_statsReceived = false;
// Raised by an accepted change or a reset and lowered once StoreStats accepts the call, so several
// changes can share one store.
bool s_storePending = false;
// Ids start at 1, so a post id can't be mistaken for the -1 that a refused upload returns.
int32_t s_nextPostId = 1;

// One slot per leaderboard name asked for. While found is false the name is still being looked up
// or created, and handle means nothing.
struct SteamLeaderboard {
    uint64_t handle = 0;
    std::string name;  // at most 128 characters
    bool found = false;
    // Keeps Steam_CreateLeaderboard from sending a second create for a name whose first one is
    // unanswered.
    bool createRequested = false;
};
// Slots move when the vector grows or when OnFindResult removes one, so a pointer from FindSlot
// must not be kept across a push_back or a removal.
std::vector<SteamLeaderboard> s_leaderboards;

// A request waiting for its leaderboard's handle. upload decides which fields count: score, postId
// and details for an upload; requestId, kind, first and last for a download.
struct LeaderboardRequest {
    LeaderboardRequest* next = nullptr;
    std::string name;
    bool upload = false;
    int32_t score = 0;
    int32_t postId = 0;
    std::vector<int32_t> details;
    int32_t requestId = -1;
    int32_t kind = 0;
    int32_t first = 0;
    int32_t last = 0;
};
// Head of a singly linked list that owns its nodes: the code that unlinks a node also deletes it.
LeaderboardRequest* s_requests = nullptr;

// Registration takes the address of each member, so the struct must stay in place until all three
// are unregistered.
struct UserStatCallbacks {
    SteamCallback received;
    SteamCallback stored;
    SteamCallback achievementStored;
};
UserStatCallbacks* s_statCallbacks = nullptr;

// A null name becomes an empty one. A 200-byte name keeps its first 128 bytes, and that cut form
// is what slots and queued requests are matched by.
std::string Cut(const char* name) {
    std::string text = name != nullptr ? name : "";
    if (text.size() > kLeaderboardNameRoom) text.resize(kLeaderboardNameRoom);
    return text;
}
// For names that come from Steam: strnlen looks at no more than 128 bytes, so the text needs no
// terminator within that range.
std::string CutText(const char* name) {
    if (name == nullptr) return std::string();
    return std::string(name, strnlen(name, kLeaderboardNameRoom));
}

StoreUserStats* Stats() { return g_SteamInterfaces.userstats; }

// The upper 32 bits must be zero and the lower 32 equal to the running app id, so records for
// other games are dropped.
bool OurGame(uint64_t gameId) { return (gameId >> 32) == 0 && static_cast<uint32_t>(gameId) == Steam_AppId(); }

// A result other than 1 leaves s_statsReceived as it was, so after a failed first request the stat
// calls go on answering 0.
void OnStatsReceived(const void* record) {
    StoreUserStatsReceived r{};
    if (!Steam_ReadRecord(record, &r) || !OurGame(r.gameId)) return;
    if (r.result == 1) {
        g_pRunnerLog->Output("Received stats and achievements from Steam\n");
        s_statsReceived = true;
    } else {
        g_pRunnerLog->Output("RequestStats - failed: %d\n", r.result);
    }
}

// Logs the outcome of an earlier StoreStats. The pending flag was already lowered when that call
// was accepted, and this handler doesn't raise it again.
void OnStatsStored(const void* record) {
    StoreUserStatsStored r{};
    if (!Steam_ReadRecord(record, &r) || !OurGame(r.gameId)) return;
    if (r.result == 1)
        g_pRunnerLog->Output("StoreStats - success\n");
    else if (r.result == 8)
        g_pRunnerLog->Output("StoreStats - some failed to validate\n");
    else
        g_pRunnerLog->Output("Error storing stats\n");
}

void OnAchievementStored(const void* record) {
    StoreAchievementStored r{};
    if (!Steam_ReadRecord(record, &r) || !OurGame(r.gameId)) return;
    g_pRunnerLog->Output("achievement store SUCCESS\n");
}

// Linear search by exact, case-sensitive name. Callers pass a name already shortened by Cut, as a
// longer one could not match its stored form.
SteamLeaderboard* FindSlot(const std::string& name) {
    for (SteamLeaderboard& s : s_leaderboards)
        if (s.name == name) return &s;
    return nullptr;
}

// Declared early because SendFind binds it, while its own retry path calls SendFind.
void OnFindResult(SteamCallResult* self, const void* record, bool ioFailure);

// Starts a find or a find-or-create. With reuse set, the existing call result is pointed at the
// new call and keeps its name and settings; a fresh one gets them copied in, since OnFindResult
// needs them to locate the slot and to repeat the call.
void SendFind(SteamCallResult* reuse, const std::string& name, bool create, int32_t sort, int32_t display) {
    StoreUserStats* us = Stats();
    if (us == nullptr) return;
    const StoreCallHandle call =
        create ? us->FindOrCreateLeaderboard(us, name.c_str(), sort, display) : us->FindLeaderboard(us, name.c_str());
    if (reuse != nullptr) {
        Steam_RebindCallResult(reuse, call);
        return;
    }
    SteamCallResult* r = Steam_BindCallResult(call, OnFindResult);
    if (r == nullptr) return;
    r->name = name;
    r->create = create;
    r->sortMethod = sort;
    r->displayType = display;
}

// The leaderboard's handle when it is known (true); else a find goes out for a new name.
bool Leaderboard_Find(const std::string& name, uint64_t* handle) {
    SteamLeaderboard* slot = FindSlot(name);
    if (slot != nullptr) {
        // A call for this name has already been sent, so the caller queues its request and no
        // second find goes out.
        if (!slot->found) return false;
        *handle = slot->handle;
        return true;
    }
    SteamLeaderboard fresh;
    fresh.name = name;
    // The slot is stored before the call is sent, because OnFindResult gives up on a name that has
    // no slot.
    s_leaderboards.push_back(fresh);
    // The two zeros are fillers: with create false, SendFind calls FindLeaderboard, which takes
    // neither sort nor display.
    SendFind(nullptr, name, false, 0, 0);
    return false;
}

// Searching by id, not keeping a pointer, means that a context no longer in the list yields null
// and not a stale address.
HTTP_REQ_CONTEXT* RequestById(int32_t id) {
    for (HTTP_REQ_CONTEXT* c = g_pHttpRequests; c != nullptr; c = c->next)
        if (c->id == id) return c;
    return nullptr;
}

// Turns Steam's answer to an upload into a leaderboard_upload map. post_id is the number
// Steam_UploadScore returned, carried on the call result, so the game can match the two.
void OnUploaded(SteamCallResult* self, const void* record, bool ioFailure) {
    StoreLeaderboardUploaded r{};
    if (!Steam_ReadRecord(record, &r)) ioFailure = true;
    StoreUserStats* us = Stats();
    const char* lbName = us != nullptr ? us->GetLeaderboardName(us, r.leaderboard) : nullptr;
    const std::string name = CutText(lbName);
    // Both stay 0 on an IO error or a refusal. success 1 with updated 0 means the upload went
    // through but left the stored score unchanged.
    int32_t success = 0, updated = 0;
    if (ioFailure) {
        g_pRunnerLog->Output("IO Error uploading score %d to \"%s\"\n", r.score, name.c_str());
    } else if (r.success) {
        g_pRunnerLog->Output(r.scoreChanged ? "uploaded score %d to lb %s - score was updated\n"
                                            : "uploaded score %d to lb %s - score was not updated\n",
                             r.score, name.c_str());
        success = 1;
        updated = r.scoreChanged ? 1 : 0;
    } else {
        g_pRunnerLog->Output("Failed to upload score %d to \"%s\"\n", r.score, name.c_str());
    }
    // The leading 6 counts the key, number and string triples that follow, so it must change with
    // them. Numeric entries pass a null string.
    const int32_t map =
        CreateDsMap(6, "event_type", 0.0, "leaderboard_upload", "lb_name", 0.0, name.c_str(), "success",
                    static_cast<double>(success), nullptr, "updated", static_cast<double>(updated), nullptr, "post_id",
                    static_cast<double>(self->postId), nullptr, "score", static_cast<double>(r.score), nullptr);
    Steam_PostResult(map);
}

// Copies the scores out of Steam into the LeaderboardDownload held by the context, so
// DownloadCompletion can build the event without Steam's entries handle.
void OnDownloaded(SteamCallResult* self, const void* record, bool ioFailure) {
    StoreLeaderboardDownloaded r{};
    if (!Steam_ReadRecord(record, &r)) ioFailure = true;
    HTTP_REQ_CONTEXT* c = RequestById(self->id);
    if (c == nullptr || c->userData == nullptr) {
        g_pRunnerLog->Output("ERROR: failed to identify context for leaderboard download result\n");
        return;
    }
    c->state = ASYNC_STATE_DONE;
    if (ioFailure) {
        // A status other than 1 makes DownloadCompletion write the failed form of the map.
        c->status = -1;
        g_pRunnerLog->Output("Download leaderboard scores: IO Failure\n");
        return;
    }
    c->status = 1;
    LeaderboardDownload* d = static_cast<LeaderboardDownload*>(c->userData);
    StoreUserStats* us = Stats();
    d->leaderboard = r.leaderboard;
    d->name = CutText(us->GetLeaderboardName(us, r.leaderboard));
    // Keeps the loop within the fixed arrays: 250 reported entries become 100, and a negative
    // count becomes 0.
    d->entryCount = std::clamp(r.entryCount, 0, kLeaderboardMaxEntries);
    g_pRunnerLog->Output("got scores for lb:%s %d entries\n", d->name.c_str(), d->entryCount);
    for (int32_t i = 0; i < d->entryCount; ++i) {
        // Zeroed anew for each entry, so one entry's details can't show up in the next.
        int32_t details[kLeaderboardMaxDetails] = {};
        StoreLeaderboardEntry e{};
        us->GetDownloadedLeaderboardEntry(us, r.entries, i, &e, details, kLeaderboardMaxDetails);
        d->entries[i] = e;
        // Slot 0 of the row holds the count and the values start at slot 1, which is why a row has
        // 65 ints for 64 details.
        const int32_t kept = std::clamp(e.detailCount, 0, kLeaderboardMaxDetails);
        d->details[i][0] = kept;
        std::memcpy(&d->details[i][1], details, sizeof(int32_t) * static_cast<size_t>(kept));
    }
}

// Adapter that gives Leaderboard_EntriesText its name lookup; the context argument goes unused.
const char* FriendName(void*, uint64_t user) {
    StoreFriends* f = g_SteamInterfaces.friends;
    return f != nullptr ? f->GetFriendPersonaName(f, user) : nullptr;
}

// Builds the event's map and returns the event number. Both forms have the same keys, but on
// failure lb_name and entries hold the number 0 where a string would be. The context's own status
// 1 reaches the game as status 0.
int32_t DownloadCompletion(HTTP_REQ_CONTEXT* c, void*, int32_t* asyncLoad) {
    const LeaderboardDownload* d = static_cast<const LeaderboardDownload*>(c->userData);
    const int32_t map = DsMap_Create();
    DsMap_AddString(map, "event_type", "leaderboard_download");
    DsMap_AddReal(map, "id", c->id);
    if (c->status == 1 && d != nullptr) {
        DsMap_AddReal(map, "status", 0.0);
        DsMap_AddString(map, "lb_name", d->name.c_str());
        DsMap_AddReal(map, "num_entries", d->entryCount);
        DsMap_AddString(map, "entries", Leaderboard_EntriesText(*d, FriendName, nullptr).c_str());
    } else {
        DsMap_AddReal(map, "status", -1.0);
        DsMap_AddReal(map, "lb_name", 0.0);
        DsMap_AddReal(map, "num_entries", 0.0);
        DsMap_AddReal(map, "entries", 0.0);
    }
    *asyncLoad = map;
    return 69;
}

// Frees the download the context points to. Clearing the pointer lets OnDownloaded see that
// nothing is left to fill.
void DownloadCleanup(HTTP_REQ_CONTEXT* c) {
    delete static_cast<LeaderboardDownload*>(c->userData);
    c->userData = nullptr;
}

// Without details Steam gets a null pointer and a count of 0. The post id is put on the call
// result for OnUploaded to report.
void SendUpload(uint64_t handle, int32_t score, int32_t postId, const std::vector<int32_t>& details) {
    StoreUserStats* us = Stats();
    const StoreCallHandle call = us->UploadLeaderboardScore(
        us, handle, 1, score, details.empty() ? nullptr : details.data(), static_cast<int32_t>(details.size()));
    SteamCallResult* r = Steam_BindCallResult(call, OnUploaded);
    if (r != nullptr) r->postId = postId;
}

void SendDownload(uint64_t handle, int32_t id, int32_t kind, int32_t first, int32_t last) {
    StoreUserStats* us = Stats();
    const StoreCallHandle call = us->DownloadLeaderboardEntries(us, handle, kind, first, last);
    SteamCallResult* r = Steam_BindCallResult(call, OnDownloaded);
    if (r != nullptr) r->id = id;
}

// Sends one queued request but doesn't free it: the caller has unlinked it and deletes it
// afterwards.
void Leaderboard_SendRequest(LeaderboardRequest* q, uint64_t handle) {
    if (q->upload) {
        g_pRunnerLog->Output("Sending queued LB post: %s, %d \n", q->name.c_str(), q->score);
        SendUpload(handle, q->score, q->postId, q->details);
    } else {
        g_pRunnerLog->Output("Sending queued LB get: %s, %d, %d, %d, %d \n", q->name.c_str(), q->requestId, q->kind,
                             q->first, q->last);
        SendDownload(handle, q->requestId, q->kind, q->first, q->last);
    }
}

// Settles a name lookup. An IO error repeats the same call, a hit sends the waiting requests, and
// a miss drops them and forgets the name, so a later request starts a new search.
void OnFindResult(SteamCallResult* self, const void* record, bool ioFailure) {
    StoreLeaderboardFindResult r{};
    if (!Steam_ReadRecord(record, &r)) ioFailure = true;
    SteamLeaderboard* slot = FindSlot(self->name);
    if (slot == nullptr) {
        g_pRunnerLog->Output("ERROR: failed to find entry for leaderboard: %s\n", self->name.c_str());
        return;
    }
    if (ioFailure) {
        g_pRunnerLog->Output("IO Error finding leaderboard \"%s\" - retrying\n", self->name.c_str());
        // The slot and the queue stay untouched, so waiting requests now depend on the repeated
        // call.
        SendFind(self, self->name, self->create, self->sortMethod, self->displayType);
        return;
    }
    if (r.found) {
        g_pRunnerLog->Output("found leaderboard: %s\n", self->name.c_str());
        slot->handle = r.leaderboard;
        slot->found = true;
        // Walking by the address of the link lets a node be removed without a special case for the
        // head. Each request is checked against its own slot, so those for leaderboards not yet
        // found stay queued.
        for (LeaderboardRequest** at = &s_requests; *at != nullptr;) {
            LeaderboardRequest* q = *at;
            SteamLeaderboard* s = FindSlot(q->name);
            if (s != nullptr && s->found) {
                *at = q->next;
                Leaderboard_SendRequest(q, s->handle);
                delete q;
            } else {
                at = &q->next;
            }
        }
        return;
    }
    g_pRunnerLog->Output("Failed to find leaderboard \"%s\"\n", self->name.c_str());
    for (LeaderboardRequest** at = &s_requests; *at != nullptr;) {
        LeaderboardRequest* q = *at;
        if (q->name != self->name) {
            at = &q->next;
            continue;
        }
        *at = q->next;
        // A waiting download has a context to finish: marking it done with status -1 lets
        // DownloadCompletion report the failure.
        if (!q->upload) {
            HTTP_REQ_CONTEXT* c = RequestById(q->requestId);
            if (c != nullptr) {
                c->status = -1;
                c->state = ASYNC_STATE_DONE;
            }
        }
        delete q;
    }
    *slot = s_leaderboards.back();
    // The last slot has just been copied over the removed one, so dropping the tail closes the gap
    // without shifting the rest. Order is free to change because lookup goes by name.
    s_leaderboards.pop_back();
}

bool LoggedOn() {
    StoreUser* u = g_SteamInterfaces.user;
    return u != nullptr && u->BLoggedOn(u);
}

// Shared ending of the stat setters: a change that Steam refused returns 0 and asks for no store.
double Changed(bool ok) {
    if (!ok) return 0.0;
    s_storePending = true;
    return 1.0;
}

}  // namespace

// Callbacks are registered before RequestCurrentStats so that its answer finds a handler. The
// flags are reset first too, so stats from an earlier session don't count as ready.
void Steam_UserStats_Init() {
    s_statCallbacks = new UserStatCallbacks();
    Steam_RegisterCallback(&s_statCallbacks->received, STORE_CB_USER_STATS_RECEIVED, OnStatsReceived);
    Steam_RegisterCallback(&s_statCallbacks->stored, STORE_CB_USER_STATS_STORED, OnStatsStored);
    Steam_RegisterCallback(&s_statCallbacks->achievementStored, STORE_CB_ACHIEVEMENT_STORED, OnAchievementStored);
    s_leaderboards.clear();
    // The first 64 slots need no reallocation; this is not a limit.
    s_leaderboards.reserve(64);
    s_statsReceived = false;
    s_storePending = false;
    if (Stats() != nullptr) Stats()->RequestCurrentStats(Stats());
}

// Unregisters before deleting, since the registered records live inside s_statCallbacks. With that
// pointer null, a second call skips the block.
void Steam_UserStats_Shutdown() {
    if (s_statCallbacks != nullptr) {
        Steam_UnregisterCallback(&s_statCallbacks->received);
        Steam_UnregisterCallback(&s_statCallbacks->stored);
        Steam_UnregisterCallback(&s_statCallbacks->achievementStored);
        delete s_statCallbacks;
        s_statCallbacks = nullptr;
    }
    s_leaderboards.clear();
    while (s_requests != nullptr) {
        LeaderboardRequest* q = s_requests;
        s_requests = q->next;
        delete q;
    }
    s_statsReceived = false;
}

// When StoreStats returns false the flag stays up, so the next call tries again.
void Steam_UserStats_StoreIfPending() {
    if (!s_statsReceived || !s_storePending || Stats() == nullptr) return;
    g_pRunnerLog->Output("StoreStats called\n");
    if (Stats()->StoreStats(Stats())) s_storePending = false;
}

double Steam_SetAchievement(const char* name) {
    if (!s_statsReceived || Stats() == nullptr) return 0.0;
    return Changed(Stats()->SetAchievement(Stats(), name));
}
// Gives 0 both for a locked achievement and for a failed lookup, so the game can't tell the two
// apart.
double Steam_GetAchievement(const char* name) {
    if (!s_statsReceived || Stats() == nullptr) return 0.0;
    bool achieved = false;
    return Stats()->GetAchievement(Stats(), name, &achieved) && achieved ? 1.0 : 0.0;
}
double Steam_ClearAchievement(const char* name) {
    if (!s_statsReceived || Stats() == nullptr) return 0.0;
    return Changed(Stats()->ClearAchievement(Stats(), name));
}
double Steam_SetStatInt(const char* name, int32_t value) {
    if (!s_statsReceived || Stats() == nullptr) return 0.0;
    return Changed(Stats()->SetStatInt32(Stats(), name, value));
}
double Steam_SetStatFloat(const char* name, float value) {
    if (!s_statsReceived || Stats() == nullptr) return 0.0;
    return Changed(Stats()->SetStatFloat(Stats(), name, value));
}
// Steam works out the average itself, so the caller passes the raw count and the seconds it took,
// not a finished rate.
double Steam_SetStatAvgRate(const char* name, double count, double seconds) {
    if (!s_statsReceived || Stats() == nullptr) return 0.0;
    return Changed(Stats()->UpdateAvgRateStat(Stats(), name, static_cast<float>(count), seconds));
}
double Steam_GetStatInt(const char* name) {
    if (!s_statsReceived || Stats() == nullptr) return 0.0;
    int32_t v = 0;
    return Stats()->GetStatInt32(Stats(), name, &v) ? v : 0.0;
}
double Steam_GetStatFloat(const char* name) {
    if (!s_statsReceived || Stats() == nullptr) return 0.0;
    float v = 0;
    return Stats()->GetStatFloat(Stats(), name, &v) ? v : 0.0;
}
// Raises the pending flag directly and not through Changed, so a store follows whatever
// ResetAllStats returned.
double Steam_ResetAllStats(bool achievementsToo) {
    if (!s_statsReceived || Stats() == nullptr) return 0.0;
    Stats()->ResetAllStats(Stats(), achievementsToo);
    s_storePending = true;
    return 1.0;
}
double Steam_StatsReady() { return s_statsReceived ? 1.0 : 0.0; }

// A 1 means the request was taken, not that the leaderboard exists yet. An unknown name gets a
// slot and a create call; a slot left by a plain find still gets one create; a name already found
// or already requested for creation sends nothing.
double Steam_CreateLeaderboard(const char* text, int32_t sort, int32_t display) {
    if (!LoggedOn() || Stats() == nullptr) {
        g_pRunnerLog->Output("Create leaderboard failed: must be logged on\n");
        return 0.0;
    }
    const std::string name = Cut(text);
    SteamLeaderboard* slot = FindSlot(name);
    if (slot == nullptr) {
        SteamLeaderboard fresh;
        fresh.name = name;
        fresh.createRequested = true;
        s_leaderboards.push_back(fresh);
        SendFind(nullptr, name, true, sort, display);
    } else if (!slot->found && !slot->createRequested) {
        slot->createRequested = true;
        SendFind(nullptr, name, true, sort, display);
    }
    return 1.0;
}

// Returns a post id at once, whether the score is sent now or queued until the name is resolved.
// The outcome comes later in a map with the same post_id.
double Steam_UploadScore(const char* text, int32_t score, int32_t bufferId) {
    if (!LoggedOn() || Stats() == nullptr) {
        g_pRunnerLog->Output("Upload score failed: must be logged on\n");
        return -1.0;
    }
    std::vector<int32_t> details;
    if (bufferId >= 0) {
        IBuffer* b = Buffer_Get(bufferId);
        // A bad buffer index doesn't stop the upload: the score goes out without details.
        if (b == nullptr) {
            g_pRunnerLog->Output("buffer index %d does not exist - no data will be uploaded\n", bufferId);
        } else {
            // Takes the bytes before the buffer's current position, not its full size, and holds
            // that length between 0 and m_Size.
            int32_t bytes = std::clamp(b->m_Position, 0, std::max(b->m_Size, 0));
            if (b->m_pData == nullptr) bytes = 0;
            if (bytes > kUploadDetailBytes) {
                g_pRunnerLog->Output(
                    "steam_upload_score_buffer: requested upload of %d bytes was truncated to max of 256 bytes\n",
                    bytes);
                bytes = kUploadDetailBytes;
            }
            // The zeroed area pads a partial last int: 10 bytes give (10 + 3) / 4 = 3 ints, 12
            // bytes in all, the last 2 being zero. At the limit, 256 bytes give 64 ints, so the
            // second copy stays inside the area.
            uint8_t area[kUploadDetailBytes] = {};
            if (bytes > 0) std::memcpy(area, b->m_pData, static_cast<size_t>(bytes));
            details.resize(static_cast<size_t>((bytes + 3) / 4));
            if (!details.empty()) std::memcpy(details.data(), area, details.size() * sizeof(int32_t));
        }
    }
    const int32_t postId = s_nextPostId++;
    const std::string name = Cut(text);
    uint64_t handle = 0;
    if (Leaderboard_Find(name, &handle)) {
        SendUpload(handle, score, postId, details);
    } else {
        LeaderboardRequest* q = new LeaderboardRequest();
        q->name = name;
        q->upload = true;
        q->score = score;
        q->postId = postId;
        q->details = std::move(details);
        // Goes in at the head, so the queue is walked from the newest request to the oldest.
        q->next = s_requests;
        s_requests = q;
    }
    return postId;
}

// The context is made before the name lookup, because its id has to go on the Steam call or into
// the queue and also back to the game.
double Steam_DownloadScores(const char* text, int32_t kind, int32_t first, int32_t last) {
    if (!LoggedOn() || Stats() == nullptr) {
        g_pRunnerLog->Output("Download scores failed: must be logged on\n");
        return -1.0;
    }
    HTTP_REQ_CONTEXT* c =
        new HTTP_REQ_CONTEXT(nullptr, 0, DownloadCompletion, DownloadCleanup, new LeaderboardDownload(), true);
    // Neither 1 nor -1: the outcome stays open until OnDownloaded or OnFindResult sets it.
    c->status = 0;
    const int32_t id = c->id;
    const std::string name = Cut(text);
    uint64_t handle = 0;
    if (Leaderboard_Find(name, &handle)) {
        SendDownload(handle, id, kind, first, last);
    } else {
        LeaderboardRequest* q = new LeaderboardRequest();
        q->name = name;
        q->requestId = id;
        q->kind = kind;
        q->first = first;
        q->last = last;
        q->next = s_requests;
        s_requests = q;
    }
    return id;
}

// Appends to out, leaving it unchanged for null. Bytes of 0x80 and above are copied as they are,
// so UTF-8 names survive. The cast to unsigned matters: as signed chars those bytes would be
// negative and fall under the 0x20 test.
void Leaderboard_AppendEscaped(std::string& out, const char* name) {
    if (name == nullptr) return;
    for (const char* p = name; *p != '\0'; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else {
            out += static_cast<char>(c);
        }
    }
}

// One entry for a user named Bo with score 5, rank 1 and no details gives the line { "name":"Bo" ,
// "score":5 , "rank":1 }. Commas are written before the second and later entries, so none trails
// the last.
std::string Leaderboard_EntriesText(const LeaderboardDownload& d, const char* (*personaName)(void*, uint64_t),
                                    void* context) {
    std::string out = "{\n\"entries\": [\n";
    const int32_t count = std::clamp(d.entryCount, 0, kLeaderboardMaxEntries);
    for (int32_t i = 0; i < count; ++i) {
        const StoreLeaderboardEntry& e = d.entries[i];
        if (i > 0) out += ",\n";
        out += "{ \"name\":\"";
        Leaderboard_AppendEscaped(out, personaName != nullptr ? personaName(context, e.user) : nullptr);
        // The longest case fits: 22 fixed characters, two ints of up to 11 characters and the
        // terminator make 45.
        char numbers[64];
        std::snprintf(numbers, sizeof numbers, "\" , \"score\":%d , \"rank\":%d", e.score, e.globalRank);
        out += numbers;
        const int32_t kept = std::clamp(d.details[i][0], 0, kLeaderboardMaxDetails);
        if (kept > 0) {
            uint8_t bytes[kLeaderboardMaxDetails * 4];
            std::memcpy(bytes, &d.details[i][1], static_cast<size_t>(kept) * 4);
            // Base64 writes 4 characters for each started group of 3 bytes: 256 bytes need (256 +
            // 2) / 3 = 86 groups, so 344 characters plus the terminator.
            char base64[(kLeaderboardMaxDetails * 4 + 2) / 3 * 4 + 1];
            Base64_Encode(bytes, kept * 4, base64);
            out += ", \"data\":\"";
            out += base64;
            out += "\" }";
        } else {
            out += " }";
        }
        if (i == count - 1) out += "\n";
    }
    out += "]}";
    return out;
}
