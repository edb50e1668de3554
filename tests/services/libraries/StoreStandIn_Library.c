// A stand-in for the store service's client library, built with the tests and copied beside a
// game as steam_api.so. A JSON fixture (the file named by KORVANE_STORE_FIXTURE) sets what it
// answers; every call appends a line to the file named by KORVANE_STORE_LOG. Results are
// delivered by SteamAPI_RunCallbacks after "pumps" calls of it (1 unless the fixture says).
// Built three ways: whole, without SteamAPI_Shutdown (STANDIN_LACKS_SHUTDOWN) and without the
// version export (STANDIN_LACKS_VERSION).
#include <json-c/json.h>
#include <inttypes.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "host/Host_StoreClient.h"

#define EXPORT __attribute__((visibility("default")))

static json_object* s_fixture;

static void Log(const char* format, ...) {
    const char* path = getenv("KORVANE_STORE_LOG");
    if (path == NULL) return;
    FILE* file = fopen(path, "a");
    if (file == NULL) return;
    va_list list;
    va_start(list, format);
    vfprintf(file, format, list);
    va_end(list);
    fputc('\n', file);
    fclose(file);
}

static json_object* Fixture(void) {
    if (s_fixture == NULL) {
        const char* path = getenv("KORVANE_STORE_FIXTURE");
        if (path != NULL) s_fixture = json_object_from_file(path);
        if (s_fixture == NULL) s_fixture = json_object_new_object();
    }
    return s_fixture;
}
static json_object* Get(json_object* o, const char* key) {
    json_object* v = NULL;
    if (o == NULL || !json_object_object_get_ex(o, key, &v)) return NULL;
    return v;
}
static json_object* Key(const char* key) { return Get(Fixture(), key); }
static int64_t IntOr(json_object* o, int64_t fallback) { return o != NULL ? json_object_get_int64(o) : fallback; }
static uint64_t U64Or(json_object* o, uint64_t fallback) {
    if (o == NULL) return fallback;
    if (json_object_is_type(o, json_type_string)) return strtoull(json_object_get_string(o), NULL, 10);
    return (uint64_t)json_object_get_int64(o);
}
static const char* TextOr(json_object* o, const char* fallback) {
    return o != NULL ? json_object_get_string(o) : fallback;
}
static int BoolOr(json_object* o, int fallback) { return o != NULL ? json_object_get_boolean(o) : fallback; }
static const char* Shown(const char* t) { return t != NULL ? t : "(null)"; }

// Whether the named call fails now: "fail": {"Name": n} fails its next n calls (-1: every call).
static int Fails(const char* name) {
    json_object* counts = Key("fail");
    json_object* n = Get(counts, name);
    if (n == NULL) return 0;
    int64_t left = json_object_get_int64(n);
    if (left == 0) return 0;
    if (left > 0) json_object_object_add(counts, name, json_object_new_int64(left - 1));
    return 1;
}
static int IoFails(const char* name) {
    json_object* counts = Key("io_fail");
    json_object* n = Get(counts, name);
    if (n == NULL) return 0;
    int64_t left = json_object_get_int64(n);
    if (left == 0) return 0;
    if (left > 0) json_object_object_add(counts, name, json_object_new_int64(left - 1));
    return 1;
}

// ---- results waiting for a pump ----
typedef struct Pending {
    struct Pending* next;
    int32_t callback;  // a callback number, or 0 for a call result
    StoreCallHandle call;
    void* record;
    uint32_t size;
    bool io;
    int64_t pumps;
} Pending;
static Pending* s_pending;
static StoreCallHandle s_nextCall = 1000;

typedef struct {
    StoreHolder* holder;
    int32_t number;
    StoreCallHandle call;
} Registration;
static Registration s_registered[256];
static int s_registeredCount;

static void Queue(int32_t callback, StoreCallHandle call, const void* record, uint32_t size, bool io) {
    Pending* p = calloc(1, sizeof *p);
    p->callback = callback;
    p->call = call;
    p->record = malloc(size);
    memcpy(p->record, record, size);
    p->size = size;
    // "short": {"1106": n} gives records of that number a size n bytes short.
    char number[16];
    snprintf(number, sizeof number, "%d", callback);
    json_object* shorter = Get(Key("short"), number);
    if (shorter != NULL) *(uint32_t*)p->record = size - (uint32_t)json_object_get_int64(shorter);
    p->io = io;
    p->pumps = IntOr(Key("pumps"), 1);
    Pending** at = &s_pending;
    while (*at != NULL) at = &(*at)->next;
    *at = p;
}
// A call answering later with its record (io per "io_fail" of the call's name); 0 when the
// fixture fails the call.
static StoreCallHandle Answer(const char* name, int32_t number, const void* record, uint32_t size) {
    if (Fails(name)) return 0;
    StoreCallHandle call = s_nextCall++;
    Queue(number, call, record, size, IoFails(name));
    // Call results go by handle: the number only names the record.
    Pending* p = s_pending;
    while (p->next != NULL) p = p->next;
    p->callback = -number;
    return call;
}

// ---- the interfaces ----
static bool U_BLoggedOn(StoreUser* self) {
    (void)self;
    Log("BLoggedOn");
    return BoolOr(Key("logged_on"), 1);
}
static uint64_t U_GetSteamID(StoreUser* self) {
    (void)self;
    Log("GetSteamID");
    return U64Or(Key("steam_id"), 76561197960287930ull);
}
static StoreUser s_user = {U_BLoggedOn, U_GetSteamID};

static const char* F_GetPersonaName(StoreFriends* self) {
    (void)self;
    Log("GetPersonaName");
    return TextOr(Key("persona"), "Player");
}
static const char* F_GetFriendPersonaName(StoreFriends* self, uint64_t user) {
    (void)self;
    Log("GetFriendPersonaName %" PRIu64, user);
    char id[32];
    snprintf(id, sizeof id, "%" PRIu64, user);
    return TextOr(Get(Key("personas"), id), "");
}
static bool F_RequestUserInformation(StoreFriends* self, uint64_t user, bool nameOnly) {
    (void)self;
    Log("RequestUserInformation %" PRIu64 " %d", user, nameOnly);
    char id[32];
    snprintf(id, sizeof id, "%" PRIu64, user);
    return Get(Key("personas"), id) == NULL;
}
static void F_ActivateGameOverlay(StoreFriends* self, const char* dialog) {
    (void)self;
    Log("ActivateGameOverlay %s", Shown(dialog));
}
static void F_ActivateGameOverlayToWebPage(StoreFriends* self, const char* url) {
    (void)self;
    Log("ActivateGameOverlayToWebPage %s", Shown(url));
}
static void F_ActivateGameOverlayToUser(StoreFriends* self, const char* dialog, uint64_t user) {
    (void)self;
    Log("ActivateGameOverlayToUser %s %" PRIu64, Shown(dialog), user);
}
static void F_ActivateGameOverlayToStore(StoreFriends* self, uint32_t app, int32_t flag) {
    (void)self;
    Log("ActivateGameOverlayToStore %u %d", app, flag);
}
static StoreFriends s_friends = {F_GetPersonaName,
                                 F_GetFriendPersonaName,
                                 F_RequestUserInformation,
                                 F_ActivateGameOverlay,
                                 F_ActivateGameOverlayToWebPage,
                                 F_ActivateGameOverlayToUser,
                                 F_ActivateGameOverlayToStore};

static uint32_t AppId(void) { return (uint32_t)IntOr(Key("app_id"), 480); }
static uint32_t T_GetAppID(StoreUtils* self) {
    (void)self;
    return AppId();
}
static bool T_IsOverlayEnabled(StoreUtils* self) {
    (void)self;
    Log("IsOverlayEnabled");
    return BoolOr(Key("overlay_enabled"), 1);
}
static StoreUtils s_utils = {T_GetAppID, T_IsOverlayEnabled};

// -- stats --
static bool S_RequestCurrentStats(StoreUserStats* self) {
    (void)self;
    Log("RequestCurrentStats");
    StoreUserStatsReceived r = {sizeof r, (uint64_t)IntOr(Key("stats_game_id"), AppId()),
                                (int32_t)IntOr(Key("stats_result"), 1)};
    Queue(STORE_CB_USER_STATS_RECEIVED, 0, &r, sizeof r, false);
    return true;
}
static json_object* Table(const char* key) {
    json_object* t = Key(key);
    if (t == NULL) {
        t = json_object_new_object();
        json_object_object_add(Fixture(), key, t);
    }
    return t;
}
static bool S_SetAchievement(StoreUserStats* self, const char* name) {
    (void)self;
    Log("SetAchievement %s", name);
    if (Fails("SetAchievement")) return false;
    json_object_object_add(Table("achievements"), name, json_object_new_boolean(1));
    return true;
}
static bool S_GetAchievement(StoreUserStats* self, const char* name, bool* achieved) {
    (void)self;
    Log("GetAchievement %s", name);
    json_object* v = Get(Key("achievements"), name);
    if (v == NULL) return false;
    *achieved = json_object_get_boolean(v);
    return true;
}
static bool S_ClearAchievement(StoreUserStats* self, const char* name) {
    (void)self;
    Log("ClearAchievement %s", name);
    if (Fails("ClearAchievement")) return false;
    json_object_object_add(Table("achievements"), name, json_object_new_boolean(0));
    return true;
}
static bool S_SetStatInt32(StoreUserStats* self, const char* name, int32_t value) {
    (void)self;
    Log("SetStatInt32 %s %d", name, value);
    if (Fails("SetStat")) return false;
    json_object_object_add(Table("stats"), name, json_object_new_int64(value));
    return true;
}
static bool S_SetStatFloat(StoreUserStats* self, const char* name, float value) {
    (void)self;
    Log("SetStatFloat %s %g", name, value);
    if (Fails("SetStat")) return false;
    json_object_object_add(Table("stats"), name, json_object_new_double(value));
    return true;
}
static bool S_UpdateAvgRateStat(StoreUserStats* self, const char* name, float count, double seconds) {
    (void)self;
    Log("UpdateAvgRateStat %s %g %g", name, count, seconds);
    if (Fails("SetStat")) return false;
    json_object_object_add(Table("stats"), name, json_object_new_double(seconds > 0 ? count / seconds : 0));
    return true;
}
static bool S_GetStatInt32(StoreUserStats* self, const char* name, int32_t* value) {
    (void)self;
    Log("GetStatInt32 %s", name);
    json_object* v = Get(Key("stats"), name);
    if (v == NULL) return false;
    *value = (int32_t)json_object_get_int64(v);
    return true;
}
static bool S_GetStatFloat(StoreUserStats* self, const char* name, float* value) {
    (void)self;
    Log("GetStatFloat %s", name);
    json_object* v = Get(Key("stats"), name);
    if (v == NULL) return false;
    *value = (float)json_object_get_double(v);
    return true;
}
static bool S_ResetAllStats(StoreUserStats* self, bool achievementsToo) {
    (void)self;
    Log("ResetAllStats %d", achievementsToo);
    return true;
}
static bool S_StoreStats(StoreUserStats* self) {
    (void)self;
    Log("StoreStats");
    if (Fails("StoreStats")) return false;
    StoreUserStatsStored r = {sizeof r, AppId(), (int32_t)IntOr(Key("store_result"), 1)};
    Queue(STORE_CB_USER_STATS_STORED, 0, &r, sizeof r, false);
    return true;
}
// Leaderboards are numbered from 1 in the fixture's order.
static json_object* Board(uint64_t handle, const char** name) {
    uint64_t i = 1;
    json_object_object_foreach(Table("leaderboards"), key, value) {
        if (i++ == handle) {
            if (name != NULL) *name = key;
            return value;
        }
    }
    return NULL;
}
static uint64_t BoardHandle(const char* name) {
    uint64_t i = 1;
    json_object_object_foreach(Table("leaderboards"), key, value) {
        (void)value;
        if (strcmp(key, name) == 0) return i;
        ++i;
    }
    return 0;
}
static StoreCallHandle Find(const char* call, const char* name, bool create) {
    uint64_t handle = BoardHandle(name);
    if (handle == 0 && create) {
        json_object_object_add(Table("leaderboards"), name, json_object_new_object());
        handle = BoardHandle(name);
    }
    StoreLeaderboardFindResult r = {sizeof r, handle, handle != 0};
    return Answer(call, STORE_CB_LEADERBOARD_FIND, &r, sizeof r);
}
static StoreCallHandle S_FindLeaderboard(StoreUserStats* self, const char* name) {
    (void)self;
    Log("FindLeaderboard %s", name);
    return Find("FindLeaderboard", name, false);
}
static StoreCallHandle S_FindOrCreateLeaderboard(StoreUserStats* self, const char* name, int32_t sort,
                                                 int32_t display) {
    (void)self;
    Log("FindOrCreateLeaderboard %s %d %d", name, sort, display);
    return Find("FindOrCreateLeaderboard", name, true);
}
static const char* S_GetLeaderboardName(StoreUserStats* self, uint64_t handle) {
    (void)self;
    const char* name = "";
    Board(handle, &name);
    return name;
}
static StoreCallHandle S_UploadLeaderboardScore(StoreUserStats* self, uint64_t handle, int32_t method, int32_t score,
                                                const int32_t* details, int32_t count) {
    (void)self;
    char line[2048];
    int at = snprintf(line, sizeof line, "UploadLeaderboardScore %" PRIu64 " %d %d %d", handle, method, score, count);
    for (int32_t i = 0; i < count && at < (int)sizeof line - 16; ++i)
        at += snprintf(line + at, sizeof line - at, " %d", details[i]);
    Log("%s", line);
    json_object* board = Board(handle, NULL);
    StoreLeaderboardUploaded r = {sizeof r, (uint8_t)BoolOr(Get(board, "upload_success"), 1), handle, score,
                                  (uint8_t)BoolOr(Get(board, "score_changed"), 1)};
    return Answer("UploadLeaderboardScore", STORE_CB_LEADERBOARD_UPLOADED, &r, sizeof r);
}
static StoreCallHandle S_DownloadLeaderboardEntries(StoreUserStats* self, uint64_t handle, int32_t kind, int32_t first,
                                                    int32_t last) {
    (void)self;
    Log("DownloadLeaderboardEntries %" PRIu64 " %d %d %d", handle, kind, first, last);
    json_object* board = Board(handle, NULL);
    json_object* entries = Get(board, "entries");
    int32_t n = entries != NULL ? (int32_t)json_object_array_length(entries) : 0;
    StoreLeaderboardDownloaded r = {sizeof r, handle, handle, (int32_t)IntOr(Get(board, "entry_count"), n)};
    return Answer("DownloadLeaderboardEntries", STORE_CB_LEADERBOARD_DOWNLOADED, &r, sizeof r);
}
static bool S_GetDownloadedLeaderboardEntry(StoreUserStats* self, uint64_t entries, int32_t index,
                                            StoreLeaderboardEntry* entry, int32_t* details, int32_t maxDetails) {
    (void)self;
    Log("GetDownloadedLeaderboardEntry %" PRIu64 " %d %d", entries, index, maxDetails);
    json_object* list = Get(Board(entries, NULL), "entries");
    int32_t n = list != NULL ? (int32_t)json_object_array_length(list) : 0;
    // Past the listed entries: copies of the last one.
    if (n == 0) return false;
    json_object* e = json_object_array_get_idx(list, (size_t)(index < n ? index : n - 1));
    json_object* d = Get(e, "details");
    int32_t count = d != NULL ? (int32_t)json_object_array_length(d) : 0;
    entry->user = U64Or(Get(e, "user"), 0);
    entry->globalRank = (int32_t)IntOr(Get(e, "rank"), index + 1);
    entry->score = (int32_t)IntOr(Get(e, "score"), 0);
    entry->detailCount = (int32_t)IntOr(Get(e, "detail_count"), count);
    entry->ugc = 0;
    for (int32_t i = 0; i < count && i < maxDetails; ++i)
        details[i] = (int32_t)json_object_get_int64(json_object_array_get_idx(d, (size_t)i));
    return true;
}
static StoreUserStats s_stats = {S_RequestCurrentStats,
                                 S_SetAchievement,
                                 S_GetAchievement,
                                 S_ClearAchievement,
                                 S_SetStatInt32,
                                 S_SetStatFloat,
                                 S_UpdateAvgRateStat,
                                 S_GetStatInt32,
                                 S_GetStatFloat,
                                 S_ResetAllStats,
                                 S_StoreStats,
                                 S_FindLeaderboard,
                                 S_FindOrCreateLeaderboard,
                                 S_GetLeaderboardName,
                                 S_UploadLeaderboardScore,
                                 S_DownloadLeaderboardEntries,
                                 S_GetDownloadedLeaderboardEntry};

static const char* A_GetCurrentGameLanguage(StoreApps* self) {
    (void)self;
    Log("GetCurrentGameLanguage");
    return TextOr(Key("language"), "english");
}
static const char* A_GetAvailableGameLanguages(StoreApps* self) {
    (void)self;
    Log("GetAvailableGameLanguages");
    return TextOr(Key("languages"), "english");
}
static StoreApps s_apps = {A_GetCurrentGameLanguage, A_GetAvailableGameLanguages};

// -- cloud files: "cloud": {"name": "contents"} --
static bool R_IsCloudEnabledForApp(StoreRemoteStorage* self) {
    (void)self;
    Log("IsCloudEnabledForApp");
    return BoolOr(Key("cloud_app"), 1);
}
static bool R_IsCloudEnabledForAccount(StoreRemoteStorage* self) {
    (void)self;
    Log("IsCloudEnabledForAccount");
    return BoolOr(Key("cloud_account"), 1);
}
static bool R_FilePersisted(StoreRemoteStorage* self, const char* name) {
    (void)self;
    Log("FilePersisted %s", name);
    return Get(Key("cloud"), name) != NULL;
}
static bool R_GetQuota(StoreRemoteStorage* self, int32_t* total, int32_t* available) {
    (void)self;
    Log("GetQuota");
    *total = (int32_t)IntOr(Key("quota_total"), 1000000);
    *available = (int32_t)IntOr(Key("quota_free"), 999000);
    return true;
}
static bool R_FileForget(StoreRemoteStorage* self, const char* name) {
    (void)self;
    Log("FileForget %s", name);
    return true;
}
static bool R_FileWrite(StoreRemoteStorage* self, const char* name, const void* data, int32_t size) {
    (void)self;
    Log("FileWrite %s %d %.*s", name, size, size, (const char*)data);
    if (Fails("FileWrite")) return false;
    json_object_object_add(Table("cloud"), name, json_object_new_string_len((const char*)data, size));
    return true;
}
static bool R_SetSyncPlatforms(StoreRemoteStorage* self, const char* name, int32_t platforms) {
    (void)self;
    Log("SetSyncPlatforms %s %d", name, platforms);
    return true;
}
static bool R_FileExists(StoreRemoteStorage* self, const char* name) {
    (void)self;
    Log("FileExists %s", name);
    return Get(Key("cloud"), name) != NULL;
}
static int32_t R_GetFileSize(StoreRemoteStorage* self, const char* name) {
    (void)self;
    Log("GetFileSize %s", name);
    json_object* f = Get(Key("cloud"), name);
    return f != NULL ? json_object_get_string_len(f) : 0;
}
static int32_t R_FileRead(StoreRemoteStorage* self, const char* name, void* data, int32_t size) {
    (void)self;
    Log("FileRead %s %d", name, size);
    json_object* f = Get(Key("cloud"), name);
    if (f == NULL || Fails("FileRead")) return 0;
    int32_t n = json_object_get_string_len(f);
    if (n > size) n = size;
    memcpy(data, json_object_get_string(f), (size_t)n);
    return n;
}
static bool R_FileDelete(StoreRemoteStorage* self, const char* name) {
    (void)self;
    Log("FileDelete %s", name);
    if (Get(Key("cloud"), name) == NULL) return false;
    json_object_object_del(Key("cloud"), name);
    return true;
}
static StoreCallHandle R_FileShare(StoreRemoteStorage* self, const char* name) {
    (void)self;
    Log("FileShare %s", name);
    StoreFileShareResult r = {sizeof r, (int32_t)IntOr(Key("share_result"), 1), 77};
    return Answer("FileShare", STORE_CB_FILE_SHARE_RESULT, &r, sizeof r);
}
static StoreCallHandle R_PublishWorkshopFile(StoreRemoteStorage* self, const char* file, const char* preview,
                                             uint32_t app, const char* title, const char* description,
                                             int32_t visibility, const char* const* tags, int32_t tagCount,
                                             int32_t fileType) {
    (void)self;
    (void)tags;
    Log("PublishWorkshopFile %s|%s|%u|%s|%s|%d|%d|%d", file, preview, app, title, description, visibility, tagCount,
        fileType);
    StorePublishFileResult r = {sizeof r, (int32_t)IntOr(Key("publish_result"), 1), 99};
    return Answer("PublishWorkshopFile", STORE_CB_PUBLISH_FILE_RESULT, &r, sizeof r);
}
static StoreCallHandle R_UGCDownloadToLocation(StoreRemoteStorage* self, uint64_t ugc, const char* location,
                                               uint32_t priority) {
    (void)self;
    Log("UGCDownloadToLocation %" PRIu64 " %s %u", ugc, location, priority);
    StoreUGCDownloadResult r;
    memset(&r, 0, sizeof r);
    r.size = sizeof r;
    r.result = 1;
    r.file = ugc;
    r.appId = AppId();
    snprintf(r.fileName, sizeof r.fileName, "%s", TextOr(Key("download_name"), "item.dat"));
    return Answer("UGCDownloadToLocation", STORE_CB_UGC_DOWNLOAD, &r, sizeof r);
}
static StoreRemoteStorage s_storage = {R_IsCloudEnabledForApp, R_IsCloudEnabledForAccount,
                                       R_FilePersisted,        R_GetQuota,
                                       R_FileForget,           R_FileWrite,
                                       R_SetSyncPlatforms,     R_FileExists,
                                       R_GetFileSize,          R_FileRead,
                                       R_FileDelete,           R_FileShare,
                                       R_PublishWorkshopFile,  R_UGCDownloadToLocation};

static void C_HookScreenshots(StoreScreenshots* self, bool hook) {
    (void)self;
    Log("HookScreenshots %d", hook);
}
static uint32_t C_AddScreenshotToLibrary(StoreScreenshots* self, const char* file, const char* thumbnail, int32_t w,
                                         int32_t h) {
    (void)self;
    Log("AddScreenshotToLibrary %s %s %d %d", file, Shown(thumbnail), w, h);
    return (uint32_t)IntOr(Key("screenshot_handle"), 4000000000ll);
}
static StoreScreenshots s_screenshots = {C_HookScreenshots, C_AddScreenshotToLibrary};

// -- workshop: "items": {"id": {"state", "folder", "size", "downloaded", "total"}} --
static json_object* Item(uint64_t id) {
    char key[32];
    snprintf(key, sizeof key, "%" PRIu64, id);
    return Get(Key("items"), key);
}
static uint32_t G_GetNumSubscribedItems(StoreUGC* self) {
    (void)self;
    Log("GetNumSubscribedItems");
    json_object* s = Key("subscribed");
    return (uint32_t)IntOr(Key("subscribed_count"), s != NULL ? (int64_t)json_object_array_length(s) : 0);
}
static uint32_t G_GetSubscribedItems(StoreUGC* self, uint64_t* ids, uint32_t max) {
    (void)self;
    Log("GetSubscribedItems %u", max);
    json_object* s = Key("subscribed");
    uint32_t n = s != NULL ? (uint32_t)json_object_array_length(s) : 0;
    for (uint32_t i = 0; i < n && i < max; ++i) ids[i] = U64Or(json_object_array_get_idx(s, i), 0);
    return (uint32_t)IntOr(Key("subscribed_answer"), n < max ? n : max);
}
static uint32_t G_GetItemState(StoreUGC* self, uint64_t item) {
    (void)self;
    Log("GetItemState %" PRIu64, item);
    return (uint32_t)IntOr(Get(Item(item), "state"), 0);
}
static bool G_GetItemInstallInfo(StoreUGC* self, uint64_t item, uint64_t* size, char* folder, uint32_t room,
                                 uint32_t* stamp) {
    (void)self;
    Log("GetItemInstallInfo %" PRIu64 " %u", item, room);
    json_object* it = Item(item);
    json_object* f = Get(it, "folder");
    if (f == NULL) return false;
    *size = U64Or(Get(it, "size"), 0);
    *stamp = 0;
    // "unended": fills the whole room without an end.
    if (BoolOr(Get(it, "unended"), 0))
        memset(folder, 'x', room);
    else
        snprintf(folder, room, "%s", json_object_get_string(f));
    return true;
}
static bool G_GetItemDownloadInfo(StoreUGC* self, uint64_t item, uint64_t* downloaded, uint64_t* total) {
    (void)self;
    Log("GetItemDownloadInfo %" PRIu64, item);
    json_object* it = Item(item);
    if (Get(it, "total") == NULL) return false;
    *downloaded = U64Or(Get(it, "downloaded"), 0);
    *total = U64Or(Get(it, "total"), 0);
    return true;
}
static StoreCallHandle G_CreateItem(StoreUGC* self, uint32_t app, int32_t type) {
    (void)self;
    Log("CreateItem %u %d", app, type);
    StoreCreateItemResult r = {sizeof r, 1, U64Or(Key("created_item"), 5000000000ull), 1};
    return Answer("CreateItem", STORE_CB_CREATE_ITEM, &r, sizeof r);
}
static uint64_t G_StartItemUpdate(StoreUGC* self, uint32_t app, uint64_t item) {
    (void)self;
    Log("StartItemUpdate %u %" PRIu64, app, item);
    return 9000000000ull + item;
}
static bool G_SetItemTitle(StoreUGC* self, uint64_t u, const char* t) {
    (void)self;
    Log("SetItemTitle %" PRIu64 " %s", u, t);
    return !Fails("SetItemTitle");
}
static bool G_SetItemDescription(StoreUGC* self, uint64_t u, const char* t) {
    (void)self;
    Log("SetItemDescription %" PRIu64 " %s", u, t);
    return true;
}
static bool G_SetItemVisibility(StoreUGC* self, uint64_t u, int32_t v) {
    (void)self;
    Log("SetItemVisibility %" PRIu64 " %d", u, v);
    return true;
}
static bool G_SetItemTags(StoreUGC* self, uint64_t u, const char* const* tags, int32_t count) {
    (void)self;
    char line[1024];
    int at = snprintf(line, sizeof line, "SetItemTags %" PRIu64 " %d", u, count);
    for (int32_t i = 0; i < count && at < (int)sizeof line - 64; ++i)
        at += snprintf(line + at, sizeof line - at, " %s", tags[i]);
    Log("%s", line);
    return true;
}
static bool G_SetItemContent(StoreUGC* self, uint64_t u, const char* folder) {
    (void)self;
    Log("SetItemContent %" PRIu64 " %s", u, folder);
    return true;
}
static bool G_SetItemPreview(StoreUGC* self, uint64_t u, const char* file) {
    (void)self;
    Log("SetItemPreview %" PRIu64 " %s", u, file);
    return true;
}
static StoreCallHandle G_SubmitItemUpdate(StoreUGC* self, uint64_t u, const char* note) {
    (void)self;
    Log("SubmitItemUpdate %" PRIu64 " %s", u, note);
    StoreSubmitItemUpdateResult r = {sizeof r, 1, 0};
    return Answer("SubmitItemUpdate", STORE_CB_SUBMIT_ITEM_UPDATE, &r, sizeof r);
}
static int32_t G_GetItemUpdateProgress(StoreUGC* self, uint64_t u, uint64_t* processed, uint64_t* total) {
    (void)self;
    Log("GetItemUpdateProgress %" PRIu64, u);
    *processed = 10;
    *total = 20;
    return (int32_t)IntOr(Key("update_status"), 3);
}
static StoreCallHandle G_SubscribeItem(StoreUGC* self, uint64_t item) {
    (void)self;
    Log("SubscribeItem %" PRIu64, item);
    StoreSubscribeItemResult r = {sizeof r, 1, item};
    return Answer("SubscribeItem", STORE_CB_SUBSCRIBE_ITEM, &r, sizeof r);
}
static StoreCallHandle G_UnsubscribeItem(StoreUGC* self, uint64_t item) {
    (void)self;
    Log("UnsubscribeItem %" PRIu64, item);
    StoreSubscribeItemResult r = {sizeof r, 1, item};
    return Answer("UnsubscribeItem", STORE_CB_UNSUBSCRIBE_ITEM, &r, sizeof r);
}
static void FillDetails(StoreUGCDetails* d, uint64_t item) {
    memset(d, 0, sizeof *d);
    d->publishedFileId = item;
    d->result = 1;
    d->creatorAppId = AppId();
    d->consumerAppId = AppId();
    snprintf(d->title, sizeof d->title, "Item %" PRIu64, item);
    snprintf(d->description, sizeof d->description, "About %" PRIu64, item);
    d->ownerId = 76561197960287930ull;
    d->votesUp = 4000000000u;
    snprintf(d->tags, sizeof d->tags, "a,b");
    d->score = 0.5f;
}
static StoreCallHandle G_RequestUGCDetails(StoreUGC* self, uint64_t item, uint32_t age) {
    (void)self;
    Log("RequestUGCDetails %" PRIu64 " %u", item, age);
    StoreUGCDetailsResult* r = calloc(1, sizeof *r);
    r->size = sizeof *r;
    FillDetails(&r->details, item);
    r->cachedData = 1;
    StoreCallHandle call = Answer("RequestUGCDetails", STORE_CB_UGC_DETAILS, r, sizeof *r);
    free(r);
    return call;
}
static uint64_t G_CreateQueryUserUGCRequest(StoreUGC* self, uint32_t account, int32_t list, int32_t match, int32_t sort,
                                            uint32_t creator, uint32_t consumer, uint32_t page) {
    (void)self;
    Log("CreateQueryUserUGCRequest %u %d %d %d %u %u %u", account, list, match, sort, creator, consumer, page);
    return 7000000000ull + page;
}
static uint64_t G_CreateQueryAllUGCRequest(StoreUGC* self, int32_t type, int32_t match, uint32_t creator,
                                           uint32_t consumer, uint32_t page) {
    (void)self;
    Log("CreateQueryAllUGCRequest %d %d %u %u %u", type, match, creator, consumer, page);
    return 8000000000ull + page;
}
#define SETTER_TEXT(Name)                                             \
    static bool G_##Name(StoreUGC* self, uint64_t q, const char* t) { \
        (void)self;                                                   \
        Log(#Name " %" PRIu64 " %s", q, t);                           \
        return true;                                                  \
    }
#define SETTER_VALUE(Name, Type)                               \
    static bool G_##Name(StoreUGC* self, uint64_t q, Type v) { \
        (void)self;                                            \
        Log(#Name " %" PRIu64 " %u", q, (unsigned)v);          \
        return true;                                           \
    }
SETTER_TEXT(SetCloudFileNameFilter)
SETTER_VALUE(SetMatchAnyTag, bool)
SETTER_TEXT(SetSearchText)
SETTER_VALUE(SetRankedByTrendDays, uint32_t)
SETTER_TEXT(AddRequiredTag)
SETTER_TEXT(AddExcludedTag)
SETTER_VALUE(SetReturnLongDescription, bool)
SETTER_VALUE(SetReturnTotalOnly, bool)
SETTER_VALUE(SetAllowCachedResponse, uint32_t)
static StoreCallHandle G_SendQueryUGCRequest(StoreUGC* self, uint64_t q) {
    (void)self;
    Log("SendQueryUGCRequest %" PRIu64, q);
    StoreUGCQueryCompleted r = {
        sizeof r, q, 1, (uint32_t)IntOr(Key("query_results"), 2), (uint32_t)IntOr(Key("query_total"), 2), 0};
    return Answer("SendQueryUGCRequest", STORE_CB_UGC_QUERY, &r, sizeof r);
}
static bool G_GetQueryUGCResult(StoreUGC* self, uint64_t q, uint32_t index, StoreUGCDetails* d) {
    (void)self;
    Log("GetQueryUGCResult %" PRIu64 " %u", q, index);
    json_object* missing = Key("query_missing");
    for (size_t i = 0; missing != NULL && i < json_object_array_length(missing); ++i)
        if ((uint32_t)json_object_get_int64(json_object_array_get_idx(missing, i)) == index) return false;
    FillDetails(d, 100 + index);
    return true;
}
static bool G_ReleaseQueryUGCRequest(StoreUGC* self, uint64_t q) {
    (void)self;
    Log("ReleaseQueryUGCRequest %" PRIu64, q);
    return true;
}
static StoreUGC s_ugc = {G_GetNumSubscribedItems,
                         G_GetSubscribedItems,
                         G_GetItemState,
                         G_GetItemInstallInfo,
                         G_GetItemDownloadInfo,
                         G_CreateItem,
                         G_StartItemUpdate,
                         G_SetItemTitle,
                         G_SetItemDescription,
                         G_SetItemVisibility,
                         G_SetItemTags,
                         G_SetItemContent,
                         G_SetItemPreview,
                         G_SubmitItemUpdate,
                         G_GetItemUpdateProgress,
                         G_SubscribeItem,
                         G_UnsubscribeItem,
                         G_RequestUGCDetails,
                         G_CreateQueryUserUGCRequest,
                         G_CreateQueryAllUGCRequest,
                         G_SetCloudFileNameFilter,
                         G_SetMatchAnyTag,
                         G_SetSearchText,
                         G_SetRankedByTrendDays,
                         G_AddRequiredTag,
                         G_AddExcludedTag,
                         G_SetReturnLongDescription,
                         G_SetReturnTotalOnly,
                         G_SetAllowCachedResponse,
                         G_SendQueryUGCRequest,
                         G_GetQueryUGCResult,
                         G_ReleaseQueryUGCRequest};

// ---- the client: "versions" lists the versions offered (all when absent) ----
static void* Offered(void* table, const char* what, const char* version) {
    Log("Get%s %s", what, version);
    json_object* list = Key("versions");
    if (list == NULL) return table;
    for (size_t i = 0; i < json_object_array_length(list); ++i)
        if (strcmp(json_object_get_string(json_object_array_get_idx(list, i)), version) == 0) return table;
    return NULL;
}
static StoreUser* K_GetUser(StoreClient* c, StoreUserHandle u, StorePipeHandle p, const char* v) {
    (void)c, (void)u, (void)p;
    return Offered(&s_user, "User", v);
}
static StoreFriends* K_GetFriends(StoreClient* c, StoreUserHandle u, StorePipeHandle p, const char* v) {
    (void)c, (void)u, (void)p;
    return Offered(&s_friends, "Friends", v);
}
static StoreUtils* K_GetUtils(StoreClient* c, StorePipeHandle p, const char* v) {
    (void)c, (void)p;
    return Offered(&s_utils, "Utils", v);
}
static StoreUserStats* K_GetUserStats(StoreClient* c, StoreUserHandle u, StorePipeHandle p, const char* v) {
    (void)c, (void)u, (void)p;
    return Offered(&s_stats, "UserStats", v);
}
static StoreApps* K_GetApps(StoreClient* c, StoreUserHandle u, StorePipeHandle p, const char* v) {
    (void)c, (void)u, (void)p;
    return Offered(&s_apps, "Apps", v);
}
static StoreRemoteStorage* K_GetRemoteStorage(StoreClient* c, StoreUserHandle u, StorePipeHandle p, const char* v) {
    (void)c, (void)u, (void)p;
    return Offered(&s_storage, "RemoteStorage", v);
}
static StoreScreenshots* K_GetScreenshots(StoreClient* c, StoreUserHandle u, StorePipeHandle p, const char* v) {
    (void)c, (void)u, (void)p;
    return Offered(&s_screenshots, "Screenshots", v);
}
static StoreUGC* K_GetUGC(StoreClient* c, StoreUserHandle u, StorePipeHandle p, const char* v) {
    (void)c, (void)u, (void)p;
    return Offered(&s_ugc, "UGC", v);
}
static StoreWarningHook s_warning;
static void K_SetWarningMessageHook(StoreClient* c, StoreWarningHook hook) {
    (void)c;
    Log("SetWarningMessageHook");
    s_warning = hook;
}
static StoreClient s_client = {K_GetUser,          K_GetFriends,     K_GetUtils, K_GetUserStats,         K_GetApps,
                               K_GetRemoteStorage, K_GetScreenshots, K_GetUGC,   K_SetWarningMessageHook};

// ---- entry points ----
#ifndef STANDIN_LACKS_VERSION
EXPORT uint32_t KorvaneStore_InterfaceVersion(void) {
    Log("KorvaneStore_InterfaceVersion");
    return (uint32_t)IntOr(Key("interface_version"), STORE_CLIENT_INTERFACE_VERSION);
}
#endif
EXPORT bool SteamAPI_Init(void) {
    Log("SteamAPI_Init");
    return true;
}
EXPORT bool SteamAPI_InitSafe(void) {
    Log("SteamAPI_InitSafe");
    return BoolOr(Key("init"), 1);
}
EXPORT StoreClient* SteamClient(void) {
    Log("SteamClient");
    return BoolOr(Key("no_client"), 0) ? NULL : &s_client;
}
static int64_t s_pumps;
// "events": [{"pump": n, "callback": number, ...}] are raised on the nth pump.
static void RaiseEvents(void) {
    json_object* events = Key("events");
    for (size_t i = 0; events != NULL && i < json_object_array_length(events); ++i) {
        json_object* e = json_object_array_get_idx(events, i);
        if (IntOr(Get(e, "pump"), 1) != s_pumps) continue;
        int32_t number = (int32_t)IntOr(Get(e, "callback"), 0);
        uint64_t id = U64Or(Get(e, "id"), 0);
        uint32_t app = (uint32_t)IntOr(Get(e, "app_id"), AppId());
        if (number == STORE_CB_OVERLAY_ACTIVATED) {
            StoreOverlayActivated r = {sizeof r, (uint8_t)IntOr(Get(e, "active"), 1)};
            Queue(number, 0, &r, sizeof r, false);
        } else if (number == STORE_CB_SCREENSHOT_REQUESTED) {
            StoreScreenshotRequested r = {sizeof r};
            Queue(number, 0, &r, sizeof r, false);
        } else if (number == STORE_CB_ITEM_INSTALLED) {
            StoreItemInstalled r = {sizeof r, app, id};
            Queue(number, 0, &r, sizeof r, false);
        } else if (number == STORE_CB_ITEM_SUBSCRIBED || number == STORE_CB_ITEM_UNSUBSCRIBED) {
            StoreItemSubscribed r = {sizeof r, id, app};
            Queue(number, 0, &r, sizeof r, false);
        } else if (number == 1) {
            if (s_warning != NULL) s_warning(0, TextOr(Get(e, "text"), "warning\n"));
        }
        Pending* p = s_pending;
        while (p != NULL && p->next != NULL) p = p->next;
        if (p != NULL) p->pumps = 0;
    }
}
EXPORT void SteamAPI_RunCallbacks(void) {
    ++s_pumps;
    if (BoolOr(Key("log_pumps"), 0)) Log("SteamAPI_RunCallbacks");
    RaiseEvents();
    // Every waiting result counts the pump; the ones due are delivered in order.
    for (Pending* p = s_pending; p != NULL; p = p->next) --p->pumps;
    for (;;) {
        Pending** at = &s_pending;
        while (*at != NULL && (*at)->pumps > 0) at = &(*at)->next;
        Pending* p = *at;
        if (p == NULL) break;
        *at = p->next;
        if (p->callback > 0) {
            for (int i = 0; i < s_registeredCount; ++i)
                if (s_registered[i].holder != NULL && s_registered[i].call == 0 &&
                    s_registered[i].number == p->callback)
                    s_registered[i].holder->Run(s_registered[i].holder, p->record, p->io);
        } else {
            for (int i = 0; i < s_registeredCount; ++i) {
                if (s_registered[i].holder != NULL && s_registered[i].call == p->call) {
                    StoreHolder* h = s_registered[i].holder;
                    // A call answers once.
                    s_registered[i].holder = NULL;
                    h->Run(h, p->record, p->io);
                    break;
                }
            }
        }
        free(p->record);
        free(p);
    }
}
#ifndef STANDIN_LACKS_SHUTDOWN
EXPORT void SteamAPI_Shutdown(void) {
    Log("SteamAPI_Shutdown");
    int live = 0;
    for (int i = 0; i < s_registeredCount; ++i) live += s_registered[i].holder != NULL;
    Log("still registered %d", live);
}
#endif
EXPORT StoreUserHandle SteamAPI_GetHSteamUser(void) { return 1; }
EXPORT StorePipeHandle SteamAPI_GetHSteamPipe(void) { return 2; }
static void Register(StoreHolder* holder, int32_t number, StoreCallHandle call) {
    for (int i = 0; i < s_registeredCount; ++i) {
        if (s_registered[i].holder == NULL) {
            s_registered[i] = (Registration){holder, number, call};
            return;
        }
    }
    if (s_registeredCount < 256) s_registered[s_registeredCount++] = (Registration){holder, number, call};
}
EXPORT void SteamAPI_RegisterCallback(StoreHolder* holder, int32_t number) {
    Log("SteamAPI_RegisterCallback %d", number);
    Register(holder, number, 0);
}
EXPORT void SteamAPI_UnregisterCallback(StoreHolder* holder) {
    Log("SteamAPI_UnregisterCallback");
    for (int i = 0; i < s_registeredCount; ++i)
        if (s_registered[i].holder == holder && s_registered[i].call == 0) s_registered[i].holder = NULL;
}
EXPORT void SteamAPI_RegisterCallResult(StoreHolder* holder, StoreCallHandle call) {
    Log("SteamAPI_RegisterCallResult %" PRIu64, call);
    Register(holder, 0, call);
}
EXPORT void SteamAPI_UnregisterCallResult(StoreHolder* holder, StoreCallHandle call) {
    Log("SteamAPI_UnregisterCallResult %" PRIu64, call);
    for (int i = 0; i < s_registeredCount; ++i)
        if (s_registered[i].holder == holder && s_registered[i].call == call) s_registered[i].holder = NULL;
}

// Everything the stand-in holds goes when it is unloaded, so that a leak checker in the runner
// sees nothing of it.
__attribute__((destructor)) static void ReleaseEverything(void) {
    while (s_pending != NULL) {
        Pending* p = s_pending;
        s_pending = p->next;
        free(p->record);
        free(p);
    }
    if (s_fixture != NULL) json_object_put(s_fixture);
    s_fixture = NULL;
}
