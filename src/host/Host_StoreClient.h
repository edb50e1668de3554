/* The store client's interface: what the runner calls in the store service's client library
 * (a native library beside the game) and what that library hands back. It is the one place to
 * line up with a real client: the entry points, the client object with its accessors, the eight
 * interfaces the runner uses, each a table of function pointers holding exactly the methods it
 * calls (every method takes its own table first), the holders the library calls back, and one
 * result record per callback number, each starting with its size in bytes.
 *
 * A library counts as one of ours only when it exports kStoreClientVersionExport answering
 * STORE_CLIENT_INTERFACE_VERSION. This header is plain C so that a library may be written in C. */
#ifndef HOST_STORE_CLIENT_H
#define HOST_STORE_CLIENT_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Runner and library each compile these layouts into themselves, so any change to a table slot,
   record field or signature needs a new number here. Without it a library built for the old layout
   would still be accepted, and calls would land in the wrong slots. */
#define STORE_CLIENT_INTERFACE_VERSION 1u
/* uint32_t KorvaneStore_InterfaceVersion(void) */
#define STORE_CLIENT_VERSION_EXPORT "KorvaneStore_InterfaceVersion"

/* Names one pending request. The caller passes it with a holder to the StoreFn_RegisterCallResult
   entry point to have the result delivered, so it should test for 0 before registering. */
typedef uint64_t StoreCallHandle; /* 0: the call was refused and no result follows */
typedef int32_t StoreUserHandle;
typedef int32_t StorePipeHandle;

/* ---- holders: the library calls Run once per result (record: its first field is its size) ---- */
typedef struct StoreHolder StoreHolder;
/* The library knows only this one pointer. An implementer places the struct at the start of a
   larger object and gets back to its own data from self, so the holder has to stay at the same
   address for as long as it is registered. */
struct StoreHolder {
    /* The record arrives untyped and without its callback number, so each holder must know which
       record type it was registered for. Check ioFailure before reading the record's fields. */
    void (*Run)(StoreHolder* self, const void* record, bool ioFailure);
};

/* ---- result records, by callback number ---- */
enum {
    /* These values go to the library as the callbackNumber of StoreFn_RegisterCallback, so they
       are part of the binary contract and cannot be renumbered on one side. They are sparse and
       out of order; look them up by comparison, not as array indexes. */
    STORE_CB_OVERLAY_ACTIVATED = 331,
    STORE_CB_SCREENSHOT_REQUESTED = 2302,
    STORE_CB_PUBLISH_FILE_RESULT = 1309,
    STORE_CB_FILE_SHARE_RESULT = 1307,
    STORE_CB_USER_STATS_RECEIVED = 1101,
    STORE_CB_USER_STATS_STORED = 1102,
    STORE_CB_ACHIEVEMENT_STORED = 1103,
    STORE_CB_LEADERBOARD_FIND = 1104,
    STORE_CB_LEADERBOARD_DOWNLOADED = 1105,
    STORE_CB_LEADERBOARD_UPLOADED = 1106,
    STORE_CB_ITEM_SUBSCRIBED = 1321,
    STORE_CB_ITEM_UNSUBSCRIBED = 1322,
    STORE_CB_ITEM_INSTALLED = 3405,
    STORE_CB_UGC_DOWNLOAD = 1317,
    STORE_CB_CREATE_ITEM = 3403,
    STORE_CB_SUBMIT_ITEM_UPDATE = 3404,
    STORE_CB_SUBSCRIBE_ITEM = 1313,
    STORE_CB_UNSUBSCRIBE_ITEM = 1315,
    STORE_CB_UGC_DETAILS = 3402,
    STORE_CB_UGC_QUERY = 3401
};

typedef struct {
    /* The size includes tail padding: four bytes and one byte of fields make a record of 8, not 5. */
    uint32_t size;
    uint8_t active;
} StoreOverlayActivated;
typedef struct {
    /* Carries nothing beyond its size; its arrival is the whole message. */
    uint32_t size;
} StoreScreenshotRequested;
typedef struct {
    uint32_t size;
    int32_t result;
    uint64_t publishedFileId;
} StorePublishFileResult;
typedef struct {
    uint32_t size;
    int32_t result;
    uint64_t file;
} StoreFileShareResult;
typedef struct {
    uint32_t size;
    /* On the usual 64-bit ABIs gameId is aligned to 8, which leaves four unused bytes after size:
       gameId sits at 8, result at 16, and the record takes 24 bytes. Reordering the fields would
       move them for every library already built. */
    uint64_t gameId;
    int32_t result;
} StoreUserStatsReceived;
typedef struct {
    uint32_t size;
    uint64_t gameId;
    int32_t result;
} StoreUserStatsStored;
typedef struct {
    uint32_t size;
    /* There is no result field here, unlike the two stats records above. */
    uint64_t gameId;
} StoreAchievementStored;
typedef struct {
    uint32_t size;
    uint64_t leaderboard;
    /* Test this before using leaderboard: the search can complete without finding a board. Flags
       in the records are uint8_t, which fixes them at one byte in both C and C++. */
    uint8_t found;
} StoreLeaderboardFindResult;
typedef struct {
    uint32_t size;
    uint64_t leaderboard;
    /* A handle to the downloaded set, not the entries themselves. It goes to
       GetDownloadedLeaderboardEntry, which copies out one entry per call, with entryCount giving
       how many there are. */
    uint64_t entries;
    int32_t entryCount;
} StoreLeaderboardDownloaded;
typedef struct {
    uint32_t size;
    /* The flag comes before the 64-bit handle, so padding follows it: success is at 4, leaderboard
       at 8, score at 16 and scoreChanged at 20, 24 bytes in all on 64-bit ABIs. */
    uint8_t success;
    uint64_t leaderboard;
    int32_t score;
    uint8_t scoreChanged;
} StoreLeaderboardUploaded;
typedef struct {
    uint32_t size;
    uint64_t publishedFileId;
    uint32_t appId;
} StoreItemSubscribed;
typedef struct {
    uint32_t size;
    /* The id and application fields stand in the opposite order to StoreItemSubscribed. Here appId
       fills the gap after size and the record takes 16 bytes instead of 24, so the two types
       cannot be read through each other. */
    uint32_t appId;
    uint64_t publishedFileId;
} StoreItemInstalled;
typedef struct {
    uint32_t size;
    int32_t result;
    uint64_t file;
    uint32_t appId;
    int32_t fileSize;
    /* Stored inside the record, so a receiver that needs the name after Run returns should copy
       it. */
    char fileName[260];
} StoreUGCDownloadResult;
typedef struct {
    uint32_t size;
    int32_t result;
    uint64_t publishedFileId;
    uint8_t legalAgreementRequired;
} StoreCreateItemResult;
typedef struct {
    uint32_t size;
    int32_t result;
    /* This record names no item, so the receiver has to remember which update it submitted. */
    uint8_t legalAgreementRequired;
} StoreSubmitItemUpdateResult;
typedef struct {
    uint32_t size;
    int32_t result;
    uint64_t publishedFileId;
} StoreSubscribeItemResult;

/* One item's details (texts end inside their arrays or are cut at their end). */
typedef struct {
    /* This struct has no size field of its own, because it is also filled directly by
       GetQueryUGCResult; StoreUGCDetailsResult puts the size in front of it. */
    uint64_t publishedFileId;
    int32_t result;
    int32_t fileType;
    uint32_t creatorAppId;
    uint32_t consumerAppId;
    /* A text that fills its array has no terminating zero, so reads have to be bounded by the
       array size: at most 129 bytes for the title. */
    char title[129];
    char description[8000];
    uint64_t ownerId;
    uint32_t timeCreated;
    uint32_t timeUpdated;
    uint32_t timeAddedToUserList;
    int32_t visibility;
    uint8_t banned;
    uint8_t acceptedForUse;
    uint8_t tagsTruncated;
    char tags[1025];
    uint64_t file;
    uint64_t previewFile;
    char fileName[260];
    int32_t fileSize;
    int32_t previewFileSize;
    char url[256];
    uint32_t votesUp;
    uint32_t votesDown;
    float score;
    uint32_t numChildren;
} StoreUGCDetails;
typedef struct {
    uint32_t size;
    /* Held by value, so the record is more than 9 KB, chiefly from the 8000-byte description. Keep
       that in mind before putting several on the stack. */
    StoreUGCDetails details;
    uint8_t cachedData;
} StoreUGCDetailsResult;
typedef struct {
    uint32_t size;
    /* The same handle SendQueryUGCRequest was given, which lets a receiver match the answer to its
       query and then read the items from it. */
    uint64_t query;
    int32_t result;
    /* How many items this answer holds, while totalMatching counts the matches overall; the create
       calls take a page number to reach the others. */
    uint32_t numResults;
    uint32_t totalMatching;
    uint8_t cachedData;
} StoreUGCQueryCompleted;

/* One downloaded leaderboard entry. */
typedef struct {
    uint64_t user;
    int32_t globalRank;
    int32_t score;
    /* Counts the extra int32_t values of the entry. They are delivered in a separate array, which
       keeps this struct at a fixed size. */
    int32_t detailCount;
    uint64_t ugc;
} StoreLeaderboardEntry;

/* ---- the interfaces ---- */
typedef struct StoreUser StoreUser;
/* As in the other interface tables, the order of the members is the binary layout: on a 64-bit
   system BLoggedOn is at offset 0 and GetSteamID at 8. Inserting or swapping a member shifts the
   slots after it. */
struct StoreUser {
    bool (*BLoggedOn)(StoreUser* self);
    uint64_t (*GetSteamID)(StoreUser* self);
};

typedef struct StoreFriends StoreFriends;
struct StoreFriends {
    const char* (*GetPersonaName)(StoreFriends* self);
    const char* (*GetFriendPersonaName)(StoreFriends* self, uint64_t user);
    bool (*RequestUserInformation)(StoreFriends* self, uint64_t user, bool nameOnly);
    void (*ActivateGameOverlay)(StoreFriends* self, const char* dialog);
    void (*ActivateGameOverlayToWebPage)(StoreFriends* self, const char* url);
    void (*ActivateGameOverlayToUser)(StoreFriends* self, const char* dialog, uint64_t user);
    void (*ActivateGameOverlayToStore)(StoreFriends* self, uint32_t appId, int32_t flag);
};

typedef struct StoreUtils StoreUtils;
struct StoreUtils {
    uint32_t (*GetAppID)(StoreUtils* self);
    bool (*IsOverlayEnabled)(StoreUtils* self);
};

typedef struct StoreUserStats StoreUserStats;
/* Methods that return bool answer at once; those that return a StoreCallHandle only start a
   request, whose outcome comes later as a record. For leaderboards that means find or create
   first, take the handle from the record, and only then upload or download. */
struct StoreUserStats {
    bool (*RequestCurrentStats)(StoreUserStats* self);
    bool (*SetAchievement)(StoreUserStats* self, const char* name);
    /* The return value tells whether the query worked and achieved carries the answer, so a false
       return must not be read as "not achieved". */
    bool (*GetAchievement)(StoreUserStats* self, const char* name, bool* achieved);
    bool (*ClearAchievement)(StoreUserStats* self, const char* name);
    /* Integer and float statistics have separate methods because C has no overloading; the caller
       has to pick the one that fits the statistic. */
    bool (*SetStatInt32)(StoreUserStats* self, const char* name, int32_t value);
    bool (*SetStatFloat)(StoreUserStats* self, const char* name, float value);
    bool (*UpdateAvgRateStat)(StoreUserStats* self, const char* name, float count, double seconds);
    bool (*GetStatInt32)(StoreUserStats* self, const char* name, int32_t* value);
    bool (*GetStatFloat)(StoreUserStats* self, const char* name, float* value);
    bool (*ResetAllStats)(StoreUserStats* self, bool achievementsToo);
    bool (*StoreStats)(StoreUserStats* self);
    StoreCallHandle (*FindLeaderboard)(StoreUserStats* self, const char* name);
    StoreCallHandle (*FindOrCreateLeaderboard)(StoreUserStats* self, const char* name, int32_t sortMethod,
                                               int32_t displayType);
    const char* (*GetLeaderboardName)(StoreUserStats* self, uint64_t leaderboard);
    StoreCallHandle (*UploadLeaderboardScore)(StoreUserStats* self, uint64_t leaderboard, int32_t method, int32_t score,
                                              const int32_t* details, int32_t detailCount);
    StoreCallHandle (*DownloadLeaderboardEntries)(StoreUserStats* self, uint64_t leaderboard, int32_t kind,
                                                  int32_t first, int32_t last);
    /* details is the caller's array and maxDetails its capacity in elements, not bytes. */
    bool (*GetDownloadedLeaderboardEntry)(StoreUserStats* self, uint64_t entries, int32_t index,
                                          StoreLeaderboardEntry* entry, int32_t* details, int32_t maxDetails);
};

typedef struct StoreApps StoreApps;
struct StoreApps {
    const char* (*GetCurrentGameLanguage)(StoreApps* self);
    const char* (*GetAvailableGameLanguages)(StoreApps* self);
};

typedef struct StoreRemoteStorage StoreRemoteStorage;
struct StoreRemoteStorage {
    bool (*IsCloudEnabledForApp)(StoreRemoteStorage* self);
    bool (*IsCloudEnabledForAccount)(StoreRemoteStorage* self);
    bool (*FilePersisted)(StoreRemoteStorage* self, const char* name);
    bool (*GetQuota)(StoreRemoteStorage* self, int32_t* total, int32_t* available);
    bool (*FileForget)(StoreRemoteStorage* self, const char* name);
    /* size is a signed 32-bit byte count, so a larger buffer length has to be checked before it is
       narrowed. */
    bool (*FileWrite)(StoreRemoteStorage* self, const char* name, const void* data, int32_t size);
    bool (*SetSyncPlatforms)(StoreRemoteStorage* self, const char* name, int32_t platforms);
    bool (*FileExists)(StoreRemoteStorage* self, const char* name);
    int32_t (*GetFileSize)(StoreRemoteStorage* self, const char* name);
    int32_t (*FileRead)(StoreRemoteStorage* self, const char* name, void* data, int32_t size);
    bool (*FileDelete)(StoreRemoteStorage* self, const char* name);
    StoreCallHandle (*FileShare)(StoreRemoteStorage* self, const char* name);
    /* tags points to tagCount separate strings; the count gives the length, so the array needs no
       null at its end. */
    StoreCallHandle (*PublishWorkshopFile)(StoreRemoteStorage* self, const char* file, const char* preview,
                                           uint32_t appId, const char* title, const char* description,
                                           int32_t visibility, const char* const* tags, int32_t tagCount,
                                           int32_t fileType);
    StoreCallHandle (*UGCDownloadToLocation)(StoreRemoteStorage* self, uint64_t ugc, const char* location,
                                             uint32_t priority);
};

typedef struct StoreScreenshots StoreScreenshots;
struct StoreScreenshots {
    void (*HookScreenshots)(StoreScreenshots* self, bool hook);
    uint32_t (*AddScreenshotToLibrary)(StoreScreenshots* self, const char* file, const char* thumbnail, int32_t width,
                                       int32_t height);
};

typedef struct StoreUGC StoreUGC;
/* Two kinds of 64-bit handle pass through this table. An update handle comes from StartItemUpdate,
   is filled by the SetItem methods and ends in SubmitItemUpdate. A query handle comes from one of
   the CreateQuery methods, takes its filters, is sent with SendQueryUGCRequest, read with
   GetQueryUGCResult and given back with ReleaseQueryUGCRequest. Both are plain uint64_t, like item
   ids, so the compiler will not notice when one is passed for another. */
struct StoreUGC {
    uint32_t (*GetNumSubscribedItems)(StoreUGC* self);
    /* maxIds is the capacity of ids in elements; GetNumSubscribedItems gives the count to size it
       by. */
    uint32_t (*GetSubscribedItems)(StoreUGC* self, uint64_t* ids, uint32_t maxIds);
    uint32_t (*GetItemState)(StoreUGC* self, uint64_t item);
    bool (*GetItemInstallInfo)(StoreUGC* self, uint64_t item, uint64_t* sizeOnDisk, char* folder, uint32_t folderSize,
                               uint32_t* timeStamp);
    bool (*GetItemDownloadInfo)(StoreUGC* self, uint64_t item, uint64_t* downloaded, uint64_t* total);
    StoreCallHandle (*CreateItem)(StoreUGC* self, uint32_t consumerAppId, int32_t fileType);
    /* Returns an update handle directly, not a StoreCallHandle, so there is no result to register
       for until SubmitItemUpdate. */
    uint64_t (*StartItemUpdate)(StoreUGC* self, uint32_t consumerAppId, uint64_t item);
    bool (*SetItemTitle)(StoreUGC* self, uint64_t update, const char* title);
    bool (*SetItemDescription)(StoreUGC* self, uint64_t update, const char* description);
    bool (*SetItemVisibility)(StoreUGC* self, uint64_t update, int32_t visibility);
    bool (*SetItemTags)(StoreUGC* self, uint64_t update, const char* const* tags, int32_t count);
    bool (*SetItemContent)(StoreUGC* self, uint64_t update, const char* folder);
    bool (*SetItemPreview)(StoreUGC* self, uint64_t update, const char* file);
    StoreCallHandle (*SubmitItemUpdate)(StoreUGC* self, uint64_t update, const char* note);
    int32_t (*GetItemUpdateProgress)(StoreUGC* self, uint64_t update, uint64_t* processed, uint64_t* total);
    StoreCallHandle (*SubscribeItem)(StoreUGC* self, uint64_t item);
    StoreCallHandle (*UnsubscribeItem)(StoreUGC* self, uint64_t item);
    StoreCallHandle (*RequestUGCDetails)(StoreUGC* self, uint64_t item, uint32_t maxAgeSeconds);
    /* accountId has 32 bits, while users elsewhere in this header are 64-bit ids. Passing one of
       those here would silently keep only its low 32 bits. */
    uint64_t (*CreateQueryUserUGCRequest)(StoreUGC* self, uint32_t accountId, int32_t listType, int32_t matchType,
                                          int32_t sortOrder, uint32_t creatorAppId, uint32_t consumerAppId,
                                          uint32_t page);
    uint64_t (*CreateQueryAllUGCRequest)(StoreUGC* self, int32_t queryType, int32_t matchType, uint32_t creatorAppId,
                                         uint32_t consumerAppId, uint32_t page);
    bool (*SetCloudFileNameFilter)(StoreUGC* self, uint64_t query, const char* name);
    bool (*SetMatchAnyTag)(StoreUGC* self, uint64_t query, bool any);
    bool (*SetSearchText)(StoreUGC* self, uint64_t query, const char* text);
    bool (*SetRankedByTrendDays)(StoreUGC* self, uint64_t query, uint32_t days);
    bool (*AddRequiredTag)(StoreUGC* self, uint64_t query, const char* tag);
    bool (*AddExcludedTag)(StoreUGC* self, uint64_t query, const char* tag);
    bool (*SetReturnLongDescription)(StoreUGC* self, uint64_t query, bool on);
    bool (*SetReturnTotalOnly)(StoreUGC* self, uint64_t query, bool on);
    bool (*SetAllowCachedResponse)(StoreUGC* self, uint64_t query, uint32_t maxAgeSeconds);
    StoreCallHandle (*SendQueryUGCRequest)(StoreUGC* self, uint64_t query);
    bool (*GetQueryUGCResult)(StoreUGC* self, uint64_t query, uint32_t index, StoreUGCDetails* details);
    /* Read the results wanted before this call, since GetQueryUGCResult needs the query handle. */
    bool (*ReleaseQueryUGCRequest)(StoreUGC* self, uint64_t query);
};

/* The client object: one accessor per interface used, asked for with its version text (null
 * when that version is not offered), and the warning hook. */
typedef void (*StoreWarningHook)(int32_t severity, const char* text);
typedef struct StoreClient StoreClient;
/* The accessors take the user and pipe handles that the StoreFn_GetUser and StoreFn_GetPipe entry
   points return. Each result needs a null check before its first method is called, because one
   interface can be absent while others are offered. */
struct StoreClient {
    StoreUser* (*GetUser)(StoreClient* self, StoreUserHandle user, StorePipeHandle pipe, const char* version);
    StoreFriends* (*GetFriends)(StoreClient* self, StoreUserHandle user, StorePipeHandle pipe, const char* version);
    /* The one accessor that takes no user handle, only the pipe. */
    StoreUtils* (*GetUtils)(StoreClient* self, StorePipeHandle pipe, const char* version);
    StoreUserStats* (*GetUserStats)(StoreClient* self, StoreUserHandle user, StorePipeHandle pipe, const char* version);
    StoreApps* (*GetApps)(StoreClient* self, StoreUserHandle user, StorePipeHandle pipe, const char* version);
    StoreRemoteStorage* (*GetRemoteStorage)(StoreClient* self, StoreUserHandle user, StorePipeHandle pipe,
                                            const char* version);
    StoreScreenshots* (*GetScreenshots)(StoreClient* self, StoreUserHandle user, StorePipeHandle pipe,
                                        const char* version);
    StoreUGC* (*GetUGC)(StoreClient* self, StoreUserHandle user, StorePipeHandle pipe, const char* version);
    /* The hook gets no context pointer, so whatever it needs has to be reachable from static or
       global data. */
    void (*SetWarningMessageHook)(StoreClient* self, StoreWarningHook hook);
};

/* ---- the eleven entry points, in the order they are looked up, and the version export ---- */
typedef bool (*StoreFn_Init)(void);
typedef bool (*StoreFn_InitSafe)(void);
typedef StoreClient* (*StoreFn_Client)(void);
typedef void (*StoreFn_RunCallbacks)(void);
typedef void (*StoreFn_Shutdown)(void);
typedef StoreUserHandle (*StoreFn_GetUser)(void);
typedef StorePipeHandle (*StoreFn_GetPipe)(void);
typedef void (*StoreFn_RegisterCallback)(StoreHolder* holder, int32_t callbackNumber);
/* Takes no callback number: the holder alone identifies the registration to remove. */
typedef void (*StoreFn_UnregisterCallback)(StoreHolder* holder);
/* Ties a holder to one request instead of a callback number. Use it for the handles returned by
   the asynchronous methods, and StoreFn_RegisterCallback for events that arrive by number. */
typedef void (*StoreFn_RegisterCallResult)(StoreHolder* holder, StoreCallHandle call);
/* Needs the same holder and call pair that was registered, so the caller has to keep the handle
   for as long as it may want to cancel. */
typedef void (*StoreFn_UnregisterCallResult)(StoreHolder* holder, StoreCallHandle call);
typedef uint32_t (*StoreFn_InterfaceVersion)(void);

#ifdef __cplusplus
}
#endif

#endif
